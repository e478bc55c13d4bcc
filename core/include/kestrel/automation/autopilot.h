// Autopilot rules as pure functions of a session's snapshot: what the game state says
// (vitals, status, the group, the mobs in the room), whether a rule's conditions hold,
// which rule of a character's profiles runs now, how its $-targets are filled in, the
// rule groups and the sentences that describe conditions. The engine that runs rules on
// a timer is in autopilot_engine.cpp.
//
// Class data read from `status` beyond the common fields: `monk.cooldowns` (technique
// cooldowns by lower-case name), `monk.weave` (the primed Tempest weave), `monk.companion`
// (druids; null when gone), `mage.known` or `mage.spells` (spell names), `mage.cooldowns` and `mage.costs`
// (by lower-case name). Missing data makes a condition fail.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/automation/profile_store.h"
#include "kestrel/base/json.h"

namespace kestrel::automation::autopilot {

inline constexpr double kDefaultEvery = 2.7;
inline constexpr double kMinimumEvery = 0.5;
inline constexpr std::size_t kMaxGroupName = 50;

// A member of the character's group who is in the room (or the character alone).
struct Ally {
  std::string name;
  double hp = 0;
  double maxhp = 0;
  bool self = false;
  double percent() const;
  bool alive() const { return hp > 0; }
};

// An occupant of the room, as the conditions read it.
struct Mob {
  std::string name;
  bool isTarget = false;
  bool vsGroup = false;
  bool hostile = false;     // neither a friendly pet nor grouped
  bool controlled = false;  // game-controlled: not a pet, not grouped, not a player
  std::string fighting;     // lower case; empty when it fights nobody
  std::optional<double> level;
  double healthPercent = 100;
  std::optional<double> shield;
  const Json* myEffects = nullptr;    // list, or null when not reported
  const Json* mageEffects = nullptr;  // list, or null when not reported
};

// Everything a check reads, taken from a snapshot once.
struct GameState {
  std::string name;       // the character's name as the game writes it
  std::string className;  // lower case
  std::optional<double> level;
  std::optional<double> hp, maxhp, mana, maxmana, mv, maxmv;
  const Json* status = nullptr;
  const Json* monk = nullptr;
  const Json* mage = nullptr;
  const Json* thief = nullptr;
  const Json* group = nullptr;
  std::vector<std::string> effects;  // normalised effect names
  std::vector<Mob> mobs;
  int target = -1;            // index into mobs
  std::vector<Ally> allies;   // sorted by health percent, lowest first (ties by name)
  int tank = -1;              // index into allies
  bool iAmTank = false;
  int enemies = 0;            // mobs fighting the group or targeted
  std::optional<std::string> attacked;  // the player under attack, if any
  std::string attunement;     // lower case; the mage view may replace it
  bool canAct = true;
  bool channelling = false;

  const Mob* targetMob() const { return target < 0 ? nullptr : &mobs[static_cast<std::size_t>(target)]; }
  double healthPercent() const;
};

// The state points into `snapshot`, which must outlive it.
GameState readState(const Json& snapshot);
GameState readState(Json&& snapshot) = delete;

// Whether one condition {kind, value} holds; an unknown kind or missing data never holds.
bool conditionHolds(const Json& condition, const GameState& state);
// Whether every condition of a list holds (an empty list always does).
bool conditionsHold(const Json& conditions, const GameState& state);

// A rule's delay in seconds: empty, zero or invalid gives 2.7, smaller than 0.5 gives 0.5.
double everyOf(const Json& rule);
// Enabled, a command, a finite `every` of at least 0.5 and a value for every condition.
bool usable(const Json& rule);
bool isTextKind(std::string_view kind);

// The attunement a mage profile evaluates its rules under, or nothing when the profile
// takes the game's attunement as it is.
std::optional<std::string> mageView(const Profile& profile, const GameState& state);
// The mage starter rules' own checks of marks and shields.
bool mageFilterPasses(const Profile& profile, const Json& rule, const GameState& state);

// Fills in $matched, $weakestOther, $weakest, $tank and $attacked; empty when the rule
// cannot be aimed.
std::string aimCommand(const std::string& command, const GameState& state, const Json& conditions);
bool usesTarget(std::string_view command, std::string_view word);
bool isEnvenom(std::string_view command);

struct Choice {
  const Json* rule = nullptr;
  const Profile* profile = nullptr;
};
// The first rule that may run now. `profiles` are the active profiles in store order
// (Everyone first); the own profile is tried first. `envenomReady` answers for rules whose
// command is "envenom".
std::optional<Choice> chooseRule(const std::vector<const Profile*>& profiles, const GameState& state,
                                 std::string_view group, const std::function<bool()>& envenomReady);

// The distinct rule groups of the profiles, sorted, "off" left out.
std::vector<std::string> groupsOf(const std::vector<const Profile*>& profiles);

// The editor label and the summary sentence of a condition kind, "" for an unknown kind.
std::string labelOf(std::string_view kind);
std::string summaryOf(const Json& condition);
// "When <sentences joined with " and ">." or "Always, while fighting."
std::string summaryOfRule(const Json& rule);

// Every condition kind in the editor's order: [{kind, label, text}].
Json kindsTable();
// What a character's snapshot reports that conditions can name: {songs, skills, cooldowns,
// costs, mageSpells}, each a list of names.
Json reportedChoices(const Json& snapshot);

}  // namespace kestrel::automation::autopilot
