/*
 * Builds the JSON a map view draws: the rooms of one zone floor with their exits, door bars, zone
 * markers, character dots and scout counts, plus a details panel for one room. zoneView picks the
 * rooms and fits a grid box around them. It converts each room's cell to drawing units with
 * centreOf, then walks each shown room's exits to choose a line style. Session state decides what
 * is live: the selected connected character fixes the current room, door states and the mini map's
 * centre. A scout report counts only while it is fresh and was taken from that room. roomDetails
 * uses the same current room to offer a goto or a walking route.
 */
#include "kestrel/world/zone_view.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "kestrel/world/direction.h"
#include "kestrel/world/walk.h"

namespace kestrel::world {

namespace {

constexpr double kPi = 3.14159265358979323846;
// These are fractions of a cell or exit. A stub toward a room not on this view is 0.55 of a cell
// long. A door bar sits 0.36 of the way along the exit and a one-way arrow 0.74 along, and counts
// draw at most 5 dots.
constexpr double kAwayCells = 0.55;
constexpr double kDoorAt = 0.36;
constexpr double kArrowAt = 0.74;
constexpr int kScoutDots = 5;

struct Point {
  double x = 0;
  double y = 0;
};

// A rectangle of grid cells: x and y are its top-left cell and w and h its size in cells. An empty
// view keeps the default 3 by 3 box at -1.
struct Box {
  int x = -1;
  int y = -1;
  int w = 3;
  int h = 3;
  bool contains(const Room& room) const {
    return room.x >= x && room.x < x + w && room.y >= y && room.y < y + h;
  }
};

// Gives the centre of a room's cell relative to the box, in drawing units. For example, room x 2
// in a box at x 1 gives (2 − 1 + 0.5) = 1.5 cells.
Point centreOf(const Room& room, const Box& box) {
  return {(room.x - box.x + 0.5) * kCellUnits, (room.y - box.y + 0.5) * kCellUnits};
}

Point along(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Gives the direction of the line from a to b in degrees, used to turn door bars and arrows.
double angleOf(Point a, Point b) { return std::atan2(b.y - a.y, b.x - a.x) * 180.0 / kPi; }

// Rounds to two decimals so emitted coordinates stay short, e.g. 1.2345 gives 1.23.
double rounded(double value) { return std::round(value * 100.0) / 100.0; }

// Returns null when nothing is selected or the selection index is past the character list.
const MapCharacter* selectedCharacter(const MapSessionView& session) {
  if (!session.selected || *session.selected >= session.characters.size()) return nullptr;
  return &session.characters[*session.selected];
}

std::optional<RoomNumber> selectedRoom(const MapSessionView& session) {
  const MapCharacter* character = selectedCharacter(session);
  // A character that is not connected gives no current room, even if a room is stored for it.
  if (!character || !character->connected) return std::nullopt;
  return character->room;
}

// Only closed and locked pass through; any other recorded state reads as open. An unrecorded
// direction gives an empty string, which callers treat as no live state.
std::string doorStateOf(const MapSessionView& session, int dir) {
  auto it = session.doors.find(std::string(directionShort(dir)));
  if (it == session.doors.end()) return {};
  if (it->second == "closed" || it->second == "locked") return it->second;
  return "open";
}

struct ScoutCounts {
  int aggressive = 0;
  int passive = 0;
};

// The counts of a fresh report made from the selected character's room; nothing when
// scouting is off or the report does not apply.
struct Scouting {
  bool on = false;
  bool fresh = false;
  std::unordered_map<RoomNumber, ScoutCounts> rooms;
  double expiresIn = 0;
};

// Scouting is on when a report is active or druidWithMonk is set. Counts are fresh only when a
// report exists, was made from the current room and is no older than kScoutMaxAgeMs. Repeated
// entries for one room are summed, and negative counts add 0.
Scouting scoutingOf(const MapSessionView& session) {
  Scouting s;
  s.on = (session.scout && session.scout->active) || session.druidWithMonk;
  if (!s.on || !session.scout) return s;
  const std::optional<RoomNumber> here = selectedRoom(session);
  const double age = session.now - session.scout->receivedAt;
  if (!here || session.scout->origin != *here || age > kScoutMaxAgeMs) return s;
  s.fresh = true;
  s.expiresIn = std::max(0.0, kScoutMaxAgeMs - age);
  for (const ScoutRoom& room : session.scout->rooms) {
    ScoutCounts& counts = s.rooms[room.num];
    counts.aggressive += std::max(0, room.aggressive);
    counts.passive += std::max(0, room.passive);
  }
  return s;
}

// Empty unless the fresh report covers the room, so callers can always append the result to a
// tooltip.
std::string scoutTip(const Scouting& scouting, RoomNumber room) {
  if (!scouting.fresh) return {};
  auto it = scouting.rooms.find(room);
  if (it == scouting.rooms.end()) return {};
  return " · Spirit scout: " + std::to_string(it->second.aggressive) + " aggressive, " +
         std::to_string(it->second.passive) + " passive";
}

// For example, 7 aggressive and 0 passive give 5 aggressive dots with "+2" and no passive dots.
// The text "0" appears only when both counts are zero.
Json countEntry(Point at, const ScoutCounts& counts) {
  auto extra = [](int n) { return n > kScoutDots ? "+" + std::to_string(n - kScoutDots) : std::string(); };
  return {{"x", rounded(at.x)},
          {"y", rounded(at.y)},
          {"aggressive", counts.aggressive},
          {"passive", counts.passive},
          {"aggressiveDots", std::min(counts.aggressive, kScoutDots)},
          {"passiveDots", std::min(counts.passive, kScoutDots)},
          {"aggressiveExtra", extra(counts.aggressive)},
          {"passiveExtra", extra(counts.passive)},
          {"text", counts.aggressive == 0 && counts.passive == 0 ? "0" : ""}};
}

std::string stepsText(std::size_t steps) { return std::to_string(steps) + (steps == 1 ? " step" : " steps"); }

}  // namespace

// For example, 2 gives "2 up" and -1 gives "1 down".
std::string floorLabel(int floor) {
  if (floor == 0) return "Ground level";
  if (floor > 0) return std::to_string(floor) + " up";
  return std::to_string(-floor) + " down";
}

// True as soon as any room lacks deathtrap data; it scans every room on each call.
bool deathtrapDataMissing(const WorldModel& world) {
  for (const Room& room : world.rooms())
    if (!room.deathtrap.has_value()) return true;
  return false;
}

Json zoneView(const WorldModel& world, const ZoneViewRequest& request, const MapSessionView& session) {
  int zoneIndex = request.zone;
  int floor = request.floor;
  const std::optional<RoomNumber> here = selectedRoom(session);
  const Room* hereRoom = here ? world.room(*here) : nullptr;

  Json out;
  std::optional<std::string> emptyText;
  Box box;
  // The mini map ignores the requested zone and floor and centres a kMiniMapCells square on the
  // current room. Without a known current room it keeps the requested zone, shows no rooms and
  // sets emptyText.
  if (request.mini) {
    if (!here) emptyText = "Your position shows here once you are in the game.";
    else if (!hereRoom) emptyText = "This room is not on the map.";
    if (hereRoom) {
      zoneIndex = hereRoom->zone;
      floor = hereRoom->floor;
      box = {hereRoom->x - kMiniMapCells / 2, hereRoom->y - kMiniMapCells / 2, kMiniMapCells, kMiniMapCells};
    }
  }
  const Zone* zone = world.zone(zoneIndex);

  // The rooms shown, and the box around them.
  std::vector<const Room*> shown;
  if (zone && (!request.mini || hereRoom)) {
    for (std::uint32_t index : world.roomsOfZone(zoneIndex)) {
      const Room& room = world.rooms()[index];
      if (room.floor != floor) continue;
      if (request.mini && !box.contains(room)) continue;
      shown.push_back(&room);
    }
  }
  // The full view fits the box to the shown rooms with one empty cell on each side. For example,
  // rooms spanning x 2 to 5 give box x 1 and width 6.
  if (!request.mini && !shown.empty()) {
    int x0 = shown.front()->x, x1 = x0, y0 = shown.front()->y, y1 = y0;
    for (const Room* room : shown) {
      x0 = std::min(x0, room->x);
      x1 = std::max(x1, room->x);
      y0 = std::min(y0, room->y);
      y1 = std::max(y1, room->y);
    }
    box = {x0 - 1, y0 - 1, x1 - x0 + 3, y1 - y0 + 3};
  }
  // onView decides whether an exit's target gets a full line on this view or only a stub.
  std::unordered_set<RoomNumber> onView;
  for (const Room* room : shown) onView.insert(room->vnum);

  // Rooms on the route to the picked room.
  std::unordered_set<RoomNumber> walked;
  // The route is marked only when it is asked for, a room is picked and the current room is known.
  // If no route is found, nothing is marked.
  if (request.route && request.picked && here) {
    if (auto route = findRoute(world, *here, *request.picked))
      for (RoomNumber room : routeRooms(world, *here, *route)) walked.insert(room);
  }
  const std::unordered_set<RoomNumber> highlighted(request.highlighted.begin(), request.highlighted.end());
  const Scouting scouting = scoutingOf(session);

  Json floors = Json::array();
  if (zone) {
    // Floors are listed top first with duplicates removed.
    std::vector<int> list = zone->floors;
    std::sort(list.begin(), list.end(), std::greater<int>());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (int f : list) floors.push_back({{"floor", f}, {"label", floorLabel(f)}});
  }

  Json rooms = Json::array();
  Json exits = Json::array();
  Json counts = Json::array();
  for (const Room* room : shown) {
    const Point c = centreOf(*room, box);
    // The up and down flags are sent as false below whenever the room has a mark.
    bool up = false, down = false;
    for (const Exit& exit : room->exits) {
      up |= exit.dir == kUp;
      down |= exit.dir == kDown;
    }
    std::string mark;
    // A known deathtrap outranks the last-death mark, so the last-death mark appears only on a
    // room not flagged as a deathtrap.
    if (room->deathtrap.value_or(false)) mark = "!";
    else if (session.lastDeathRoom && *session.lastDeathRoom == room->vnum) mark = "☠";
    std::string tooltip = room->name;
    if (!room->deathtrap.has_value()) tooltip += " · Hazard data unavailable";
    else if (*room->deathtrap) tooltip += " · Deathtrap";
    if (mark == "☠") tooltip += " · Where you last died";
    tooltip += scoutTip(scouting, room->vnum);
    // An unknown flag is sent as null rather than false, keeping missing data distinct from a room
    // known to be safe.
    Json deathtrap = room->deathtrap.has_value() ? Json(*room->deathtrap) : Json(nullptr);
    rooms.push_back({{"vnum", room->vnum},
                     {"x", rounded(c.x)},
                     {"y", rounded(c.y)},
                     {"sector", std::string(world.sectorName(room->sector))},
                     {"deathtrap", std::move(deathtrap)},
                     {"here", here && *here == room->vnum},
                     {"walked", walked.count(room->vnum) > 0},
                     {"picked", request.picked && *request.picked == room->vnum},
                     {"highlighted", highlighted.count(room->vnum) > 0},
                     {"mark", mark},
                     {"up", mark.empty() && up},
                     {"down", mark.empty() && down},
                     {"tooltip", tooltip}});
    if (scouting.fresh)
      if (auto it = scouting.rooms.find(room->vnum); it != scouting.rooms.end()) counts.push_back(countEntry(c, it->second));

    // Live door states are read only for the current room, because the session's door list is
    // keyed by direction alone.
    const bool live = here && *here == room->vnum;
    for (const Exit& exit : room->exits) {
      if (!isValidDirection(exit.dir)) continue;
      // Vertical exits draw no line. They only place the target room's scout count 8 units right
      // of this room's centre, 14 units above for up and 14 below for down.
      if (isVertical(exit.dir)) {
        if (!scouting.fresh) continue;
        auto it = scouting.rooms.find(exit.to);
        if (it == scouting.rooms.end()) continue;
        counts.push_back(countEntry({c.x + 8, c.y + (exit.dir == kUp ? -14 : 14)}, it->second));
        continue;
      }
      const Room* target = world.room(exit.to);
      const bool onThisView = target && onView.count(target->vnum) > 0;
      const auto [sx, sy] = planeVector(exit.dir);
      // A target off this view gets a short stub in the exit's grid direction instead of a line to
      // its centre.
      const Point end = onThisView ? centreOf(*target, box)
                                   : Point{c.x + sx * kAwayCells * kCellUnits, c.y + sy * kAwayCells * kCellUnits};
      const double angle = angleOf(c, end);
      Json entry{{"from", room->vnum}, {"dir", exit.dir}, {"x1", rounded(c.x)}, {"y1", rounded(c.y)}};
      std::string tip(fullDirection(exit.dir));
      std::string style = "away";
      Point drawnEnd = end;
      if (onThisView) {
        bool returns = false;
        for (const Exit& back : target->exits)
          returns |= back.dir == reverseDirection(exit.dir) && back.to == room->vnum;
        // A two-way exit is drawn only to the midpoint, because the target room draws the other
        // half from its own return exit. A one-way line runs the whole way and gets an arrow.
        if (returns) {
          style = "two-way";
          drawnEnd = along(c, end, 0.5);
        } else {
          style = "one-way";
          tip += ": no opposite-direction return";
          const Point arrow = along(c, end, kArrowAt);
          entry["arrow"] = {{"x", rounded(arrow.x)}, {"y", rounded(arrow.y)}, {"angle", rounded(angle)}};
        }
      }
      entry["x2"] = rounded(drawnEnd.x);
      entry["y2"] = rounded(drawnEnd.y);
      entry["style"] = style;
      const std::string liveState = live ? doorStateOf(session, exit.dir) : std::string();
      if (exit.door || !liveState.empty()) {
        // The bar is placed along the full distance to end, not the shortened drawn end, so on a
        // two-way exit it still falls within the drawn half.
        const Point bar = along(c, end, kDoorAt);
        entry["door"] = {{"x", rounded(bar.x)},
                         {"y", rounded(bar.y)},
                         {"angle", rounded(angle)},
                         {"state", liveState.empty() ? "static" : liveState}};
        tip += liveState.empty() ? "; door (exported location)" : "; door " + liveState + " (current room)";
      }
      // Only rooms of the shown zone are on this view, so a target in another zone always sits at
      // a stub's end. The marker records that target's zone, floor and room.
      if (target && target->zone != zoneIndex)
        entry["zoneMarker"] = {{"x", rounded(end.x)},
                               {"y", rounded(end.y)},
                               {"zone", target->zone},
                               {"floor", target->floor},
                               {"room", target->vnum}};
      tip += scoutTip(scouting, exit.to);
      entry["tooltip"] = tip;
      exits.push_back(std::move(entry));
    }
  }

  // Character dots: the walking character larger, the others alternately 6 units left
  // and right of their room's centre.
  Json characters = Json::array();
  int others = 0;
  for (std::size_t i = 0; i < session.characters.size(); ++i) {
    const MapCharacter& character = session.characters[i];
    // Characters whose room is not on this view are skipped, which also guarantees world.room
    // below finds the room.
    if (!character.connected || !character.room || !onView.count(*character.room)) continue;
    const Room* room = world.room(*character.room);
    Point at = centreOf(*room, box);
    const bool walking = session.selected && *session.selected == i;
    // The first other character is drawn 6 units left, the second 6 right, the third 6 left again,
    // while the selected one stays centred.
    if (!walking) at.x += (others++ % 2 == 0) ? -6 : 6;
    characters.push_back({{"window", character.window},
                          {"name", character.name},
                          {"x", rounded(at.x)},
                          {"y", rounded(at.y)},
                          {"walking", walking},
                          {"deathtrap", room->deathtrap.value_or(false)}});
  }

  std::string scoutStatus;
  // With no fresh report the scan is unknown. A fresh report with no rooms, or with only zero
  // counts, gets its own status.
  if (scouting.on) {
    if (!scouting.fresh) {
      scoutStatus = "Spirit scouting · scan unknown";
    } else if (scouting.rooms.empty()) {
      scoutStatus = "Spirit scouting · no open rooms";
    } else {
      bool any = false;
      for (const auto& [num, c] : scouting.rooms) any |= c.aggressive > 0 || c.passive > 0;
      scoutStatus = any ? "Spirit scouting" : "Spirit scouting · no NPCs observed";
    }
  }

  // width and height are the box size converted to drawing units.
  out = {{"zone", zoneIndex},
         {"floor", floor},
         {"floors", std::move(floors)},
         {"width", box.w * kCellUnits},
         {"height", box.h * kCellUnits},
         {"box", {{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}}},
         {"rooms", std::move(rooms)},
         {"exits", std::move(exits)},
         {"counts", std::move(counts)},
         {"characters", std::move(characters)},
         {"scoutStatus", scoutStatus},
         {"scoutExpiresIn", scouting.fresh ? Json(scouting.expiresIn) : Json(nullptr)},
         {"zoneName", zone ? zone->name : std::string()}};
  if (emptyText) out["emptyText"] = *emptyText;
  if (deathtrapDataMissing(world)) out["deathtrapNotice"] = std::string(kDeathtrapDataMissing);
  return out;
}

Json roomDetails(const WorldModel& world, RoomNumber vnum, const MapSessionView& session) {
  const Room* room = world.room(vnum);
  if (!room) return nullptr;
  const Zone* zone = world.zone(room->zone);
  std::string zoneLine = zone ? zone->name : std::string();
  const std::string_view sector = world.sectorName(room->sector);
  if (!sector.empty()) zoneLine += (zoneLine.empty() ? "" : " · ") + std::string(sector);
  // Parts are joined with " · " and empty ones dropped. For example, no zone name, sector "forest"
  // and room 3001 give "forest · #3001".
  zoneLine += (zoneLine.empty() ? "#" : " · #") + std::to_string(room->vnum);
  std::string exitsLine = "Exits: ";
  bool first = true;
  for (const Exit& exit : room->exits) {
    if (!isValidDirection(exit.dir)) continue;
    exitsLine += (first ? "" : ", ") + std::string(fullDirection(exit.dir)) + (exit.door ? " (door)" : "");
    first = false;
  }
  // Exits with invalid directions are left out, so a room with only such exits reads "none".
  if (first) exitsLine += "none";

  const bool deathtrap = room->deathtrap.value_or(false);
  Json out{{"vnum", room->vnum},
           {"name", room->name},
           {"zoneLine", zoneLine},
           {"exitsLine", exitsLine},
           {"deathtrap", deathtrap}};
  if (deathtrap) out["deathtrapText"] = "⚠ Deathtrap. Walking into this room is blocked.";

  const MapCharacter* character = selectedCharacter(session);
  const std::optional<RoomNumber> here = selectedRoom(session);
  if (!character || !here) {
    out["message"] = "Log a character in to walk here.";
    return out;
  }
  // The goto offer is added before the checks below, so it stays in the result even when walking
  // is refused.
  if (character->immortal && *here != room->vnum)
    out["goto"] = {{"label", "Go to this room (goto " + std::to_string(room->vnum) + ")"},
                   {"command", "goto " + std::to_string(room->vnum)},
                   {"note", character->name + " is an immortal, so this uses the goto command."}};
  const Room* from = world.room(*here);
  // If either the target or the current room lacks deathtrap data, no route is attempted and the
  // missing-data notice is returned instead.
  if (!room->deathtrap.has_value() || (from && !from->deathtrap.has_value())) {
    out["message"] = std::string(kDeathtrapDataMissing);
    return out;
  }
  if (*here == room->vnum) {
    out["message"] = character->name + " is here.";
    return out;
  }
  const std::optional<Route> route = findRoute(world, *here, room->vnum);
  const auto commands = route ? walkCommands(world, *here, *route) : std::nullopt;
  // A missing route and commands that cannot be produced both give the same refusal.
  if (!route || route->empty() || !commands) {
    out["message"] = "No safe walking route from " + character->name + "'s room.";
    return out;
  }
  out["route"] = {{"steps", route->size()},
                  {"summary", stepsText(route->size()) + ": " + routeText(*route)},
                  {"walkLabel", "Walk " + character->name + " there"},
                  {"commands", *commands},
                  {"note", "Closed doors on the way are opened. The walk stops at a locked door, or if something "
                           "blocks the way."}};
  return out;
}

}  // namespace kestrel::world
