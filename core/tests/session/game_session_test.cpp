/*
 * Tests GameSession over two transports: telnet through the host bridge (net_connect and net_send
 * calls answered by net-open, net-data and net-close events) and a direct socket to an engine that
 * speaks JSON messages such as hello, text, prompt, response, event and error. The fixture builds
 * sessions on a FakeHost, records the session state at every data change, and offers helpers that
 * open a connection and read back what was sent. Tests drive the host or the fake server, then
 * inspect the snapshot, the scrollback, listener logs and outgoing bytes. RecordingFactory
 * bypasses the host so a test can replay the handlers of transports the session has replaced.
 */
#include "kestrel/session/game_session.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace kestrel::session {
namespace {

using testing::bytesOf;
using testing::FakeHost;

// The second URL is the one a Development-target session opens, as
// DirectSessionIsConnectedOnlyByTheGreeting asserts.
const Endpoints kEndpoints{"ws://live/api/v1/session", "ws://dev/api/v1/session"};

class SessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<GameSession> make(Target target) {
    auto s = GameSession::create("s1", target, std::make_shared<HostTransportFactory>(host, kEndpoints), &host);
    // The listener captures a raw pointer, not the shared_ptr, so it does not keep the session
    // alive. SessionGoneBeforeItsTransportReportsIsHarmless depends on this when it resets the
    // only owner.
    s->onData([this, raw = s.get()] { states.push_back(raw->state()); });
    return s;
  }

  // A telnet session whose bridge connection is open.
  std::shared_ptr<GameSession> openTelnet() {
    auto s = make(Target::Telnet);
    s->connect();
    // The pending net_connect must be answered with success before net-open is fired with the id
    // that call received.
    host.answer("net_connect", true);
    host.fire("net-open", {bridgeId(), "", {}});
    return s;
  }

  std::string bridgeId(std::size_t n = 0) const {
    // Each connect makes its own net_connect call with a fresh id, so n picks the bridge
    // connection by its order of opening.
    return host.invocationsOf("net_connect").at(n)->args.at("id").get<std::string>();
  }

  void telnetData(const std::string& text, std::size_t connection = 0) {
    host.fire("net-data", {bridgeId(connection), "", bytesOf(text)});
  }

  std::vector<std::string> lineTexts(const GameSession& s) const {
    std::vector<std::string> out;
    for (const auto& l : s.lines()) out.push_back(l.text);
    return out;
  }

  // A direct session whose engine greeted; the greeting's "Client.Options" is "r1".
  std::shared_ptr<GameSession> openDirect(const std::string& hello = R"({"type":"hello","version":1,"capabilities":[]})") {
    auto s = make(Target::Direct);
    s->connect();
    // The socket has to open before the hello is delivered. Once greeted, the session has already
    // sent its Client.Options request.
    host.serverOpen(0);
    host.serverMessage(0, hello);
    return s;
  }

  // The messages the client sent on the first socket, parsed.
  std::vector<Json> sentMessages() const {
    std::vector<Json> out;
    for (const auto& [bytes, isText] : host.sockets.at(0).sent) {
      // Each frame's bytes are parsed as JSON. The text or binary flag is not checked here.
      out.push_back(parseJson(std::string(bytes.begin(), bytes.end())));
    }
    return out;
  }

  // Records request outcomes as "ok <data>" or "failed <message>".
  RequestDone record(std::vector<std::string>& log) {
    // The log is captured by reference, so it has to outlive any callback the session still holds.
    return [&log](bool ok, const Json& data, const std::string& error) {
      log.push_back(ok ? "ok " + dumpJson(data) : "failed " + error);
    };
  }

  // Records gmcp listener calls as "<package> <data>".
  void recordGmcp(GameSession& s, std::vector<std::string>& log) {
    s.onGmcp([&log](const std::string& package, const Json* data) {
      // A GMCP message without data is logged as "-".
      log.push_back(package + " " + (data ? dumpJson(*data) : "-"));
    });
  }

  // Counts data changes that happened while the state was closed. A result of 1 means nothing
  // altered the snapshot after the closure.
  int closedChanges() const { return static_cast<int>(std::count(states.begin(), states.end(), "closed")); }

  // true makes a host that offers the telnet bridge. TelnetInBrowserModeClosesWithItsReason swaps
  // in FakeHost(false) to get the browser-mode host.
  FakeHost host{true};
  std::vector<std::string> states;  // state at every data change
};

TEST_F(SessionTest, StartsIdleWithTheInitialSnapshot) {
  auto s = make(Target::Direct);
  // A new session opens no transport, and the only vitals, status, room and group it holds are
  // null placeholders.
  EXPECT_EQ(*s->data(), (Json{{"state", "idle"}, {"closeReason", ""}, {"passwordPrompt", false},
                              {"vitals", nullptr}, {"status", nullptr}, {"room", nullptr},
                              {"affects", Json::array()}, {"group", nullptr}, {"mobs", Json::array()}}));
  EXPECT_TRUE(host.sockets.empty());
}

TEST_F(SessionTest, ConnectTwiceOpensOneTransport) {
  auto telnet = make(Target::Telnet);
  telnet->connect();
  telnet->connect();
  EXPECT_EQ(host.invocationsOf("net_connect").size(), 1u);

  auto direct = make(Target::Direct);
  direct->connect();
  host.serverOpen(0);
  // The socket is open but no hello has arrived, so the session is still connecting and the second
  // connect opens nothing.
  direct->connect();
  EXPECT_EQ(host.sockets.size(), 1u);
  EXPECT_EQ(direct->state(), "connecting");
}

