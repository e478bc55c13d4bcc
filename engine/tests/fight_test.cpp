// Fights, affects, builders, groups and channels, end to end over both
// protocols. Rounds are short (or never come) so no test waits on a clock.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "telnet/telnet_protocol.h"
#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

using nlohmann::json;
using namespace kestrel::engine::telnet;

// Drives the engine end to end through a raw Telnet client and the JSON WebSocket interface,
// checking fights, timed affects, builder status, following, groups and channels, scouting and
// media cues. Each test starts its own EngineHarness, sometimes changing EngineConfig first
// (shortRounds and noRounds set the round length), logs a fresh character in, then sends commands
// and waits for the text, prompts and events they must produce. The helpers build input and
// request messages and a predicate that picks events of one package, which nextWhere uses to skip
// everything before it. Telnet tests search the raw stream for GMCP frames and marked text, while
// JSON tests compare event data directly.
json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

// Builds a request envelope; the engine answers with a response carrying the same id, which is how
// enterOverApi finds it.
json request(std::string_view id, std::string_view method, const json& params) {
  return json{{"type", "request"}, {"id", id}, {"method", method}, {"params", params}};
}

// Returns a predicate for nextWhere that matches only event messages of the given package, so
// text, prompts and other events before it are skipped.
std::function<bool(const json&)> isEvent(std::string package) {
  return [package](const json& m) { return m["type"] == "event" && m["package"] == package; };
}

// Logs a new character in over the JSON interface after setting its options;
// returns after the first game prompt.
void enterOverApi(WsClient& ws, std::string_view name, const json& options) {
  ws.nextPrompt("By what name");
  // Options go out at the name prompt, before the character exists, and their response is awaited
  // so they hold for everything after login.
  ws.send(request("o1", "Client.Options", options));
  ws.nextWhere([](const json& m) { return m["type"] == "response" && m["id"] == "o1"; });
  ws.send(input(name));
  // A new name is confirmed with Y, and the password is then given twice.
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
  // Waiting for the first game prompt, which starts with "<20hp", makes sure login is over before
  // the test sends commands.
  ws.nextPrompt("<20hp");
}

// With 10 ms rounds a fight against the stray dog runs to its end within the test's wait.
void shortRounds(EngineConfig& config) { config.roundMillis = 10; }
// A round 60000 ms away never arrives during a test, so no swing lands and the state stays as the
// command left it.
void noRounds(EngineConfig& config) { config.roundMillis = 60000; }

TEST(Fight, KillingTheStrayDogOverTelnetSendsSwingsPackagesAndExperience) {
  EngineHarness engine(shortRounds);
  RawClient c(engine.telnetPort());
  answerOffers(c, true);
  createCharacter(c, "Rowan", "hunter22");
  c.sendLine("west");
  c.expect("scruffy stray dog");
  c.sendLine("kill dog");
  // Together the three expects hold the whole stream from the attack to the end of combat, since
  // each returns the text read up to its pattern.
  std::string fight = c.expect("You attack a stray dog!");
  fight += c.expect("is DEAD!!");
  fight += c.expect(R"(Combat.State {"active":false})");
  // Every GMCP frame on the wire begins with the bytes held in gmcp, followed by the package name
  // and its JSON.
  const std::string gmcp = "\xFF\xFA\xC9";
  const std::string expected[] = {
      gmcp + R"(Combat.State {"active":true,"opponent":"a stray dog"})",
      "\x1b]777;swing;1\x07\x1b[1;33mYou hit a stray dog.",
      "\x1b[31mA stray dog hits you.",
      gmcp + "Combat.Event {",
      R"("source":"Rowan")",
      R"("target":"a stray dog")",
      R"("killed":true)",
      gmcp + R"(Char.Vitals {"hp":1)",
      R"("is_target":true)",
      R"("band":)",
      gmcp + R"(Progress.Event {"amount":22,"kind":"experience","source":"a stray dog"})",
  };
  // Only presence is checked, not order: each fragment, such as "killed":true or the
  // Progress.Event of 22 experience, may appear anywhere in the captured text, though the swing
  // marker must sit directly before the coloured hit line.
  for (const std::string& part : expected) EXPECT_NE(fight.find(part), std::string::npos) << part;
}

