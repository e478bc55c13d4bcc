/*
 * Loads the game world from JSON. load reads world.json, every zone file it lists and an optional
 * help file, then hands them to fromDocuments, which parses zones, rooms, exits, creatures, items,
 * shops, places and help entries. Each problem throws a WorldError whose text starts with the file
 * and object it concerns. After parsing, validate checks references between the parts, and
 * placeRooms gives every room a grid cell and every zone its list of floors. Later changes go
 * through setDoorState, which keeps both sides of a door alike, and setZoneInfo, which marks the
 * data changed.
 */
#include "world/world.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "text/text_util.h"

namespace kestrel::engine::world {
namespace {

using nlohmann::json;

// [[noreturn]] lets helpers such as textOrLines and parseDoorState end in a call to fail without a
// return statement.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw WorldError(where + ": " + what); }

// A value that is not an object fails with the same "missing" message, so every require helper
// also rejects non-object input.
const json& member(const json& obj, const char* key, const std::string& where) {
  if (!obj.is_object() || !obj.contains(key)) fail(where, std::string("missing \"") + key + "\"");
  return obj.at(key);
}

std::string requireString(const json& obj, const char* key, const std::string& where) {
  const json& v = member(obj, key, where);
  // An empty text is rejected like a missing one, whereas optionalString accepts empty text.
  if (!v.is_string() || v.get_ref<const std::string&>().empty())
    fail(where, std::string("\"") + key + "\" must be a non-empty text");
  return v.get<std::string>();
}

// An absent key gives an empty string, which callers such as the room sector then replace with a
// default.
std::string optionalString(const json& obj, const char* key, const std::string& where) {
  if (!obj.contains(key)) return {};
  const json& v = obj.at(key);
  if (!v.is_string()) fail(where, std::string("\"") + key + "\" must be a text");
  return v.get<std::string>();
}

int requireInt(const json& obj, const char* key, const std::string& where) {
  const json& v = member(obj, key, where);
  if (!v.is_number_integer()) fail(where, std::string("\"") + key + "\" must be a whole number");
  return v.get<int>();
}

// With lower set, each entry is ASCII lower-cased. An absent key gives an empty list, and an empty
// text inside the list fails.
std::vector<std::string> stringList(const json& obj, const char* key, const std::string& where, bool lower) {
  std::vector<std::string> out;
  if (!obj.contains(key)) return out;
  const json& v = obj.at(key);
  if (!v.is_array()) fail(where, std::string("\"") + key + "\" must be a list of texts");
  for (const json& item : v) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty())
      fail(where, std::string("\"") + key + "\" must be a list of non-empty texts");
    out.push_back(lower ? text::toLower(item.get<std::string>()) : item.get<std::string>());
  }
  return out;
}

// A text given either as one string or as a list of strings joined by newlines.
std::string textOrLines(const json& obj, const char* key, const std::string& where) {
  if (!obj.contains(key)) return {};
  const json& v = obj.at(key);
  // Example: ["A dark hall.", "It smells."] becomes "A dark hall.\nIt smells."; an empty list
  // gives an empty text, and so does an absent key.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    std::string out;
    bool first = true;
    for (const json& line : v) {
      if (!line.is_string()) fail(where, std::string("\"") + key + "\" must be a text or a list of texts");
      if (!first) out += '\n';
      first = false;
      out += line.get<std::string>();
    }
    return out;
  }
  fail(where, std::string("\"") + key + "\" must be a text or a list of texts");
}

// Only these three lower-case words are accepted; "Open" fails.
DoorState parseDoorState(const std::string& s, const std::string& where) {
  if (s == "open") return DoorState::Open;
  if (s == "closed") return DoorState::Closed;
  if (s == "locked") return DoorState::Locked;
  fail(where, "door state must be \"open\", \"closed\" or \"locked\", not \"" + s + "\"");
}

