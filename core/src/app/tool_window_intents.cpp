/*
 * Turns "toolWindow.*" intents into tool window geometry. Each one needs the caller's viewport
 * size and takes an optional minimum window size, then passes both to the helper that fits, moves
 * or resizes a window and returns the helper's result as JSON. toolWindowMinimum is also used by
 * the settings service when it reads a stored tool window geometry.
 */
#include "kestrel/app/tool_window_intents.h"

#include <algorithm>
#include <cmath>

#include "kestrel/settings/window_geometry.h"

namespace kestrel::app {

namespace {

// A missing, non-numeric or non-finite field gives nullopt.
std::optional<double> finiteNumber(const Json& doc, std::string_view key) {
  const Json* v = findField(doc, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

struct Viewport {
  double width;
  double height;
};

std::optional<Viewport> viewportOf(const Json& doc) {
  const Json* viewport = findField(doc, "viewport");
  const auto width = viewport ? finiteNumber(*viewport, "width") : std::nullopt;
  const auto height = viewport ? finiteNumber(*viewport, "height") : std::nullopt;
  if (!width || !height) return std::nullopt;
  return Viewport{*width, *height};
}

// Height may be absent, but x, y and width must all be finite or the whole geometry is rejected.
std::optional<settings::ToolWindowGeometry> geometryOf(const Json& doc, std::string_view key) {
  const Json* g = findField(doc, key);
  if (!g) return std::nullopt;
  const auto x = finiteNumber(*g, "x");
  const auto y = finiteNumber(*g, "y");
  const auto width = finiteNumber(*g, "width");
  if (!x || !y || !width) return std::nullopt;
  return settings::ToolWindowGeometry{*x, *y, *width, finiteNumber(*g, "height")};
}

}  // namespace

// Each requested minimum is raised to the tool window floor; a missing or non-finite one becomes
// the floor itself.
ToolWindowMinimum toolWindowMinimum(const Json& doc) {
  const Json* min = findField(doc, "min");
  const auto width = min ? finiteNumber(*min, "width") : std::nullopt;
  const auto height = min ? finiteNumber(*min, "height") : std::nullopt;
  return {std::max(width.value_or(0), settings::kToolWindowMinWidth),
          std::max(height.value_or(0), settings::kToolWindowMinHeight)};
}

std::optional<IntentResult> toolWindowIntent(const std::string& op, const Json& doc) {
  // Other ops give nullopt so the caller can route them elsewhere.
  if (!op.starts_with("toolWindow.")) return std::nullopt;
  const auto viewport = viewportOf(doc);
  if (!viewport) return IntentResult::failure("The tool window intent needs the viewport's size.");
  const ToolWindowMinimum min = toolWindowMinimum(doc);
  const std::optional<double> shownHeight = finiteNumber(doc, "shownHeight");

  if (op == "toolWindow.fit") {
    const Json* geometry = findField(doc, "geometry");
    return IntentResult::success(settings::toJson(settings::fitToolWindowGeometry(
        geometry ? *geometry : Json::object(), viewport->width, viewport->height, min.width, min.height, shownHeight)));
  }
  // Every op other than fit falls through here, so an unknown "toolWindow." op still needs start,
  // dx and dy before it is reported as unknown.
  const auto start = geometryOf(doc, "start");
  const auto dx = finiteNumber(doc, "dx");
  const auto dy = finiteNumber(doc, "dy");
  if (!start || !dx || !dy) return IntentResult::failure("The tool window intent needs a start geometry and a distance.");
  if (op == "toolWindow.move") {
    return IntentResult::success(settings::toJson(settings::movedToolWindowGeometry(
        *start, *dx, *dy, viewport->width, viewport->height, min.width, min.height, shownHeight)));
  }
  if (op == "toolWindow.resize") {
    // Resize takes no shownHeight, only the height the drag started from.
    const auto startHeight = finiteNumber(doc, "startHeight");
    if (!startHeight) return IntentResult::failure("The resize intent needs the height the window started with.");
    return IntentResult::success(settings::toJson(settings::resizedToolWindowGeometry(
        *start, *startHeight, *dx, *dy, viewport->width, viewport->height, min.width, min.height)));
  }
  return IntentResult::failure("Unknown intent \"" + op + "\".");
}

}  // namespace kestrel::app
