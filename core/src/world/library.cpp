/*
 * Builds a searchable in-memory snapshot of a game world's items, creatures, zones, shops and
 * places from exported JSON, and renders search results and detail views as JSON for a display
 * layer. buildLibrarySnapshot reads every record through the forgiving field readers in the
 * anonymous namespace and indexes them by number. It then derives which zones each creature and
 * item can be found in, following container nesting until nothing changes. The search, detail,
 * places and choices functions only read a finished snapshot. They resolve numbers through its
 * lookup methods and format text with the shared label helpers.
 */
#include "kestrel/world/library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kestrel::world {

namespace {

// Integers beyond this magnitude are rejected because a double cannot represent every integer past
// it, so the stored number could differ from the exported one.
constexpr double kMaxSafeInteger = 9007199254740991.0;

// Accepts only finite, whole, in-range numbers; 3.0 gives 3, while 3.5, a numeric string, NaN or
// infinity give nothing.
std::optional<std::int64_t> integerOf(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > kMaxSafeInteger) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// A missing field, a non-integer value or a fractional value all yield the fallback, so callers
// never see a partial parse.
int intField(const Json& object, std::string_view key, int fallback = 0) {
  const Json* field = findField(object, key);
  if (!field) return fallback;
  const auto value = integerOf(*field);
  return value ? static_cast<int>(*value) : fallback;
}

// Missing or non-finite numbers read as 0, so weights and costs are always printable.
double numberField(const Json& object, std::string_view key) {
  return finiteNumberField(object, key).value_or(0);
}

// A list of strings, or a single string split at spaces.
std::vector<std::string> stringList(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  const Json* field = findField(object, key);
  if (!field) return out;
  if (field->is_array()) {
    for (const Json& entry : *field)
      if (entry.is_string()) out.push_back(entry.get<std::string>());
  } else if (field->is_string()) {
    std::string word;
    for (char c : field->get<std::string>()) {
      if (c == ' ' || c == ',') {
        if (!word.empty()) out.push_back(std::move(word));
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) out.push_back(std::move(word));
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// A string is kept verbatim; an array is normalised through stringList and joined with single
// spaces.
std::string keywordsText(const Json& object) {
  const Json* field = findField(object, "keywords");
  if (!field) return {};
  if (field->is_string()) return field->get<std::string>();
  return joined(stringList(object, "keywords"), " ");
}

// Lower-cases byte by byte through unsigned char, so bytes outside ASCII pass through unchanged
// instead of reaching tolower as negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Follows script-like truthiness: null, false, 0, "", [] and {} are false, and a missing field
// counts as false.
bool truthy(const Json* value) {
  if (!value || value->is_null()) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_string()) return !value->get<std::string>().empty();
  if (value->is_array() || value->is_object()) return !value->empty();
  return false;
}

// Whole numbers below 1e15 print without a decimal part (12.0 gives "12"). Others go through %g
// with six significant digits, so 2.5 gives "2.5" and 1234567.5 gives "1.23457e+06".
std::string numberText(double value) {
  if (std::floor(value) == value && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// "ANTI_GOOD" -> "Anti good".
std::string flagLabel(std::string_view flag) {
  std::string text = lower(flag);
  for (char& c : text)
    if (c == '_' || c == '-') c = ' ';
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// Equipment slot codes with their display names, in the order libraryChoicesJson offers them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kSlots = {{
    {"FINGER", "Finger"}, {"NECK", "Neck"},   {"BODY", "Body"},     {"HEAD", "Head"},
    {"LEGS", "Legs"},     {"FEET", "Feet"},   {"HANDS", "Hands"},   {"ARMS", "Arms"},
    {"SHIELD", "Shield"}, {"ABOUT", "About body"}, {"WAIST", "Waist"}, {"WRIST", "Wrist"},
    {"WIELD", "Weapon"},  {"HOLD", "Held"},   {"FACE", "Face"},     {"EAR", "Ear"},
    {"SHEATH", "Sheath"}, {"THROW", "Thrown"},
}};

// Class restriction flags with the class each one bars; searchItems also matches a class name
// against these to find its flag.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kClassFlags = {{
    {"NOMAGE", "Magic User"}, {"NOCLER", "Cleric"},       {"NOTHF", "Thief"},   {"NOWAR", "Warrior"},
    {"NOPAL", "Paladin"},     {"NOAPAL", "AntiPaladin"},  {"NONINJA", "Ninja"}, {"NOMONK", "Monk"},
    {"NODRUID", "Druid"},     {"NOBARD", "Bard"},
}};

// Known place kinds with their group titles; placesJson lists groups in this order, ahead of any
// unknown kinds.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kPlaceKinds = {{
    {"bank", "Bank"},
    {"vault", "Account vault"},
    {"reception", "Rent (reception)"},
    {"blacksmith", "Blacksmith and forge"},
    {"guild", "Guildmasters"},
    {"healer", "Healer"},
    {"luthier", "Luthier (instruments)"},
    {"post", "Post office"},
    {"shop", "Shops"},
    {"pets", "Pet shop"},
    {"donation", "Donation room"},
    {"healing", "Healing room"},
    {"gateway", "Gateways"},
    {"board", "Bulletin boards"},
}};

