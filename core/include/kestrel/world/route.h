// Walking routes over the world model: the shortest safe way from one room to another,
// the rooms it passes, its short text, the commands that walk it, and routes pasted as
// "*"-separated text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/world/direction.h"
#include "kestrel/world/world_model.h"

namespace kestrel::world {

// One direction number per step; empty when the character is already there.
using Route = std::vector<int>;

// Breadth-first over exits in the order each room lists them, entering only rooms known
// not to be deathtraps; ties go to the exit listed first. Nothing when the start is
// unknown, its deathtrap state is unknown, the target is not known to be safe, or the
// target is not reached before more than `roomLimit` rooms (default: all rooms) are.
std::optional<Route> findRoute(const WorldModel& world, RoomNumber from, RoomNumber to,
                               std::optional<std::size_t> roomLimit = std::nullopt);

// The start room and the room each step reaches; stops early at a missing exit.
std::vector<RoomNumber> routeRooms(const WorldModel& world, RoomNumber from, const Route& route);

// Runs of one direction read "<count><short>" (no count for a run of one), joined by
// spaces: north, north, east -> "2n e".
std::string routeText(const Route& route);

// Per step "open <full direction>" first when the exit has a door, then the short
// direction. Nothing when the start's deathtrap state is unknown or a step has no valid
// direction, no exit, or leads to a room not known to be safe.
std::optional<std::vector<std::string>> walkCommands(const WorldModel& world, RoomNumber from,
                                                     const Route& route);

// "n*e*open north*n" -> "n;e;open north;n": lower-cased, split at "*", parts trimmed;
// a route needs at least two parts, each a short direction or "open <full direction>".
std::optional<std::string> parseRouteText(std::string_view text);

}  // namespace kestrel::world
