// The ten exit directions of the world export: numbers, short and full names, the
// reverse of each and the step each makes on the map's plane.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kestrel::world {

// 0 north, 1 east, 2 south, 3 west, 4 up, 5 down, 6 northeast, 7 southeast,
// 8 southwest, 9 northwest.
inline constexpr int kDirectionCount = 10;

inline constexpr std::array<std::string_view, kDirectionCount> kShortDirections = {
    "n", "e", "s", "w", "u", "d", "ne", "se", "sw", "nw"};
inline constexpr std::array<std::string_view, kDirectionCount> kFullDirections = {
    "north", "east", "south", "west", "up", "down", "northeast", "southeast", "southwest", "northwest"};
inline constexpr std::array<int, kDirectionCount> kReverseDirections = {2, 3, 0, 1, 5, 4, 8, 9, 6, 7};

struct PlaneStep {
  int x = 0;
  int y = 0;  // grows southwards
};
inline constexpr std::array<PlaneStep, kDirectionCount> kPlaneSteps = {{
    {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}, {0, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}};

constexpr bool isDirection(int dir) { return dir >= 0 && dir < kDirectionCount; }
// Up and down leave the plane.
constexpr bool isVertical(int dir) { return dir == 4 || dir == 5; }

// Empty for a number that is not a direction.
constexpr std::string_view shortDirection(int dir) {
  return isDirection(dir) ? kShortDirections[static_cast<std::size_t>(dir)] : std::string_view{};
}
constexpr std::string_view fullDirection(int dir) {
  return isDirection(dir) ? kFullDirections[static_cast<std::size_t>(dir)] : std::string_view{};
}
// -1 for a number that is not a direction.
constexpr int reverseDirection(int dir) {
  return isDirection(dir) ? kReverseDirections[static_cast<std::size_t>(dir)] : -1;
}
constexpr PlaneStep planeStep(int dir) {
  return isDirection(dir) ? kPlaneSteps[static_cast<std::size_t>(dir)] : PlaneStep{};
}

// Exact, lower-case names only.
constexpr std::optional<int> directionFromShort(std::string_view name) {
  for (int d = 0; d < kDirectionCount; ++d)
    if (kShortDirections[static_cast<std::size_t>(d)] == name) return d;
  return std::nullopt;
}
constexpr std::optional<int> directionFromFull(std::string_view name) {
  for (int d = 0; d < kDirectionCount; ++d)
    if (kFullDirections[static_cast<std::size_t>(d)] == name) return d;
  return std::nullopt;
}

}  // namespace kestrel::world