TEST_F(SessionTest, ConnectStartsAFreshEpochAndClearsGameState) {
  auto s = openTelnet();
  EXPECT_EQ(s->state(), "connected");
  // The first connect gave epoch 1. The closure raises it to 2 and the reconnect to 3.
  EXPECT_EQ(s->data()->at("epoch"), 1);
  s->update({{"status", {{"name", "Ann"}}}, {"soundtrack", "x"}});
  host.fire("net-close", {bridgeId(), "bye", {}});
  s->connect();
  const Json& d = *s->data();
  EXPECT_EQ(d.at("state"), "connecting");
  EXPECT_EQ(d.at("epoch"), 3);  // the closure advanced the generation too
  EXPECT_EQ(d.at("status"), nullptr);
  EXPECT_EQ(d.at("closeReason"), "");
  // The reconnect drops keys that update added outside the initial snapshot, and it resets
  // activeEffects to an empty object.
  EXPECT_FALSE(d.contains("soundtrack"));
  EXPECT_EQ(d.at("activeEffects"), Json::object());
}

TEST_F(SessionTest, ConnectAfterDisconnectWaitsForTheClosure) {
  auto s = openTelnet();
  // Disconnect only asks the bridge to close. The state stays connected until net-close arrives,
  // so the connect in between is ignored.
  s->disconnect();
  EXPECT_EQ(host.invocationsOf("net_close").size(), 1u);
  s->connect();
  EXPECT_EQ(s->state(), "connected");
  EXPECT_EQ(host.invocationsOf("net_connect").size(), 1u);

  host.fire("net-close", {bridgeId(), "the local game closed the connection", {}});
  EXPECT_EQ(s->state(), "closed");
  s->connect();
  EXPECT_EQ(s->state(), "connecting");
  EXPECT_EQ(host.invocationsOf("net_connect").size(), 2u);
}

TEST_F(SessionTest, ClosureFinishesThePartialLineAndAddsTheDisconnectLine) {
  auto s = openTelnet();
  telnetData("Welcome\r\nName: ");
  std::vector<std::vector<std::string>> batches;
  // The listener is added after the Welcome batch, so it sees only the closure batch. That batch
  // holds the unfinished "Name: " followed by the disconnect line.
  s->onLines([&](const std::vector<text::Line>& batch) {
    batches.emplace_back();
    for (const auto& l : batch) batches.back().push_back(l.text);
  });
  host.fire("net-close", {bridgeId(), "the local game closed the connection", {}});

  EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{
                         {"Name: ", "*** Disconnected: the local game closed the connection ***"}}));
  EXPECT_EQ(s->state(), "closed");
  EXPECT_EQ(s->data()->at("closeReason"), "the local game closed the connection");
  EXPECT_FALSE(s->partial());
}

TEST_F(SessionTest, DisconnectLineIsABoldBrightRedEcho) {
  // An empty reason leaves out the colon. The line uses palette colour 9, is bold and carries the
  // echo tag.
  EXPECT_EQ(text::toJson(GameSession::disconnectLine("")),
            (Json{{"text", "*** Disconnected ***"},
                  {"runs", {{{"text", "*** Disconnected ***"}, {"style", {{"fg", 9}, {"bold", true}}}}}},
                  {"tag", "echo"}}));
  EXPECT_EQ(GameSession::disconnectLine("gone").text, "*** Disconnected: gone ***");
}

TEST_F(SessionTest, ReconnectKeepsScrollbackAndAddsAfterTheDisconnectLine) {
  auto s = openTelnet();
  telnetData("first\n");
  host.fire("net-close", {bridgeId(0), "bye", {}});
  s->connect();
  host.answer("net_connect", true);
  host.fire("net-open", {bridgeId(1), "", {}});
  telnetData("second\n", 1);
  // After the reconnect, data still reported for the first bridge id is dropped. The scrollback
  // keeps the old lines and nothing is trimmed.
  telnetData("stale\n", 0);
  EXPECT_EQ(lineTexts(*s), (std::vector<std::string>{"first", "*** Disconnected: bye ***", "second"}));
  EXPECT_EQ(s->dropped(), 0u);
}

TEST_F(SessionTest, IgnoresBridgeDataOfAnotherConnection) {
  auto s = openTelnet();
  // An id that no net_connect of this session produced.
  host.fire("net-data", {"local-99-1", "", bytesOf("not mine\n")});
  host.fire("net-close", {"local-99-1", "not mine", {}});
  EXPECT_TRUE(s->lines().empty());
  EXPECT_EQ(s->state(), "connected");
}

TEST_F(SessionTest, TelnetInBrowserModeClosesWithItsReason) {
  // The host is replaced before make so the session uses the browser-mode host.
  host = FakeHost(false);
  auto s = make(Target::Telnet);
  s->connect();
  EXPECT_EQ(s->state(), "connecting");
  // The closure is reported on a zero-delay timer, so the state is still connecting until the
  // timer runs. The states list shows exactly one change each.
  host.advance(0);
  EXPECT_EQ(s->state(), "closed");
  EXPECT_EQ(s->data()->at("closeReason"), kTelnetNeedsDesktop);
  EXPECT_EQ(lineTexts(*s), std::vector<std::string>{std::string("*** Disconnected: ") + kTelnetNeedsDesktop + " ***"});
  EXPECT_EQ(states, (std::vector<std::string>{"connecting", "closed"}));
}

