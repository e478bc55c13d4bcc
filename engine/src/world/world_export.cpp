/*
 * Turns a World into the JSON texts of its export. visibleParts first decides which zones are
 * shown, and from their zone numbers which rooms, creatures and items are shown. Each document
 * builder then drops records outside those sets, along with exits, sources, sales and places that
 * refer to them. The revision in meta.json is hashed from the complete rendering in both export
 * paths, so a public and a private export of the same data share it. For the same reason
 * cachedExportFiles fills the private cache slot before the public one.
 */
#include "world/world_export.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace kestrel::engine::world {
namespace {

using nlohmann::json;

// Keeps the low 53 bits of the hash, which a JSON reader holding numbers as doubles can represent
// exactly.
constexpr std::uint64_t kSafeIntegerMask = (std::uint64_t{1} << 53) - 1;

struct Visible {
  std::unordered_set<int> zones, rooms, mobs, items;
};

// Rooms, creatures and items are filtered only by the zone that defines them, so a shown zone
// brings all of its own records with it.
Visible visibleParts(const World& world, bool includeHidden) {
  Visible v;
  for (const auto& [number, zone] : world.zones())
    if (includeHidden || !zone.codexHidden) v.zones.insert(number);
  for (const auto& [vnum, room] : world.rooms())
    if (v.zones.count(room.zone)) v.rooms.insert(vnum);
  for (const Mobile& m : world.mobiles())
    if (v.zones.count(m.zone)) v.mobs.insert(m.vnum);
  for (const ItemProto& item : world.items())
    if (v.zones.count(item.zone)) v.items.insert(item.vnum);
  return v;
}

int sectorNumber(const std::string& sector) {
  const auto& names = sectorNames();
  const auto it = std::find(names.begin(), names.end(), sector);
  // A sector missing from sectorNames() is written as 0, the same as the first listed sector.
  return it == names.end() ? 0 : static_cast<int>(it - names.begin());
}

// Rooms are positional records: [vnum, name, zone index, sector, flags,
// x, y, floor, exits, reserved, deathtrap]; exits are [direction, to, door
// (0/1), reserved, door keyword]. Positions 4 and 9 of a room and 3 of an
// exit are kept at 0 for readers that expect the full length.
json worldDocument(const World& world, const Visible& v) {
  json zones = json::array();
  // Maps a zone number to its position in the exported zones array, which is what room records
  // carry instead of the number.
  std::unordered_map<int, int> zoneIndex;
  for (const auto& [number, zone] : world.zones()) {
    if (!v.zones.count(number)) continue;
    zoneIndex[number] = static_cast<int>(zones.size());
    zones.push_back({{"vnum", number}, {"name", zone.name}, {"floors", zone.floors}, {"info", zone.info}});
  }
  json rooms = json::array();
  for (const auto& [vnum, room] : world.rooms()) {
    if (!v.rooms.count(vnum)) continue;
    json exits = json::array();
    for (Direction d : kAllDirections) {
      const auto& exit = room.exit(d);
      // An exit is left out when its target room is hidden, so a public export has no exit into a
      // hidden zone.
      if (!exit || !v.rooms.count(exit->to)) continue;
      // Only the first door keyword is exported; a door without keywords gets an empty string.
      const std::string keyword = exit->door && !exit->door->keywords.empty() ? exit->door->keywords.front() : "";
      exits.push_back(json::array({static_cast<int>(index(d)), exit->to, exit->door ? 1 : 0, 0, keyword}));
    }
    // at() finds every visible room's zone, because a room is only visible when its zone number is
    // in v.zones.
    rooms.push_back(json::array({vnum, room.name, zoneIndex.at(room.zone), sectorNumber(room.sector), 0, room.x,
                                 room.y, room.floor, std::move(exits), 0, room.deathtrap}));
  }
  return {{"rooms", std::move(rooms)}, {"zones", std::move(zones)}, {"sectors", sectorNames()}};
}

json itemsDocument(const World& world, const Visible& v) {
  std::unordered_map<int, std::vector<int>> soldBy;  // item -> keepers, in shop order
  for (const Shop& shop : world.shops()) {
    // Shops use the same three visibility checks as shopsDocument, so an item never lists a keeper
    // whose shop is missing from shops.json.
    if (!v.zones.count(shop.zone) || !v.mobs.count(shop.keeper) || !v.rooms.count(shop.room)) continue;
    for (int sold : shop.sells) {
      auto& keepers = soldBy[sold];
      // A keeper is listed once per item even when several of its shops sell that item.
      if (std::find(keepers.begin(), keepers.end(), shop.keeper) == keepers.end()) keepers.push_back(shop.keeper);
    }
  }
  json items = json::array();
  for (const ItemProto& item : world.items()) {
    if (!v.items.count(item.vnum)) continue;
    json applies = json::array();
    for (const ItemApply& a : item.applies) applies.push_back({{"stat", a.stat}, {"by", a.by}});
    json sources = json::array();
    for (const ItemSource& s : item.sources) {
      // "room" sources point at rooms and "inside" sources at container items; every other kind is
      // checked against the creature set.
      const bool shown = s.how == "room" ? v.rooms.count(s.vnum) > 0
                         : s.how == "inside" ? v.items.count(s.vnum) > 0
                                             : v.mobs.count(s.vnum) > 0;
      if (shown) sources.push_back({{"how", s.how}, {"vnum", s.vnum}});
    }
    // Shop sources come after the item's own shown sources, in shop order.
    if (auto it = soldBy.find(item.vnum); it != soldBy.end())
      for (int keeper : it->second) sources.push_back({{"how", "shop"}, {"vnum", keeper}});
    json record{{"vnum", item.vnum},   {"name", item.name},     {"keywords", item.keywords},
                {"type", item.type},   {"wear", item.wear},     {"flags", item.flags},
                {"flags2", item.flags2}, {"applies", applies},  {"spells", item.spells},
                {"values", item.values}, {"level", item.level}, {"weight", item.weight},
                {"cost", item.cost},   {"rent", item.rent},     {"zone", item.zone},
                {"sources", std::move(sources)}};
    // The key appears only for forged items, so readers must treat a missing key as false.
    if (item.forged) record["forged"] = true;
    items.push_back(std::move(record));
  }
  return items;
}

json mobsDocument(const World& world, const Visible& v) {
  json mobs = json::array();
  for (const Mobile& m : world.mobiles()) {
    if (!v.mobs.count(m.vnum)) continue;
    json rooms = json::array();
    // The rooms array holds at most the creature's one room, and it is empty when that room is
    // hidden.
    if (v.rooms.count(m.room)) rooms.push_back(m.room);
    json record{{"vnum", m.vnum}, {"name", m.name}, {"keywords", m.keywords}, {"level", m.level}, {"rooms", rooms}};
    if (!m.mythicHint.empty()) record["mythic_hint"] = m.mythicHint;
    mobs.push_back(std::move(record));
  }
  return mobs;
}

json zonesDocument(const World& world, const Visible& v) {
  json zones = json::array();
  for (const auto& [number, zone] : world.zones())
    if (v.zones.count(number))
      zones.push_back({{"vnum", number}, {"name", zone.name}, {"low", zone.low}, {"high", zone.high}});
  return zones;
}

json shopsDocument(const World& world, const Visible& v) {
  json shops = json::array();
  for (const Shop& shop : world.shops()) {
    if (!v.zones.count(shop.zone) || !v.mobs.count(shop.keeper) || !v.rooms.count(shop.room)) continue;
    json sells = json::array();
    for (int sold : shop.sells)
      if (v.items.count(sold)) sells.push_back(sold);
    shops.push_back({{"keeper", shop.keeper}, {"room", shop.room}, {"sells", std::move(sells)}});
  }
  return shops;
}

json placesDocument(const World& world, const Visible& v) {
  json places = json::array();
  for (const Place& place : world.places())
    if (v.rooms.count(place.room))
      places.push_back({{"room", place.room}, {"kind", place.kind}, {"label", place.label}});
  return places;
}

// Every file but meta.json.
std::map<std::string, std::string> renderData(const World& world, bool includeHidden) {
  const Visible v = visibleParts(world, includeHidden);
  // dump() is called with no indent, so each file is compact JSON; meta.json is added later by
  // finish().
  return {{"world.json", worldDocument(world, v).dump()},   {"items.json", itemsDocument(world, v).dump()},
          {"mobs.json", mobsDocument(world, v).dump()},     {"zones.json", zonesDocument(world, v).dump()},
          {"shops.json", shopsDocument(world, v).dump()},   {"places.json", placesDocument(world, v).dump()}};
}

// FNV-1a over the complete export (hidden zones included), so both exports
// of one world carry the same revision.
std::uint64_t revisionOf(const std::map<std::string, std::string>& completeFiles) {
  std::uint64_t h = 14695981039346656037ull;
  // After each string a 0xff byte is mixed in as a separator, so that name/text splits such as
  // "ab"+"c" and "a"+"bc" hash differently.
  const auto mix = [&h](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ull;
    }
    h ^= 0xff;
    h *= 1099511628211ull;
  };
  // std::map walks file names in sorted order, so the hash does not depend on insertion order.
  for (const auto& [name, text] : completeFiles) {
    mix(name);
    mix(text);
  }
  return h & kSafeIntegerMask;
}