// Hidden flags are left out of the detail view's Flags field; class flags appear under "Cannot
// use" instead.
bool isHiddenFlag(std::string_view flag) {
  if (!classFlagName(flag).empty()) return true;
  return flag == "NODROP" || flag == "NORENT" || flag == "NODONATE";
}

// Every field is optional and falls back to empty or zero, so a sparse record still yields a
// usable item.
LibraryItem readItem(const Json& record) {
  LibraryItem item;
  item.vnum = intField(record, "vnum");
  item.name = stringField(record, "name");
  item.keywords = keywordsText(record);
  item.type = stringField(record, "type");
  item.wear = stringList(record, "wear");
  item.flags = stringList(record, "flags");
  item.flags2 = stringList(record, "flags2");
  if (const Json* applies = findField(record, "applies"); applies && applies->is_array())
    for (const Json& apply : *applies)
      if (apply.is_object()) item.applies.push_back({stringField(apply, "stat"), numberField(apply, "by")});
  item.spells = stringList(record, "spells");
  if (const Json* values = findField(record, "values"); values && values->is_array())
    for (const Json& value : *values) {
      // Non-numeric or non-finite entries become 0 rather than being dropped, so positions stay
      // fixed for itemLevel and statLine, which read values[0], [1], [2] and [4].
      const double d = value.is_number() ? value.get<double>() : 0;
      item.values.push_back(std::isfinite(d) ? d : 0);
    }
  item.level = intField(record, "level");
  item.weight = numberField(record, "weight");
  item.cost = numberField(record, "cost");
  item.rent = numberField(record, "rent");
  if (const Json* zone = findField(record, "zone"))
    if (auto z = integerOf(*zone)) item.zone = static_cast<int>(*z);
  item.forged = truthy(findField(record, "forged"));
  if (const Json* sources = findField(record, "sources"); sources && sources->is_array())
    for (const Json& source : *sources)
      if (source.is_object()) item.sources.push_back({stringField(source, "how"), intField(source, "vnum")});
  // Search text combines name and keywords in lower case, so containsEveryWord can match lowered
  // query words directly.
  item.searchText = lower(item.name + " " + item.keywords);
  return item;
}

// Room entries that are not whole numbers are skipped; the others keep their export order, which
// the detail view's first-eight room list relies on.
LibraryMob readMob(const Json& record) {
  LibraryMob mob;
  mob.vnum = intField(record, "vnum");
  mob.name = stringField(record, "name");
  mob.keywords = keywordsText(record);
  mob.level = intField(record, "level");
  if (const Json* rooms = findField(record, "rooms"); rooms && rooms->is_array())
    for (const Json& room : *rooms)
      if (auto r = integerOf(room)) mob.rooms.push_back(static_cast<int>(*r));
  // Any of three keys marks hidden treasure, each judged by truthy.
  mob.hiddenTreasure = truthy(findField(record, "mythic_hint")) || truthy(findField(record, "mythic")) ||
                       truthy(findField(record, "mythics"));
  mob.searchText = lower(mob.name + " " + mob.keywords);
  return mob;
}

// Case-insensitive and summed over every matching apply; two entries "HITROLL" +2 and "hitroll" +1
// give 3 for the stat "HitRoll".
double applySum(const LibraryItem& item, std::string_view stat) {
  const std::string wanted = lower(stat);
  double sum = 0;
  for (const LibraryApply& apply : item.applies)
    if (lower(apply.stat) == wanted) sum += apply.by;
  return sum;
}

// The lower-cased words of a search text.
std::vector<std::string> searchWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Matches substrings, not whole words, so "sw" matches "longsword"; every word must appear
// somewhere in the haystack.
bool containsEveryWord(const std::string& haystack, const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (haystack.find(word) == std::string::npos) return false;
  return true;
}

// Names come out in ascending zone number because the set is ordered; numbers without a known zone
// are skipped.
std::string zoneNames(const LibrarySnapshot& snapshot, const std::set<int>& zones) {
  std::vector<std::string> names;
  for (int vnum : zones)
    if (const LibraryZone* zone = snapshot.zone(vnum)) names.push_back(zone->name);
  return joined(names, ", ");
}

// Unknown methods fall back to flagLabel, so "quest" shows as "Quest".
std::string howLabel(std::string_view how) {
  if (how == "worn") return "Worn";
  if (how == "carried") return "Carried";
  if (how == "death") return "Drops when it dies";
  if (how == "shop") return "Sells";
  return flagLabel(how);
}

}  // namespace

