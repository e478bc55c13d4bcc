// Stored window geometry: pop-out windows ("popout.geometry." + window key) and floating
// tool windows ("tool-window.geometry." + id), fitted to the main window's viewport.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::settings {

struct PopoutGeometry {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PopoutGeometry&) const = default;
};

// Accepted only as an object with finite numbers x, y, width, height, with width at least
// 260 and height at least 200.
std::optional<PopoutGeometry> popoutGeometryFromJson(const Json& value);
Json toJson(const PopoutGeometry& geometry);
std::optional<PopoutGeometry> readPopoutGeometry(const KeyValueStore& store, std::string_view windowKey);
bool savePopoutGeometry(KeyValueStore& store, std::string_view windowKey, const PopoutGeometry& geometry);

struct MonitorArea {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};
// True when the centre of the rectangle lies on one of the monitors.
bool centreOnMonitors(const PopoutGeometry& geometry, const std::vector<MonitorArea>& monitors);

// The tool-window ids that store a geometry.
bool isToolWindowId(std::string_view id);

struct ToolWindowGeometry {
  double x = 0;
  double y = 0;
  double width = 0;
  std::optional<double> height;  // absent: the window takes its content's height
  bool operator==(const ToolWindowGeometry&) const = default;
};

inline constexpr double kToolWindowMargin = 8;
inline constexpr double kToolWindowMinWidth = 280;
inline constexpr double kToolWindowMinHeight = 160;

// Fits a geometry (any JSON; a non-object or a non-number field takes the default) to
// a viewport with an 8-pixel margin: width 800 by default, kept between the minimum
// width and the viewport width less 16; x centred by default, kept inside the margins;
// y 48 by default, kept high enough for the whole window (its own height, else
// `shownHeight`, the height its content gives it on screen, but at least the minimum)
// to end 8 pixels above the bottom; height only when given (500 when it is not a
// number), kept between the minimum height and what fits below y. When the viewport is
// too small the minimum sizes win and the window sits at the margin.
ToolWindowGeometry fitToolWindowGeometry(const Json& stored, double viewportWidth, double viewportHeight,
                                         double minWidth = kToolWindowMinWidth,
                                         double minHeight = kToolWindowMinHeight,
                                         std::optional<double> shownHeight = std::nullopt);
// A drag: `start` moved by (dx, dy), fitted as above.
ToolWindowGeometry movedToolWindowGeometry(const ToolWindowGeometry& start, double dx, double dy, double viewportWidth,
                                           double viewportHeight, double minWidth, double minHeight,
                                           std::optional<double> shownHeight);
// A resize by the corner grip: the top left corner stays, the size grows by (dx, dy)
// from `start` (whose height on screen was `startHeight`) up to the right and bottom
// margins, then the whole is fitted as above.
ToolWindowGeometry resizedToolWindowGeometry(const ToolWindowGeometry& start, double startHeight, double dx,
                                             double dy, double viewportWidth, double viewportHeight,
                                             double minWidth, double minHeight);
Json toJson(const ToolWindowGeometry& geometry);
ToolWindowGeometry readToolWindowGeometry(const KeyValueStore& store, std::string_view id,
                                          double viewportWidth, double viewportHeight,
                                          double minWidth = kToolWindowMinWidth,
                                          double minHeight = kToolWindowMinHeight);
bool saveToolWindowGeometry(KeyValueStore& store, std::string_view id, const ToolWindowGeometry& geometry);

}  // namespace kestrel::settings
