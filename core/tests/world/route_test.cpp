#include "kestrel/world/route.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::world {
namespace {

// A small world: rooms 1..6 in one zone, 7 a deathtrap, 8 with unknown deathtrap data.
//
//   1 -e-> 2 -e-> 3
//   |s     |s     |s
//   4 -e-> 5 -e-> 6        2 -n-> 7 (deathtrap)    5 -d-> 8 (unknown)
// 1's exits list south before east, so the equally short route 1->5 goes s, e.
// 3 -s-> 6 has a door ("gate"); 6 -w-> 5 has a door without a keyword.
std::shared_ptr<const WorldModel> smallWorld() {
  const std::string text = R"({
    "zones": [{"vnum": 1, "name": "Town"}],
    "sectors": ["inside", "city"],
    "rooms": [
      [1, "One", 0, 1, 0, 0, 0, 0, [[2, 4], [1, 2]], 0, false],
      [2, "Two", 0, 1, 0, 1, 0, 0, [[3, 1], [1, 3], [2, 5], [0, 7]], 0, false],
      [3, "Three", 0, 1, 0, 2, 0, 0, [[3, 2], [2, 6, 1, 0, "gate"]], 0, false],
      [4, "Four", 0, 1, 0, 0, 1, 0, [[0, 1], [1, 5]], 0, false],
      [5, "Five", 0, 1, 0, 1, 1, 0, [[3, 4], [0, 2], [1, 6], [5, 8]], 0, false],
      [6, "Six", 0, 1, 0, 2, 1, 0, [[3, 5, 1], [0, 3, 1, 0, "gate"]], 0, false],
      [7, "Pit", 0, 1, 0, 1, -1, 0, [[2, 2]], 0, true],
      [8, "Cellar", 0, 0, 0, 1, 1, -1, [[4, 5]], 0]
    ]})";
  auto model = WorldModel::load(text, {});
  EXPECT_TRUE(model.ok) << model.error;
  return model.value;
}

TEST(FindRoute, ShortestSafeRoutesWithTiesToTheExitListedFirst) {
  auto world = smallWorld();
  struct Case {
    RoomNumber from, to;
    std::optional<Route> expected;
  };
  const Case cases[] = {
      {1, 1, Route{}},            // already there
      {1, 5, Route{2, 1}},        // s e, not e s: 1 lists south first
      {1, 6, Route{2, 1, 1}},     // breadth-first reaches 5 via 4 first
      {4, 3, Route{0, 1, 1}},
      {1, 7, std::nullopt},       // the target is a deathtrap
      {1, 8, std::nullopt},       // the target's data is unknown
      {8, 5, std::nullopt},       // the start's data is unknown
      {99, 1, std::nullopt},      // unknown start
      {1, 99, std::nullopt},      // unknown target
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findRoute(*world, c.from, c.to), c.expected) << c.from << " -> " << c.to;
  }
}

TEST(FindRoute, NeverPassesThroughADeathtrap) {
  // 1 -e-> 2 (deathtrap) -e-> 3, and a long way 1 -s-> 4 -e-> 5 -e-> 6 -n-> 3.
  const std::string text = R"({"zones": [{"vnum": 1, "name": "Z"}], "rooms": [
      [1, "a", 0, 0, 0, 0, 0, 0, [[1, 2], [2, 4]], 0, false],
      [2, "trap", 0, 0, 0, 1, 0, 0, [[1, 3]], 0, true],
      [3, "b", 0, 0, 0, 2, 0, 0, [], 0, false],
      [4, "c", 0, 0, 0, 0, 1, 0, [[1, 5]], 0, false],
      [5, "d", 0, 0, 0, 1, 1, 0, [[1, 6]], 0, false],
      [6, "e", 0, 0, 0, 2, 1, 0, [[0, 3]], 0, false]]})";
  auto world = WorldModel::load(text, {});
  ASSERT_TRUE(world.ok);
  EXPECT_EQ(findRoute(*world.value, 1, 3), (Route{2, 1, 1, 0}));
}

TEST(FindRoute, GivesUpBeyondTheRoomLimit) {
  auto world = smallWorld();
  EXPECT_EQ(findRoute(*world, 1, 6, 6), (Route{2, 1, 1}));
  EXPECT_EQ(findRoute(*world, 1, 6, 2), std::nullopt);
}

TEST(RouteRooms, FollowsExitsAndStopsAtAMissingOne) {
  auto world = smallWorld();
  EXPECT_EQ(routeRooms(*world, 1, {2, 1, 1}), (std::vector<RoomNumber>{1, 4, 5, 6}));
  EXPECT_EQ(routeRooms(*world, 1, {1, 0, 1}), (std::vector<RoomNumber>{1, 2, 7}));  // 7 has no east exit
  EXPECT_EQ(routeRooms(*world, 99, {1}), (std::vector<RoomNumber>{99}));
}

TEST(RouteText, RunsOfOneDirectionAreCounted) {
  const std::pair<Route, std::string> cases[] = {
      {{}, ""},
      {{0, 0, 1, 2}, "2n e s"},
      {{9, 9, 9, 4, 0, 0}, "3nw u 2n"},
      {{1, 3, 1}, "e w e"},
  };
  for (const auto& [route, text] : cases) EXPECT_EQ(routeText(route), text);
}

TEST(WalkCommands, OpensMappedDoorsBeforeTheStep) {
  auto world = smallWorld();
  EXPECT_EQ(walkCommands(*world, 2, {1, 2, 3}),
            (std::vector<std::string>{"e", "open south", "s", "open west", "w"}));
  EXPECT_EQ(walkCommands(*world, 1, {}), std::vector<std::string>{});
  EXPECT_EQ(walkCommands(*world, 8, {4}), std::nullopt);     // start data unknown
  EXPECT_EQ(walkCommands(*world, 2, {0}), std::nullopt);     // into a deathtrap
  EXPECT_EQ(walkCommands(*world, 5, {5}), std::nullopt);     // into unknown data
  EXPECT_EQ(walkCommands(*world, 1, {3}), std::nullopt);     // no such exit
  EXPECT_EQ(walkCommands(*world, 1, {12}), std::nullopt);    // not a direction
}

TEST(ParseRouteText, AcceptsStarSeparatedSteps) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"n*e*open north*n", "n;e;open north;n"},
      {" N * E * Open North * nw ", "n;e;open north;nw"},
      {"u*d", "u;d"},
      {"n", std::nullopt},
      {"n*look", std::nullopt},
      {"n*", std::nullopt},
      {"open n*e", std::nullopt},
      {"open north*open gate", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseRouteText(text), expected) << text;
}

}  // namespace
}  // namespace kestrel::world