// Returns a pointer into items, valid only while the snapshot is unchanged. When numbers repeat,
// the first record wins because emplace keeps the first index.
const LibraryItem* LibrarySnapshot::item(int vnum) const {
  auto it = itemByNumber.find(vnum);
  return it == itemByNumber.end() ? nullptr : &items[it->second];
}
const LibraryMob* LibrarySnapshot::mob(int vnum) const {
  auto it = mobByNumber.find(vnum);
  return it == mobByNumber.end() ? nullptr : &mobs[it->second];
}
const LibraryZone* LibrarySnapshot::zone(int vnum) const {
  auto it = zoneByNumber.find(vnum);
  return it == zoneByNumber.end() ? nullptr : &zones[it->second];
}
// Linear scan over zones in export order, so overlapping ranges resolve to the earliest listed
// zone. A zone with no "high" reads high as -1 and contains no number when its low is zero or
// more.
const LibraryZone* LibrarySnapshot::zoneOf(int number) const {
  for (const LibraryZone& zone : zones)
    if (zone.low <= number && number <= zone.high) return &zone;
  return nullptr;
}

// Items, mobs, zones and shops must be arrays; places is optional and treated as empty. Non-object
// records are skipped silently. The derived maps are built after all records so every lookup sees
// the full data.
Result<LibrarySnapshot> buildLibrarySnapshot(std::int64_t built, const Json& items, const Json& mobs,
                                             const Json& zones, const Json& shops, const Json& places) {
  if (!items.is_array() || !mobs.is_array() || !zones.is_array() || !shops.is_array())
    return Result<LibrarySnapshot>::failure("The Library export is incomplete.");
  LibrarySnapshot s;
  s.built = built;
  for (const Json& record : zones) {
    if (!record.is_object()) continue;
    s.zones.push_back({intField(record, "vnum"), stringField(record, "name"), intField(record, "low"),
                       intField(record, "high", -1)});
  }
  for (const Json& record : mobs)
    if (record.is_object()) s.mobs.push_back(readMob(record));
  for (const Json& record : items)
    if (record.is_object()) s.items.push_back(readItem(record));
  for (const Json& record : shops) {
    if (!record.is_object()) continue;
    LibraryShop shop{intField(record, "keeper"), intField(record, "room"), {}};
    if (const Json* sells = findField(record, "sells"); sells && sells->is_array())
      for (const Json& item : *sells)
        if (auto v = integerOf(item)) shop.sells.push_back(static_cast<int>(*v));
    s.shops.push_back(std::move(shop));
  }
  if (places.is_array())
    for (const Json& record : places)
      if (record.is_object())
        s.places.push_back({intField(record, "room"), stringField(record, "kind"), stringField(record, "label")});

  // Indices are built only after the vectors are complete, so stored positions are not shifted by
  // later push_backs.
  for (std::size_t i = 0; i < s.zones.size(); ++i) s.zoneByNumber.emplace(s.zones[i].vnum, i);
  for (std::size_t i = 0; i < s.mobs.size(); ++i) s.mobByNumber.emplace(s.mobs[i].vnum, i);
  for (std::size_t i = 0; i < s.items.size(); ++i) s.itemByNumber.emplace(s.items[i].vnum, i);

  // A number's zone, remembered: creatures and shops name many rooms of few zones.
  std::unordered_map<int, std::optional<int>> zoneOfRoom;
  // Caches misses as nullopt too, so a room outside every zone is scanned only once.
  auto zoneNumberOf = [&](int room) -> std::optional<int> {
    auto it = zoneOfRoom.find(room);
    if (it == zoneOfRoom.end()) {
      const LibraryZone* zone = s.zoneOf(room);
      it = zoneOfRoom.emplace(room, zone ? std::optional<int>(zone->vnum) : std::nullopt).first;
    }
    return it->second;
  };

  for (const LibraryMob& mob : s.mobs) {
    // operator[] creates an entry for every mob, even one with no rooms, so later finds succeed
    // and yield an empty set.
    std::set<int>& zonesOfMob = s.creatureZones[mob.vnum];
    for (int room : mob.rooms)
      if (auto zone = zoneNumberOf(room)) zonesOfMob.insert(*zone);
  }

  // Shops of known keepers, by item sold.
  std::unordered_map<int, std::set<int>> shopZonesOfItem;
  // Shops whose keeper is not a known mob, or whose room is in no zone, contribute nothing.
  for (const LibraryShop& shop : s.shops) {
    if (!s.mob(shop.keeper)) continue;
    auto zone = zoneNumberOf(shop.room);
    if (!zone) continue;
    for (int item : shop.sells) shopZonesOfItem[item].insert(*zone);
  }

  for (const LibraryItem& item : s.items) {
    // Every item gets an entry here; the container pass below depends on that.
    std::set<int>& found = s.itemZones[item.vnum];
    for (const LibrarySource& source : item.sources) {
      // Room sources add that room's zone; worn, carried and death sources add all zones of the
      // creature. Shop sources add zones only through shopZonesOfItem.
      if (source.how == "room") {
        if (auto zone = zoneNumberOf(source.vnum)) found.insert(*zone);
      } else if (source.how == "worn" || source.how == "carried" || source.how == "death") {
        auto it = s.creatureZones.find(source.vnum);
        if (it != s.creatureZones.end()) found.insert(it->second.begin(), it->second.end());
      }
      // Every source other than a room or a container is recorded against the source number, so a
      // shopkeeper's list includes what it sells under "shop".
      if (source.how != "room" && source.how != "inside")
        s.heldItems[source.vnum].push_back({item.vnum, source.how});
    }
    if (auto it = shopZonesOfItem.find(item.vnum); it != shopZonesOfItem.end())
      found.insert(it->second.begin(), it->second.end());
  }

  // Items inside containers are found wherever their containers are, through any depth.
  for (bool changed = true; changed;) {
    changed = false;
    for (const LibraryItem& item : s.items)
      for (const LibrarySource& source : item.sources) {
        // Self-containment is skipped because it could add nothing.
        if (source.how != "inside" || source.vnum == item.vnum) continue;
        auto container = s.itemZones.find(source.vnum);
        if (container == s.itemZones.end()) continue;
        // The item already has an entry from the loop above, so this never inserts, and the
        // container iterator stays valid.
        std::set<int>& found = s.itemZones[item.vnum];
        for (int zone : container->second) changed |= found.insert(zone).second;
      }
  }

  // Keeps the raw inputs under the keys snapshotFromCacheEntry reads, so the snapshot can be
  // rebuilt from this object.
  s.raw = Json{{"built", built}, {"items", items}, {"mobs", mobs}, {"zones", zones}, {"shops", shops},
               {"places", places.is_array() ? places : Json::array()}};
  return Result<LibrarySnapshot>::success(std::move(s));
}

