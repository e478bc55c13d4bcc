// Classes and abilities in play over the JSON interface: what Char.Status
// reports, using abilities in a fight, refusals, the end of a fight, and a
// group with a tank. Rounds never come unless a test says so, so every
// cooldown and resource is where the test put it.
#include <gtest/gtest.h>

#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

using nlohmann::json;

// Wraps one typed line in the JSON interface's input message; every command and every login answer
// in these tests goes through it.
json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

// Builds a predicate for nextWhere that matches an event of one package. The package string is
// captured by value, so the predicate stays valid after the argument is gone.
std::function<bool(const json&)> isEvent(std::string package) {
  return [package](const json& m) { return m["type"] == "event" && m["package"] == package; };
}

// Logs a new character in; returns its first Char.Status.
json enter(WsClient& ws, std::string_view name) {
  ws.nextPrompt("By what name");
  ws.send(input(name));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
  // The status event is taken before the "hp " prompt is awaited, so the caller gets the status
  // sent on entry and the client is left just past the first prompt, ready for a command.
  const json status = ws.nextWhere(isEvent("Char.Status"))["data"];
  ws.nextPrompt("hp ");
  return status;
}

// A hook for EngineHarness. A 60000 ms round means no round falls inside a test, and every new
// character gets this class and starting level.
std::function<void(EngineConfig&)> classed(std::string cls, int level) {
  return [cls, level](EngineConfig& config) {
    config.roundMillis = 60000;
    config.defaultClass = cls;
    config.startLevel = level;
  };
}

// The monk's entry of Room.Mobs for the stray dog.
json dogIn(const json& mobs) {
  // Returns the first entry named "a stray dog", or a null json when there is none, so a caller
  // can test is_null to see that the dog is dead or absent.
  for (const json& m : mobs)
    if (m["name"] == "a stray dog") return m;
  return json();
}

// A level 20 Mountain monk starts with 0 of 5 Ki and no weave. Each monk cooldown is at zero and
// its one action is ready.
TEST(Classes, ANewMonkReportsItsAbilitiesResourceAndCooldowns) {
  EngineHarness engine(classed("Monk", 20));
  WsClient ws(engine.apiPort());
  const json status = enter(ws, "Rowan");
  EXPECT_EQ(status["class"], "Monk");
  EXPECT_EQ(status["level"], 20);
  EXPECT_EQ(status["actionReady"], true);
  EXPECT_EQ(
      status["monk"],
      (json{{"discipline", "Mountain"},
            {"resource", "Ki"},
            {"value", 0},
            {"max", 5},
            {"weave", nullptr},
            {"cooldowns", {{"kidodge", 0}, {"mountaincall", 0}, {"rescue", 0}, {"unmoving", 0}, {"stormbrand", 0}}}}));
  const json& known = status["knownSkills"];
  // Each skill is searched for in the knownSkills array, and the streamed name shows which skill
  // failed.
  for (const char* skill : {"kick", "kidodge", "stonebody", "unmoving", "tempestpalm", "ki bolt"})
    EXPECT_NE(std::find(known.begin(), known.end(), skill), known.end()) << skill;
  // Learnt later: ebbtide (22), avalanche (26), storm lance (27).
  for (const char* skill : {"ebbtide", "avalanche", "storm lance"})
    EXPECT_EQ(std::find(known.begin(), known.end(), skill), known.end()) << skill;
  // The same costs and cooldowns also appear in the class-free abilityCosts and abilityCooldowns
  // maps, beside the class block.
  EXPECT_EQ(status["abilityCosts"]["stonebody"], 10);
  EXPECT_EQ(status["abilityCooldowns"]["kick"], 0);
}