bool optionalBool(const json& obj, const char* key, const std::string& where) {
  if (!obj.contains(key)) return false;
  const json& v = obj.at(key);
  if (!v.is_boolean()) fail(where, std::string("\"") + key + "\" must be true or false");
  return v.get<bool>();
}

// The fallback applies only when the key is absent; a present value must still be a whole number.
int optionalInt(const json& obj, const char* key, int fallback, const std::string& where) {
  return obj.contains(key) ? requireInt(obj, key, where) : fallback;
}

std::vector<int> intList(const json& obj, const char* key, const std::string& where) {
  std::vector<int> out;
  if (!obj.contains(key)) return out;
  const json& v = obj.at(key);
  if (!v.is_array()) fail(where, std::string("\"") + key + "\" must be a list of whole numbers");
  for (const json& item : v) {
    if (!item.is_number_integer()) fail(where, std::string("\"") + key + "\" must be a list of whole numbers");
    out.push_back(item.get<int>());
  }
  return out;
}

// For zone 30 with the default range this gives " of zone 30 run from 3000 to 3099", appended to a
// phrase such as "room numbers".
std::string inRangeText(const Zone& zone) {
  return " of zone " + std::to_string(zone.number) + " run from " + std::to_string(zone.low) + " to " +
         std::to_string(zone.high);
}

ItemProto parseItem(const json& it, const Zone& zone, const std::string& file) {
  ItemProto item;
  // The number is read before anything else so that every later message names the item.
  item.vnum = requireInt(it, "vnum", file);
  const std::string where = file + ": item " + std::to_string(item.vnum);
  if (item.vnum < zone.low || item.vnum > zone.high) fail(where, "item numbers" + inRangeText(zone));
  item.zone = zone.number;
  item.name = requireString(it, "name", where);
  item.keywords = stringList(it, "keywords", where, true);
  // Without keywords, the item is found by the words of its name: "A Rusty Sword" gives "a",
  // "rusty" and "sword".
  if (item.keywords.empty()) item.keywords = text::splitWords(text::toLower(item.name));
  item.type = it.contains("type") ? requireString(it, "type", where) : "OTHER";
  item.wear = stringList(it, "wear", where, false);
  item.flags = stringList(it, "flags", where, false);
  item.flags2 = stringList(it, "flags2", where, false);
  if (it.contains("applies")) {
    if (!it["applies"].is_array()) fail(where, "\"applies\" must be a list");
    for (const json& a : it["applies"]) item.applies.push_back({requireString(a, "stat", where), requireInt(a, "by", where)});
  }
  item.spells = stringList(it, "spells", where, false);
  item.values = intList(it, "values", where);
  // Pads values with zeros to at least five entries, so values[0] to values[4] always exist; [7,
  // 2] becomes [7, 2, 0, 0, 0], and a longer list is kept whole.
  item.values.resize(std::max<std::size_t>(item.values.size(), 5), 0);
  item.level = optionalInt(it, "level", 0, where);
  item.weight = optionalInt(it, "weight", 0, where);
  item.cost = optionalInt(it, "cost", 0, where);
  item.rent = optionalInt(it, "rent", 0, where);
  item.forged = optionalBool(it, "forged", where);
  if (it.contains("sources")) {
    if (!it["sources"].is_array()) fail(where, "\"sources\" must be a list");
    for (const json& src : it["sources"]) {
      ItemSource source{requireString(src, "how", where), requireInt(src, "vnum", where)};
      // Only the kind of source is checked here; whether its number names an existing room, item
      // or creature is checked in validate once all zones are read.
      static const std::set<std::string> kHows{"worn", "carried", "death", "room", "inside"};
      if (!kHows.count(source.how))
        fail(where, "a source is \"worn\", \"carried\", \"death\", \"room\" or \"inside\", not \"" + source.how +
                        "\"");
      item.sources.push_back(std::move(source));
    }
  }
  return item;
}

json readJsonFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WorldError(path.string() + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  // Parsing with exceptions turned off returns a discarded value on bad input, which becomes a
  // WorldError naming the file instead of a library exception.
  json doc = json::parse(ss.str(), nullptr, false);
  if (doc.is_discarded()) throw WorldError(path.string() + ": not valid JSON");
  return doc;
}

}  // namespace

