#include "kestrel/world/layout.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrel::world {
namespace {

LayoutResult layOut(const std::string& text, bool showHidden = false) {
  auto model = WorldModel::load(text, {.showHidden = showHidden});
  EXPECT_TRUE(model.ok) << model.error;
  auto layout = layoutWorld(*model.value);
  EXPECT_TRUE(layout.ok) << layout.error;
  return layout.value;
}

std::map<RoomNumber, std::array<double, 2>> positions(const LayoutResult& layout) {
  return {layout.rooms.begin(), layout.rooms.end()};
}

TEST(Layout, RingSearchTakesTheFirstNearestFreeOffset) {
  // Zone 31's room hangs below zone 30's by a one-way "down" exit: its wanted offset is
  // the root's own cell, which the root's halo blocks out to distance 4. Of the four
  // free offsets at distance 5, the ring meets (0, -5) first.
  const auto layout = layOut(R"({"zones":[{"vnum":30},{"vnum":31}],
    "rooms":[[100,"a",0,0,0,0,0,0,[[5,200]]],[200,"b",1,0,0,0,0,0,[]]]})");
  const auto at = positions(layout);
  EXPECT_EQ(at.at(100), (std::array<double, 2>{0, 0}));
  EXPECT_EQ(at.at(200), (std::array<double, 2>{0, -5}));
}

}  // namespace
}  // namespace kestrel::world