// With an empty default class the character enters as "Adventurer". Each class or discipline
// command is followed by a fresh Char.Status carrying the new class's block.
TEST(Classes, TheClassCommandAndTheDisciplineChangeWhatStatusReports) {
  EngineHarness engine(classed("", 30));
  WsClient ws(engine.apiPort());
  EXPECT_EQ(enter(ws, "Rowan")["class"], "Adventurer");
  ws.send(input("class mage"));
  ws.nextText("You are now a Magic User.");
  json status = ws.nextWhere(isEvent("Char.Status"))["data"];
  EXPECT_EQ(status["mage"]["attunement"], nullptr);
  EXPECT_EQ(status["mage"]["costs"]["fireball"], 8);
  EXPECT_EQ(status["mage"]["cooldowns"]["payoff"], 0);
  ws.send(input("class druid"));
  ws.nextText("You are now a Druid.");
  // The druid reports in the "monk" block. Choosing Cat switches the resource to Ferocity and adds
  // a companion key, which is null until a companion is called.
  ws.send(input("discipline cat"));
  ws.nextText("You settle into the Cat discipline.");
  status = ws.nextWhere(isEvent("Char.Status"))["data"];
  EXPECT_EQ(status["monk"]["discipline"], "Cat");
  EXPECT_EQ(status["monk"]["resource"], "Ferocity");
  // status is a non-const json, and operator[] on a missing key inserts null. Comparing to nullptr
  // alone would therefore pass without the key, so its presence is asserted first.
  ASSERT_TRUE(status["monk"].contains("companion"));
  EXPECT_EQ(status["monk"]["companion"], nullptr);
  ws.send(input("rekindle"));
  ws.nextText("You call a spirit lynx to your side.");
  status = ws.nextWhere(isEvent("Char.Status"))["data"];
  EXPECT_EQ(status["monk"]["companion"]["name"], "a spirit lynx");
}

// The first harness, built without levelCommand, treats "level" as an unknown command. The inner
// block destroys it before the second harness starts.
TEST(Classes, TheLevelCommandSetsTheLevelOnlyWhenTheEngineAllowsIt) {
  {
    EngineHarness engine(classed("Cleric", 1));
    WsClient ws(engine.apiPort());
    enter(ws, "Rowan");
    ws.send(input("level 20"));
    ws.nextText("Huh?!? That is not a command here.");
  }
  // No startLevel is set here, so the character starts at level 1, as the next check confirms.
  EngineHarness engine([](EngineConfig& c) {
    c.defaultClass = "Cleric";
    c.levelCommand = true;
  });
  WsClient ws(engine.apiPort());
  EXPECT_EQ(enter(ws, "Rowan")["level"], 1);
  // Above the range is refused, and the message gives the allowed range of 1 to 30.
  ws.send(input("level 31"));
  ws.nextText("Choose a level from 1 to 30.");
  ws.send(input("level 20"));
  ws.nextText("You are now level 20.");
  const json status = ws.nextWhere(isEvent("Char.Status"))["data"];
  EXPECT_EQ(status["level"], 20);
  EXPECT_EQ(status["class"], "Cleric");
  const json vitals = ws.nextWhere(isEvent("Char.Vitals"))["data"];
  // The expected 134 is written as 20 + 6 × 19: 20 at level 1 and 6 more for each of the 19 levels
  // gained. Hp is refilled to the new maximum.
  EXPECT_EQ(vitals["maxhp"], 20 + 6 * 19);
  EXPECT_EQ(vitals["hp"], vitals["maxhp"]);
}

// A name listed in builders widens the range to 40, so 41 is refused and 40 is taken.
TEST(Classes, BuildersMayTakeTheImmortalLevels) {
  EngineHarness engine([](EngineConfig& c) {
    c.defaultClass = "Cleric";
    c.levelCommand = true;
    c.builders = {"Rowan"};
  });
  WsClient ws(engine.apiPort());
  enter(ws, "Rowan");
  ws.send(input("level 41"));
  ws.nextText("Choose a level from 1 to 40.");
  ws.send(input("level 40"));
  ws.nextText("You are now level 40.");
  EXPECT_EQ(ws.nextWhere(isEvent("Char.Status"))["data"]["level"], 40);
}

