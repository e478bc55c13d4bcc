// The party and room frames: their rows, buff chips, tooltips and per-row buttons, with
// every text the views show. Pure functions of a FrameContext.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrel/app/frame_context.h"
#include "kestrel/base/json.h"

namespace kestrel::app {

inline constexpr std::string_view kPartyEmpty = "Log a character in to see it here.";
inline constexpr std::string_view kRoomEmpty = "Nobody else here.";
inline constexpr std::string_view kRoomTitle = "In the room";
inline constexpr std::string_view kNoSpecialEffects = "No special effects";
inline constexpr double kLowHealth = 35;

// One party member as the frames see it: the group's values, or a logged-in window's live
// values when the member has a window.
struct PartyMember {
  std::string name;
  std::optional<double> level;
  std::string className;
  double hp = 0, maxhp = 0, mana = 0, maxmana = 0, mv = 0, maxmv = 0;
  bool here = true;
  bool tank = false;
  bool leader = false;
  std::optional<std::string> window;  // the member's own window
  std::vector<std::string> affects;   // names
  std::vector<std::string> expiring;  // names
  Json timers = Json::array();        // affect timers
  Json guardian;                      // as reported
  std::string stance;
  Json monk;
  Json mage;
};

// The rows: the group's members (from the master's group, else any character's), players
// always, pets with showGroupPets, other non-players with showCompanions; without a group
// every logged-in window with vitals.
std::vector<PartyMember> partyMembers(const FrameContext& ctx);
std::optional<PartyMember> partyMember(const FrameContext& ctx, std::string_view name);

// The watched buff names of a member (normalised, unique) and whether each chip is shown.
struct BuffChip {
  std::string buff;  // normalised name
  bool on = false;
  std::optional<std::string> time;  // remaining-time label
  bool soon = false;
};
std::vector<BuffChip> buffChips(const FrameContext& ctx, const PartyMember& member);

// The room's occupants the frame lists, in order.
Json roomOccupants(const FrameContext& ctx);

// FramesDoc {party: {rows, empty}, room: {title, roomName, rows, empty}}.
Json framesDocument(const FrameContext& ctx);

}  // namespace kestrel::app
