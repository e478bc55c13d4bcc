/*
 * Google Test cases for the automation profile store: id generation, cleaning of single profiles
 * and whole stored documents, the built-in starter rule lists and their fingerprints, loading and
 * saving through a key-value store, picking the profiles a character runs, editing, export and
 * import, group pausing, and starter offers. Most tests take ids from an `IdSource` built on
 * `FakeIds`, so every generated id is predictable. Stores are built either with `defaultStore` on
 * an older record or with `normaliseStore` on a JSON document. Later checks often compare against
 * `toJson`, `fingerprint` or the starter-rule functions rather than against literal values.
 */
#include "kestrel/automation/profile_store.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kestrel/automation/starter_rules.h"
#include "kestrel/settings/storage_keys.h"

namespace kestrel::automation {
namespace {

using settings::MemoryKeyValueStore;
namespace keys = settings::keys;

// A fixed clock and a counter for randomness, so every id is predictable and distinct.
struct FakeIds {
  std::int64_t now = 36 * 36 + 35;  // "10z" in base 36
  std::uint32_t next = 0;
  // The lambdas capture `this`, so a test that changes `now` or `next` after calling `source()`
  // still changes what later draws return. The returned source must not outlive this object.
  IdSource source() {
    // Each random draw returns the counter reduced by the requested bound and then advances it. A
    // counter of 0 gives 0, then 1, and so on, so successive draws differ until the counter wraps
    // past the bound.
    return IdSource{[this] { return now; }, [this](std::uint32_t bound) { return next++ % bound; }};
  }
};

// Collects profile ids in store order, so a test can compare a whole profile list against one
// expected vector.
std::vector<std::string> ids(const std::vector<Profile>& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(p.id);
  return out;
}

// Collects the `"id"` of each item in a JSON list, in list order.
std::vector<std::string> itemIds(const Json& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(stringField(i, "id"));
  return out;
}

// Takes the rules by value, so the caller's list is not changed and the altered copy is returned.
Json rulesSwitchedOn(Json rules, std::size_t index) {
  rules[index]["enabled"] = true;
  return rules;
}

// Base fixture: `fake` is declared before `idSource`, so it is built first and the source's
// lambdas point at a live object. Reordering these members would bind the source to an
// unconstructed `FakeIds`.
class ProfileStoreTest : public ::testing::Test {
 protected:
  FakeIds fake;
  IdSource idSource = fake.source();
};

// ---- Ids

TEST_F(ProfileStoreTest, IdsCarryTheirPrefixTheTimeInBase36AndABoundedNumber) {
  // 99999 + 300000 = 399999. The expected id shows this counter reducing to 99999 under the bound,
  // after the prefix and the clock's base-36 text.
  fake.next = 99999 + 100000 * 3;  // the counter is taken modulo the bound
  EXPECT_EQ(newProfileItemId(idSource), "p10z99999");
  // 12345 reduces to 2345 for editor item ids, which use the prefix `u` and a smaller bound than
  // profile item ids.
  fake.next = 12345;
  EXPECT_EQ(newEditorItemId(idSource), "u10z2345");
}

// The pattern requires the version digit 4 in the third group and one of 8, 9, a or b at the start
// of the fourth group.
TEST_F(ProfileStoreTest, ScriptIdsAreVersion4Uuids) {
  std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::string first = newScriptId(idSource);
  EXPECT_TRUE(std::regex_match(first, uuid)) << first;
  // Moving the counter changes the random draws, so a second id made at the same fixed time must
  // differ from the first.
  fake.next = 5;
  EXPECT_NE(first, newScriptId(idSource));
}

// Uses the real clock and real randomness: two script ids made back to back must still differ.
TEST(ProfileStoreIds, TheSystemSourceGivesDistinctIds) {
  IdSource system = systemIdSource();
  EXPECT_TRUE(newProfileItemId(system).starts_with("p"));
  EXPECT_NE(newScriptId(system), newScriptId(system));
}

// ---- Profiles

TEST_F(ProfileStoreTest, AProfileWithNothingUsableGetsDefaults) {
  // Covers null, plain text, an empty object and an object whose every field has the wrong type.
  // The numeric id 7 is replaced by a generated `p10z` id, the text `"10"` does not count as a
  // number for `pauseBelow`, and `"frost"` is not an accepted mage preference.
  for (const Json& value : {Json(nullptr), Json("text"), Json::object(),
                            Json{{"id", 7},
                                 {"name", false},
                                 {"classes", "Monk"},
                                 {"triggers", {{"a", 1}}},
                                 {"pauseBelow", "10"},
                                 {"magePreference", "frost"}}}) {
    // The same profile checks run once for each of the four inputs above.
    Profile p = normaliseProfile(value, idSource);
    EXPECT_TRUE(p.id.starts_with("p10z")) << value;
    EXPECT_EQ(p.name, "Profile");
    EXPECT_TRUE(p.classes.empty());
    EXPECT_EQ(p.triggers, Json::array());
    EXPECT_EQ(p.aliases, Json::array());
    EXPECT_EQ(p.requests, Json::array());
    EXPECT_EQ(p.autopilot, Json::array());
    EXPECT_FALSE(p.pausedGroups);
    EXPECT_FALSE(p.magePreference);
    EXPECT_EQ(p.pauseBelow, 25);
  }
}

// The `triggers` list holds the bare number 3 next to an object, which shows that item lists are
// copied without checking their entries.
TEST_F(ProfileStoreTest, ItemListsAreKeptUncheckedAndSurviveARoundTrip) {
  Json value = {{"id", "x1"},
                {"name", "Mine"},
                {"classes", {"Cleric", "Bard"}},
                {"triggers", {{{"anything", true}}, 3}},
                {"aliases", {{{"word", "k"}}}},
                {"requests", {{{"name", "heal"}}}},
                {"autopilot", {{{"command", "kick"}}}},
                {"variables", {{{"name", "target"}, {"value", "orc"}}}},
                {"scripts", {{{"id", "s"}, {"name", "go"}, {"code", "send('x')"}}}},
                {"pausedGroups", {{"triggers", {"a"}}, {"aliases", Json::array()}}},
                {"magePreference", "ice"},
                {"pauseBelow", 12.5}};
  // `pauseBelow` keeps a fractional value here: 12.5 is not rounded.
  Profile p = normaliseProfile(value, idSource);
  EXPECT_EQ(p.triggers, value["triggers"]);
  EXPECT_EQ(p.classes, (std::vector<std::string>{"Cleric", "Bard"}));
  EXPECT_EQ(p.magePreference, "ice");
  EXPECT_EQ(p.pauseBelow, 12.5);
  // Converting back to JSON gives exactly the input, and cleaning that output again changes
  // nothing, so cleaning then saving is stable.
  EXPECT_EQ(toJson(p), value);
  EXPECT_EQ(toJson(normaliseProfile(toJson(p), idSource)), value);
}

// A variable is kept only when its name starts with a letter and holds only letters, digits and
// underscores, and when its value is text.
TEST_F(ProfileStoreTest, VariablesNeedAnIdentifierNameAndTextValues) {
  struct Case {
    Json entry;
    bool kept;
  };
  // Length rule: `a` plus 39 letters (40 characters) is kept, while `a` plus 40 letters (41
  // characters) is dropped. An empty value is allowed, the number 3 is not, and an entry with no
  // name is dropped.
  const std::vector<Case> cases = {
      {{{"name", "target"}, {"value", "orc"}}, true},
      {{{"name", "Hp_2"}, {"value", ""}}, true},
      {{{"name", "a" + std::string(39, 'b')}, {"value", "v"}}, true},
      {{{"name", "a" + std::string(40, 'b')}, {"value", "v"}}, false},
      {{{"name", "my target"}, {"value", "orc"}}, false},
      {{{"name", "2nd"}, {"value", "orc"}}, false},
      {{{"name", "_x"}, {"value", "orc"}}, false},
      {{{"name", "x-y"}, {"value", "orc"}}, false},
      {{{"name", "count"}, {"value", 3}}, false},
      {{{"value", "orc"}}, false},
  };
  // Each case is wrapped as the only entry of `variables`, so the kept count is 1 or 0.
  for (const auto& c : cases) {
    Profile p = normaliseProfile({{"variables", Json::array({c.entry})}}, idSource);
    EXPECT_EQ(p.variables.size(), c.kept ? 1u : 0u) << c.entry;
  }
}

// A script name may contain hyphens and underscores but may not start with a digit or contain a
// space. The id must be text and `code` must be present.
TEST_F(ProfileStoreTest, ScriptsNeedAnIdANameAndCodeOfAtMost64000Characters) {
  const std::string euro = "\xE2\x82\xAC";  // one character, three bytes
  std::string longEuros;
  // 64000 three-byte characters make 192000 bytes, yet the case is kept, so the limit counts
  // characters, not bytes.
  for (int i = 0; i < 64000; ++i) longEuros += euro;
  struct Case {
    Json entry;
    bool kept;
  };
  const std::vector<Case> cases = {
      {{{"id", "s"}, {"name", "heal-all_2"}, {"code", ""}}, true},
      {{{"id", "s"}, {"name", "x"}, {"code", std::string(64000, 'a')}}, true},
      {{{"id", "s"}, {"name", "x"}, {"code", longEuros}}, true},
      {{{"id", "s"}, {"name", "x"}, {"code", std::string(64001, 'a')}}, false},
      {{{"id", "s"}, {"name", "1st"}, {"code", ""}}, false},
      {{{"id", "s"}, {"name", "two words"}, {"code", ""}}, false},
      {{{"id", 5}, {"name", "x"}, {"code", ""}}, false},
      {{{"id", "s"}, {"name", "x"}}, false},
  };
  for (const auto& c : cases) {
    Profile p = normaliseProfile({{"scripts", Json::array({c.entry})}}, idSource);
    // A failure message shows the case's name, since names differ across most cases.
    EXPECT_EQ(p.scripts.size(), c.kept ? 1u : 0u) << stringField(c.entry, "name");
  }
}

// Names are trimmed. A duplicate after trimming, a blank name and a non-text entry are all
// dropped, and the first occurrence keeps its place: `" Burst "`, `"Burst"`, `""`, `"  "`, `4`,
// `"Heal"` become `Burst`, `Heal`.
TEST_F(ProfileStoreTest, PausedGroupsBecomeDistinctTrimmedNames) {
  Profile p = normaliseProfile({{"pausedGroups", {{"triggers", {" Burst ", "Burst", "", "  ", 4, "Heal"}}}}}, idSource);
  ASSERT_TRUE(p.pausedGroups);
  EXPECT_EQ(p.pausedGroups->triggers, (std::vector<std::string>{"Burst", "Heal"}));
  // A kind missing from the input becomes an empty list rather than making `pausedGroups` absent.
  EXPECT_TRUE(p.pausedGroups->aliases.empty());
}

// Matching is exact: `"Fire"` differs only in case and is still rejected, and so is a number.
TEST_F(ProfileStoreTest, OnlyTheFiveMagePreferencesAreKept) {
  for (std::string pref : {"auto", "arcane", "ice", "fire", "lightning"})
    EXPECT_EQ(normaliseProfile({{"magePreference", pref}}, idSource).magePreference, pref);
  for (Json pref : {Json("Fire"), Json("earth"), Json(1)})
    EXPECT_FALSE(normaliseProfile({{"magePreference", pref}}, idSource).magePreference) << pref;
}

// ---- Starter rules

TEST(ProfileStoreStarterRules, FingerprintIsTheListOfCommandDelayAndConditions) {
  // The second rule has only a command, so its delay and conditions appear as null in the
  // fingerprint.
  Json rules = Json::array({{{"id", "a"},
                             {"enabled", true},
                             {"group", "g"},
                             {"command", "kick"},
                             {"every", 2.7},
                             {"when", {{{"kind", "level-atleast"}, {"value", 12}}}}},
                            {{"command", "bash"}}});
  // The fingerprint is compact JSON text: one `[command, every, when]` triple per rule, in rule
  // order. Id, `enabled` and `group` do not appear in it.
  EXPECT_EQ(fingerprint(rules), R"([["kick",2.7,[{"kind":"level-atleast","value":12}]],["bash",null,null]])");
  // The striker starter has a single rule whose `when` is an empty list, shown as `[]` rather than
  // null.
  EXPECT_EQ(fingerprint(strikerStarterRules()), R"([["circle",2.7,[]]])");
}

TEST(ProfileStoreStarterRules, FingerprintIgnoresIdsFlagsGroupsAndNumberSpelling) {
  Json rules = monkStarterRules();
  Json renamed = rules;
  renamed[0]["id"] = "u1";
  renamed[1]["enabled"] = true;
  renamed[2]["group"] = "Burst";
  // 16.0 and 16 give the same fingerprint, so number spelling does not count as a change.
  renamed[3]["when"][1]["value"] = 16.0;  // 16 written with a fraction
  EXPECT_EQ(fingerprint(renamed), fingerprint(rules));
  // Setting the command, the delay or a condition value to 3 must each change the fingerprint.
  for (auto edit : {"/0/command", "/0/every", "/0/when/0/value"}) {
    Json edited = rules;
    edited[Json::json_pointer(edit)] = 3;
    EXPECT_NE(fingerprint(edited), fingerprint(rules)) << edit;
  }
}

TEST(ProfileStoreStarterRules, StarterListsAreOffAndInTheirOrder) {
  struct Case {
    Json rules;
    std::size_t count;
    std::string first;
    std::string last;
  };
  // Lengths and the first and last ids pin both the size and the order of each starter list. Every
  // rule ships switched off.
  const std::vector<Case> cases = {
      {clericStarterRules(), 1, "cl-judgment", "cl-judgment"},
      {strikerStarterRules(), 1, "ar-circle", "ar-circle"},
      {monkStarterRules(), 19, "mk-dodge", "mk-tmp-palm"},
      {druidStarterRules(), 25, "dr-rekindle", "dr-storm-bolt"},
      {mageStarterRules(), 23, "mg-evocation", "mg-lightning-fallback"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.rules.size(), c.count) << c.first;
    EXPECT_EQ(c.rules.front()["id"], c.first);
    EXPECT_EQ(c.rules.back()["id"], c.last);
    for (const auto& r : c.rules) EXPECT_EQ(r["enabled"], false) << r["id"];
  }
}

// Conditions about an ability carry the ability's name as text, while level and mana conditions
// carry numbers.
TEST(ProfileStoreStarterRules, ConditionValuesAreTextForTextKindsAndNumbersOtherwise) {
  Json cleric = clericStarterRules()[0];
  EXPECT_EQ(cleric["every"], 4.1);
  EXPECT_EQ(cleric["command"], "cast 'merciful judgment'");
  // The cleric rule checks its conditions in this order: level, ability known, ability ready, mana
  // cost of the ability, mana above 50.
  EXPECT_EQ(cleric["when"], Json::parse(R"([{"kind":"level-atleast","value":12},
      {"kind":"ability-known","value":"merciful judgment"},{"kind":"ability-ready","value":"merciful judgment"},
      {"kind":"ability-mana-cost","value":"merciful judgment"},{"kind":"mana-above","value":50}])"));
  Json stone = monkStarterRules()[1];
  EXPECT_EQ(stone["every"], 2.7);
  EXPECT_EQ(stone["when"][2], (Json{{"kind", "missing-affect"}, {"value", "stone body"}}));
}

// The fourth mage rule is the missile. Its command wraps the spell name in quotes after `cast`,
// and its conditions name the school `arcane` and the spell as text.
TEST(ProfileStoreStarterRules, MageRulesCastTheirSpellWithTheShorthandsExpanded) {
  Json rules = mageStarterRules();
  Json missile = rules[3];
  EXPECT_EQ(missile["id"], "mg-missile");
  EXPECT_EQ(missile["command"], "cast 'magic missile'");
  EXPECT_EQ(missile["when"], Json::parse(R"([{"kind":"mage-school-is","value":"arcane"},
      {"kind":"mage-known","value":"magic missile"},{"kind":"target-missing-mage-effect","value":"arcane"},
      {"kind":"mage-mana-cost","value":"magic missile"}])"));
  // The first mage rule restores mana: it needs `evocation` known and ready and mana below 30.
  EXPECT_EQ(rules[0]["when"], Json::parse(R"([{"kind":"mage-known","value":"evocation"},
      {"kind":"mage-ready","value":"evocation"},{"kind":"mana-below","value":30}])"));
}

// The four stock triggers all carry `stock: true` and scope `all`. The second one ships switched
// off.
TEST(ProfileStoreStarterRules, BuiltInTriggersAreTheFourStockTriggers) {
  Json triggers = builtInTriggers();
  EXPECT_EQ(itemIds(triggers),
            (std::vector<std::string>{"stock-fade-alert", "stock-fade-gsay", "stock-tell", "stock-low-health"}));
  for (const auto& t : triggers) {
    EXPECT_EQ(t["stock"], true);
    EXPECT_EQ(t["scope"], "all");
  }
  EXPECT_EQ(triggers[1]["enabled"], false);
  EXPECT_EQ(triggers[3]["when"], (Json{{"kind", "health-below"}, {"percent", 30}}));
  // The low-health trigger fires below 30 percent, and its second action's text uses `%name`,
  // `%hp` and `%maxhp` placeholders.
  EXPECT_EQ(triggers[3]["actions"][1]["text"], "%name is at %hp of %maxhp hit points");
}

// ---- The default store

TEST(AutomationStoreDefault, HoldsTheEightProfilesWithRequestsAndRulesOff) {
  // With no older record, the default store has eight profiles in this order, with `everyone`
  // holding the built-in triggers and no aliases.
  AutomationStore store = defaultStore(olderStoreFrom(std::nullopt));
  EXPECT_EQ(ids(store.profiles),
            (std::vector<std::string>{"everyone", "healer", "tank", "caster", "striker", "monk", "druid", "mage"}));
  EXPECT_EQ(store.profiles[0].name, "Everyone");
  EXPECT_EQ(store.profiles[0].triggers, builtInTriggers());
  EXPECT_EQ(store.profiles[0].aliases, Json::array());
  EXPECT_EQ(store.profiles[1].requests[4],
            (Json{{"id", "rq-recall"}, {"name", "recall"}, {"command", "cast 'word of recall'"}}));
  EXPECT_EQ(itemIds(store.profiles[2].requests), (std::vector<std::string>{"rq-rescue", "rq-bash"}));
  EXPECT_EQ(store.profiles[2].classes, (std::vector<std::string>{"Warrior", "Paladin"}));
  EXPECT_EQ(store.profiles[5].autopilot, monkStarterRules());
  EXPECT_EQ(store.profiles[6].requests[2]["command"], "spirit guard $who");
  EXPECT_EQ(store.profiles[7].magePreference, "auto");
  // The default seeded markers include both monk markers and both druid markers but no `mage`
  // marker. `normaliseStore` adds it when the mage starter is delivered.
  EXPECT_EQ(store.seeded, (std::vector<std::string>{"monk", "monk-v4", "druid", "druid-v2"}));
  EXPECT_TRUE(store.assigned.empty());
  EXPECT_TRUE(store.autopilotOn.empty());
}

// The older record feeds `everyone`'s triggers and aliases and the store's keys, each only when
// the field is a JSON list.
TEST(AutomationStoreDefault, OlderStoreGivesTriggersAliasesAndKeysWhenTheyAreLists) {
  struct Case {
    std::optional<Json> record;
    Json triggers;
    Json aliases;
    Json keys;
  };
  const Json mine = {{{"id", "t1"}}};
  // A non-list `triggers` (`"x"`) leaves the built-in triggers in place, but an empty list does
  // replace them. A non-object record is ignored as a whole.
  const std::vector<Case> cases = {
      {std::nullopt, builtInTriggers(), Json::array(), Json::array()},
      {Json("garbage"), builtInTriggers(), Json::array(), Json::array()},
      {Json{{"aliases", mine}}, builtInTriggers(), mine, Json::array()},
      {Json{{"triggers", "x"}, {"keys", mine}}, builtInTriggers(), Json::array(), mine},
      {Json{{"triggers", Json::array()}}, Json::array(), Json::array(), Json::array()},
      {Json{{"triggers", mine}, {"aliases", mine}, {"keys", mine}}, mine, mine, mine},
  };
  for (const auto& c : cases) {
    AutomationStore store = defaultStore(olderStoreFrom(c.record));
    EXPECT_EQ(store.profiles[0].triggers, c.triggers);
    EXPECT_EQ(store.profiles[0].aliases, c.aliases);
    EXPECT_EQ(store.keys, c.keys);
  }
}

// ---- Normalising a stored document

class AutomationStoreNormalise : public ProfileStoreTest {
 protected:
  // A document that already holds every marker, so only the step under test acts.
  Json document(Json profiles) {
    // Lists all five markers, including `mage`, which the default store does not seed.
    return {{"profiles", std::move(profiles)}, {"seeded", {"monk", "monk-v4", "druid", "mage", "druid-v2"}}};
  }
  // The profile's name is set to its id, so later checks can match a profile by either.
  Json profileJson(std::string id, Json rules, Json classes = Json::array()) {
    return {{"id", id}, {"name", id}, {"classes", std::move(classes)}, {"autopilot", std::move(rules)}};
  }
};

// When a document lacks `everyone`, a profile with that id is put first. Only a store read from
// storage fills it from the built-in triggers and the older record's aliases.
TEST_F(AutomationStoreNormalise, AMissingEveryoneComesFirstFilledOnlyWhenLoadedFromStorage) {
  OlderStore older = olderStoreFrom(Json{{"aliases", {{{"word", "k"}}}}});
  Json doc = document({profileJson("mine", Json::array())});
  AutomationStore loaded = normaliseStore(doc, idSource, StoreSource::Storage, older);
  EXPECT_EQ(ids(loaded.profiles), (std::vector<std::string>{"everyone", "mine"}));
  EXPECT_EQ(loaded.profiles[0].name, "Everyone");
  EXPECT_EQ(loaded.profiles[0].triggers, builtInTriggers());
  EXPECT_EQ(loaded.profiles[0].aliases, older.aliases);

  // The same document restored from a backup gets an `everyone` with empty trigger and alias
  // lists.
  AutomationStore restored = normaliseStore(doc, idSource, StoreSource::Backup, older);
  EXPECT_EQ(ids(restored.profiles), (std::vector<std::string>{"everyone", "mine"}));
  EXPECT_EQ(restored.profiles[0].triggers, Json::array());
  EXPECT_EQ(restored.profiles[0].aliases, Json::array());
}

TEST_F(AutomationStoreNormalise, AnEmptyDocumentDeliversEveryMarkedStarter) {
  // With no `seeded` list, each marked starter is added after `everyone` (monk, druid, mage) and
  // all five markers are recorded. Other default profiles such as healer are not added.
  AutomationStore store = normaliseStore(Json::object(), idSource, StoreSource::Backup);
  EXPECT_EQ(ids(store.profiles), (std::vector<std::string>{"everyone", "monk", "druid", "mage"}));
  EXPECT_EQ(store.seeded, (std::vector<std::string>{"monk", "monk-v4", "druid", "mage", "druid-v2"}));
  // A starter added to a store where no other profile claims its class keeps its class.
  EXPECT_EQ(store.profiles[1].classes, (std::vector<std::string>{"Monk"}));
  EXPECT_EQ(store.profiles[3].classes, (std::vector<std::string>{"Mage"}));
}

TEST_F(AutomationStoreNormalise, ADeliveredStarterLeavesItsClassToAProfileThatAlreadyClaimsIt) {
  struct Case {
    std::string claimedClass;
    std::string starter;
    bool getsClass;
  };
  // Class claims are matched without regard to case: `"monk"` withholds the Monk class. A `RANGER`
  // claim also withholds the druid starter's classes, so that starter covers Ranger as well. A
  // Cleric claim blocks neither starter.
  const std::vector<Case> cases = {
      {"monk", "monk", false}, {"Druid", "druid", false}, {"RANGER", "druid", false},
      {"Mage", "mage", false}, {"Cleric", "monk", true},  {"Cleric", "druid", true},
  };
  for (const auto& c : cases) {
    // The document has no `seeded` list, so both starters are delivered next to the player's own
    // profile.
    Json doc = {{"profiles", {profileJson("mine", Json::array(), {c.claimedClass})}}};
    AutomationStore store = normaliseStore(doc, idSource, StoreSource::Storage);
    const Profile* starter = findProfile(store, c.starter);
    ASSERT_NE(starter, nullptr);
    EXPECT_EQ(starter->classes.empty(), !c.getsClass) << c.claimedClass << " " << c.starter;
  }
}

// The monk markers are absent, but a profile with id `monk` already exists, so no second monk is
// added and its own enabled rule stays.
TEST_F(AutomationStoreNormalise, AStarterThatExistsIsNotAddedAgainWhenItsMarkerIsMissing) {
  Json doc = {{"profiles", {profileJson("monk", Json::array({{{"id", "own"}, {"enabled", true}}}))}},
              {"seeded", {"druid", "mage", "druid-v2"}}};
  AutomationStore store = normaliseStore(doc, idSource, StoreSource::Storage);
  EXPECT_EQ(ids(store.profiles), (std::vector<std::string>{"everyone", "monk"}));
  EXPECT_EQ(store.profiles[1].autopilot[0]["id"], "own");
}

// Each starter profile holds old rules that were never switched on. All three are replaced by
// today's lists, and no offer is raised for them.
TEST_F(AutomationStoreNormalise, UntouchedStarterRulesAreUpgradedSilently) {
  Json oldMonk = Json::array({{{"id", "mk-old"}, {"enabled", false}, {"command", "kick"}, {"every", 2.7}}});
  Json oldDruid = Json::array({{{"id", "dr-old"}, {"enabled", false}, {"command", "rend"}}});
  // This cleric rule has no `enabled` field at all, and it is still treated as untouched.
  Json oldCleric = Json::array({{{"id", "cl-judgment"}, {"command", "cast 'heal'"}}});
  AutomationStore store = normaliseStore(
      document({profileJson("healer", oldCleric), profileJson("monk", oldMonk), profileJson("druid", oldDruid)}),
      idSource, StoreSource::Storage);
  EXPECT_EQ(findProfile(store, "healer")->autopilot, clericStarterRules());
  EXPECT_EQ(findProfile(store, "monk")->autopilot, monkStarterRules());
  EXPECT_EQ(findProfile(store, "druid")->autopilot, druidStarterRules());
  EXPECT_TRUE(starterOffers(store).empty());
}

// `monk-v4` is missing. Even though only an id differs and the fingerprint matches, the whole list
// is replaced with the current monk rules and the marker is added.
TEST_F(AutomationStoreNormalise, MarkerUpgradesReplaceUntouchedRulesEvenWithTheSameFingerprint) {
  Json renamed = monkStarterRules();
  renamed[0]["id"] = "mk-renamed";
  Json doc = {{"profiles", {profileJson("monk", renamed)}}, {"seeded", {"monk", "druid", "mage", "druid-v2"}}};
  AutomationStore store = normaliseStore(doc, idSource, StoreSource::Storage);
  EXPECT_EQ(findProfile(store, "monk")->autopilot, monkStarterRules());
  EXPECT_TRUE(std::find(store.seeded.begin(), store.seeded.end(), "monk-v4") != store.seeded.end());
}

// Three kinds of change count as the player's: a rule switched on, an extra rule with a
// non-starter id, and a rule with no id at all.
TEST_F(AutomationStoreNormalise, RulesThePlayerChangedAreKept) {
  const Json oldRules = Json::array({{{"id", "mk-old"}, {"enabled", false}, {"command", "kick"}}});
  struct Case {
    std::string what;
    Json rules;
  };
  const std::vector<Case> cases = {
      {"a rule switched on", rulesSwitchedOn(oldRules, 0)},
      {"a rule of the player's own", Json::array({oldRules[0], {{"id", "u1"}, {"command", "bash"}}})},
      {"a rule without an id", Json::array({{{"command", "kick"}}})},
  };
  for (const auto& c : cases) {
    // Each case runs with every marker present and again with the monk markers missing. In both
    // runs the player's rules must survive unchanged.
    for (bool markerMissing : {false, true}) {
      Json doc = document({profileJson("monk", c.rules)});
      if (markerMissing) doc["seeded"] = {"monk", "druid", "mage", "druid-v2"};
      AutomationStore store = normaliseStore(doc, idSource, StoreSource::Storage);
      EXPECT_EQ(findProfile(store, "monk")->autopilot, c.rules) << c.what;
    }
  }
}

TEST_F(AutomationStoreNormalise, OtherFieldsAreKeptWhenWellFormed) {
  Json doc = document({});
  doc["keys"] = {{{"key", "F1"}}};
  // Only text values are kept in `assigned`. In `auto`, only true or false are kept, and in
  // `starterAnswers`, only text. Entries of any other type are dropped one by one.
  doc["assigned"] = {{"bob", "monk"}, {"ann", "none"}, {"bad", 3}};
  doc["auto"] = {{"bob", true}, {"ann", false}, {"bad", "yes"}};
  doc["starterAnswers"] = {{"monk", "[]"}, {"druid", 1}};
  AutomationStore store = normaliseStore(doc, idSource, StoreSource::Storage);
  EXPECT_EQ(store.keys, doc["keys"]);
  // Maps are ordered by key, so `ann` comes before `bob` whatever the input order.
  EXPECT_EQ(store.assigned, (std::map<std::string, std::string>{{"ann", "none"}, {"bob", "monk"}}));
  EXPECT_EQ(store.autopilotOn, (std::map<std::string, bool>{{"ann", false}, {"bob", true}}));
  EXPECT_EQ(store.starterAnswers, (std::map<std::string, std::string>{{"monk", "[]"}}));

  // A `keys` that is not a list and an `assigned` that is a list rather than an object both reset
  // to empty.
  Json broken = document({});
  broken["keys"] = "F1";
  broken["assigned"] = Json::array();
  AutomationStore empty = normaliseStore(broken, idSource, StoreSource::Storage);
  EXPECT_EQ(empty.keys, Json::array());
  EXPECT_TRUE(empty.assigned.empty());
}

// ---- Loading and saving

TEST_F(ProfileStoreTest, LoadingFallsBackToANewStoreWhenTheTextIsAbsentOrUnreadable) {
  // Absent text, unparseable text and valid JSON that is a list all lead to the default store,
  // built from the older record under `kOlderAutomation`.
  for (std::optional<std::string> text :
       {std::optional<std::string>{}, std::optional<std::string>{"{not json"}, std::optional<std::string>{"[1,2]"}}) {
    MemoryKeyValueStore storage;
    // The older record is written before the profile text, so the fallback store can pick up its
    // keys and aliases.
    ASSERT_TRUE(storage.set(keys::kOlderAutomation, R"({"keys":[{"key":"F2"}],"aliases":[{"word":"k"}]})"));
    if (text) ASSERT_TRUE(storage.set(keys::kProfiles, *text));
    AutomationStore store = loadAutomationStore(storage, idSource);
    EXPECT_EQ(store.profiles.size(), 8u);
    EXPECT_EQ(store.keys, Json::parse(R"([{"key":"F2"}])"));
    EXPECT_EQ(store.profiles[0].aliases, Json::parse(R"([{"word":"k"}])"));
    EXPECT_EQ(store.profiles[0].triggers, builtInTriggers());
  }
}

TEST_F(ProfileStoreTest, ASavedStoreLoadsBackUnchanged) {
  MemoryKeyValueStore storage;
  EXPECT_FALSE(hasAutomationStore(storage));
  // Loading from empty storage returns the default store but does not write it, so
  // `hasAutomationStore` stays false until the save.
  AutomationStore store = loadAutomationStore(storage, idSource);
  store.assigned["bob"] = "none";
  store.autopilotOn["bob"] = true;
  store.starterAnswers["monk"] = "[]";
  pauseGroup(store.profiles[0], GroupKind::Aliases, "Travel");
  ASSERT_TRUE(saveAutomationStore(storage, store));
  EXPECT_TRUE(hasAutomationStore(storage));
  AutomationStore loaded = loadAutomationStore(storage, idSource);
  // A reload equals what cleaning the saved JSON gives. Profiles come back exactly, pause
  // included.
  EXPECT_EQ(toJson(loaded), toJson(normaliseStore(toJson(store), idSource, StoreSource::Storage)));
  EXPECT_EQ(toJson(loaded)["profiles"], toJson(store)["profiles"]);
  // The `autopilotOn` map is stored under the key `auto`.
  EXPECT_EQ(toJson(loaded)["auto"], Json({{"bob", true}}));
}

TEST_F(ProfileStoreTest, ARefusedWriteIsReported) {
  MemoryKeyValueStore storage;
  // With writes refused, saving returns false and leaves nothing behind to load.
  storage.setFailWrites(true);
  EXPECT_FALSE(saveAutomationStore(storage, defaultStore(olderStoreFrom(std::nullopt))));
  EXPECT_FALSE(hasAutomationStore(storage));
}

// ---- Which profiles a character runs

class AutomationStoreOwnProfile : public ProfileStoreTest {
 protected:
  // Adds a ninth profile, `second`, that lists lower-case `cleric`. It comes after `healer`, which
  // also covers Cleric.
  void SetUp() override {
    store = defaultStore(olderStoreFrom(std::nullopt));
    Profile second = newProfile("Second healer", idSource);
    second.id = "second";
    second.classes = {"cleric"};
    store.profiles.push_back(second);
  }
  AutomationStore store;
};

TEST_F(AutomationStoreOwnProfile, AssignmentWinsThenTheFirstProfileListingTheClass) {
  struct Case {
    std::string assignment;  // empty: no entry
    std::string className;
    std::string expected;  // empty: no own profile
  };
  // Case notes: an assignment to an existing profile wins. `none` means no own profile. An unknown
  // id (`deleted`) or an assignment to `everyone` falls back to the first profile whose classes
  // match the class without regard to case. The character name `Bob` finds the entry stored under
  // `bob`.
  const std::vector<Case> cases = {
      {"", "Cleric", "healer"}, {"", "CLERIC", "healer"},    {"", "Magic User", "caster"},
      {"", "Bard", ""},         {"none", "Cleric", ""},      {"second", "Cleric", "second"},
      {"tank", "Monk", "tank"}, {"deleted", "Monk", "monk"}, {"everyone", "Druid", "druid"},
      {"everyone", "Bard", ""},
  };
  for (const auto& c : cases) {
    store.assigned.clear();
    if (!c.assignment.empty()) store.assigned["bob"] = c.assignment;
    const Profile* own = ownProfile(store, "Bob", c.className);
    EXPECT_EQ(own ? own->id : "", c.expected) << c.assignment << " / " << c.className;
  }
}

TEST_F(AutomationStoreOwnProfile, ActiveProfilesAreEveryoneThenTheOwnProfile) {
  // The list is `everyone` first, then the own profile. A Warrior matches `tank`.
  auto active = activeProfiles(store, "Ann", "Warrior");
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0]->id, "everyone");
  EXPECT_EQ(active[1]->id, "tank");
  // The assignment is stored lower-case and the lookup uses `ANN`, so name matching ignores case.
  // `none` leaves only `everyone`.
  store.assigned["ann"] = "none";
  active = activeProfiles(store, "ANN", "Warrior");
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]->id, "everyone");
}

