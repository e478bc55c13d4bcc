// The command pipeline's intents: sending, auto-login, options with build mode, the
// command box's submit rule and the input histories.
#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::bytesOf;
using testing::FakeHost;
using Texts = std::vector<std::string>;

// Fixture with a fake host and a core. bridge remembers, for each session, the connection id the
// core passed to net_connect, because the host's events and sends are keyed by that id.
class CommandIntentsTest : public ::testing::Test {
 protected:
  // A Telnet session whose bridge connection is open.
  void openSession(const std::string& id) {
    // The order matters: connect issues net_connect, the answer completes it, and only then is the
    // id known so net-open can be fired on it.
    ASSERT_TRUE(core.intent({{"op", "session.create"}, {"session", id}, {"target", "telnet"}}).ok);
    core.intent({{"op", "session.connect"}, {"session", id}});
    host.answer("net_connect", true);
    bridge[id] = host.invocationsOf("net_connect").back()->args.at("id").get<std::string>();
    host.fire("net-open", {bridge[id], "", {}});
  }

  void logIn(const std::string& id, Json status = {{"name", "Ann"}, {"level", 10}}) {
    // Delivers Char.Status straight to the session, which is what makes it logged in here. The
    // builder flag in it also gates build mode.
    core.session(id)->received("Char.Status", status);
  }
  // Fires the server bytes that these tests use to put a session at its password prompt.
  void passwordPrompt(const std::string& id) { host.fire("net-data", {bridge[id], "", bytesOf("\xff\xfb\x01")}); }

  // The text lines sent on a session's connection, without Telnet negotiation.
  Texts sent(const std::string& id) {
    Texts out;
    // Walks every net_send call in order. It keeps those on this session's connection whose first
    // byte is not 255, and drops the last two bytes of each as the line ending.
    for (const auto* call : host.invocationsOf("net_send")) {
      const auto bytes = call->args.at("bytes").get<Bytes>();
      if (call->args.at("id") == bridge[id] && !bytes.empty() && bytes[0] != 255) {
        out.emplace_back(bytes.begin(), bytes.end() - 2);
      }
    }
    return out;
  }

  Texts echoes(const std::string& id) {
    Texts out;
    // Lines tagged "echo" are the session's own record of what was sent.
    for (const auto& line : core.session(id)->lines()) {
      if (line.tag == "echo") out.push_back(line.text);
    }
    return out;
  }

  std::vector<Json> events(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& e : host.emitted) {
      if (e.at("type") == type) out.push_back(e);
    }
    return out;
  }

  // Runs an intent that must succeed and returns its value. On failure it reports the document and
  // error but still returns.
  Json ok(const Json& doc) {
    const IntentResult r = core.intent(doc);
    EXPECT_TRUE(r.ok) << doc << ": " << r.error;
    return r.value;
  }

  FakeHost host{true};
  ClientCore core{host, CoreConfig{true, "main", {"ws://live/api/v1/session", "ws://dev/api/v1/session"}}};
  std::map<std::string, std::string> bridge;  // session id -> bridge connection id
};

TEST_F(CommandIntentsTest, SendIntents) {
  openSession("s1");
  // A typed send splits on ";" into n and s on the wire, but echoes once with the note in
  // brackets. The intent returns null.
  EXPECT_EQ(ok({{"op", "session.send"}, {"session", "s1"}, {"text", "n;s"}, {"note", "Route"}, {"typed", true}}),
            nullptr);
  ok({{"op", "session.send"}, {"session", "s1"}, {"text", "look"}, {"note", nullptr}});
  // sendLines sends each line whole, so "#wait 1" and "x;y" are not split. The login name is sent
  // but not echoed.
  ok({{"op", "session.sendLines"}, {"session", "s1"}, {"lines", {"#wait 1", "x;y"}}});
  ok({{"op", "session.sendLoginName"}, {"session", "s1"}, {"name", "Ann"}});
  EXPECT_EQ(sent("s1"), (Texts{"n", "s", "look", "#wait 1", "x;y", "Ann"}));
  EXPECT_EQ(echoes("s1"), (Texts{"n;s   [Route]", "look", "#wait 1", "x;y"}));
  // The first echo carries the typed flag from the first send.
  EXPECT_TRUE(core.session("s1")->lines().lineAt(0).typed);
}

