/*
 * Tests how a world is loaded from its JSON documents. It covers the demo world's town,
 * connectivity, map cells, doors and creatures; how rooms without coordinates get placed by
 * walking exits from rooms that have them; the message for each kind of broken document; and how
 * changing a door on one side changes its pair. DemoWorld loads the demo folder once per suite,
 * and the WorldLoading tests build small worlds from in-memory documents with fromDocuments.
 */
#include "world/world.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <tuple>

#include "test_support.h"

namespace kestrel::engine::world {
namespace {

using nlohmann::json;

class DemoWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new World(World::load(testing::demoWorldDir())); }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  static World* world_;
};
World* DemoWorld::world_ = nullptr;

TEST_F(DemoWorld, HasTheTownAsZoneThirtyAndItsNeighbours) {
  EXPECT_EQ(world_->startRoom(), 3001);
  ASSERT_NE(world_->room(3001), nullptr);
  EXPECT_EQ(world_->room(3001)->zone, 30);
  EXPECT_EQ(world_->room(3001)->name, "Moorhaven Square");
  std::set<int> zones;
  for (const auto& [number, zone] : world_->zones()) zones.insert(number);
  EXPECT_EQ(zones, (std::set<int>{0, 30, 31, 32, 33, 34, 35}));
  // The demo world is small: between 25 and 60 rooms.
  EXPECT_GE(world_->rooms().size(), 25u);
  EXPECT_LE(world_->rooms().size(), 60u);
  EXPECT_FALSE(world_->greeting().empty());
  EXPECT_FALSE(world_->help().empty());
}

// Limbo, the shelf of storage rooms, stands apart from the game world.
TEST_F(DemoWorld, EveryRoomOutsideLimboCanBeReachedFromTheSquareAndEveryExitHasAWayBack) {
  // A breadth-first walk from the start room checks that every exit has a reverse exit back, and
  // records which directions occur.
  std::set<int> seen{world_->startRoom()};
  std::deque<int> todo{world_->startRoom()};
  std::set<Direction> used;
  while (!todo.empty()) {
    const Room* room = world_->room(todo.front());
    todo.pop_front();
    for (Direction d : kAllDirections) {
      const auto& exit = room->exit(d);
      if (!exit) continue;
      used.insert(d);
      const Room* there = world_->room(exit->to);
      ASSERT_NE(there, nullptr);
      const auto& back = there->exit(reverse(d));
      EXPECT_TRUE(back && back->to == room->vnum) << room->vnum << " " << name(d);
      if (seen.insert(exit->to).second) todo.push_back(exit->to);
    }
  }
  std::size_t outsideLimbo = 0;
  for (const auto& [vnum, room] : world_->rooms()) outsideLimbo += room.zone != 0 ? 1 : 0;
  // The number of rooms reached must equal the number of rooms outside zone 0.
  EXPECT_EQ(seen.size(), outsideLimbo);
  EXPECT_EQ(used.size(), kDirectionCount) << "the demo world uses all ten directions";
}

TEST_F(DemoWorld, MapsEveryRoomToItsOwnCellAndMarksTheShaftAsADeathTrap) {
  std::set<std::tuple<int, int, int, int>> cells;
  std::vector<int> traps;
  for (const auto& [vnum, room] : world_->rooms()) {
    // No two rooms may share the same zone, x, y and floor.
    EXPECT_TRUE(cells.insert({room.zone, room.x, room.y, room.floor}).second) << "room " << vnum << " shares its cell";
    if (room.deathtrap) traps.push_back(vnum);
  }
  EXPECT_EQ(traps, std::vector<int>{3406});
  ASSERT_TRUE(world_->room(3403)->exit(Direction::Down));
  EXPECT_EQ(world_->room(3403)->exit(Direction::Down)->to, 3406);
  EXPECT_EQ(world_->room(3402)->exit(Direction::North)->door->state, DoorState::Locked);
  // Floors lists each floor in use once, in ascending order.
  EXPECT_EQ(world_->zone(34)->floors, (std::vector<int>{-2, -1, 0}));
  EXPECT_EQ(world_->zone(33)->floors, (std::vector<int>{-1, 0}));
  EXPECT_TRUE(world_->zone(35)->codexHidden);
  EXPECT_EQ(world_->zone(0)->info["place"], "shelf");
}