// The revision must be a non-negative whole number. Other fields pass through to
// buildLibrarySnapshot unchanged.
Result<LibrarySnapshot> snapshotFromCacheEntry(const Json& entry) {
  const Json* built = findField(entry, "built");
  const auto revision = built ? integerOf(*built) : std::nullopt;
  if (!revision || *revision < 0) return Result<LibrarySnapshot>::failure("The Library revision is invalid.");
  // A missing field refers to this default value, so the lambda can return a reference. It is not
  // an array, so a missing items, mobs, zones or shops field fails in buildLibrarySnapshot.
  static const Json kNone;
  auto field = [&](std::string_view key) -> const Json& {
    const Json* value = findField(entry, key);
    return value ? *value : kNone;
  };
  return buildLibrarySnapshot(*revision, field("items"), field("mobs"), field("zones"), field("shops"),
                              field("places"));
}

// Returns an empty view for unknown codes; callers treat empty as "not in the table" and fall back
// to flagLabel.
std::string_view slotName(std::string_view slot) {
  for (const auto& [key, name] : kSlots)
    if (key == slot) return name;
  return {};
}

std::string_view classFlagName(std::string_view flag) {
  for (const auto& [key, name] : kClassFlags)
    if (key == flag) return name;
  return {};
}

// For these four types, values[4] can raise the level but never lower it. Level 10 with values[4]
// = 25.0 gives 25; the fraction is truncated.
int itemLevel(const LibraryItem& item) {
  if (item.type == "WEAPON" || item.type == "ARMOR" || item.type == "WORN" || item.type == "INSTRUMENT") {
    if (item.values.size() > 4) return std::max(item.level, static_cast<int>(item.values[4]));
  }
  return item.level;
}

// Forged items skip everything else. Weapons and instruments show dice from values[1] and
// values[2], with an average of dice*(sides+1)/2, so 2d6 gives "2d6 (avg 7.0)". Armor shows a
// non-zero values[0]. Applies follow, then spells.
std::string statLine(const LibraryItem& item) {
  if (item.forged) return "forged: stats are rolled";
  std::vector<std::string> parts;
  auto value = [&](std::size_t i) { return i < item.values.size() ? item.values[i] : 0.0; };
  if (item.type == "WEAPON" || item.type == "INSTRUMENT") {
    const double dice = value(1), sides = value(2);
    if (dice > 0 && sides > 0) {
      char average[32];
      std::snprintf(average, sizeof average, "%.1f", dice * (sides + 1) / 2);
      parts.push_back(numberText(dice) + "d" + numberText(sides) + " (avg " + average + ")");
    }
  } else if (item.type == "ARMOR" && value(0) != 0) {
    parts.push_back("AC " + numberText(value(0)));
  }
  for (const LibraryApply& apply : item.applies) {
    std::string stat = lower(apply.stat);
    std::replace(stat.begin(), stat.end(), '_', ' ');
    // numberText already prints the minus sign, so only non-negative amounts get "+": HIT_ROLL by
    // 2 gives "+2 hit roll".
    parts.push_back((apply.by >= 0 ? "+" : "") + numberText(apply.by) + " " + stat);
  }
  for (const std::string& spell : item.spells) parts.push_back(spell);
  return parts.empty() ? "No stats." : joined(parts, ", ");
}

