/*
 * Checks zoneView and roomDetails. zoneView turns one floor of a zone in a WorldModel, plus a
 * MapSessionView, into the JSON the map draws from; roomDetails builds the texts and walking route
 * for one picked room. All tests share the world() fixture, loaded once, and session(), which
 * places four characters with Ann selected; find and exitOf pull entries out of the resulting
 * arrays. View positions are pixels: each grid cell is 26 wide and a room sits at its centre, 13
 * in.
 */
#include "kestrel/world/zone_view.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::world {
namespace {

// Zone 0 "Town", floors 0 and 1; zone 1 "Forest".
//   floor 0:  1 (0,0) -e(door "gate")-> 2 (1,0), and back;  2 -s-> 3 (1,1) without a way back;
//             4 (0,1) a deathtrap;  3 -e-> 10 in the Forest;  2 -u-> 5 on floor 1.
//   room 11 in the Forest has unknown deathtrap data.
std::shared_ptr<const WorldModel> world() {
  // Being static, the world loads on first use and every test shares it. Room records are number,
  // name, zone, sector, an unchecked slot, x, y, floor, exits, another slot, then deathtrap. Exit
  // directions run 0 north, 1 east, 2 south, 3 west, 4 up and 5 down, with y growing southwards.
  static auto model = WorldModel::load(R"({
    "zones": [{"vnum": 30, "name": "Town", "floors": [0, 1]}, {"vnum": 31, "name": "Forest"}],
    "sectors": ["inside", "city", "forest"],
    "rooms": [
      [1, "Gate", 0, 1, 0, 0, 0, 0, [[1, 2, 1, 0, "gate"], [2, 4]], 0, false],
      [2, "Square", 0, 1, 0, 1, 0, 0, [[3, 1, 1, 0, "gate"], [2, 3], [4, 5]], 0, false],
      [3, "Lane", 0, 1, 0, 1, 1, 0, [[1, 10]], 0, false],
      [4, "Well", 0, 1, 0, 0, 1, 0, [[0, 1]], 0, true],
      [5, "Loft", 0, 0, 0, 0, 0, 1, [[5, 2]], 0, false],
      [10, "Edge", 1, 2, 0, 0, 0, 0, [[3, 3], [1, 11]], 0, false],
      [11, "Thicket", 1, 2, 0, 1, 0, 0, [[3, 10]]]
    ]})", {});
  EXPECT_TRUE(model.ok) << model.error;
  return model.value;
}

// Each character gives window, name and room, then two flags. Ann's room is the parameter, Bob
// shares the square, and Cid and Dee stand in the gate, Dee with her first flag off. selected 0
// makes Ann the character the views work from.
MapSessionView session(RoomNumber here = 2) {
  MapSessionView s;
  s.characters = {{"w1", "Ann", here, true, false}, {"w2", "Bob", 2, true, false}, {"w3", "Cid", 1, true, false},
                  {"w4", "Dee", 1, false, false}};
  s.selected = 0;
  // This is the clock that the scout tests measure receivedAt against.
  s.now = 100000;
  return s;
}

// Entries without the key compare as JSON null.
const Json* find(const Json& list, const std::string& key, const Json& value) {
  for (const Json& entry : list)
    if (entry.value(key, Json()) == value) return &entry;
  return nullptr;
}
const Json* exitOf(const Json& view, RoomNumber from, int dir) {
  for (const Json& exit : view["exits"])
    if (exit["from"] == from && exit["dir"] == dir) return &exit;
  return nullptr;
}

