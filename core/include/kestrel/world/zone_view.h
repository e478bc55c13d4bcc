// The zone view's drawing as data: which rooms of one floor of one zone show where, with
// their exits, doors, marks, characters and spirit-scout counts, plus the room-details
// texts of the map window. The views only draw what this produces.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/world/route.h"
#include "kestrel/world/world_model.h"

namespace kestrel::world {

inline constexpr double kCellUnits = 26.0;
inline constexpr int kMiniMapCells = 9;
inline constexpr double kScoutMaxAgeMs = 7000.0;

// A logged-in character window as the map shows it.
struct MapCharacter {
  std::string window;  // character window id
  std::string name;
  std::optional<RoomNumber> room;
  bool connected = true;
  bool immortal = false;  // level 31 and above
};

struct ScoutRoom {
  RoomNumber num = 0;
  int aggressive = 0;
  int passive = 0;
};

// The spirit scout report of the selected character's game state.
struct ScoutReport {
  bool active = false;
  RoomNumber origin = 0;
  double receivedAt = 0;  // client time, ms
  std::string source;
  std::vector<ScoutRoom> rooms;
};

// What the session side knows; the owner fills it.
struct MapSessionView {
  std::vector<MapCharacter> characters;  // logged-in character windows, in window order
  std::optional<std::size_t> selected;   // index of the walking (selected) character
  // Live door states of the selected character's current room, by short direction.
  std::map<std::string, std::string> doors;
  std::optional<ScoutReport> scout;      // of the selected character
  bool druidWithMonk = false;            // a druid with a monk companion in its status
  std::optional<RoomNumber> lastDeathRoom;     // of the selected character
  double now = 0;                        // client time, ms
};

struct ZoneViewRequest {
  int zone = 0;   // zone index
  int floor = 0;
  bool mini = false;
  std::optional<RoomNumber> picked;
  bool route = false;  // draw the route from the selected character to `picked`
  std::vector<RoomNumber> highlighted;
};

// The floor list label: "Ground level", "<n> up", "<n> down".
std::string floorLabel(int floor);

// The map.zoneView answer (see the views' contract).
Json zoneView(const WorldModel& world, const ZoneViewRequest& request, const MapSessionView& session);

// The map.room answer for a picked room, for the selected character.
Json roomDetails(const WorldModel& world, RoomNumber room, const MapSessionView& session);

// Whether any room of the model has an unknown deathtrap state.
bool deathtrapDataMissing(const WorldModel& world);

}  // namespace kestrel::world
