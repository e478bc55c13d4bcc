// Walking a character along a route one step at a time, watching its room and the door
// states of its room, and stopping with a plain message when anything goes wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/world/route.h"
#include "kestrel/world/world_model.h"

namespace kestrel::world {

// What a walk needs from the character's session. The owner binds it to a session and
// the host's timers; tests use a fake.
class WalkPort {
 public:
  virtual ~WalkPort() = default;
  // The character's current room, nothing when it is not known.
  virtual std::optional<RoomNumber> currentRoom() const = 0;
  virtual bool connected() const = 0;
  // The live door state of the current room in a short direction ("n", "ne", ...):
  // "closed", "locked", anything else or "" for passable.
  virtual std::string doorState(std::string_view shortDirection) const = 0;
  virtual void send(const std::string& command) = 0;
  // One timer at a time: setting it replaces the previous one; when it fires the owner
  // calls Walk::onTimer().
  virtual void setTimer(int milliseconds) = 0;
  virtual void clearTimer() = 0;
  // Called exactly once; empty on arrival. The owner should stop forwarding state
  // changes afterwards (the walk ignores them anyway).
  virtual void finish(const std::string& message) = 0;
};

inline constexpr int kWalkStepTimeoutMs = 6000;
inline constexpr std::string_view kWalkStopped = "the walk was stopped";
inline constexpr std::string_view kDeathtrapDataMissing =
    "Refresh the map from an updated game export before walking: deathtrap data is missing.";

// The walk keeps its own copy of what it needs from the world model, so the model may be
// replaced while it runs.
class Walk {
 public:
  Walk(Route route, WalkPort& port);
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Checks the route from the character's current room and tries the first step (or
  // finishes at once). The model is read only here.
  void start(const WorldModel& world);
  // The session's game state changed.
  void onStateChanged();
  // The step timer ran out.
  void onTimer();
  // Finishes with "the walk was stopped" unless already finished.
  void stop();

  bool finished() const { return finished_; }
  std::size_t stepIndex() const { return step_; }
  const Route& route() const { return route_; }

 private:
  struct Step {
    int dir = 0;
    RoomNumber from = 0;
    std::optional<RoomNumber> to;         // nothing when the exit leads nowhere known
    std::optional<bool> toDeathtrap;  // of the room reached
    std::string keyword;             // the door's keyword, else "door"
  };
  void tryStep();
  void finish(const std::string& message);

  Route route_;
  WalkPort& port_;
  std::vector<Step> steps_;
  std::size_t step_ = 0;
  std::optional<int> pendingDoor_;  // direction of a door asked to open
  bool started_ = false;
  bool finished_ = false;
  bool timerRunning_ = false;
  std::string timerMessage_;
};

}  // namespace kestrel::world
