// The frame-settings editor's rules: the checklists, the buff clicks with their command
// rewrite, the click rules, moving and removing, the offered choices, and the intents that
// store each edit and announce it.
#include "kestrel/settings/frame_settings_edit.h"

#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "kestrel/settings/frame_settings.h"
#include "support/fake_host.h"

namespace kestrel::settings {
namespace {

// Builds the default frame settings with a single click b1 for the given buff and command, acting
// as class:Cleric.
Json withClick(const std::string& buff, const std::string& command) {
  Json frames = defaultFrameSettings();
  frames["buffClicks"] = Json::array({Json{{"id", "b1"}, {"buff", buff}, {"actor", "class:Cleric"}, {"command", command}}});
  return frames;
}

TEST(FrameSettingsEdit, ChangingAClicksBuffRewritesOnlyTheStockCommand) {
  struct Case {
    const char* from;
    const char* command;
    const char* to;
    const char* expected;
  };
  // The stock form is cast '<buff>' %t. A command that is empty or equals the old buff's stock
  // form is rewritten for the new buff; any other command is kept.
  const Case cases[] = {
      {"bless", "cast 'bless' %t", "armor", "cast 'armor' %t"},
      {"bless", "", "armor", "cast 'armor' %t"},
      {"bless", "say bless me;cast 'bless' %t", "armor", "say bless me;cast 'bless' %t"},
      {"bless", "cast 'armor' %t", "sanctuary", "cast 'armor' %t"},  // the form of another buff is the player's own
      {"stone skin", "cast 'stone skin' %t", "aid", "cast 'aid' %t"},
  };
  for (const Case& c : cases) {
    const FrameEdit edit = setClickBuff(withClick(c.from, c.command), "b1", c.to);
    ASSERT_TRUE(edit.ok()) << edit.error;
    EXPECT_EQ(edit.frames["buffClicks"][0]["buff"], c.to);
    EXPECT_EQ(edit.frames["buffClicks"][0]["command"], c.expected) << c.from << " -> " << c.to << " with " << c.command;
  }
  // An unknown click id fails the edit.
  EXPECT_FALSE(setClickBuff(withClick("bless", ""), "b9", "armor").ok());
}

TEST(FrameSettingsEdit, AddingABuffTrimsLowerCasesAndSkipsDuplicates) {
  struct Case {
    const char* list;
    const char* name;
    std::vector<std::string> expected;
  };
  // Names are trimmed and lower-cased before the duplicate check, so "BLESS" leaves the list
  // unchanged and new names go to the end.
  const Case cases[] = {
      {"everyone", "  Haste ", {"bless", "haste"}},
      {"everyone", "BLESS", {"bless"}},
      {"tank", "Fly", {"sanctuary", "armor", "stone skin", "fly"}},
  };
  for (const Case& c : cases) {
    const FrameEdit edit = addBuff(defaultFrameSettings(), c.list, c.name);
    ASSERT_TRUE(edit.ok()) << edit.error;
    EXPECT_EQ(edit.frames["buffs"][c.list].get<std::vector<std::string>>(), c.expected) << c.name;
  }
  // A blank name fails, and so does a list that does not exist.
  EXPECT_FALSE(addBuff(defaultFrameSettings(), "everyone", "   ").ok());
  EXPECT_FALSE(addBuff(defaultFrameSettings(), "healer", "fly").ok());
  // Toggling removes a present buff, and toggling again appends it at the end rather than at its
  // old place.
  const FrameEdit off = toggleBuff(defaultFrameSettings(), "tank", "armor");
  EXPECT_EQ(off.frames["buffs"]["tank"].get<std::vector<std::string>>(), (std::vector<std::string>{"sanctuary", "stone skin"}));
  const FrameEdit on = toggleBuff(off.frames, "tank", "armor");
  EXPECT_EQ(on.frames["buffs"]["tank"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"sanctuary", "stone skin", "armor"}));
}

TEST(FrameSettingsEdit, ANewBuffClickTakesTheFirstOfferedBuffWithoutAClick) {
  // Every stock click is there: sanctuary, armor, stone skin (tank), bless (everyone) and aid
  // are clicked, so the first watchable buff without a click is "inspire".
  const FrameEdit edit = addBuffClick(defaultFrameSettings(), 1'700'000'000'123.0);
  ASSERT_TRUE(edit.ok());
  const Json& added = edit.frames["buffClicks"].back();
  // The id is "b" followed by the host time in milliseconds, and each new click uses the stock
  // command for its buff.
  EXPECT_EQ(added, (Json{{"id", "b1700000000123"},
                         {"buff", "inspire"},
                         {"button", "left"},
                         {"actor", "class:Cleric"},
                         {"command", "cast 'inspire' %t"}}));
  Json none = defaultFrameSettings();
  none["buffClicks"] = Json::array();
  EXPECT_EQ(addBuffClick(none, 5).frames["buffClicks"][0]["buff"], "sanctuary");  // the tank list comes first
  // Two adds in one millisecond still give two ids.
  const FrameEdit twice = addBuffClick(edit.frames, 1'700'000'000'123.0);
  // The time-based id is taken, so the next free millisecond, 124, is used.
  EXPECT_EQ(twice.frames["buffClicks"].back()["id"], "b1700000000124");
}

TEST(FrameSettingsEdit, ANewRuleIsACtrlLeftClickOnThePartyFrameForTheSelectedWindow) {
  // A rule id is "r" followed by the given time, here 42.
  const FrameEdit edit = addRule(defaultFrameSettings(), 42);
  EXPECT_EQ(edit.frames["rules"].back(), (Json{{"id", "r42"},
                                              {"area", "party"},
                                              {"button", "left"},
                                              {"shift", false},
                                              {"ctrl", true},
                                              {"alt", false},
                                              {"actor", "focused"},
                                              {"command", ""}}));
}

// Collects entry ids in list order.
std::vector<std::string> ids(const Json& list) {
  std::vector<std::string> out;
  for (const Json& e : list) out.push_back(e["id"]);
  return out;
}

TEST(FrameSettingsEdit, MovingAndRemovingKeepTheOtherEntriesInOrder) {
  struct Case {
    const char* id;
    int direction;
    std::vector<std::string> expected;
  };
  // A direction of -1 moves up and 1 moves down; at either end the order stays as it is.
  const Case cases[] = {
      {"r1", -1, {"r1", "r2", "r3", "r4"}},  // already first
      {"r1", 1, {"r2", "r1", "r3", "r4"}},
      {"r3", -1, {"r1", "r3", "r2", "r4"}},
      {"r4", 1, {"r1", "r2", "r3", "r4"}},  // already last
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(moveEntry(defaultFrameSettings(), "rules", c.id, c.direction).frames["rules"]), c.expected) << c.id;
  }
  EXPECT_EQ(ids(removeEntry(defaultFrameSettings(), "buffClicks", "b2").frames["buffClicks"]),
            (std::vector<std::string>{"b1", "b3", "b4", "b5"}));
  // An id from another list fails, and buffs is not an entry list that can be moved.
  EXPECT_FALSE(removeEntry(defaultFrameSettings(), "rules", "b2").ok());
  EXPECT_FALSE(moveEntry(defaultFrameSettings(), "buffs", "r1", 1).ok());
}

