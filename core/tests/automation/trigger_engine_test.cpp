// Triggers at work in the client core: the events of real sessions (game lines, channel
// messages, state changes), their steps, cancellation, the send rate limit and key bindings.
#include <gtest/gtest.h>

#include "automation/engine_fixture.h"

namespace kestrel::automation {
namespace {

// Helpers on top of EngineTest that build trigger JSON, feed a session its events (vitals,
// affects, a targeted mob) and read back what the host emitted or the session's lines hold.
class TriggerTest : public EngineTest {
 protected:
  // Adds a trigger to a profile: `when` and `actions` as stored.
  void addTrigger(const std::string& profileId, Json when, Json actions, Json extra = Json::object()) {
    // Each call appends to the profile's list, so triggers of one profile fire in the order the
    // test adds them.
    update(profileId, [&](Json& p) {
      Json t{{"name", "test"}, {"enabled", true}, {"scope", "all"}, {"when", when}, {"actions", actions}};
      // `extra` is copied last, so its keys overwrite the defaults above; {{"enabled", false}} or
      // a scope works this way.
      for (auto& [k, v] : extra.items()) t[k] = v;
      p["triggers"].push_back(t);
    });
  }
  // A text condition; `pattern` may hold %1 to %9 placeholders in the kinds that translate it.
  static Json text(const std::string& match, const std::string& pattern) {
    return {{"kind", "text"}, {"match", match}, {"pattern", pattern}};
  }
  // `as` picks the character that sends the step, such as "class:cleric" or "name:Vex"; "self" is
  // the character whose event fired.
  static Json send(const std::string& command, const std::string& as = "self") {
    return {{"type", "send"}, {"command", command}, {"as", as}};
  }
  // The pause runs on the host's clock, so only host.advance lets the following steps go.
  static Json wait(int ms) { return {{"type", "wait"}, {"ms", ms}}; }

  // Removes the built-in triggers, so that only a test's own triggers fire.
  void withoutBuiltIns() {
    // Replaces the whole list of the "everyone" profile, so it must come before any addTrigger on
    // that profile or it erases those as well.
    update("everyone", [](Json& p) { p["triggers"] = Json::array(); });
  }
  void vitals(const std::string& id, int hp, int maxhp = 100) {
    // With the default maxhp of 100, hp is also the percent that %percent reports.
    core.session(id)->update({{"vitals", {{"hp", hp}, {"maxhp", maxhp}, {"mana", 50}, {"maxmana", 80}}}});
  }
  void affects(const std::string& id, const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const auto& n : names) list.push_back({{"name", n}, {"hours", 3}});
    // Each call is the full current list, so a name present in one call and absent from the next
    // is what counts as a faded buff.
    core.session(id)->received("Char.Affects", list);
  }
  void target(const std::string& id, bool targeted) {
    // One mob flagged as the target stands for being in a fight; sending it with the flag false is
    // how these tests end one.
    core.session(id)->update({{"mobs", Json::array({{{"name", "an orc"}, {"is_target", targeted}}})}});
  }
  std::vector<Json> tones() const {
    std::vector<Json> out;
    // Reads every alertTone the host emitted since the test began, so counts grow over a test and
    // never reset.
    for (const Json& e : host.emitted) {
      if (e.value("type", "") == "alertTone") out.push_back(e);
    }
    return out;
  }
  std::optional<std::string> highlightOf(const std::string& id, const std::string& lineText) {
    const auto s = core.session(id);
    // Walks only the lines still held, from the first not yet dropped up to lineEnd, and stops at
    // the first line with equal text.
    for (std::uint64_t n = s->dropped(); n < s->lineEnd(); ++n) {
      const text::Line line = s->lines().lineAt(n);
      // An unhighlighted line gives nullopt, the same result as no line with that text.
      if (line.text == lineText) return line.highlight;
    }
    return std::nullopt;
  }
};

TEST_F(TriggerTest, ALineTriggerSendsWithItsCapturesAndHighlightsTheLine) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("everyone", text("contains", "tells you, 'strike %1'"),
             Json::array({send("strike %1"), {{"type", "highlight"}, {"color", "rgba(220,60,50,.30)"}}}));
  receive("s1", "Orin tells you, 'strike orc'\r\nOrin smiles.\r\n");
  // %1 took "orc" from the told line; the second line matched nothing.
  EXPECT_EQ(sent("s1"), (Texts{"strike orc"}));
  EXPECT_EQ(highlightOf("s1", "Orin tells you, 'strike orc'"), "rgba(220,60,50,.30)");
  EXPECT_EQ(highlightOf("s1", "Orin smiles."), std::nullopt);
  // The command's echo carries the trigger's name as its note, and echoes never fire.
  const auto echo = core.session("s1")->lines().lineAt(core.session("s1")->lineEnd() - 1);
  EXPECT_EQ(echo.tag, "echo");
  // "test" is the default name addTrigger gives every trigger.
  EXPECT_NE(echo.text.find("trigger: test"), std::string::npos);
}

