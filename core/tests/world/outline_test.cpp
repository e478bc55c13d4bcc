#include "kestrel/world/outline.h"

#include <gtest/gtest.h>

namespace kestrel::world {
namespace {

using Rings = std::vector<std::vector<double>>;

TEST(Outline, SingleCell) {
  // The cell's 4x4 square is walked from (-1,-2) round to (0,-2); each half is then
  // simplified, which keeps only the corners more than 1.1 units off the chords.
  EXPECT_EQ(traceOutline({{0, 0}}), (Rings{{-1, -2, -2, 2, 1, 2, 2, -2}}));
  EXPECT_EQ(traceOutline({{0, 0}, {0, 0}}), traceOutline({{0, 0}}));
}

TEST(Outline, NoCellsNoRings) { EXPECT_TRUE(traceOutline({}).empty()); }

}  // namespace
}  // namespace kestrel::world