std::string_view doorStateName(DoorState s) {
  switch (s) {
    case DoorState::Open: return "open";
    case DoorState::Closed: return "closed";
    case DoorState::Locked: return "locked";
  }
  // Reached only for a value outside the three enumerators.
  return "closed";
}

nlohmann::json World::readFile(const std::filesystem::path& path) { return readJsonFile(path); }

// Zone files are read in the order world.json lists them, with names taken relative to dir;
// without a "help" key the help list is empty.
World World::load(const std::filesystem::path& dir) {
  const json index = readJsonFile(dir / "world.json");
  std::vector<std::pair<std::string, json>> zones;
  if (!index.is_object() || !index.contains("zones") || !index["zones"].is_array())
    throw WorldError("world.json: \"zones\" must be a list of file names");
  for (const json& file : index["zones"]) {
    if (!file.is_string()) throw WorldError("world.json: \"zones\" must be a list of file names");
    const std::string name = file.get<std::string>();
    zones.emplace_back(name, readJsonFile(dir / name));
  }
  json help = json::array();
  if (index.contains("help")) {
    if (!index["help"].is_string()) throw WorldError("world.json: \"help\" must be a file name");
    help = readJsonFile(dir / index["help"].get<std::string>());
  }
  return fromDocuments(index, zones, help);
}