TEST_F(TriggerTest, EveryMatchingTriggerRunsEveryoneFirstAndDisabledOrOutOfScopeOnesDoNot) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("tank", text("starts", "you are hungry"), Json::array({send("eat bread")}));
  addTrigger("everyone", text("exact", "You are hungry"), Json::array({send("say food")}));
  addTrigger("everyone", text("contains", "hungry"), Json::array({send("never")}), {{"enabled", false}});
  addTrigger("everyone", text("contains", "hungry"), Json::array({send("not me")}), {{"scope", "name:Orin"}});
  addTrigger("everyone", text("contains", "hungry"), Json::array({send("me")}), {{"scope", "name:vex"}});
  receive("s1", "You are hungry\r\nYou are hungry.\r\n");
  // Line one: the exact trigger sends "say food", the disabled and name:Orin ones are skipped,
  // name:vex matches Vex despite the case and sends "me", then the tank profile's starts match
  // sends "eat bread". Line two ends in a period, so the exact trigger drops out and only "me" and
  // "eat bread" repeat.
  EXPECT_EQ(sent("s1"), (Texts{"say food", "me", "eat bread", "me", "eat bread"}));
}

TEST_F(TriggerTest, RegexTriggersAreCaseSensitiveAndBrokenPatternsStayQuiet) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("everyone", {{"kind", "text"}, {"match", "regex"}, {"pattern", "(\\w+) tells you, '(.*)'"}},
             Json::array({send("reply %1 %2")}));
  addTrigger("everyone", {{"kind", "text"}, {"match", "regex"}, {"pattern", "(unclosed"}}, Json::array({send("x")}));
  addTrigger("everyone", text("contains", ""), Json::array({send("empty")}));
  receive("s1", "orin TELLS YOU, 'hi'\r\nOrin tells you, 'hi there'\r\n");
  // The first line differs in case, so the regex misses it; on the second, %1 is group 1 "Orin"
  // and %2 is group 2 "hi there". The unclosed pattern and the empty contains pattern send nothing
  // and raise no banner.
  EXPECT_EQ(sent("s1"), (Texts{"reply Orin hi there"}));
  EXPECT_TRUE(banners().empty());
}

TEST_F(TriggerTest, CapturesAreNotMadeSafeButVariablesAre) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  update("everyone", [](Json& p) { p["variables"] = Json::array({{{"name", "pair"}, {"value", "a;b"}}}); });
  addTrigger("everyone", text("contains", "orders %1"), Json::array({send("say %1"), send("say ${var.pair}")}));
  receive("s1", "Orin orders x;y\r\n");
  // The capture "x;y" goes in as it came, so its ";" splits the step into "say x" and "y"; the
  // variable's "a;b" stays one command.
  EXPECT_EQ(sent("s1"), (Texts{"say x", "y", "say a;b"}));
}

