/*
 * Tests the world generator: parsing a ZONESxROOMS size, whether a given size and seed always give
 * the same world, and, on a 400-zone, 25000-room world built once per suite, the shape of the
 * result. That covers counts, exit geometry, reachability, zone features, creatures, items and
 * shops. The suite setup prints timings and the world.json size for information only; no test
 * checks them.
 */
#include "world/world_generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <iostream>
#include <set>
#include <unordered_set>

#include "world/world_export.h"

namespace kestrel::engine::world {
namespace {

using nlohmann::json;

TEST(WorldSizeOption, ReadsZonesByRooms) {
  // The accepted cases span 4 to 900 rooms per zone (1x4 and 2x1800 pass, 10x39 and 2x1801 fail).
  // Zero or negative counts, a missing part, an upper-case X and trailing space are all rejected.
  const struct {
    const char* text;
    bool ok;
    int zones, rooms;
  } cases[] = {
      {"400x25000", true, 400, 25000}, {"1x4", true, 1, 4},     {"2x1800", true, 2, 1800}, {"2x1801", false, 0, 0},
      {"10x39", false, 0, 0},          {"0x10", false, 0, 0},   {"400", false, 0, 0},      {"x25000", false, 0, 0},
      {"400x", false, 0, 0},           {"400X25000", false, 0, 0}, {"-4x100", false, 0, 0}, {"40x2500 ", false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto size = parseWorldSize(c.text);
    EXPECT_EQ(size.has_value(), c.ok) << c.text;
    // Fields are compared only when both the parser and the table agree on success; a disagreement
    // is already reported by the has_value check.
    if (size && c.ok) {
      EXPECT_EQ(size->zones, c.zones) << c.text;
      EXPECT_EQ(size->rooms, c.rooms) << c.text;
    }
  }
}

TEST(GeneratedWorld, IsTheSameEveryRunAndDiffersBySeed) {
  // Two runs with the default seed must render identical private exports, files and revision
  // alike, while seed 2 must change the revision.
  const World a = generateWorld({40, 2500}, json::array());
  const World b = generateWorld({40, 2500}, json::array());
  const ExportFiles ea = exportFiles(a, true), eb = exportFiles(b, true);
  EXPECT_EQ(ea.files, eb.files);
  EXPECT_EQ(ea.built, eb.built);
  const World c = generateWorld({40, 2500}, json::array(), 2);
  EXPECT_NE(exportFiles(c, true).built, ea.built);
}

class LargeWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto start = std::chrono::steady_clock::now();
    world_ = new World(generateWorld({400, 25000}, json::array()));
    const auto generated = std::chrono::steady_clock::now();
    exported_ = new ExportFiles(exportFiles(*world_, false));
    const auto done = std::chrono::steady_clock::now();
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    std::cout << "[ figures ] 400x25000: generated in " << ms(generated - start) << " ms, both exports rendered in "
              << ms(done - generated) << " ms, world.json " << exported_->files.at("world.json").size() << " bytes"
              << std::endl;
  }
  static void TearDownTestSuite() {
    delete world_;
    delete exported_;
  }
  static World* world_;
  static ExportFiles* exported_;
};
World* LargeWorld::world_ = nullptr;
ExportFiles* LargeWorld::exported_ = nullptr;

TEST_F(LargeWorld, HasTheAskedSizeAndAStartRoomInTheTown) {
  EXPECT_EQ(world_->rooms().size(), 25000u);
  EXPECT_EQ(world_->zones().size(), 400u);
  const Room* start = world_->room(world_->startRoom());
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->zone, 30);
  EXPECT_EQ(world_->zone(30)->info["town"], true);
  std::size_t smallest = 100000, largest = 0;
  for (const auto& [number, zone] : world_->zones()) {
    std::size_t n = 0;
    // The room map is ordered by vnum, so a zone's rooms are the run from its low number up to its
    // high.
    for (auto it = world_->rooms().lower_bound(zone.low); it != world_->rooms().end() && it->first <= zone.high; ++it)
      ++n;
    smallest = std::min(smallest, n);
    largest = std::max(largest, n);
  }
  EXPECT_GE(smallest, 4u);
  // The largest zone must hold at least three times the rooms of the smallest.
  EXPECT_GE(largest, 3 * smallest) << "zone sizes vary";
}

