/*
 * Traces outline polygons around a set of grid cells. Each distinct cell becomes a 4×4 block of
 * unit squares around kOutlineScale times its coordinates, laid into a padded occupancy grid.
 * Every square side that borders an empty square becomes a directed edge, and edges are kept in
 * per-point stacks. Edges are chained head to tail into closed rings, and each ring is simplified
 * with Ramer-Douglas-Peucker in two halves. The result is a list of flat x,y coordinate arrays,
 * one per ring.
 */
#include "kestrel/world/outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrel::world {
namespace {

// Interior points lying within 1.1 units of the chord between kept points are dropped.
constexpr double kTolerance = 1.1;
constexpr int kHalfWidth = 2;  // round(0.62 * 4)

struct Point {
  int x;
  int y;
};

// Perpendicular distance from the cross product divided by the chord length. For a=(0,0), b=(4,0),
// p=(2,3): |0·2 − 4·3| / 4 = 3. A zero-length chord falls back to the distance from a.
double distanceToChord(const Point& p, const Point& a, const Point& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs(dy * (p.x - a.x) - dx * (p.y - a.y)) / length;
}

// Ramer-Douglas-Peucker over an open polyline; keeps both ends.
std::vector<Point> simplify(const std::vector<Point>& line) {
  // Lines of one or two points have nothing to drop and are returned unchanged.
  if (line.size() < 3) return line;
  std::vector<char> keep(line.size(), 0);
  keep.front() = keep.back() = 1;
  // An explicit stack of index spans replaces recursion. Each span is split at its farthest
  // interior point while that point exceeds the tolerance.
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, line.size() - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    double farthest = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = distanceToChord(line[i], line[first], line[last]);
      if (d > farthest) {
        farthest = d;
        at = i;
      }
    }
    // at stays at first only when the span has no interior points, so adjacent pairs are never
    // split.
    if (at != first && farthest > kTolerance) {
      keep[at] = 1;
      spans.push_back({first, at});
      spans.push_back({at, last});
    }
  }
  std::vector<Point> out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (keep[i]) out.push_back(line[i]);
  }
  return out;
}

std::vector<double> simplifyRing(const std::vector<Point>& ring) {
  // A closed ring would give one zero-length chord, so it is split into two open halves that share
  // their ends. For 8 points, middle is 4: the first half is points 0..4 and the second is 4..7
  // plus point 0.
  const std::size_t middle = ring.size() / 2;
  std::vector<Point> firstHalf(ring.begin(), ring.begin() + std::ptrdiff_t(middle) + 1);
  std::vector<Point> secondHalf(ring.begin() + std::ptrdiff_t(middle), ring.end());
  secondHalf.push_back(ring.front());
  const auto a = simplify(firstHalf);
  const auto b = simplify(secondHalf);
  std::vector<double> flat;
  flat.reserve(2 * (a.size() + b.size()));
  for (const auto& p : a) {
    flat.push_back(p.x);
    flat.push_back(p.y);
  }
  // The first and last points of b repeat the last and first points of a, so only b's interior
  // points are appended.
  for (std::size_t i = 1; i + 1 < b.size(); ++i) {
    flat.push_back(b[i].x);
    flat.push_back(b[i].y);
  }
  return flat;
}

}  // namespace