TEST_F(CommandIntentsTest, MalformedPipelineIntentsFail) {
  openSession("s1");
  // Each document lacks or mistypes one field: missing text, unknown session, lines not an array
  // or holding a number, missing name, a non-string separator, a non-bool buildMode, submit to no
  // sessions or to an unknown one, submit without a history, browse direction "up", and forget
  // with only a history.
  const Json bad[] = {
      {{"op", "session.send"}, {"session", "s1"}},
      {{"op", "session.send"}, {"session", "s9"}, {"text", "x"}},
      {{"op", "session.sendLines"}, {"session", "s1"}, {"lines", "x"}},
      {{"op", "session.sendLines"}, {"session", "s1"}, {"lines", {"x", 1}}},
      {{"op", "session.sendLoginName"}, {"session", "s1"}},
      {{"op", "session.setOptions"}, {"session", "s1"}, {"separator", 1}},
      {{"op", "session.setOptions"}, {"session", "s1"}, {"buildMode", "yes"}},
      {{"op", "entry.submit"}, {"history", "h"}, {"sessions", Json::array()}, {"text", "x"}},
      {{"op", "entry.submit"}, {"history", "h"}, {"sessions", {"s9"}}, {"text", "x"}},
      {{"op", "entry.submit"}, {"sessions", {"s1"}}, {"text", "x"}},
      {{"op", "history.browse"}, {"history", "h"}, {"direction", "up"}},
      {{"op", "history.forget"}, {"history", "h"}},
  };
  for (const Json& doc : bad) EXPECT_FALSE(core.intent(doc).ok) << doc;
  // None of the failed intents sent anything.
  EXPECT_TRUE(sent("s1").empty());
}

TEST_F(CommandIntentsTest, SeparatorOption) {
  openSession("s1");
  // With "|" as separator, ";" is no longer split: "n;s|e" goes out as "n;s" and "e".
  ok({{"op", "session.setOptions"}, {"session", "s1"}, {"separator", "|"}});
  ok({{"op", "session.send"}, {"session", "s1"}, {"text", "n;s|e"}});
  // An empty separator turns splitting off, so "w|u" goes out as one line.
  ok({{"op", "session.setOptions"}, {"session", "s1"}, {"separator", ""}});
  ok({{"op", "session.send"}, {"session", "s1"}, {"text", "w|u"}});
  EXPECT_EQ(sent("s1"), (Texts{"n;s", "e", "w|u"}));
  EXPECT_EQ(echoes("s1"), (Texts{"n;s|e", "w|u"}));
}

