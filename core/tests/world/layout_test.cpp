#include "kestrel/world/layout.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrel::world {
namespace {

using Point = std::array<double, 2>;

LayoutResult layOut(const std::string& text, bool showHidden = false) {
  auto model = WorldModel::load(text, {.showHidden = showHidden});
  EXPECT_TRUE(model.ok) << model.error;
  auto layout = layoutWorld(*model.value);
  EXPECT_TRUE(layout.ok) << layout.error;
  return layout.value;
}

std::map<RoomNumber, Point> positions(const LayoutResult& layout) {
  return {layout.rooms.begin(), layout.rooms.end()};
}

const LayoutZone* zoneOf(const LayoutResult& layout, std::int64_t vnum) {
  for (const auto& z : layout.zones) {
    if (z.vnum == vnum) return &z;
  }
  return nullptr;
}

TEST(Layout, RingSearchTakesTheFirstNearestFreeOffset) {
  // Zone 31's room hangs below zone 30's by a one-way "down" exit: its wanted offset is
  // the root's own cell, which the root's halo blocks out to distance 4. Of the four
  // free offsets at distance 5, the ring meets (0, -5) first.
  const auto layout = layOut(R"({"zones":[{"vnum":30},{"vnum":31}],
    "rooms":[[100,"a",0,0,0,0,0,0,[[5,200]]],[200,"b",1,0,0,0,0,0,[]]]})");
  const auto at = positions(layout);
  EXPECT_EQ(at.at(100), (Point{0, 0}));
  EXPECT_EQ(at.at(200), (Point{0, -5}));
}

TEST(Layout, DisconnectedGroupsOfAZoneArePiecesCentredOnTheLargest) {
  // Zone 30: rooms 1-3 in a row and, apart, rooms 10-13 in a column. The column is the
  // larger piece, so it is the root at its own coordinates; the row goes near the mean
  // of the column's cells (10, 11.5) -> (10, 12), and the nearest offset clear of the
  // column's halo is (15, 12).
  const auto layout = layOut(R"({"zones":[{"vnum":30}],"rooms":[
    [1,"",0,0,0,0,0,0,[[1,2]]],[2,"",0,0,0,1,0,0,[[1,3]]],[3,"",0,0,0,2,0,0,[]],
    [10,"",0,0,0,10,10,0,[[2,11]]],[11,"",0,0,0,10,11,0,[[2,12]]],[12,"",0,0,0,10,12,0,[[2,13]]],
    [13,"",0,0,0,10,13,0,[]]]})");
  const auto at = positions(layout);
  EXPECT_EQ(at.at(10), (Point{10, 10}));
  EXPECT_EQ(at.at(13), (Point{10, 13}));
  EXPECT_EQ(at.at(1), (Point{15, 12}));
  EXPECT_EQ(at.at(3), (Point{17, 12}));
  const LayoutZone* zone = zoneOf(layout, 30);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->x, 10);
  EXPECT_EQ(zone->y, 11.5);
  EXPECT_TRUE(zone->linked);
  EXPECT_EQ(zone->outline.size(), 2u);
  EXPECT_EQ(layout.bounds.x0, 10);
  EXPECT_EQ(layout.bounds.y0, 10);
  EXPECT_EQ(layout.bounds.x1, 17);
  EXPECT_EQ(layout.bounds.y1, 13);
}

constexpr const char* kTwoWays = R"({"zones":[{"vnum":30},{"vnum":31%s}],
  "rooms":[[1,"",0,0,0,0,0,0,[[1,2],[%d,2]]],[2,"",1,0,0,0,0,0,[]]]})";

std::string twoWays(int secondDir, const std::string& zoneExtra = "") {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, kTwoWays, zoneExtra.c_str(), secondDir);
  return buffer;
}

TEST(Layout, TwoHorizontalExitsToOneRoomDoNotLink) {
  // East and north to the same room: no direction, no link; zone 31 is shelved.
  const auto layout = layOut(twoWays(0));
  EXPECT_TRUE(layout.links.empty());
  ASSERT_NE(zoneOf(layout, 31), nullptr);
  EXPECT_FALSE(zoneOf(layout, 31)->linked);
}