TEST(ZoneView, BoxRoomsAndMarks) {
  MapSessionView s = session();
  s.lastDeathRoom = 1;
  ZoneViewRequest request{.zone = 0, .floor = 0, .picked = 3, .route = true, .highlighted = {4}};
  const Json view = zoneView(*world(), request, s);
  // The box is the floor's rooms, x and y 0 to 1, padded by one cell on each side. That gives x -1
  // and a width of 4 cells, or 104 pixels. The gate at (0,0) then lands at (0+1)*26+13 = 39.
  EXPECT_EQ(view["box"], Json::parse(R"({"x": -1, "y": -1, "w": 4, "h": 4})"));
  EXPECT_EQ(view["width"], 104);
  EXPECT_EQ(view["rooms"].size(), 4u);  // the loft is on another floor
  const Json& gate = *find(view["rooms"], "vnum", 1);
  EXPECT_EQ(gate["x"], 39);
  EXPECT_EQ(gate["y"], 39);
  EXPECT_EQ(gate["mark"], "☠");
  EXPECT_EQ(gate["tooltip"], "Gate · Where you last died");
  const Json& square = *find(view["rooms"], "vnum", 2);
  EXPECT_TRUE(square["here"]);
  // The route from Ann's square to the picked lane marks both rooms walked, but not the gate.
  EXPECT_TRUE(square["walked"]);
  EXPECT_TRUE(square["up"]);
  EXPECT_EQ(square["sector"], "city");
  const Json& lane = *find(view["rooms"], "vnum", 3);
  EXPECT_TRUE(lane["picked"]);
  EXPECT_TRUE(lane["walked"]);
  EXPECT_FALSE(gate["walked"]);
  const Json& well = *find(view["rooms"], "vnum", 4);
  EXPECT_EQ(well["mark"], "!");
  EXPECT_EQ(well["tooltip"], "Well · Deathtrap");
  EXPECT_TRUE(well["highlighted"]);
  // Floors are listed top first. Every zone 0 room carries a deathtrap value; of the fixture's
  // rooms, only Thicket lacks one.
  EXPECT_EQ(view["floors"], Json::parse(R"([{"floor": 1, "label": "1 up"}, {"floor": 0, "label": "Ground level"}])"));
  EXPECT_EQ(view["zoneName"], "Town");
  EXPECT_EQ(view["deathtrapNotice"],
            "Refresh the map from an updated game export before walking: deathtrap data is missing.");

  const Json forest = zoneView(*world(), {.zone = 1, .floor = 0}, s);
  EXPECT_EQ(find(forest["rooms"], "vnum", 11)->at("tooltip"), "Thicket · Hazard data unavailable");
  EXPECT_EQ(find(forest["rooms"], "vnum", 11)->at("deathtrap"), nullptr);
}

TEST(ZoneView, ExitsHalvesOneWayAwayAndDoors) {
  const Json view = zoneView(*world(), {.zone = 0, .floor = 0}, session());
  const Json& east = *exitOf(view, 1, 1);  // two-way: to the midpoint
  EXPECT_EQ(east["style"], "two-way");
  // 52 is the midpoint of 39 and 65. The door is drawn 0.36 of a cell from the start: 39 + 0.36 ×
  // 26 = 48.36.
  EXPECT_EQ(east["x2"], 52);
  EXPECT_EQ(east["door"]["x"], 48.36);
  EXPECT_EQ(east["door"]["state"], "static");
  EXPECT_EQ(east["tooltip"], "east; door (exported location)");
  const Json& south = *exitOf(view, 2, 2);  // one-way: full length, arrow at 0.74
  EXPECT_EQ(south["style"], "one-way");
  EXPECT_EQ(south["y2"], 65);
  // 39 + 0.74 × 26 = 58.24, and 90 is the angle for south.
  EXPECT_EQ(south["arrow"]["y"], 58.24);
  EXPECT_EQ(south["arrow"]["angle"], 90);
  EXPECT_EQ(south["tooltip"], "south: no opposite-direction return");
  const Json& out = *exitOf(view, 3, 1);  // into the Forest
  EXPECT_EQ(out["style"], "away");
  // An exit leaving the zone runs 0.55 of a cell, 65 + 0.55 × 26 = 79.3, and its marker carries
  // the target room's zone and floor.
  EXPECT_EQ(out["x2"], 79.3);
  EXPECT_EQ(out["zoneMarker"], Json::parse(R"({"x": 79.3, "y": 65, "zone": 1, "floor": 0, "room": 10})"));
  // Up and down exits get no line; the square's up exit shows only as its "up" flag.
  EXPECT_EQ(exitOf(view, 2, 4), nullptr);  // up draws nothing
}