TEST_F(TriggerTest, HealthThresholdsFireOnceOnTheWayDown) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("everyone", {{"kind", "health-below"}, {"percent", 30}}, Json::array({send("flee %percent")}));
  // First reading after login below the threshold fires; staying low does not; climbing back
  // to the threshold re-arms.
  for (int hp : {20, 25, 50, 25, 25, 35, 30, 29}) vitals("s1", hp);
  // 20 fires as the first reading below 30; 25 stays low; 50 re-arms; 25 fires; 25 stays low; 35
  // re-arms; 30 is not below 30; 29 fires.
  EXPECT_EQ(sent("s1"), (Texts{"flee 20", "flee 25", "flee 29"}));
}

TEST_F(TriggerTest, BuffFadesMatchByNameAndTheWatchedListsFireOncePerTrigger) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  settingsWrite("frames", {{"buffs", {{"everyone", {"bless", "sanctuary"}}, {"tank", {"Sanctuary", "armor"}}}}});
  addTrigger("everyone", {{"kind", "buff-fades"}, {"buff", "*watched*"}}, Json::array({send("recast %buff")}));
  addTrigger("everyone", {{"kind", "buff-fades"}, {"buff", "*any*"}}, Json::array({send("any %0")}));
  addTrigger("everyone", {{"kind", "buff-fades"}, {"buff", "Phantom Clone"}}, Json::array({send("clone")}));
  affects("s1", {"sanctuary", "Phantomclone", "fly"});  // the first state is only recorded
  affects("s1", {"fly"});
  affects("s1", {});
  // The second call fades sanctuary and Phantomclone; Phantomclone reaches the steps as "phantom
  // clone" and matches the trigger written "Phantom Clone". Sanctuary is watched in both the
  // everyone and tank lists, with different case, yet "recast" fires once. The third call fades
  // fly, which only *any* takes.
  EXPECT_EQ(sent("s1"), (Texts{"any phantom clone", "clone", "recast sanctuary", "any sanctuary", "any fly"}));
}

TEST_F(TriggerTest, TellsFireTellTriggersAndTextTriggersOnceWhicheverWayTheyAreShown) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("everyone", {{"kind", "tell"}}, Json::array({send("tell %talker got %2")}));
  addTrigger("everyone", text("contains", "tells you"), Json::array({send("seen")}));
  const Json tell{{"channel", "tell"}, {"line", "\x1b[35mOrin tells you 'hi'\x1b[0m"}, {"text", "hi"}, {"talker", "Orin"}};
  // With channels kept out of the game text, a text trigger can only see a tell through the
  // channel message's own line.
  core.session("s1")->setChannelsInMud(false);
  core.session("s1")->received("Comm.Channel", tell);
  core.session("s1")->received("Comm.Channel", Json{{"channel", "tell"}, {"line", "You tell Orin 'yo'"}, {"self", true}});
  // The text trigger fires from the message's line before the tell trigger; the message marked
  // self fires no tell trigger.
  EXPECT_EQ(sent("s1"), (Texts{"seen", "tell Orin got hi"}));

  // Shown in the game text as well: the text trigger fires from the line only.
  core.session("s1")->setChannelsInMud(true);
  core.session("s1")->received("Comm.Channel", tell);
  receive("s1", "Orin tells you 'hi'\r\n");
  // Shown in the game text, the channel message fires only the tell trigger and the game line only
  // the text trigger.
  EXPECT_EQ(sent("s1"), (Texts{"seen", "tell Orin got hi", "tell Orin got hi", "seen"}));
}