// ---- Editing

TEST_F(ProfileStoreTest, ANewProfileIsEmpty) {
  Profile p = newProfile("New profile", idSource);
  EXPECT_EQ(p.name, "New profile");
  EXPECT_TRUE(p.id.starts_with("p10z"));
  // A new profile has every item list empty, the default `pauseBelow` of 25, and no `pausedGroups`
  // or `magePreference` keys at all.
  EXPECT_EQ(toJson(p), (Json{{"id", p.id},
                             {"name", "New profile"},
                             {"classes", Json::array()},
                             {"triggers", Json::array()},
                             {"aliases", Json::array()},
                             {"requests", Json::array()},
                             {"autopilot", Json::array()},
                             {"variables", Json::array()},
                             {"scripts", Json::array()},
                             {"pauseBelow", 25}}));
}

TEST_F(ProfileStoreTest, ACopyHasNewIdsNoClassesAndNoStockMarks) {
  Profile source = normaliseProfile({{"id", "src"},
                                     {"name", "Src"},
                                     {"classes", {"Monk"}},
                                     {"triggers", builtInTriggers()},
                                     {"aliases", {{{"id", "a1"}, {"word", "k"}}}},
                                     {"requests", {{{"id", "rq-heal"}}}},
                                     {"autopilot", {{{"id", "mk-1"}, {"command", "kick"}}}},
                                     {"variables", {{{"name", "v"}, {"value", "1"}}}},
                                     {"scripts", {{{"id", "s1"}, {"name", "go"}, {"code", "x"}}}},
                                     {"pauseBelow", 40}},
                                    idSource);
  // A copy gets a new profile id and new item ids, loses its classes, and drops the `stock` mark
  // from copied triggers.
  Profile copy = copyProfile(source, "Src copy", idSource);
  EXPECT_EQ(copy.name, "Src copy");
  EXPECT_NE(copy.id, source.id);
  EXPECT_TRUE(copy.classes.empty());
  // Every item id across the four lists must be a profile item id and must differ from all ids
  // seen so far, the profile's own included.
  std::vector<std::string> seen = {copy.id};
  for (const Json* list : {&copy.triggers, &copy.aliases, &copy.requests, &copy.autopilot})
    for (const auto& id : itemIds(*list)) {
      EXPECT_TRUE(id.starts_with("p10z")) << id;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << id;
      seen.push_back(id);
    }
  for (const auto& t : copy.triggers) EXPECT_FALSE(t.contains("stock"));
  EXPECT_EQ(copy.triggers[0]["name"], source.triggers[0]["name"]);
  EXPECT_EQ(copy.aliases[0]["word"], "k");
  // Scripts get new ids too, while their code, the variables and `pauseBelow` carry over
  // unchanged.
  EXPECT_NE(copy.scripts[0].id, "s1");
  EXPECT_EQ(copy.scripts[0].code, "x");
  EXPECT_EQ(copy.variables, source.variables);
  EXPECT_EQ(copy.pauseBelow, 40);
}

