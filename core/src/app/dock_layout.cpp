/*
 * Builds the side dock's stacked panels from a stored layout object and returns edited copies of
 * that layout. dockPanels reads order, heights and visibility from the layout and marks one shown
 * panel to fill the remaining space. dragDockSplitter turns a drag between two panels into new
 * heights, and layoutWithHeights stores such heights back into the layout. layoutWithMove and
 * layoutWithToggle return a layout with a reordered or flipped panel. The layout-editing functions
 * copy the input, starting from an empty object when it is not an object.
 */
#include "kestrel/app/dock_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "frame_text.h"

namespace kestrel::app {

namespace ft = frame_text;

namespace {

// visibleField names the layout flag that shows or hides the panel.
struct PanelInfo {
  const char* id;
  const char* title;
  double minHeight;
  const char* visibleField;
};
constexpr std::array<PanelInfo, 4> kPanels = {{
    {"map", "Map", 110, "miniMap"},
    {"party", "Party", 80, "partyVisible"},
    {"room", "Room", 70, "roomVisible"},
    {"meters", "Meters", 70, "metersVisible"},
}};

const PanelInfo* panelInfo(std::string_view id) {
  for (const PanelInfo& p : kPanels) {
    if (id == p.id) return &p;
  }
  return nullptr;
}

// A stored dockOrder is used only if it holds the four known ids with no repeat;
// ["map","map","room","meters"] stops at the second "map" and falls back.
std::vector<std::string> panelOrder(const Json& layout) {
  if (const Json* stored = findField(layout, "dockOrder"); stored && stored->is_array() && stored->size() == 4) {
    std::vector<std::string> order;
    for (const Json& n : *stored) {
      if (!n.is_string() || !panelInfo(n.get<std::string>())) break;
      const std::string id = n.get<std::string>();
      if (std::find(order.begin(), order.end(), id) != order.end()) break;
      order.push_back(id);
    }
    if (order.size() == 4) return order;
  }
  // Putting the map at the bottom puts the party panel above it.
  if (stringField(layout, "mapPosition") == "bottom") return {"party", "map", "room", "meters"};
  return {"map", "party", "room", "meters"};
}

std::optional<double> storedHeight(const Json& layout, std::string_view id) {
  const Json* heights = findField(layout, "dockHeights");
  // Returns a height only when dockHeights has a finite number under this id.
  return heights ? finiteNumberField(*heights, id) : std::nullopt;
}

// Gives an empty object for a missing or non-object field, so later writes always land in an
// object.
Json objectField(const Json& doc, std::string_view key) {
  const Json* v = findField(doc, key);
  return v && v->is_object() ? *v : Json::object();
}

}  // namespace

Json dockPanels(const Json& layout, bool roomMapPoppedOut, bool mapAvailable) {
  std::vector<Json> panels;
  for (const std::string& id : panelOrder(layout)) {
    const PanelInfo* info = panelInfo(id);
    std::optional<double> height = storedHeight(layout, id);
    if (!height) {
      // Defaults apply only when no height is stored; the party panel has none and its height
      // stays null.
      if (id == "map") height = ft::numberOr(layout, "mapHeight", 260);
      if (id == "room") height = 200;
      if (id == "meters") height = 160;
    }
    // A missing visibility flag counts as shown.
    bool shown = boolField(layout, info->visibleField, true);
    // The map is also hidden when it is popped out or no map is available.
    if (id == "map") shown = shown && !roomMapPoppedOut && mapAvailable;
    panels.push_back(Json{{"id", id},
                          {"title", info->title},
                          {"minHeight", info->minHeight},
                          {"height", height ? Json(*height) : Json()},
                          {"shown", shown},
                          {"fill", false}});
  }
  // One shown panel fills the rest: the party panel without a height of its own, else the last shown.
  Json* fill = nullptr;
  for (Json& p : panels) {
    // A party panel with a stored height does not fill; a fill panel then comes from the fallback
    // below.
    if (p["shown"].get<bool>() && p["id"] == "party" && !storedHeight(layout, "party")) fill = &p;
  }
  if (!fill) {
    for (Json& p : panels) {
      // Without such a party panel, the last shown panel fills; if none is shown, nothing fills.
      if (p["shown"].get<bool>()) fill = &p;
    }
  }
  if (fill) (*fill)["fill"] = true;
  Json out = Json::array();
  for (Json& p : panels) out.push_back(std::move(p));
  return out;
}

// Returns new heights only for the panels that change, or nothing when either panel is missing or
// hidden, both names are the same panel, or dy is not finite.
std::optional<Json> dragDockSplitter(const Json& panels, std::string_view upper, std::string_view lower, double dy,
                                     const Json& heights) {
  const Json* a = nullptr;
  const Json* b = nullptr;
  if (!panels.is_array()) return std::nullopt;
  for (const Json& p : panels) {
    if (stringField(p, "id") == upper) a = &p;
    if (stringField(p, "id") == lower) b = &p;
  }
  if (!a || !b || a == b || !boolField(*a, "shown") || !boolField(*b, "shown") || !std::isfinite(dy)) return std::nullopt;
  const double minA = ft::numberOr(*a, "minHeight", 40);
  const double minB = ft::numberOr(*b, "minHeight", 40);
  // The current height comes from the heights argument first, then the panel's own height, then
  // its minimum.
  const double hA = ft::numberOr(heights, upper, ft::numberOr(*a, "height", minA));
  const double hB = ft::numberOr(heights, lower, ft::numberOr(*b, "height", minB));
  // hi is raised to lo when it is smaller, so a minimum above the cap still wins; the result is
  // rounded to whole pixels.
  const auto clampTo = [](double v, double lo, double hi) { return std::round(std::clamp(v, lo, std::max(lo, hi))); };
  Json out = Json::object();
  // When one side fills, only the other side gets a height: dragging down by dy shrinks the lower
  // panel or grows the upper one.
  if (boolField(*a, "fill")) {
    out[std::string(lower)] = clampTo(hB - dy, minB, kDockMaxPanelHeight);
  } else if (boolField(*b, "fill")) {
    out[std::string(upper)] = clampTo(hA + dy, minA, kDockMaxPanelHeight);
  } else {
    // Otherwise the total is kept and the upper height is bounded so both panels stay within their
    // minimum and the cap; with hA 200, hB 150 and minB 70, a drag of +100 stops at 280, leaving
    // 70, as long as the cap is not the tighter bound.
    const double sum = hA + hB;
    const double lo = std::max(minA, sum - kDockMaxPanelHeight);
    const double hi = std::min(kDockMaxPanelHeight, sum - minB);
    // If no upper height satisfies both panels, the heights stay as they are.
    const double nextA = lo <= hi ? std::round(std::clamp(hA + dy, lo, hi)) : hA;
    out[std::string(upper)] = nextA;
    out[std::string(lower)] = sum - nextA;
  }
  return out;
}

// Unknown ids and non-number heights are skipped, and heights are clamped to 40..4000; the map's
// height is also copied to mapHeight, which dockPanels uses when dockHeights has no map entry.
Json layoutWithHeights(const Json& layout, const Json& heights) {
  Json out = layout.is_object() ? layout : Json::object();
  Json stored = objectField(out, "dockHeights");
  if (heights.is_object()) {
    for (const auto& [id, h] : heights.items()) {
      if (!panelInfo(id) || !h.is_number()) continue;
      const double height = std::clamp(h.get<double>(), 40.0, 4000.0);
      stored[id] = height;
      if (id == "map") out["mapHeight"] = height;
    }
  }
  out["dockHeights"] = stored;
  return out;
}

std::optional<Json> layoutWithMove(const Json& layout, const Json& panels, std::string_view panel,
                                   std::string_view direction) {
  std::vector<std::string> order = panelOrder(layout);
  const auto shown = [&](const std::string& id) {
    // Without a panel list every panel counts as shown; a panel missing from the list counts as
    // hidden.
    if (!panels.is_array()) return true;
    for (const Json& p : panels) {
      if (stringField(p, "id") == id) return boolField(p, "shown");
    }
    return false;
  };
  const auto at = std::find(order.begin(), order.end(), panel);
  // Returns nothing for an unknown panel or a direction other than up or down.
  if (at == order.end() || (direction != "up" && direction != "down")) return std::nullopt;
  const auto i = static_cast<std::ptrdiff_t>(at - order.begin());
  const std::ptrdiff_t step = direction == "up" ? -1 : 1;
  // Swaps with the nearest shown neighbour and skips hidden ones: with order map, party, room,
  // meters and room hidden, moving party down gives map, meters, room, party.
  for (std::ptrdiff_t j = i + step; j >= 0 && j < static_cast<std::ptrdiff_t>(order.size()); j += step) {
    if (!shown(order[static_cast<std::size_t>(j)])) continue;
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    Json out = layout.is_object() ? layout : Json::object();
    // The full order is written so the move survives the next call to panelOrder.
    out["dockOrder"] = order;
    return out;
  }
  // Nothing is returned when no shown panel lies in that direction.
  return std::nullopt;
}

std::optional<Json> layoutWithToggle(const Json& layout, std::string_view panel) {
  const PanelInfo* info = panelInfo(panel);
  if (!info) return std::nullopt;
  Json out = layout.is_object() ? layout : Json::object();
  // A missing flag counts as shown, so the first toggle hides the panel.
  out[info->visibleField] = !boolField(out, info->visibleField, true);
  return out;
}

double clampDockWidth(double width) {
  // A width that is not finite falls back to 232.
  if (!std::isfinite(width)) return 232;
  return std::round(std::clamp(width, kDockMinWidth, kDockMaxWidth));
}

}  // namespace kestrel::app