TEST_F(LargeWorld, ExitsLeadToRoomsTheWayTheyPoint) {
  // Offsets by direction index; y grows southward, so north is (0,-1) and southeast is (1,1).
  static constexpr int kDx[] = {0, 1, 0, -1, 0, 0, 1, 1, -1, -1};
  static constexpr int kDy[] = {-1, 0, 1, 0, 0, 0, -1, 1, 1, -1};
  std::size_t twoWay = 0, oneWay = 0, closed = 0, locked = 0, crossZone = 0, crossZoneAligned = 0;
  for (const auto& [vnum, room] : world_->rooms()) {
    for (Direction d : kAllDirections) {
      const auto& exit = room.exit(d);
      if (!exit) continue;
      const Room* there = world_->room(exit->to);
      ASSERT_NE(there, nullptr) << vnum << " " << name(d);
      const auto& back = there->exit(reverse(d));
      (back && back->to == vnum ? twoWay : oneWay)++;
      if (exit->door) (exit->door->state == DoorState::Locked ? locked : closed)++;
      const int i = static_cast<int>(index(d));
      if (there->zone == room.zone) {
        // Inside a zone, up and down change the floor by exactly one and keep x and y; every other
        // direction keeps the floor and moves by its offset.
        EXPECT_EQ(there->floor - room.floor, d == Direction::Up ? 1 : d == Direction::Down ? -1 : 0) << vnum;
        if (d != Direction::Up && d != Direction::Down) {
          EXPECT_EQ(there->x, room.x + kDx[i]) << vnum << " " << name(d);
          EXPECT_EQ(there->y, room.y + kDy[i]) << vnum << " " << name(d);
        } else {
          EXPECT_EQ(there->x, room.x);
          EXPECT_EQ(there->y, room.y);
        }
      } else {
        ++crossZone;
        // The room leaving a zone eastwards is on that zone's eastern edge, and so on.
        bool edge = true;
        for (auto it = world_->rooms().lower_bound(world_->zone(room.zone)->low);
             it != world_->rooms().end() && it->first <= world_->zone(room.zone)->high; ++it)
          if (it->second.floor == room.floor &&
              it->second.x * kDx[i] + it->second.y * kDy[i] > room.x * kDx[i] + room.y * kDy[i])
            edge = false;
        crossZoneAligned += edge ? 1 : 0;
      }
    }
  }
  // Exits must be mostly two-way, and the world must still contain some one-way exits, some closed
  // and some locked doors, and more than one cross-zone exit per zone on average.
  EXPECT_GT(twoWay, 10 * oneWay);
  EXPECT_GT(oneWay, 0u);
  EXPECT_GT(closed, 0u);
  EXPECT_GT(locked, 0u);
  EXPECT_GT(crossZone, 400u);
  EXPECT_EQ(crossZoneAligned, crossZone);
}

TEST_F(LargeWorld, MostZonesCanBeWalkedToFromTheStart) {
  // A breadth-first walk over exits from the start room collects the zone of every room it
  // reaches.
  std::unordered_set<int> seen{world_->startRoom()};
  std::deque<int> todo{world_->startRoom()};
  std::set<int> zones;
  while (!todo.empty()) {
    const Room* room = world_->room(todo.front());
    todo.pop_front();
    zones.insert(room->zone);
    for (const auto& exit : room->exits)
      if (exit && seen.insert(exit->to).second) todo.push_back(exit->to);
  }
  // At least 340 of the 400 zones must be reachable, but not all of them.
  EXPECT_GE(zones.size(), 400u * 85 / 100);
  EXPECT_LT(zones.size(), 400u) << "some zones stand apart";
}

TEST_F(LargeWorld, HasTownsShelfHiddenZonesFloorsAndDeathTraps) {
  int towns = 0, shelves = 0, hidden = 0, multiFloor = 0, traps = 0;
  for (const auto& [number, zone] : world_->zones()) {
    // value() gives a default when a key is missing, so zones without these keys count as no.
    towns += zone.info.value("town", false) ? 1 : 0;
    shelves += zone.info.value("place", "") == "shelf" ? 1 : 0;
    hidden += zone.codexHidden ? 1 : 0;
    multiFloor += zone.floors.size() >= 2 ? 1 : 0;
    if (!zone.info.value("town", false)) {
      // Every zone that is not a town must give a [low, high] level range with low no greater than
      // high.
      ASSERT_TRUE(zone.info["levels"].is_array()) << number;
      EXPECT_LE(zone.info["levels"][0].get<int>(), zone.info["levels"][1].get<int>()) << number;
    }
  }
  for (const auto& [vnum, room] : world_->rooms()) traps += room.deathtrap ? 1 : 0;
  EXPECT_GE(towns, 3);
  EXPECT_EQ(shelves, 1);
  EXPECT_GE(hidden, 2);
  EXPECT_GE(multiFloor, 40);
  // Between one death trap per 400 rooms and one per 100: 62 to 250 traps for 25000 rooms.
  EXPECT_GE(traps, 25000 / 400);
  EXPECT_LE(traps, 25000 / 100);
}

TEST_F(LargeWorld, CreaturesItemsShopsAndPlacesFitTogether) {
  std::unordered_set<int> mobs;
  for (const Mobile& m : world_->mobiles()) {
    mobs.insert(m.vnum);
    EXPECT_GE(m.level, 1);
  }
  EXPECT_GE(world_->mobiles().size(), 4000u);
  std::set<std::string> hows;
  for (const ItemProto& item : world_->items())
    for (const ItemSource& s : item.sources) hows.insert(s.how);
  // The generated source kinds must be exactly these five.
  EXPECT_EQ(hows, (std::set<std::string>{"worn", "carried", "death", "room", "inside"}));
  EXPECT_GE(world_->shops().size(), 9u);
  for (const Shop& shop : world_->shops()) {
    // Every shop keeper must be a generated creature, and every shop must sell something.
    EXPECT_TRUE(mobs.count(shop.keeper));
    EXPECT_FALSE(shop.sells.empty());
  }
  std::set<std::string> kinds;
  for (const Place& p : world_->places()) kinds.insert(p.kind);
  for (const char* kind : {"bank", "reception", "guild", "healer", "post", "shop"}) EXPECT_TRUE(kinds.count(kind)) << kind;

  // The public export leaves the hidden zones out.
  const json zones = json::parse(exported_->files.at("zones.json"));
  std::size_t shown = 0;
  for (const auto& [number, zone] : world_->zones()) shown += zone.codexHidden ? 0 : 1;
  EXPECT_EQ(zones.size(), shown);
  EXPECT_LT(shown, 400u);
}

}  // namespace
}  // namespace kestrel::engine::world