// Applies each filter in turn, cheapest first, with the text match last. Results are ordered by
// stat total, then effective level (both highest first), then name.
std::vector<const LibraryItem*> searchItems(const LibrarySnapshot& snapshot, const ItemFilters& filters) {
  std::string restriction;
  // The class filter accepts a flag such as "NOTHF" or a class name in any case such as "thief". A
  // name that matches no class is used as a flag code as given. Items carrying that flag are
  // excluded.
  if (!filters.cls.empty()) {
    restriction = filters.cls;
    for (const auto& [flag, name] : kClassFlags)
      if (lower(name) == lower(filters.cls)) restriction = flag;
  }
  struct Row {
    const LibraryItem* item;
    double stat;
    int level;
  };
  const std::vector<std::string> words = searchWords(filters.text);
  std::vector<Row> rows;
  for (const LibraryItem& item : snapshot.items) {
    const int level = itemLevel(item);
    if (filters.maxLevel && level > *filters.maxLevel) continue;
    if (!filters.type.empty() && item.type != filters.type) continue;
    if (!filters.slot.empty() && std::find(item.wear.begin(), item.wear.end(), filters.slot) == item.wear.end())
      continue;
    if (!restriction.empty() && std::find(item.flags.begin(), item.flags.end(), restriction) != item.flags.end())
      continue;
    double stat = 0;
    // With a stat filter, only items whose summed apply is positive qualify, and that sum drives
    // the sort. Without one every stat is 0, so level decides first.
    if (!filters.stat.empty()) {
      stat = applySum(item, filters.stat);
      if (stat <= 0) continue;
    }
    if (filters.zone) {
      auto zones = snapshot.itemZones.find(item.vnum);
      if (zones == snapshot.itemZones.end() || !zones->second.count(*filters.zone)) continue;
    }
    if (!containsEveryWord(item.searchText, words)) continue;
    rows.push_back({&item, stat, level});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.stat != b.stat) return a.stat > b.stat;
    if (a.level != b.level) return a.level > b.level;
    return a.item->name < b.item->name;
  });
  std::vector<const LibraryItem*> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(row.item);
  return out;
}

// All filters are optional. Results sort by level (lowest first) and then by name; stable_sort
// keeps export order for exact ties.
std::vector<const LibraryMob*> searchCreatures(const LibrarySnapshot& snapshot, const CreatureFilters& filters) {
  const std::vector<std::string> words = searchWords(filters.text);
  std::vector<const LibraryMob*> out;
  for (const LibraryMob& mob : snapshot.mobs) {
    if (filters.minLevel && mob.level < *filters.minLevel) continue;
    if (filters.maxLevel && mob.level > *filters.maxLevel) continue;
    if (filters.zone) {
      auto zones = snapshot.creatureZones.find(mob.vnum);
      if (zones == snapshot.creatureZones.end() || !zones->second.count(*filters.zone)) continue;
    }
    if (!containsEveryWord(mob.searchText, words)) continue;
    out.push_back(&mob);
  }
  std::stable_sort(out.begin(), out.end(), [](const LibraryMob* a, const LibraryMob* b) {
    if (a->level != b->level) return a->level < b->level;
    return a->name < b->name;
  });
  return out;
}

// count 1 gives "1 item"; a count above kLibraryRowLimit adds a note that only the first rows are
// shown.
std::string countText(std::size_t count, std::string_view singular, std::string_view plural) {
  std::string text = std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
  if (count > kLibraryRowLimit) text += ", showing the first " + std::to_string(kLibraryRowLimit);
  return text;
}

// Counts every held entry, including repeats and shop entries, for a creature's search row.
static std::string knownItemsText(const LibrarySnapshot& snapshot, const LibraryMob& mob) {
  auto held = snapshot.heldItems.find(mob.vnum);
  const std::size_t count = held == snapshot.heldItems.end() ? 0 : held->second.size();
  std::string text = std::to_string(count) + " known items";
  if (mob.hiddenTreasure) text += " · Hidden treasure";
  return text;
}

