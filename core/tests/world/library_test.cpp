/*
 * Builds a library snapshot from small JSON lists of items, creatures, zones, shops and places,
 * then checks what it derives: the zones where each item and creature is found, the items each
 * creature holds, item and creature search, filter choices, source and detail texts, places
 * grouped per zone, and status lines. Every test builds a fresh snapshot through snapshot(), so no
 * test depends on another.
 */
#include "kestrel/world/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::world {
namespace {

// Zones: 10 Town (1000-1099), 11 Forest (1100-1199), 12 Caves (1200-1299).
// Creatures: 100 shopkeeper in town, 101 wolf in the forest, 102 troll in forest and caves.
const char* kZones = R"([{"vnum": 10, "name": "Town", "low": 1000, "high": 1099},
                         {"vnum": 11, "name": "Forest", "low": 1100, "high": 1199},
                         {"vnum": 12, "name": "Caves", "low": 1200, "high": 1299}])";
// The troll's rooms 1150 and 1201 fall in Forest and Caves, so it belongs to both zones. The ant
// has no rooms and so no zone. Only the troll has a mythic_hint, and the creature tests expect
// hidden-treasure text for it alone.
const char* kMobs = R"([
  {"vnum": 100, "name": "the shopkeeper", "keywords": "shopkeeper man", "level": 30, "rooms": [1001]},
  {"vnum": 101, "name": "a grey wolf", "keywords": "wolf grey", "level": 5, "rooms": [1101, 1102]},
  {"vnum": 102, "name": "a cave troll", "keywords": "troll", "level": 12, "rooms": [1150, 1201], "mythic_hint": "x"},
  {"vnum": 103, "name": "an ant", "keywords": "ant", "level": 5, "rooms": []}])";
// 200 a gem: inside 201 (a pouch), which is inside 202 (a chest) that the troll carries.
// The gem comes first in the list, so its zones need the repeated propagation.
const char* kItems = R"([
  {"vnum": 200, "name": "a red gem", "keywords": "gem red", "type": "TREASURE", "wear": ["TAKE"], "level": 1,
   "sources": [{"how": "inside", "vnum": 201}]},
  {"vnum": 201, "name": "a leather pouch", "keywords": "pouch", "type": "CONTAINER", "level": 1,
   "sources": [{"how": "inside", "vnum": 202}]},
  {"vnum": 202, "name": "an iron chest", "keywords": "chest", "type": "CONTAINER", "level": 1,
   "sources": [{"how": "carried", "vnum": 102}]},
  {"vnum": 210, "name": "a long sword", "keywords": "sword long", "type": "WEAPON", "wear": ["TAKE", "WIELD"],
   "level": 3, "values": [0, 2, 6, 3, 14], "flags": ["NOMAGE", "NODROP", "ANTI_EVIL"], "flags2": ["two-handed"],
   "applies": [{"stat": "HITROLL", "by": 2}, {"stat": "DAMROLL", "by": 1}],
   "sources": [{"how": "shop", "vnum": 100}, {"how": "worn", "vnum": 101}], "zone": 10,
   "weight": 8, "cost": 120, "rent": 15},
  {"vnum": 211, "name": "a dagger", "keywords": "dagger", "type": "WEAPON", "wear": ["TAKE", "WIELD"], "level": 9,
   "values": [0, 1, 4, 0, 2], "applies": [{"stat": "HITROLL", "by": 2}, {"stat": "HITROLL", "by": 1}],
   "sources": [{"how": "shop", "vnum": 999}]},
  {"vnum": 212, "name": "a wooden shield", "keywords": "shield wooden", "type": "ARMOR", "wear": ["TAKE", "SHIELD"],
   "level": 9, "values": [4], "applies": [{"stat": "MAX_HIT", "by": -5}], "spells": ["armor"],
   "sources": [{"how": "room", "vnum": 1205}, {"how": "death", "vnum": 102}]},
  {"vnum": 213, "name": "a forged blade", "type": "WEAPON", "forged": true, "level": 20},
  {"vnum": 214, "name": "a note", "type": "NOTE", "level": 0}])";