TEST_F(TriggerTest, ASayTheGameShowsAsTextAsWellFiresATextTriggerOnce) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("everyone", text("contains", "says 'assist'"), Json::array({send("assist")}));
  core.session("s1")->setChannelsInMud(false);
  const Json say{{"channel", "say"}, {"line", "\x1b[36mOrin says 'assist'\x1b[0m"}, {"text", "assist"}, {"talker", "Orin"}};
  // The game always shows a say in the game text, right after its channel message.
  core.session("s1")->received("Comm.Channel", say);
  receive("s1", "\x1b[36mOrin says 'assist'\x1b[0m\r\n");
  // The line that arrives right after the channel message is taken as its echo, so the trigger
  // fires once.
  EXPECT_EQ(sent("s1"), (Texts{"assist"}));
  // A later line with the same words is new game text.
  host.advance(3000);
  receive("s1", "Orin says 'assist'\r\n");
  EXPECT_EQ(sent("s1"), (Texts{"assist", "assist"}));
  // A channel message the game does not show fires once, and does not swallow a later line.
  core.session("s1")->received("Comm.Channel", say);
  // 2500 ms after that message the same words count as a new game line, not as the message's echo.
  host.advance(2500);
  receive("s1", "Orin says 'assist'\r\n");
  EXPECT_EQ(sent("s1"), (Texts{"assist", "assist", "assist", "assist"}));
}

TEST_F(TriggerTest, TheRateLimitDropsTheTwentyFirstSendWithOneBannerPerFiveSeconds) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("everyone", text("contains", "tick"), Json::array({send("a;b")}));
  std::string flood;
  for (int i = 0; i < 21; ++i) flood += "tick\r\n";
  // All 21 lines fire the trigger; the 21st call is dropped whole, which the banner reports.
  receive("s1", flood);
  EXPECT_EQ(sent("s1").size(), 40u);  // twenty calls of two commands each
  EXPECT_EQ(banners(), (Texts{std::string(kSendingTooFast)}));

  // A second later twenty more calls pass; the 21st is dropped again, but within 5 s of the
  // banner, so no new one shows.
  host.advance(1000);
  receive("s1", flood);
  EXPECT_EQ(sent("s1").size(), 80u);
  EXPECT_EQ(banners().size(), 1u) << "a second drop within 5 s shows no banner";
  // 6001 ms have now passed since the first banner, so the next drop shows one again.
  host.advance(5001);
  receive("s1", flood);
  EXPECT_EQ(banners().size(), 2u);
}

TEST_F(TriggerTest, ARunBoundToABattleStopsWhenTheBattleEndsButNotOtherwise) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("everyone", text("contains", "go"), Json::array({send("first"), wait(5000), send("second")}),
             {{"stopWhenBattleEnds", true}});
  target("s1", true);
  receive("s1", "go\r\n");
  host.advance(2000);
  target("s1", false);  // the fight ends
  host.advance(3000);
  target("s1", true);  // a new fight does not resume it
  host.advance(5000);
  // "first" goes out at once; the fight ends during the 5000 ms wait and cancels the run, and a
  // later fight does not revive it, so "second" never comes even 10 s later.
  EXPECT_EQ(sent("s1"), (Texts{"first"}));

  target("s1", false);
  receive("s1", "go\r\n");  // fired outside battle: runs to the end
  host.advance(5000);
  // Started with no target, the run has no fight to lose and sends "second" after its 5000 ms
  // wait.
  EXPECT_EQ(sent("s1"), (Texts{"first", "first", "second"}));
}

TEST_F(TriggerTest, PausingAGroupCancelsItsWaitingRunsForGood) {
  open("s1", "Vex", "Warrior");
  withoutBuiltIns();
  addTrigger("everyone", text("contains", "go"), Json::array({send("one"), wait(1000), send("two")}),
             {{"group", "walk"}});
  receive("s1", "go\r\n");
  const auto pause = [&](bool paused) {
    // An ASSERT inside this lambda returns only from the lambda, not from the test.
    ASSERT_TRUE(core.intent({{"op", "automation.group"}, {"id", "everyone"}, {"kind", "triggers"}, {"group", "walk"}, {"paused", paused}}).ok);
  };
  pause(true);
  pause(false);
  host.advance(1000);
  // The run was waiting when its group was paused; unpausing does not bring it back, so "two"
  // never comes.
  EXPECT_EQ(sent("s1"), (Texts{"one"}));
}