// Door states in s.doors are keyed by direction letter and apply only to exits of the selected
// character's room; other doors stay "static". With Ann in the square, the unrecognised "open-ish"
// is reported as "open". The gate's east door, which belongs to room 1, goes back to static.
TEST(ZoneView, LiveDoorStatesOnlyInTheSelectedCharactersRoom) {
  MapSessionView s = session(1);
  s.doors = {{"e", "locked"}};
  Json view = zoneView(*world(), {.zone = 0, .floor = 0}, s);
  EXPECT_EQ((*exitOf(view, 1, 1))["door"]["state"], "locked");
  EXPECT_EQ((*exitOf(view, 1, 1))["tooltip"], "east; door locked (current room)");
  EXPECT_EQ((*exitOf(view, 2, 3))["door"]["state"], "static");
  s = session(2);
  s.doors = {{"e", "locked"}, {"w", "open-ish"}};
  view = zoneView(*world(), {.zone = 0, .floor = 0}, s);
  EXPECT_EQ((*exitOf(view, 1, 1))["door"]["state"], "static");
  EXPECT_EQ((*exitOf(view, 2, 3))["door"]["state"], "open");
}

TEST(ZoneView, CharacterDots) {
  // Dee, whose first flag is false, gets no dot. Only Ann, the selected character, is walking. Ann
  // sits at the square's centre 65, while the other dots are shifted 6 pixels (Bob 59, Cid 45).
  const Json view = zoneView(*world(), {.zone = 0, .floor = 0}, session());
  EXPECT_EQ(view["characters"], Json::parse(R"([
      {"window": "w1", "name": "Ann", "x": 65, "y": 39, "walking": true, "deathtrap": false},
      {"window": "w2", "name": "Bob", "x": 59, "y": 39, "walking": false, "deathtrap": false},
      {"window": "w3", "name": "Cid", "x": 45, "y": 39, "walking": false, "deathtrap": false}])"));
}

TEST(ZoneView, SpiritScoutCounts) {
  MapSessionView s = session();
  // The report is active, from origin room 2 (Ann's square), received at 99000. Each room entry
  // holds room, aggressive and passive counts. The two entries for room 3 add up to 8 aggressive
  // and 2 passive. Dots stop at 5, with "+3" for the rest. The loft's count is drawn 8 right of
  // and 14 above the square's centre, where its up exit leads.
  s.scout = ScoutReport{true, 2, 99000, "spirit", {{3, 7, 0}, {3, 1, 2}, {5, 0, 0}}};
  Json view = zoneView(*world(), {.zone = 0, .floor = 0}, s);
  EXPECT_EQ(view["scoutStatus"], "Spirit scouting");
  // 6000 = 99000 + 7000 − 100000: a report stays fresh for 7000 after receipt. The "too old" case,
  // at 92999, is 7001 old.
  EXPECT_EQ(view["scoutExpiresIn"], 6000);
  ASSERT_EQ(view["counts"].size(), 2u);
  const Json& lane = *find(view["counts"], "aggressive", 8);
  EXPECT_EQ(lane["passive"], 2);
  EXPECT_EQ(lane["aggressiveDots"], 5);
  EXPECT_EQ(lane["aggressiveExtra"], "+3");
  const Json& loft = *find(view["counts"], "text", "0");  // above the square, through its up exit
  EXPECT_EQ(loft["x"], 73);
  EXPECT_EQ(loft["y"], 25);
  EXPECT_EQ(find(view["rooms"], "vnum", 3)->at("tooltip"), "Lane · Spirit scout: 8 aggressive, 2 passive");

  struct Case {
    std::string name;
    std::function<void(MapSessionView&)> change;
    std::string status;
  };
  // Each case changes one thing. A report from another origin than Ann's room reads as unknown. An
  // empty room list and all-zero counts get their own statuses. An inactive scout shows nothing
  // unless druidWithMonk is set.
  const Case cases[] = {
      {"too old", [](MapSessionView& v) { v.scout->receivedAt = 92999; }, "Spirit scouting · scan unknown"},
      {"other origin", [](MapSessionView& v) { v.scout->origin = 1; }, "Spirit scouting · scan unknown"},
      {"no rooms", [](MapSessionView& v) { v.scout->rooms.clear(); }, "Spirit scouting · no open rooms"},
      {"nobody", [](MapSessionView& v) { v.scout->rooms = {{3, 0, 0}}; }, "Spirit scouting · no NPCs observed"},
      {"off", [](MapSessionView& v) { v.scout->active = false; }, ""},
      {"druid with a monk", [](MapSessionView& v) { v.scout->active = false; v.druidWithMonk = true; },
       "Spirit scouting"},
  };
  for (const Case& c : cases) {
    MapSessionView changed = s;
    c.change(changed);
    view = zoneView(*world(), {.zone = 0, .floor = 0}, changed);
    EXPECT_EQ(view["scoutStatus"], c.status) << c.name;
    // Only a fresh report has an expiry and counts.
    const bool fresh = c.status != "" && c.status != "Spirit scouting · scan unknown";
    EXPECT_EQ(view["scoutExpiresIn"].is_null(), !fresh) << c.name;
    if (!fresh) EXPECT_TRUE(view["counts"].empty()) << c.name;
  }
}