TEST_F(ProfileStoreTest, AnExportIsIndentedByOneSpaceAndImportsAsANewProfile) {
  // The monk starter is exported. Its text starts with the format marker 1 and then the profile's
  // keys, with one space of indent per level. `aliases` comes first, which shows the keys are
  // sorted.
  Profile source = *defaultStarterProfile("monk");
  std::string text = exportProfile(source);
  EXPECT_TRUE(text.starts_with("{\n \"kestrelMoorProfile\": 1,\n \"profile\": {\n  \"aliases\"")) << text;
  Json parsed = parseJson(text);
  EXPECT_EQ(parsed["profile"], toJson(source));

  // Each import makes new ids, so importing the same text twice gives two distinct profiles.
  // Unlike a copy, an import keeps the classes. The rules keep their fingerprint, but their item
  // ids change.
  Result<Profile> first = importProfile(text, idSource);
  Result<Profile> second = importProfile(text, idSource);
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(first.value.name, "Monk");
  EXPECT_EQ(second.value.name, "Monk");
  EXPECT_NE(first.value.id, second.value.id);
  EXPECT_NE(first.value.id, "monk");
  EXPECT_EQ(first.value.classes, (std::vector<std::string>{"Monk"}));
  EXPECT_EQ(fingerprint(first.value.autopilot), fingerprint(source.autopilot));
  EXPECT_NE(itemIds(first.value.autopilot), itemIds(source.autopilot));
}