TEST(FrameSettingsEdit, FieldsAndOptionsAcceptOnlyTheirValues) {
  struct Case {
    const char* list;
    const char* field;
    Json value;
    bool ok;
  };
  // Each field accepts only its own values. The id cannot be set, and buff clicks have no area.
  const Case cases[] = {
      {"rules", "button", "middle", true},   {"rules", "button", "double", false}, {"rules", "area", "enemy", true},
      {"rules", "area", "room", false},      {"rules", "alt", true, true},         {"rules", "alt", "yes", false},
      {"rules", "command", "kill %t", true}, {"buffClicks", "area", "party", false}, {"buffClicks", "actor", "master", true},
      {"rules", "id", "r9", false},
  };
  for (const Case& c : cases) {
    const char* id = std::string(c.list) == "rules" ? "r1" : "b1";
    const FrameEdit edit = setEntryField(defaultFrameSettings(), c.list, id, c.field, c.value);
    EXPECT_EQ(edit.ok(), c.ok) << c.list << "." << c.field << " = " << c.value;
    // A stored value is exactly the one given.
    if (c.ok) EXPECT_EQ(edit.frames[c.list][0][c.field], c.value);
  }
  // setOption checks the value against each option (buffShow accepts "missing" but not "some") and
  // refuses names that are not options, such as buffs.
  EXPECT_EQ(setOption(defaultFrameSettings(), "buffShow", "missing").frames["buffShow"], "missing");
  EXPECT_FALSE(setOption(defaultFrameSettings(), "buffShow", "some").ok());
  EXPECT_EQ(setOption(defaultFrameSettings(), "showGroupPets", true).frames["showGroupPets"], true);
  EXPECT_FALSE(setOption(defaultFrameSettings(), "buffs", true).ok());
}

