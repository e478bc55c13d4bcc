// Lua scripts in the automation engine: "#script" and trigger steps ask the views to run
// Lua ("luaRun" events), and the lua.* intents bring the run's commands, texts and end back.
#include <gtest/gtest.h>

#include "automation/engine_fixture.h"

namespace kestrel::automation {
namespace {

// Lua helpers: scripts and triggers are written into profiles through update, runs are read back
// from the emitted luaRun events, and lua.* intents are sent with a run number.
class LuaRunTest : public EngineTest {
 protected:
  void addScript(const std::string& profileId, const std::string& name, const std::string& code) {
    // The script's id is "id-" plus its name. #script and trigger steps look the script up by
    // name.
    update(profileId, [&](Json& p) { p["scripts"].push_back({{"id", "id-" + name}, {"name", name}, {"code", code}}); });
  }
  // Every luaRun event emitted so far, in order; tests count them to see whether a run started.
  std::vector<Json> runs() const {
    std::vector<Json> out;
    for (const Json& e : host.emitted) {
      if (e.value("type", "") == "luaRun") out.push_back(e);
    }
    return out;
  }
  // Needs at least one run: back() on an empty vector is undefined.
  std::uint64_t lastRun() const { return runs().back().at("run").get<std::uint64_t>(); }
  void luaSend(std::uint64_t run, const std::string& text) {
    ASSERT_TRUE(core.intent({{"op", "lua.send"}, {"run", run}, {"text", text}}).ok);
  }
  void luaEcho(std::uint64_t run, const std::string& text) {
    ASSERT_TRUE(core.intent({{"op", "lua.echo"}, {"run", run}, {"text", text}}).ok);
  }
  void luaEnded(std::uint64_t run, const std::string& status, const std::string& message = {}) {
    Json doc{{"op", "lua.ended"}, {"run", run}, {"status", status}};
    // The message is added only when given, so a status-only end such as finished or stopped
    // carries none.
    if (!message.empty()) doc["message"] = message;
    ASSERT_TRUE(core.intent(doc).ok);
  }
  // Replaces Everyone's triggers with a single enabled trigger on lines containing the pattern.
  // Its name becomes the script name the run reports.
  void addTrigger(const std::string& pattern, Json actions, const std::string& name = "scout") {
    update("everyone", [&](Json& p) {
      p["triggers"] = Json::array({{{"name", name},
                                    {"enabled", true},
                                    {"scope", "all"},
                                    {"when", {{"kind", "text"}, {"match", "contains"}, {"pattern", pattern}}},
                                    {"actions", actions}}});
    });
  }
};

TEST_F(LuaRunTest, HashScriptAsksTheViewsToRunTheNamedScript) {
  open("s1", "Vex", "Warrior");
  // No movement is given, so the run's values carry only name, hp, maxhp, mana and maxmana.
  core.session("s1")->update({{"vitals", {{"hp", 45}, {"maxhp", 100}, {"mana", 7}, {"maxmana", 80}}}});
  addScript("everyone", "Scout", "send('look')");
  // Lowercase "scout" finds the script named Scout. The text after the name becomes args, with its
  // inner double space kept.
  type("s1", "#script scout north  east");
  ASSERT_EQ(runs().size(), 1u);
  Json run = runs()[0];
  EXPECT_GE(run.at("run").get<std::uint64_t>(), 1u);
  // The run number varies, so it is removed before the rest of the event is compared as a whole.
  run.erase("run");
  EXPECT_EQ(run, (Json{{"type", "luaRun"},
                       {"script", "Scout"},
                       {"code", "send('look')"},
                       {"matches", Json::array()},
                       {"name", "Vex"},
                       {"values", {{"name", "Vex"}, {"hp", 45}, {"maxhp", 100}, {"mana", 7}, {"maxmana", 80}}},
                       {"args", "north  east"}}));
  // Starting a run sends nothing by itself; the run's commands come back only through lua.send.
  EXPECT_TRUE(sent("s1").empty());
  EXPECT_TRUE(banners().empty());

  // With no name or an unknown name, a banner explains and no run starts.
  type("s1", "#script");
  type("s1", "#script nothing");
  EXPECT_EQ(banners(), (Texts{std::string(kNoScriptName), "No Lua script \u201cnothing\u201d for Vex."}));
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(LuaRunTest, ASentCommandGoesThroughAliasesAndTheRateLimitAndScriptsCannotStartScripts) {
  open("s1", "Vex", "Warrior");
  addScript("everyone", "spam", "for i = 1, 41 do send('x') end");
  // %1 takes the word after the alias, so "k orc" becomes "kill orc".
  addAlias("everyone", "k", "kill %1");
  addAlias("everyone", "again", "#script spam");
  type("s1", "#script spam");
  const std::uint64_t run = lastRun();
  luaSend(run, "k orc");
  // A run may not start scripts, either directly or through an alias that expands to #script; both
  // calls send nothing.
  luaSend(run, "#script spam");
  luaSend(run, "again");
  EXPECT_EQ(sent("s1"), (Texts{"kill orc"}));
  EXPECT_EQ(runs().size(), 1u);
  for (int i = 0; i < 40; ++i) luaSend(run, "c" + std::to_string(i));
  // 20 calls in any second: the three above (two of which sent nothing) and 17 of these.
  EXPECT_EQ(sent("s1").size(), 18u);
  // Only one too-fast banner appears, although 23 of the 40 sends were refused.
  EXPECT_EQ(banners(), (Texts{std::string(kSendingTooFast)}));
  luaEcho(run, "hello");
  // An error end shows "Lua <script>: <message>" after any echoed text.
  luaEnded(run, "error", "Script produced too much output.");
  EXPECT_EQ(banners(), (Texts{std::string(kSendingTooFast), "hello", "Lua spam: Script produced too much output."}));
  // A typed "#script" still runs.
  type("s1", "again");
  EXPECT_EQ(runs().size(), 2u);
}

TEST_F(LuaRunTest, ARunsSendsAndEchoesCountOnlyForItsConnectionAndCharacter) {
  open("s1", "Vex", "Warrior");
  addScript("everyone", "go", "send('n')");
  type("s1", "#script go");
  const std::uint64_t first = lastRun();
  // Once the connection closes, the run's sends and echoes are dropped without a banner.
  host.fire("net-close", {bridges.at("s1"), "closed", {}});
  luaSend(first, "north");
  luaEcho(first, "shown");
  core.intent({{"op", "session.connect"}, {"session", "s1"}});
  host.answer("net_connect", true);
  // The reconnect gets a new bridge id, which sent() must follow.
  bridges["s1"] = host.invocationsOf("net_connect").back()->args.at("id").get<std::string>();
  host.fire("net-open", {bridges.at("s1"), "", {}});
  logIn("s1", "Vex", "Warrior");
  luaSend(first, "north");  // a new connection: the old run is not its
  EXPECT_TRUE(sent("s1").empty());

  type("s1", "#script go");
  const std::uint64_t second = lastRun();
  // Logging another character in on the same session cuts off the second run's sends.
  logIn("s1", "Orin", "Cleric");
  luaSend(second, "south");
  EXPECT_TRUE(sent("s1").empty());
  EXPECT_TRUE(banners().empty());
  // The end still says why.
  luaEnded(second, "error", "Stopped after 5 seconds.");
  // A stopped end with no message shows nothing.
  luaEnded(first, "stopped");
  EXPECT_EQ(banners(), (Texts{"Lua go: Stopped after 5 seconds."}));
}

TEST_F(LuaRunTest, CommandsARunQueuedAreDroppedWhenItEndsOtherThanByFinishing) {
  open("s1", "Vex", "Warrior");
  addScript("everyone", "go", "send('n')");
  // The same queued pair is tried with each kind of end.
  for (const std::string status : {"finished", "stopped"}) {
    type("s1", "#script go");
    const std::uint64_t run = lastRun();
    // The wait holds "say" back, so it is still queued when the run ends.
    luaSend(run, "#wait 1000");
    luaSend(run, "say " + status);
    luaEnded(run, status);
    // Advancing 1500 passes the wait of 1000; only the finished run's queued command goes out.
    host.advance(1500);
  }
  EXPECT_EQ(sent("s1"), (Texts{"say finished"}));
  EXPECT_TRUE(banners().empty());
}

TEST_F(LuaRunTest, TriggerStepsRunLuaWithTheCapturesAndTokenValuesWhileTheFiringHolds) {
  open("s1", "Vex", "Warrior");
  addScript("everyone", "greet", "send('wave')");
  addTrigger("%1 arrives from the %2",
             Json::array({{{"type", "lua"}, {"code", "echo(line)"}},
                          {{"type", "script"}, {"name", "greet"}, {"args", "%1 now"}},
                          {{"type", "script"}, {"name", " "}},
                          {{"type", "lua"}, {"code", "  "}}}));
  receive("s1", "A goblin arrives from the north.\r\n");
  const std::vector<Json> started = runs();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].at("script"), "scout");
  EXPECT_EQ(started[0].at("code"), "echo(line)");
  EXPECT_EQ(started[0].at("args"), "");
  // matches holds the whole line without its line ending, then the captures; %2 ends before the
  // final period.
  EXPECT_EQ(started[0].at("matches"), (Json{"A goblin arrives from the north.", "A goblin", "north"}));
  EXPECT_EQ(started[0].at("values").at("name"), "Vex");
  // hp is 0 because no vitals were given in this test.
  EXPECT_EQ(started[0].at("values").at("hp"), 0);
  EXPECT_EQ(started[1].at("script"), "greet");
  // %1 in the step's args is filled from the first capture.
  EXPECT_EQ(started[1].at("args"), "A goblin now");
  EXPECT_EQ(started[1].at("matches"), started[0].at("matches"));
  EXPECT_TRUE(banners().empty());