TEST_F(ProfileStoreTest, ImportRejectsTextThatIsNotAnExport) {
  const std::string notExport = "That is not an exported profile.";
  const std::string unreadable = "That text could not be read. Paste the whole export.";
  struct Case {
    std::string text;
    std::string error;
  };
  // An empty string, cut-off JSON and 200 nested brackets all count as unreadable. Anything that
  // parses but lacks the number 1 as its marker or an object under `profile` counts as not an
  // export.
  const std::vector<Case> cases = {
      {"", unreadable},
      {R"({"kestrelMoorProfile": 1, "profile": {)", unreadable},
      {std::string(200, '[') + std::string(200, ']'), unreadable},
      {"[]", notExport},
      {"\"profile\"", notExport},
      {R"({"profile": {"name": "x"}})", notExport},
      {R"({"kestrelMoorProfile": 2, "profile": {"name": "x"}})", notExport},
      {R"({"kestrelMoorProfile": "1", "profile": {"name": "x"}})", notExport},
      {R"({"kestrelMoorProfile": 1})", notExport},
      {R"({"kestrelMoorProfile": 1, "profile": "x"})", notExport},
  };
  for (const auto& c : cases) {
    Result<Profile> result = importProfile(c.text, idSource);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.error, c.error) << c.text;
  }
  // An empty profile object is still accepted, and it is cleaned into a profile with defaults.
  EXPECT_TRUE(importProfile(R"({"kestrelMoorProfile": 1, "profile": {}})", idSource).ok);
}