// With askClass, the class question follows the retyped password. An unknown answer such as "bard"
// is refused and the question is asked again.
TEST(Classes, WithTheClassQuestionOnANewCharacterChoosesAfterThePassword) {
  EngineHarness engine([](EngineConfig& config) {
    config.roundMillis = 60000;
    config.askClass = true;
    config.defaultClass = "Monk";
  });
  // The three answers are a class name, an empty line that falls back to the default Monk offered
  // in the prompt, and "mage", which names the class "Magic User".
  const struct {
    const char* name;
    const char* answer;
    const char* cls;
  } cases[] = {{"Rowan", "druid", "Druid"}, {"Birch", "", "Monk"}, {"Alder", "mage", "Magic User"}};
  // Each case opens its own connection with a new name on the one shared engine, so the last block
  // can log Rowan in again.
  for (const auto& c : cases) {
    WsClient ws(engine.apiPort());
    ws.nextPrompt("By what name");
    ws.send(input(c.name));
    ws.nextPrompt("(Y/N)? ");
    ws.send(input("y"));
    ws.nextPrompt("Give me a password");
    ws.send(input("hunter22"));
    ws.nextPrompt("Please retype password: ");
    ws.send(input("hunter22"));
    ws.nextPrompt("Choose your class: Cleric, Druid, Magic User, Monk or Thief (Enter for Monk): ");
    ws.send(input("bard"));
    ws.nextText("There is no such class.");
    ws.nextPrompt("Choose your class");
    ws.send(input(c.answer));
    EXPECT_EQ(ws.nextWhere(isEvent("Char.Status"))["data"]["class"], c.cls) << c.name;
  }
  // The choice is saved with the character.
  WsClient again(engine.apiPort());
  // A name that already exists goes straight to "Password: " with no Y/N confirmation.
  again.nextPrompt("By what name");
  again.send(input("Rowan"));
  again.nextPrompt("Password: ");
  again.send(input("hunter22"));
  EXPECT_EQ(again.nextWhere(isEvent("Char.Status"))["data"]["class"], "Druid");
}

// Each line meets a different refusal: no fight, a target that cannot be fought, another
// discipline's ability, an ability learnt at a higher level, another class's skill, an unknown
// spell, and another class's command.
TEST(Abilities, RefusalsSayWhyAndCostNothing) {
  EngineHarness engine(classed("Monk", 20));
  WsClient ws(engine.apiPort());
  enter(ws, "Rowan");
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"kick", "You are not fighting anyone."},
      {"kick crier", "The town crier is not someone you can fight."},
      {"tempestpalm", "Tempestpalm belongs to the Tempest discipline."},
      {"avalanche", "You have not learnt avalanche yet."},
      {"circle", "You do not know how to circle."},
      {"cast 'fireball'", "You do not know a spell of that name."},
      {"rekindle", "You do not know how to rekindle."},
  };
  for (const auto& c : cases) {
    ws.send(input(c.line));
    // nextText returns the matching message as an object, so is_object here means the answer
    // arrived.
    EXPECT_TRUE(ws.nextText(c.answer).is_object()) << c.line;
  }
  // Nothing was spent: the first real ability is still possible.
  ws.send(input("stonebody"));
  ws.nextText("You are surrounded by stone body.");
  const json status = ws.nextWhere(isEvent("Char.Status"))["data"];
  EXPECT_EQ(status["actionReady"], false);
}

