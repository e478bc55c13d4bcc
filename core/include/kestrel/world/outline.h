// Outline tracing: the closed polygons around a set of map cells, as drawn for a zone
// on the world map. Coordinates are outline units (4 per map unit); each cell covers
// the square from 4x - 2 to 4x + 2 on each axis, so neighbouring cells join and
// diagonal ones touch at a corner.
#pragma once

#include <array>
#include <vector>

namespace kestrel::world {

inline constexpr int kOutlineScale = 4;

// The rings around `cells` ((x, y) pairs; duplicates allowed), each a flat list
// x0, y0, x1, y1, ... without the closing point repeated.
std::vector<std::vector<double>> traceOutline(const std::vector<std::array<int, 2>>& cells);

}  // namespace kestrel::world
