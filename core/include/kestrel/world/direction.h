// Names of the ten exit directions (numbers as in world_model.h): the short forms players
// type and the full names the game's commands take.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kestrel::world {

inline constexpr std::array<std::string_view, 10> kShortDirections = {
    "n", "e", "s", "w", "u", "d", "ne", "se", "sw", "nw"};
inline constexpr std::array<std::string_view, 10> kFullDirections = {
    "north", "east", "south", "west", "up", "down", "northeast", "southeast", "southwest", "northwest"};

// Empty for a number that is not a direction.
constexpr std::string_view fullDirection(int dir) {
  return dir >= 0 && dir < 10 ? kFullDirections[static_cast<std::size_t>(dir)] : std::string_view{};
}

// Exact, lower-case names only.
constexpr std::optional<int> directionFromShort(std::string_view name) {
  for (int d = 0; d < 10; ++d)
    if (kShortDirections[static_cast<std::size_t>(d)] == name) return d;
  return std::nullopt;
}
constexpr std::optional<int> directionFromFull(std::string_view name) {
  for (int d = 0; d < 10; ++d)
    if (kFullDirections[static_cast<std::size_t>(d)] == name) return d;
  return std::nullopt;
}

}  // namespace kestrel::world