TEST(Fight, OverTheJsonInterfaceRoundsArriveAsEventsAndFleeEndsTheFight) {
  EngineHarness engine(noRounds);
  WsClient ws(engine.apiPort());
  enterOverApi(ws, "Rowan", {{"line_tags", true}});
  ws.send(input("kill crier"));
  // The crier cannot be attacked, so the test walks west to the dog instead.
  ws.nextText("is not someone you can fight");
  ws.send(input("west"));
  ws.nextText("A scruffy stray dog");
  ws.send(input("kill dog"));
  // The fight opens with Combat.State active and the opponent's short description.
  EXPECT_EQ(ws.nextWhere(isEvent("Combat.State"))["data"], (json{{"active", true}, {"opponent", "a stray dog"}}));
  // No round has run yet, so the dog at index 0 is at full health (hp_pct 100) yet already shown
  // fighting Rowan and as Rowan's target.
  const json mobs = ws.nextWhere(isEvent("Room.Mobs"))["data"];
  ASSERT_TRUE(mobs.is_array());
  ASSERT_FALSE(mobs.empty());
  EXPECT_EQ(mobs[0]["target"], "dog");
  EXPECT_EQ(mobs[0]["is_target"], true);
  EXPECT_EQ(mobs[0]["fighting"], "Rowan");
  EXPECT_EQ(mobs[0]["hp_pct"], 100);
  EXPECT_EQ(mobs[0]["band"], 6);
  // Fleeing ends combat first (Combat.State inactive), then shows the flee text, then moves Rowan
  // to a room other than 3010, where the dog is.
  ws.send(input("flee"));
  EXPECT_EQ(ws.nextWhere(isEvent("Combat.State"))["data"], (json{{"active", false}}));
  ws.nextText("You flee head over heels!");
  EXPECT_NE(ws.nextWhere(isEvent("Room.Info"))["data"]["num"], 3010);
  // A second flee with no opponent gets a text answer only.
  ws.send(input("flee"));
  ws.nextText("You are not fighting anyone.");
}

TEST(Fight, ShortRoundsOverTheJsonInterfaceEndInDeathAndExperience) {
  EngineHarness engine(shortRounds);
  WsClient ws(engine.apiPort());
  enterOverApi(ws, "Rowan", {{"line_tags", true}});
  ws.send(input("west"));
  ws.nextText("A scruffy stray dog");
  ws.send(input("kill dog"));
  const json swing = ws.nextText("You hit a stray dog.");
  // Over JSON the swing marker travels inside the text field of the text message.
  EXPECT_NE(swing["text"].get<std::string>().find("\x1b]777;swing;1\x07"), std::string::npos);
  // nextWhere skips forward, so this is the first damage event after the swing; each hit does at
  // least 2.
  const json hit = ws.nextWhere(isEvent("Combat.Event"))["data"];
  EXPECT_EQ(hit["kind"], "damage");
  EXPECT_EQ(hit["source"], "Rowan");
  EXPECT_EQ(hit["target_npc"], true);
  EXPECT_GE(hit["amount"].get<int>(), 2);
  // These vitals come after the dog has bitten back, so hp is below the maximum of 20.
  const json vitals = ws.nextWhere(isEvent("Char.Vitals"))["data"];
  EXPECT_LT(vitals["hp"].get<int>(), 20);
  EXPECT_EQ(vitals["maxhp"], 20);
  const json progress = ws.nextWhere(isEvent("Progress.Event"))["data"];
  // The kill gives 22 experience, the same amount seen over Telnet.
  EXPECT_EQ(progress, (json{{"kind", "experience"}, {"amount", 22}, {"source", "a stray dog"}}));
  EXPECT_EQ(ws.nextWhere(isEvent("Combat.State"))["data"]["active"], false);
}