TEST_F(CommandIntentsTest, BuildModeOpensEditorsForBuilders) {
  openSession("s1");
  logIn("s1", {{"name", "Ann"}, {"level", 40}, {"builder", true}});
  // Room 3001 becomes the argument for a bare redit.
  core.session("s1")->received("Room.Info", {{"num", 3001}, {"name", "Temple"}});
  struct Case {
    const char* text;
    Json opened;  // the openEditor fields, or null when the text went to the game
  };
  // Only the first word is matched, so "say redit" stays a game command while "set Bob" opens the
  // player editor.
  const Case cases[] = {
      {"redit", {{"editor", "room"}, {"argument", "3001"}}},
      {"redit 42", {{"editor", "room"}, {"argument", "42"}}},
      {"medit", {{"editor", "mobile"}, {"argument", nullptr}}},
      {"set Bob", {{"editor", "player"}, {"argument", "Bob"}}},
      {"zedit all", {{"editor", "zone"}, {"argument", "all"}}},
      {"say redit", nullptr},
  };
  ok({{"op", "session.setOptions"}, {"session", "s1"}, {"buildMode", true}});
  // Without an editor to open, every command goes to the game as typed.
  for (const Case& c : cases) ok({{"op", "session.send"}, {"session", "s1"}, {"text", c.text}});
  EXPECT_TRUE(events("openEditor").empty());
  EXPECT_EQ(sent("s1").size(), std::size(cases));
  // Clearing recorded calls makes sent() show only what the second pass sends.
  host.invocations.clear();
  const std::size_t echoesBefore = echoes("s1").size();

  // Once the host lists the editors it can open, matching commands are consumed instead of sent.
  core.setOpenableEditors({"player", "help", "script", "assembly", "zone", "room", "mobile", "object"});
  for (const Case& c : cases) {
    const std::size_t before = events("openEditor").size();
    ok({{"op", "session.send"}, {"session", "s1"}, {"text", c.text}});
    if (c.opened.is_null()) {
      EXPECT_EQ(events("openEditor").size(), before) << c.text;
      EXPECT_EQ(sent("s1").back(), c.text);
    } else {
      // The expected event is the case's fields plus its type and session.
      Json expected = c.opened;
      expected["type"] = "openEditor";
      expected["session"] = "s1";
      EXPECT_EQ(events("openEditor").back(), expected) << c.text;
    }
  }
  EXPECT_EQ(sent("s1"), Texts{"say redit"});  // consumed commands are neither sent
  EXPECT_EQ(echoes("s1").size(), echoesBefore + 1);  // nor echoed
  EXPECT_EQ(echoes("s1").back(), "say redit");

  // With build mode off, redit goes to the game. With build mode back on but a fresh Char.Status
  // saying builder false, medit also goes to the game.
  ok({{"op", "session.setOptions"}, {"session", "s1"}, {"buildMode", false}});
  ok({{"op", "session.send"}, {"session", "s1"}, {"text", "redit"}});
  ok({{"op", "session.setOptions"}, {"session", "s1"}, {"buildMode", true}});
  logIn("s1", {{"name", "Ann"}, {"level", 40}, {"builder", false}});
  ok({{"op", "session.send"}, {"session", "s1"}, {"text", "medit"}});
  EXPECT_EQ(sent("s1"), (Texts{"say redit", "redit", "medit"}));
}

TEST_F(CommandIntentsTest, AutoLoginIsArmedReplacedAndDisarmed) {
  ASSERT_TRUE(core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "telnet"}}).ok);
  // The second arm replaces the first: the name becomes Ann and the password is null.
  ok({{"op", "session.armAutoLogin"}, {"session", "s1"}, {"name", "Old"}, {"password", "old"}});
  ok({{"op", "session.armAutoLogin"}, {"session", "s1"}, {"name", "Ann"}, {"password", nullptr}});
  core.intent({{"op", "session.connect"}, {"session", "s1"}});
  host.answer("net_connect", true);
  bridge["s1"] = host.invocationsOf("net_connect").back()->args.at("id").get<std::string>();
  host.fire("net-open", {bridge["s1"], "", {}});
  // The name prompt gets Ann. The password prompt that follows gets nothing, because no password
  // is armed.
  host.fire("net-data", {bridge["s1"], "", bytesOf("By what name do you wish to be known? ")});
  passwordPrompt("s1");
  EXPECT_EQ(sent("s1"), Texts{"Ann"});

  // A password armed after login and then disarmed is not sent when the prompt returns, so the
  // sends stay at Ann alone.
  ok({{"op", "session.armAutoLogin"}, {"session", "s1"}, {"password", "pw"}});
  ok({{"op", "session.disarmAutoLogin"}, {"session", "s1"}});
  host.fire("net-data", {bridge["s1"], "", bytesOf("\xff\xfc\x01")});
  passwordPrompt("s1");
  EXPECT_EQ(sent("s1"), Texts{"Ann"});
}