ExportFiles finish(std::map<std::string, std::string> files, std::uint64_t built) {
  ExportFiles out;
  out.built = built;
  out.files = std::move(files);
  out.files["meta.json"] = json{{"built", built}}.dump();
  return out;
}

}  // namespace

const std::vector<std::string>& exportFileNames() {
  static const std::vector<std::string> kNames{"meta.json",  "world.json", "items.json", "mobs.json",
                                               "zones.json", "shops.json", "places.json"};
  return kNames;
}

ExportFiles exportFiles(const World& world, bool includeHidden) {
  // The complete rendering is always made for the revision, so a public export renders the data
  // twice.
  auto complete = renderData(world, true);
  const std::uint64_t built = revisionOf(complete);
  return finish(includeHidden ? std::move(complete) : renderData(world, false), built);
}

std::shared_ptr<const ExportFiles> cachedExportFiles(const World& world, bool includeHidden) {
  auto& cache = world.exportCache();
  // An entry filled here is reused unchanged until something empties the slot. Callers holding the
  // returned shared_ptr keep their snapshot even after the slot is replaced.
  if (!cache[1]) {
    auto complete = renderData(world, true);
    const std::uint64_t built = revisionOf(complete);
    cache[1] = std::make_shared<const ExportFiles>(finish(std::move(complete), built));
  }
  if (!includeHidden && !cache[0])
    cache[0] = std::make_shared<const ExportFiles>(finish(renderData(world, false), cache[1]->built));
  return cache[includeHidden ? 1 : 0];
}

}  // namespace kestrel::engine::world