TEST(Fight, ACharacterAtNoHitPointsDiesAndWakesInTheStartRoom) {
  // A copy of the demo world whose stray dog cannot be beaten in time.
  TempDir world;
  // The demo world is copied to a temporary directory so that editing a zone file leaves the
  // shared demo world untouched.
  std::filesystem::copy(demoWorldDir(), world.path(), std::filesystem::copy_options::recursive);
  const auto zone = world.path() / "zones" / "30-moorhaven.json";
  json data = json::parse(std::ifstream(zone));
  // The mobile with vnum 3052 gets 100000 hp, so Rowan cannot win before its bites take Rowan to
  // zero.
  for (json& mob : data["mobiles"])
    if (mob["vnum"] == 3052) mob["hp"] = 100000;
  // The edited zone is written back before the harness starts, since the engine loads the world
  // from worldDir when it starts.
  std::ofstream(zone) << data.dump(2);

  EngineHarness engine([&](EngineConfig& config) {
    config.worldDir = world.path();
    config.roundMillis = 10;
  });
  WsClient ws(engine.apiPort());
  enterOverApi(ws, "Rowan", {{"line_tags", false}});
  ws.send(input("west"));
  ws.nextText("A scruffy stray dog");
  ws.send(input("kill dog"));
  ws.nextText("You have been KILLED!!");
  // Char.Death names room 3010, where Rowan fell; Room.Info then shows room 3001, and Rowan wakes
  // with 10 of 20 hp.
  EXPECT_EQ(ws.nextWhere(isEvent("Char.Death"))["data"], (json{{"room", 3010}}));
  EXPECT_EQ(ws.nextWhere(isEvent("Room.Info"))["data"]["num"], 3001);
  EXPECT_EQ(ws.nextWhere(isEvent("Char.Vitals"))["data"]["hp"], 10);
}

TEST(Affects, BlessAndRegenerateGiveTimedAffectsWithEffectMarks) {
  EngineHarness engine(noRounds);
  WsClient ws(engine.apiPort());
  enterOverApi(ws, "Wren", {{"line_tags", true}});
  ws.send(input("bless"));
  // Effect ids start at 1 and grow with each new effect; bless lasts 30 rounds.
  EXPECT_EQ(ws.nextWhere(isEvent("Effect.Update"))["data"], (json{{"id", 1}, {"rounds", 30}}));
  // Char.Affects lists the whole set each time; here hours equal the rounds and seconds are 60 per
  // hour, so 30 gives 1800.
  EXPECT_EQ(ws.nextWhere(isEvent("Char.Affects"))["data"],
            (json::array({{{"name", "bless"}, {"hours", 30}, {"seconds", 1800}}})));
  ws.send(input("regenerate"));
  // Regenerate takes the next id, 2, with 10 rounds, which Char.Affects shows as 600 seconds.
  EXPECT_EQ(ws.nextWhere(isEvent("Effect.Update"))["data"], (json{{"id", 2}, {"rounds", 10}}));
  const json affects = ws.nextWhere(isEvent("Char.Affects"))["data"];
  ASSERT_EQ(affects.size(), 2u);
  // The list keeps the order of casting, bless first and regenerate second.
  EXPECT_EQ(affects[1]["name"], "regenerate");
  EXPECT_EQ(affects[1]["seconds"], 600);
  ws.send(input("bless"));
  // Blessing again ends the old mark and starts a new one.
  EXPECT_EQ(ws.nextWhere(isEvent("Effect.End"))["data"], (json{{"id", 1}}));
  // The new bless takes id 3: an id is not given out again, even after its effect ended.
  EXPECT_EQ(ws.nextWhere(isEvent("Effect.Update"))["data"], (json{{"id", 3}, {"rounds", 30}}));
}

TEST(Affects, EffectMarksReachATelnetClientThatAnnouncesWhatTheClientDoes) {
  EngineHarness engine(noRounds);
  RawClient c(engine.telnetPort());
  answerOffers(c, true);
  createCharacter(c, "Wren", "hunter22");
  c.sendLine("bless");
  const std::string gmcp = "\xFF\xFA\xC9";
  // The mark arrives as a GMCP frame right after the command, with the same id 1 and 30 rounds as
  // over JSON.
  c.expect(gmcp + R"(Effect.Update {"id":1,"rounds":30})");
}