// Pausing trims the group name and ignores repeats. Lookups trim too but keep case: `burst` is not
// paused. Each kind keeps its own list, a blank name is never added, and resuming removes the
// name.
TEST_F(ProfileStoreTest, PausingAGroupListsItForOneKindUntilResumed) {
  Profile p = newProfile("P", idSource);
  EXPECT_FALSE(isGroupPaused(p, GroupKind::Triggers, "Burst"));
  pauseGroup(p, GroupKind::Triggers, " Burst ");
  pauseGroup(p, GroupKind::Triggers, "Burst");
  ASSERT_TRUE(p.pausedGroups);
  EXPECT_EQ(p.pausedGroups->triggers, (std::vector<std::string>{"Burst"}));
  EXPECT_TRUE(isGroupPaused(p, GroupKind::Triggers, "Burst "));
  EXPECT_FALSE(isGroupPaused(p, GroupKind::Aliases, "Burst"));
  EXPECT_FALSE(isGroupPaused(p, GroupKind::Triggers, "burst"));
  pauseGroup(p, GroupKind::Aliases, "  ");
  EXPECT_TRUE(p.pausedGroups->aliases.empty());
  EXPECT_FALSE(isGroupPaused(p, GroupKind::Triggers, ""));
  resumeGroup(p, GroupKind::Triggers, "Burst");
  EXPECT_FALSE(isGroupPaused(p, GroupKind::Triggers, "Burst"));
}

