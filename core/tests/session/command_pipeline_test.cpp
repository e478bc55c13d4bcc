// The session's command pipeline: send, sendLines and sendLoginName on a Telnet
// session whose bridge connection is open.
#include <gtest/gtest.h>

#include "kestrel/session/game_session.h"
#include "support/fake_host.h"

namespace kestrel::session {
namespace {

using testing::bytesOf;
using testing::FakeHost;
using Texts = std::vector<std::string>;

const Endpoints kEndpoints{"ws://live/api/v1/session", "ws://dev/api/v1/session"};
// The status that logIn sets and the speed-walk cases switch on and off.
const Json kStatus = {{"name", "Ann"}, {"level", 10}};

class PipelineTest : public ::testing::Test {
 protected:
  // Each test starts on a connected Telnet session: the fake host answers net_connect with true
  // and fires net-open for its id.
  PipelineTest() {
    s = GameSession::create("s1", Target::Telnet, std::make_shared<HostTransportFactory>(host, kEndpoints), &host);
    s->connect();
    host.answer("net_connect", true);
    host.fire("net-open", {bridgeId(), "", {}});
  }

  // The fixture opens only one connection, so the first net_connect gives its id.
  std::string bridgeId() const { return host.invocationsOf("net_connect").at(0)->args.at("id").get<std::string>(); }

  void telnetData(const std::string& text) { host.fire("net-data", {bridgeId(), "", bytesOf(text)}); }
  void passwordPrompt() { telnetData("\xff\xfb\x01"); }  // IAC WILL ECHO
  // A status with a name makes the character logged in, which turns on interception and speed-walk
  // aliases and makes sendLoginName do nothing.
  void logIn() { s->update({{"status", kStatus}}); }

  // The text lines that went to the game, without Telnet negotiation; from the
  // `from`th line on.
  Texts sent(std::size_t from = 0) const {
    Texts out;
    for (const auto* call : host.invocationsOf("net_send")) {
      const auto bytes = call->args.at("bytes").get<Bytes>();
      if (bytes.empty() || bytes[0] == 255) continue;
      out.emplace_back(bytes.begin(), bytes.end() - 2);  // without CR LF
    }
    // The start is clamped to the size, so a `from` past the end gives an empty list.
    return Texts(out.begin() + static_cast<std::ptrdiff_t>(std::min(from, out.size())), out.end());
  }

  // The echo lines in the scrollback.
  std::vector<text::Line> echoes() const {
    std::vector<text::Line> out;
    for (const auto& line : s->lines()) {
      if (line.tag == "echo") out.push_back(line);
    }
    return out;
  }
  Texts echoTexts() const {
    Texts out;
    for (const auto& line : echoes()) out.push_back(line.text);
    return out;
  }