TEST(Affects, RoundsCountEffectsDownAndEndThem) {
  EngineHarness engine(shortRounds);
  WsClient ws(engine.apiPort());
  enterOverApi(ws, "Wren", {{"line_tags", true}});
  ws.send(input("regenerate"));
  EXPECT_EQ(ws.nextWhere(isEvent("Effect.Update"))["data"], (json{{"id", 1}, {"rounds", 10}}));
  // With 10 ms rounds the count goes 10 then 9; the wait for Effect.End skips any later updates.
  EXPECT_EQ(ws.nextWhere(isEvent("Effect.Update"))["data"], (json{{"id", 1}, {"rounds", 9}}));
  EXPECT_EQ(ws.nextWhere(isEvent("Effect.End"))["data"], (json{{"id", 1}}));
  // Expiry ends the mark, then the wear-off text arrives, then an empty affect list.
  ws.nextText("Your wounds stop knitting.");
  EXPECT_EQ(ws.nextWhere(isEvent("Char.Affects"))["data"], json::array());
}

TEST(Status, BuilderNamesFromTheOptionAreMarkedInCharStatus) {
  // The builder list holds "wren" in lower case while the character is "Wren", and the cases still
  // expect a match; Birch, not listed, is not a builder.
  EngineHarness engine([](EngineConfig& config) { config.builders = {"wren"}; });
  const struct {
    const char* name;
    bool builder;
  } cases[] = {{"Wren", true}, {"Birch", false}};
  for (const auto& c : cases) {
    WsClient ws(engine.apiPort());
    // One message is read and dropped before the name prompt is awaited.
    ws.next();
    ws.nextPrompt("By what name");
    ws.send(input(c.name));
    ws.nextPrompt("(Y/N)? ");
    ws.send(input("y"));
    ws.nextPrompt("Give me a password");
    ws.send(input("hunter22"));
    ws.nextPrompt("Please retype password: ");
    ws.send(input("hunter22"));
    // Char.Status arrives during login, so no game prompt is needed before reading it.
    const json status = ws.nextWhere(isEvent("Char.Status"))["data"];
    EXPECT_EQ(status["name"], c.name);
    EXPECT_EQ(status["builder"], c.builder) << c.name;
  }
}