TEST(ProfileStoreGroups, TheGroupOfAnItemIsItsTrimmedGroupText) {
  // Leading and trailing spaces are stripped from the group text. A non-text or missing `group`
  // gives the empty string.
  EXPECT_EQ(groupOf({{"group", "  Burst "}}), "Burst");
  EXPECT_EQ(groupOf({{"group", 3}}), "");
  EXPECT_EQ(groupOf(Json::object()), "");
}

// ---- Starter offers

class AutomationStoreStarterOffers : public ProfileStoreTest {
 protected:
  // Builds a store whose monk profile the player has changed. Rule 5 is switched on and its
  // command edited, the requests are cleared and the profile is renamed. The store is then cleaned
  // as if read from storage, so the changed rules are kept and an offer is raised.
  void SetUp() override {
    AutomationStore fresh = defaultStore(olderStoreFrom(std::nullopt));
    Json document = toJson(fresh);
    document["profiles"][5]["autopilot"] = rulesSwitchedOn(monkStarterRules(), 5);
    document["profiles"][5]["autopilot"][5]["command"] = "kick;kick";
    document["profiles"][5]["requests"] = Json::array();
    document["profiles"][5]["name"] = "My monk";
    store = normaliseStore(document, idSource, StoreSource::Storage);
  }
  AutomationStore store;
};