TEST_F(SessionTest, FailedBridgeConnectClosesWithTheBridgeText) {
  auto s = make(Target::Telnet);
  s->connect();
  // A failed net_connect answer closes the session with the bridge's error text, and the closure
  // is reported once.
  host.answer("net_connect", false, nullptr, "no local Telnet engine on 127.0.0.1:4400 (refused)");
  EXPECT_EQ(s->data()->at("closeReason"), "no local Telnet engine on 127.0.0.1:4400 (refused)");
  EXPECT_EQ(closedChanges(), 1);
}

TEST_F(SessionTest, TelnetTextBecomesLinesAndPromptsFinishThem) {
  auto s = openTelnet();
  int partials = 0;
  s->onPartial([&] { ++partials; });
  telnetData("\x1b[1;31mHello\x1b[0m\r\nwor");
  ASSERT_TRUE(s->partial());
  EXPECT_EQ(s->partial()->text, "wor");
  // IAC GA ends the prompt and turns the partial "world" into a finished line. The partial
  // listener fired three times over the two chunks.
  telnetData("ld\xff\xf9");  // IAC GA
  EXPECT_EQ(lineTexts(*s), (std::vector<std::string>{"Hello", "world"}));
  EXPECT_FALSE(s->partial());
  EXPECT_EQ(partials, 3);
}

TEST_F(SessionTest, TelnetEchoOptionTogglesThePasswordPrompt) {
  auto s = openTelnet();
  // IAC WILL ECHO raises passwordPrompt and IAC WONT ECHO lowers it.
  telnetData("Password: \xff\xfb\x01");  // IAC WILL ECHO
  EXPECT_EQ(s->data()->at("passwordPrompt"), true);
  telnetData("\xff\xfc\x01");  // IAC WONT ECHO
  EXPECT_EQ(s->data()->at("passwordPrompt"), false);
}

TEST_F(SessionTest, TelnetInputGoesThroughTheBridge) {
  auto s = openTelnet();
  s->sendInput("look");
  ASSERT_EQ(host.invocationsOf("net_send").size(), 1u);
  EXPECT_EQ(host.invocationsOf("net_send")[0]->args,
            (Json{{"id", bridgeId()}, {"bytes", {'l', 'o', 'o', 'k', 13, 10}}}));
}

TEST_F(SessionTest, TelnetNegotiationIsAnsweredOnTheSameConnection) {
  auto s = openTelnet();
  telnetData("\xff\xfd\x1f");  // IAC DO NAWS
  const auto sends = host.invocationsOf("net_send");
  ASSERT_EQ(sends.size(), 2u);
  // IAC DO NAWS is answered with IAC WILL NAWS and then a NAWS subnegotiation giving width 100 and
  // height 40 as two-byte values. Both go out through the same bridge id.
  EXPECT_EQ(sends[0]->args.at("bytes"), (Json{255, 251, 31}));
  EXPECT_EQ(sends[1]->args.at("bytes"), (Json{255, 250, 31, 0, 100, 0, 40, 255, 240}));
  for (const auto* call : sends) EXPECT_EQ(call->args.at("id"), bridgeId());
}

TEST_F(SessionTest, TelnetGmcpReachesGmcpListeners) {
  auto s = openTelnet();
  std::vector<std::string> seen;
  s->onGmcp([&](const std::string& package, const Json* data) {
    seen.push_back(package + (data ? " " + dumpJson(*data) : ""));
  });
  telnetData("\xff\xfa\xc9" "Char.Vitals {\"hp\":7}\xff\xf0\xff\xfa\xc9" "Core.Ping\xff\xf0");
  // Option 201 subnegotiations carry GMCP. Char.Vitals is merged into the snapshot and not passed
  // to listeners, and Core.Ping arrives with null data.
  EXPECT_EQ(seen, (std::vector<std::string>{"Core.Ping"}));  // the vitals went into the snapshot
  EXPECT_EQ(s->data()->at("vitals"), (Json{{"hp", 7}}));
}

TEST_F(SessionTest, DirectSessionIsConnectedOnlyByTheGreeting) {
  auto s = make(Target::Development);
  s->connect();
  EXPECT_EQ(host.sockets.at(0).url, kEndpoints.development);
  host.serverOpen(0);
  host.serverMessage(0, std::string(R"({"type":"text","text":"Before hello\n"})"));
  s->sendInput("look");
  EXPECT_EQ(s->state(), "connecting");
  EXPECT_EQ(lineTexts(*s), std::vector<std::string>{"Before hello"});
  // Text that arrives before the hello is shown, but input typed then is not sent.
  EXPECT_TRUE(host.sockets[0].sent.empty());

  host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":["text"],)"
                                    R"("features":{"inspection":{"status":"implemented"}}})"));
  EXPECT_EQ(s->state(), "connected");
  EXPECT_EQ(s->data()->at("engineFeatures"), (Json{{"inspection", {{"status", "implemented"}}}}));
  s->sendInput("look");
  ASSERT_EQ(host.sockets[0].sent.size(), 2u);  // after the greeting's "Client.Options" request
  // sent[0] is the Client.Options request the greeting triggered. The input goes out as a text
  // frame.
  EXPECT_EQ(host.sockets[0].sent[1], std::make_pair(bytesOf(R"({"type":"input","line":"look"})"), true));
}

