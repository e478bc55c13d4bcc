// The autopilot at work in the client core: the pass every 300 ms over characters that
// fight with Auto on, its holds, commands that stop when the fight ends, "Stop autopilot"
// and "#autogroup", through real sessions on a fake host.
#include <gtest/gtest.h>

#include "automation/engine_fixture.h"

namespace kestrel::automation {
namespace {

// SetUp clears the everyone profile's triggers so that banners() shows only autopilot messages.
class AutopilotTest : public EngineTest {
 protected:
  void SetUp() override {
    update("everyone", [](Json& p) { p["triggers"] = Json::array(); });  // no built-in banners
  }
  // Each call appends one enabled rule: a command, every as a delay in seconds, when as its
  // conditions, and a group only when one is named.
  void addRule(const std::string& profileId, const std::string& command, double every = 2,
               Json when = Json::array(), const std::string& group = {}) {
    update(profileId, [&](Json& p) {
      Json r{{"enabled", true}, {"command", command}, {"every", every}, {"when", when}};
      if (!group.empty()) r["group"] = group;
      p["autopilot"].push_back(r);
    });
  }
  void autoSwitch(const std::string& character, bool on) {
    const app::IntentResult r = core.intent({{"op", "automation.autopilot"}, {"character", character}, {"on", on}});
    ASSERT_TRUE(r.ok) << r.error;
  }
  // fights sets is_target on the one mob, which the tests treat as being in a fight. hp is out of
  // 100, so it reads as a percentage, and every call reports room 3001.
  void fighting(const std::string& id, bool fights, int hp = 80) {
    core.session(id)->update({{"vitals", {{"hp", hp}, {"maxhp", 100}, {"mana", 50}, {"maxmana", 100}}},
                              {"room", {{"num", 3001}}},
                              {"mobs", Json::array({{{"name", "an orc"}, {"is_target", fights}, {"band", 4}}})}});
  }
  // Only the monk discipline changes between calls.
  void monkStatus(const std::string& id, const std::string& discipline) {
    core.session(id)->update(
        {{"status", {{"name", "Vex"}, {"class", "Monk"}, {"level", 10}, {"monk", {{"discipline", discipline}}}}}});
  }
};

TEST_F(AutopilotTest, ARuleFiresWhileFightingWithAutoOnAndWaitsItsDelay) {
  open("s1", "Vex", "Warrior");
  addRule("everyone", "kick", 2);
  fighting("s1", true);
  host.advance(1000);
  // A fight alone fires nothing until Auto is switched on for the character.
  EXPECT_EQ(sent("s1"), Texts{}) << "Auto is off";

  // Names are matched whatever their case: "vex" here, "Vex" further down.
  autoSwitch("vex", true);
  EXPECT_EQ(state()["characters"][0]["auto"], true);
  host.advance(300);
  EXPECT_EQ(sent("s1"), (Texts{"kick"}));
  const auto echo = core.session("s1")->lines().lineAt(core.session("s1")->lineEnd() - 1);
  EXPECT_NE(echo.text.find("[autopilot]"), std::string::npos);
  // Worked delay: the kick at 300 ms starts the 2 s wait, so at 1800 ms nothing more is sent, and
  // the pass at 2400 ms fires the second kick.
  host.advance(1500);
  EXPECT_EQ(sent("s1").size(), 1u);
  host.advance(600);
  EXPECT_EQ(sent("s1"), (Texts{"kick", "kick"}));

  // Out of combat nothing fires and the delay is forgotten: a new fight fires at once.
  fighting("s1", false);
  host.advance(5000);
  EXPECT_EQ(sent("s1").size(), 2u);
  fighting("s1", true);
  host.advance(300);
  EXPECT_EQ(sent("s1").size(), 3u);

  autoSwitch("Vex", false);
  host.advance(5000);
  EXPECT_EQ(sent("s1").size(), 3u);
}

TEST_F(AutopilotTest, HealthUnderPauseBelowHoldsEverything) {
  open("s1", "Vex", "Warrior");
  addRule("everyone", "kick", 1);
  autoSwitch("vex", true);
  // At 20 % the rule holds for 3 s, and the same fight at 30 % fires on the next pass.
  fighting("s1", true, 20);  // Everyone rests under 25 %
  host.advance(3000);
  EXPECT_EQ(sent("s1"), Texts{});
  fighting("s1", true, 30);
  host.advance(300);
  EXPECT_EQ(sent("s1"), (Texts{"kick"}));
}

TEST_F(AutopilotTest, TheRestOfARuleStopsWhenTheFightEndsOrTheRoomChanges) {
  open("s1", "Vex", "Warrior");
  addRule("everyone", "kick;#wait 1s;bash", 5);
  autoSwitch("vex", true);
  fighting("s1", true);
  host.advance(300);
  EXPECT_EQ(sent("s1"), (Texts{"kick"}));
  // The fight ends before the "#wait 1s" runs out, so "bash" is dropped.
  fighting("s1", false);
  host.advance(2000);
  EXPECT_EQ(sent("s1"), (Texts{"kick"}));

  fighting("s1", true);
  host.advance(300);
  EXPECT_EQ(sent("s1"), (Texts{"kick", "kick"}));
  // A new room number also drops the pending "bash".
  core.session("s1")->update({{"room", {{"num", 3002}}}});
  host.advance(2000);
  EXPECT_EQ(sent("s1"), (Texts{"kick", "kick"}));

  host.advance(5000);
  // The 5 s delay has passed, so a new kick fires and its "bash" follows a second later.
  EXPECT_EQ(sent("s1"), (Texts{"kick", "kick", "kick", "bash"}));
}

TEST_F(AutopilotTest, StopAutopilotSwitchesEveryCharacterOff) {
  open("s1", "Vex", "Warrior");
  open("s2", "Orin", "Warrior");
  addRule("everyone", "kick", 1);
  autoSwitch("vex", true);
  autoSwitch("orin", true);
  fighting("s1", true);
  fighting("s2", true);
  host.advance(300);
  EXPECT_EQ(sent("s1").size() + sent("s2").size(), 2u);

  ASSERT_TRUE(core.intent({{"op", "automation.autopilotOff"}}).ok);
  EXPECT_EQ(banners().back(), "Autopilot is off for every window.");
  // Every character's Auto flag is cleared, which leaves an empty object in the store.
  EXPECT_EQ(state()["store"]["auto"], Json::object());
  host.advance(5000);
  EXPECT_EQ(sent("s1").size() + sent("s2").size(), 2u);
}

TEST_F(AutopilotTest, AutogroupShowsSelectsAndClearsTheGroup) {
  open("s1", "Vex", "Warrior");
  addRule("everyone", "burst", 1, Json::array(), "Burst");
  addRule("everyone", "chill", 1, Json::array(), "ice");
  addRule("everyone", "kick", 1);
  type("s1", "#autogroup");
  // Groups are listed as written, and "Burst" is matched from "BURST" below whatever the case.
  EXPECT_EQ(banners().back(), "Vex: ungrouped rules only. Groups: Burst, ice.");
  type("s1", "#autogroup fire");
  EXPECT_EQ(banners().back(), "No Autopilot group \u201c" "fire\u201d for Vex. Choose from Burst, ice.");
  type("s1", "#autogroup BURST");
  // Choosing a group does not switch Auto on.
  EXPECT_EQ(banners().back(), "Vex: Autopilot group Burst. Auto is off.");
  EXPECT_EQ(state()["characters"][0]["autopilotGroup"], "Burst");

  autoSwitch("vex", true);
  fighting("s1", true);
  host.advance(300);
  EXPECT_EQ(sent("s1").back(), "burst");
  type("s1", "#autogroup off");
  EXPECT_EQ(banners().back(), "Vex: ungrouped rules only.");
  host.advance(1500);
  // After "#autogroup off", ungrouped "kick" is what fires next.
  EXPECT_EQ(sent("s1").back(), "kick");
}

TEST_F(AutopilotTest, TheStarterMonkKicksWithOnlyItsMountainKickSwitchedOn) {
  open("s1", "Vex", "Monk");
  const Json monk = profile("monk");
  ASSERT_EQ(monk["autopilot"].size(), 19u);
  update("monk", [](Json& p) {
    // Only the rule with id "mk-mtn-kick" is left enabled.
    for (Json& r : p["autopilot"]) r["enabled"] = r["id"] == "mk-mtn-kick";
  });
  autoSwitch("vex", true);
  monkStatus("s1", "Flow");
  fighting("s1", true);
  host.advance(1000);
  // In the Flow discipline the rule holds, and switching to Mountain lets it kick.
  EXPECT_EQ(sent("s1"), Texts{});
  monkStatus("s1", "Mountain");
  host.advance(300);
  EXPECT_EQ(sent("s1"), (Texts{"kick"}));
}

TEST_F(AutopilotTest, TheIdleHoldWaitsForTypingAndWarnsOnce) {
  open("s1", "Vex", "Warrior");
  addRule("everyone", "kick", 60);
  autoSwitch("vex", true);
  fighting("s1", true);
  host.advance(300);
  EXPECT_EQ(sent("s1").size(), 1u);
  host.advance(11 * 60000);  // the default hold is 10 minutes
  // Worked count: a kick at 300 ms and then one a minute up to the ten-minute hold gives 11 sends.
  EXPECT_EQ(sent("s1").size(), 11u);  // one a minute until ten minutes passed without typing
  const auto idle = [&] {
    const Texts shown = banners();
    return std::count(shown.begin(), shown.end(),
                      "Autopilot is holding: nobody has typed for a while. Type anything to resume.");
  };
  EXPECT_EQ(idle(), 1);
  host.advance(60000);
  EXPECT_EQ(sent("s1").size(), 11u);
  // Typing resumes the rule on the next pass, and no second warning is shown.
  type("s1", "look");
  host.advance(300);
  EXPECT_EQ(sent("s1").back(), "kick");
  EXPECT_EQ(idle(), 1);
}

TEST_F(AutopilotTest, ArmingAProfileSwitchesAutoOnForItsCharacters) {
  open("s1", "Vex", "Monk");
  open("s2", "Orin", "Warrior");
  // Arming the monk profile switches Auto on only for Vex, the Monk.
  ASSERT_TRUE(core.intent({{"op", "automation.autopilot.arm"}, {"id", "monk"}}).ok);
  EXPECT_EQ(state()["store"]["auto"], (Json{{"vex", true}}));
  ASSERT_TRUE(core.intent({{"op", "automation.autopilot.arm"}, {"id", "everyone"}}).ok);
  // Arming everyone adds Orin and keeps Vex.
  EXPECT_EQ(state()["store"]["auto"], (Json{{"orin", true}, {"vex", true}}));
}

TEST_F(AutopilotTest, TheSameCharacterOnBothGamesHoldsBothWithOneBanner) {
  addRule("everyone", "kick", 1);
  for (const auto& [id, target] : {std::pair{"live", "direct"}, std::pair{"dev", "development"}}) {
    ASSERT_TRUE(core.intent({{"op", "session.create"}, {"session", id}, {"target", target}}).ok);
    core.intent({{"op", "session.connect"}, {"session", id}});
    // The socket just created is the last one in host.sockets.
    const int socket = static_cast<int>(host.sockets.size()) - 1;
    host.serverOpen(socket);
    host.serverMessage(socket, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
    logIn(id, "Vex", "Warrior");
    fighting(id, true);
  }
  autoSwitch("vex", true);
  const auto kicks = [&] {
    std::size_t n = 0;
    for (const auto& socket : host.sockets) {
      for (const auto& [bytes, text] : socket.sent) {
        // Each frame sent on any socket counts once if it holds the quoted "kick".
        n += std::string(bytes.begin(), bytes.end()).find("\"kick\"") != std::string::npos;
      }
    }
    return n;
  };
  const auto duplicateBanners = [&] {
    const Texts shown = banners();
    return std::count(shown.begin(), shown.end(), std::string(kAutopilotDuplicate));
  };
  host.advance(3000);
  EXPECT_EQ(kicks(), 0u);
  // The same character fighting in two sessions holds both, with one banner between them.
  EXPECT_EQ(duplicateBanners(), 1);

  core.intent({{"op", "session.disconnect"}, {"session", "dev"}});
  // Socket 1 belongs to "dev", the second session made. Once it closes, Vex is in one session only
  // and kicks again.
  host.serverClose(1, 1000, "", true);
  host.advance(300);
  EXPECT_EQ(kicks(), 1u);
}

TEST_F(AutopilotTest, RecipesComeSwitchedOffRescueAndEnvenomFirstJudgmentLast) {
  const auto add = [&](const std::string& recipe) {
    const app::IntentResult r = core.intent({{"op", "automation.autopilot.recipe"}, {"id", "healer"}, {"recipe", recipe}});
    EXPECT_TRUE(r.ok) << r.error;
  };
  add("rescue");
  add("merciful-judgment");
  add("envenom");
  const Json rules = profile("healer")["autopilot"];
  ASSERT_EQ(rules.size(), 4u);
  // Worked order: envenom goes first and rescue second, the starter's "cl-judgment" stays third,
  // and merciful judgment goes last.
  EXPECT_EQ(rules[0]["command"], "envenom");
  EXPECT_EQ(rules[1]["command"], "rescue $attacked");
  EXPECT_EQ(rules[1]["when"], (Json::array({{{"kind", "ability-known"}, {"value", "rescue"}},
                                            {{"kind", "i-am-tank"}, {"value", 1}},
                                            {{"kind", "ally-attacked"}, {"value", 1}}})));
  EXPECT_EQ(rules[2]["id"], "cl-judgment");
  EXPECT_EQ(rules[3]["command"], "cast 'merciful judgment'");
  EXPECT_EQ(rules[3]["every"], 4.1);
  // Each recipe rule comes switched off.
  for (const Json& r : rules) EXPECT_EQ(r["enabled"], false);
  // The added judgment rule gets its own id, not the starter's.
  EXPECT_NE(rules[3]["id"], "cl-judgment");
  // An unknown recipe name is refused.
  EXPECT_FALSE(core.intent({{"op", "automation.autopilot.recipe"}, {"id", "healer"}, {"recipe", "nope"}}).ok);
}

TEST_F(AutopilotTest, AnEnvenomRuleWaitsUntilTheWeaponHasNoChargesLeft) {
  open("s1", "Vex", "Thief");
  addRule("everyone", "envenom", 1);
  addRule("everyone", "stab", 1);
  autoSwitch("vex", true);
  const auto thief = [&](int charges) {
    core.session("s1")->update({{"status", {{"name", "Vex"}, {"class", "Thief"}, {"knownSkills", {"envenom"}},
                                            {"thief", {{"canEnvenom", true}, {"envenomCharges", charges}}}}},
                                {"vitals", {{"hp", 80}, {"maxhp", 100}, {"mv", 40}, {"maxmv", 100}}},
                                {"mobs", Json::array({{{"name", "an orc"}, {"is_target", true}}})}});
  };
  thief(2);
  host.advance(300);
  // With 2 charges left only "stab" fires.
  EXPECT_EQ(sent("s1"), (Texts{"stab"}));
  thief(0);
  host.advance(1200);
  // Once the charges reach 0, "envenom" fires too.
  EXPECT_EQ(sent("s1"), (Texts{"stab", "envenom"}));
}

TEST_F(AutopilotTest, TheTabReadsKindsSummariesAndWhatCharactersReport) {
  open("s1", "Vex", "Bard");
  core.session("s1")->update({{"status", {{"name", "Vex"}, {"class", "Bard"}, {"bardSongs", {{{"name", "Ballad"}, {"active", true}}}}}}});
  const Json kinds = core.intent({{"op", "automation.autopilot.kinds"}, {"id", "everyone"}}).value;
  // The choices come from what the character reports; here the one active bard song.
  EXPECT_EQ(kinds["kinds"].size(), 53u);
  EXPECT_EQ(kinds["choices"]["songs"], Json::array({"Ballad"}));
  const Json described = core.intent({{"op", "automation.autopilot.describe"},
                                      {"rules", Json::array({Json::object(),
                                                             {{"when", {{{"kind", "song-playing"}, {"value", "Ballad"}}}}}})}})
                             .value;
  // A rule with no conditions reads as firing always while fighting.
  EXPECT_EQ(described["summaries"], Json::array({"Always, while fighting.", "When I am playing Ballad."}));
}

}  // namespace
}  // namespace kestrel::automation
