#include "world/world.h"

#include <fstream>
#include <set>
#include <sstream>

#include "text/text_util.h"

namespace kestrel::engine::world {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw WorldError(where + ": " + what); }

const json& member(const json& obj, const char* key, const std::string& where) {
  if (!obj.is_object() || !obj.contains(key)) fail(where, std::string("missing \"") + key + "\"");
  return obj.at(key);
}

std::string requireString(const json& obj, const char* key, const std::string& where) {
  const json& v = member(obj, key, where);
  if (!v.is_string() || v.get_ref<const std::string&>().empty())
    fail(where, std::string("\"") + key + "\" must be a non-empty text");
  return v.get<std::string>();
}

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

DoorState parseDoorState(const std::string& s, const std::string& where) {
  if (s == "open") return DoorState::Open;
  if (s == "closed") return DoorState::Closed;
  if (s == "locked") return DoorState::Locked;
  fail(where, "door state must be \"open\", \"closed\" or \"locked\", not \"" + s + "\"");
}

json readJsonFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WorldError(path.string() + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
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
  return "closed";
}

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
  w.name_ = requireString(indexDoc, "name", "world.json");
  w.startRoom_ = requireInt(indexDoc, "start_room", "world.json");
  w.greeting_ = textOrLines(indexDoc, "greeting", "world.json");

  for (const auto& [file, doc] : zones) {
    Zone zone;
    zone.number = requireInt(doc, "zone", file);
    if (zone.number < 0 || zone.number > 9999) fail(file, "zone number out of range");
    zone.name = requireString(doc, "name", file);
    zone.description = optionalString(doc, "description", file);
    if (!w.zones_.emplace(zone.number, zone).second) fail(file, "zone " + std::to_string(zone.number) + " defined twice");

    const json& rooms = member(doc, "rooms", file);
    if (!rooms.is_array()) fail(file, "\"rooms\" must be a list");
    for (const json& r : rooms) {
      Room room;
      room.vnum = requireInt(r, "vnum", file);
      const std::string where = file + ": room " + std::to_string(room.vnum);
      if (room.vnum / 100 != zone.number || room.vnum < 0)
        fail(where, "room numbers of zone " + std::to_string(zone.number) + " run from " +
                        std::to_string(zone.number * 100) + " to " + std::to_string(zone.number * 100 + 99));
      room.zone = zone.number;
      room.name = requireString(r, "name", where);
      room.description = textOrLines(r, "description", where);
      room.sector = optionalString(r, "sector", where);
      if (r.contains("exits")) {
        const json& exits = r["exits"];
        if (!exits.is_object()) fail(where, "\"exits\" must be an object keyed by direction");
        for (const auto& [dirName, e] : exits.items()) {
          const auto dir = parseDirection(dirName);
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
            door.state = parseDoorState(d.value("state", std::string("closed")), exitWhere + ", door");
            exit.door = std::move(door);
          }
          room.exits[index(*dir)] = std::move(exit);
        }
      }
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
        if (mob.keywords.empty()) fail(where, "\"keywords\" must name the creature");
        mob.roomText = requireString(m, "long", where);
        mob.description = textOrLines(m, "description", where);
        mob.level = m.contains("level") ? requireInt(m, "level", where) : 1;
        mob.hp = m.contains("hp") ? requireInt(m, "hp", where) : 0;
        if (mob.hp < 0) fail(where, "\"hp\" must not be negative");
        mob.gold = m.contains("gold") ? requireInt(m, "gold", where) : -1;
        if (m.contains("gold") && mob.gold < 0) fail(where, "\"gold\" must not be negative");
        if (m.contains("attack")) mob.attack = requireString(m, "attack", where);
        if (mob.attack.empty()) fail(where, "\"attack\" must name the creature's blows");
        mob.room = requireInt(m, "room", where);
        mob.emotes = stringList(m, "emotes", where, false);
        w.mobiles_.push_back(std::move(mob));
      }
    }
  }

  if (!help.is_array()) throw WorldError("help: must be a list of entries");
  for (const json& h : help) {
    HelpEntry entry;
    entry.keywords = stringList(h, "keywords", "help", true);
    if (entry.keywords.empty()) throw WorldError("help: every entry needs keywords");
    entry.title = requireString(h, "title", "help: " + entry.keywords.front());
    entry.text = textOrLines(h, "text", "help: " + entry.keywords.front());
    entry.related = stringList(h, "related", "help: " + entry.keywords.front(), true);
    w.help_.push_back(std::move(entry));
  }
  for (const HelpEntry& entry : w.help_)
    for (const std::string& topic : entry.related) {
      bool known = false;
      for (const HelpEntry& other : w.help_)
        for (const std::string& k : other.keywords) known = known || k == topic;
      if (!known)
        throw WorldError("help: " + entry.keywords.front() + ": related topic \"" + topic + "\" is not a help keyword");
    }

  w.validate();
  return w;
}

void World::validate() const {
  if (!rooms_.count(startRoom_)) throw WorldError("world.json: start room " + std::to_string(startRoom_) + " does not exist");
  std::set<int> mobVnums;
  for (const Mobile& m : mobiles_) {
    const std::string where = "mobile " + std::to_string(m.vnum);
    if (!mobVnums.insert(m.vnum).second) throw WorldError(where + ": defined twice");
    if (!rooms_.count(m.room)) throw WorldError(where + ": room " + std::to_string(m.room) + " does not exist");
  }
  for (const auto& [vnum, room] : rooms_) {
    for (Direction d : kAllDirections) {
      const auto& exit = room.exit(d);
      if (!exit) continue;
      const std::string where = "room " + std::to_string(vnum) + ", exit " + std::string(world::name(d));
      const Room* target = this->room(exit->to);
      if (!target) throw WorldError(where + ": leads to room " + std::to_string(exit->to) + ", which does not exist");
      const auto& back = target->exit(reverse(d));
      if (!back || back->to != vnum) continue;  // one-way passage
      if (exit->door.has_value() != back->door.has_value())
        throw WorldError(where + ": the door must be on both sides (room " + std::to_string(exit->to) + ", exit " +
                         std::string(world::name(reverse(d))) + ")");
      if (exit->door && exit->door->state != back->door->state)
        throw WorldError(where + ": the door is " + std::string(doorStateName(exit->door->state)) +
                         " on this side but " + std::string(doorStateName(back->door->state)) + " on the other");
    }
  }
}

const Room* World::room(int vnum) const {
  auto it = rooms_.find(vnum);
  return it == rooms_.end() ? nullptr : &it->second;
}

const Zone* World::zone(int number) const {
  auto it = zones_.find(number);
  return it == zones_.end() ? nullptr : &it->second;
}

std::vector<const Mobile*> World::mobilesIn(int room) const {
  std::vector<const Mobile*> out;
  for (const Mobile& m : mobiles_)
    if (m.room == room) out.push_back(&m);
  return out;
}

bool World::setDoorState(int vnum, Direction d, DoorState state) {
  auto it = rooms_.find(vnum);
  if (it == rooms_.end()) return false;
  auto& exit = it->second.exits[index(d)];
  if (!exit || !exit->door) return false;
  exit->door->state = state;
  auto target = rooms_.find(exit->to);
  if (target != rooms_.end()) {
    auto& back = target->second.exits[index(reverse(d))];
    if (back && back->to == vnum && back->door) back->door->state = state;
  }
  return true;
}

}  // namespace kestrel::engine::world
