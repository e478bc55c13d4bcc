// The game world: zones, rooms with their exits and doors, creatures standing
// in rooms, and help entries. Loaded from JSON files; door states change at
// run time.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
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

struct Room {
  int vnum = 0;
  int zone = 0;
  std::string name;
  std::string description;
  std::string sector;
  std::array<std::optional<Exit>, kDirectionCount> exits;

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
};

struct Zone {
  int number = 0;
  std::string name;
  std::string description;
};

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
  const std::vector<HelpEntry>& help() const { return help_; }

  // Sets the state of the door on the exit `d` of `room` and of the matching
  // door on the way back. Returns false when there is no such door.
  bool setDoorState(int room, Direction d, DoorState state);

 private:
  void validate() const;

  std::string name_;
  int startRoom_ = 0;
  std::string greeting_;
  std::map<int, Zone> zones_;
  std::map<int, Room> rooms_;
  std::vector<Mobile> mobiles_;
  std::vector<HelpEntry> help_;
};

}  // namespace kestrel::engine::world