World World::fromDocuments(const json& indexDoc, const std::vector<std::pair<std::string, json>>& zones,
                           const json& help) {
  World w;
  // Fields are checked in document order, so the first problem found stops the load with a single
  // WorldError.
  w.name_ = requireString(indexDoc, "name", "world.json");
  w.startRoom_ = requireInt(indexDoc, "start_room", "world.json");
  w.greeting_ = textOrLines(indexDoc, "greeting", "world.json");
  std::set<int> placed;  // rooms whose data gives their grid cell

  for (const auto& [file, doc] : zones) {
    Zone zone;
    zone.number = requireInt(doc, "zone", file);
    if (zone.number < 0 || zone.number > 9999) fail(file, "zone number out of range");
    zone.name = requireString(doc, "name", file);
    zone.description = optionalString(doc, "description", file);
    // A zone's range defaults to its hundred numbers: zone 30 owns 3000-3099 unless low or high
    // say otherwise.
    zone.low = optionalInt(doc, "low", zone.number * 100, file);
    zone.high = optionalInt(doc, "high", zone.number * 100 + 99, file);
    if (zone.low < 0 || zone.high < zone.low) fail(file, "\"low\"..\"high\" must be a range of numbers from 0 up");
    if (doc.contains("info")) {
      if (!doc["info"].is_object()) fail(file, "\"info\" must be an object");
      zone.info = doc["info"];
    }
    zone.codexHidden = optionalBool(doc, "codexhidden", file);
    // A copy of the zone is stored here, before its rooms are read; the local zone is still used
    // for the range checks below.
    if (!w.zones_.emplace(zone.number, zone).second) fail(file, "zone " + std::to_string(zone.number) + " defined twice");

    const json& rooms = member(doc, "rooms", file);
    if (!rooms.is_array()) fail(file, "\"rooms\" must be a list");
    for (const json& r : rooms) {
      Room room;
      room.vnum = requireInt(r, "vnum", file);
      const std::string where = file + ": room " + std::to_string(room.vnum);
      if (room.vnum < zone.low || room.vnum > zone.high) fail(where, "room numbers" + inRangeText(zone));
      room.zone = zone.number;
      room.name = requireString(r, "name", where);
      room.description = textOrLines(r, "description", where);
      room.sector = optionalString(r, "sector", where);
      if (room.sector.empty()) room.sector = "inside";
      // An absent or empty sector becomes "inside"; any value must be one of sectorNames.
      if (std::find(sectorNames().begin(), sectorNames().end(), room.sector) == sectorNames().end())
        fail(where, "\"" + room.sector + "\" is not a sector");
      // Giving any of x, y or floor makes x and y required; such rooms go into placed, so
      // placeRooms keeps their cell.
      if (r.contains("x") || r.contains("y") || r.contains("floor")) {
        room.x = requireInt(r, "x", where);
        room.y = requireInt(r, "y", where);
        room.floor = optionalInt(r, "floor", 0, where);
        placed.insert(room.vnum);
      }
      room.deathtrap = optionalBool(r, "deathtrap", where);
      if (r.contains("exits")) {
        const json& exits = r["exits"];
        if (!exits.is_object()) fail(where, "\"exits\" must be an object keyed by direction");
        for (const auto& [dirName, e] : exits.items()) {
          const auto dir = parseDirection(dirName);
          // parseDirection also accepts short forms, so the comparison with the full name rejects
          // keys such as "n"; case is ignored, so "North" passes.
          if (!dir || text::toLower(dirName) != world::name(*dir)) fail(where, "\"" + dirName + "\" is not a direction");
          const std::string exitWhere = where + ", exit " + dirName;
          Exit exit;
          exit.to = requireInt(e, "to", exitWhere);
          if (e.contains("door")) {
            const json& d = e["door"];
            Door door;
            door.name = requireString(d, "name", exitWhere + ", door");
            door.keywords = stringList(d, "keywords", exitWhere + ", door", true);
            if (door.keywords.empty()) door.keywords = text::splitWords(text::toLower(door.name));
            // The door name is read first, which fails for a non-object door before value is used;
            // an absent state means closed.
            door.state = parseDoorState(d.value("state", std::string("closed")), exitWhere + ", door");
            exit.door = std::move(door);
          }
          // Two keys naming the same direction in different case land in the same slot, and the
          // one read later replaces the earlier.
          room.exits[index(*dir)] = std::move(exit);
        }
      }
      // rooms_ spans all zones, so the same number appearing in two zone files also fails here.
      if (!w.rooms_.emplace(room.vnum, std::move(room)).second) fail(where, "room defined twice");
    }

    if (doc.contains("mobiles")) {
      if (!doc["mobiles"].is_array()) fail(file, "\"mobiles\" must be a list");
      for (const json& m : doc["mobiles"]) {
        Mobile mob;
        mob.vnum = requireInt(m, "vnum", file);
        const std::string where = file + ": mobile " + std::to_string(mob.vnum);
        mob.name = requireString(m, "name", where);
        mob.keywords = stringList(m, "keywords", where, true);
        // Unlike items and doors, creatures get no keywords from their name.
        if (mob.keywords.empty()) fail(where, "\"keywords\" must name the creature");
        mob.roomText = requireString(m, "long", where);
        mob.description = textOrLines(m, "description", where);
        mob.level = m.contains("level") ? requireInt(m, "level", where) : 1;
        mob.hp = m.contains("hp") ? requireInt(m, "hp", where) : 0;
        if (mob.hp < 0) fail(where, "\"hp\" must not be negative");
        // -1 stands for absent gold; a negative value that is given is rejected on the next line.
        mob.gold = m.contains("gold") ? requireInt(m, "gold", where) : -1;
        if (m.contains("gold") && mob.gold < 0) fail(where, "\"gold\" must not be negative");
        if (m.contains("attack")) mob.attack = requireString(m, "attack", where);
        // An absent "attack" passes only when the Mobile default is non-empty; a given value must
        // be non-empty text.
        if (mob.attack.empty()) fail(where, "\"attack\" must name the creature's blows");
        // The room may lie in any zone; validate checks that it exists.
        mob.room = requireInt(m, "room", where);
        mob.emotes = stringList(m, "emotes", where, false);
        mob.zone = zone.number;
        mob.mythicHint = optionalString(m, "mythic_hint", where);
        // The range is checked after all fields, so other errors in a creature outside the range
        // are reported first.
        if (mob.vnum < zone.low || mob.vnum > zone.high) fail(where, "creature numbers" + inRangeText(zone));
        w.mobiles_.push_back(std::move(mob));
      }
    }

    if (doc.contains("items")) {
      if (!doc["items"].is_array()) fail(file, "\"items\" must be a list");
      for (const json& it : doc["items"]) w.items_.push_back(parseItem(it, zone, file));
    }
    if (doc.contains("shops")) {
      if (!doc["shops"].is_array()) fail(file, "\"shops\" must be a list");
      for (const json& sh : doc["shops"]) {
        // Keeper, room and sold items are only read here; validate checks that each refers to
        // something that exists.
        Shop shop{requireInt(sh, "keeper", file + ": shop"), requireInt(sh, "room", file + ": shop"),
                  intList(sh, "sells", file + ": shop"), zone.number};
        w.shops_.push_back(std::move(shop));
      }
    }
    if (doc.contains("places")) {
      if (!doc["places"].is_array()) fail(file, "\"places\" must be a list");
      for (const json& pl : doc["places"]) {
        Place place{requireInt(pl, "room", file + ": place"), requireString(pl, "kind", file + ": place"),
                    requireString(pl, "label", file + ": place")};
        // A place kind must be one of placeKinds; the room is checked in validate.
        if (std::find(placeKinds().begin(), placeKinds().end(), place.kind) == placeKinds().end())
          fail(file + ": place in room " + std::to_string(place.room), "\"" + place.kind + "\" is not a kind of place");
        w.places_.push_back(std::move(place));
      }
    }
  }

  if (!help.is_array()) throw WorldError("help: must be a list of entries");
  for (const json& h : help) {
    HelpEntry entry;
    // Keywords are lower-cased, and the first one names the entry in every later message, so an
    // entry without keywords fails before its title is read.
    entry.keywords = stringList(h, "keywords", "help", true);
    if (entry.keywords.empty()) throw WorldError("help: every entry needs keywords");
    entry.title = requireString(h, "title", "help: " + entry.keywords.front());
    entry.text = textOrLines(h, "text", "help: " + entry.keywords.front());
    entry.related = stringList(h, "related", "help: " + entry.keywords.front(), true);
    w.help_.push_back(std::move(entry));
  }
  // Each related topic must equal a keyword of some entry, its own included; the search compares
  // every pair, so its cost grows with the square of the help size.
  for (const HelpEntry& entry : w.help_)
    for (const std::string& topic : entry.related) {
      bool known = false;
      for (const HelpEntry& other : w.help_)
        for (const std::string& k : other.keywords) known = known || k == topic;
      if (!known)
        throw WorldError("help: " + entry.keywords.front() + ": related topic \"" + topic + "\" is not a help keyword");
    }

  // Cross-references are checked before placement, so a world with an exit to a missing room fails
  // before any cell is computed.
  w.validate();
  w.placeRooms(placed);
  return w;
}

