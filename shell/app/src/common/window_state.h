// The window-state file: the geometry and flags of every window, kept by label
// in ".window-state.json" in the per-user configuration folder, restored when
// a window is created and saved when a window is about to close and at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_types.h"

namespace kestrel::shell::app {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// One window's saved state; sizes and positions in physical pixels.
//   width, height   the inner size the window had last in its normal state
//   x, y            the outer position when the state was taken
//   prev_x, prev_y  the outer position the window had last in its normal state
//                   (neither maximized nor full-screen), where it goes back to
// The JSON fields appear in exactly the order of the members.
struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

using WindowStateMap = std::map<std::string, WindowState, std::less<>>;

// Pretty-printed JSON (two-space indent): {"<label>": {"width": …, …}, …}.
std::string serializeWindowStates(const WindowStateMap& states);

// Reads the file's JSON. Entries that are not objects or lack a field, or
// whose numbers are out of range for their type, are skipped; text that is not
// a JSON object gives an empty map.
WindowStateMap parseWindowStates(std::string_view text);

// An absent or unreadable file gives an empty map.
WindowStateMap readWindowStateFile(const std::filesystem::path& file);

// Creates the folder if needed and replaces the file atomically (a temporary
// file renamed over it). Returns the error text on failure.
std::optional<std::string> writeWindowStateFile(const std::filesystem::path& file, const WindowStateMap& states);

// What a toolkit reports about a window at one moment (physical pixels).
struct WindowObservation {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool minimized = false;
  bool visible = true;
  bool decorated = true;
};

// Follows one window's observations and keeps the state to save: the size and
// position of the normal state survive maximizing, full-screen and minimizing.
class WindowStateTracker {
 public:
  WindowStateTracker() = default;
  explicit WindowStateTracker(const WindowState& initial) : state_(initial), known_(true) {}

  void observe(const WindowObservation& observation);
  const WindowState& state() const { return state_; }
  bool known() const { return known_; }

 private:
  WindowState state_;
  bool known_ = false;
};

// What to apply to a newly created window from its saved state.
struct RestorePlan {
  bool move = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool resize = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximize = false;
  bool fullscreen = false;
};

// The window goes back to its normal-state size and position (prev_x/prev_y
// when it was saved maximized or full-screen, else x/y), then is maximized or
// made full-screen as saved. The position is kept only when at least 32 × 32
// pixels of the window would lie on one of the monitors (or when no monitor is
// known), so a window never comes back off-screen.
RestorePlan planRestore(const WindowState& saved, const std::vector<MonitorInfo>& monitors);

}  // namespace kestrel::shell::app