TEST_F(SessionTest, DirectPromptIsFinishedAndSetsThePasswordPrompt) {
  auto s = make(Target::Direct);
  s->connect();
  host.serverOpen(0);
  host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  host.serverMessage(0, std::string(R"({"type":"prompt","text":"Password: ","password":true})"));
  // A prompt becomes a finished line at once, and its password flag sets passwordPrompt.
  EXPECT_EQ(lineTexts(*s), std::vector<std::string>{"Password: "});
  EXPECT_EQ(s->data()->at("passwordPrompt"), true);
  host.serverMessage(0, std::string(R"({"type":"prompt","text":"> ","password":false})"));
  EXPECT_EQ(s->data()->at("passwordPrompt"), false);
}

TEST_F(SessionTest, ProtocolFailureClosesOnceWithoutADisconnectLine) {
  auto s = make(Target::Direct);
  s->connect();
  host.serverOpen(0);
  host.serverMessage(0, std::string(R"({"type":"hello","version":2,"capabilities":[]})"));
  // An unsupported hello version makes the session close the socket itself. The close that follows
  // and the later text add no line and no second closed change.
  EXPECT_TRUE(host.sockets[0].closeRequested);
  host.serverClose(0, 1000, "", true);
  host.serverMessage(0, std::string(R"({"type":"text","text":"stale\n"})"));

  EXPECT_EQ(closedChanges(), 1);
  EXPECT_EQ(s->data()->at("closeReason"), "This engine uses an unsupported API version.");
  EXPECT_TRUE(s->lines().empty());
}

TEST_F(SessionTest, InvalidJsonIsAProtocolFailure) {
  auto s = make(Target::Direct);
  s->connect();
  host.serverOpen(0);
  host.serverMessage(0, std::string("not json"));
  EXPECT_EQ(s->state(), "closed");
  EXPECT_EQ(s->data()->at("closeReason"), "The engine sent invalid JSON.");
}

TEST_F(SessionTest, EngineErrorAddsANoticeAndKeepsTheConnection) {
  auto s = make(Target::Direct);
  s->connect();
  host.serverOpen(0);
  host.serverMessage(0, std::string(R"({"type":"text","text":"half"})"));
  host.serverMessage(0, std::string(R"({"type":"error","error":"bad input"})"));
  EXPECT_EQ(lineTexts(*s), (std::vector<std::string>{"half", "*** Engine error: bad input ***"}));
  // The error notice first finishes the partial "half". No hello has arrived, so the session is
  // still connecting.
  EXPECT_EQ(s->state(), "connecting");
}

TEST_F(SessionTest, DirectClosureReasonReachesTheLineAndTheSnapshot) {
  auto s = make(Target::Direct);
  s->connect();
  // Code 1006, not clean, before any open.
  host.serverClose(0, 1006, "", false);
  EXPECT_EQ(s->data()->at("closeReason"), "could not reach the game server");
  EXPECT_EQ(lineTexts(*s), std::vector<std::string>{"*** Disconnected: could not reach the game server ***"});
}

TEST_F(SessionTest, UpdateReplacesTheSnapshotInsteadOfChangingIt) {
  auto s = make(Target::Direct);
  Snapshot before = s->data();
  const Json copy = *before;
  // The second argument lists keys to remove. The old snapshot object stays untouched, so a caller
  // holding a Snapshot sees a stable value.
  s->update({{"room", {{"name", "Hall"}}}}, {"mobs"});
  EXPECT_NE(s->data().get(), before.get());
  EXPECT_EQ(*before, copy);
  EXPECT_EQ(s->data()->at("room"), (Json{{"name", "Hall"}}));
  EXPECT_FALSE(s->data()->contains("mobs"));
}