// Rooms without a cell of their own get one by walking the zone's exits from
// its first room (in number order): one cell per horizontal step, up and down
// change the floor. Every zone then lists the floors its rooms use.
void World::placeRooms(const std::set<int>& placed) {
  // Offsets follow the Direction order; north is y - 1, so y grows southward, and only up and down
  // change the floor.
  static constexpr int kDx[kDirectionCount] = {0, 1, 0, -1, 0, 0, 1, 1, -1, -1};
  static constexpr int kDy[kDirectionCount] = {-1, 0, 1, 0, 0, 0, -1, 1, 1, -1};
  static constexpr int kDz[kDirectionCount] = {0, 0, 0, 0, 1, -1, 0, 0, 0, 0};
  std::set<int> reached;
  // The outer loop starts a walk at every room not yet reached, so rooms that no exit leads to,
  // and separate groups within a zone, each start from their own stored cell.
  for (auto& [vnum, room] : rooms_) {
    if (reached.count(vnum)) continue;
    reached.insert(vnum);
    std::deque<int> todo{vnum};
    while (!todo.empty()) {
      const Room& from = rooms_.at(todo.front());
      todo.pop_front();
      for (Direction d : kAllDirections) {
        const auto& exit = from.exit(d);
        if (!exit) continue;
        auto it = rooms_.find(exit->to);
        // Exits that leave the zone, lead nowhere, or reach a room already reached are not
        // followed, so the first path to reach a room decides its cell.
        if (it == rooms_.end() || it->second.zone != from.zone || !reached.insert(exit->to).second) continue;
        // Rooms with their own cell keep it but are still walked through, so their neighbours are
        // placed relative to them. Example: 3001 at (0,0,0) with an east exit to unplaced 3002
        // puts 3002 at (1,0,0); an up exit from there gives (1,0,1).
        if (!placed.count(exit->to)) {
          it->second.x = from.x + kDx[index(d)];
          it->second.y = from.y + kDy[index(d)];
          it->second.floor = from.floor + kDz[index(d)];
        }
        todo.push_back(exit->to);
      }
    }
  }
  std::map<int, std::set<int>> floors;
  for (const auto& [vnum, room] : rooms_) floors[room.zone].insert(room.floor);
  for (auto& [number, zone] : zones_) {
    const std::set<int>& used = floors[number];
    // A zone without rooms still lists floor 0; otherwise its floors come out in ascending order
    // from the set.
    zone.floors = used.empty() ? std::vector<int>{0} : std::vector<int>(used.begin(), used.end());
  }
}