TEST(Abilities, AMonkKicksBuildsKiAndIsRefusedWhileOnCooldownOrRecovering) {
  EngineHarness engine(classed("Monk", 20));
  WsClient ws(engine.apiPort());
  enter(ws, "Rowan");
  ws.send(input("kidodge"));
  json status = ws.nextWhere(isEvent("Char.Status"))["data"];
  // Using kidodge sets its cooldown to 8 rounds in both the monk block and abilityCooldowns. It
  // also spends the action.
  EXPECT_EQ(status["monk"]["cooldowns"]["kidodge"], 8);
  EXPECT_EQ(status["abilityCooldowns"]["kidodge"], 8);
  ws.send(input("kidodge"));
  // kidodge is both on cooldown and unready here, and the answer is the cooldown message, so for
  // that ability the cooldown is reported first. Any other ability gets the recovery message.
  ws.nextText("Kidodge is not ready yet (8 rounds).");
  ws.send(input("stonebody"));
  ws.nextText("You are still recovering from your last action.");

  // A new monk can act: it kicks the dog, which starts the fight.
  WsClient other(engine.apiPort());
  // Rowan's action is spent and no round will return it, so a second monk is needed to fight.
  enter(other, "Birch");
  other.send(input("west"));
  other.nextWhere(isEvent("Room.Mobs"));
  other.send(input("kick dog"));
  // Kicking an idle dog starts the fight, with the dog as opponent.
  EXPECT_EQ(other.nextWhere(isEvent("Combat.State"))["data"], (json{{"active", true}, {"opponent", "a stray dog"}}));
  const json hit = other.nextWhere(isEvent("Combat.Event"))["data"];
  EXPECT_EQ(hit["kind"], "damage");
  EXPECT_EQ(hit["ability"], "kick");
  EXPECT_GE(hit["amount"].get<int>(), 3);
  const json dog = dogIn(other.nextWhere(isEvent("Room.Mobs"))["data"]);
  EXPECT_EQ(dog["is_target"], true);
  EXPECT_EQ(dog["fighting"], "Birch");
  // The dog has 12 hp, and hp_pct rounds down. For example, a 4 damage kick leaves 8 of 12, which
  // gives 800 / 12 = 66.
  EXPECT_EQ(dog["hp_pct"], (12 - hit["amount"].get<int>()) * 100 / 12);
  status = other.nextWhere(isEvent("Char.Status"))["data"];
  // The kick gains one Ki and spends the action, so a second kick is refused for recovery.
  EXPECT_EQ(status["monk"]["value"], 1);
  EXPECT_EQ(status["actionReady"], false);
  other.send(input("kick"));
  other.nextText("You are still recovering from your last action.");
}

TEST(Abilities, AClericsJudgmentKillsTheDogAndTheFightEndsWithoutATarget) {
  EngineHarness engine(classed("Cleric", 12));
  WsClient ws(engine.apiPort());
  const json status = enter(ws, "Rowan");
  EXPECT_EQ(status["abilityCosts"]["merciful judgment"], 20);
  ws.send(input("west"));
  ws.nextWhere(isEvent("Room.Mobs"));
  // One cast kills the dog. The events come in order: the fight starts, a killing hit, experience,
  // the fight ends, then Room.Mobs without the dog and with no target marked.
  ws.send(input("cast 'merciful judgment' dog"));
  EXPECT_EQ(ws.nextWhere(isEvent("Combat.State"))["data"]["active"], true);
  const json hit = ws.nextWhere(isEvent("Combat.Event"))["data"];
  EXPECT_EQ(hit["ability"], "merciful judgment");
  EXPECT_EQ(hit["killed"], true);
  EXPECT_EQ(ws.nextWhere(isEvent("Progress.Event"))["data"]["kind"], "experience");
  EXPECT_EQ(ws.nextWhere(isEvent("Combat.State"))["data"], (json{{"active", false}}));
  const json mobs = ws.nextWhere(isEvent("Room.Mobs"))["data"];
  EXPECT_TRUE(dogIn(mobs).is_null());
  for (const json& m : mobs) EXPECT_NE(m.value("is_target", false), true);
  // Mana is 144 at this point, so the 20 cost leaves 124.
  EXPECT_EQ(ws.nextWhere(isEvent("Char.Vitals"))["data"]["mana"], 144 - 20);
  const json after = ws.nextWhere(isEvent("Char.Status"))["data"];
  EXPECT_EQ(after["abilityCooldowns"]["merciful judgment"], 3);
  ws.send(input("cast 'merciful judgment'"));
  ws.nextText("Merciful judgment is not ready yet (3 rounds).");
}

