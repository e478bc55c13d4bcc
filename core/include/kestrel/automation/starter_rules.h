// The automation content the client ships: the built-in triggers and the starter autopilot
// rotations of the class profiles. Every starter rule is switched off; players enable them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrel/base/json.h"

namespace kestrel::automation {

// The four stock triggers of the shared profile, in their fixed order.
Json builtInTriggers();

// Starter rule lists (JSON arrays of autopilot rules), each in the order the rules are tried.
Json clericStarterRules();   // "cl-" ids, for the "healer" profile
Json strikerStarterRules();  // "ar-circle", for the "striker" profile
Json monkStarterRules();     // "mk-" ids
Json druidStarterRules();    // "dr-" ids
Json mageStarterRules();     // "mg-" ids

// A recipe of the Autopilot tab as a rule (switched off, without an id): "merciful-judgment"
// (Cleric), "envenom" (Thief), "rescue" (Warrior, Paladin, Antipaladin, Monk, Druid) and
// "phantom-clone" (Ninja); nothing for another name. `first` says whether it goes before
// the profile's other rules.
struct Recipe {
  Json rule;
  bool first = true;
};
std::optional<Recipe> recipe(std::string_view name);

// What identifies a rule list for upgrades: the JSON text of [command, every, when] per rule.
// Ids, enabled flags and groups are left out, so switching rules on or renaming them keeps the
// fingerprint, while editing a command, a delay or a condition changes it. Whole numbers are
// written without a fraction, so 12 and 12.0 give the same text.
std::string fingerprint(const Json& rules);

}  // namespace kestrel::automation
