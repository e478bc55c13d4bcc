/*
 * Checks that WorldModel::load reads the JSON map export into rooms, zones and sectors, and that
 * the zone-info helpers clean up and describe a zone's extra data. The loading tests go through
 * loadOk, which expects success, then query the model by room number, zone index and zone number.
 * The info tests parse a raw JSON object and pass it to normaliseZoneInfo. They then compare its
 * JSON form, or the band, label, forge and artwork texts derived from it.
 */
#include "kestrel/world/world_model.h"

#include <gtest/gtest.h>

#include <string>

#include "kestrel/base/sha256.h"

namespace kestrel::world {
namespace {

// On a failed load this marks the test failed with the loader's error text, but it still returns
// result.value rather than stopping the test.
WorldModelPtr loadOk(const std::string& text, WorldModel::Options options = {}) {
  auto result = WorldModel::load(text, options);
  EXPECT_TRUE(result.ok) << result.error;
  return result.value;
}

TEST(WorldModel, ReadsPositionalRoomAndExitRecords) {
  const std::string text = R"({"sectors":["inside","city"],
    "zones":[{"vnum":30,"name":"Midgaard","floors":[0,1]},{"vnum":31,"name":"Woods"}],
    "rooms":[[3001,"Temple",0,1,"x",4,-2,1,[[0,3002],[4,3010,1,"q","gate"],[2,3003,0],[1,3004,"2"],[3,3005,true]],"y",true],
             [3002,"Square",1,0,null,0,0,0,[],null,false],
             [3003,"Alley",0,7]]})";
  // Room records are positional: number, name, zone index, sector index, an unchecked slot, x, y,
  // floor, exits, another unchecked slot, then deathtrap. Exits are [dir, target, door, unchecked,
  // keyword]. The built and showHidden options come back unchanged from built() and showHidden().
  auto model = loadOk(text, {.built = 17, .showHidden = true});
  ASSERT_EQ(model->rooms().size(), 3u);
  const Room* temple = model->room(3001);
  ASSERT_NE(temple, nullptr);
  EXPECT_EQ(temple->name, "Temple");
  EXPECT_EQ(temple->zone, 0);
  EXPECT_EQ(temple->sector, 1);
  EXPECT_EQ(model->sectorName(temple->sector), "city");
  EXPECT_EQ(temple->x, 4);
  EXPECT_EQ(temple->y, -2);
  EXPECT_EQ(temple->floor, 1);
  EXPECT_EQ(temple->deathtrap, std::optional<bool>(true));
  ASSERT_EQ(temple->exits.size(), 5u);
  struct Expect {
    int dir;
    RoomNumber to;
    bool door;
    const char* keyword;
  };
  // These are the expected values per exit, in record order. A door slot of 1, "2" or true reads
  // as a door, and 0 or a missing slot as none. The keyword is empty unless the fifth slot gives
  // one.
  const Expect exits[] = {{0, 3002, false, ""}, {4, 3010, true, "gate"}, {2, 3003, false, ""},
                          {1, 3004, true, ""},  {3, 3005, true, ""}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(temple->exits[i].dir, exits[i].dir) << i;
    EXPECT_EQ(temple->exits[i].to, exits[i].to) << i;
    EXPECT_EQ(temple->exits[i].door, exits[i].door) << i;
    EXPECT_EQ(temple->exits[i].keyword, exits[i].keyword) << i;
  }
  EXPECT_EQ(model->room(3002)->deathtrap, std::optional<bool>(false));
  // Room 3003 stops after its sector, so its deathtrap is unknown rather than false; room 3002
  // gives false explicitly.
  EXPECT_EQ(model->room(3003)->deathtrap, std::nullopt);
  EXPECT_EQ(model->room(3003)->sector, 7);
  // Sector 7 is past the two exported names, so its name is empty while the room keeps the raw
  // index.
  EXPECT_EQ(model->sectorName(7), "");