TEST_F(SessionTest, ListenersRunInOrderUntilRemoved) {
  auto s = make(Target::Direct);
  std::vector<std::string> calls;
  auto removeFirst = s->onData([&] { calls.push_back("first"); });
  s->onData([&] { calls.push_back("second"); });
  s->update({{"a", 1}});
  // onData returns a function that removes that listener.
  removeFirst();
  s->update({{"a", 2}});
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(SessionTest, LinesAddedFromAListenerFollowTheCurrentBatch) {
  auto s = make(Target::Direct);
  std::vector<std::string> seen;
  s->onLines([&](const std::vector<text::Line>& batch) {
    for (const auto& l : batch) seen.push_back("a:" + l.text);
    if (batch.front().text == "1") {
      // Lines added during a delivery are queued, not delivered inside it. Each batch reaches
      // every listener in order before the next batch starts: 2 and 3 come after b:1, and 4,
      // queued while 2 was being delivered, comes after 3.
      s->addLines({text::makeLine("2")});
      s->addLines({text::makeLine("3")});
    }
    if (batch.front().text == "2") s->addLines({text::makeLine("4")});
  });
  s->onLines([&](const std::vector<text::Line>& batch) {
    for (const auto& l : batch) seen.push_back("b:" + l.text);
  });
  s->addLines({text::makeLine("1")});
  EXPECT_EQ(lineTexts(*s), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2", "a:3", "b:3", "a:4", "b:4"}));
}

TEST_F(SessionTest, ScrollbackIsTrimmedInSteps) {
  auto s = make(Target::Direct);
  auto numbered = [](std::size_t n) {
    text::Style style;
    // The colour depends on n modulo 16, and each line gets a second run, so equality checks
    // compare runs and styles as well as text.
    style.fg = text::Color::palette(static_cast<std::uint8_t>(n % 16));
    text::Line line = text::makeLine("line " + std::to_string(n), style);
    line.runs.push_back(text::Run{" end", {}, {}, {}, {}});
    line.text += " end";
    return line;
  };
  std::size_t added = 0;
  // The scrollback may grow to MAX_LINES plus TRIM_SLACK before any line is dropped.
  const std::size_t full = GameSession::MAX_LINES + GameSession::TRIM_SLACK;
  while (added < full) {
    std::vector<text::Line> batch;
    for (std::size_t i = 0; i < 1000; ++i) batch.push_back(numbered(added++));
    s->addLines(std::move(batch));
  }
  EXPECT_EQ(s->lines().size(), full);
  EXPECT_EQ(s->dropped(), 0u);

  std::vector<std::uint64_t> firsts;
  s->onLines([&](const std::vector<text::Line>&) { firsts.push_back(s->lineEnd() - 1); });
  // One more line goes past the slack. The oldest TRIM_SLACK+1 lines are dropped together, leaving
  // exactly MAX_LINES.
  s->addLines({numbered(added++)});
  EXPECT_EQ(s->lines().size(), GameSession::MAX_LINES);
  EXPECT_EQ(s->dropped(), GameSession::TRIM_SLACK + 1);
  // lineEnd is an absolute index one past the newest line, so the new line's index equals full
  // even after dropping.
  EXPECT_EQ(firsts, std::vector<std::uint64_t>{full});
  // lineAt takes absolute indices, so the oldest kept line sits at dropped().
  EXPECT_EQ(s->lines().lineAt(s->dropped()), numbered(GameSession::TRIM_SLACK + 1));
  EXPECT_EQ(s->lines().lineAt(s->lineEnd() - 1), numbered(full));
}

TEST_F(SessionTest, TypedLookShowsTheRoomLinesUntagged) {
  auto s = make(Target::Direct);
  std::vector<std::optional<std::string>> seen;
  s->onLines([&](const std::vector<text::Line>& batch) {
    for (const auto& l : batch) seen.push_back(l.tag);
  });
  s->addLines({text::makeLine("Old room", {}, "room")});
  s->setRevealRoom(RevealRoom::Waiting);
  text::Line echo = text::makeLine("look", {}, "echo");
  echo.typed = true;
  s->addLines({echo});
  // The typed echo alone does not end the wait.
  EXPECT_EQ(s->revealRoom(), RevealRoom::Waiting);
  s->addLines({text::makeLine("Hall", {}, "room"), text::makeLine("A dusty hall.", {}, "room"),
               text::makeLine("A cat is here.")});
  s->addLines({text::makeLine("Next room", {}, "room")});

  const std::optional<std::string> room = "room";
  const std::optional<std::string> none;
  const std::vector<std::optional<std::string>> expected = {room, "echo", none, none, none, room};
  // The batch after the typed look loses its room tags, both for listeners and in storage. After
  // that revealRoom is No, and the later room line keeps its tag.
  EXPECT_EQ(seen, expected);
  std::vector<std::optional<std::string>> stored;
  for (const auto& l : s->lines()) stored.push_back(l.tag);
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(s->revealRoom(), RevealRoom::No);
  EXPECT_STREQ(revealRoomName(s->revealRoom()), "no");
}

TEST_F(SessionTest, TelnetTextKeepsItsStylesAndEachConnectionStartsPlain) {
  auto s = openTelnet();
  telnetData("\x1b[1;31mRed\x1b[0m plain\r\n\x1b]777;room;1\x07\x1b[32m");
  host.fire("net-close", {bridgeId(), "bye", {}});
  s->connect();
  host.answer("net_connect", true);
  host.fire("net-open", {bridgeId(1), "", {}});
  telnetData("fresh\n", 1);

  text::Style red;
  red.fg = text::Color::palette(1);
  red.bold = true;
  const text::Line first = s->lines().lineAt(0);
  // Bold red becomes palette colour 1 with bold, and the SGR reset makes " plain" a second run
  // with default style.
  EXPECT_EQ(first.runs, (std::vector<text::Run>{{"Red", red, {}, {}, {}}, {" plain", {}, {}, {}, {}}}));
  // Index 1 is the disconnect line. The line from the new connection has no style carried over
  // from the green SGR left open on the old one.
  EXPECT_EQ(s->lines().lineAt(2), text::makeLine("fresh"));
}

TEST_F(SessionTest, DirectPromptIsAGamePromptOnlyForALoggedInCharacterWithoutPendingText) {
  auto s = make(Target::Direct);
  s->connect();
  host.serverOpen(0);
  host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  // No status name is known yet, so this prompt is not a game prompt.
  host.serverMessage(0, std::string(R"({"type":"prompt","text":"> ","password":false})"));
  s->update({{"status", {{"name", "Ann"}}}});
  host.serverMessage(0, std::string(R"({"type":"prompt","text":"ignored\n<20hp> ","password":false})"));
  host.serverMessage(0, std::string(R"({"type":"text","text":"pending "})"));
  host.serverMessage(0, std::string(R"({"type":"prompt","text":"<20hp> ","password":false})"));

  std::vector<std::pair<std::string, bool>> seen;
  for (const auto& l : s->lines()) seen.emplace_back(l.text, l.gamePrompt);
  // Only the text after the prompt's last newline becomes the line. Text still pending before a
  // prompt joins it, and the result is not a game prompt.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                      {"> ", false}, {"<20hp> ", true}, {"pending <20hp> ", false}}));
}

TEST_F(SessionTest, GreetingAsksForClientOptionsEveryTime) {
  struct Case {
    const char* features;
    bool channelsInMud;
    Json params;
  };
  const Case cases[] = {
      {R"({"inspection":{"status":"implemented"}})", false,
       {{"line_tags", true}, {"media", true}, {"channel_text", false}, {"inspect_refs", true}}},
      {R"({"inspection":{"status":"partial"}})", true,
       {{"line_tags", true}, {"media", true}, {"channel_text", true}, {"inspect_refs", false}}},
  };
  for (const auto& c : cases) {
    // A fresh host for each case keeps the socket at index 0 and the request ids starting at r1.
    host = FakeHost(true);
    auto s = make(Target::Direct);
    s->setChannelsInMud(c.channelsInMud);  // not connected: nothing is sent
    s->connect();
    host.serverOpen(0);
    const std::string hello = std::string(R"({"type":"hello","version":1,"capabilities":["text"],"features":)") +
                              c.features + "}";
    host.serverMessage(0, hello);
    // A failed answer to r1 changes nothing. The second hello sends another Client.Options as r2.
    host.serverMessage(0, std::string(R"({"type":"response","id":"r1","ok":false})"));  // ignored failure
    host.serverMessage(0, hello);
    EXPECT_EQ(s->state(), "connected");
    // channel_text follows setChannelsInMud, and inspect_refs is true only when inspection is
    // reported as implemented.
    EXPECT_EQ(sentMessages(),
              (std::vector<Json>{
                  {{"type", "request"}, {"id", "r1"}, {"method", "Client.Options"}, {"params", c.params}},
                  {{"type", "request"}, {"id", "r2"}, {"method", "Client.Options"}, {"params", c.params}}}))
        << c.features;
  }
}

TEST_F(SessionTest, RequestsAreNumberedAndAnsweredByIdWithTheirEventsFirst) {
  auto s = openDirect();
  std::vector<std::string> log;
  recordGmcp(*s, log);
  // Ids continue after the greeting's r1. The third argument is the correlation id added to events
  // as request_id, and nullopt adds none.
  s->request("Item.Inspect", {{"id", "a"}}, Json(7), record(log));
  s->request("Account.Get", Json::object(), std::nullopt, record(log));
  EXPECT_EQ(sentMessages().at(1), (Json{{"type", "request"}, {"id", "r2"}, {"method", "Item.Inspect"},
                                        {"params", {{"id", "a"}}}}));
  EXPECT_EQ(sentMessages().at(2).at("id"), "r3");

  // Responses are matched by id, so r3 can complete before r2.
  host.serverMessage(0, std::string(R"({"type":"response","id":"r3","method":"Account.Get","ok":true,"data":{}})"));
  host.serverMessage(0, std::string(
      R"({"type":"response","id":"r2","method":"Item.Inspect","ok":true,"data":{"card":1,"events":[)"
      R"({"package":"Item.Card","data":{"name":"\u00c3\u00a9"},"fieldEncodings":{"name":"c-byte-string"}},)"
      R"({"package":"Item.Seen","data":[1]},{"data":{}}]}})"));
  // A second response for r2 is ignored because r2 is no longer pending.
  host.serverMessage(0, std::string(R"({"type":"response","id":"r2","method":"Item.Inspect","ok":true})"));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "ok {}",
                     "Item.Card {\"name\":\"\u00e9\",\"request_id\":7}",
                     "Item.Seen [1]",
                     "ok {\"card\":1,\"events\":[{\"data\":{\"name\":\"\u00e9\"},\"package\":\"Item.Card\"},"
                     "{\"data\":[1],\"package\":\"Item.Seen\"},{\"data\":{}}]}"}));
  EXPECT_EQ(s->pendingRequests(), 1u);  // the greeting's "Client.Options" only
}