TEST(ZoneView, MiniMapAroundTheCharacter) {
  // A mini map ignores the requested zone and centres a 9×9 box on the selected character. The
  // square at (1,0) gives box x -3 and y -4, and its pixel x is (1+3)*26+13 = 117.
  Json view = zoneView(*world(), {.zone = 1, .floor = 0, .mini = true}, session());
  EXPECT_EQ(view["zone"], 0);
  EXPECT_EQ(view["box"], Json::parse(R"({"x": -3, "y": -4, "w": 9, "h": 9})"));
  EXPECT_EQ(find(view["rooms"], "vnum", 2)->at("x"), 117);
  EXPECT_FALSE(view.contains("emptyText"));
  MapSessionView away = session();
  away.characters[0].room.reset();
  // A character with no room, or in a room the world lacks (77), gets an emptyText instead.
  EXPECT_EQ(zoneView(*world(), {.mini = true}, away)["emptyText"], "Your position shows here once you are in the game.");
  EXPECT_EQ(zoneView(*world(), {.mini = true}, session(77))["emptyText"], "This room is not on the map.");
}

TEST(RoomDetails, TextsForThePickedRoom) {
  // Ann starts in the gate, so the route opens the east door before stepping through it. The
  // summary counts two steps, even though three commands are sent. A mortal is offered no goto.
  const Json lane = roomDetails(*world(), 3, session(1));
  EXPECT_EQ(lane["zoneLine"], "Town · city · #3");
  EXPECT_EQ(lane["exitsLine"], "Exits: east");
  EXPECT_EQ(lane["route"]["summary"], "2 steps: e s");
  EXPECT_EQ(lane["route"]["commands"], Json::parse(R"(["open east", "e", "s"])"));
  EXPECT_EQ(lane["route"]["walkLabel"], "Walk Ann there");
  EXPECT_FALSE(lane.contains("goto"));

  // A door exit is marked in the exits line. Picking the character's own room, or a deathtrap,
  // gives a message instead of a route.
  EXPECT_EQ(roomDetails(*world(), 1, session(2))["exitsLine"], "Exits: east (door), south");
  EXPECT_EQ(roomDetails(*world(), 2, session(2))["message"], "Ann is here.");
  const Json well = roomDetails(*world(), 4, session(2));
  EXPECT_EQ(well["deathtrapText"], "⚠ Deathtrap. Walking into this room is blocked.");
  EXPECT_EQ(well["message"], "No safe walking route from Ann's room.");
  EXPECT_EQ(roomDetails(*world(), 11, session(2))["message"],
            "Refresh the map from an updated game export before walking: deathtrap data is missing.");
  // With no characters, there is no one to walk.
  MapSessionView nobody;
  EXPECT_EQ(roomDetails(*world(), 3, nobody)["message"], "Log a character in to walk here.");

  // An immortal is offered goto alongside the usual route; a room number not in the world gives
  // null details.
  MapSessionView immortal = session(1);
  immortal.characters[0].immortal = true;
  const Json jump = roomDetails(*world(), 5, immortal);
  EXPECT_EQ(jump["goto"]["label"], "Go to this room (goto 5)");
  EXPECT_EQ(jump["goto"]["note"], "Ann is an immortal, so this uses the goto command.");
  EXPECT_EQ(jump["route"]["summary"], "2 steps: e u");
  EXPECT_TRUE(roomDetails(*world(), 99, immortal).is_null());
}

}  // namespace
}  // namespace kestrel::world