  EXPECT_EQ(model->zones()[0].floors, (std::vector<int>{0, 1}));
  // A zone without floors gets the single floor 0.
  EXPECT_EQ(model->zones()[1].floors, (std::vector<int>{0}));
  EXPECT_EQ(model->zones()[1].index, 1);
  EXPECT_FALSE(model->zones()[0].info.has_value());
  // roomsOfZone returns positions in rooms(), in load order: Temple (0) and Alley (2) are in zone
  // 0, Square (1) in zone 1.
  EXPECT_EQ(model->roomsOfZone(0), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(model->roomsOfZone(1), (std::vector<std::uint32_t>{1}));
  // The zone's vnum 31 maps back to its array position 1.
  EXPECT_EQ(model->zoneIndexOfNumber(31), 1);
  EXPECT_EQ(model->built(), 17);
  EXPECT_TRUE(model->showHidden());
  // The revision is the SHA-256 hex digest of the exact export text, and the text is kept
  // verbatim.
  EXPECT_EQ(model->contentRevision(), sha256Hex(text));
  EXPECT_EQ(model->text(), text);
}

// The zone 7 is not a record but still takes index 0, with vnum -1, so zone B stays at index 1.
// Rooms are dropped when they are not an array (5), name a missing zone (9), name the non-record
// zone (0), give a string number ("3") or give a fraction (4.5). Only room 4 survives.
TEST(WorldModel, SkipsMalformedRecordsWithoutShiftingZoneIndexes) {
  const std::string text = R"({"zones":[7,{"vnum":5,"name":"B","floors":"x","info":[]}],
    "rooms":[5,[1,"bad zone",9],[2,"zone not a record",0],["3","no number",1],[4,"ok",1,0,0,0,0,0,
              [[12,5],[1],[1,"x"],[2.0,6]]],[4.5,"fraction",1]]})";
  auto model = loadOk(text);
  ASSERT_EQ(model->rooms().size(), 1u);
  EXPECT_EQ(model->zones().size(), 2u);
  EXPECT_EQ(model->zones()[0].vnum, -1);
  // Floors given as "x" fall back to {0}, and an info array is not an object, so the zone has no
  // info.
  EXPECT_EQ(model->zones()[1].floors, (std::vector<int>{0}));
  EXPECT_FALSE(model->zones()[1].info.has_value());
  const Room* ok = model->room(4);
  ASSERT_NE(ok, nullptr);
  // Of room 4's exits, direction 12 is out of range, [1] has no target and [1,"x"] has a
  // non-numeric one. [2.0,6] is kept because 2.0 is a whole number.
  ASSERT_EQ(ok->exits.size(), 1u);
  EXPECT_EQ(ok->exits[0].dir, 2);
  EXPECT_EQ(ok->exits[0].to, 6);
  EXPECT_TRUE(model->sectors().empty());
}

// Each of these texts fails with the same message: an empty or non-JSON text, a non-object, a
// missing rooms or zones array, rooms given as an object, or zones given as null.
TEST(WorldModel, RefusesExportsWithoutRoomAndZoneArrays) {
  for (const char* text : {"", "[]", "not json", R"({"rooms":[]})", R"({"zones":[]})",
                           R"({"rooms":{},"zones":[]})", R"({"rooms":[],"zones":null})"}) {
    auto result = WorldModel::load(text, {});
    EXPECT_FALSE(result.ok) << text;
    EXPECT_EQ(result.error, "The map export is incomplete.") << text;
  }
}

struct InfoCase {
  const char* info;
  const char* expected;  // the normalised info as JSON
};