  FakeHost host{true};
  std::shared_ptr<GameSession> s;
};

TEST_F(PipelineTest, SplitsAtTheSeparatorAndEchoesOnce) {
  struct Case {
    const char* text;
    Texts sent;
    const char* echo;
  };
  // Each send gives one echo of the whole text: a doubled separator shows as one, and a line break
  // shows as the separator, so "n\r\nget all;;x" echoes "n;get all;x". A lone ";" sends one empty
  // line and echoes it empty.
  const Case cases[] = {
      {"n;s", {"n", "s"}, "n;s"},
      {"say a;;b", {"say a;b"}, "say a;b"},
      {";;", {";"}, ";"},
      {";", {""}, ""},
      {"  look around  ", {"  look around  "}, "  look around  "},
      {"n\r\nget all;;x", {"n", "get all;x"}, "n;get all;x"},
  };
  for (const Case& c : cases) {
    const std::size_t before = sent().size();
    s->send(c.text);
    EXPECT_EQ(sent(before), c.sent) << c.text;
    EXPECT_EQ(echoTexts().back(), c.echo) << c.text;
  }
  EXPECT_EQ(echoTexts().size(), std::size(cases));
}

TEST_F(PipelineTest, EchoIsBrightYellowWithAGreyItalicNote) {
  // A note given with send is appended in brackets after three spaces; the typed key appears only
  // when Typed::Yes is passed.
  s->send("kick", std::string("Reflex"), Typed::Yes);
  s->send("bash");
  EXPECT_EQ(text::toJson(echoes().at(0)),
            (Json{{"text", "kick   [Reflex]"},
                  {"runs", {{{"text", "kick"}, {"style", {{"fg", 11}}}},
                            {{"text", "   [Reflex]"}, {"style", {{"fg", 8}, {"italic", true}}}}}},
                  {"tag", "echo"},
                  {"typed", true}}));
  EXPECT_EQ(text::toJson(echoes().at(1)),
            (Json{{"text", "bash"}, {"runs", {{{"text", "bash"}, {"style", {{"fg", 11}}}}}}, {"tag", "echo"}}));
}

TEST_F(PipelineTest, WaitPausesTheRestOfTheText) {
  // The echo shows the full text at once, the wait included, while "flee" waits 1500 ms on the
  // host timer.
  s->send("kill rat;#wait 1.5s;flee");
  EXPECT_EQ(sent(), Texts{"kill rat"});
  EXPECT_EQ(echoTexts(), Texts{"kill rat;#wait 1.5s;flee"});
  EXPECT_TRUE(s->queuedCommands());
  host.advance(1499);
  EXPECT_EQ(sent(), Texts{"kill rat"});
  host.advance(1);
  EXPECT_EQ(sent(), (Texts{"kill rat", "flee"}));
  EXPECT_FALSE(s->queuedCommands());
}

TEST_F(PipelineTest, TextSentDuringAPauseWaitsForIt) {
  s->send("a;#wait 90s;b");
  s->send("c");
  // The 90 s wait is capped at 60000 ms, and "c", sent during it, follows "b".
  host.advance(59999);
  EXPECT_EQ(sent(), Texts{"a"});
  host.advance(1);
  EXPECT_EQ(sent(), (Texts{"a", "b", "c"}));
}

TEST_F(PipelineTest, DisconnectDuringAPauseDropsTheRest) {
  s->send("a;#wait 1s;b");
  // Disconnecting, followed by the bridge closing, empties the queue, so "b" never goes out when
  // the time comes.
  s->disconnect();
  host.fire("net-close", {bridgeId(), "", {}});
  host.advance(1000);
  EXPECT_EQ(sent(), Texts{"a"});
  EXPECT_FALSE(s->queuedCommands());
}

TEST_F(PipelineTest, PasswordPromptSendsTheTextRawWithoutEchoOrHooks) {
  int hooks = 0;
  // Both hooks count their calls; while the game hides input, neither is consulted.
  s->setCommandInterceptor([&](const std::string&) { return ++hooks, false; });
  s->setExpander([&](const std::string& c) { return ++hooks, Texts{c}; });
  passwordPrompt();
  ASSERT_TRUE(s->passwordPrompt());
  // Text sent at the password prompt goes out as one line, split neither at ";" nor at the
  // newline, and is not echoed.
  s->send("se;cret\nx");
  s->sendLines({"line;one"});
  EXPECT_EQ(sent(), (Texts{"se;cret\nx", "line;one"}));
  EXPECT_TRUE(echoes().empty());
  EXPECT_EQ(hooks, 0);
}

TEST_F(PipelineTest, PasswordCommandsAreEchoedMasked) {
  // Only the echo is masked; the game receives the password.
  s->send("n;account create Bob secret");
  EXPECT_EQ(sent(), (Texts{"n", "account create Bob secret"}));
  EXPECT_EQ(echoTexts(), Texts{"n;account create Bob [hidden]"});
  s->sendLines({"set ann passwd hunter2"});
  EXPECT_EQ(echoTexts().back(), "set ann passwd [hidden]");
}

TEST_F(PipelineTest, SpeedWalkAliasStaysWholeOnlyWhenEveryPieceIsADirection) {
  struct Case {
    bool loggedIn;
    const char* text;
    Texts sent;
  };
  const Case cases[] = {
      {true, "alias go n*e*open north", {"alias go n*e*open north"}},
      {true, "alias go n*x", {"alias go n", "x"}},
      {false, "alias go n*e", {"alias go n", "e"}},  // only for a logged-in character
  };
  // With "*" as separator, a speed-walk alias stays one command only when logged in and every
  // piece after the name is a direction; otherwise it is split like any text.
  s->setSeparator("*");
  for (const Case& c : cases) {
    s->update({{"status", c.loggedIn ? kStatus : Json(nullptr)}});
    const std::size_t before = sent().size();
    s->send(c.text);
    EXPECT_EQ(sent(before), c.sent) << c.text;
  }
}

TEST_F(PipelineTest, HooksExpandInterceptAndTakeClientCommands) {
  Texts intercepted, offered;
  s->setCommandInterceptor([&](const std::string& text) {
    intercepted.push_back(text);
    return text == "redit";
  });
  s->setExpander([](const std::string& c) { return c == "kk" ? Texts{"kick", "#heal"} : c == "gone" ? Texts{} : Texts{c}; });
  s->setQueuedClientCommand([&](const std::string& c, const CommandQueue::Validity& valid) {
    offered.push_back(c);
    EXPECT_TRUE(valid());
    return c.starts_with("#");
  });

  // Per send, the interceptor sees the whole text only when logged in and consumes it by returning
  // true. Otherwise each command is expanded, and each expanded command except the wait is offered
  // to the client-command hook, which takes it by returning true. The rest go to the game, "bash"
  // after the 10 ms wait. The echo shows the expansion joined by the separator, or the text itself
  // when the expansion is empty.
  s->send("redit");  // not logged in: no interception
  logIn();
  s->send("redit");  // consumed: neither sent nor echoed
  s->send("kk;#wait 10;bash");
  s->send("gone");   // expands to nothing: the text itself is echoed
  host.advance(10);

  EXPECT_EQ(intercepted, (Texts{"redit", "kk;#wait 10;bash", "gone"}));
  EXPECT_EQ(offered, (Texts{"redit", "kick", "#heal", "bash"}));
  EXPECT_EQ(sent(), (Texts{"redit", "kick", "bash"}));
  EXPECT_EQ(echoTexts(), (Texts{"redit", "kick;#heal;#wait 10;bash", "gone"}));
}

TEST_F(PipelineTest, WaitLinesOfSendLinesGoToTheGame) {
  // sendLines queues without waits, so "#wait 5" reaches the game as text; the empty line is sent
  // too, and every echo is marked typed.
  s->sendLines({"#wait 5", "look", ""});
  EXPECT_EQ(sent(), (Texts{"#wait 5", "look", ""}));
  const auto lines = echoes();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_TRUE(line.typed);
  EXPECT_EQ(lines[0].runs.at(0).style.fg, text::Color::palette(11));
  EXPECT_FALSE(s->queuedCommands());
}

TEST_F(PipelineTest, LookWaitsForTheRoomDescription) {
  // Only a prefix of "look", after trimming and ignoring case, sets revealRoom to Waiting.
  s->send("looks");
  EXPECT_EQ(s->revealRoom(), RevealRoom::No);
  s->send(" LOO ");
  EXPECT_EQ(s->revealRoom(), RevealRoom::Waiting);
}

TEST_F(PipelineTest, NothingIsSentOrEchoedUnlessConnected) {
  auto idle = GameSession::create("s2", Target::Telnet, std::make_shared<HostTransportFactory>(host, kEndpoints), &host);
  idle->send("n;s");
  idle->sendLines({"n"});
  idle->sendLoginName("Ann");
  // A lineEnd of 0 shows that no echo line was added to the scrollback.
  EXPECT_EQ(idle->lineEnd(), 0u);
  EXPECT_TRUE(sent().empty());
}

TEST_F(PipelineTest, LoginNameMustBeTwoToTwentyLetters) {
  // Each of these is refused: too short, a digit, a space, 21 letters, or empty.
  for (const char* name : {"A", "Ann3", "An n", "Abcdefghijklmnopqrstu", ""}) s->sendLoginName(name);
  EXPECT_TRUE(sent().empty());
  s->sendLoginName("Abcdefghijklmnopqrst");
  EXPECT_EQ(sent(), Texts{"Abcdefghijklmnopqrst"});
  EXPECT_TRUE(echoes().empty());
  logIn();
  // After logging in, sendLoginName sends nothing.
  s->sendLoginName("Ann");
  EXPECT_EQ(sent().size(), 1u);
}

}  // namespace
}  // namespace kestrel::session