void World::validate() const {
  // The start room may be in any zone but must exist.
  if (!rooms_.count(startRoom_)) throw WorldError("world.json: start room " + std::to_string(startRoom_) + " does not exist");
  for (auto it = zones_.begin(); it != zones_.end(); ++it) {
    // Each zone is compared only with the next one in zones_ order: a zone 31 starting at 3050,
    // following zone 30 ending at 3099, fails.
    auto next = std::next(it);
    if (next != zones_.end() && next->second.low <= it->second.high)
      throw WorldError("zone " + std::to_string(next->first) + ": its numbers overlap those of zone " +
                       std::to_string(it->first));
  }
  std::set<int> itemVnums;
  for (const ItemProto& item : items_)
    if (!itemVnums.insert(item.vnum).second) throw WorldError("item " + std::to_string(item.vnum) + ": defined twice");
  std::set<int> mobVnums;
  for (const Mobile& m : mobiles_) {
    const std::string where = "mobile " + std::to_string(m.vnum);
    if (!mobVnums.insert(m.vnum).second) throw WorldError(where + ": defined twice");
    if (!rooms_.count(m.room)) throw WorldError(where + ": room " + std::to_string(m.room) + " does not exist");
  }
  for (const ItemProto& item : items_)
    for (const ItemSource& source : item.sources) {
      // A "room" source names a room, "inside" names an item, and "worn", "carried" and "death"
      // name a creature.
      const bool known = source.how == "room"     ? rooms_.count(source.vnum) > 0
                         : source.how == "inside" ? itemVnums.count(source.vnum) > 0
                                                  : mobVnums.count(source.vnum) > 0;
      if (!known)
        throw WorldError("item " + std::to_string(item.vnum) + ": source \"" + source.how + "\" names " +
                         std::to_string(source.vnum) + ", which does not exist");
    }
  for (const Shop& shop : shops_) {
    const std::string where = "shop of creature " + std::to_string(shop.keeper);
    if (!mobVnums.count(shop.keeper)) throw WorldError(where + ": there is no such creature");
    if (!rooms_.count(shop.room)) throw WorldError(where + ": room " + std::to_string(shop.room) + " does not exist");
    for (int sold : shop.sells)
      if (!itemVnums.count(sold)) throw WorldError(where + ": sells item " + std::to_string(sold) + ", which does not exist");
  }
  for (const Place& place : places_)
    if (!rooms_.count(place.room))
      throw WorldError("place \"" + place.label + "\": room " + std::to_string(place.room) + " does not exist");
  for (const auto& [vnum, room] : rooms_) {
    for (Direction d : kAllDirections) {
      const auto& exit = room.exit(d);
      if (!exit) continue;
      const std::string where = "room " + std::to_string(vnum) + ", exit " + std::string(world::name(d));
      const Room* target = this->room(exit->to);
      if (!target) throw WorldError(where + ": leads to room " + std::to_string(exit->to) + ", which does not exist");
      const auto& back = target->exit(reverse(d));
      // Only a pair of exits that lead to each other must agree; an exit whose reverse is missing
      // or leads elsewhere is left alone.
      if (!back || back->to != vnum) continue;  // one-way passage
      if (exit->door.has_value() != back->door.has_value())
        throw WorldError(where + ": the door must be on both sides (room " + std::to_string(exit->to) + ", exit " +
                         std::string(world::name(reverse(d))) + ")");
      // Both sides must show the same door state, and setDoorState changes the two together to
      // keep it so.
      if (exit->door && exit->door->state != back->door->state)
        throw WorldError(where + ": the door is " + std::string(doorStateName(exit->door->state)) +
                         " on this side but " + std::string(doorStateName(back->door->state)) + " on the other");
    }
  }
}

