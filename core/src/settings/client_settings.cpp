/*
 * Reads, validates and writes the client's display settings in a KeyValueStore: theme, connection
 * target, window layout, map zoom and flags, pop-out text sizes and saved names. Most read helpers
 * do not fail; they fall back to a default when the stored value is missing or malformed.
 * validateClientSettings is the strict path for a whole settings document: it rejects unknown
 * fields and bad values with a message, rebuilds the layout through validateLayout, and returns
 * only the fields that were given. loadClientSettings gathers stored values into such a document
 * and runs it through the same validation, and clientSettingsToStorage turns a document back into
 * key and JSON-text pairs.
 */
#include "kestrel/settings/client_settings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kestrel/settings/storage_keys.h"

namespace kestrel::settings {
namespace {

constexpr std::array<std::string_view, 5> kThemes = {"system", "dark", "light", "forgebound",
                                                     "gilded-parchment"};
constexpr std::array<std::string_view, 4> kPanels = {"map", "party", "room", "meters"};
// stepPopoutSize moves one index at a time through this list, so it must stay in ascending order.
constexpr std::array<double, 15> kPopoutSizeSteps = {10, 11, 12, 12.5, 13, 14, 15, 16,
                                                     18, 20, 22, 24, 26, 28, 32};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Whole numbers are written without a fraction ("14", not "14.0").
Json numberJson(double d) {
  // The 9e15 bound keeps the value inside the int64 range and below 2^53, where every double is an
  // exact whole number. For example, 14.0 is written as 14 and 12.5 stays 12.5.
  if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15) return static_cast<std::int64_t>(d);
  return d;
}

std::optional<double> finiteNumber(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Both bounds are inclusive; non-numbers, NaN and infinities always fail.
bool numberIn(const Json& v, double lo, double hi) {
  auto d = finiteNumber(v);
  return d && *d >= lo && *d <= hi;
}

bool isStringIn(const Json& v, std::initializer_list<std::string_view> list) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool isPopoutEntry(const std::string& s) {
  if (s == "chat" || s == "frames" || s == "guide" || s == "map" || s == "room-map") return true;
  // Apart from the named windows, only "slot:" followed by one digit from 1 to 4 passes: "slot:3"
  // is accepted, while "slot:5" and "slot:10" are not.
  return s.size() == 6 && s.compare(0, 5, "slot:") == 0 && s[5] >= '1' && s[5] <= '4';
}

bool isPanel(const std::string& s) { return oneOf(kPanels, s); }

SettingsResult validateLayout(const Json& layout) {
  if (!layout.is_object()) return SettingsResult::failure("Invalid window layout.");
  static const std::initializer_list<std::string_view> switches = {
      "chatOpen", "miniMap", "partyVisible", "roomVisible", "metersVisible"};
  static const std::initializer_list<std::string_view> largeSizes = {"mapHeight", "dockWidth",
                                                                     "chatHeight"};
  static const std::initializer_list<std::string_view> gridSizes = {"gridCol", "gridRow"};
  static const std::initializer_list<std::string_view> others = {
      "mapPosition", "inputMode", "popouts", "dockOrder", "dockHeights"};
  auto in = [](std::initializer_list<std::string_view> list, std::string_view k) {
    return std::find(list.begin(), list.end(), k) != list.end();
  };
  // Every key is checked against the known names before any value is checked, so an unknown key
  // fails even when the other values are valid.
  for (auto it = layout.begin(); it != layout.end(); ++it) {
    const std::string& k = it.key();
    if (!in(switches, k) && !in(largeSizes, k) && !in(gridSizes, k) && !in(others, k)) {
      return SettingsResult::failure("Unrecognized layout setting.");
    }
  }
  // The result starts from the defaults, so it always has every default field; given fields
  // replace them. Fields with no default, such as dockOrder, appear only when given.
  Json out = defaultLayout();
  for (auto k : switches) {
    const Json* v = findField(layout, k);
    if (!v) continue;
    if (!v->is_boolean()) return SettingsResult::failure("Invalid layout switch.");
    out[std::string(k)] = *v;
  }
  for (auto k : largeSizes) {
    const Json* v = findField(layout, k);
    if (!v) continue;
    if (!numberIn(*v, 40, 4000)) return SettingsResult::failure("Invalid layout size.");
    out[std::string(k)] = *v;
  }
  for (auto k : gridSizes) {
    const Json* v = findField(layout, k);
    if (!v) continue;
    if (!numberIn(*v, 1, 99)) return SettingsResult::failure("Invalid layout size.");
    out[std::string(k)] = *v;
  }
  if (const Json* v = findField(layout, "mapPosition")) {
    if (!isStringIn(*v, {"top", "bottom"})) return SettingsResult::failure("Invalid map position.");
    out["mapPosition"] = *v;
  }
  if (const Json* v = findField(layout, "inputMode")) {
    if (!isStringIn(*v, {"windows", "single"})) return SettingsResult::failure("Invalid typing mode.");
    out["inputMode"] = *v;
  }
  if (const Json* v = findField(layout, "popouts")) {
    if (!v->is_array()) return SettingsResult::failure("Invalid saved windows.");
    Json list = Json::array();
    for (const Json& e : *v) {
      if (!e.is_string() || !isPopoutEntry(e.get_ref<const std::string&>())) {
        return SettingsResult::failure("Invalid saved windows.");
      }
      // Duplicates are dropped and the first order is kept: ["map","chat","map"] becomes
      // ["map","chat"].
      if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
    }
    out["popouts"] = std::move(list);
  }
  if (const Json* v = findField(layout, "dockOrder")) {
    // dockOrder must be an ordering of all four panels. Each entry is compared with the entries
    // before it, so ["map","map","room","party"] fails at index 1.
    bool ok = v->is_array() && v->size() == kPanels.size();
    if (ok) {
      for (std::size_t i = 0; ok && i < v->size(); ++i) {
        const Json& e = (*v)[i];
        ok = e.is_string() && isPanel(e.get_ref<const std::string&>()) &&
             std::find(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(i), e) ==
                 v->begin() + static_cast<std::ptrdiff_t>(i);
      }
    }
    if (!ok) return SettingsResult::failure("Invalid panel order.");
    out["dockOrder"] = *v;
  }
  if (const Json* v = findField(layout, "dockHeights")) {
    if (!v->is_object()) return SettingsResult::failure("Invalid panel heights.");
    for (auto it = v->begin(); it != v->end(); ++it) {
      // Each key must name a panel, but not every panel needs a height.
      if (!isPanel(it.key()) || !numberIn(it.value(), 40, 4000)) {
        return SettingsResult::failure("Invalid panel heights.");
      }
    }
    out["dockHeights"] = *v;
  }
  return SettingsResult::success(std::move(out));
}

}  // namespace

// ---- theme ----

bool isTheme(std::string_view theme) { return oneOf(kThemes, theme); }

std::string themeFromStored(const Json* stored) {
  // Anything but a known theme name, including a missing value, gives "system".
  if (stored && stored->is_string() && isTheme(stored->get_ref<const std::string&>())) {
    return stored->get<std::string>();
  }
  return "system";
}

std::string readTheme(const KeyValueStore& store) {
  auto v = readJson(store, keys::kTheme);
  return themeFromStored(v ? &*v : nullptr);
}

bool setTheme(KeyValueStore& store, std::string_view theme) {
  if (!isTheme(theme)) return false;
  return writeJson(store, keys::kTheme, Json(std::string(theme)));
}

// ---- target ----

std::string targetForMode(const Json* stored, bool desktopMode) {
  // Any unreadable or unknown value falls back to "direct".
  if (!stored || !stored->is_string()) return "direct";
  const auto& s = stored->get_ref<const std::string&>();
  if (s == "development") return s;
  // A stored "telnet" is honoured only in desktop mode; otherwise it reads as "direct".
  if (s == "telnet" && desktopMode) return s;
  return "direct";
}

std::string readTarget(const KeyValueStore& store, bool desktopMode) {
  auto v = readJson(store, keys::kTarget);
  return targetForMode(v ? &*v : nullptr, desktopMode);
}

bool setTarget(KeyValueStore& store, std::string_view target) {
  // Telnet is accepted here whatever the mode; readTarget drops it when not in desktop mode.
  if (target != "direct" && target != "development" && target != "telnet") return false;
  return writeJson(store, keys::kTarget, Json(std::string(target)));
}

// ---- layout ----

Json defaultLayout() {
  return Json{{"chatOpen", true},       {"miniMap", true},      {"mapHeight", 260},
              {"mapPosition", "top"},   {"partyVisible", true}, {"roomVisible", true},
              {"inputMode", "windows"}, {"popouts", Json::array()},
              {"dockWidth", 232},       {"chatHeight", 168},    {"gridCol", 50},
              {"gridRow", 50}};
}

// The merge is shallow and unchecked: each stored key replaces the default whole, and unknown keys
// are kept as well.
Json mergeLayout(const Json& stored) {
  Json out = defaultLayout();
  if (stored.is_object()) {
    for (auto it = stored.begin(); it != stored.end(); ++it) out[it.key()] = it.value();
  }
  return out;
}

Json loadLayout(const KeyValueStore& store) {
  auto v = readJson(store, keys::kLayout);
  return mergeLayout(v ? *v : Json::object());
}

bool saveLayout(KeyValueStore& store, const Json& layout) {
  return writeJson(store, keys::kLayout, layout);
}

// ---- map options ----

double clampMapZoom(const Json* stored) {
  // A missing or non-finite value gives 1; any other number is clamped into the zoom range instead
  // of being rejected.
  if (!stored) return 1;
  auto d = finiteNumber(*stored);
  if (!d) return 1;
  return std::clamp(*d, kMapZoomMin, kMapZoomMax);
}

double readMapZoom(const KeyValueStore& store) {
  auto v = readJson(store, keys::kMapZoom);
  return clampMapZoom(v ? &*v : nullptr);
}

double stepMapZoom(double current, int direction) {
  if (!std::isfinite(current)) current = 1;
  // Only the sign of direction counts; a zero direction keeps the current value but still clamps
  // it. A non-finite current value restarts from 1.
  double next = current + (direction > 0 ? kMapZoomStep : direction < 0 ? -kMapZoomStep : 0);
  return std::clamp(next, kMapZoomMin, kMapZoomMax);
}

bool saveMapZoom(KeyValueStore& store, double zoom) {
  return writeJson(store, keys::kMapZoom, numberJson(zoom));
}

bool readFlag(const KeyValueStore& store, std::string_view key, bool fallback) {
  auto v = readJson(store, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

bool saveFlag(KeyValueStore& store, std::string_view key, bool value) {
  return writeJson(store, key, Json(value));
}

// ---- pop-out text sizes ----

bool isPopoutKind(std::string_view kind) { return oneOf(keys::kPopoutKinds, kind); }

std::optional<double> storedPopoutSize(const KeyValueStore& store, std::string_view kind) {
  auto v = readJson(store, keys::popoutSize(kind));
  // A value outside 8 to 32, or one that is not a number, reads as unset, so readPopoutSize falls
  // back to fontSize.
  if (!v || !numberIn(*v, 8, 32)) return std::nullopt;
  return v->get<double>();
}

double readPopoutSize(const KeyValueStore& store, std::string_view kind, double fontSize) {
  return storedPopoutSize(store, kind).value_or(fontSize);
}

double stepPopoutSize(double current, int direction) {
  // Steps start at the closest entry in the list. The strict less-than keeps the lower step on a
  // tie, so 17 lands on 16 and one step up gives 18. A non-finite value starts at index 0, and at
  // either end the index stays where it is.
  std::size_t nearest = 0;
  if (std::isfinite(current)) {
    for (std::size_t i = 1; i < kPopoutSizeSteps.size(); ++i) {
      if (std::abs(kPopoutSizeSteps[i] - current) < std::abs(kPopoutSizeSteps[nearest] - current)) {
        nearest = i;
      }
    }
  }
  if (direction > 0 && nearest + 1 < kPopoutSizeSteps.size()) ++nearest;
  if (direction < 0 && nearest > 0) --nearest;
  return kPopoutSizeSteps[nearest];
}

bool savePopoutSize(KeyValueStore& store, std::string_view kind, double size) {
  return writeJson(store, keys::popoutSize(kind), numberJson(size));
}

// ---- saved names ----

bool isSavedName(const Json& value) {
  if (!value.is_string()) return false;
  const auto& s = value.get_ref<const std::string&>();
  // Only 2 to 20 ASCII letters are allowed; digits, spaces and accented letters fail.
  if (s.size() < 2 || s.size() > 20) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

Json filterSavedNames(const Json& stored) {
  Json out = Json::array();
  if (!stored.is_array()) return out;
  for (const Json& n : stored) {
    if (isSavedName(n)) out.push_back(n);
  }
  return out;
}

Json loadSavedNames(const KeyValueStore& store) {
  auto v = readJson(store, keys::kSavedNames);
  return filterSavedNames(v ? *v : Json::array());
}

bool saveSavedNames(KeyValueStore& store, const Json& names) {
  // Saving filters as well, so invalid names are dropped without error, and a non-array is stored
  // as an empty array.
  return writeJson(store, keys::kSavedNames, filterSavedNames(names));
}

// ---- ClientSettings ----

SettingsResult validateClientSettings(const Json& value) {
  if (!value.is_object()) return SettingsResult::failure("Display and layout settings are invalid.");
  for (auto it = value.begin(); it != value.end(); ++it) {
    // The key is wrapped in Json so the same string-list check can be reused; an unknown key fails
    // before any value is checked.
    if (!isStringIn(Json(it.key()), {"theme", "layout", "target", "mapZoom", "mapKeepGameFocused",
                                     "paneFontSizes"})) {
      return SettingsResult::failure("Unrecognized client setting.");
    }
  }
  Json out = Json::object();
  if (const Json* v = findField(value, "theme")) {
    if (!v->is_string() || !isTheme(v->get_ref<const std::string&>())) {
      return SettingsResult::failure("Invalid theme.");
    }
    out["theme"] = *v;
  }
  if (const Json* v = findField(value, "target")) {
    if (!isStringIn(*v, {"direct", "development", "telnet"})) {
      return SettingsResult::failure("Invalid connection choice.");
    }
    out["target"] = *v;
  }
  if (const Json* v = findField(value, "mapZoom")) {
    // Unlike clampMapZoom, an out-of-range zoom is rejected here rather than clamped.
    if (!numberIn(*v, kMapZoomMin, kMapZoomMax)) return SettingsResult::failure("Invalid map zoom.");
    out["mapZoom"] = *v;
  }
  if (const Json* v = findField(value, "mapKeepGameFocused")) {
    if (!v->is_boolean()) return SettingsResult::failure("Invalid map focus setting.");
    out["mapKeepGameFocused"] = *v;
  }
  if (const Json* v = findField(value, "paneFontSizes")) {
    if (!v->is_object()) return SettingsResult::failure("Invalid window text size.");
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (!isPopoutKind(it.key()) || !numberIn(it.value(), 8, 32)) {
        return SettingsResult::failure("Invalid window text size.");
      }
    }
    out["paneFontSizes"] = *v;
  }
  // The layout's own failure message is returned unchanged.
  if (const Json* v = findField(value, "layout")) {
    SettingsResult layout = validateLayout(*v);
    if (!layout.ok) return layout;
    out["layout"] = std::move(layout.value);
  }
  return SettingsResult::success(std::move(out));
}

SettingsResult loadClientSettings(const KeyValueStore& store) {
  // A fallback is used only when readJson yields nothing. A stored value that is present but
  // invalid, such as a theme of "blue", passes through and makes the whole load fail in
  // validateClientSettings.
  auto read = [&](std::string_view key, Json fallback) {
    auto v = readJson(store, key);
    return v ? std::move(*v) : std::move(fallback);
  };
  Json doc = Json::object();
  doc["theme"] = read(keys::kTheme, "system");
  doc["layout"] = read(keys::kLayout, defaultLayout());
  doc["target"] = read(keys::kTarget, "direct");
  doc["mapZoom"] = read(keys::kMapZoom, 1);
  doc["mapKeepGameFocused"] = read(keys::kMapKeepGameFocused, true);
  Json sizes = Json::object();
  for (auto kind : keys::kPopoutKinds) {
    auto v = readJson(store, keys::popoutSize(kind));
    // Out-of-range or non-numeric sizes are left out here rather than failing the load.
    if (v && numberIn(*v, 8, 32)) sizes[std::string(kind)] = *v;
  }
  doc["paneFontSizes"] = std::move(sizes);
  return validateClientSettings(doc);
}

std::vector<StoragePair> clientSettingsToStorage(const Json& settings) {
  std::vector<StoragePair> out;
  auto add = [&](std::string_view field, std::string_view key) {
    if (const Json* v = findField(settings, field)) out.push_back({std::string(key), dumpJson(*v)});
  };
  add("theme", keys::kTheme);
  add("layout", keys::kLayout);
  add("target", keys::kTarget);
  add("mapZoom", keys::kMapZoom);
  add("mapKeepGameFocused", keys::kMapKeepGameFocused);
  // Every known pop-out kind gets a pair whenever paneFontSizes is present. Kinds missing from the
  // object are paired with an empty string rather than skipped.
  if (const Json* sizes = findField(settings, "paneFontSizes")) {
    for (auto kind : keys::kPopoutKinds) {
      const Json* size = findField(*sizes, kind);
      out.push_back({keys::popoutSize(kind), size ? dumpJson(*size) : std::string()});
    }
  }
  return out;
}

}  // namespace kestrel::settings
