/*
 * Executes a planned route one step at a time through a WalkPort. start checks the route against
 * the world once and precomputes a Step per move. tryStep then checks position and door state,
 * sends an open or move command, and arms a timeout. onStateChanged advances when the player
 * arrives or a pending door stops being reported closed, and onTimer ends the walk with that
 * step's failure message. finish runs at most once, clears any timer, and reports through
 * port.finish.
 */
#include "kestrel/world/walk.h"

#include <utility>

#include "kestrel/world/direction.h"

namespace kestrel::world {

namespace {
constexpr std::string_view kStopped = "the walk stopped: ";
std::string stopped(std::string_view why) { return std::string(kStopped) + std::string(why); }
}  // namespace

Walk::Walk(Route route, WalkPort& port) : route_(std::move(route)), port_(port) {}

void Walk::start(const WorldModel& world) {
  // A walk can be started only once; later calls, even after finishing, are ignored.
  if (started_ || finished_) return;
  started_ = true;
  const std::optional<RoomNumber> here = port_.currentRoom();
  if (!port_.connected() || !here) return finish(stopped("not in the game"));
  const std::vector<RoomNumber> rooms = routeRooms(world, *here, route_);
  // The route must replay completely from the current room, giving one more room than steps.
  if (rooms.size() != route_.size() + 1) return finish(stopped("no route"));
  bool unknown = false;
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    const Room* room = world.room(rooms[i]);
    const std::optional<bool> deathtrap = room ? room->deathtrap : std::nullopt;
    // Every room after the starting one must be known and not a deathtrap. A deathtrap stops the
    // walk at once, and any room with an unknown flag, including the start, stops it with
    // kDeathtrapDataMissing.
    if (i > 0 && deathtrap.value_or(false)) return finish(stopped("the route enters a deathtrap"));
    if (!deathtrap.has_value()) unknown = true;
  }
  if (unknown) return finish(stopped(kDeathtrapDataMissing));

  steps_.reserve(route_.size());
  for (std::size_t i = 0; i < route_.size(); ++i) {
    Step step;
    step.dir = route_[i];
    step.from = rooms[i];
    step.to = rooms[i + 1];
    const Room* to = world.room(rooms[i + 1]);
    if (to) step.toDeathtrap = to->deathtrap;
    else step.to.reset();
    // Door commands use the exit's own keyword when it has one, otherwise "door".
    step.keyword = "door";
    if (const Room* from = world.room(rooms[i]))
      for (const Exit& exit : from->exits)
        if (exit.dir == step.dir) {
          if (!exit.keyword.empty()) step.keyword = exit.keyword;
          break;
        }
    steps_.push_back(std::move(step));
  }
  tryStep();
}

void Walk::tryStep() {
  if (finished_) return;
  // Any timer from the previous step is cleared before the next step is judged.
  if (timerRunning_) {
    port_.clearTimer();
    timerRunning_ = false;
  }
  // Running past the last step is success, reported as an empty message.
  if (step_ >= steps_.size()) return finish("");
  const std::optional<RoomNumber> here = port_.currentRoom();
  if (!port_.connected() || !here) return finish(stopped("not in the game"));
  const Step& step = steps_[step_];
  if (*here != step.from) return finish(stopped("off the route"));
  if (!step.to) return finish(stopped("no route"));
  if (!step.toDeathtrap.has_value()) return finish(stopped(kDeathtrapDataMissing));
  if (*step.toDeathtrap) return finish(stopped("the next room is a deathtrap"));

  const std::string direction(fullDirection(step.dir));
  const std::string door = port_.doorState(directionShort(step.dir));
  if (door == "locked") return finish(stopped("the " + step.keyword + " to the " + direction + " is locked"));
  // For a closed door only the open command is sent, and step_ does not advance. onStateChanged
  // retries the step once the door no longer reads closed or the player has moved.
  if (door == "closed") {
    pendingDoor_ = step.dir;
    port_.send("open " + step.keyword + " " + direction);
    timerMessage_ = stopped("the " + step.keyword + " to the " + direction + " would not open");
  } else {
    port_.send(direction);
    timerMessage_ = stopped("could not go " + direction);
  }
  if (finished_) return;  // the send may have ended the walk
  timerRunning_ = true;
  port_.setTimer(kWalkStepTimeoutMs);
}

void Walk::onStateChanged() {
  if (!started_ || finished_ || step_ >= steps_.size()) return;
  const Step& step = steps_[step_];
  const std::optional<RoomNumber> here = port_.connected() ? port_.currentRoom() : std::nullopt;
  if (pendingDoor_) {
    // The walk keeps waiting while the player is still in the step's start room and the door still
    // reads closed. Otherwise tryStep re-checks everything, for example ending with "off the
    // route" after an unexpected move.
    if (here == step.from && port_.doorState(directionShort(*pendingDoor_)) == "closed") return;
    pendingDoor_.reset();
    return tryStep();
  }
  // Only arriving in the step's target room advances the walk; other state changes leave the timer
  // running.
  if (here && step.to && *here == *step.to) {
    ++step_;
    tryStep();
  }
}

void Walk::onTimer() {
  // A timer that fires after the step completed or the walk ended is ignored.
  if (finished_ || !timerRunning_) return;
  timerRunning_ = false;
  finish(timerMessage_);
}

void Walk::stop() { finish(std::string(kWalkStopped)); }

void Walk::finish(const std::string& message) {
  if (finished_) return;
  finished_ = true;
  pendingDoor_.reset();
  if (timerRunning_) {
    port_.clearTimer();
    timerRunning_ = false;
  }
  port_.finish(message);
}

}  // namespace kestrel::world
