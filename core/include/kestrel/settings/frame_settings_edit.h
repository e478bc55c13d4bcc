// Editing the party-frame settings ("frames.v1"): the watched-buff checklists, the buff
// clicks and the click rules, and the choices the editor offers for them. Each edit takes
// a frame settings document and answers the next one (normalised), or an error sentence
// for the player; the caller stores it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::settings {

// The buffs the checklists and buff clicks offer besides the names already on the lists.
const std::vector<std::string>& watchableBuffs();
// The ten player classes, as the "My <class>" actors name them.
const std::vector<std::string>& playerClasses();

// "cast '<buff>' %t": the command a buff click sends unless the player wrote another.
std::string castCommand(std::string_view buff);

// The buffs a buff click can be for, distinct, in this order: the tank list, the everyone
// list, the watchable buffs, the buffs of the existing clicks.
std::vector<std::string> offeredBuffs(const Json& frames);

struct FrameEdit {
  Json frames;        // the next document (the given one, normalised, on failure)
  std::string error;  // empty when the edit applied
  bool ok() const { return error.empty(); }
};

// list is "everyone" or "tank". Adds the trimmed, lower-cased name unless it is empty or
// already listed (then the document is unchanged).
FrameEdit addBuff(const Json& frames, std::string_view list, std::string_view name);
// Adds the name when not listed, else removes it.
FrameEdit toggleBuff(const Json& frames, std::string_view list, std::string_view name);

// A buff click's buff. The command follows ("cast '<new>' %t") when it was empty or still
// "cast '<old>' %t"; a command of the player's own stays.
FrameEdit setClickBuff(const Json& frames, std::string_view id, std::string_view buff);
// Appends a buff click "b" + nowMs (made unique among the clicks) for the first offered buff
// without a click (else the first offered, else "bless"): left button, "class:Cleric",
// "cast '<buff>' %t".
FrameEdit addBuffClick(const Json& frames, double nowMs);
// Appends the click rule "r" + nowMs (made unique): party frame, left button with Ctrl,
// actor "focused", empty command.
FrameEdit addRule(const Json& frames, double nowMs);

// list is "buffClicks" or "rules". Moves the entry one place up (direction < 0) or down;
// at either end nothing moves.
FrameEdit moveEntry(const Json& frames, std::string_view list, std::string_view id, int direction);
FrameEdit removeEntry(const Json& frames, std::string_view list, std::string_view id);
// Sets one field of an entry. Buff clicks: button ("left", "right", "middle"), actor,
// command (the buff goes through setClickBuff). Rules: area ("party", "enemy"), button,
// shift, ctrl, alt (booleans), actor, command.
FrameEdit setEntryField(const Json& frames, std::string_view list, std::string_view id, std::string_view field,
                        const Json& value);
// The switches (dockOpen, hideFriendlyPets, showGuardians, showCompanions,
// showRoomCompanions, showOtherPets, showGroupPets; booleans) and buffShow ("all" or
// "missing").
FrameEdit setOption(const Json& frames, std::string_view field, const Json& value);

// What the editor offers, as one document:
//   buffs: offeredBuffs; chips: {everyone, tank: [{name, on}]} (the watchable buffs, then
//   the names on that list); actors: [{value, label}] ("focused" "Selected window",
//   "master" "Master window", "class:<c>" "My <c>" for each class, "name:<n>" <n> for each
//   given character name and for any other actor the lists use); clickButtons and
//   ruleButtons: [{value, label}]; areas: [{value, label}].
Json frameSettingsChoices(const Json& frames, const std::vector<std::string>& characterNames);

}  // namespace kestrel::settings