// Returns nullptr for an unknown number.
const Room* World::room(int vnum) const {
  auto it = rooms_.find(vnum);
  return it == rooms_.end() ? nullptr : &it->second;
}

// Returns the first zone whose low..high range holds vnum, found by linear scan, or nullptr when
// none does.
const Zone* World::zoneOf(int vnum) const {
  for (const auto& [number, zone] : zones_)
    if (vnum >= zone.low && vnum <= zone.high) return &zone;
  return nullptr;
}

bool World::setZoneInfo(int number, nlohmann::json info) {
  auto it = zones_.find(number);
  if (it == zones_.end()) return false;
  // Storing an equal value changes nothing, so the revision moves only on a real change; false
  // means there is no zone of that number.
  if (it->second.info != info) {
    it->second.info = std::move(info);
    markChanged();
  }
  return true;
}

void World::markChanged() {
  // Each change raises the revision and empties the export cache.
  ++dataRevision_;
  exportCache_ = {};
}

const std::vector<std::string>& sectorNames() {
  // Built once, on the first call; room sectors are checked against this list.
  static const std::vector<std::string> kNames{"inside", "city",   "field",       "forest",     "hills",
                                               "mountain", "water_swim", "water_noswim", "underwater", "flying",
                                               "desert", "swamp",  "cave",        "road",       "beach",
                                               "tundra"};
  return kNames;
}

const std::vector<std::string>& placeKinds() {
  static const std::vector<std::string> kKinds{"bank",    "vault",  "reception", "blacksmith", "guild",
                                               "healer",  "luthier", "post",     "shop",       "pets",
                                               "donation", "healing", "gateway", "board"};
  return kKinds;
}

const Zone* World::zone(int number) const {
  auto it = zones_.find(number);
  return it == zones_.end() ? nullptr : &it->second;
}

std::vector<const Mobile*> World::mobilesIn(int room) const {
  std::vector<const Mobile*> out;
  // Linear scan by the room each creature was given in its data.
  for (const Mobile& m : mobiles_)
    if (m.room == room) out.push_back(&m);
  return out;
}

bool World::setDoorState(int vnum, Direction d, DoorState state) {
  auto it = rooms_.find(vnum);
  // Returns false for an unknown room or an exit without a door.
  if (it == rooms_.end()) return false;
  auto& exit = it->second.exits[index(d)];
  if (!exit || !exit->door) return false;
  // Sets this side, then the other side when the reverse exit leads back and has a door, the same
  // pairing that validate checks; the data revision is not raised here.
  exit->door->state = state;
  auto target = rooms_.find(exit->to);
  if (target != rooms_.end()) {
    auto& back = target->second.exits[index(reverse(d))];
    if (back && back->to == vnum && back->door) back->door->state = state;
  }
  return true;
}

}  // namespace kestrel::engine::world
