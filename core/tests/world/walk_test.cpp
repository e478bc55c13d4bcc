/*
 * Drives a Walk through a fake WalkPort. The test moves the character or changes door states, then
 * calls onStateChanged, and a simulated clock calls onTimer once the requested time runs out. The
 * tests check the commands sent, how closed and locked doors are handled, the 6000 ms limit per
 * step, the finish messages, and the route checks done by start() before anything is sent.
 */
#include "kestrel/world/walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kestrel::world {
namespace {

// 1 -e-> 2 -e(door "gate")-> 3 -n(door, no keyword)-> 4;  2 -s-> 5 (deathtrap);
// 3 -s-> 6 (unknown data).
std::shared_ptr<const WorldModel> world() {
  // The model is static, so it loads once and is shared by every test. Room 6 has no deathtrap
  // field, which is the "unknown data" case.
  static auto model = WorldModel::load(R"({"zones": [{"vnum": 1, "name": "Z"}], "rooms": [
      [1, "a", 0, 0, 0, 0, 0, 0, [[1, 2]], 0, false],
      [2, "b", 0, 0, 0, 1, 0, 0, [[3, 1], [1, 3, 1, 0, "gate"], [2, 5]], 0, false],
      [3, "c", 0, 0, 0, 2, 0, 0, [[3, 2, 1, 0, "gate"], [0, 4, 1], [2, 6]], 0, false],
      [4, "d", 0, 0, 0, 2, -1, 0, [[2, 3, 1]], 0, false],
      [5, "pit", 0, 0, 0, 1, 1, 0, [], 0, true],
      [6, "dark", 0, 0, 0, 2, 1, 0, []]]})", {});
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_TRUE(model.ok) << model.error;
  return model.value;
}

// The session side with a clock: the test moves the character and changes doors, then
// tells the walk, as the owner does on every game-state change.
struct FakePort : WalkPort {
  // The room the fake reports. Tests set it before start and change it to simulate movement.
  std::optional<RoomNumber> room = 1;
  bool online = true;
  // Door state per direction for the current room. A direction that is not listed reports an empty
  // string.
  std::map<std::string, std::string> doors;
  std::vector<std::string> sent;
  // Time left in milliseconds, or empty when no timer is set. elapse() counts it down.
  std::optional<int> timer;  // ms left
  // Each finish message in order. An empty string means the walk arrived.
  std::vector<std::string> finished;

  std::optional<RoomNumber> currentRoom() const override { return room; }
  bool connected() const override { return online; }
  std::string doorState(std::string_view dir) const override {
    auto it = doors.find(std::string(dir));
    return it == doors.end() ? "" : it->second;
  }
  void send(const std::string& command) override { sent.push_back(command); }
  void setTimer(int ms) override { timer = ms; }
  void clearTimer() override { timer.reset(); }
  void finish(const std::string& message) override { finished.push_back(message); }
};

struct WalkTest : ::testing::Test {
  FakePort port;
  std::unique_ptr<Walk> walk;

  // The room must be set before the Walk is built, because start() checks the route from the
  // current room.
  void begin(Route route, RoomNumber from = 1) {
    port.room = from;
    walk = std::make_unique<Walk>(std::move(route), port);
    walk->start(*world());
  }
  void moveTo(RoomNumber room) {
    port.room = room;
    // Door states belong to the room just left, so they are cleared on every move.
    port.doors.clear();
    walk->onStateChanged();
  }
  // The timer fires once it reaches zero or less. It is reset before onTimer so that a new timer
  // set inside the callback is kept.
  void elapse(int ms) {
    if (!port.timer) return;
    *port.timer -= ms;
    if (*port.timer <= 0) {
      port.timer.reset();
      walk->onTimer();
    }
  }
};

// Each step sends the full direction name with a fresh 6000 ms timer. Reaching room 3 finishes
// once with an empty message and clears the timer, and later moves are ignored.
TEST_F(WalkTest, WalksStepByStepAndArrives) {
  begin({1, 1});
  EXPECT_EQ(port.sent, (std::vector<std::string>{"east"}));
  EXPECT_EQ(port.timer, 6000);
  moveTo(2);
  EXPECT_EQ(port.sent, (std::vector<std::string>{"east", "east"}));
  moveTo(3);
  EXPECT_EQ(port.finished, (std::vector<std::string>{""}));
  EXPECT_FALSE(port.timer);
  moveTo(4);
  EXPECT_EQ(port.finished.size(), 1u);
}

// A closed door is opened with its keyword and direction. The step is sent only once the door
// reports open, with a fresh timer.
TEST_F(WalkTest, OpensAClosedDoorThenWalksThrough) {
  port.doors = {{"e", "closed"}};
  begin({1}, 2);
  EXPECT_EQ(port.sent, (std::vector<std::string>{"open gate east"}));
  elapse(3000);
  walk->onStateChanged();  // still closed: keeps waiting
  EXPECT_EQ(port.sent.size(), 1u);
  port.doors["e"] = "open";
  walk->onStateChanged();
  EXPECT_EQ(port.sent, (std::vector<std::string>{"open gate east", "east"}));
  EXPECT_EQ(port.timer, 6000);  // a fresh timer for the step
  moveTo(3);
  EXPECT_EQ(port.finished, (std::vector<std::string>{""}));
}