TEST(WorldLoading, PlacesRoomsWithoutACellByWalkingTheirExits) {
  // 3001 gives no cell and ends at the origin. 3002, east of it, becomes (1,0,0), and 3003,
  // southeast of 3002, becomes (2,1,0). 3004 keeps its own (5,5,3) even though it lies up from
  // 3001, and 3005, north of it, gets (5,4,3).
  const json zone = json::parse(R"({
    "zone": 30, "name": "Test",
    "rooms": [
      {"vnum": 3001, "name": "A", "exits": {"east": {"to": 3002}, "up": {"to": 3004}}},
      {"vnum": 3002, "name": "B", "exits": {"west": {"to": 3001}, "southeast": {"to": 3003}}},
      {"vnum": 3003, "name": "C", "exits": {"northwest": {"to": 3002}}},
      {"vnum": 3004, "name": "D", "x": 5, "y": 5, "floor": 3, "exits": {"down": {"to": 3001}, "north": {"to": 3005}}},
      {"vnum": 3005, "name": "E", "exits": {"south": {"to": 3004}}}
    ]
  })");
  const World w = World::fromDocuments({{"name", "test"}, {"start_room", 3001}}, {{"zone.json", zone}}, json::array());
  const struct {
    int vnum, x, y, floor;
  } cases[] = {{3001, 0, 0, 0}, {3002, 1, 0, 0}, {3003, 2, 1, 0}, {3004, 5, 5, 3}, {3005, 5, 4, 3}};
  for (const auto& c : cases) {
    const Room* r = w.room(c.vnum);
    EXPECT_EQ(std::tuple(r->x, r->y, r->floor), std::tuple(c.x, c.y, c.floor)) << c.vnum;
  }
  // Only floors 0 and 3 are in use, so the zone lists exactly those two.
  EXPECT_EQ(w.zone(30)->floors, (std::vector<int>{0, 3}));
}

TEST_F(DemoWorld, HasClosedAndLockedDoorsAndCreaturesWithText) {
  std::set<DoorState> states;
  for (const auto& [vnum, room] : world_->rooms())
    for (const auto& exit : room.exits)
      if (exit && exit->door) states.insert(exit->door->state);
  EXPECT_TRUE(states.count(DoorState::Closed));
  EXPECT_TRUE(states.count(DoorState::Locked));
  ASSERT_GE(world_->mobiles().size(), 3u);
  for (const Mobile& m : world_->mobiles()) {
    EXPECT_FALSE(m.roomText.empty()) << m.vnum;
    EXPECT_FALSE(m.description.empty()) << m.vnum;
  }
  // mobilesIn lists the creatures placed in a room; the square has exactly one.
  EXPECT_EQ(world_->mobilesIn(3001).size(), 1u);
}

// A two-room world to bend for the error cases.
json zoneDoc() {
  // Both sides of the gate carry matching closed doors; each error case bends one detail of this
  // valid zone.
  return json::parse(R"({
    "zone": 30, "name": "Test",
    "rooms": [
      {"vnum": 3001, "name": "A", "exits": {"north": {"to": 3002, "door": {"name": "gate", "state": "closed"}}}},
      {"vnum": 3002, "name": "B", "exits": {"south": {"to": 3001, "door": {"name": "gate", "state": "closed"}}}}
    ],
    "mobiles": [{"vnum": 3050, "name": "a cat", "keywords": ["cat"], "long": "A cat sits here.", "room": 3001}]
  })");
}

World build(const json& zone, int startRoom = 3001) {
  // The index holds only a name and the start room, with a single zone document.
  return World::fromDocuments({{"name", "test"}, {"start_room", startRoom}}, {{"zone.json", zone}}, json::array());
}

TEST(WorldLoading, AcceptsAWellFormedZone) {
  World w = build(zoneDoc());
  // The door's name becomes its keyword list.
  EXPECT_EQ(w.room(3001)->exit(Direction::North)->door->keywords, std::vector<std::string>{"gate"});
}