TEST_F(SessionTest, FailedRequestsKeepTheConnection) {
  struct Case {
    const char* response;  // answer to "r2", a "Builder.Get" request
    std::string outcome;
  };
  const Case cases[] = {
      {R"({"type":"response","id":"r2","method":"Account.Get","ok":true,"data":{}})",
       "failed The engine response method did not match the request."},
      {R"({"type":"response","id":"r2","ok":true,"data":{}})",
       "failed The engine response method did not match the request."},
      {R"({"type":"response","id":"r2","method":"Builder.Get","ok":false,"error":"No such zone."})",
       "failed No such zone."},
      {R"({"type":"response","id":"r2","method":"Builder.Get","ok":false,"error":5})",
       "failed The engine rejected the request."},
  };
  for (const auto& c : cases) {
    host = FakeHost(true);
    auto s = openDirect();
    std::vector<std::string> log;
    s->request("Builder.Get", Json::object(), std::nullopt, record(log));
    host.serverMessage(0, std::string(c.response));
    // Moving past the timeout shows that the answered request's timer cannot report a second
    // outcome.
    host.advance(8000);
    EXPECT_EQ(log, std::vector<std::string>{c.outcome}) << c.response;
    EXPECT_EQ(s->state(), "connected");
  }
}

TEST_F(SessionTest, UnansweredRequestTimesOutAndItsLateAnswerIsIgnored) {
  auto s = openDirect();
  std::vector<std::string> log;
  recordGmcp(*s, log);
  s->request("Builder.Get", Json::object(), Json(3), record(log));
  // The timeout is exactly 8000 ms: nothing happens at 7999, and the failure comes at 8000.
  host.advance(7999);
  EXPECT_TRUE(log.empty());
  host.advance(1);
  host.serverMessage(0, std::string(R"({"type":"response","id":"r2","method":"Builder.Get","ok":true,)"
                                    R"("data":{"events":[{"package":"Builder.Zone","data":{}}]}})"));
  EXPECT_EQ(log, std::vector<std::string>{"failed The engine did not answer Builder.Get."});
  EXPECT_EQ(s->state(), "connected");
}

