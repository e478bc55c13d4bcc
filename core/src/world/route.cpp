/*
 * Plans and formats walking routes through the WorldModel's rooms. findRoute runs a breadth-first
 * search over exits into rooms whose deathtrap flag is known and false, returning the fewest-step
 * list of directions. routeRooms replays such a list into room numbers, routeText compresses it
 * for display, and walkCommands turns it into game commands, with door opens, after re-checking
 * safety. parseRouteText accepts a star-separated command string and rewrites it as a
 * semicolon-separated one.
 */
#include "kestrel/world/route.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace kestrel::world {

namespace {

// Safe means the deathtrap flag is present and false; a missing room or an unknown flag counts as
// unsafe.
bool knownSafe(const Room* room) { return room && room->deathtrap.has_value() && !*room->deathtrap; }

const Exit* exitTowards(const Room& room, int dir) {
  for (const Exit& exit : room.exits)
    if (exit.dir == dir) return &exit;
  return nullptr;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Route> findRoute(const WorldModel& world, RoomNumber from, RoomNumber to,
                               std::optional<std::size_t> roomLimit) {
  // Identical endpoints give an empty route before any room is looked up.
  if (from == to) return Route{};
  const Room* start = world.room(from);
  // The start only needs a known deathtrap flag, while the destination must be known safe.
  if (!start || !start->deathtrap.has_value()) return std::nullopt;
  if (!knownSafe(world.room(to))) return std::nullopt;
  // The search gives up once more rooms are reached than this limit; by default it is the total
  // room count.
  const std::size_t limit = roomLimit.value_or(world.rooms().size());

  // Rooms are tracked by their position in rooms(): flat arrays instead of a hash map
  // keep a search across tens of thousands of rooms free of per-room allocations.
  const Room* const first = world.rooms().data();
  // Relies on world.room returning pointers into the rooms() array, so pointer differences serve
  // as indices.
  const auto indexOf = [first](const Room* room) { return static_cast<std::size_t>(room - first); };
  constexpr std::uint32_t kUnreached = UINT32_MAX;
  std::vector<std::uint32_t> previous(world.rooms().size(), kUnreached);
  std::vector<std::int8_t> stepDir(world.rooms().size(), -1);
  const std::size_t startIndex = indexOf(start);
  // The start is its own predecessor, so it is never enqueued again and path reconstruction stops
  // there.
  previous[startIndex] = static_cast<std::uint32_t>(startIndex);
  std::size_t reachedCount = 1;
  std::vector<const Room*> queue{start};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const Room& room = *queue[head];
    const std::size_t roomIndex = indexOf(&room);
    for (const Exit& exit : room.exits) {
      // Exits with an invalid direction or a negative toIndex are not followed.
      if (!isValidDirection(exit.dir) || exit.toIndex < 0) continue;
      const std::size_t nextIndex = static_cast<std::size_t>(exit.toIndex);
      const Room* next = first + nextIndex;
      if (previous[nextIndex] != kUnreached || !knownSafe(next)) continue;
      previous[nextIndex] = static_cast<std::uint32_t>(roomIndex);
      stepDir[nextIndex] = static_cast<std::int8_t>(exit.dir);
      ++reachedCount;
      // Breadth-first order means the first time the target is discovered is along a fewest-step
      // path. It is tested before the limit check, so a target found as the room that exceeds the
      // limit is still returned.
      if (exit.to == to) {
        Route route;
        // The loop follows predecessors from the target back to the start, collecting each entry
        // direction; reversing gives start-to-target order.
        for (std::size_t at = nextIndex; at != startIndex; at = previous[at]) route.push_back(stepDir[at]);
        std::reverse(route.begin(), route.end());
        return route;
      }
      if (reachedCount > limit) return std::nullopt;
      queue.push_back(next);
    }
  }
  return std::nullopt;
}

// Stops at the first unknown room or missing exit, so a result shorter than route.size()+1 signals
// a route that does not replay from this room.
std::vector<RoomNumber> routeRooms(const WorldModel& world, RoomNumber from, const Route& route) {
  std::vector<RoomNumber> rooms{from};
  const Room* at = world.room(from);
  for (int dir : route) {
    if (!at) break;
    const Exit* exit = exitTowards(*at, dir);
    if (!exit) break;
    rooms.push_back(exit->to);
    at = world.room(exit->to);
  }
  return rooms;
}

std::string routeText(const Route& route) {
  std::string text;
  // Consecutive equal directions collapse into one token with a count prefix. Three equal steps
  // followed by one other give the count "3" plus the first direction's short form, a space, and
  // then the second's short form.
  for (std::size_t i = 0; i < route.size();) {
    std::size_t run = 1;
    while (i + run < route.size() && route[i + run] == route[i]) ++run;
    if (!text.empty()) text += ' ';
    if (run > 1) text += std::to_string(run);
    text += directionShort(route[i]);
    i += run;
  }
  return text;
}

std::optional<std::vector<std::string>> walkCommands(const WorldModel& world, RoomNumber from,
                                                     const Route& route) {
  const Room* at = world.room(from);
  if (!at || !at->deathtrap.has_value()) return std::nullopt;
  std::vector<std::string> commands;
  for (int dir : route) {
    if (!isValidDirection(dir)) return std::nullopt;
    const Exit* exit = exitTowards(*at, dir);
    if (!exit) return std::nullopt;
    const Room* next = world.room(exit->to);
    if (!knownSafe(next)) return std::nullopt;
    // A door on the exit adds "open " plus the full direction name before the move itself.
    if (exit->door) commands.push_back("open " + std::string(fullDirection(dir)));
    commands.emplace_back(directionShort(dir));
    at = next;
  }
  return commands;
}

// Lowercases the text, splits it on '*' and trims each part. Each part must be a short direction
// or "open " followed by a full direction name. For example, "N * E" gives "n;e" when both are
// short direction names.
std::optional<std::string> parseRouteText(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::vector<std::string_view> parts;
  std::string_view rest = lower;
  while (true) {
    const std::size_t star = rest.find('*');
    parts.push_back(trim(rest.substr(0, star)));
    if (star == std::string_view::npos) break;
    rest.remove_prefix(star + 1);
  }
  // Text without any '*' is rejected, even if it holds one valid step.
  if (parts.size() < 2) return std::nullopt;
  std::string joined;
  for (std::string_view part : parts) {
    const bool step = directionFromShort(part).has_value() ||
                      (part.substr(0, 5) == "open " && directionFromFull(part.substr(5)).has_value());
    if (!step) return std::nullopt;
    if (!joined.empty()) joined += ';';
    joined += part;
  }
  return joined;
}

}  // namespace kestrel::world
