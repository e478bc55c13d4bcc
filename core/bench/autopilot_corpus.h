// One autopilot check of a fighting character whose profile holds 40 rules, of the kinds
// the starter rotations use, where only the last one qualifies: every condition of the
// list is read from the snapshot. Shared by the native benchmark and the WebAssembly one.
#pragma once

#include <string>
#include <vector>

#include "kestrel/automation/autopilot.h"
#include "kestrel/automation/starter_rules.h"

namespace kestrel::bench {

// A Mountain monk in a group of four, fighting three mobs.
inline Json autopilotSnapshot() {
  Json members = Json::array();
  for (const char* name : {"Vex", "Orin", "Lia", "Brom"}) {
    members.push_back({{"name", name}, {"here", true}, {"hp", 70}, {"maxhp", 100}, {"class", "Cleric"}, {"level", 20}});
  }
  Json mobs = Json::array();
  for (int i = 0; i < 3; ++i) {
    mobs.push_back({{"name", "a moor troll " + std::to_string(i)}, {"is_target", i == 0}, {"vs_group", true},
                    {"level", 22}, {"band", 4}, {"fighting", "Vex"}, {"my_effects", Json::array({"bleed"})}});
  }
  return Json{
      {"status",
       {{"name", "Vex"},
        {"class", "Monk"},
        {"level", 20},
        {"knownSkills", {"kick", "rescue", "bash", "trip", "disarm", "kidodge"}},
        {"abilityCosts", {{"rescue", 10}, {"bash", 20}}},
        {"abilityCooldowns", {{"rescue", 2}, {"bash", 0}}},
        {"monk", {{"discipline", "Mountain"}, {"resource", "Resolve"}, {"value", 2}, {"max", 5},
                  {"cooldowns", {{"kidodge", 3}, {"unmoving", 0}}}}}}},
      {"vitals", {{"hp", 90}, {"maxhp", 100}, {"mana", 20}, {"maxmana", 100}, {"mv", 80}, {"maxmv", 100}}},
      {"affects", Json::array({{{"name", "stone body"}, {"hours", 3}}, {{"name", "haste"}, {"hours", 2}}})},
      {"mobs", mobs},
      {"group", {{"leader", "Orin"}, {"tank", "Orin"}, {"members", members}}},
  };
}

// 40 enabled rules: the monk and druid starter rules switched on, then rules with failing
// conditions, then one that holds.
inline automation::Profile autopilotProfile() {
  automation::Profile p;
  p.id = "monk";
  p.name = "Monk";
  p.classes = {"Monk"};
  Json rules = Json::array();
  for (const Json& list : {automation::druidStarterRules(), automation::monkStarterRules()}) {
    for (Json r : list) {
      if (r["id"] == "mk-mtn-kick") continue;  // it would qualify
      r["enabled"] = true;
      rules.push_back(r);
    }
  }
  rules.erase(rules.begin() + 39, rules.end());
  rules.push_back({{"id", "last"}, {"enabled", true}, {"command", "cast 'heal' $matched"}, {"every", 2.7},
                   {"when", Json::array({{{"kind", "level-atleast"}, {"value", 10}},
                                         {{"kind", "ally-below"}, {"value", 80}},
                                         {{"kind", "enemies-atleast"}, {"value", 2}}})}});
  p.autopilot = std::move(rules);
  return p;
}

// What the pass does for one character: read the snapshot, choose the rule, aim it.
inline std::string autopilotCheck(const std::vector<const automation::Profile*>& profiles, const Json& snapshot) {
  const automation::autopilot::GameState state = automation::autopilot::readState(snapshot);
  const auto choice = automation::autopilot::chooseRule(profiles, state, "", [] { return false; });
  if (!choice) return {};
  const Json* when = findField(*choice->rule, "when");
  return automation::autopilot::aimCommand(stringField(*choice->rule, "command"), state, when ? *when : Json::array());
}

}  // namespace kestrel::bench