// Each case normalises a raw info object and compares the result's JSON form. The first case shows
// the fallbacks: empty about, place "world", no bosses, town false and null for everything else.
// artworkLayout is left out entirely when absent.
TEST(ZoneInfo, NormalisesEveryFieldWithItsFallback) {
  // In the second case a boss with a string vnum is dropped, and a boss without a level gets 0.
  // averageLevel, not given, is taken from levels [4,9] as 7, the midpoint 6.5 rounded up. In the
  // fourth case [10,15] likewise gives 13. A manual layout 16 wide is kept but loses its offsets,
  // because dy 10001 is out of range, and an override with equal bounds [5,5] stands.
  const InfoCase cases[] = {
      {R"({})",
       R"({"about":"","artwork":null,"averageLevel":null,"bosses":[],"forge":null,"levelOverride":null,
           "levels":null,"maxLevel":null,"minLevel":null,"place":"world","position":null,"town":false})"},
      {R"({"position":[1.5,-3],"levelOverride":[2,9],"artwork":"castle","levels":[4,9],"minLevel":3,"maxLevel":12,
           "bosses":[{"vnum":5,"name":"Ogre"},{"vnum":"6","name":"x"},{"vnum":7,"name":"Lich","level":30}],
           "about":"Hi","place":"shelf","forge":{"theme":"arcane","chance":2.5,"cap":"rare"},
           "artworkLayout":{"mode":"fit","dx":3,"dy":-4}})",
       R"({"about":"Hi","artwork":"castle","artworkLayout":{"mode":"fit","dx":3,"dy":-4},"averageLevel":7,
           "bosses":[{"vnum":5,"name":"Ogre","level":0},{"vnum":7,"name":"Lich","level":30}],
           "forge":{"theme":"arcane","chance":2.5,"cap":"rare"},"levelOverride":[2,9],"levels":[4,9],
           "maxLevel":12,"minLevel":3,"place":"shelf","position":[1.5,-3],"town":false})"},
      // Out of range, wrong kinds, unknown artwork, manual layout too narrow, offset out of range.
      {R"({"position":[1,100001],"levelOverride":[0,9],"artwork":"moon","averageLevel":4.5,"levels":[1,2],
           "minLevel":9,"maxLevel":3,"place":"elsewhere","forge":{"theme":"x","chance":"1","cap":"y"},
           "artworkLayout":{"mode":"manual","width":15,"height":40},"about":5})",
       R"({"about":"","artwork":null,"averageLevel":null,"bosses":[],"forge":null,"levelOverride":null,
           "levels":[1,2],"maxLevel":null,"minLevel":null,"place":"world","position":null,"town":false})"},
      {R"({"artworkLayout":{"mode":"manual","width":16,"height":10000,"dx":1,"dy":10001},"levels":[10,15],
           "levelOverride":[5,5],"place":"hidden"})",
       R"({"about":"","artwork":null,"artworkLayout":{"mode":"manual","width":16,"height":10000},"averageLevel":13,
           "bosses":[],"forge":null,"levelOverride":[5,5],"levels":[10,15],"maxLevel":null,"minLevel":null,
           "place":"hidden","position":null,"town":false})"},
      // A town has no levels, whatever it says.
      {R"({"town":"yes","levels":[1,5],"averageLevel":3,"minLevel":1,"maxLevel":5})",
       R"({"about":"","artwork":null,"averageLevel":null,"bosses":[],"forge":null,"levelOverride":null,
           "levels":null,"maxLevel":null,"minLevel":null,"place":"world","position":null,"town":true})"},
  };
  // In the third case each bad field falls back on its own. Position y 100001, an override
  // starting at 0, minLevel above maxLevel and the string forge chance each give null.
  // averageLevel 4.5 gives null, while levels [1,2] is kept.
  for (const auto& c : cases) {
    const Json raw = Json::parse(c.info);
    const auto info = normaliseZoneInfo(&raw);
    ASSERT_TRUE(info.has_value()) << c.info;
    EXPECT_EQ(zoneInfoToJson(*info), Json::parse(c.expected)) << c.info;
  }
  // Anything but a JSON object, including a null pointer, gives no info at all.
  const Json notObject = Json::array();
  EXPECT_FALSE(normaliseZoneInfo(&notObject).has_value());
  EXPECT_FALSE(normaliseZoneInfo(nullptr).has_value());
}