TEST(Layout, AHorizontalAndAVerticalExitLink) {
  // East (weight 1, wanted offset (5,0)) and up (weight 0.35, wanted offset (0,0)):
  // mean offset (2.5, 0) -> target (3, 0); the nearest offset clear of the root's halo
  // that keeps zone 31 east of zone 30 is (5, 0). One link for the pair, the first exit.
  const auto layout = layOut(twoWays(4));
  EXPECT_EQ(positions(layout).at(2), (Point{5, 0}));
  ASSERT_EQ(layout.links.size(), 1u);
  const LayoutLink& link = layout.links[0];
  EXPECT_EQ(link.from, 1);
  EXPECT_EQ(link.to, 2);
  EXPECT_EQ(link.fromZone, 30);
  EXPECT_EQ(link.toZone, 31);
  EXPECT_TRUE(link.isTrue);
  EXPECT_TRUE(zoneOf(layout, 31)->linked);
}

TEST(Layout, SavedPositionMovesTheZoneButNotTheLinkFlags) {
  const auto plain = layOut(twoWays(4));
  const auto saved = layOut(twoWays(4, R"(,"info":{"position":[100,50]})"));
  EXPECT_EQ(positions(saved).at(2), (Point{100, 50}));
  EXPECT_EQ(positions(saved).at(1), (Point{0, 0}));
  const LayoutZone* before = zoneOf(plain, 31);
  const LayoutZone* after = zoneOf(saved, 31);
  EXPECT_EQ(after->x, 100);
  EXPECT_EQ(after->y, 50);
  ASSERT_EQ(after->outline.size(), before->outline.size());
  for (std::size_t k = 0; k < before->outline[0].size(); k += 2) {
    EXPECT_EQ(after->outline[0][k], before->outline[0][k] + 95 * 4);
    EXPECT_EQ(after->outline[0][k + 1], before->outline[0][k + 1] + 50 * 4);
  }
  // 100 units away now, yet the link keeps the flag it was laid out with.
  ASSERT_EQ(saved.links.size(), 1u);
  EXPECT_TRUE(saved.links[0].isTrue);
  EXPECT_EQ(saved.bounds.x1, 100);
  EXPECT_EQ(saved.bounds.y1, 50);
}

TEST(Layout, SmallLoosePiecesAreDropped) {
  // Zone 31: a 3-room piece and a lone room (dropped: the zone has a larger piece).
  // Zone 32: four lone rooms (dropped: more than three). Zone 33: three lone rooms (kept).
  const auto layout = layOut(R"({"zones":[{"vnum":30},{"vnum":31},{"vnum":32},{"vnum":33}],"rooms":[
    [1,"",0,0,0,0,0,0,[]],
    [10,"",1,0,0,0,0,0,[[1,11]]],[11,"",1,0,0,1,0,0,[[1,12]]],[12,"",1,0,0,2,0,0,[]],[13,"",1,0,0,9,9,0,[]],
    [20,"",2,0,0,0,0,0,[]],[21,"",2,0,0,2,0,0,[]],[22,"",2,0,0,4,0,0,[]],[23,"",2,0,0,6,0,0,[]],
    [30,"",3,0,0,0,0,0,[]],[31,"",3,0,0,2,0,0,[]],[32,"",3,0,0,4,0,0,[]]]})");
  const auto at = positions(layout);
  for (RoomNumber kept : {1, 10, 11, 12, 30, 31, 32}) EXPECT_TRUE(at.count(kept)) << kept;
  for (RoomNumber dropped : {13, 20, 21, 22, 23}) EXPECT_FALSE(at.count(dropped)) << dropped;
  EXPECT_EQ(zoneOf(layout, 32), nullptr);
  EXPECT_NE(zoneOf(layout, 33), nullptr);
}