// Shop 1 has a keeper the creature list does not know: it adds no zone for the dagger.
const char* kShops = R"([{"keeper": 100, "room": 1001, "sells": [210]},
                         {"keeper": 999, "room": 1100, "sells": [211]}])";
// The Town rooms are listed out of order, bank between two shops. The places test expects them
// grouped by kind. The healer at 1150 is in Forest, which keeps it out of Town, and Caves gets no
// place at all.
const char* kPlaces = R"([{"room": 1003, "kind": "shop", "label": "Arms"},
                          {"room": 1002, "kind": "bank", "label": "First Bank"},
                          {"room": 1004, "kind": "shop", "label": "Bakery"},
                          {"room": 1150, "kind": "healer", "label": "Hermit"}])";

// Only the places list can be swapped, so tests can feed a malformed or null places file while the
// other four lists stay valid.
LibrarySnapshot snapshot(const char* places = kPlaces) {
  auto result = buildLibrarySnapshot(7, parseJson(kItems), parseJson(kMobs), parseJson(kZones), parseJson(kShops),
                                     parseJson(places));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void. On failure the error is reported and the test goes on with whatever value came
  // back.
  EXPECT_TRUE(result.ok) << result.error;
  return std::move(result.value);
}

// Reduces search results to vnums, so that both the order and the content can be compared with a
// single EXPECT_EQ.
std::vector<int> vnums(const std::vector<const LibraryItem*>& items) {
  std::vector<int> out;
  for (const auto* item : items) out.push_back(item->vnum);
  return out;
}
// The same flattening for creature results.
std::vector<int> vnums(const std::vector<const LibraryMob*>& mobs) {
  std::vector<int> out;
  for (const auto* mob : mobs) out.push_back(mob->vnum);
  return out;
}

TEST(LibraryIndexes, WhereItemsAreFoundAndCreaturesLive) {
  const LibrarySnapshot s = snapshot();
  // Rooms 1150 and 1201 fall in Forest (1100-1199) and Caves (1200-1299).
  EXPECT_EQ(s.creatureZones.at(102), (std::set<int>{11, 12}));
  EXPECT_EQ(s.creatureZones.at(103), std::set<int>{});
  // A gem in a pouch in a chest the troll carries is found where the troll lives.
  EXPECT_EQ(s.itemZones.at(200), (std::set<int>{11, 12}));
  // The pouch is inside the chest, and the chest is carried by the troll, so it gets the troll's
  // zones one level down.
  EXPECT_EQ(s.itemZones.at(201), (std::set<int>{11, 12}));
  // The sword: the known keeper's shop room (Town) and the wolf (Forest).
  EXPECT_EQ(s.itemZones.at(210), (std::set<int>{10, 11}));
  // The dagger's shop has an unknown keeper: no zone.
  EXPECT_EQ(s.itemZones.at(211), std::set<int>{});
  // The shield lies in room 1205, which is in Caves, and drops from the troll, which lives in
  // Forest and Caves, giving {11, 12}.
  EXPECT_EQ(s.itemZones.at(212), (std::set<int>{11, 12}));
  // The troll holds the chest (carried) and the shield (death), in the order the items are listed.
  ASSERT_EQ(s.heldItems.at(102).size(), 2u);
  EXPECT_EQ(s.heldItems.at(102)[0].item, 202);
  EXPECT_EQ(s.heldItems.at(102)[1].how, "death");
  EXPECT_EQ(s.heldItems.at(100).size(), 1u);
  // heldItems is keyed by creature, so a room vnum used as a source never gets an entry.
  EXPECT_EQ(s.heldItems.count(1205), 0u);  // room sources hold nothing
}

// The creatures list is an object here, so the build fails. A places file that is not a list does
// not fail the build; it only yields no places.
TEST(LibraryIndexes, TheRequiredFilesMustBeLists) {
  auto bad = buildLibrarySnapshot(1, parseJson(kItems), Json::object(), parseJson(kZones), parseJson(kShops),
                                  Json());
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "The Library export is incomplete.");
  EXPECT_TRUE(snapshot("{\"not\": \"a list\"}").places.empty());
}

