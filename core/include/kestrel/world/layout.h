// The world-map layout: places every zone of the world model on one plane so that
// zones joined by exits sit next to each other in the direction of those exits.
// Deterministic; the result depends only on the model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/base/result.h"
#include "kestrel/world/world_model.h"

namespace kestrel::world {

inline constexpr std::string_view kLayoutTooLarge = "The world map is too large to lay out.";
inline constexpr std::string_view kLayoutNoRoom = "No room on the world map for a zone.";

struct LayoutZone {
  std::int64_t vnum = 0;
  double x = 0;  // centre, map units
  double y = 0;
  std::vector<std::vector<double>> outline;  // closed rings, outline units
  bool linked = true;  // false when placed without any link to the rest of the world
};

struct LayoutLink {
  RoomNumber from = 0;
  RoomNumber to = 0;
  std::int64_t fromZone = 0;
  std::int64_t toZone = 0;
  bool isTrue = false;  // short, and points the way its exit says
};

struct LayoutBounds {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};

struct LayoutResult {
  std::vector<std::pair<RoomNumber, std::array<double, 2>>> rooms;  // placed rooms, model order
  std::vector<LayoutZone> zones;                                    // placed zones, file order
  std::vector<LayoutLink> links;
  LayoutBounds bounds;
};

Result<LayoutResult> layoutWorld(const WorldModel& model);

// The layout as JSON text: {rooms: {"<vnum>": [x, y]}, zones: {"<zone vnum>": {vnum, x, y,
// outline, linked}}, links: [{from, to, fromZone, toZone, true}], bounds: {x0, y0, x1, y1},
// outlineScale: 4}.
std::string layoutToJsonText(const LayoutResult& layout);

// Loads world.json text and lays it out: {"layout": {...}} or {"error": "<message>"}.
// For the views' layout worker, which has no client core.
std::string layoutWorldText(std::string_view worldJsonText, bool showHidden);

}  // namespace kestrel::world