TEST_F(CommandIntentsTest, SubmitDecidesBetweenReconnectingSendingAndKeeping) {
  // The state each case's session is in when submit runs.
  enum class Setup { Idle, Closed, Connected, LoggedIn, PasswordPrompt };
  struct Case {
    Setup setup;
    const char* text;
    bool keepInput;
    const char* action;
    bool keep;
    Texts sent;
    Texts history;
  };
  // Blank text on a session never or no longer connected asks for a reconnect. Text there is
  // dropped but still enters history. keep is true only when logged in with keepInput. Text
  // containing "account create" is sent split on ";" but left out of history. Multi-line text is
  // sent line by line without splitting on ";" and stored raw. At a password prompt, text is sent
  // whole and not stored.
  const Case cases[] = {
      {Setup::Idle, "", true, "reconnect", false, {}, {}},
      {Setup::Closed, "", true, "reconnect", false, {}, {}},
      {Setup::Idle, "look", true, "sent", false, {}, {"look"}},  // dropped, yet remembered
      {Setup::Connected, "", true, "sent", false, {""}, {}},
      {Setup::Connected, "look", true, "sent", false, {"look"}, {"look"}},
      {Setup::LoggedIn, "look", true, "sent", true, {"look"}, {"look"}},
      {Setup::LoggedIn, "look", false, "sent", false, {"look"}, {"look"}},
      {Setup::LoggedIn, "n;account create Bob pw", true, "sent", false, {"n", "account create Bob pw"}, {}},
      {Setup::LoggedIn, "n\r\ns;e\n", true, "sent", true, {"n", "s;e"}, {"n\r\ns;e\n"}},
      {Setup::PasswordPrompt, "se;cret", true, "sent", false, {"se;cret"}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own session and a history of the same name, so cases share no state.
    const std::string id = "s" + std::to_string(++n);
    if (c.setup == Setup::Idle) {
      ok({{"op", "session.create"}, {"session", id}, {"target", "telnet"}});
    } else {
      openSession(id);
      if (c.setup == Setup::LoggedIn) logIn(id);
      if (c.setup == Setup::PasswordPrompt) passwordPrompt(id);
      // Closed means opened, then ended by net-close on its connection.
      if (c.setup == Setup::Closed) host.fire("net-close", {bridge[id], "", {}});
    }
    const Json r = ok({{"op", "entry.submit"}, {"history", id}, {"sessions", {id}}, {"text", c.text},
                       {"keepInput", c.keepInput}});
    EXPECT_EQ(r, (Json{{"action", c.action}, {"keep", c.keep}})) << "case " << n;
    EXPECT_EQ(sent(id), c.sent) << "case " << n;
    EXPECT_EQ(ok({{"op", "history.recent"}, {"history", id}}), (Json{{"entries", c.history}})) << "case " << n;
  }
}

TEST_F(CommandIntentsTest, SubmitToSeveralSessionsSharesOneHistory) {
  openSession("s1");
  openSession("s2");
  logIn("s1");
  const Json r = ok({{"op", "entry.submit"}, {"history", "shared"}, {"sessions", {"s1", "s2"}}, {"text", "wave"},
                     {"keepInput", true}});
  EXPECT_EQ(r, (Json{{"action", "sent"}, {"keep", false}}));  // s2 is not logged in
  EXPECT_EQ(sent("s1"), Texts{"wave"});
  EXPECT_EQ(sent("s2"), Texts{"wave"});
  for (const char* id : {"s1", "s2"}) EXPECT_TRUE(core.session(id)->lines().lineAt(0).typed);
  EXPECT_EQ(ok({{"op", "history.recent"}, {"history", "shared"}}), (Json{{"entries", {"wave"}}}));
  // History is keyed by the given name, so s1's own history stays empty.
  EXPECT_EQ(ok({{"op", "history.recent"}, {"history", "s1"}}), (Json{{"entries", Json::array()}}));
}

TEST_F(CommandIntentsTest, PasswordReachesOnlyTheSessionsAtAPasswordPrompt) {
  openSession("s1");
  openSession("s2");
  openSession("s3");
  logIn("s2");
  passwordPrompt("s1");
  passwordPrompt("s3");
  // s2 is logged in but not at a prompt, so only s1 and s3 receive the text, whole and unsplit.
  const Json r = ok({{"op", "entry.submit"}, {"history", "shared"}, {"sessions", {"s1", "s2", "s3"}},
                     {"text", "hunter2;x"}, {"keepInput", true}});
  EXPECT_EQ(r, (Json{{"action", "sent"}, {"keep", false}}));
  EXPECT_EQ(sent("s1"), Texts{"hunter2;x"});
  EXPECT_EQ(sent("s3"), Texts{"hunter2;x"});
  EXPECT_TRUE(sent("s2").empty());
  for (const char* id : {"s1", "s2", "s3"}) {
    // The password appears in no echo, no session line, no history and no emitted event.
    EXPECT_TRUE(echoes(id).empty()) << id;
    for (const auto& line : core.session(id)->lines()) EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << id;
  }
  EXPECT_EQ(ok({{"op", "history.recent"}, {"history", "shared"}}), (Json{{"entries", Json::array()}}));
  // Exactly one banner event is emitted, and its text leaves the password out.
  const auto banners = events("banner");
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].at("text").get<std::string>().find("hunter2"), std::string::npos);
  for (const auto& e : host.emitted) EXPECT_EQ(e.dump().find("hunter2"), std::string::npos);
}

