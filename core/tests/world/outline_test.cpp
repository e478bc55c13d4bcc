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

TEST(Outline, LShape) {
  // Cells (0,0), (0,1), (1,1): one ring; the inner corner (2,2) and the outer corners
  // (-2,6), (6,6), (6,2) stay, the corner (-2,-2) is within 1.1 of its chord.
  EXPECT_EQ(traceOutline({{0, 0}, {0, 1}, {1, 1}}), (Rings{{-1, -2, -2, 6, 5, 6, 6, 2, 2, 2, 2, -2}}));
}

TEST(Outline, DiagonalCellsMeetAtACorner) {
  // The two squares touch at (2,2); at that point the walk takes the edge added last,
  // which leads round the second square before closing the first: one ring through
  // (2,2) twice.
  EXPECT_EQ(traceOutline({{0, 0}, {1, 1}}), (Rings{{-1, -2, -2, 2, 2, 2, 2, 6, 5, 6, 6, 2, 2, 2, 2, -2}}));
}

TEST(Outline, SeparateCellsGiveSeparateRings) {
  const auto rings = traceOutline({{0, 0}, {5, 0}});
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[1], (std::vector<double>{19, -2, 18, 2, 21, 2, 22, -2}));
}

TEST(Outline, NoCellsNoRings) { EXPECT_TRUE(traceOutline({}).empty()); }

}  // namespace
}  // namespace kestrel::world