std::vector<std::vector<double>> traceOutline(const std::vector<std::array<int, 2>>& cells) {
  std::vector<std::vector<double>> rings;
  if (cells.empty()) return rings;
  int minX = cells[0][0], maxX = minX, minY = cells[0][1], maxY = minY;
  for (const auto& c : cells) {
    minX = std::min(minX, c[0]);
    maxX = std::max(maxX, c[0]);
    minY = std::min(minY, c[1]);
    maxY = std::max(maxY, c[1]);
  }
  // Unit squares and their corner points in a local frame with a one-square margin.
  const int originX = kOutlineScale * minX - kHalfWidth - 1;
  const int originY = kOutlineScale * minY - kHalfWidth - 1;
  const int width = kOutlineScale * (maxX - minX + 1) + 3;
  const int height = kOutlineScale * (maxY - minY + 1) + 3;
  std::vector<std::uint8_t> square(std::size_t(width) * std::size_t(height), 0);
  const auto at = [&](int x, int y) { return std::size_t(y - originY) * std::size_t(width) + std::size_t(x - originX); };

  std::vector<std::array<int, 2>> blocks;  // distinct cells, first-seen order
  blocks.reserve(cells.size());
  for (const auto& c : cells) {
    const int sx = kOutlineScale * c[0] - kHalfWidth;
    const int sy = kOutlineScale * c[1] - kHalfWidth;
    // A cell whose top-left square is already filled adds no block, so repeated cells yield one
    // block each.
    if (square[at(sx, sy)]) continue;
    blocks.push_back({sx, sy});
    for (int j = 0; j < 2 * kHalfWidth; ++j) {
      for (int i = 0; i < 2 * kHalfWidth; ++i) square[at(sx + i, sy + j)] = 1;
    }
  }

  // Directed boundary edges; per start point a stack (most recently added on top).
  std::vector<std::uint32_t> from, to, below;
  std::vector<std::int32_t> top(square.size(), -1);
  const auto addEdge = [&](int x0, int y0, int x1, int y1) {
    const auto start = std::uint32_t(at(x0, y0));
    from.push_back(start);
    to.push_back(std::uint32_t(at(x1, y1)));
    below.push_back(std::uint32_t(top[start]));
    top[start] = std::int32_t(from.size() - 1);
  };
  for (const auto& b : blocks) {
    for (int j = 0; j < 2 * kHalfWidth; ++j) {
      for (int i = 0; i < 2 * kHalfWidth; ++i) {
        // The four inner squares of a 4×4 block have all their neighbours inside the same block,
        // so they cannot border empty space.
        if (i > 0 && i < 2 * kHalfWidth - 1 && j > 0 && j < 2 * kHalfWidth - 1) continue;
        const int x = b[0] + i, y = b[1] + j;
        // Each test adds the side facing an empty neighbour. The four orientations turn the same
        // way around filled area, so one edge's end is the next boundary edge's start.
        if (!square[at(x, y - 1)]) addEdge(x + 1, y, x, y);
        if (!square[at(x + 1, y)]) addEdge(x + 1, y + 1, x + 1, y);
        if (!square[at(x, y + 1)]) addEdge(x, y + 1, x + 1, y + 1);
        if (!square[at(x - 1, y)]) addEdge(x, y, x, y + 1);
      }
    }
  }

  // From each unconsumed edge, the walk repeatedly pops the newest edge at the current point until
  // it returns to the start or finds no edge. Popping consumes edges, so each edge lands in one
  // chain.
  std::vector<char> used(from.size(), 0);
  const auto pointOf = [&](std::uint32_t index) {
    return Point{int(index % std::uint32_t(width)) + originX, int(index / std::uint32_t(width)) + originY};
  };
  std::vector<Point> chain;
  for (std::size_t first = 0; first < from.size(); ++first) {
    if (used[first]) continue;
    const std::uint32_t start = from[first];
    std::uint32_t current = start;
    chain.clear();
    chain.push_back(pointOf(start));
    while (top[current] >= 0) {
      const auto edge = std::uint32_t(top[current]);
      top[current] = std::int32_t(below[edge]);
      used[edge] = 1;
      current = to[edge];
      if (current == start) break;
      chain.push_back(pointOf(current));
    }
    // Chains of fewer than 4 points are skipped, and simplified rings with fewer than three points
    // (6 values) are discarded.
    if (chain.size() < 4) continue;
    auto ring = simplifyRing(chain);
    if (ring.size() >= 6) rings.push_back(std::move(ring));
  }
  return rings;
}

}  // namespace kestrel::world
