// What the party and room frames are computed from: the character windows in the master's
// game (in window order) with their snapshots, the master and selected windows, the frame
// settings and the clock. Plain data, so every rule over it is a pure function.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::app {

struct FrameWindow {
  std::string id;
  Json snapshot;  // the session's data (state, vitals, status, room, mobs, group, affects)
};

struct FrameContext {
  std::vector<FrameWindow> windows;  // the master's game, window order
  std::optional<std::string> master;
  std::optional<std::string> focus;
  Json frames;  // the frame settings document
  double nowMs = 0;

  const FrameWindow* window(std::string_view id) const;
  const FrameWindow* masterWindow() const;
};

// A logged-in window of the panel.
struct Actor {
  std::string id;
  std::string name;
  std::string className;
};

// The logged-in windows (status with a name), in window order.
std::vector<Actor> frameActors(const FrameContext& ctx);
// The logged-in window whose character has this name (any case).
const FrameWindow* windowOfCharacter(const FrameContext& ctx, std::string_view name);

// Class names compare in lower case with everything but letters removed ("Magic User" is
// "magicuser").
std::string classKey(std::string_view className);

// A window that is connected, logged in, and reports vitals and a room.
bool readyToAct(const FrameWindow& w);

}  // namespace kestrel::app
