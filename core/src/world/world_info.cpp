/*
 * Normalises loose zone metadata JSON into ZoneInfo and ArtworkLayout, and serialises them back.
 * Ill-typed or out-of-range fields are dropped one by one, while the zone itself survives; only a
 * non-object input yields nothing. The rest of the file derives display text from a ZoneInfo:
 * level band, level label and forge line. It also answers questions about a fixed table of artwork
 * kinds, in which some kinds borrow another kind's picture.
 */
#include "kestrel/world/world_info.h"

#include <cmath>
#include <cstdio>

namespace kestrel::world {
namespace {

// 2^53−1, the largest integer a double represents exactly.
constexpr double kMaxSafeInteger = 9007199254740991.0;

// A JSON number with an integral value (5 and 5.0 alike).
std::optional<std::int64_t> integerOf(const Json* v) {
  // Integer-typed numbers are taken as they are, except unsigned values above the safe maximum.
  // Floats count only when finite and whole within ±2^53−1, so 5.5 or 1e300 gives nullopt.
  if (!v) return std::nullopt;
  if (v->is_number_integer()) {
    if (v->is_number_unsigned()) {
      const auto u = v->get<std::uint64_t>();
      if (u > std::uint64_t(kMaxSafeInteger)) return std::nullopt;
      return std::int64_t(u);
    }
    return v->get<std::int64_t>();
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > kMaxSafeInteger) return std::nullopt;
    return std::int64_t(d);
  }
  return std::nullopt;
}

// Accepts any JSON number, integer or float, but rejects NaN and infinities.
std::optional<double> finiteOf(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

const Json* field(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Truthiness as a script reads it: false, 0, "", null and NaN are false.
bool truthy(const Json* v) {
  // Arrays and objects, even empty ones, count as true.
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) {
    const double d = v->get<double>();
    return d != 0 && !std::isnan(d);
  }
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}

std::optional<std::array<std::int64_t, 2>> integerPair(const Json* v) {
  // Requires exactly two entries, both integral under integerOf.
  if (!v || !v->is_array() || v->size() != 2) return std::nullopt;
  const auto a = integerOf(&(*v)[0]);
  const auto b = integerOf(&(*v)[1]);
  if (!a || !b) return std::nullopt;
  return std::array<std::int64_t, 2>{*a, *b};
}

Json optionalPair(const std::optional<std::array<std::int64_t, 2>>& pair) {
  return pair ? Json::array({(*pair)[0], (*pair)[1]}) : Json(nullptr);
}

Json optionalInteger(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

struct KindEntry {
  std::string_view name;
  std::string_view fallback;
};

// Entries with an empty fallback have their own picture; every other entry names a kind whose
// picture it shows instead.
constexpr KindEntry kKinds[40] = {
    {"castle", ""},
    {"forest", ""},
    {"desert", ""},
    {"sea", ""},
    {"mountains", ""},
    {"town", ""},
    {"cave", ""},
    {"ruins", ""},
    {"swamp", ""},
    {"tundra", ""},
    {"overworld", ""},
    {"city", ""},
    {"tower", ""},
    {"pyramid", ""},
    {"island", ""},
    {"temple", ""},
    {"monastery", ""},
    {"arena", ""},
    {"canyon", ""},
    {"prison", ""},
    {"inferno", ""},
    {"carnival", ""},
    {"estate", ""},
    {"foundry", ""},
    {"grove", ""},
    {"lighthouse", ""},
    {"frozen_forest", "tundra"},
    {"viking_village", "town"},
    {"sky_realm", "temple"},
    {"river_of_the_dead", "temple"},
    {"volcano", "inferno"},
    {"jungle", "forest"},
    {"underground_city", "cave"},
    {"mountain_fortress", "castle"},
    {"griffin_ranch", "grove"},
    {"ninja_temple", "temple"},
    {"spider_forest", "forest"},
    {"crystal_tower", "tower"},
    {"clock_tower", "tower"},
    {"toy_town", "town"},
};

// Built at compile time so artworkKinds can return a span over static storage in table order.
constexpr std::array<std::string_view, 40> kKindNames = [] {
  std::array<std::string_view, 40> names{};
  for (std::size_t i = 0; i < 40; ++i) names[i] = kKinds[i].name;
  return names;
}();

// Linear scan over the table; unknown kinds give nullptr.
const KindEntry* findKind(std::string_view kind) {
  for (const auto& k : kKinds) {
    if (k.name == kind) return &k;
  }
  return nullptr;
}

std::string withSpaces(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

std::string formatNumber(double value) {
  char buffer[64];
  // Whole values below 1e15 print without decimals, and others with one decimal place: 7 gives "7"
  // and 2.5 gives "2.5".
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
  }
  return buffer;
}

}  // namespace

std::optional<ArtworkLayout> normaliseArtworkLayout(const Json& raw) {
  // The mode must be "fit" or "manual", and manual needs finite width and height in 16..10000,
  // otherwise the whole layout is rejected. The offset is kept only if both dx and dy are finite
  // and within ±10000; otherwise only the offset is dropped.
  if (!raw.is_object()) return std::nullopt;
  const Json* mode = field(raw, "mode");
  if (!mode || !mode->is_string()) return std::nullopt;
  ArtworkLayout layout;
  if (*mode == "fit") {
    layout.mode = ArtworkLayout::Mode::Fit;
  } else if (*mode == "manual") {
    layout.mode = ArtworkLayout::Mode::Manual;
    const auto width = finiteOf(field(raw, "width"));
    const auto height = finiteOf(field(raw, "height"));
    const auto inSize = [](const std::optional<double>& v) { return v && *v >= 16 && *v <= 10000; };
    if (!inSize(width) || !inSize(height)) return std::nullopt;
    layout.width = *width;
    layout.height = *height;
  } else {
    return std::nullopt;
  }
  const auto dx = finiteOf(field(raw, "dx"));
  const auto dy = finiteOf(field(raw, "dy"));
  if (dx && dy && std::fabs(*dx) <= 10000 && std::fabs(*dy) <= 10000) {
    layout.offset = std::array<double, 2>{*dx, *dy};
  }
  return layout;
}

Json artworkLayoutToJson(const ArtworkLayout& layout) {
  Json out = Json::object();
  // Width and height are written only for manual layouts, and dx/dy only when an offset exists,
  // matching what normaliseArtworkLayout reads back.
  if (layout.mode == ArtworkLayout::Mode::Fit) {
    out["mode"] = "fit";
  } else {
    out["mode"] = "manual";
    out["width"] = layout.width;
    out["height"] = layout.height;
  }
  if (layout.offset) {
    out["dx"] = (*layout.offset)[0];
    out["dy"] = (*layout.offset)[1];
  }
  return out;
}

std::optional<ZoneInfo> normaliseZoneInfo(const Json* raw) {
  if (!raw || !raw->is_object()) return std::nullopt;
  const Json& r = *raw;
  ZoneInfo info;

  // The position is kept only as two finite coordinates within ±100000; anything else leaves it
  // unset.
  if (const Json* p = field(r, "position"); p && p->is_array() && p->size() == 2) {
    const auto x = finiteOf(&(*p)[0]);
    const auto y = finiteOf(&(*p)[1]);
    if (x && y && std::fabs(*x) <= 100000 && std::fabs(*y) <= 100000) {
      info.position = std::array<double, 2>{*x, *y};
    }
  }
  // An override needs a lower bound of at least 1 and an upper bound not below it, so [5,3] is
  // dropped.
  if (auto o = integerPair(field(r, "levelOverride")); o && (*o)[0] >= 1 && (*o)[1] >= (*o)[0]) {
    info.levelOverride = o;
  }
  // An invalid artworkLayout simply leaves the field empty.
  if (const Json* l = field(r, "artworkLayout")) info.artworkLayout = normaliseArtworkLayout(*l);
  if (const Json* a = field(r, "artwork"); a && a->is_string() && isArtworkKind(a->get_ref<const std::string&>())) {
    info.artwork = a->get<std::string>();
  }
  info.town = truthy(field(r, "town"));
  // Town zones skip all level data, so their levels, averageLevel and min/max stay empty.
  if (!info.town) {
    info.levels = integerPair(field(r, "levels"));
    // An explicit non-null averageLevel wins even when it is not integral, which leaves the field
    // empty. Otherwise the midpoint of levels is rounded half up: [3,8] gives floor(5.5+0.5) = 6.
    if (const Json* avg = field(r, "averageLevel"); avg && !avg->is_null()) {
      info.averageLevel = integerOf(avg);
    } else if (info.levels) {
      info.averageLevel =
          std::int64_t(std::floor(double((*info.levels)[0] + (*info.levels)[1]) / 2.0 + 0.5));
    }
    const auto lo = integerOf(field(r, "minLevel"));
    const auto hi = integerOf(field(r, "maxLevel"));
    // Minimum and maximum are stored only together and only when ordered.
    if (lo && hi && *lo <= *hi) {
      info.minLevel = lo;
      info.maxLevel = hi;
    }
  }
  if (const Json* bosses = field(r, "bosses"); bosses && bosses->is_array()) {
    for (const Json& b : *bosses) {
      if (!b.is_object()) continue;
      const auto vnum = integerOf(field(b, "vnum"));
      const Json* name = field(b, "name");
      if (!vnum || !name || !name->is_string()) continue;
      // Bosses without an integral vnum or a string name are skipped, and a missing or non-finite
      // level becomes 0.
      info.bosses.push_back({*vnum, name->get<std::string>(), finiteOf(field(b, "level")).value_or(0)});
    }
  }
  if (const Json* about = field(r, "about"); about && about->is_string()) info.about = about->get<std::string>();
  if (const Json* place = field(r, "place"); place && place->is_string()) {
    // Strings other than "shelf" or "hidden" leave place at its default.
    if (*place == "shelf") info.place = ZonePlace::Shelf;
    if (*place == "hidden") info.place = ZonePlace::Hidden;
  }
  if (const Json* f = field(r, "forge"); f && f->is_object()) {
    const Json* theme = field(*f, "theme");
    const Json* chance = field(*f, "chance");
    const Json* cap = field(*f, "cap");
    // A forge needs a string theme, a numeric chance and a string cap, and otherwise stays empty.
    if (theme && theme->is_string() && chance && chance->is_number() && cap && cap->is_string()) {
      info.forge = ZoneForge{theme->get<std::string>(), chance->get<double>(), cap->get<std::string>()};
    }
  }
  return info;
}

Json zoneInfoToJson(const ZoneInfo& info) {
  Json out = Json::object();
  // Absent optional values are written as null, while artworkLayout is omitted entirely when
  // absent. Any place other than shelf or hidden is written as "world".
  out["position"] = info.position ? Json::array({(*info.position)[0], (*info.position)[1]}) : Json(nullptr);
  out["levelOverride"] = optionalPair(info.levelOverride);
  if (info.artworkLayout) out["artworkLayout"] = artworkLayoutToJson(*info.artworkLayout);
  out["artwork"] = info.artwork ? Json(*info.artwork) : Json(nullptr);
  out["levels"] = optionalPair(info.levels);
  out["town"] = info.town;
  out["averageLevel"] = optionalInteger(info.averageLevel);
  out["minLevel"] = optionalInteger(info.minLevel);
  out["maxLevel"] = optionalInteger(info.maxLevel);
  Json bosses = Json::array();
  for (const auto& b : info.bosses) bosses.push_back({{"vnum", b.vnum}, {"name", b.name}, {"level", b.level}});
  out["bosses"] = std::move(bosses);
  out["about"] = info.about;
  out["place"] = info.place == ZonePlace::Shelf ? "shelf" : info.place == ZonePlace::Hidden ? "hidden" : "world";
  out["forge"] = info.forge ? Json{{"theme", info.forge->theme}, {"chance", info.forge->chance}, {"cap", info.forge->cap}}
                            : Json(nullptr);
  return out;
}

bool displaysLevelOverride(const ZoneInfo& info) {
  if (info.town || !info.levelOverride) return false;
  const auto [lo, hi] = *info.levelOverride;
  // An override is displayed only for non-town zones within 1..40. [5,45] is kept in the data but
  // not shown, and the displayed range then falls back to min/max.
  return lo >= 1 && lo <= hi && hi <= 40;
}

std::optional<std::array<std::int64_t, 2>> displayedLevelRange(const ZoneInfo& info) {
  if (displaysLevelOverride(info)) return info.levelOverride;
  if (info.minLevel && info.maxLevel) return std::array<std::int64_t, 2>{*info.minLevel, *info.maxLevel};
  return std::nullopt;
}

std::string_view levelBand(const ZoneInfo* info) {
  if (info && info->town) return "town";
  // avg ≤ 9 is newbie, which includes zero and negatives; 10–20 is mid; 21–30 is upper; above 30
  // is high. So 20 gives "mid" and 21 gives "upper".
  if (!info || !info->averageLevel) return "none";
  const auto avg = *info->averageLevel;
  if (avg <= 9) return "newbie";
  if (avg <= 20) return "mid";
  if (avg <= 30) return "upper";
  return "high";
}

// Any unlisted band string, including "none", gets the no-difficulty name.
std::string_view levelBandName(std::string_view band) {
  if (band == "town") return "Town";
  if (band == "newbie") return "Newbie";
  if (band == "mid") return "Mid";
  if (band == "upper") return "Upper";
  if (band == "high") return "High";
  return "No mob difficulty";
}

std::string levelBandLegend(std::string_view band) {
  std::string out(levelBandName(band));
  if (band == "newbie") out += " 1–9";
  if (band == "mid") out += " 10–20";
  if (band == "upper") out += " 21–30";
  if (band == "high") out += " 31+";
  return out;
}

std::string levelLabel(const ZoneInfo* info) {
  if (info && info->town) return "Main town";
  if (!info || !info->averageLevel) return "No mob difficulty";
  // Average 12 with min 10, max 15 and no shown override gives "Avg level 12 · Range 10–15".
  std::string out = "Avg level " + std::to_string(*info->averageLevel);
  if (const auto range = displayedLevelRange(*info)) {
    out += " · Range " + std::to_string((*range)[0]) + "–" + std::to_string((*range)[1]);
    if (displaysLevelOverride(*info)) out += " (override)";
  }
  return out;
}

std::string forgeLine(const ZoneForge& forge) {
  std::string style;
  // "default" reads as Standard. Otherwise underscores and hyphens become spaces and each word's
  // first ASCII lowercase letter is capitalised: theme "dark_iron" with chance 2.5 gives "Dark
  // Iron style · 2.5% per kill".
  if (forge.theme == "default") {
    style = "Standard";
  } else {
    bool wordStart = true;
    for (char c : forge.theme) {
      if (c == '_' || c == '-') c = ' ';
      if (c == ' ') {
        wordStart = true;
      } else if (wordStart) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        wordStart = false;
      }
      style.push_back(c);
    }
  }
  return style + " style · " + formatNumber(forge.chance) + "% per kill";
}

std::span<const std::string_view> artworkKinds() { return kKindNames; }

bool isArtworkKind(std::string_view kind) { return findKind(kind) != nullptr; }

std::string_view artworkFallback(std::string_view kind) {
  const KindEntry* k = findKind(kind);
  return k ? k->fallback : std::string_view{};
}

bool artworkHasOwnPicture(std::string_view kind) {
  const KindEntry* k = findKind(kind);
  return k && k->fallback.empty();
}

std::string_view artworkPicture(std::string_view kind) {
  const KindEntry* k = findKind(kind);
  if (!k) return {};
  // A kind with its own picture uses it. A borrowing kind uses its fallback's picture only if that
  // fallback has its own, otherwise an empty view, as does an unknown kind.
  if (k->fallback.empty()) return k->name;
  return artworkHasOwnPicture(k->fallback) ? k->fallback : std::string_view{};
}

std::string artworkLabel(std::string_view kind) {
  // Underscores become spaces and the first letter is capitalised, with a note for kinds that lack
  // their own picture. "frozen_forest" gives "Frozen forest (picture coming; shows tundra)", and
  // an unknown kind gets the outline note.
  if (kind == "overworld") return "Overworld terrain";
  std::string label = withSpaces(kind);
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = char(label[0] - 'a' + 'A');
  if (!artworkHasOwnPicture(kind)) {
    const auto fallback = artworkFallback(kind);
    label += fallback.empty() ? " (picture coming; shows the outline)"
                              : " (picture coming; shows " + withSpaces(fallback) + ")";
  }
  return label;
}

}  // namespace kestrel::world