TEST_F(TriggerTest, StepsActThroughOtherCharactersOnTheSameGame) {
  open("s1", "Vex", "Warrior");
  open("s2", "Orin", "Cleric");
  withoutBuiltIns();
  addTrigger("everyone", text("contains", "bleed"),
             Json::array({send("cast 'heal' %name", "class:cleric"), send("run", "name:nobody"),
                          {{"type", "set-variable"}, {"name", "Hurt"}, {"value", "%name"}, {"as", "class:Cleric"}},
                          {{"type", "gsay"}, {"text", "bleeding"}}}),
             {{"scope", "name:Vex"}});
  // The alias is added after the trigger, yet it applies when the step runs, so "run" goes out as
  // "flee now".
  update("everyone", [](Json& p) { p["aliases"].push_back({{"word", "run"}, {"expansion", "flee now"}}); });
  receive("s1", "You bleed.\r\n");
  // %name stays the firing character, Vex, even in a step sent as the cleric.
  EXPECT_EQ(sent("s2"), (Texts{"cast 'heal' Vex"}));
  // No window is selected in this test, so "name:nobody" falls back to the first window.
  EXPECT_EQ(sent("s1"), (Texts{"flee now", "gsay bleeding"}));
  // The variable written "Hurt" is read back as var.hurt, and only on the session chosen by
  // "class:Cleric".
  EXPECT_EQ(core.automation().readVariable("s2", "var.hurt"), "Vex");
  EXPECT_EQ(core.automation().readVariable("s1", "var.hurt"), std::nullopt);
}

TEST_F(TriggerTest, SoundStepsPlayTheAlertToneUnlessTheGamePlaysItsOwn) {
  open("s1", "Vex", "Warrior");
  vitals("s1", 100);
  // No withoutBuiltIns here: dropping from 100 to 20 fires the built-in low-health trigger, an
  // urgent tone at the default volume plus a banner.
  vitals("s1", 20);  // the built-in low-health warning
  ASSERT_EQ(tones().size(), 1u);
  EXPECT_EQ(tones()[0]["kind"], "urgent");
  EXPECT_EQ(tones()[0]["volume"], 100);
  EXPECT_EQ(banners(), (Texts{"Vex is at 20 of 100 hit points"}));

  // Read-modify-write, so only alertVolume changes in the preferences.
  settingsWrite("preferences", [&] {
    Json prefs = core.intent({{"op", "settings.read"}, {"document", "preferences"}}).value;
    prefs["alertVolume"] = 40;
    return prefs;
  }());
  core.session("s1")->update({{"mediaSettings", {{"music", true}, {"sounds", true}}}});
  // Going back to 100 first re-arms the threshold so that 10 fires again.
  vitals("s1", 100);
  vitals("s1", 10);  // the game plays this alert itself; the banner still shows
  EXPECT_EQ(tones().size(), 1u);
  EXPECT_EQ(banners().size(), 2u);
  // The step edited at index 3 is the one the low-health warning runs; with a sound of its own the
  // client plays it although the game's sounds are on, at the alertVolume of 40.
  update("everyone", [](Json& p) { p["triggers"][3]["actions"][0]["sound"] = "alarm"; });
  vitals("s1", 100);
  vitals("s1", 10);
  ASSERT_EQ(tones().size(), 2u);
  EXPECT_EQ(tones()[1]["kind"], "alarm");
  EXPECT_EQ(tones()[1]["volume"], 40);
}