TEST_F(CommandIntentsTest, HistoryBrowsingAndRemoval) {
  openSession("s1");
  // Three submits with keepInput false fill history s1 oldest first.
  for (const char* text : {"north", "nod", "look"}) {
    ok({{"op", "entry.submit"}, {"history", "s1"}, {"sessions", {"s1"}}, {"text", text}, {"keepInput", false}});
  }
  const auto browse = [&](const char* direction, const char* box = "", bool kept = false) {
    return ok({{"op", "history.browse"}, {"history", "s1"}, {"direction", direction}, {"boxText", box},
               {"keptSelected", kept}});
  };
  // With "n" in the box, browsing older skips look and returns nod, the newest entry starting with
  // n. The next older is north, then null at the end, and newer steps back to nod.
  EXPECT_EQ(browse("older", "n"), (Json{{"text", "nod"}}));
  EXPECT_EQ(browse("older"), (Json{{"text", "north"}}));
  EXPECT_EQ(browse("older"), (Json{{"text", nullptr}}));
  EXPECT_EQ(browse("newer"), (Json{{"text", "nod"}}));
  // Ending the browse resets the position, so newer then returns null.
  EXPECT_EQ(ok({{"op", "history.endBrowse"}, {"history", "s1"}}), nullptr);
  EXPECT_EQ(browse("newer"), (Json{{"text", nullptr}}));
  // With keptSelected and "look" in the box, browsing older starts past look and returns nod.
  EXPECT_EQ(browse("older", "look", true), (Json{{"text", "nod"}}));
  EXPECT_EQ(ok({{"op", "history.recent"}, {"history", "s1"}}), (Json{{"entries", {"north", "nod", "look"}}}));

  // An unknown history browses to null instead of failing.
  EXPECT_EQ(ok({{"op", "history.browse"}, {"history", "nobody"}, {"direction", "older"}, {"boxText", ""}}),
            (Json{{"text", nullptr}}));
  // Removing the session also empties the history named after it.
  ok({{"op", "session.remove"}, {"session", "s1"}});
  EXPECT_EQ(ok({{"op", "history.recent"}, {"history", "s1"}}), (Json{{"entries", Json::array()}}));
}

}  // namespace
}  // namespace kestrel::app