// Rows are capped at kLibraryRowLimit, while "total" and the count text report every match.
Json itemSearchJson(const LibrarySnapshot& snapshot, const ItemFilters& filters) {
  const auto found = searchItems(snapshot, filters);
  Json rows = Json::array();
  for (std::size_t i = 0; i < found.size() && i < kLibraryRowLimit; ++i)
    rows.push_back({{"vnum", found[i]->vnum},
                    {"name", found[i]->name},
                    {"level", itemLevel(*found[i])},
                    {"stats", statLine(*found[i])}});
  return {{"rows", std::move(rows)}, {"total", found.size()}, {"countText", countText(found.size(), "item", "items")}};
}

Json creatureSearchJson(const LibrarySnapshot& snapshot, const CreatureFilters& filters) {
  const auto found = searchCreatures(snapshot, filters);
  Json rows = Json::array();
  for (std::size_t i = 0; i < found.size() && i < kLibraryRowLimit; ++i)
    rows.push_back({{"vnum", found[i]->vnum},
                    {"name", found[i]->name},
                    {"level", found[i]->level},
                    {"knownItems", knownItemsText(snapshot, *found[i])},
                    {"rooms", found[i]->rooms}});
  return {{"rows", std::move(rows)},
          {"total", found.size()},
          {"countText", countText(found.size(), "creature", "creatures")}};
}

// Room sources name the room and its zone. Container sources link only when the container is a
// known item. Every other method is treated as a creature number.
SourceText sourceText(const LibrarySnapshot& snapshot, const LibrarySource& source) {
  SourceText out;
  if (source.how == "room") {
    out.text = "Lying in room " + std::to_string(source.vnum);
    if (const LibraryZone* zone = snapshot.zoneOf(source.vnum)) out.text += " (" + zone->name + ")";
    return out;
  }
  if (source.how == "inside") {
    const LibraryItem* container = snapshot.item(source.vnum);
    out.text = "Inside " + (container ? container->name : "object " + std::to_string(source.vnum));
    if (container) {
      out.linkKind = "item";
      out.linkVnum = source.vnum;
    }
    return out;
  }
  std::string label;
  if (source.how == "worn") label = "Worn by";
  else if (source.how == "carried") label = "Carried by";
  else if (source.how == "death") label = "Dropped when it dies:";
  else if (source.how == "shop") label = "Sold by";
  else label = flagLabel(source.how) + ":";
  const LibraryMob* mob = snapshot.mob(source.vnum);
  out.text = label + " " + (mob ? mob->name : "mobile " + std::to_string(source.vnum));
  std::set<int> zones;
  // A seller's zones come from the rooms of all shops with that keeper. Other creatures use their
  // precomputed zones.
  if (source.how == "shop") {
    for (const LibraryShop& shop : snapshot.shops)
      if (shop.keeper == source.vnum)
        if (const LibraryZone* zone = snapshot.zoneOf(shop.room)) zones.insert(zone->vnum);
  } else if (auto it = snapshot.creatureZones.find(source.vnum); it != snapshot.creatureZones.end()) {
    zones = it->second;
  }
  const std::string names = zoneNames(snapshot, zones);
  if (!names.empty()) out.text += " (" + names + ")";
  // Links are offered only for known creatures; unknown numbers still get text.
  if (mob) {
    out.linkKind = "mob";
    out.linkVnum = source.vnum;
  }
  return out;
}