TEST_F(AutomationStoreStarterOffers, ChangedStarterRulesAreKeptAndOfferedOnce) {
  // The offer names the starter id and the profile's current name.
  EXPECT_EQ(starterOffers(store), (std::vector<StarterOffer>{{"monk", "My monk"}}));
  EXPECT_EQ(findProfile(store, "monk")->autopilot[5]["command"], "kick;kick");
  // Keeping the player's rules records the current starter fingerprint as the answer and adds no
  // profile. Once recorded, the offer does not come back, not even after a reload.
  answerStarterOffer(store, "monk", StarterAnswer::KeepMine, idSource);
  EXPECT_EQ(store.starterAnswers.at("monk"), fingerprint(monkStarterRules()));
  EXPECT_EQ(findProfile(store, "monk")->autopilot[5]["command"], "kick;kick");
  EXPECT_EQ(store.profiles.size(), 8u);
  EXPECT_TRUE(starterOffers(store).empty());
  AutomationStore reloaded = normaliseStore(toJson(store), idSource, StoreSource::Storage);
  EXPECT_TRUE(starterOffers(reloaded).empty());
}

TEST_F(AutomationStoreStarterOffers, UsingTheNewRulesReplacesOnlyTheRules) {
  Json requests = {{{"id", "r"}, {"name", "x"}}};
  findProfile(store, "monk")->requests = requests;
  // Using the new rules swaps the autopilot list back to the starter's and leaves the player's
  // requests alone.
  answerStarterOffer(store, "monk", StarterAnswer::UseNewRules, idSource);
  EXPECT_EQ(findProfile(store, "monk")->autopilot, monkStarterRules());
  EXPECT_EQ(findProfile(store, "monk")->requests, requests);
  EXPECT_EQ(store.starterAnswers.at("monk"), fingerprint(monkStarterRules()));
  EXPECT_TRUE(starterOffers(store).empty());
}

