// The game world: zones, rooms with their exits and doors, creatures standing
// in rooms, item prototypes with where they load, shops, notable places and
// help entries. Loaded from JSON files (or generated); door states change at
// run time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "world/direction.h"

namespace kestrel::engine::world {

class WorldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DoorState { Open, Closed, Locked };

std::string_view doorStateName(DoorState s);  // "open", "closed", "locked"

struct Door {
  std::string name;                   // "gate"
  std::vector<std::string> keywords;  // words that name it, lower case
  DoorState state = DoorState::Closed;
};

struct Exit {
  int to = 0;
  std::optional<Door> door;
};

// Sector names a room may use; a room's sector number is its position here.
const std::vector<std::string>& sectorNames();

struct Room {
  int vnum = 0;
  int zone = 0;
  std::string name;
  std::string description;
  std::string sector;  // one of sectorNames()
  std::array<std::optional<Exit>, kDirectionCount> exits;
  // Grid cell inside the zone (y grows southwards) and level: 0 ground,
  // positive up, negative down.
  int x = 0;
  int y = 0;
  int floor = 0;
  bool deathtrap = false;  // entering it is fatal

  const std::optional<Exit>& exit(Direction d) const { return exits[index(d)]; }
};

struct Mobile {
  int vnum = 0;
  std::string name;                   // "the town crier"
  std::vector<std::string> keywords;  // lower case; the first one targets it
  std::string roomText;               // the line shown in the room
  std::string description;            // shown by "look <mobile>"
  int level = 1;
  int hp = 0;                         // hit points; 0: cannot be fought
  int gold = -1;                      // coins it drops when slain; -1: 3 per level
  std::string attack = "bite";        // the word of its blows
  int room = 0;
  std::vector<std::string> emotes;    // "rings a brass bell."
  int zone = 0;                       // the zone that defines it
  std::string mythicHint;             // a hidden treasure it guards; "" for none
};

// Where an item prototype loads: "worn", "carried" or "death" (by the
// creature `vnum`), "room" (lying in room `vnum`), "inside" (in the container
// item `vnum`). Shops add "shop" sources of their own.
struct ItemSource {
  std::string how;
  int vnum = 0;
};

struct ItemApply {
  std::string stat;  // "STR", "HITROLL", ...
  int by = 0;
};

struct ItemProto {
  int vnum = 0;
  int zone = 0;
  std::string name;
  std::vector<std::string> keywords;
  std::string type;                // "WEAPON", "ARMOR", "CONTAINER", ...
  std::vector<std::string> wear;   // "TAKE", "BODY", "WIELD", ...
  std::vector<std::string> flags;  // "GLOW", "NOMAGE", ...
  std::vector<std::string> flags2;
  std::vector<ItemApply> applies;
  std::vector<std::string> spells;
  std::vector<int> values;         // five type-dependent numbers
  int level = 0;
  int weight = 0;
  int cost = 0;
  int rent = 0;
  bool forged = false;             // a base item whose stats are rolled when it drops
  std::vector<ItemSource> sources;
};

struct Shop {
  int keeper = 0;  // creature number
  int room = 0;
  std::vector<int> sells;
  int zone = 0;
};

// Key location kinds: bank, vault, reception, blacksmith, guild, healer,
// luthier, post, shop, pets, donation, healing, gateway, board.
const std::vector<std::string>& placeKinds();

struct Place {
  int room = 0;
  std::string kind;
  std::string label;
};

struct Zone {
  int number = 0;
  std::string name;
  std::string description;
  int low = 0;   // room, creature and item numbers of the zone run low..high
  int high = 0;
  nlohmann::json info;       // map information (levels, town, about, place, artwork, bosses, forge); null for none
  bool codexHidden = false;  // left out of the public world export
  std::vector<int> floors;   // floor numbers its rooms use, ascending
};

struct ExportFiles;

struct HelpEntry {
  std::vector<std::string> keywords;  // lower case
  std::string title;
  std::string text;
  std::vector<std::string> related;  // other topics, offered as help links
};

class World {
 public:
  // Reads <dir>/world.json and the zone and help files it names.
  static World load(const std::filesystem::path& dir);
  // One JSON file; throws WorldError naming the file when it cannot be read or parsed.
  static nlohmann::json readFile(const std::filesystem::path& path);

  // Builds a world from already parsed documents; `zones` pairs a label used
  // in error messages (the file name) with the zone document.
  static World fromDocuments(const nlohmann::json& index,
                             const std::vector<std::pair<std::string, nlohmann::json>>& zones,
                             const nlohmann::json& help);

  const std::string& name() const { return name_; }
  int startRoom() const { return startRoom_; }
  const std::string& greeting() const { return greeting_; }

  const Room* room(int vnum) const;
  const Zone* zone(int number) const;
  const std::map<int, Room>& rooms() const { return rooms_; }
  const std::map<int, Zone>& zones() const { return zones_; }
  const std::vector<Mobile>& mobiles() const { return mobiles_; }
  std::vector<const Mobile*> mobilesIn(int room) const;
  const std::vector<ItemProto>& items() const { return items_; }
  const std::vector<Shop>& shops() const { return shops_; }
  const std::vector<Place>& places() const { return places_; }
  // The zone whose number range holds `vnum`; nullptr when none does.
  const Zone* zoneOf(int vnum) const;

  // Counts changes to the data the world export is made from (not door
  // states). Code that edits rooms, zones, creatures or items calls
  // markChanged() so the next export is rendered afresh.
  std::uint64_t dataRevision() const { return dataRevision_; }
  void markChanged();
  // Replaces a zone's map information (marking the data changed when it
  // differs). False for an unknown zone.
  bool setZoneInfo(int number, nlohmann::json info);
  // Rendered exports (index 0 public, 1 with hidden zones) of dataRevision().
  std::array<std::shared_ptr<const ExportFiles>, 2>& exportCache() const { return exportCache_; }
  const std::vector<HelpEntry>& help() const { return help_; }

  // Sets the state of the door on the exit `d` of `room` and of the matching
  // door on the way back. Returns false when there is no such door.
  bool setDoorState(int room, Direction d, DoorState state);

 private:
  void validate() const;
  void placeRooms(const std::set<int>& placed);

  std::string name_;
  int startRoom_ = 0;
  std::string greeting_;
  std::map<int, Zone> zones_;
  std::map<int, Room> rooms_;
  std::vector<Mobile> mobiles_;
  std::vector<ItemProto> items_;
  std::vector<Shop> shops_;
  std::vector<Place> places_;
  std::vector<HelpEntry> help_;
  std::uint64_t dataRevision_ = 0;
  mutable std::array<std::shared_ptr<const ExportFiles>, 2> exportCache_;
};

}  // namespace kestrel::engine::world