TEST(Layout, WithoutZone30TheLargestPieceIsTheRoot) {
  const auto layout = layOut(R"({"zones":[{"vnum":5},{"vnum":6}],"rooms":[
    [1,"",0,0,0,0,0,0,[[1,2]]],[2,"",0,0,0,1,0,0,[]],
    [7,"",1,0,0,7,7,0,[[1,8]]],[8,"",1,0,0,8,7,0,[[1,9]]],[9,"",1,0,0,9,7,0,[]]]})");
  const auto at = positions(layout);
  EXPECT_EQ(at.at(7), (Point{7, 7}));
  EXPECT_EQ(at.at(9), (Point{9, 7}));
  EXPECT_TRUE(zoneOf(layout, 6)->linked);
  EXPECT_FALSE(zoneOf(layout, 5)->linked);
}

TEST(Layout, UnlinkedZonesAreShelvedInRowsBelow) {
  // The root's halo spans x -4..4 and y -4..4: the shelf row starts at x -4, ends at 4,
  // and lies at y 4 + 6. Zone 0 (a shelf zone, even with an exit from the root) goes
  // first at (-4, 10); zone 2 would pass the row's end and wraps to y 10 + 1 + 6.
  const auto layout = layOut(R"({"zones":[{"vnum":30},{"vnum":0},{"vnum":2}],"rooms":[
    [1,"",0,0,0,0,0,0,[[1,10]]],
    [10,"",1,0,0,0,0,0,[[1,11]]],[11,"",1,0,0,1,0,0,[[1,12]]],[12,"",1,0,0,2,0,0,[]],
    [20,"",2,0,0,0,0,0,[[1,21]]],[21,"",2,0,0,1,0,0,[[1,22]]],[22,"",2,0,0,2,0,0,[]]]})");
  const auto at = positions(layout);
  EXPECT_EQ(at.at(10), (Point{-4, 10}));
  EXPECT_EQ(at.at(12), (Point{-2, 10}));
  EXPECT_EQ(at.at(20), (Point{-4, 17}));
  EXPECT_FALSE(zoneOf(layout, 0)->linked);
  EXPECT_FALSE(zoneOf(layout, 2)->linked);
  EXPECT_TRUE(layout.links.empty());
}

TEST(Layout, HiddenZonesOnlyWhenShown) {
  const std::string text = R"({"zones":[{"vnum":30},{"vnum":31,"info":{"place":"hidden"}}],
    "rooms":[[1,"",0,0,0,0,0,0,[[1,2]]],[2,"",1,0,0,0,0,0,[[3,1]]]]})";
  EXPECT_FALSE(positions(layOut(text)).count(2));
  EXPECT_EQ(positions(layOut(text, true)).at(2), (Point{5, 0}));
}

TEST(Layout, FailsWhenTheWorldDoesNotFitTheGrid) {
  auto model = WorldModel::load(R"({"zones":[{"vnum":30}],"rooms":[[1,"",0,0,0,3000,0,0,[]]]})", {});
  ASSERT_TRUE(model.ok);
  auto layout = layoutWorld(*model.value);
  EXPECT_FALSE(layout.ok);
  EXPECT_EQ(layout.error, "The world map is too large to lay out.");
}

TEST(Layout, TextAnswerForTheWorker) {
  EXPECT_EQ(layoutWorldText("{}", false), R"({"error":"The map export is incomplete."})");
  const Json answer = Json::parse(layoutWorldText(twoWays(4), false));
  EXPECT_EQ(answer["layout"]["rooms"]["2"], Json::array({5, 0}));
  EXPECT_EQ(answer["layout"]["zones"]["31"]["vnum"], 31);
  EXPECT_EQ(answer["layout"]["zones"]["31"]["linked"], true);
  EXPECT_EQ(answer["layout"]["links"][0],
            Json::parse(R"({"from":1,"to":2,"fromZone":30,"toZone":31,"true":true})"));
  EXPECT_EQ(answer["layout"]["bounds"], Json::parse(R"({"x0":0,"y0":0,"x1":5,"y1":0})"));
  EXPECT_EQ(answer["layout"]["outlineScale"], 4);
}

}  // namespace
}  // namespace kestrel::world
