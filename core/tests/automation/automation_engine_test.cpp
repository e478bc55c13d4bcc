// The automation engine at work in the client core: aliases, variables and requests
// through the sessions' real command pipelines, the client's "#" commands, and the
// automation intents the views use.
#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "kestrel/automation/automation_engine.h"
#include "kestrel/settings/storage_keys.h"
#include "automation/engine_fixture.h"

namespace kestrel::automation {
namespace {

using app::IntentResult;

// Vex is a Warrior, which falls back to the tank profile (see the assignment test below), so the
// target variable set there fills ${var.target}.
TEST_F(EngineTest, TypedAliasesExpandThroughThePipelineWithArgumentsAndVariables) {
  open("s1", "Vex", "Warrior");
  addAlias("everyone", "hh", "cast 'heal' %1");
  addAlias("everyone", "k", "kill ${var.target};look");
  update("tank", [](Json& p) { p["variables"] = Json::array({{{"name", "target"}, {"value", "goblin"}}}); });

  // One typed line holds two commands, split at ";", and each is expanded on its own; "HH" still
  // matches "hh".
  type("s1", "hh Orin;HH");
  type("s1", "k");
  EXPECT_EQ(sent("s1"), (Texts{"cast 'heal' Orin", "cast 'heal'", "kill goblin", "look"}));
}

TEST_F(EngineTest, AWaitInAnAliasPausesTheRestOfItsCommands) {
  open("s1", "Vex", "Warrior");
  addAlias("everyone", "walk", "s;#wait 300;e");
  type("s1", "walk");
  // Only the commands before the wait go out at once. host.advance moves the fake clock, and after
  // 300 ms the rest follow.
  EXPECT_EQ(sent("s1"), (Texts{"s"}));
  host.advance(300);
  EXPECT_EQ(sent("s1"), (Texts{"s", "e"}));
}

TEST_F(EngineTest, TheOwnProfileWinsOverEveryoneAndAPausedGroupIsSkipped) {
  open("s1", "Vex", "Warrior");
  addAlias("everyone", "go", "north");
  addAlias("tank", "go", "south");
  type("s1", "go");
  update("tank", [](Json& p) { p["aliases"][0]["group"] = "walk"; });
  // The first "go" takes tank's "south" over everyone's "north". Once tank's alias is in group
  // "walk" and that group is paused through the intent, the second "go" falls through to "north".
  ASSERT_TRUE(core.intent({{"op", "automation.group"}, {"id", "tank"}, {"kind", "aliases"}, {"group", "walk"}, {"paused", true}}).ok);
  type("s1", "go");
  EXPECT_EQ(sent("s1"), (Texts{"south", "north"}));
}

TEST_F(EngineTest, AFailedExpansionSendsNothingOfThatCommandAndSaysWhy) {
  open("s1", "Vex", "Warrior");
  addAlias("everyone", "tg", "tg;look");
  addAlias("everyone", "k", "kill ${var.nobody}");
  // Each of the three commands succeeds or fails on its own: the loop and the empty variable send
  // nothing, yet "smile" still goes out.
  type("s1", "tg;k;smile");
  EXPECT_EQ(sent("s1"), (Texts{"smile"}));
  // One banner is shown per failure, in the order the commands came.
  EXPECT_EQ(banners(), (Texts{"Alias loop: tg \u2192 tg", "An automation variable in \"k\" has no value."}));
}

TEST_F(EngineTest, AVariableATriggerSetBelongsToOneLogin) {
  open("s1", "Vex", "Warrior");
  open("s2", "Orin", "Cleric");
  update("everyone", [](Json& p) { p["variables"] = Json::array({{{"name", "target"}, {"value", "goblin"}}}); });
  // setSessionVariable takes the bare name, while readVariable takes the "var." form.
  core.automation().setSessionVariable("s1", "target", "orc");
  EXPECT_EQ(core.automation().readVariable("s1", "var.target"), "orc");
  EXPECT_EQ(core.automation().readVariable("s2", "var.target"), "goblin");  // another window
  logIn("s1", "Ari", "Warrior");                                                // another character
  EXPECT_EQ(core.automation().readVariable("s1", "var.target"), "goblin");
  core.automation().setSessionVariable("s2", "target", "wolf");
  host.fire("net-close", {bridges.at("s2"), "the local game closed the connection", {}});
  // The session value is dropped when the connection closes, so the profile value shows through
  // again, just as it did after the relogin.
  EXPECT_EQ(core.automation().readVariable("s2", "var.target"), "goblin");  // the login ended with the connection
}

TEST_F(EngineTest, RequestsReachTheWindowTheyNameOnTheSameGame) {
  open("s1", "Vex", "Warrior");
  open("s2", "Orin", "Cleric");
  open("s3");  // no character yet: never a candidate
  type("s1", "#cleric heal");
  type("s1", "#cleric heal Bob");
  type("s1", "#orin stand");
  type("s1", "#all rest");
  type("s1", "#ma heal");
  // "#cleric" with no name in the request gets the sender's name, so s2 sends "cast 'heal' Vex",
  // while "Bob" is passed on. "#orin" matches by character name, and "#all" reaches every
  // logged-in window, the sender included.
  EXPECT_EQ(sent("s2"), (Texts{"cast 'heal' Vex", "cast 'heal' Bob", "stand", "rest"}));
  EXPECT_EQ(sent("s1"), (Texts{"rest"}));
  EXPECT_TRUE(sent("s3").empty());
  // "#ma" matches no window and sends nothing, so the banner says so.
  EXPECT_EQ(banners(), (Texts{"No window matches #ma."}));
}

TEST_F(EngineTest, AnAliasMayAskAnotherWindowButAutomationSendsRequestsToTheGame) {
  open("s1", "Vex", "Warrior");
  open("s2", "Orin", "Cleric");
  addAlias("everyone", "hl", "#cleric heal;say thanks");
  type("s1", "hl");
  core.automation().sendAs("s1", "#cleric heal");
  // A request typed inside an alias is routed to s2, but the same text passed to sendAs goes to
  // s1's game unchanged.
  EXPECT_EQ(sent("s1"), (Texts{"say thanks", "#cleric heal"}));
  EXPECT_EQ(sent("s2"), (Texts{"cast 'heal' Vex"}));
}

TEST_F(EngineTest, ClientCommandsAreTakenOnlyFromALoggedInCharacter) {
  open("s1");
  type("s1", "#script scout");  // before the login it is game text
  logIn("s1", "Vex", "Warrior");
  type("s1", "#script");
  type("s1", "#script scout north");
  type("s1", "#nobody #script scout");
  EXPECT_EQ(sent("s1"), (Texts{"#script scout"}));
  // Only the commands after the login give banners. "#script" without a name shows kNoScriptName,
  // an unknown script name gets its own message, and an unknown "#who" prefix gets the no-window
  // message.
  EXPECT_EQ(banners(), (Texts{std::string(kNoScriptName), "No Lua script \u201cscout\u201d for Vex.", "No window matches #nobody."}));
}

TEST_F(EngineTest, ProfileIntentsEditTheStoreSaveItAndReportIt) {
  const Json made = core.intent({{"op", "automation.profile.new"}, {"name", "Farming"}}).value;
  const std::string id = made.at("id").get<std::string>();
  EXPECT_EQ(profile(id).at("name"), "Farming");
  const Json copied = core.intent({{"op", "automation.profile.copy"}, {"id", id}}).value;
  // A copy keeps the name with " copy" added.
  EXPECT_EQ(profile(copied.at("id").get<std::string>()).at("name"), "Farming copy");

  const std::string text = core.intent({{"op", "automation.profile.export"}, {"id", id}}).value.at("text");
  const Json imported = core.intent({{"op", "automation.profile.import"}, {"text", text}}).value;
  // Importing an export makes a new profile with a new id, keeping the name.
  EXPECT_NE(imported.at("id"), id);
  EXPECT_EQ(profile(imported.at("id").get<std::string>()).at("name"), "Farming");

  // Saved and reported after every change.
  const Json stored = parseJson(host.storage.at(std::string(settings::keys::kProfiles)));
  // The profile count under kProfiles in host storage matches the state, and the last event
  // emitted has type "automation".
  EXPECT_EQ(stored.at("profiles").size(), state()["store"]["profiles"].size());
  EXPECT_EQ(host.emitted.back().value("type", ""), "automation");

  const IntentResult bad = core.intent({{"op", "automation.profile.import"}, {"text", "{\"kestrelMoorProfile\": 2}"}});
  // Readable JSON of the wrong shape and text that is not JSON at all get different errors.
  EXPECT_EQ(bad.error, "That is not an exported profile.");
  EXPECT_EQ(core.intent({{"op", "automation.profile.import"}, {"text", "hello"}}).error,
            "That text could not be read. Paste the whole export.");
  // The everyone profile cannot be deleted.
  EXPECT_FALSE(core.intent({{"op", "automation.profile.delete"}, {"id", "everyone"}}).ok);
}

TEST_F(EngineTest, ACharacterFallsBackToItsClassWhenItsAssignedProfileGoes) {
  open("s1", "Vex", "Warrior");
  const std::string id = core.intent({{"op", "automation.profile.new"}, {"name", "Mine"}}).value.at("id");
  ASSERT_TRUE(core.intent({{"op", "automation.assign"}, {"character", "Vex"}, {"profile", id}}).ok);
  EXPECT_EQ(state()["characters"][0]["profile"], id);
  ASSERT_TRUE(core.intent({{"op", "automation.profile.delete"}, {"id", id}}).ok);
  // Deleting the assigned profile sends the character back to its class profile, "tank" for a
  // Warrior.
  EXPECT_EQ(state()["characters"][0]["profile"], "tank");
  ASSERT_TRUE(core.intent({{"op", "automation.assign"}, {"character", "Vex"}, {"profile", "none"}}).ok);
  // "none" means no profile at all and shows as null, while a JSON null, below, restores the class
  // fallback.
  EXPECT_TRUE(state()["characters"][0]["profile"].is_null());
  ASSERT_TRUE(core.intent({{"op", "automation.assign"}, {"character", "Vex"}, {"profile", nullptr}}).ok);
  EXPECT_EQ(state()["characters"][0]["profile"], "tank");
  // An id that names no profile is refused.
  EXPECT_FALSE(core.intent({{"op", "automation.assign"}, {"character", "Vex"}, {"profile", "gone"}}).ok);
}

TEST_F(EngineTest, StarterRulesThePlayerChangedAreOfferedOnceAndTheAnswerSticks) {
  // A healer profile whose starter rules the player edited: kept on load, then offered.
  update("healer", [](Json& p) { p["autopilot"][0]["every"] = 9.5; });
  // An edited starter is kept as it is and offered once in "offers", named by its starter.
  ASSERT_EQ(state()["offers"], Json::array({{{"starter", "healer"}, {"name", "Healer"}}}));
  // Only known answers are taken; "maybe" is refused.
  EXPECT_FALSE(core.intent({{"op", "automation.answerStarter"}, {"starter", "healer"}, {"answer", "maybe"}}).ok);
  ASSERT_TRUE(core.intent({{"op", "automation.answerStarter"}, {"starter", "healer"}, {"answer", "add"}}).ok);
  EXPECT_TRUE(state()["offers"].empty());
  const Json now = state();
  const auto& profiles = now["store"]["profiles"];
  // "add" keeps the edited profile and adds the fresh starter under the name "Healer (new
  // starter)".
  EXPECT_TRUE(std::any_of(profiles.begin(), profiles.end(), [](const Json& p) { return p["name"] == "Healer (new starter)"; }));
  // Once answered, the starter cannot be answered again.
  EXPECT_FALSE(core.intent({{"op", "automation.answerStarter"}, {"starter", "healer"}, {"answer", "keep"}}).ok);

  // A new core over the same storage asks nothing.
  app::ClientCore again{host, app::CoreConfig{true, "main", kEndpoints}};
  // The answer is kept in storage, so a core built over the same host makes no offer.
  EXPECT_TRUE(again.intent({{"op", "automation.read"}}).value["offers"].empty());
}

TEST_F(EngineTest, ARefusedWriteKeepsTheStoreForThisSession) {
  host.failStorageWrites = true;
  const Json made = core.intent({{"op", "automation.profile.new"}, {"name", "Kept"}}).value;
  // A refused write does not stop the new profile from being used in memory.
  EXPECT_EQ(profile(made.at("id").get<std::string>()).at("name"), "Kept");
}

TEST_F(EngineTest, RouteAliasesAreSavedInTheLastActiveProfileOrRefused) {
  open("s1");
  const auto save = [&](const std::string& name, Json commands) {
    return core.intent({{"op", "automation.routeAlias"}, {"session", "s1"}, {"name", name}, {"commands", commands}});
  };
  // A session with no character logged in cannot save a route.
  EXPECT_EQ(save("home", {"n"}).error, "Log a character in before saving a route.");
  logIn("s1", "Vex", "Warrior");
  struct Case {
    std::string name;
    Json commands;
    std::string error;
  };
  const Case cases[] = {
      {"two words", {"n"}, "Use 1\u201363 letters, numbers, underscores or hyphens for the alias name."},
      {"", {"n"}, "Use 1\u201363 letters, numbers, underscores or hyphens for the alias name."},
      {"home", Json::array(), "Choose a destination first."},
  };
  for (const Case& c : cases) EXPECT_EQ(save(c.name, c.commands).error, c.error) << c.name;

  // The name is trimmed, and the route goes into the last active profile, reported by its display
  // name "Tank".
  const IntentResult saved = save(" home ", {"n", "e", "open north"});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value.at("profile"), "Tank");
  // Names are compared ignoring case against the aliases in the active profiles.
  EXPECT_EQ(save("HOME", {"s"}).error, "The alias \"HOME\" already exists in an active profile. Choose a different name.");
  type("s1", "home");
  EXPECT_EQ(sent("s1"), (Texts{"n", "e", "open north"}));

  host.failStorageWrites = true;
  // Unlike a new profile, a route alias is refused when the write fails.
  EXPECT_EQ(save("away", {"s"}).error, "Could not save the alias. Client storage is unavailable.");
}

}  // namespace
}  // namespace kestrel::automation