// Both players stand in the dog's room, so each receives its own view of the dog in Room.Mobs.
TEST(Abilities, AMagesOpeningSpellMarksTheTargetForItsCasterOnly) {
  EngineHarness engine(classed("Magic User", 1));
  WsClient mage(engine.apiPort());
  enter(mage, "Rowan");
  WsClient watcher(engine.apiPort());
  enter(watcher, "Birch");
  for (WsClient* ws : {&mage, &watcher}) {
    ws->send(input("west"));
    ws->nextWhere(isEvent("Room.Mobs"));
  }
  mage.send(input("cast 'magic missile' dog"));
  const json event = mage.nextWhere(isEvent("Combat.Event"))["data"];
  EXPECT_EQ(event["ability"], "magic missile");
  // A kill would remove the dog's entry, and every check below depends on the dog surviving.
  ASSERT_EQ(event["killed"], false);  // 3-5 damage against 12 hit points
  const json own = dogIn(mage.nextWhere(isEvent("Room.Mobs"))["data"]);
  EXPECT_EQ(own["my_effects"], json::array({"arcane mark"}));
  EXPECT_EQ(own["mage_effects"], (json::array({{{"school", "arcane"}, {"rounds", 4}, {"mine", true}}})));
  const json status = mage.nextWhere(isEvent("Char.Status"))["data"];
  EXPECT_EQ(status["mage"]["attunement"], "arcane");
  EXPECT_EQ(status["mage"]["active"], true);
  // The watcher can receive earlier Room.Mobs updates from before the mark. The predicate waits
  // for the first one whose dog entry carries mage_effects.
  const json seen = dogIn(watcher.nextWhere([](const json& m) {
    return m["type"] == "event" && m["package"] == "Room.Mobs" && dogIn(m["data"]).contains("mage_effects");
  })["data"]);
  // The watcher sees the mark in mage_effects but not as its own: my_effects is empty and mine is
  // false.
  EXPECT_EQ(seen["my_effects"], json::array());
  EXPECT_EQ(seen["mage_effects"][0]["mine"], false);
}

// With 10 ms rounds the cooldowns do tick. The test waits for the status in which kidodge reaches
// 0, then checks that the action is back and that a new use sets the cooldown to 8 again.
TEST(Abilities, RoundsCountCooldownsDownAndGiveTheActionBack) {
  EngineHarness engine([](EngineConfig& config) {
    config.roundMillis = 10;
    config.defaultClass = "Monk";
    config.startLevel = 18;
  });
  WsClient ws(engine.apiPort());
  enter(ws, "Rowan");
  ws.send(input("kidodge"));
  EXPECT_EQ(ws.nextWhere(isEvent("Char.Status"))["data"]["monk"]["cooldowns"]["kidodge"], 8);
  const json ready = ws.nextWhere([](const json& m) {
    return m["type"] == "event" && m["package"] == "Char.Status" && m["data"]["monk"]["cooldowns"]["kidodge"] == 0;
  })["data"];
  EXPECT_EQ(ready["actionReady"], true);
  EXPECT_EQ(ready["abilityCooldowns"]["kidodge"], 0);
  ws.send(input("kidodge"));
  EXPECT_EQ(ws.nextWhere(isEvent("Char.Status"))["data"]["monk"]["cooldowns"]["kidodge"], 8);
}

