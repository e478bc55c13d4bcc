#include "world/world.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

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
  EXPECT_EQ(zones, (std::set<int>{30, 31, 32, 33}));
  EXPECT_GE(world_->rooms().size(), 25u);
  EXPECT_LE(world_->rooms().size(), 40u);
  EXPECT_FALSE(world_->greeting().empty());
  EXPECT_FALSE(world_->help().empty());
}

TEST_F(DemoWorld, EveryRoomCanBeReachedFromTheSquareAndEveryExitHasAWayBack) {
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
  EXPECT_EQ(seen.size(), world_->rooms().size());
  EXPECT_EQ(used.size(), kDirectionCount) << "the demo world uses all ten directions";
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
  EXPECT_EQ(world_->mobilesIn(3001).size(), 1u);
}

// A two-room world to bend for the error cases.
json zoneDoc() {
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
  return World::fromDocuments({{"name", "test"}, {"start_room", startRoom}}, {{"zone.json", zone}}, json::array());
}

TEST(WorldLoading, AcceptsAWellFormedZone) {
  World w = build(zoneDoc());
  EXPECT_EQ(w.room(3001)->exit(Direction::North)->door->keywords, std::vector<std::string>{"gate"});
}

TEST(WorldLoading, RejectsBrokenWorldsNamingTheProblem) {
  struct Case {
    const char* label;
    std::function<void(json&)> breakIt;
    int startRoom;
    std::string expected;  // part of the message
  };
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
  };
  for (const auto& c : cases) {
    json zone = zoneDoc();
    c.breakIt(zone);
    try {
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
  EXPECT_TRUE(w.setDoorState(3001, Direction::North, DoorState::Open));
  EXPECT_EQ(w.room(3002)->exit(Direction::South)->door->state, DoorState::Open);
  EXPECT_FALSE(w.setDoorState(3001, Direction::East, DoorState::Open));
}

}  // namespace
}  // namespace kestrel::engine::world
