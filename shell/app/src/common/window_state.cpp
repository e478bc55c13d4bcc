/*
 * Saves and restores window geometry. WindowStateTracker folds each observation of a window into a
 * WindowState, and the serialize and write functions store a label-to-state map as JSON through a
 * temporary file and a rename. Reading loads the map back, dropping any entry that is not
 * complete. planRestore turns a saved state and the current monitors into a plan to move, resize,
 * maximize or go fullscreen.
 */
#include "window_state.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

namespace kestrel::shell::app {
namespace {

using ordered_json = nlohmann::ordered_json;

// Accepts only JSON integers that fit T. Unsigned and signed values are range-checked separately,
// so -5 fails for std::uint32_t and 5000000000 fails for std::int32_t. A float such as 1.0 fails.
template <typename T>
bool readInteger(const nlohmann::json& object, const char* key, T& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(value);
    return true;
  }
  const auto value = it->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

bool readBool(const nlohmann::json& object, const char* key, bool& out) {
  const auto it = object.find(key);
  // 0 and 1 are not accepted as booleans.
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// Length of the overlap of the half-open ranges [a0,a1) and [b0,b1), or 0 when they are apart. For
// [0,100) and [80,200) it is 20.
std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

std::string serializeWindowStates(const WindowStateMap& states) {
  // ordered_json keeps each entry's fields in the order written here.
  ordered_json document = ordered_json::object();
  for (const auto& [label, s] : states) {
    ordered_json entry = ordered_json::object();
    entry["width"] = s.width;
    entry["height"] = s.height;
    entry["x"] = s.x;
    entry["y"] = s.y;
    entry["prev_x"] = s.prev_x;
    entry["prev_y"] = s.prev_y;
    entry["maximized"] = s.maximized;
    entry["visible"] = s.visible;
    entry["decorated"] = s.decorated;
    entry["fullscreen"] = s.fullscreen;
    document[label] = std::move(entry);
  }
  // Invalid UTF-8 in a label is replaced instead of making dump throw.
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

WindowStateMap parseWindowStates(std::string_view text) {
  WindowStateMap states;
  // Parses without exceptions; malformed text gives a non-object value and so an empty map.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return states;
  for (const auto& [label, value] : document.items()) {
    if (!value.is_object()) continue;
    WindowState s;
    // All ten fields must be present and in range; a failing entry is skipped alone, and the other
    // labels are still loaded.
    const bool complete = readInteger(value, "width", s.width) && readInteger(value, "height", s.height) &&
                          readInteger(value, "x", s.x) && readInteger(value, "y", s.y) &&
                          readInteger(value, "prev_x", s.prev_x) && readInteger(value, "prev_y", s.prev_y) &&
                          readBool(value, "maximized", s.maximized) && readBool(value, "visible", s.visible) &&
                          readBool(value, "decorated", s.decorated) && readBool(value, "fullscreen", s.fullscreen);
    if (complete) states.emplace(label, s);
  }
  return states;
}

WindowStateMap readWindowStateFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file gives an empty map, the same as a file with no entries.
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseWindowStates(text);
}

std::optional<std::string> writeWindowStateFile(const std::filesystem::path& file, const WindowStateMap& states) {
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return "cannot create " + file.parent_path().string() + ": " + ec.message();
  }
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + temporary.string();
    const std::string text = serializeWindowStates(states);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // The stream state is checked after flush, so a failed write is reported before the rename.
    if (!out) return "cannot write " + temporary.string();
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    // The temporary file is removed on a failed rename; a failure of that removal is ignored.
    std::filesystem::remove(temporary, ec);
    return "cannot replace " + file.string();
  }
  return std::nullopt;
}

void WindowStateTracker::observe(const WindowObservation& o) {
  const bool normal = !o.maximized && !o.fullscreen && !o.minimized;
  // Once a position is known, a minimized window's reported position is not recorded.
  if (!o.minimized || !known_) {
    state_.x = o.x;
    state_.y = o.y;
  }
  if (normal || !known_) {
    // The first observation seeds the normal geometry even when the window
    // starts maximized; later ones only while the window is in its normal state.
    state_.prev_x = o.x;
    state_.prev_y = o.y;
    // Sizes that are not positive keep the last recorded size.
    if (o.width > 0 && o.height > 0) {
      state_.width = o.width;
      state_.height = o.height;
    }
  }
  // The maximized and fullscreen flags from before the window was minimized are kept.
  if (!o.minimized) {
    state_.maximized = o.maximized;
    state_.fullscreen = o.fullscreen;
  }
  state_.visible = o.visible;
  state_.decorated = o.decorated;
  known_ = true;
}

RestorePlan planRestore(const WindowState& saved, const std::vector<MonitorInfo>& monitors) {
  RestorePlan plan;
  const bool normal = !saved.maximized && !saved.fullscreen;
  // A maximized or fullscreen window is placed at prev_x and prev_y, its last normal position.
  const std::int32_t x = normal ? saved.x : saved.prev_x;
  const std::int32_t y = normal ? saved.y : saved.prev_y;
  plan.resize = saved.width > 0 && saved.height > 0;
  plan.width = saved.width;
  plan.height = saved.height;
  // An unknown size is treated as 1 by 1 for the on-screen test only.
  const std::int64_t w = plan.resize ? saved.width : 1;
  const std::int64_t h = plan.resize ? saved.height : 1;
  // With no monitor list, the saved position is accepted.
  bool onScreen = monitors.empty();
  for (const MonitorInfo& m : monitors) {
    const std::int64_t ox = overlap(x, x + w, m.x, static_cast<std::int64_t>(m.x) + m.width);
    const std::int64_t oy = overlap(y, y + h, m.y, static_cast<std::int64_t>(m.y) + m.height);
    // Requires at least 32 pixels of overlap, or the whole side if it is shorter, on both axes of
    // one monitor. A window 800 wide at x = -790 overlaps a monitor starting at 0 by only 10
    // pixels, so that monitor does not count.
    if (ox >= std::min<std::int64_t>(32, w) && oy >= std::min<std::int64_t>(32, h)) {
      onScreen = true;
      break;
    }
  }
  // A position off every monitor is not applied; plan.x and plan.y still carry it.
  plan.move = onScreen;
  plan.x = x;
  plan.y = y;
  plan.maximize = saved.maximized;
  plan.fullscreen = saved.fullscreen;
  return plan;
}

}  // namespace kestrel::shell::app