TEST(Group, FollowGroupAndChannelsKeepChannelTextOutWhenAsked) {
  EngineHarness engine(noRounds);
  WsClient alder(engine.apiPort());
  WsClient birch(engine.apiPort());
  // Alder turns line tags off, and Birch turns channel text off, so Birch should get channel
  // events but no channel text lines.
  enterOverApi(alder, "Alder", {{"line_tags", false}});
  enterOverApi(birch, "Birch", {{"channel_text", false}});

  // Following comes first, because the leader groups someone who already follows them.
  birch.send(input("follow alder"));
  birch.nextText("You now follow Alder.");
  alder.nextText("Birch now follows you.");
  alder.send(input("group birch"));
  // The Group package lists the leader first with the leader flag, then Birch at the full 20 hp
  // and in the same room.
  const json group = birch.nextWhere(isEvent("Group"))["data"];
  EXPECT_EQ(group["leader"], "Alder");
  ASSERT_EQ(group["members"].size(), 2u);
  EXPECT_EQ(group["members"][0]["name"], "Alder");
  EXPECT_EQ(group["members"][0]["leader"], true);
  EXPECT_EQ(group["members"][1]["name"], "Birch");
  EXPECT_EQ(group["members"][1]["hp"], 20);
  EXPECT_EQ(group["members"][1]["here"], true);

  const struct {
    const char* line;
    const char* channel;
    const char* shown;  // what Alder, who keeps channel text, sees of its own line
  } channels[] = {
      {"gsay Onward", "gsay", "You tell your group, 'Onward'"},
      {"tell birch Onward", "tell", "You tell Birch, 'Onward'"},
      {"gossip Onward", "gossip", "You gossip, 'Onward'"},
      {"gtell Onward", "gsay", "You tell your group, 'Onward'"},
      {"shout Onward", "shout", "You shout, 'Onward'"},
  };
  // For each channel, Alder gets its own line back as an event with self true and also as shown
  // text, while Birch gets only the event with the talker, the bare text and a line naming Alder;
  // gtell arrives as the gsay channel.
  for (const auto& c : channels) {
    alder.send(input(c.line));
    const json own = alder.nextWhere(isEvent("Comm.Channel"))["data"];
    EXPECT_EQ(own["channel"], c.channel);
    EXPECT_EQ(own["self"], true);
    alder.nextText(c.shown);
    const json heard = birch.nextWhere(isEvent("Comm.Channel"))["data"];
    EXPECT_EQ(heard["channel"], c.channel);
    EXPECT_EQ(heard["text"], "Onward");
    EXPECT_EQ(heard["talker"], "Alder");
    EXPECT_EQ(heard["self"], false);
    EXPECT_NE(heard["line"].get<std::string>().find("Alder"), std::string::npos);
  }
  // Speech in the room still shows as text; nothing of the channels came before it.
  alder.send(input("say Done"));
  // Reads Birch's messages until the say arrives or next() yields null, failing on any text that
  // mentions Onward; this shows that channel_text false held back the five channel lines.
  for (json m = birch.next(); !m.is_null(); m = birch.next()) {
    if (m["type"] != "text") continue;
    const std::string text = m["text"];
    EXPECT_EQ(text.find("Onward"), std::string::npos) << text;
    if (text.find("Alder says, 'Done'") != std::string::npos) break;
  }

  // The follower comes along; the group sees where everyone is.
  alder.send(input("west"));
  // Birch follows automatically and ends up in room 3010 with Alder.
  birch.nextText("You follow Alder.");
  EXPECT_EQ(birch.nextWhere(isEvent("Room.Info"))["data"]["num"], 3010);
  alder.send(input("quit"));
  // When the leader quits, Birch gets a Group event with null data; the predicate uses contains
  // and at so that messages without data simply do not match.
  birch.nextWhere([](const json& m) {
    return m.value("type", "") == "event" && m.value("package", "") == "Group" && m.contains("data") &&
           m.at("data").is_null();
  });
}

TEST(Scout, ReportsTheCreaturesOfTheRoomsNextDoor) {
  EngineHarness engine(noRounds);
  WsClient ws(engine.apiPort());
  enterOverApi(ws, "Wren", {{"line_tags", false}});
  ws.send(input("scout"));
  const json report = ws.nextWhere(isEvent("Room.Scout"))["data"];
  EXPECT_EQ(report["origin"], 3001);
  EXPECT_EQ(report["active"], true);
  // Four neighbouring rooms are reported, and the one to the west, 3010, holds one aggressive
  // creature and no passive ones.
  ASSERT_EQ(report["rooms"].size(), 4u);
  json west;
  // If room 3010 is missing, west stays null and the comparison below fails.
  for (const json& r : report["rooms"])
    if (r["num"] == 3010) west = r;
  EXPECT_EQ(west, (json{{"num", 3010}, {"aggressive", 1}, {"passive", 0}}));
}

TEST(Media, TheTownSoundtrackStartsInTownAndStopsOutside) {
  EngineHarness engine(noRounds);
  WsClient ws(engine.apiPort());
  ws.next();
  // The first message is read, then media is asked for without waiting for the response.
  ws.send(request("o1", "Client.Options", {{"media", true}}));
  ws.nextPrompt("By what name");
  ws.send(input("Wren"));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
  // The town music starts at login, tagged score, with loops -1.
  const json play = ws.nextWhere(isEvent("Client.Media.Play"))["data"];
  EXPECT_EQ(play["type"], "music");
  EXPECT_EQ(play["tag"], "score");
  EXPECT_EQ(play["key"], "km-track-01");
  EXPECT_EQ(play["loops"], -1);
  // Four steps east lead out of town, and the Stop names the same key and type as the Play.
  for (int i = 0; i < 4; ++i) ws.send(input("east"));
  const json stop = ws.nextWhere(isEvent("Client.Media.Stop"))["data"];
  EXPECT_EQ(stop["key"], "km-track-01");
  EXPECT_EQ(stop["type"], "music");
}

}  // namespace
}  // namespace kestrel::engine::testing
