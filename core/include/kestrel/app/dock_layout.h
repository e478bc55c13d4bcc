// The side panel's panels: their order, titles, minimum and stored heights, which are shown
// and which one fills the rest; the splitter drags, moves and toggles as layout edits.
#pragma once

#include <optional>
#include <string>

#include "kestrel/base/json.h"

namespace kestrel::app {

inline constexpr double kDockMaxPanelHeight = 900;
inline constexpr double kDockMinWidth = 170;
inline constexpr double kDockMaxWidth = 620;

// [{id, title, minHeight, height, shown, fill}] in display order. `height` is null for a
// panel without a height of its own. `mapAvailable` false leaves the map panel unshown.
Json dockPanels(const Json& layout, bool roomMapPoppedOut, bool mapAvailable);

// The new heights {panel: px} after dragging the splitter between `upper` and `lower` by
// `dy`, from their heights `heights` {panel: px} at the start of the drag. Only the other
// panel changes when one of them fills; otherwise both change and keep their sum. Each stays
// within its minimum and kDockMaxPanelHeight. Nothing for an unknown or unshown pair.
std::optional<Json> dragDockSplitter(const Json& panels, std::string_view upper, std::string_view lower, double dy,
                                     const Json& heights);

// The layout with heights stored (dockHeights, and mapHeight for the map).
Json layoutWithHeights(const Json& layout, const Json& heights);
// The layout with a panel swapped with its nearest shown neighbour ("up" or "down") among
// `panels` (dockPanels of the layout); nothing when it cannot move.
std::optional<Json> layoutWithMove(const Json& layout, const Json& panels, std::string_view panel,
                                   std::string_view direction);
// The layout with a panel's visibility switched; nothing for an unknown panel.
std::optional<Json> layoutWithToggle(const Json& layout, std::string_view panel);
// The side panel width kept within kDockMinWidth..kDockMaxWidth (rounded).
double clampDockWidth(double width);

}  // namespace kestrel::app