// A door with no keyword is called "door". The stop comes at exactly 6000 ms, not at 5999.
TEST_F(WalkTest, ADoorThatNeverOpensStopsAfterSixSeconds) {
  port.doors = {{"n", "closed"}};
  begin({0}, 3);
  EXPECT_EQ(port.sent, (std::vector<std::string>{"open door north"}));
  elapse(5999);
  EXPECT_TRUE(port.finished.empty());
  elapse(1);
  EXPECT_EQ(port.finished, (std::vector<std::string>{"the walk stopped: the door to the north would not open"}));
}

// A locked door stops the walk at once, with nothing sent and no timer set.
TEST_F(WalkTest, ALockedDoorStopsBeforeAnythingIsSent) {
  port.doors = {{"e", "locked"}};
  begin({1}, 2);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_FALSE(port.timer);
  EXPECT_EQ(port.finished, (std::vector<std::string>{"the walk stopped: the gate to the east is locked"}));
}

TEST_F(WalkTest, ADoorLockedWhileOpeningStops) {
  port.doors = {{"n", "closed"}};
  begin({0}, 3);
  port.doors["n"] = "locked";
  walk->onStateChanged();
  EXPECT_EQ(port.sent, (std::vector<std::string>{"open door north"}));
  EXPECT_EQ(port.finished, (std::vector<std::string>{"the walk stopped: the door to the north is locked"}));
}

// Landing in an unexpected room during a step is ignored. Only the step timer ends the walk.
TEST_F(WalkTest, MovedOffTheRouteIsNotFollowed) {
  begin({1, 1});
  moveTo(5);  // somewhere else: ignored, the timer decides
  EXPECT_TRUE(port.finished.empty());
  EXPECT_EQ(port.sent.size(), 1u);
  elapse(6000);
  EXPECT_EQ(port.finished, (std::vector<std::string>{"the walk stopped: could not go east"}));
}

// While waiting on a door, leaving the room stops at once and clears the timer, unlike during a
// step.
TEST_F(WalkTest, MovedAwayWhileADoorIsPendingIsOffTheRoute) {
  port.doors = {{"e", "closed"}};
  begin({1}, 2);
  moveTo(1);
  EXPECT_EQ(port.finished, (std::vector<std::string>{"the walk stopped: off the route"}));
  EXPECT_FALSE(port.timer);
}

TEST_F(WalkTest, DisconnectingStopsAtTheNextTry) {
  port.doors = {{"e", "closed"}};
  begin({1}, 2);
  port.online = false;
  walk->onStateChanged();
  EXPECT_EQ(port.finished, (std::vector<std::string>{"the walk stopped: not in the game"}));
}

TEST_F(WalkTest, RouteChecksBeforeTheFirstStep) {
  struct Case {
    Route route;
    RoomNumber from;
    std::string message;
  };
  // Every step is checked before the first command. {1, 2} from room 1 reaches deathtrap 5 on its
  // second step. Room 3 has no east exit, and room 6's deathtrap data is unknown.
  const Case cases[] = {
      {{1, 2}, 1, "the walk stopped: the route enters a deathtrap"},
      {{3}, 1, "the walk stopped: no route"},
      {{1, 1}, 2, "the walk stopped: no route"},
      {{2}, 2, "the walk stopped: the route enters a deathtrap"},
      {{2}, 3, "the walk stopped: Refresh the map from an updated game export before walking: "
               "deathtrap data is missing."},
  };
  for (const Case& c : cases) {
    FakePort p;
    p.room = c.from;
    Walk w(c.route, p);
    w.start(*world());
    EXPECT_TRUE(p.sent.empty());
    ASSERT_EQ(p.finished.size(), 1u);
    EXPECT_EQ(p.finished[0], c.message);
  }
}

TEST_F(WalkTest, AnEmptyRouteArrivesAtOnce) {
  begin({});
  EXPECT_EQ(port.finished, (std::vector<std::string>{""}));
  EXPECT_TRUE(port.sent.empty());
}

// A second stop() does nothing. After the first one, the timer and later moves neither send nor
// finish.
TEST_F(WalkTest, StopFinishesOnceAndCancelsTheTimer) {
  begin({1, 1});
  walk->stop();
  walk->stop();
  elapse(6000);
  moveTo(2);
  EXPECT_EQ(port.finished, (std::vector<std::string>{"the walk was stopped"}));
  EXPECT_FALSE(port.timer);
  EXPECT_EQ(port.sent.size(), 1u);
}

TEST_F(WalkTest, NotInTheGameAtStart) {
  port.online = false;
  begin({1});
  EXPECT_EQ(port.finished, (std::vector<std::string>{"the walk stopped: not in the game"}));
}

}  // namespace
}  // namespace kestrel::world
