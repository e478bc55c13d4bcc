// A world export for the layout benchmarks: build/world-25k/world.json when the engine
// has written it, else a deterministic synthetic world of about the same size
// (400 zones of about 62 rooms in a 20 x 20 grid, joined east-west and north-south,
// with a few unconnected single rooms).
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::bench {

inline std::string syntheticLayoutWorld(int zonesPerSide = 20, int roomsPerZone = 62) {
  // The seed is fixed, so every call returns the same world text.
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    // A 32-bit linear congruential step; the low 8 bits are dropped before the modulo because they
    // repeat with a short period. n is never zero here: a zone always holds at least its first
    // room, and the direction count is 4.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Direction d moves by (kDx[d], kDy[d]), and (d + 2) % 4 is always the opposite direction; for
  // example, 1 is +x and 3 is -x.
  static constexpr int kDx[4] = {0, 1, 0, -1};
  static constexpr int kDy[4] = {-1, 0, 1, 0};
  Json rooms = Json::array();
  Json zones = Json::array();
  struct ZoneRooms {
    std::vector<std::pair<int, int>> at;
    std::int64_t first = 0;
  };
  std::vector<ZoneRooms> built;
  // Kept parallel to `rooms`: every room pushed, islands included, pushes an empty exit list at
  // the same index.
  std::vector<Json> exits;  // by room position in `rooms`
  const int count = zonesPerSide * zonesPerSide;
  for (int z = 0; z < count; ++z) {
    const std::int64_t zoneVnum = z + 1;
    zones.push_back({{"vnum", zoneVnum}, {"name", "Zone " + std::to_string(zoneVnum)}});
    ZoneRooms zr;
    // Rooms are numbered zoneVnum * 1000 + index within the zone; for example, room 5 of zone vnum
    // 3 is 3005. Indexes stay below 62 and islands use 900 and 901, so the numbers never collide.
    zr.first = std::int64_t(rooms.size());
    std::map<std::pair<int, int>, int> taken;
    zr.at.push_back({0, 0});
    taken[{0, 0}] = 0;
    exits.push_back(Json::array());
    // Grows the zone by a random walk from a random existing room; a step onto a taken cell is
    // simply retried, so each zone ends with exactly roomsPerZone rooms.
    while (int(zr.at.size()) < roomsPerZone) {
      const int from = int(next(std::uint32_t(zr.at.size())));
      const int d = int(next(4));
      const std::pair<int, int> cell{zr.at[std::size_t(from)].first + kDx[d],
                                     zr.at[std::size_t(from)].second + kDy[d]};
      if (taken.count(cell)) continue;
      const int index = int(zr.at.size());
      taken[cell] = index;
      zr.at.push_back(cell);
      exits.push_back(Json::array());
      const std::size_t a = std::size_t(zr.first + from), b = std::size_t(zr.first + index);
      // Each exit is a pair of direction and target room number, and it is added on both rooms so
      // every link goes both ways.
      exits[a].push_back({d, zoneVnum * 1000 + index});
      exits[b].push_back({(d + 2) % 4, zoneVnum * 1000 + from});
    }
    for (std::size_t i = 0; i < zr.at.size(); ++i) {
      // Zones are referred to by their 0-based index z, while their vnum is z + 1. Slot 8 stays
      // empty until the exits are filled in at the end.
      rooms.push_back(Json::array({zoneVnum * 1000 + std::int64_t(i), "Room " + std::to_string(i), z, 0, 0,
                                   zr.at[i].first, zr.at[i].second, 0, Json::array(), 0, false}));
    }
    // Every tenth zone (40 of 400 with the defaults) gets two rooms with no exits, so the default
    // world has 400 * 62 + 80 = 24,880 rooms.
    if (z % 10 == 0) {
      for (int k = 0; k < 2; ++k) {
        rooms.push_back(Json::array({zoneVnum * 1000 + 900 + k, "Island", z, 0, 0, 50 + 3 * k, 50, 0,
                                     Json::array(), 0, false}));
        exits.push_back(Json::array());
      }
    }
    built.push_back(std::move(zr));
  }
  // Returns the index of the zone's room farthest along dir, measured as the dot product with the
  // step vector; on a tie the earlier room wins. For dir 1, this is the room with the largest x.
  const auto extreme = [&](int z, int dir) {
    const ZoneRooms& zr = built[std::size_t(z)];
    std::size_t best = 0;
    for (std::size_t i = 1; i < zr.at.size(); ++i) {
      const int v = zr.at[i].first * kDx[dir] + zr.at[i].second * kDy[dir];
      const int b = zr.at[best].first * kDx[dir] + zr.at[best].second * kDy[dir];
      if (v > b) best = i;
    }
    return best;
  };
  // Zone index z has room numbers starting at (z + 1) * 1000, which matches the vnums given in the
  // build loop.
  const auto join = [&](int za, int zb, int dir) {
    const std::size_t a = extreme(za, dir), b = extreme(zb, (dir + 2) % 4);
    exits[std::size_t(built[std::size_t(za)].first) + a].push_back({dir, (zb + 1) * 1000 + std::int64_t(b)});
    exits[std::size_t(built[std::size_t(zb)].first) + b].push_back(
        {(dir + 2) % 4, (za + 1) * 1000 + std::int64_t(a)});
  };
  // Zones form a row-major grid. Each zone is joined to its right neighbour (direction 1) and to
  // the one below it (direction 2); a 20 x 20 grid gives 2 * 20 * 19 = 760 joins.
  for (int gy = 0; gy < zonesPerSide; ++gy) {
    for (int gx = 0; gx < zonesPerSide; ++gx) {
      const int z = gy * zonesPerSide + gx;
      if (gx + 1 < zonesPerSide) join(z, z + 1, 1);
      if (gy + 1 < zonesPerSide) join(z, z + zonesPerSide, 2);
    }
  }
  // Exits are moved in only after every join, because a join adds exits to rooms of zones that
  // were built earlier.
  for (std::size_t i = 0; i < rooms.size(); ++i) rooms[i][8] = std::move(exits[i]);
  return dumpJson(Json{{"rooms", std::move(rooms)}, {"zones", std::move(zones)}, {"sectors", {"inside", "field"}}});
}

// The engine's generated 25,000-room export when present, else the synthetic world.
inline std::string layoutBenchWorldText(std::string* source = nullptr) {
  // Tries the path from the working directory and then from up to two levels above; the first file
  // that opens is read whole as binary.
  for (const char* path :
       {"build/world-25k/world.json", "../build/world-25k/world.json", "../../build/world-25k/world.json"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    if (source) *source = path;
    return text.str();
  }
  if (source) *source = "synthetic";
  return syntheticLayoutWorld();
}

}  // namespace kestrel::bench