TEST(FrameSettingsEdit, ChoicesOfferTheListsWatchableBuffsActorsAndLabels) {
  Json frames = defaultFrameSettings();
  frames["buffs"]["everyone"] = Json::array({"bless", "haste"});
  frames["buffClicks"].push_back(Json{{"id", "b9"}, {"buff", "ward"}, {"actor", "name:Brisa"}, {"command", ""}});
  // The given names are offered as actors alongside those found in the rows.
  const Json choices = frameSettingsChoices(frames, {"Alda"});
  const auto buffs = choices["buffs"].get<std::vector<std::string>>();
  ASSERT_GE(buffs.size(), 5u);
  // The offered buffs begin with the tank list and then the everyone list, end with "ward" taken
  // from a click, and appear once each.
  EXPECT_EQ((std::vector<std::string>(buffs.begin(), buffs.begin() + 5)),
            (std::vector<std::string>{"sanctuary", "armor", "stone skin", "bless", "haste"}));
  EXPECT_EQ(buffs.back(), "ward");
  EXPECT_EQ(std::count(buffs.begin(), buffs.end(), "bless"), 1);
  const Json& chips = choices["chips"]["everyone"];
  // Chips offer every buff for each list, with on marking the ones the list holds; armor is
  // offered but off for everyone.
  EXPECT_EQ(chips.back(), (Json{{"name", "haste"}, {"on", true}}));
  EXPECT_EQ(chips[1], (Json{{"name", "armor"}, {"on", false}}));
  std::vector<std::string> labels;
  for (const Json& a : choices["actors"]) labels.push_back(a["label"]);
  EXPECT_EQ(labels.front(), "Selected window");
  EXPECT_EQ(labels[1], "Master window");
  EXPECT_EQ(labels[2], "My Magic User");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Alda"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Brisa"), labels.end());  // kept for the row that uses it
  EXPECT_EQ(choices["clickButtons"][1]["label"], "right click");
  EXPECT_EQ(choices["ruleButtons"][2]["label"], "Middle click");
}

TEST(FrameSettingsIntents, EditsAreStoredAnnouncedAndTakeTheirIdFromTheHostClock) {
  // False means no bridge, and the clock starting at 1700000000500 ms is where the new rule's id
  // comes from.
  testing::FakeHost host(false, 1'700'000'000'500.0);
  app::ClientCore core(host, app::CoreConfig{false, "main", {"wss://a.example/api/v1/session", "ws://b.example/api/v1/session"}});
  const auto added = core.intent(Json{{"op", "frames.settings.addRule"}});
  ASSERT_TRUE(added.ok) << added.error;
  EXPECT_EQ(added.value["rules"].back()["id"], "r1700000000500");
  // Reading the frames document back shows that the edit was stored.
  const auto read = core.intent(Json{{"op", "settings.read"}, {"document", "frames"}});
  EXPECT_EQ(read.value["rules"].back()["id"], "r1700000000500");
  // Each edit emits settingsChanged with the whole new document.
  const Json& last = host.emitted.back();
  EXPECT_EQ(last["type"], "settingsChanged");
  EXPECT_EQ(last["document"], "frames");
  EXPECT_EQ(last["value"]["rules"].back()["id"], "r1700000000500");

  const auto rewritten = core.intent(Json{{"op", "frames.settings.setClickBuff"}, {"id", "b1"}, {"buff", "armor"}});
  // The intent applies the same stock-command rewrite as setClickBuff.
  EXPECT_EQ(rewritten.value["buffClicks"][0]["command"], "cast 'armor' %t");
  const auto missing = core.intent(Json{{"op", "frames.settings.remove"}, {"list", "rules"}, {"id", "r77"}});
  EXPECT_FALSE(missing.ok);
  // The error names the kind of list and the missing id.
  EXPECT_EQ(missing.error, "There is no click rule \"r77\".");
}

}  // namespace
}  // namespace kestrel::settings