// This dereferences without checking, so it is only for texts that normalise.
ZoneInfo infoOf(const char* text) {
  const Json raw = Json::parse(text);
  return *normaliseZoneInfo(&raw);
}

// The cases put average 9 in newbie, 10 and 20 in mid, 21 in upper and 32 in high. A town is
// "town" and a zone with no average is "none". The label adds a range from minLevel and maxLevel,
// or, marked "(override)", from levelOverride while the override's top is not past 40.
TEST(ZoneInfo, LevelBandsAndLabels) {
  struct Case {
    const char* info;
    const char* band;
    const char* label;
  };
  const Case cases[] = {
      {R"({"town":true,"averageLevel":5})", "town", "Main town"},
      {R"({})", "none", "No mob difficulty"},
      {R"({"averageLevel":9})", "newbie", "Avg level 9"},
      {R"({"averageLevel":10,"minLevel":8,"maxLevel":14})", "mid", "Avg level 10 · Range 8–14"},
      {R"({"averageLevel":20,"minLevel":8,"maxLevel":14,"levelOverride":[12,25]})", "mid",
       "Avg level 20 · Range 12–25 (override)"},
      {R"({"averageLevel":21,"levelOverride":[12,45]})", "upper", "Avg level 21"},
      // An override the range cannot show (past 40) leaves the automatic range, unmarked.
      {R"({"averageLevel":21,"levelOverride":[12,45],"minLevel":18,"maxLevel":24})", "upper",
       "Avg level 21 · Range 18–24"},
      {R"({"levels":[30,33]})", "high", "Avg level 32"},
  };
  for (const auto& c : cases) {
    const ZoneInfo info = infoOf(c.info);
    EXPECT_EQ(levelBand(&info), c.band) << c.info;
    EXPECT_EQ(levelLabel(&info), c.label) << c.info;
  }
  // A missing info counts as no difficulty.
  EXPECT_EQ(levelBand(nullptr), "none");
  EXPECT_EQ(levelBandLegend("upper"), "Upper 21–30");
  EXPECT_EQ(levelBandLegend("town"), "Town");
  EXPECT_EQ(levelBandLegend("none"), "No mob difficulty");
}

TEST(ZoneInfo, ForgedLootLine) {
  // Theme words are split on underscores and hyphens and capitalised, and "default" reads as
  // Standard. The chance keeps at most one decimal, so 0.75 shows as 0.8.
  EXPECT_EQ(forgeLine({"default", 5, "x"}), "Standard style · 5% per kill");
  EXPECT_EQ(forgeLine({"dark_elven-forge", 2.5, "x"}), "Dark Elven Forge style · 2.5% per kill");
  EXPECT_EQ(forgeLine({"ice", 0.75, "x"}), "Ice style · 0.8% per kill");
}

TEST(ZoneInfo, ArtworkKindsLabelsAndPictures) {
  // The kinds table holds 40 names. A kind without its own picture is labelled as borrowing
  // another's, and artworkPicture names the picture actually drawn, so volcano uses inferno. An
  // unknown kind has no picture.
  ASSERT_EQ(artworkKinds().size(), 40u);
  EXPECT_EQ(artworkKinds().front(), "castle");
  EXPECT_EQ(artworkKinds().back(), "toy_town");
  EXPECT_EQ(artworkLabel("overworld"), "Overworld terrain");
  EXPECT_EQ(artworkLabel("castle"), "Castle");
  EXPECT_EQ(artworkLabel("river_of_the_dead"), "River of the dead (picture coming; shows temple)");
  EXPECT_EQ(artworkLabel("griffin_ranch"), "Griffin ranch (picture coming; shows grove)");
  EXPECT_EQ(artworkPicture("volcano"), "inferno");
  EXPECT_EQ(artworkPicture("sea"), "sea");
  EXPECT_EQ(artworkPicture("moon"), "");
}

}  // namespace
}  // namespace kestrel::world
