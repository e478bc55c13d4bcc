/*
 * Builds, repairs, loads and saves user preferences as JSON, and turns them into a typed
 * PreferenceValues. normalisePreferences lays any stored object over defaultPreferences, then caps
 * linkedNames and rebuilds combatHud through normaliseCombatHud. loadPreferences and
 * savePreferences both pass through that normalisation, so what is read and what is written have
 * the same shape.
 */
#include "kestrel/settings/preferences.h"

#include <algorithm>
#include <cmath>

#include "kestrel/settings/storage_keys.h"

namespace kestrel::settings {
namespace {

// A null pointer, a value that is not a number, NaN or infinity all give nullopt.
std::optional<double> finiteNumber(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

double numberField(const Json& o, std::string_view key, double fallback) {
  return finiteNumber(findField(o, key)).value_or(fallback);
}

}  // namespace

Json defaultCombatHud() {
  return Json{{"enabled", false}, {"scrolling", false}, {"opacity", 0.85},
              {"unlocked", false}, {"largeHit", 150},    {"positions", Json::object()}};
}

Json defaultPreferences() {
  return Json{{"combatHud", defaultCombatHud()},
              {"separator", ";"},
              {"followersShowAll", false},
              {"fontSize", 12.5},
              {"buildMode", false},
              {"keepInput", false},
              {"autopilotIdle", 10},
              {"popoutsOnTop", true},
              {"chatInput", false},
              {"channelsInMud", false},
              {"triggerNotes", true},
              {"copyOnSelect", false},
              {"flashOverTime", true},
              {"historyButton", false},
              {"linkedPlay", false},
              {"linkedNames", Json::array()}};
}

Json normaliseCombatHud(const Json& value) {
  static const Json empty = Json::object();
  const Json& v = value.is_object() ? value : empty;
  Json out = Json::object();
  // Only a stored true turns a switch on. Any other value, or none, gives false.
  out["enabled"] = boolField(v, "enabled") == true;
  out["scrolling"] = boolField(v, "scrolling") == true;
  out["unlocked"] = boolField(v, "unlocked") == true;
  auto opacity = finiteNumber(findField(v, "opacity"));
  // 1.7 becomes 1.0, 0.1 becomes 0.2, and a missing or non-finite value gives 0.85.
  out["opacity"] = opacity ? std::clamp(*opacity, 0.2, 1.0) : 0.85;
  auto largeHit = finiteNumber(findField(v, "largeHit"));
  // The value is rounded, then clamped, then stored as an integer, so 149.6 becomes 150 and 0
  // becomes 1.
  out["largeHit"] =
      largeHit ? static_cast<std::int64_t>(std::clamp(std::round(*largeHit), 1.0, 1000000.0)) : 150;
  Json positions = Json::object();
  if (const Json* stored = findField(v, "positions")) {
    // Only "party" and "enemies" are kept, and only when both x and y are finite. Each coordinate
    // is clamped to 0..1.
    for (const char* name : {"party", "enemies"}) {
      const Json* p = findField(*stored, name);
      if (!p) continue;
      auto x = finiteNumber(findField(*p, "x"));
      auto y = finiteNumber(findField(*p, "y"));
      if (!x || !y) continue;
      positions[name] = Json{{"x", std::clamp(*x, 0.0, 1.0)}, {"y", std::clamp(*y, 0.0, 1.0)}};
    }
  }
  out["positions"] = std::move(positions);
  return out;
}

Json normalisePreferences(const Json& stored) {
  Json out = defaultPreferences();
  if (stored.is_object()) {
    // Every stored key is copied, unknown ones included, and apart from linkedNames and combatHud
    // none is type-checked.
    for (auto it = stored.begin(); it != stored.end(); ++it) out[it.key()] = it.value();
  }
  Json names = Json::array();
  if (const Json& linked = out["linkedNames"]; linked.is_array()) {
    for (const Json& n : linked) {
      // At most four names are kept and non-strings are skipped, so ["a", 3, "b", "c", "d", "e"]
      // becomes ["a", "b", "c", "d"].
      if (names.size() >= 4) break;
      if (n.is_string()) names.push_back(n);
    }
  }
  out["linkedNames"] = std::move(names);
  out["combatHud"] = normaliseCombatHud(out["combatHud"]);
  return out;
}

Json loadPreferences(const KeyValueStore& store) {
  auto stored = readJson(store, keys::kPreferences);
  return normalisePreferences(stored ? *stored : Json::object());
}

// Returns the normalised value whether or not the store accepted the write.
Json savePreferences(KeyValueStore& store, const Json& prefs) {
  Json out = normalisePreferences(prefs);
  writeJson(store, keys::kPreferences, out);
  return out;
}

// Each field passes the struct's own default as the fallback. alertVolume, screenReader,
// quietCombat and autoInspect have no entry in defaultPreferences, so they take that default
// unless a stored key supplies them.
PreferenceValues preferenceValues(const Json& prefs) {
  PreferenceValues v;
  v.separator = stringField(prefs, "separator", v.separator);
  v.followersShowAll = boolField(prefs, "followersShowAll", v.followersShowAll);
  v.fontSize = numberField(prefs, "fontSize", v.fontSize);
  v.buildMode = boolField(prefs, "buildMode", v.buildMode);
  v.keepInput = boolField(prefs, "keepInput", v.keepInput);
  v.autopilotIdle = numberField(prefs, "autopilotIdle", v.autopilotIdle);
  v.popoutsOnTop = boolField(prefs, "popoutsOnTop", v.popoutsOnTop);
  v.chatInput = boolField(prefs, "chatInput", v.chatInput);
  v.channelsInMud = boolField(prefs, "channelsInMud", v.channelsInMud);
  v.triggerNotes = boolField(prefs, "triggerNotes", v.triggerNotes);
  v.copyOnSelect = boolField(prefs, "copyOnSelect", v.copyOnSelect);
  v.flashOverTime = boolField(prefs, "flashOverTime", v.flashOverTime);
  v.historyButton = boolField(prefs, "historyButton", v.historyButton);
  v.linkedPlay = boolField(prefs, "linkedPlay", v.linkedPlay);
  if (const Json* names = findField(prefs, "linkedNames"); names && names->is_array()) {
    for (const Json& n : *names) {
      if (v.linkedNames.size() >= 4) break;
      if (n.is_string()) v.linkedNames.push_back(n.get<std::string>());
    }
  }
  v.alertVolume = numberField(prefs, "alertVolume", v.alertVolume);
  v.screenReader = boolField(prefs, "screenReader", v.screenReader);
  v.quietCombat = boolField(prefs, "quietCombat", v.quietCombat);
  v.autoInspect = boolField(prefs, "autoInspect", v.autoInspect);
  return v;
}

}  // namespace kestrel::settings