  // A run of a paused group's trigger sends nothing more.
  update("everyone", [](Json& p) {
    p["triggers"][0]["group"] = "g";
  });
  receive("s1", "An orc arrives from the south.\r\n");
  const std::uint64_t run = lastRun();
  // Pausing g after the run started still blocks its later sends.
  update("everyone", [](Json& p) { p["pausedGroups"] = {{"triggers", {"g"}}, {"aliases", Json::array()}}; });
  luaSend(run, "wave");
  EXPECT_TRUE(sent("s1").empty());
}

TEST_F(LuaRunTest, UnnamedTriggersAndBadIntents) {
  open("s1", "Vex", "Warrior");
  // With an empty trigger name the run reports "trigger" as its script.
  addTrigger("ping", Json::array({{{"type", "lua"}, {"code", "send('pong')"}}}), "");
  receive("s1", "ping\r\n");
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].at("script"), "trigger");
  luaSend(lastRun(), "pong");
  EXPECT_EQ(sent("s1"), (Texts{"pong"}));
  // lua.send without a run number and lua.ended with an unknown status are both rejected.
  EXPECT_FALSE(core.intent({{"op", "lua.send"}, {"text", "x"}}).ok);
  EXPECT_FALSE(core.intent({{"op", "lua.ended"}, {"run", lastRun()}, {"status", "odd"}}).ok);
  // Reports of a run that is over, or never was, do nothing.
  luaEnded(lastRun(), "finished");
  luaSend(lastRun(), "pong");
  // Run 999 never existed. Like the send of the finished run, its send is ignored while the intent
  // still succeeds.
  luaSend(999, "pong");
  EXPECT_EQ(sent("s1"), (Texts{"pong"}));
}

}  // namespace
}  // namespace kestrel::automation
