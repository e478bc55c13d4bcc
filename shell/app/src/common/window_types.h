// Plain data shared by the window operations and their toolkit backends.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::shell::app {

// A monitor's area in physical pixels of the virtual screen.
struct MonitorInfo {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scaleFactor = 1.0;
};

// The calling window's geometry: outer position, inner (content) and outer
// (with frame) size, all physical pixels.
struct WindowGeometry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t innerWidth = 0;
  std::uint32_t innerHeight = 0;
  std::uint32_t outerWidth = 0;
  std::uint32_t outerHeight = 0;
  double scaleFactor = 1.0;
};

inline void to_json(nlohmann::json& j, const MonitorInfo& m) {
  j = nlohmann::json{{"name", m.name}, {"x", m.x},           {"y", m.y},
                     {"width", m.width}, {"height", m.height}, {"scaleFactor", m.scaleFactor}};
}

inline void to_json(nlohmann::json& j, const WindowGeometry& g) {
  j = nlohmann::json{{"x", g.x},
                     {"y", g.y},
                     {"innerWidth", g.innerWidth},
                     {"innerHeight", g.innerHeight},
                     {"outerWidth", g.outerWidth},
                     {"outerHeight", g.outerHeight},
                     {"scaleFactor", g.scaleFactor}};
}

}  // namespace kestrel::shell::app
