// A world of 25,000 rooms and its Library for the route and Library benchmarks, shared by
// the native benchmark and the WebAssembly one. The world is a 250 x 100 grid of rooms in
// 250 zones of 10 x 10, with doors on every seventh east exit and a deathtrap in every
// 97th room (never on the first row or column, so the far corner stays reachable). The
// Library has two items per creature and one creature per five rooms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kestrel/world/library.h"
#include "kestrel/world/route.h"
#include "kestrel/world/world_model.h"

namespace kestrel::bench {

inline constexpr int kWorldWidth = 250;
inline constexpr int kWorldHeight = 100;

inline int gridRoom(int x, int y) { return 100000 + y * kWorldWidth + x; }
inline int gridZone(int x, int y) { return (y / 10) * (kWorldWidth / 10) + x / 10; }

inline std::string gridWorldText() {
  std::string text = R"({"sectors": ["inside", "field"], "zones": [)";
  for (int z = 0; z < (kWorldWidth / 10) * (kWorldHeight / 10); ++z) {
    if (z) text += ',';
    text += R"({"vnum": )" + std::to_string(z) + R"(, "name": "Zone )" + std::to_string(z) + "\"}";
  }
  text += R"(], "rooms": [)";
  for (int y = 0; y < kWorldHeight; ++y)
    for (int x = 0; x < kWorldWidth; ++x) {
      const int vnum = gridRoom(x, y);
      const bool deathtrap = x > 0 && y > 0 && vnum % 97 == 0;
      std::string exits;
      auto exit = [&](int dir, int tx, int ty, bool door) {
        if (tx < 0 || ty < 0 || tx >= kWorldWidth || ty >= kWorldHeight) return;
        if (!exits.empty()) exits += ',';
        exits += "[" + std::to_string(dir) + "," + std::to_string(gridRoom(tx, ty)) + (door ? ",1,0,\"door\"]" : "]");
      };
      exit(0, x, y - 1, false);
      exit(1, x + 1, y, (x % 7) == 3);
      exit(2, x, y + 1, false);
      exit(3, x - 1, y, ((x - 1) % 7) == 3);
      if (vnum != gridRoom(0, 0)) text += ',';
      text += "[" + std::to_string(vnum) + ",\"Room " + std::to_string(vnum) + "\"," +
              std::to_string(gridZone(x, y)) + ",1,0," + std::to_string(x % 10) + "," + std::to_string(y % 10) +
              ",0,[" + exits + "],0," + (deathtrap ? "true" : "false") + "]";
    }
  text += "]}";
  return text;
}

inline std::shared_ptr<const world::WorldModel> gridWorld() {
  auto model = world::WorldModel::load(gridWorldText(), {});
  return model.ok ? model.value : nullptr;
}

// Corner to corner: the search reaches nearly every room first.
inline std::optional<world::Route> acrossTheWorld(const world::WorldModel& model) {
  return world::findRoute(model, gridRoom(0, 0), gridRoom(kWorldWidth - 1, kWorldHeight - 1));
}

struct LibraryFiles {
  Json items, mobs, zones;
};

inline LibraryFiles gridLibraryFiles() {
  static const char* kWords[] = {"sword", "shield", "ring", "cloak", "helm", "boots", "staff", "dagger", "amulet", "belt"};
  Json zones = Json::array();
  for (int z = 0; z < (kWorldWidth / 10) * (kWorldHeight / 10); ++z) {
    // Zone z holds the rooms of its 10 x 10 block; give it the number range of its first row
    // of rooms so every room number falls in exactly one zone.
    zones.push_back({{"vnum", z}, {"name", "Zone " + std::to_string(z)}, {"low", z * 100}, {"high", z * 100 + 99}});
  }
  Json mobs = Json::array();
  Json items = Json::array();
  const int rooms = kWorldWidth * kWorldHeight;
  for (int m = 0; m < rooms / 5; ++m) {
    const int room = (m * 5) % rooms;  // zone m*5/100
    mobs.push_back({{"vnum", 200000 + m},
                    {"name", std::string("a ") + kWords[m % 10] + " keeper " + std::to_string(m)},
                    {"keywords", std::string(kWords[m % 10]) + " keeper"},
                    {"level", m % 40 + 1},
                    {"rooms", Json::array({room, room + 1})}});
    for (int k = 0; k < 2; ++k) {
      const int vnum = 300000 + m * 2 + k;
      items.push_back({{"vnum", vnum},
                       {"name", std::string("a fine ") + kWords[(m + k) % 10] + " " + std::to_string(vnum)},
                       {"keywords", std::string(kWords[(m + k) % 10]) + " fine"},
                       {"type", k ? "ARMOR" : "WEAPON"},
                       {"wear", Json::array({"TAKE", k ? "BODY" : "WIELD"})},
                       {"level", m % 40 + 1},
                       {"values", Json::array({3, 2, 6, 0, m % 30})},
                       {"applies", Json::array({{{"stat", "HITROLL"}, {"by", m % 4}}})},
                       {"sources", Json::array({{{"how", k ? "worn" : "death"}, {"vnum", 200000 + m}}})}});
    }
  }
  return {std::move(items), std::move(mobs), std::move(zones)};
}

// The snapshot with every index, from the parsed files.
inline std::optional<world::LibrarySnapshot> gridLibrary(const LibraryFiles& files) {
  auto snapshot = world::buildLibrarySnapshot(1, files.items, files.mobs, files.zones, Json::array(), Json::array());
  if (!snapshot.ok) return std::nullopt;
  return std::move(snapshot.value);
}

// A text search with a zone filter: the typical query of a zone's Items tab.
inline std::size_t librarySearch(const world::LibrarySnapshot& snapshot) {
  return world::searchItems(snapshot, {.text = "fine sword", .zone = 42}).size();
}

}  // namespace kestrel::bench