TEST(LibraryItems, ItemLevelAndStatLines) {
  const LibrarySnapshot s = snapshot();
  struct Case {
    int vnum, level;
    std::string stats;
  };
  // The expected levels match the larger of "level" and values[4]: the sword has 3 vs 14 and gets
  // 14, the dagger has 9 vs 2 and gets 9. Dice come from values[1]d values[2] with average
  // n*(s+1)/2, so 2d6 gives 7.0 and 1d4 gives 2.5. Applies are listed one by one, not summed.
  // Armor shows AC from values[0] and then its spells.
  const Case cases[] = {
      {210, 14, "2d6 (avg 7.0), +2 hitroll, +1 damroll"},
      {211, 9, "1d4 (avg 2.5), +2 hitroll, +1 hitroll"},
      {212, 9, "AC 4, -5 max hit, armor"},
      {213, 20, "forged: stats are rolled"},
      {214, 0, "No stats."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(itemLevel(*s.item(c.vnum)), c.level) << c.vnum;
    EXPECT_EQ(statLine(*s.item(c.vnum)), c.stats) << c.vnum;
  }
}

TEST(LibraryItems, SearchFiltersAndOrders) {
  const LibrarySnapshot s = snapshot();
  struct Case {
    ItemFilters filters;
    std::vector<int> expected;
  };
  // The default order is level from high to low, then name. Level 9 puts "a dagger" before "a
  // wooden shield". Level 1 puts "a leather pouch" and "a red gem" before "an iron chest", because
  // a space sorts before 'n'. Text must match every word, in any case. A class filter accepts
  // either a label or a flag such as NOMAGE. A stat filter keeps positive sums and orders them
  // from high to low (3 before 2).
  const Case cases[] = {
      {{}, {213, 210, 211, 212, 201, 200, 202, 214}},  // level high first, then name
      {{.text = "SWORD long"}, {210}},
      {{.text = "long dagger"}, {}},
      {{.slot = "WIELD"}, {210, 211}},
      {{.type = "ARMOR"}, {212}},
      {{.maxLevel = 9}, {211, 212, 201, 200, 202, 214}},
      {{.slot = "WIELD", .cls = "Magic User"}, {211}},
      {{.type = "WEAPON", .cls = "NOMAGE"}, {213, 211}},
      {{.stat = "hitroll"}, {211, 210}},  // 3 before 2
      {{.stat = "max_hit"}, {}},          // negative sums do not count
      {{.zone = 12}, {212, 201, 200, 202}},
      {{.zone = 10}, {210}},
  };
  for (const Case& c : cases) EXPECT_EQ(vnums(searchItems(s, c.filters)), c.expected);
}

// Types and stats come only from the items present, sorted by value. Zones are sorted by name:
// Caves, Forest, Town. Values can be strings or numbers, and the lambda turns both into strings.
TEST(LibraryItems, FilterChoicesComeFromTheSnapshot) {
  const Json choices = libraryChoicesJson(snapshot());
  auto values = [&choices](const char* list) {
    std::vector<std::string> out;
    for (const auto& c : choices[list]) out.push_back(c["value"].is_string() ? c["value"].get<std::string>()
                                                                              : std::to_string(c["value"].get<int>()));
    return out;
  };
  EXPECT_EQ(values("types"), (std::vector<std::string>{"ARMOR", "CONTAINER", "NOTE", "TREASURE", "WEAPON"}));
  EXPECT_EQ(values("stats"), (std::vector<std::string>{"DAMROLL", "HITROLL", "MAX_HIT"}));
  EXPECT_EQ(choices["stats"][2]["label"], "Max hit");
  EXPECT_EQ(values("zones"), (std::vector<std::string>{"12", "11", "10"}));  // by name
  EXPECT_EQ(choices["slots"][9], (Json{{"value", "ABOUT"}, {"label", "About body"}}));
  EXPECT_EQ(choices["classes"].size(), 10u);
  EXPECT_EQ(choices["classes"][0]["label"], "Magic User");
}

TEST(LibraryCreatures, SearchFiltersAndOrders) {
  const LibrarySnapshot s = snapshot();
  // Creatures sort by level from low to high, the opposite of items, then by name. Wolf and ant
  // share level 5, and "a grey wolf" comes before "an ant". The level bounds keep only the troll
  // at 12.
  EXPECT_EQ(vnums(searchCreatures(s, {})), (std::vector<int>{101, 103, 102, 100}));
  EXPECT_EQ(vnums(searchCreatures(s, {.minLevel = 6, .maxLevel = 29})), (std::vector<int>{102}));
  EXPECT_EQ(vnums(searchCreatures(s, {.zone = 11})), (std::vector<int>{101, 102}));
  EXPECT_EQ(vnums(searchCreatures(s, {.text = "GREY"})), (std::vector<int>{101}));
  const Json rows = creatureSearchJson(s, {.zone = 12});
  // The troll holds two items (chest, shield) and has a hint, which adds the hidden-treasure note.
  // A single match gives the singular count text.
  EXPECT_EQ(rows["rows"][0]["knownItems"], "2 known items · Hidden treasure");
  EXPECT_EQ(rows["countText"], "1 creature");
}

// 300 matches: only 250 rows are returned, but "total" and the count text report all 300.
TEST(LibraryItems, AtMost250RowsWithTheCount) {
  Json items = Json::array();
  for (int i = 0; i < 300; ++i) items.push_back({{"vnum", i}, {"name", "ring " + std::to_string(i)}, {"level", 1}});
  auto s = buildLibrarySnapshot(1, items, Json::array(), Json::array(), Json::array(), Json());
  ASSERT_TRUE(s.ok);
  const Json result = itemSearchJson(s.value, {.text = "ring"});
  EXPECT_EQ(result["rows"].size(), 250u);
  EXPECT_EQ(result["total"], 300);
  EXPECT_EQ(result["countText"], "300 items, showing the first 250");
  EXPECT_EQ(countText(2, "item", "items"), "2 items");
}

TEST(LibrarySources, Texts) {
  const LibrarySnapshot s = snapshot();
  struct Case {
    LibrarySource source;
    std::string text;
    std::string link;
  };
  // A zone name is added only when the room falls in a zone range; room 5 falls in none. Unknown
  // objects and keepers are shown by number, with no link. The unknown keeper 999 still shows
  // Forest, taken from its shop room 1100, even though the dagger's itemZones stays empty.
  const Case cases[] = {
      {{"room", 1205}, "Lying in room 1205 (Caves)", ""},
      {{"room", 5}, "Lying in room 5", ""},
      {{"inside", 202}, "Inside an iron chest", "item"},
      {{"inside", 77}, "Inside object 77", ""},
      {{"worn", 101}, "Worn by a grey wolf (Forest)", "mob"},
      {{"carried", 102}, "Carried by a cave troll (Forest, Caves)", "mob"},
      {{"death", 102}, "Dropped when it dies: a cave troll (Forest, Caves)", "mob"},
      {{"shop", 100}, "Sold by the shopkeeper (Town)", "mob"},
      {{"shop", 999}, "Sold by mobile 999 (Forest)", ""},
  };
  for (const Case& c : cases) {
    const SourceText text = sourceText(s, c.source);
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(text.linkKind.value_or(""), c.link) << c.text;
  }
}

TEST(LibraryDetails, ItemAndCreatureTexts) {
  const LibrarySnapshot s = snapshot();
  // The third argument is the zone being shown. The sword has no source in Caves, so "notInZone"
  // appears; with Town it is absent. NOMAGE turns into "Cannot use: Magic User", while ANTI_EVIL
  // and two-handed are listed as readable flags.
  const Json sword = itemDetailJson(s, 210, 12);
  EXPECT_EQ(sword["summary"], "Weapon · Weapon · level 14 · #210");
  Json expectedFields = Json::parse(R"([{"label": "Weight", "value": "8"}, {"label": "Value", "value": "120 coins"},
      {"label": "Rent", "value": "15 a day"}, {"label": "Defined in", "value": "Town"},
      {"label": "Cannot use", "value": "Magic User"}, {"label": "Flags", "value": "Anti evil, Two handed"}])");
  EXPECT_EQ(sword["fields"], expectedFields);
  EXPECT_EQ(sword["sources"][0]["rooms"], Json::array({1001}));
  EXPECT_EQ(sword["notInZone"], "This linked entry has no listed source in the displayed zone.");
  EXPECT_FALSE(itemDetailJson(s, 210, 10).contains("notInZone"));
  EXPECT_EQ(itemDetailJson(s, 214)["sourcesNote"],
            "Not placed by any zone reset. It may come from a quest, a builder, or special code.");
  EXPECT_EQ(itemDetailJson(s, 213)["sourcesNote"],
            "A forged base item: it drops with rolled stats in zones that have forge drops.");
  EXPECT_TRUE(itemDetailJson(s, 5).is_null());

  // Troll rooms are counted and then listed. The ant has no rooms, which gives "no zone reset",
  // and no items, which gives the items note.
  const Json troll = creatureDetailJson(s, 102);
  EXPECT_EQ(troll["fields"][0]["value"], "2 rooms (1150, 1201)");
  EXPECT_EQ(troll["items"][0]["text"], "Carried: an iron chest");
  EXPECT_EQ(troll["hiddenTreasure"]["bold"], "Know History");
  EXPECT_EQ(creatureDetailJson(s, 103)["fields"][0]["value"], "no zone reset");
  EXPECT_EQ(creatureDetailJson(s, 103)["itemsNote"], "No ordinary items listed.");
}