TEST(WorldLoading, RejectsBrokenWorldsNamingTheProblem) {
  struct Case {
    const char* label;
    std::function<void(json&)> breakIt;
    int startRoom;
    std::string expected;  // part of the message
  };
  // Each case breaks the valid zone in one way. Only a fragment of the message must appear, and
  // each fragment names the room, creature, item or value at fault.
  const Case cases[] = {
      {"exit into nowhere", [](json& z) { z["rooms"][0]["exits"]["east"] = {{"to", 3099}}; }, 3001,
       "room 3001, exit east: leads to room 3099, which does not exist"},
      {"misspelt direction", [](json& z) { z["rooms"][0]["exits"]["nrth"] = {{"to", 3002}}; }, 3001,
       "\"nrth\" is not a direction"},
      {"room outside its zone", [](json& z) { z["rooms"][1]["vnum"] = 3102; }, 3001, "run from 3000 to 3099"},
      {"door on one side only", [](json& z) { z["rooms"][1]["exits"]["south"].erase("door"); }, 3001,
       "the door must be on both sides"},
      {"door states disagree", [](json& z) { z["rooms"][1]["exits"]["south"]["door"]["state"] = "open"; }, 3001,
       "closed on this side but open on the other"},
      {"unknown door state", [](json& z) { z["rooms"][0]["exits"]["north"]["door"]["state"] = "ajar"; }, 3001,
       "door state must be"},
      {"room defined twice", [](json& z) { z["rooms"][1]["vnum"] = 3001; }, 3001, "room defined twice"},
      {"missing start room", [](json&) {}, 3005, "start room 3005 does not exist"},
      {"creature in a missing room", [](json& z) { z["mobiles"][0]["room"] = 3077; }, 3001,
       "mobile 3050: room 3077 does not exist"},
      {"room without a name", [](json& z) { z["rooms"][0].erase("name"); }, 3001, "missing \"name\""},
      {"unknown sector", [](json& z) { z["rooms"][0]["sector"] = "lava"; }, 3001, "\"lava\" is not a sector"},
      {"creature outside its zone", [](json& z) { z["mobiles"][0]["vnum"] = 3150; }, 3001,
       "creature numbers of zone 30 run from 3000 to 3099"},
      {"item sold by nobody known", [](json& z) {
         z["items"] = json::parse(R"([{"vnum": 3060, "name": "a cup"}])");
         z["shops"] = json::parse(R"([{"keeper": 3059, "room": 3001, "sells": [3060]}])");
       }, 3001, "shop of creature 3059: there is no such creature"},
      {"item source names a missing room", [](json& z) {
         z["items"] = json::parse(R"([{"vnum": 3060, "name": "a cup", "sources": [{"how": "room", "vnum": 3009}]}])");
       }, 3001, "item 3060: source \"room\" names 3009"},
      {"unknown source", [](json& z) {
         z["items"] = json::parse(R"([{"vnum": 3060, "name": "a cup", "sources": [{"how": "stolen", "vnum": 3050}]}])");
       }, 3001, "not \"stolen\""},
      {"unknown place kind", [](json& z) { z["places"] = json::parse(R"([{"room": 3001, "kind": "tavern", "label": "x"}])"); },
       3001, "\"tavern\" is not a kind of place"},
  };
  // Each case gets a fresh copy, so one breakage does not carry into the next; an exception other
  // than WorldError escapes and fails the test.
  for (const auto& c : cases) {
    json zone = zoneDoc();
    c.breakIt(zone);
    try {
      // Returning normally means the broken world was accepted.
      build(zone, c.startRoom);
      ADD_FAILURE() << c.label << ": loaded";
    } catch (const WorldError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.label << ": " << e.what();
    }
  }
}

TEST(WorldLoading, ReportsAMissingFolder) {
  EXPECT_THROW(World::load("/nonexistent/kestrel-world"), WorldError);
}

TEST(WorldDoors, ChangingOneSideChangesTheOther) {
  World w = build(zoneDoc());
  // Changing the north side of the gate also changes the south exit of 3002; a direction without
  // an exit returns false.
  EXPECT_TRUE(w.setDoorState(3001, Direction::North, DoorState::Open));
  EXPECT_EQ(w.room(3002)->exit(Direction::South)->door->state, DoorState::Open);
  EXPECT_FALSE(w.setDoorState(3001, Direction::East, DoorState::Open));
}

}  // namespace
}  // namespace kestrel::engine::world