TEST(Abilities, AClericsArmorGoesOnTheTargetAndWearsOff) {
  EngineHarness engine([](EngineConfig& config) {
    config.roundMillis = 10;
    // With 10 ms rounds the armor wears off within moments, and the test waits for that message.
    config.affectHourRounds = 1;  // its three hours last three rounds
    config.defaultClass = "Cleric";
  });
  WsClient ws(engine.apiPort());
  enter(ws, "Rowan");
  ws.send(input("cast 'armor'"));
  ws.nextText("You are surrounded by armor.");
  const json affects = ws.nextWhere(isEvent("Char.Affects"))["data"];
  // Only one affect is listed, the armor just cast.
  ASSERT_EQ(affects.size(), 1u);
  EXPECT_EQ(affects[0]["name"], "armor");
  ws.nextText("Your armor wears off.");
}

TEST(Abilities, ACreatureFightsItsFirstAttackerUntilAMonkRescuesThem) {
  EngineHarness engine(classed("Monk", 1));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  WsClient birch(engine.apiPort());
  enter(birch, "Birch");
  for (WsClient* ws : {&alder, &birch}) {
    ws->send(input("west"));
    ws->nextWhere(isEvent("Room.Mobs"));
  }
  // Rescue is refused while no one fights Alder.
  birch.send(input("rescue alder"));
  birch.nextText("No one is fighting Alder.");
  alder.send(input("kill dog"));
  alder.nextWhere(isEvent("Combat.State"));
  birch.send(input("kill dog"));
  birch.nextWhere(isEvent("Combat.State"));
  // Birch joins the fight, but the dog keeps fighting Alder, its first attacker.
  EXPECT_EQ(dogIn(birch.nextWhere(isEvent("Room.Mobs"))["data"])["fighting"], "Alder");
  birch.send(input("rescue alder"));
  birch.nextText("You leap in front of Alder!");
  alder.nextText("Birch rescues you!");
  EXPECT_EQ(dogIn(alder.nextWhere(isEvent("Room.Mobs"))["data"])["fighting"], "Birch");
  // The rescue turns the dog onto Birch and sets a 2 round rescue cooldown.
  EXPECT_EQ(birch.nextWhere(isEvent("Char.Status"))["data"]["monk"]["cooldowns"]["rescue"], 2);
}

// Both characters start as level 12 clerics, and Birch switches to monk. After grouping, the
// leader Alder is the tank. Only the monk member, Birch at index 1, carries a monk block.
TEST(Group, TheLeaderNamesATankAndTheClericHealsIt) {
  EngineHarness engine(classed("Cleric", 12));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  WsClient birch(engine.apiPort());
  enter(birch, "Birch");
  birch.send(input("class monk"));
  birch.nextText("You are now a Monk.");
  birch.send(input("follow alder"));
  birch.nextText("You now follow Alder.");
  alder.send(input("group birch"));
  json group = alder.nextWhere(isEvent("Group"))["data"];
  EXPECT_EQ(group["tank"], "Alder");
  EXPECT_EQ(group["members"][1]["class"], "Monk");
  EXPECT_EQ(group["members"][1]["monk"]["resource"], "Ki");
  EXPECT_FALSE(group["members"][0].contains("monk"));
  // The leader names Birch tank, and both leader and tank appear in the group event Birch
  // receives.
  alder.send(input("group tank birch"));
  birch.nextText("You are now the group's tank.");
  group = birch.nextWhere(isEvent("Group"))["data"];
  EXPECT_EQ(group["leader"], "Alder");
  EXPECT_EQ(group["tank"], "Birch");
  alder.send(input("cast 'heal' birch"));
  // The heal is reported to its target as a Combat.Event of kind "heal".
  const json heal = birch.nextWhere(isEvent("Combat.Event"))["data"];
  EXPECT_EQ(heal["kind"], "heal");
  EXPECT_EQ(heal["source"], "Alder");
  EXPECT_EQ(heal["target"], "Birch");
  EXPECT_EQ(heal["ability"], "heal");
  // Only the leader may name the tank, so Birch's attempt is refused.
  birch.send(input("group tank alder"));
  birch.nextText("You are not the leader of your group.");
}

}  // namespace
}  // namespace kestrel::engine::testing
