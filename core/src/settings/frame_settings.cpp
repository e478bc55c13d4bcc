/*
 * Holds the default party-frame settings, repairs stored ones field by field, and loads and saves
 * them through the key-value store. normaliseFrameSettings keeps every stored field and replaces
 * only missing or mistyped known fields with defaults, so loadFrameSettings and saveFrameSettings
 * both return a document of known shape. loadFrameSettings also runs two upgrades, each guarded by
 * a marker key so it runs once per store: forcing buffShow to "all", and adding the stock aid
 * click when the other four stock clicks are still present.
 */
#include "kestrel/settings/frame_settings.h"

#include "kestrel/settings/storage_keys.h"

namespace kestrel::settings {
namespace {

Json buffClick(const char* id, const char* buff, const char* actor, const char* command) {
  return Json{{"id", id}, {"buff", buff}, {"actor", actor}, {"command", command}};
}

Json clickRule(const char* id, const char* area, const char* button, bool shift, const char* actor,
               const char* command) {
  return Json{{"id", id},         {"area", area},   {"button", button}, {"shift", shift},
              {"ctrl", false},    {"alt", false},   {"actor", actor},   {"command", command}};
}

// showGroupPets is left out of this list because normaliseFrameSettings derives its fallback from
// showCompanions.
constexpr const char* kSwitches[] = {"dockOpen",        "hideFriendlyPets",   "showGuardians",
                                     "showCompanions",  "showRoomCompanions", "showOtherPets"};

bool sameClick(const Json& a, const Json& b) {
  // Two clicks match only when all four fields exist in both and are equal.
  for (const char* f : {"id", "buff", "actor", "command"}) {
    const Json* x = findField(a, f);
    const Json* y = findField(b, f);
    if (!x || !y || *x != *y) return false;
  }
  return true;
}

}  // namespace

Json defaultBuffClicks() {
  return Json::array({buffClick("b1", "bless", "class:Cleric", "cast 'bless' %t"),
                      buffClick("b2", "armor", "class:Cleric", "cast 'armor' %t"),
                      buffClick("b3", "sanctuary", "class:Cleric", "cast 'sanctuary' %t"),
                      buffClick("b4", "stone skin", "class:Magic User", "cast 'stone skin' %t"),
                      buffClick("b5", "aid", "class:Cleric", "cast 'aid' %t")});
}

Json defaultFrameSettings() {
  return Json{
      {"buffs", {{"everyone", Json::array({"bless"})},
                 {"tank", Json::array({"sanctuary", "armor", "stone skin"})}}},
      {"buffShow", "all"},
      {"buffClicks", defaultBuffClicks()},
      {"rules", Json::array({clickRule("r1", "party", "left", true, "class:Cleric", "cast 'heal' %t"),
                             clickRule("r2", "party", "right", true, "class:Cleric",
                                       "cast 'sanctuary' %t"),
                             clickRule("r3", "enemy", "left", false, "focused", "kill %t"),
                             clickRule("r4", "enemy", "left", true, "class:Warrior", "bash %t")})},
      {"dockOpen", true},
      {"hideFriendlyPets", true},
      {"showGuardians", true},
      {"showCompanions", false},
      {"showRoomCompanions", true},
      {"showOtherPets", true},
      {"showGroupPets", false}};
}

Json normaliseFrameSettings(const Json& stored) {
  const Json defaults = defaultFrameSettings();
  // Fields the defaults do not know are carried over untouched.
  Json out = stored.is_object() ? stored : Json::object();
  Json buffs = Json::object();
  const Json* storedBuffs = findField(out, "buffs");
  if (storedBuffs && storedBuffs->is_object()) buffs = *storedBuffs;
  for (const char* list : {"everyone", "tank"}) {
    const Json* v = findField(buffs, list);
    // Each buff list is defaulted on its own, so a stored "tank" list survives even when
    // "everyone" is missing.
    if (!v || !v->is_array()) buffs[list] = defaults["buffs"][list];
  }
  out["buffs"] = std::move(buffs);
  // Any value other than "all", including a missing one, becomes "missing".
  out["buffShow"] = stringField(out, "buffShow") == "all" ? "all" : "missing";
  for (const char* list : {"buffClicks", "rules"}) {
    const Json* v = findField(out, list);
    if (!v || !v->is_array()) out[list] = defaults[list];
  }
  for (const char* flag : kSwitches) {
    const Json* v = findField(out, flag);
    if (!v || !v->is_boolean()) out[flag] = defaults[flag];
  }
  // A missing showGroupPets copies showCompanions from the stored input, not from the defaulted
  // output, so a defaulted showCompanions is not copied and the result is false.
  const Json* groupPets = findField(out, "showGroupPets");
  if (!groupPets || !groupPets->is_boolean()) {
    const Json* companions = findField(stored, "showCompanions");
    out["showGroupPets"] = companions && companions->is_boolean() ? companions->get<bool>() : false;
  }
  return out;
}

Json loadFrameSettings(KeyValueStore& store) {
  auto stored = readJson(store, keys::kFrames);
  // With nothing stored, the defaults themselves are normalised.
  Json frames = normaliseFrameSettings(stored ? *stored : defaultFrameSettings());
  // Only the presence of a marker is tested, so each upgrade runs once per store.
  if (!store.get(keys::kFramesBuffTimersMarker)) {
    frames["buffShow"] = "all";
    store.set(keys::kFramesBuffTimersMarker, "1");
    writeJson(store, keys::kFrames, frames);
  }
  if (!store.get(keys::kFramesAidMarker)) {
    Json& clicks = frames["buffClicks"];
    bool hasAid = false;
    for (const Json& c : clicks) hasAid = hasAid || stringField(c, "buff") == "aid";
    const Json stock = defaultBuffClicks();
    bool stockIntact = true;
    // Only the first four stock clicks, all but aid, are checked, and each must match some click
    // exactly. If the command of the stock bless click has been edited, the set is not intact and
    // aid is not added.
    for (std::size_t i = 0; i < 4 && stockIntact; ++i) {
      bool found = false;
      for (const Json& c : clicks) found = found || sameClick(c, stock[i]);
      stockIntact = found;
    }
    if (!hasAid && stockIntact) {
      clicks.push_back(stock[4]);
      writeJson(store, keys::kFrames, frames);
    }
    // The marker is set even when aid was not added, so later loads never add it.
    store.set(keys::kFramesAidMarker, "1");
  }
  return frames;
}

Json saveFrameSettings(KeyValueStore& store, const Json& frames) {
  // The normalised copy is returned so the caller sees exactly what was written; the result of
  // writeJson is ignored.
  Json out = normaliseFrameSettings(frames);
  writeJson(store, keys::kFrames, out);
  return out;
}

}  // namespace kestrel::settings
