/*
 * Maps each Direction to its names, its opposite and its phrases through parallel tables indexed
 * by the enum's value. Every table must therefore keep the enum's order: North, East, South, West,
 * Up, Down, NorthEast, SouthEast, SouthWest, NorthWest.
 */
#include "world/direction.h"

#include "text/text_util.h"

namespace kestrel::engine::world {
namespace {

constexpr std::array<std::string_view, kDirectionCount> kNames = {
    "north", "east", "south", "west", "up", "down", "northeast", "southeast", "southwest", "northwest"};
constexpr std::array<std::string_view, kDirectionCount> kShort = {"n", "e", "s", "w", "u", "d", "ne", "se", "sw", "nw"};
// Each entry is the opposite of the direction at the same index; world loading pairs exits and
// doors by it, and setDoorState uses it to find the other side of a door.
constexpr std::array<Direction, kDirectionCount> kReverse = {
    Direction::South,     Direction::West,      Direction::North,     Direction::East,      Direction::Down,
    Direction::Up,        Direction::SouthWest, Direction::NorthWest, Direction::NorthEast, Direction::SouthEast};
constexpr std::array<std::string_view, kDirectionCount> kTowards = {
    "to the north",     "to the east",      "to the south",     "to the west",     "above",
    "below",            "to the northeast", "to the southeast", "to the southwest", "to the northwest"};

}  // namespace

std::string_view name(Direction d) { return kNames[index(d)]; }
std::string_view shortName(Direction d) { return kShort[index(d)]; }
Direction reverse(Direction d) { return kReverse[index(d)]; }
std::string_view towards(Direction d) { return kTowards[index(d)]; }

// The phrase names the side the mover came from, which is the reverse of d: moving up, one arrives
// from below.
std::string_view arrivingFrom(Direction d) {
  static constexpr std::array<std::string_view, kDirectionCount> kFrom = {
      "from the south",     "from the west",      "from the north",     "from the east",      "from below",
      "from above",         "from the southwest", "from the northwest", "from the northeast", "from the southeast"};
  return kFrom[index(d)];
}

std::optional<Direction> parseDirection(std::string_view word) {
  const std::string w = text::toLower(word);
  // Compares the lower-cased word with both the full and the short name of each direction; "NE"
  // and "NorthEast" both give NorthEast. Any other word, the empty one included, gives nullopt.
  for (Direction d : kAllDirections)
    if (w == kNames[index(d)] || w == kShort[index(d)]) return d;
  return std::nullopt;
}

}  // namespace kestrel::engine::world