TEST_F(TriggerTest, KeyBindingsSendThroughTheActorsPipelineAndLeaveUnboundKeys) {
  const std::string vex = openWindow("Vex", "Warrior");
  const std::string orin = openWindow("Orin", "Cleric");  // the new window is selected
  addAlias("everyone", "hh", "cast 'heal'");
  const app::IntentResult keys = core.intent(
      {{"op", "automation.keys.update"},
       {"keys", Json::array({{{"combo", "F5"}, {"command", "hh;#wait 500;look"}, {"actor", "name:vex"}},
                             {{"combo", "Ctrl+K"}, {"command", "  "}},
                             {{"combo", "F6"}, {"command", "flee"}}})}});
  ASSERT_TRUE(keys.ok) << keys.error;
  // A binding with no actor is stored as "focused", and each binding gets a generated id.
  EXPECT_EQ(keys.value["keys"][2]["actor"], "focused");
  EXPECT_FALSE(keys.value["keys"][0]["id"].get<std::string>().empty());

  const auto press = [&](const std::string& name) {
    const app::IntentResult r = core.intent({{"op", "automation.key"}, {"name", name}});
    EXPECT_TRUE(r.ok) << r.error;
    return r.value.value("taken", false);
  };
  EXPECT_TRUE(press("F5"));
  EXPECT_TRUE(press("F6"));
  // F5 goes to Vex, named by its actor, with "hh" expanded by the alias; F6 goes to the focused
  // window, Orin's.
  EXPECT_EQ(sent(vex), (Texts{"cast 'heal'"}));
  EXPECT_EQ(sent(orin), (Texts{"flee"}));
  host.advance(500);
  // "#wait 500" held "look" back until the clock moved 500 ms.
  EXPECT_EQ(sent(vex), (Texts{"cast 'heal'", "look"}));

  core.intent({{"op", "main.focus"}, {"window", vex}});
  // The same F6 now follows the focus to Vex.
  EXPECT_TRUE(press("F6"));
  EXPECT_EQ(sent(vex).back(), "flee");
  EXPECT_FALSE(press("Ctrl+K"));  // a binding without a command
  EXPECT_FALSE(press("F9"));      // no binding

  // The rest of a list stops when the actor's connection ends.
  EXPECT_TRUE(press("F5"));
  core.intent({{"op", "session.disconnect"}, {"session", vex}});
  host.fire("net-close", {bridges.at(vex), "closed", {}});
  host.advance(500);
  // Vex's connection ends during the 500 ms wait, so "look" never follows the last "cast 'heal'".
  EXPECT_EQ(sent(vex), (Texts{"cast 'heal'", "look", "flee", "cast 'heal'"}));
}

TEST_F(TriggerTest, RecentLinesAreTheNewestDistinctLinesOfGameText) {
  open("s1", "Vex", "Warrior");
  receive("s1", "  A goblin arrives.  \r\n\r\n<p>\r\nYou are hungry\r\nA goblin arrives.\r\n");
  type("s1", "look");
  const Json lines = core.intent({{"op", "automation.recentLines"}, {"session", "s1"}}).value["lines"];
  // Outer spaces are trimmed, the blank line and "<p>" are left out, the repeated goblin line
  // counts once, the newest comes first, and the typed "look" is not game text.
  EXPECT_EQ(lines, Json::array({"A goblin arrives.", "You are hungry"}));
  EXPECT_FALSE(core.intent({{"op", "automation.recentLines"}, {"session", "nope"}}).ok);
}

TEST_F(TriggerTest, TheBuiltInTriggersComeBackInTheirOrder) {
  update("everyone", [](Json& p) {
    // Keeps the built-in at index 2 and a trigger of the player's own, dropping the other
    // built-ins.
    Json kept = Json::array({p["triggers"][2], {{"id", "mine"}, {"name", "mine"}}});
    p["triggers"] = kept;
  });
  const app::IntentResult r = core.intent({{"op", "automation.triggers.restore"}});
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<std::string> ids;
  for (const Json& t : r.value["profile"]["triggers"]) ids.push_back(t["id"]);
  // Restore brings back every missing built-in and keeps "mine", in the positions listed.
  EXPECT_EQ(ids, (Texts{"stock-tell", "mine", "stock-fade-alert", "stock-fade-gsay", "stock-low-health"}));
}

}  // namespace
}  // namespace kestrel::automation