TEST_F(SessionTest, RequestsAreRefusedWithoutAGreetedDirectConnection) {
  std::vector<std::string> log;
  auto telnet = openTelnet();
  telnet->request("Account.Get", Json::object(), std::nullopt, record(log));
  auto direct = make(Target::Direct);
  direct->request("Account.Get", Json::object(), std::nullopt, record(log));
  direct->connect();
  host.serverOpen(0);
  direct->request("Account.Get", Json::object(), std::nullopt, record(log));
  // Refused for a telnet session, an idle direct session and a direct socket that opened but was
  // never greeted. Nothing is written to the socket.
  EXPECT_EQ(log, std::vector<std::string>(3, "failed The direct engine API is not connected."));
  EXPECT_TRUE(host.sockets[0].sent.empty());
}

TEST_F(SessionTest, PendingRequestsFailWhenTheConnectionEnds) {
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> end;
    std::string outcome;
  };
  const Case cases[] = {
      {"closure", [](FakeHost& h) { h.serverClose(0, 1000, "", true); }, "failed The connection closed."},
      {"protocol failure", [](FakeHost& h) { h.serverMessage(0, std::string("{oops")); },
       "failed The engine sent invalid JSON."},
  };
  for (const auto& c : cases) {
    host = FakeHost(true);
    auto s = openDirect();
    std::vector<std::string> log;
    s->request("Account.Get", Json::object(), std::nullopt, record(log));
    c.end(host);
    EXPECT_EQ(log, std::vector<std::string>{c.outcome}) << c.what;
    // Ending the connection fails pending requests with the closure reason and cancels their
    // timeouts.
    EXPECT_EQ(host.pendingTimers(), 0u) << c.what;
    EXPECT_EQ(s->state(), "closed");
  }
}

TEST_F(SessionTest, GmcpOnTheDirectTargetsBecomesARequestWithItsCorrelationId) {
  auto s = openDirect();
  std::vector<std::string> log;
  recordGmcp(*s, log);
  // On a direct connection GMCP becomes a request. request_id is removed from the params and
  // attached to the events of the response.
  s->gmcp("Account.Aliases.Get", {{"request_id", 12}, {"page", 2}});
  s->gmcp("Account.Get", {{"request_id", 13}});
  s->gmcp("Core.Hello", "not an object");
  EXPECT_EQ(sentMessages().at(1), (Json{{"type", "request"}, {"id", "r2"}, {"method", "Account.Aliases.Get"},
                                        {"params", {{"page", 2}}}}));
  // Index 3 is Core.Hello, after r1 Client.Options, r2 and r3. Data that is not an object is sent
  // as empty params.
  EXPECT_EQ(sentMessages().at(3).at("params"), Json::object());

  host.serverMessage(0, std::string(R"({"type":"response","id":"r2","method":"Account.Aliases.Get","ok":true,)"
                                    R"("data":{"events":[{"package":"Account.Aliases","data":{"list":[]}}]}})"));
  host.serverMessage(0, std::string(R"({"type":"response","id":"r3","method":"Account.Get","ok":false,)"
                                    R"("error":"Log in first."})"));
  host.advance(8000);
  // A failure or timeout is reported as an Error event named from the method's leading segment,
  // carrying the message, the method and the request_id, which is null when none was given.
  EXPECT_EQ(log, (std::vector<std::string>{
                     R"(Account.Aliases {"list":[],"request_id":12})",
                     R"(Account.Error {"message":"Log in first.","method":"Account.Get","request_id":13})",
                     R"(Core.Error {"message":"The engine did not answer Core.Hello.","method":"Core.Hello","request_id":null})"}));
}

TEST_F(SessionTest, GmcpAndChannelOptionsGoOutOnlyWhenConnected) {
  auto idle = make(Target::Direct);
  // Nothing is sent, and no socket is opened, while idle.
  idle->gmcp("Core.Ping");
  auto s = openTelnet();
  s->setChannelsInMud(true);
  // Setting the same value again sends nothing more, so the two net_sends are the options and
  // Core.Ping.
  s->setChannelsInMud(true);
  s->gmcp("Core.Ping");
  const auto sends = host.invocationsOf("net_send");
  ASSERT_EQ(sends.size(), 2u);
  const std::string options = "Client.Options {\"channel_text\":true}";
  Json bytes = {255, 250, 201};
  for (char c : options) bytes.push_back(static_cast<std::uint8_t>(c));
  bytes.push_back(255);
  bytes.push_back(240);
  EXPECT_EQ(sends[0]->args.at("bytes"), bytes);
  EXPECT_TRUE(host.sockets.empty());
}

TEST_F(SessionTest, EventsAreDecodedAndDelivered) {
  auto s = openDirect();
  std::vector<std::string> log;
  recordGmcp(*s, log);
  // A c-byte-strings dataEncoding decodes every string in the data.
  host.serverMessage(0, std::string(R"({"type":"event","package":"Guild.Roster","dataEncoding":"c-byte-strings",)"
                                    R"("data":{"text":"caf\u00c3\u00a9","list":["\u00c3\u00a9"]}})"));
  // fieldEncodings decodes only exits.1. Room.Info is stored in the snapshot and not passed to
  // listeners.
  host.serverMessage(0, std::string(R"({"type":"event","package":"Room.Info","fieldEncodings":{"exits.1":"c-byte-string"},)"
                                    R"("data":{"exits":["\u00c3\u00a9","\u00c3\u00a9"]}})"));
  EXPECT_EQ(log, (std::vector<std::string>{"Guild.Roster {\"list\":[\"\u00e9\"],\"text\":\"caf\u00e9\"}"}));
  EXPECT_EQ(s->data()->at("room"), (Json{{"exits", {"\u00c3\u00a9", "\u00e9"}}}));
}