TEST(LibraryPlaces, GroupedByKindInDisplayOrder) {
  const LibrarySnapshot s = snapshot();
  // Only places whose rooms lie in Town's range 1000-1099 appear. Bank comes before shop, and the
  // two shops keep the order 1003, 1004. A zone with no places, or a null places file, gives the
  // empty text instead of groups.
  const Json town = placesJson(s, 10);
  EXPECT_EQ(town, Json::parse(R"({"groups": [
      {"kind": "bank", "label": "Bank", "places": [{"room": 1002, "label": "First Bank"}]},
      {"kind": "shop", "label": "Shops", "places": [{"room": 1003, "label": "Arms"}, {"room": 1004, "label": "Bakery"}]}]})"));
  EXPECT_EQ(placesJson(s, 12)["emptyText"], "No shops or services are listed in this zone.");
  EXPECT_EQ(placesJson(snapshot("null"), 10)["emptyText"], "No shops or services are listed in this zone.");
}

TEST(LibraryStatus, StatusLine) {
  using S = LibraryStatus;
  using P = LibraryProvenance;
  struct Case {
    LibraryStatusInput input;
    std::string text;
  };
  // The fields are status, has data, provenance, builder and error. An Error status repeats the
  // line for the current data state, then adds the failure notice and the error text.
  const Case cases[] = {
      {{S::Idle, false, {}, false, ""}, "Library has not loaded."},
      {{S::Loading, false, {}, false, ""}, "Loading a complete Library snapshot…"},
      {{S::Loading, true, P::Connected, false, ""},
       "Refreshing Library… Loading a complete snapshot; previous data remains visible. Suggestions are paused."},
      {{S::Ready, true, P::Connected, false, ""}, "Library loaded from the game. Refresh after world edits."},
      {{S::Ready, true, P::Connected, true, ""},
       "Builder Library: includes codex-hidden zones, rooms, mobs and items. Refresh after world edits."},
      {{S::Ready, true, P::OfflineCache, false, ""},
       "Offline cached Library. Browse or enter a number manually; refresh for verified suggestions."},
      {{S::Error, true, P::Connected, false, "The Library export is incomplete."},
       "Library loaded from the game. Refresh after world edits. Refresh failed. Previous data may be stale. "
       "The Library export is incomplete."},
      {{S::Error, false, {}, false, "No connection."},
       "Library has not loaded. Refresh failed. Previous data may be stale. No connection."},
  };
  for (const Case& c : cases) EXPECT_EQ(libraryStatusText(c.input), c.text);
}

// Names that are not slots, such as TAKE, and flags that are not class flags, such as NODROP, map
// to an empty string.
TEST(LibraryNames, SlotsAndClasses) {
  EXPECT_EQ(slotName("ABOUT"), "About body");
  EXPECT_EQ(slotName("THROW"), "Thrown");
  EXPECT_EQ(slotName("TAKE"), "");
  EXPECT_EQ(classFlagName("NOAPAL"), "AntiPaladin");
  EXPECT_EQ(classFlagName("NODROP"), "");
}

}  // namespace
}  // namespace kestrel::world