// Returns JSON null for an unknown number. The optional zone adds a note when the item has no
// listed source in that zone.
Json itemDetailJson(const LibrarySnapshot& snapshot, int vnum, std::optional<int> zone) {
  const LibraryItem* item = snapshot.item(vnum);
  if (!item) return nullptr;
  std::vector<std::string> slots;
  // TAKE is skipped. Known slot codes use their table name; others go through flagLabel.
  for (const std::string& slot : item->wear)
    if (slot != "TAKE") {
      const std::string_view name = slotName(slot);
      slots.push_back(name.empty() ? flagLabel(slot) : std::string(name));
    }
  std::vector<std::string> head;
  if (!item->type.empty()) head.push_back(flagLabel(item->type));
  if (!slots.empty()) head.push_back(joined(slots, ", "));
  head.push_back("level " + std::to_string(itemLevel(*item)));
  head.push_back("#" + std::to_string(item->vnum));

  Json fields = Json::array();
  // Empty values are dropped, so "Cannot use" and "Flags" appear only when populated. Weight,
  // Value and Rent always appear, since their text is never empty.
  auto field = [&](std::string_view label, const std::string& value) {
    if (!value.empty()) fields.push_back({{"label", label}, {"value", value}});
  };
  field("Weight", numberText(item->weight));
  field("Value", numberText(item->cost) + " coins");
  field("Rent", numberText(item->rent) + " a day");
  if (item->zone) {
    const LibraryZone* defining = snapshot.zone(*item->zone);
    field("Defined in", defining ? defining->name : "zone " + std::to_string(*item->zone));
  }
  std::vector<std::string> classes, flags;
  for (const std::string& flag : item->flags) {
    const std::string_view cls = classFlagName(flag);
    if (!cls.empty()) classes.emplace_back(cls);
    if (!isHiddenFlag(flag)) flags.push_back(flagLabel(flag));
  }
  for (const std::string& flag : item->flags2) flags.push_back(flagLabel(flag));
  field("Cannot use", joined(classes, ", "));
  field("Flags", joined(flags, ", "));

  Json sources = Json::array();
  // Source rows are capped at 60. Each may carry rooms: the room itself, every room where that
  // keeper has a shop, or the creature's load rooms. Container sources get none.
  for (std::size_t i = 0; i < item->sources.size() && i < 60; ++i) {
    const SourceText text = sourceText(snapshot, item->sources[i]);
    Json row{{"text", text.text}};
    if (text.linkKind) row["link"] = {{"kind", *text.linkKind}, {"vnum", text.linkVnum}};
    const LibrarySource& source = item->sources[i];
    if (source.how == "room") {
      row["rooms"] = Json::array({source.vnum});
    } else if (source.how == "shop") {
      Json rooms = Json::array();
      for (const LibraryShop& shop : snapshot.shops)
        if (shop.keeper == source.vnum) rooms.push_back(shop.room);
      row["rooms"] = std::move(rooms);
    } else if (const LibraryMob* mob = snapshot.mob(source.vnum); mob && source.how != "inside") {
      row["rooms"] = mob->rooms;
    }
    sources.push_back(std::move(row));
  }
  Json detail{{"vnum", item->vnum},
              {"name", item->name},
              {"summary", joined(head, " · ")},
              {"stats", statLine(*item)},
              {"fields", std::move(fields)},
              {"sourcesLabel", "Where to get it"},
              {"sources", std::move(sources)}};
  // With no sources, the note depends on whether the item is forged.
  if (item->sources.empty())
    detail["sourcesNote"] = item->forged
                                ? "A forged base item: it drops with rolled stats in zones that have forge drops."
                                : "Not placed by any zone reset. It may come from a quest, a builder, or special code.";
  if (zone) {
    auto zones = snapshot.itemZones.find(vnum);
    if (zones == snapshot.itemZones.end() || !zones->second.count(*zone))
      detail["notInZone"] = "This linked entry has no listed source in the displayed zone.";
  }
  return detail;
}

// Returns JSON null for an unknown number. Lists the creature's load rooms and held items, with
// the same zone note as items.
Json creatureDetailJson(const LibrarySnapshot& snapshot, int vnum, std::optional<int> zone) {
  const LibraryMob* mob = snapshot.mob(vnum);
  if (!mob) return nullptr;
  std::string loads = "no zone reset";
  // Shows at most eight rooms; ten rooms give "10 rooms (r1, …, r8…)".
  if (!mob->rooms.empty()) {
    std::vector<std::string> first;
    for (std::size_t i = 0; i < mob->rooms.size() && i < 8; ++i) first.push_back(std::to_string(mob->rooms[i]));
    loads = std::to_string(mob->rooms.size()) + (mob->rooms.size() == 1 ? " room (" : " rooms (") +
            joined(first, ", ") + (mob->rooms.size() > 8 ? "…)" : ")");
  }
  Json fields = Json::array({{{"label", "Loads in"}, {"value", loads}}});
  Json items = Json::array();
  if (auto held = snapshot.heldItems.find(vnum); held != snapshot.heldItems.end())
    for (const HeldItem& entry : held->second) {
      const LibraryItem* item = snapshot.item(entry.item);
      Json row{{"text", howLabel(entry.how) + ": " + (item ? item->name : "object " + std::to_string(entry.item))},
               {"stats", item ? statLine(*item) : ""}};
      if (item) row["link"] = {{"kind", "item"}, {"vnum", entry.item}};
      items.push_back(std::move(row));
    }
  // items is copied, not moved, so the emptiness check below still sees the real list.
  Json detail{{"vnum", mob->vnum},
              {"name", mob->name},
              {"summary", "level " + std::to_string(mob->level) + " · #" + std::to_string(mob->vnum)},
              {"level", mob->level},
              {"rooms", mob->rooms},
              {"fields", std::move(fields)},
              {"itemsLabel", "Known items"},
              {"items", items}};
  if (mob->hiddenTreasure)
    detail["hiddenTreasure"] = {{"label", "Hidden treasure"},
                                {"before", "This foe may guard a rare reward worth seeking. Ask a Bard to use "},
                                {"bold", "Know History"},
                                {"after", " to uncover its story and details."}};
  if (items.empty())
    detail["itemsNote"] = std::string("No ordinary items listed.") +
                          (mob->hiddenTreasure ? " Hidden rewards are not included in this count." : "");
  if (zone) {
    auto zones = snapshot.creatureZones.find(vnum);
    if (zones == snapshot.creatureZones.end() || !zones->second.count(*zone))
      detail["notInZone"] = "This linked entry has no listed source in the displayed zone.";
  }
  return detail;
}

