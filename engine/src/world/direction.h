// The ten directions of movement, numbered 0-9.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kestrel::engine::world {

enum class Direction { North, East, South, West, Up, Down, NorthEast, SouthEast, SouthWest, NorthWest };

inline constexpr std::size_t kDirectionCount = 10;

inline constexpr std::array<Direction, kDirectionCount> kAllDirections = {
    Direction::North, Direction::East,      Direction::South,     Direction::West,      Direction::Up,
    Direction::Down,  Direction::NorthEast, Direction::SouthEast, Direction::SouthWest, Direction::NorthWest};

constexpr std::size_t index(Direction d) { return static_cast<std::size_t>(d); }

std::string_view name(Direction d);       // "north", "northeast", ...
std::string_view shortName(Direction d);  // "n", "ne", ...
Direction reverse(Direction d);

// "to the north", "above", "below"
std::string_view towards(Direction d);
// "from the south", "from below", "from above" for someone who arrived moving in d.
std::string_view arrivingFrom(Direction d);

// Full name or short form, any case.
std::optional<Direction> parseDirection(std::string_view word);

}  // namespace kestrel::engine::world
