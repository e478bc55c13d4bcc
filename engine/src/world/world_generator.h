// A large made-up world for trying the client's map and Library at scale:
// hundreds of zones and tens of thousands of rooms, the same every run for
// the same size and seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "world/world.h"

namespace kestrel::engine::world {

struct WorldSize {
  int zones = 0;
  int rooms = 0;
};

// "<zones>x<rooms>", e.g. "400x25000"; nullopt when malformed or out of range
// (1-5000 zones, 4-900 rooms per zone).
std::optional<WorldSize> parseWorldSize(std::string_view text);

// Zones numbered from 30 (the starting town, whose first room is the start
// room) with rooms, creatures, items, shops and places. `help` becomes the
// world's help entries.
World generateWorld(WorldSize size, const nlohmann::json& help, std::uint64_t seed = 1);

}  // namespace kestrel::engine::world
