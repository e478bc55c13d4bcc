/*
 * Chooses which open game window can cast a given buff on a party member. The choice comes from a
 * fixed table that ties each buff to a skill, the classes and minimum levels that have it, a mana
 * cost, and optional command, discipline and self-only rules. automaticCaster walks the table rows
 * for the buff in order and, within each row, the windows in context order. It returns the first
 * window that passes every check, so table order and then window order decide ties.
 */
#include "kestrel/app/buff_casters.h"

#include <algorithm>

#include "frame_text.h"
#include "kestrel/app/window_rules.h"
#include "kestrel/session/game_state.h"

namespace kestrel::app {

namespace ft = frame_text;

const std::vector<BuffCaster>& buffCasters() {
  static const std::vector<BuffCaster> kTable = {
      {"sanctuary", "stone body", {{"monk", 5}}, 44, "stonebody", "mountain", true},
      {"sanctuary", "stillwater veil", {{"monk", 18}}, 90, "stillwater %t", "flow", false},
      {"sanctuary", "sanctuary", {{"cleric", 15}, {"paladin", 19}, {"antipaladin", 18}}, 100, {}, {}, false},
      {"bless", "bless", {{"cleric", 5}, {"paladin", 8}}, 5, {}, {}, false},
      {"armor", "armor", {{"cleric", 1}, {"paladin", 4}, {"antipaladin", 5}, {"monk", 2}}, 15, {}, {}, false},
      {"stone skin", "stone skin", {{"cleric", 18}}, 40, {}, {}, false},
      {"aid", "aid", {{"cleric", 21}, {"paladin", 24}}, 20, {}, {}, false},
      {"regenerate", "regenerate", {{"cleric", 23}}, 55, {}, {}, false},
      {"true sight",
       "true sight",
       {{"cleric", 4}, {"paladin", 3}, {"antipaladin", 3}, {"monk", 3}, {"druid", 3}},
       15,
       {},
       {},
       false},
      {"blur", "blur", {{"bard", 1}}, 10, "sing 'blur' %t", {}, false},
      {"fly", "fly", {{"bard", 5}}, 15, "sing 'fly' %t", {}, false},
      {"inspire", "inspire", {{"bard", 4}}, 20, "sing 'inspire' %t", {}, false},
      {"mirror image", "mirror image", {{"bard", 14}}, 35, "sing 'mirror image'", {}, true},
      {"invisible", "invisible", {{"monk", 10}}, 25, {}, {}, false},
      {"waterwalk", "waterwalk", {{"monk", 20}}, 10, {}, {}, false},
      {"ki barrier", "ki barrier", {{"monk", 11}}, 30, "kibarrier", {}, true},
      {"envenom", "envenom", {{"thief", 16}}, 0, "envenom", {}, true},
  };
  return kTable;
}

// A row with its own command costs its listed mana. Otherwise, 5 is added for each point by which
// level plus the row's minimum level falls below 6, and nothing is added when it does not.
double casterManaNeeded(const BuffCaster& entry, double level, int lowest) {
  if (entry.command) return entry.mana;
  return entry.mana + 5 * std::max(0.0, 6 - level - lowest);
}

namespace {

bool knowsSkill(const Json& status, std::string_view skill) {
  const Json* known = findField(status, "knownSkills");
  // A status without a knownSkills list allows every skill. With a list, names match after
  // trimming and ignoring case.
  if (!known || !known->is_array()) return true;  // not reported: no limit
  return std::any_of(known->begin(), known->end(), [&](const Json& k) {
    return k.is_string() && equalsIgnoringCase(ft::trimmed(k.get<std::string>()), skill);
  });
}

std::optional<std::int64_t> roomNumber(const Json& snapshot) {
  const Json* room = findField(snapshot, "room");
  // With no room field the result is nothing; otherwise safeInteger gets "num", or a null value
  // when it is absent. Two windows whose results are both empty compare equal, so the room check
  // then passes.
  return room ? session::safeInteger(room->is_object() && room->contains("num") ? (*room)["num"] : Json()) : std::nullopt;
}

}  // namespace

std::optional<CasterChoice> automaticCaster(const FrameContext& ctx, const PartyMember& member, std::string_view buff) {
  // A member who is not here gets no caster.
  if (!member.here) return std::nullopt;
  // Buff names are matched through affectNameKey, so the caller's spelling only has to reduce to
  // the same key as the table entry.
  const std::string key = session::affectNameKey(buff);
  const FrameWindow* memberWindow = member.window ? ctx.window(*member.window) : nullptr;
  for (const BuffCaster& entry : buffCasters()) {
    if (entry.buff != key) continue;
    for (const FrameWindow& w : ctx.windows) {
      if (!readyToAct(w)) continue;
      const Json& status = w.snapshot["status"];
      const std::string cls = classKey(stringField(status, "class"));
      const auto listed = std::find_if(entry.levels.begin(), entry.levels.end(), [&](const auto& l) { return l.first == cls; });
      if (listed == entry.levels.end()) continue;
      const double level = ft::numberOr(status, "level", 0);
      // The level is checked against the minimum listed for this window's own class in the row.
      if (level < listed->second) continue;
      const double mana = ft::numberOr(w.snapshot["vitals"], "mana", 0);
      if (mana < casterManaNeeded(entry, level, listed->second)) continue;
      if (!knowsSkill(status, entry.skill)) continue;
      const std::string casterName = stringField(status, "name");
      const bool self = equalsIgnoringCase(casterName, member.name);
      // A self-only row allows a window to buff only its own character, comparing names while
      // ignoring case.
      if (entry.selfOnly && !self) continue;
      if (entry.discipline) {
        const Json* monk = findField(status, "monk");
        if (!monk || !equalsIgnoringCase(stringField(*monk, "discipline"), *entry.discipline)) continue;
      }
      // A member with a window of its own must be in the caster's room.
      if (memberWindow && !self && roomNumber(memberWindow->snapshot) != roomNumber(w.snapshot)) continue;
      // A row without a command gets "cast '<skill>' %t", with %t left in the text for the caller.
      return CasterChoice{w.id, casterName, entry.command ? *entry.command : "cast '" + entry.skill + "' %t"};
    }
  }
  return std::nullopt;
}

}  // namespace kestrel::app