// An unknown zone yields no places, and so the empty text. A place belongs to the zone when its
// room is within low..high.
Json placesJson(const LibrarySnapshot& snapshot, int zoneVnum) {
  const LibraryZone* zone = snapshot.zone(zoneVnum);
  std::vector<std::pair<std::string, Json>> groups;  // kind -> places, display order
  // Pre-seeding with the known kinds fixes their display order. Unknown kinds are appended in the
  // order first seen, and empty groups are dropped below.
  for (const auto& [kind, label] : kPlaceKinds) groups.emplace_back(std::string(kind), Json::array());
  if (zone)
    for (const LibraryPlace& place : snapshot.places) {
      if (place.room < zone->low || place.room > zone->high) continue;
      auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == place.kind; });
      if (it == groups.end()) it = groups.insert(groups.end(), {place.kind, Json::array()});
      it->second.push_back({{"room", place.room}, {"label", place.label}});
    }
  Json out{{"groups", Json::array()}};
  for (auto& [kind, places] : groups) {
    if (places.empty()) continue;
    std::string label = flagLabel(kind);
    for (const auto& [known, name] : kPlaceKinds)
      if (known == kind) label = name;
    out["groups"].push_back({{"kind", kind}, {"label", label}, {"places", std::move(places)}});
  }
  if (out["groups"].empty()) out["emptyText"] = "No shops or services are listed in this zone.";
  return out;
}

// The loading state, missing data, offline cache and live load each give a base message. A refresh
// error or a cancellation with a message is then appended.
std::string libraryStatusText(const LibraryStatusInput& input) {
  std::string text;
  if (input.status == LibraryStatus::Loading) {
    text = input.hasSnapshot
               ? "Refreshing Library… Loading a complete snapshot; previous data remains visible. Suggestions are paused."
               : "Loading a complete Library snapshot…";
  } else if (!input.hasSnapshot) {
    text = "Library has not loaded.";
  } else if (input.provenance == LibraryProvenance::OfflineCache) {
    text = "Offline cached Library. Browse or enter a number manually; refresh for verified suggestions.";
  } else {
    text = input.isPrivate ? "Builder Library: includes codex-hidden zones, rooms, mobs and items."
                           : "Library loaded from the game.";
    text += " Refresh after world edits.";
  }
  if (input.status == LibraryStatus::Error && !input.error.empty())
    text += " Refresh failed. Previous data may be stale. " + input.error;
  else if (input.status == LibraryStatus::Canceled && !input.error.empty())
    text += " " + input.error;
  return text;
}

// Slots and classes keep table order. Types and stats come from the loaded items, de-duplicated
// and sorted byte-wise by the sets, so the sort is case-sensitive.
Json libraryChoicesJson(const LibrarySnapshot& snapshot) {
  auto choice = [](std::string_view value, std::string_view label) {
    return Json{{"value", std::string(value)}, {"label", std::string(label)}};
  };
  Json slots = Json::array();
  for (const auto& [key, name] : kSlots) slots.push_back(choice(key, name));
  Json classes = Json::array();
  for (const auto& [key, name] : kClassFlags) classes.push_back(choice(key, name));
  std::set<std::string> types;
  std::set<std::string> stats;
  for (const auto& item : snapshot.items) {
    if (!item.type.empty()) types.insert(item.type);
    for (const auto& apply : item.applies)
      if (!apply.stat.empty()) stats.insert(apply.stat);
  }
  Json typeList = Json::array();
  for (const auto& type : types) typeList.push_back(choice(type, flagLabel(type)));
  Json statList = Json::array();
  for (const auto& stat : stats) statList.push_back(choice(stat, flagLabel(stat)));
  std::vector<const LibraryZone*> zones;
  for (const auto& zone : snapshot.zones) zones.push_back(&zone);
  // Zones sort by lower-cased name; stable_sort keeps export order between names equal after
  // lowering.
  std::stable_sort(zones.begin(), zones.end(), [](const LibraryZone* a, const LibraryZone* b) {
    return lower(a->name) < lower(b->name);
  });
  Json zoneList = Json::array();
  for (const auto* zone : zones) zoneList.push_back(Json{{"value", zone->vnum}, {"label", zone->name}});
  return Json{{"slots", std::move(slots)},
              {"types", std::move(typeList)},
              {"classes", std::move(classes)},
              {"stats", std::move(statList)},
              {"zones", std::move(zoneList)}};
}

}  // namespace kestrel::world