TEST_F(AutomationStoreStarterOffers, ASeparateProfileTakesTheFirstFreeName) {
  // Each answer appends a new profile. Its name is the current name plus ` (new starter)`, then `
  // (new starter 2)`, ` (new starter 3)` as earlier names are taken.
  answerStarterOffer(store, "monk", StarterAnswer::AddSeparateProfile, idSource);
  answerStarterOffer(store, "monk", StarterAnswer::AddSeparateProfile, idSource);
  answerStarterOffer(store, "monk", StarterAnswer::AddSeparateProfile, idSource);
  ASSERT_EQ(store.profiles.size(), 11u);
  EXPECT_EQ(store.profiles[8].name, "My monk (new starter)");
  EXPECT_EQ(store.profiles[9].name, "My monk (new starter 2)");
  EXPECT_EQ(store.profiles[10].name, "My monk (new starter 3)");
  // The added profile has no classes and fresh item ids with the starter's fingerprint. Its four
  // requests come from the starter, since the player's monk requests were cleared. The player's
  // profile stays unchanged.
  const Profile& added = store.profiles[8];
  EXPECT_TRUE(added.classes.empty());
  EXPECT_EQ(fingerprint(added.autopilot), fingerprint(monkStarterRules()));
  EXPECT_FALSE(itemIds(added.autopilot)[0].starts_with("mk-"));
  EXPECT_EQ(added.requests.size(), 4u);
  EXPECT_EQ(findProfile(store, "monk")->autopilot[5]["command"], "kick;kick");
  EXPECT_EQ(store.starterAnswers.at("monk"), fingerprint(monkStarterRules()));
}

TEST_F(AutomationStoreStarterOffers, StartersAreOfferedInTheirOrderAndOnlyWhenPresent) {
  // A healer rule edited by the player and an emptied druid list both differ from their starters.
  // The `"stale"` answer does not match the druid fingerprint, so the druid offer is still raised.
  findProfile(store, "healer")->autopilot = Json::array({{{"id", "u1"}, {"command", "cast 'heal'"}}});
  findProfile(store, "druid")->autopilot = Json::array();  // empty: nothing to keep, but differs
  store.starterAnswers["druid"] = "stale";
  // Offers follow the starters' order, not the order in which profiles were changed.
  EXPECT_EQ(starterOffers(store),
            (std::vector<StarterOffer>{{"healer", "Healer"}, {"monk", "My monk"}, {"druid", "Druid"}}));
  // Once the monk profile is removed, its offer goes away. Answering for a missing starter records
  // no answer.
  std::erase_if(store.profiles, [](const Profile& p) { return p.id == "monk"; });
  EXPECT_EQ(starterOffers(store), (std::vector<StarterOffer>{{"healer", "Healer"}, {"druid", "Druid"}}));
  answerStarterOffer(store, "monk", StarterAnswer::UseNewRules, idSource);
  EXPECT_FALSE(store.starterAnswers.contains("monk"));
}

}  // namespace
}  // namespace kestrel::automation
