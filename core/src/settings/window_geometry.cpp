/*
 * Validates, stores and fits window positions and sizes. Pop-out geometry is read as-is and
 * rejected when too small, and centreOnMonitors checks that it still lands on a screen.
 * Tool-window geometry always passes through fitToolWindowGeometry, which clamps it inside the
 * viewport with a margin. Moves and resizes serialise the changed geometry and refit it the same
 * way.
 */
#include "kestrel/settings/window_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kestrel/settings/storage_keys.h"

namespace kestrel::settings {
namespace {

std::optional<double> finiteField(const Json& o, std::string_view key) {
  const Json* v = findField(o, key);
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Whole values below 9e15 in magnitude are written as integers, so 120.0 is stored as 120 while
// 120.5 stays a double.
Json numberJson(double d) {
  if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15) return static_cast<std::int64_t>(d);
  return d;
}

// Clamps to lo..hi; lo wins when the range is empty.
double keepBetween(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

constexpr std::array<std::string_view, 12> kToolWindowIds = {
    "account",        "builder", "builder-access", "forge-history", "frame-settings", "library",
    "map",            "player-editor", "profiles", "review-desk",   "settings",       "test-companions"};

}  // namespace

std::optional<PopoutGeometry> popoutGeometryFromJson(const Json& value) {
  auto x = finiteField(value, "x");
  auto y = finiteField(value, "y");
  auto w = finiteField(value, "width");
  auto h = finiteField(value, "height");
  // Position is not checked here, only that all four numbers are finite and the size is at least
  // 260 by 200.
  if (!x || !y || !w || !h || *w < 260 || *h < 200) return std::nullopt;
  return PopoutGeometry{*x, *y, *w, *h};
}

Json toJson(const PopoutGeometry& g) {
  return Json{{"x", numberJson(g.x)}, {"y", numberJson(g.y)}, {"width", numberJson(g.width)},
              {"height", numberJson(g.height)}};
}

std::optional<PopoutGeometry> readPopoutGeometry(const KeyValueStore& store, std::string_view windowKey) {
  auto v = readJson(store, keys::popoutGeometry(windowKey));
  if (!v) return std::nullopt;
  return popoutGeometryFromJson(*v);
}

bool savePopoutGeometry(KeyValueStore& store, std::string_view windowKey, const PopoutGeometry& geometry) {
  return writeJson(store, keys::popoutGeometry(windowKey), toJson(geometry));
}

bool centreOnMonitors(const PopoutGeometry& g, const std::vector<MonitorArea>& monitors) {
  const double cx = g.x + g.width / 2;
  const double cy = g.y + g.height / 2;
  // The test is half-open: a centre at x 2000 is off a monitor with x 0 and width 1920.
  return std::any_of(monitors.begin(), monitors.end(), [&](const MonitorArea& m) {
    return cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height;
  });
}

bool isToolWindowId(std::string_view id) {
  return std::find(kToolWindowIds.begin(), kToolWindowIds.end(), id) != kToolWindowIds.end();
}

ToolWindowGeometry fitToolWindowGeometry(const Json& stored, double viewportWidth, double viewportHeight,
                                         double minWidth, double minHeight, std::optional<double> shownHeight) {
  const double m = kToolWindowMargin;
  ToolWindowGeometry g;
  // The default width is 800, kept between minWidth and the viewport less both margins. minWidth
  // wins when the viewport is too narrow.
  g.width = keepBetween(finiteField(stored, "width").value_or(800), minWidth, viewportWidth - 2 * m);
  const double maxX = std::max(m, viewportWidth - g.width - m);
  // With no stored x, a window 800 wide in a viewport 1000 wide is centred at x 100, then clamped
  // to the margin.
  g.x = keepBetween(finiteField(stored, "x").value_or(std::round((viewportWidth - g.width) / 2)), m, maxX);
  const bool hasHeight = findField(stored, "height") != nullptr;
  // A "height" key that is present but not numeric counts as 500. Without that key, the height the
  // window is shown at bounds y instead, and no height is stored.
  const std::optional<double> ownHeight = hasHeight ? finiteField(stored, "height").value_or(500) : shownHeight;
  const double tall = std::max(ownHeight.value_or(0), minHeight);
  const double lowestY = std::max(m, viewportHeight - m - tall);
  g.y = keepBetween(finiteField(stored, "y").value_or(48), m, lowestY);
  // The height is set only when one was stored, and it is limited to the space below y.
  if (hasHeight) g.height = keepBetween(*ownHeight, minHeight, viewportHeight - g.y - m);
  return g;
}

ToolWindowGeometry movedToolWindowGeometry(const ToolWindowGeometry& start, double dx, double dy, double viewportWidth,
                                           double viewportHeight, double minWidth, double minHeight,
                                           std::optional<double> shownHeight) {
  ToolWindowGeometry moved = start;
  moved.x += dx;
  moved.y += dy;
  // shownHeight is passed on so that a window without a stored height still keeps its bottom in
  // view.
  return fitToolWindowGeometry(toJson(moved), viewportWidth, viewportHeight, minWidth, minHeight, shownHeight);
}

ToolWindowGeometry resizedToolWindowGeometry(const ToolWindowGeometry& start, double startHeight, double dx,
                                             double dy, double viewportWidth, double viewportHeight,
                                             double minWidth, double minHeight) {
  ToolWindowGeometry resized = start;
  // Growth is capped at the right and bottom margins from the current corner, so the refit cannot
  // shift x or y to make room.
  resized.width = std::min(start.width + dx, viewportWidth - start.x - kToolWindowMargin);
  resized.height = std::min(startHeight + dy, viewportHeight - start.y - kToolWindowMargin);
  return fitToolWindowGeometry(toJson(resized), viewportWidth, viewportHeight, minWidth, minHeight);
}

Json toJson(const ToolWindowGeometry& g) {
  Json out{{"x", numberJson(g.x)}, {"y", numberJson(g.y)}, {"width", numberJson(g.width)}};
  // An unset height is left out, so the next fit treats the window as having no height of its own.
  if (g.height) out["height"] = numberJson(*g.height);
  return out;
}

ToolWindowGeometry readToolWindowGeometry(const KeyValueStore& store, std::string_view id,
                                          double viewportWidth, double viewportHeight, double minWidth,
                                          double minHeight) {
  auto v = readJson(store, keys::toolWindowGeometry(id));
  return fitToolWindowGeometry(v ? *v : Json::object(), viewportWidth, viewportHeight, minWidth, minHeight);
}

bool saveToolWindowGeometry(KeyValueStore& store, std::string_view id, const ToolWindowGeometry& geometry) {
  return writeJson(store, keys::toolWindowGeometry(id), toJson(geometry));
}

}  // namespace kestrel::settings