TEST_F(SessionTest, ItemReferenceIsAttachedOnlyToAWholeSingleLine) {
  auto s = openDirect();
  const std::string ref = R"("inspectionRef":{"source":"inventory","id":"i1"})";
  auto text = [&](const std::string& t) {
    // The test text is placed inside a JSON string, so "\\n" reaches the engine message as an
    // escaped newline.
    host.serverMessage(0, R"({"type":"text","text":"","textSegments":[{"text":")" + t +
                              R"(","encoding":"unicode"}],)" + ref + "}");
  };
  text("A sword\\n");
  text("Two\\nlines\\n");
  text("half");
  text(" done\\n");
  std::vector<std::pair<std::string, bool>> seen;
  // The reference is attached only when one message holds exactly one complete line. A message
  // with two lines, or a line finished by a later message, gets none.
  for (const auto& l : s->lines()) seen.emplace_back(l.text, l.inspectionRef.has_value());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                      {"A sword", true}, {"Two", false}, {"lines", false}, {"half done", false}}));
  EXPECT_EQ(s->lines().lineAt(0).inspectionRef, (Json{{"source", "inventory"}, {"id", "i1"}}));
}

// Keeps the handlers of every transport it opens, so a test can report through a
// transport the session has already let go of.
struct RecordingFactory final : TransportFactory {
  // Records each send and counts close calls so tests can check what the session asked of a
  // transport.
  struct Stub final : Transport {
    void send(const Bytes& b) override { sent.push_back(b); }
    void close() override { ++closes; }
    std::vector<Bytes> sent;
    int closes = 0;
  };
  std::shared_ptr<Transport> open(Target, TransportHandlers h) override {
    // Handlers are kept in the order transports were opened, so index 0 is the first connection
    // even after the session lets it go.
    handlers.push_back(std::move(h));
    stubs.push_back(std::make_shared<Stub>());
    return stubs.back();
  }
  std::vector<TransportHandlers> handlers;
  std::vector<std::shared_ptr<Stub>> stubs;
};

TEST_F(SessionTest, ReportsOfAnEarlierConnectionAreIgnored) {
  auto factory = std::make_shared<RecordingFactory>();
  auto s = GameSession::create("s1", Target::Telnet, factory);
  s->onData([&] { states.push_back(s->state()); });
  s->connect();
  factory->handlers[0].open();
  factory->handlers[0].close("first closure");
  // Reconnecting opens a second transport. Reports still made through handlers[0] must then be
  // ignored.
  s->connect();
  factory->handlers[0].open();
  factory->handlers[0].data(bytesOf("stale\n"));
  factory->handlers[0].close("stale closure");
  EXPECT_EQ(s->state(), "connecting");
  EXPECT_EQ(lineTexts(*s), std::vector<std::string>{"*** Disconnected: first closure ***"});

  factory->handlers[1].open();
  factory->handlers[1].data(bytesOf("fresh\n"));
  EXPECT_EQ(lineTexts(*s), (std::vector<std::string>{"*** Disconnected: first closure ***", "fresh"}));
}

TEST_F(SessionTest, ClosureReportAfterAProtocolFailureIsIgnored) {
  auto factory = std::make_shared<RecordingFactory>();
  auto s = GameSession::create("s1", Target::Direct, factory);
  s->onData([&] { states.push_back(s->state()); });
  s->connect();
  factory->handlers[0].open();
  // "[]" is valid JSON but not a message object, which counts as an invalid message and closes the
  // transport.
  factory->handlers[0].data(bytesOf("[]"));
  EXPECT_EQ(factory->stubs[0]->closes, 1);
  // The transport's own closure report after the failure changes nothing.
  factory->handlers[0].close("disconnected");
  EXPECT_EQ(closedChanges(), 1);
  EXPECT_EQ(s->data()->at("closeReason"), "The engine sent an invalid message.");
  EXPECT_TRUE(s->lines().empty());
}

TEST_F(SessionTest, DisconnectBeforeTheTransportExistsClosesItOnceOpened) {
  auto factory = std::make_shared<RecordingFactory>();
  auto s = GameSession::create("s1", Target::Telnet, factory);
  s->onData([&] {
    // Disconnect runs from the listener during connect, before the transport exists. The session
    // closes the stub once open returns it.
    if (s->state() == "connecting") s->disconnect();
  });
  s->connect();
  EXPECT_EQ(factory->stubs.at(0)->closes, 1);
}

TEST_F(SessionTest, SessionGoneBeforeItsTransportReportsIsHarmless) {
  auto s = openTelnet();
  const std::string id = bridgeId();
  s.reset();
  host.fire("net-data", {id, "", bytesOf("late\n")});
  host.fire("net-close", {id, "late", {}});
  // After the session is gone, the late reports do nothing and its net-data listener has been
  // removed from the host.
  EXPECT_EQ(host.listenerCount("net-data"), 0u);
}

}  // namespace
}  // namespace kestrel::session
