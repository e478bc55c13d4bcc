/*
 * Tests the client core purely through JSON intents, with a fake host that plays sockets, bridge
 * calls, a clock and the views' event sink. Tests push engine or Telnet traffic in through
 * serverOpen, serverMessage, answer and fire. They then check which events the core emits and what
 * later intents return. Some results are deferred until host.advance ends the current turn: text
 * notices and refused or timed-out request answers. Tests therefore often advance before
 * asserting. The helpers connectDirect and openTelnet bring a session to the state most tests
 * need: a greeted direct engine connection, or a Telnet bridge that has offered GMCP.
 */
#include "kestrel/app/client_core.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::bytesOf;
using testing::FakeHost;

// The two endpoints are the direct and the development game. The reference test below shows a
// development session dialling the second URL, and a fetch without a session dialling the first.
CoreConfig config(bool desktop, std::string role = "main") {
  return CoreConfig{desktop, std::move(role), {"ws://live/api/v1/session", "ws://dev/api/v1/session"}};
}

// Session "s1" on the direct game, connected and greeted by the engine (socket 0).
void connectDirect(FakeHost& host, ClientCore& core) {
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}});
  core.intent({{"op", "session.connect"}, {"session", "s1"}});
  // The greeting must come after the socket opens. Once greeted, the core sends its options
  // request as the first message on the socket, which is why later tests find their own traffic
  // from index 1 on.
  host.serverOpen(0);
  host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
}

// Keeps the order in which events were emitted, so tests can index the results or compare them
// whole.
std::vector<Json> eventsOf(const FakeHost& host, const std::string& type) {
  std::vector<Json> out;
  for (const auto& e : host.emitted) {
    if (e.at("type") == type) out.push_back(e);
  }
  return out;
}

TEST(ClientCore, StartClosesEarlierBridgeConnectionsOnlyAsTheDesktopMainWindow) {
  struct Case {
    bool desktop;
    const char* role;
    std::size_t closeAll;
  };
  // Only a desktop window in the main role issues net_close_all on start. A pop-out window or a
  // non-desktop host leaves earlier bridge connections alone.
  for (const Case c : {Case{true, "main", 1}, Case{true, "pop", 0}, Case{false, "main", 0}}) {
    FakeHost host(c.desktop);
    ClientCore core(host, config(c.desktop, c.role));
    const IntentResult r = core.intent({{"op", "start"}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, nullptr);
    EXPECT_EQ(host.invocationsOf("net_close_all").size(), c.closeAll) << c.desktop << c.role;
  }
  FakeHost host(true);
  ClientCore core(host, config(true));
  core.intent({{"op", "start"}});
  // A failed answer to net_close_all has to be absorbed; nothing is asserted beyond the call not
  // failing.
  host.answer("net_close_all", false, nullptr, "connection table is unavailable");  // ignored
}

TEST(ClientCore, RejectsMalformedIntentsWithAMessage) {
  FakeHost host;
  ClientCore core(host, config(true));
  // s1 is created first so that the third bad document is a duplicate id, not a valid create.
  ASSERT_TRUE(core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}}).ok);
  // The bad documents, in order: a non-object, an unknown op, a duplicate session, an unknown
  // target, a missing session, an unknown session, an input with no line, and a negative start of
  // range.
  const Json bad[] = {
      Json::array(),
      {{"op", "session.explode"}},
      {{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}},
      {{"op", "session.create"}, {"session", "s2"}, {"target", "gopher"}},
      {{"op", "session.create"}, {"target", "direct"}},
      {{"op", "session.connect"}, {"session", "s9"}},
      {{"op", "session.sendInput"}, {"session", "s1"}},
      {{"op", "session.lines"}, {"session", "s1"}, {"from", -1}, {"count", 5}},
  };
  for (const Json& doc : bad) {
    const IntentResult r = core.intent(doc);
    EXPECT_FALSE(r.ok) << doc;
    EXPECT_FALSE(r.error.empty()) << doc;
  }
}

TEST(ClientCore, ReportsSnapshotsLinesAndPartialLinesOfASession) {
  FakeHost host;
  ClientCore core(host, config(true));
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "telnet"}});
  core.intent({{"op", "session.connect"}, {"session", "s1"}});
  // A Telnet session dials out through the bridge. The id it chooses is then used to tag the open
  // and data events fired back.
  const std::string id = host.invocationsOf("net_connect").at(0)->args.at("id").get<std::string>();
  host.answer("net_connect", true);
  host.fire("net-open", {id, "", {}});
  // Two full lines plus the unfinished "thr". The snapshots move from idle to connecting to
  // connected, with no snapshot for the data itself.
  host.fire("net-data", {id, "", bytesOf("one\ntwo\nthr")});

  const auto snaps = eventsOf(host, "snap");
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(snaps[0].at("data").at("state"), "idle");
  EXPECT_EQ(snaps[1].at("data").at("state"), "connecting");
  EXPECT_EQ(snaps[2].at("session"), "s1");
  EXPECT_EQ(snaps[2].at("data").at("state"), "connected");

  // The text itself is not sent: a notice says what changed, the views read the lines.
  EXPECT_TRUE(eventsOf(host, "lines").empty());
  EXPECT_TRUE(eventsOf(host, "partial").empty());
  host.advance(0);
  // End 2 and added 2 count the two complete lines. Partial true flags the pending "thr", which is
  // readable only with withPartial.
  EXPECT_EQ(eventsOf(host, "text").back(),
            (Json{{"type", "text"}, {"session", "s1"}, {"end", 2}, {"dropped", 0}, {"added", 2}, {"partial", true}}));
  // A plain line's record has one run holding the whole text and no style or effect.
  auto record = [](const char* text) { return Json{{"text", text}, {"runs", Json::array({{{"text", text}}})}}; };
  const auto read = [&] {
    return core.intent({{"op", "session.lines"}, {"session", "s1"}, {"from", 0}, {"count", 10}, {"withPartial", true}})
        .value;
  };
  EXPECT_EQ(read().at("lines"), Json::array({record("one"), record("two")}));
  EXPECT_EQ(read().at("partial").at("text"), "thr");

  // "ee\n" finishes "thr" into "three". That adds one line and leaves no partial line, so the
  // partial reads as null.
  host.fire("net-data", {id, "", bytesOf("ee\n")});
  host.advance(0);
  EXPECT_EQ(eventsOf(host, "text").back().at("added"), 1);
  EXPECT_EQ(read().at("lines").back().at("text"), "three");
  EXPECT_EQ(read().at("partial"), nullptr);
}

TEST(ClientCore, AnswersSnapshotAndLineRangeIntents) {
  FakeHost host;
  ClientCore core(host, config(true));
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}});
  auto s = core.session("s1");
  // Lines are added directly to the session, without any connection, to test range reading alone.
  for (int i = 0; i < 5; ++i) s->addLines({text::makeLine("line " + std::to_string(i))});

  EXPECT_EQ(core.intent({{"op", "session.snapshot"}, {"session", "s1"}}).value, *s->data());
  const Json r = core.intent({{"op", "session.lines"}, {"session", "s1"}, {"from", 3}, {"count", 10}}).value;
  EXPECT_EQ(r.at("first"), 3);
  EXPECT_EQ(r.at("dropped"), 0);
  ASSERT_EQ(r.at("lines").size(), 2u);
  EXPECT_EQ(r.at("lines")[1].at("text"), "line 4");
  EXPECT_EQ(core.intent({{"op", "session.lines"}, {"session", "s1"}, {"from", 9}, {"count", 1}}).value.at("lines"),
            Json::array());
}

TEST(ClientCore, LineRangesCarryStyledRecords) {
  FakeHost host;
  ClientCore core(host, config(true));
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}});
  core.intent({{"op", "session.connect"}, {"session", "s1"}});
  host.serverOpen(0);
  // SGR 1;38;5;196 gives bold text in 256-colour index 196, which is (255,0,0) in the xterm
  // palette, and 0 resets it. The OSC 779 sequence with fields 4 and r, ended by BEL, is expected
  // to become an effect with id 4 and kind "r" on the following run, "coals". The space between
  // them carries neither.
  host.serverMessage(0, std::string(R"({"type":"text","text":"\u001b[1;38;5;196mHot\u001b[0m \u001b]779;4;r\u0007coals\n"})"));

  const Json expected = Json::parse(R"J({"text":"Hot coals","runs":[
      {"text":"Hot","style":{"fg":"rgb(255,0,0)","bold":true}},
      {"text":" "},
      {"text":"coals","effect":{"id":4,"kind":"r"}}]})J");
  const Json r = core.intent({{"op", "session.lines"}, {"session", "s1"}, {"from", 0}, {"count", 1}}).value;
  EXPECT_EQ(r.at("lines"), Json::array({expected}));
}

TEST(ClientCore, SendsInputOnTheSessionsProtocol) {
  FakeHost host;
  ClientCore core(host, config(true));
  connectDirect(host, core);
  EXPECT_TRUE(core.intent({{"op", "session.sendInput"}, {"session", "s1"}, {"line", "north"}}).ok);
  // Index 0 is the request the core sends after the greeting, so the input is the second message.
  // It is the bare {"type":"input","line":...} form.
  ASSERT_EQ(host.sockets[0].sent.size(), 2u);  // after the greeting's "Client.Options" request
  EXPECT_EQ(host.sockets[0].sent[1].first, bytesOf(R"({"type":"input","line":"north"})"));
}

TEST(ClientCore, RequestsAnswerLaterWithRequestDoneAndEveryPackageIsReported) {
  FakeHost host;
  ClientCore core(host, config(true));
  connectDirect(host, core);

  // A request answers nothing at once: the null value means the result arrives later as
  // requestDone under the caller's requestId.
  const IntentResult r = core.intent({{"op", "session.request"}, {"session", "s1"}, {"method", "Account.Get"},
                                      {"params", Json::object()}, {"requestId", 5}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, nullptr);
  EXPECT_TRUE(eventsOf(host, "requestDone").empty());
  // The response id is "r2", the id the core gives the first request after the greeting (the
  // Map.Get case below sends the same). Events nested in the response data are also reported as
  // gmcp, ahead of the Core.Ping event that follows.
  host.serverMessage(0, std::string(R"({"type":"response","id":"r2","method":"Account.Get","ok":true,)"
                                    R"("data":{"events":[{"package":"Account.Data","data":{"name":"Ann"}}]}})"));
  host.serverMessage(0, std::string(R"({"type":"event","package":"Core.Ping"})"));
  core.intent({{"op", "session.request"}, {"session", "s1"}, {"method", "Builder.Get"}, {"requestId", "b"}});
  // Builder.Get never gets an answer. After 8000 ms the core has given up and reported it as a
  // failed requestDone.
  host.advance(8000);

  EXPECT_EQ(eventsOf(host, "gmcp"),
            (std::vector<Json>{
                {{"type", "gmcp"}, {"session", "s1"}, {"package", "Account.Data"}, {"data", {{"name", "Ann"}}}},
                {{"type", "gmcp"}, {"session", "s1"}, {"package", "Core.Ping"}, {"data", nullptr}}}));
  EXPECT_EQ(eventsOf(host, "requestDone"),
            (std::vector<Json>{{{"type", "requestDone"}, {"session", "s1"}, {"requestId", 5}, {"ok", true},
                                {"data", {{"events", {{{"package", "Account.Data"}, {"data", {{"name", "Ann"}}}}}}}}},
                               {{"type", "requestDone"}, {"session", "s1"}, {"requestId", "b"}, {"ok", false},
                                {"error", "The engine did not answer Builder.Get."}}}));
  // A request without a method is refused at once, with no requestDone.
  EXPECT_FALSE(core.intent({{"op", "session.request"}, {"session", "s1"}, {"params", Json::object()}}).ok);

  host.serverClose(0, 1000, "", true);
  core.intent({{"op", "session.request"}, {"session", "s1"}, {"method", "Account.Get"}, {"requestId", "late"}});
  // After the close, the refusal is not emitted during the intent; it appears only once the turn
  // ends with advance(0).
  EXPECT_EQ(eventsOf(host, "requestDone").size(), 2u);  // a refusal is reported after the intent
  host.advance(0);
  EXPECT_EQ(eventsOf(host, "requestDone").back(),
            (Json{{"type", "requestDone"}, {"session", "s1"}, {"requestId", "late"}, {"ok", false},
                  {"error", "The direct engine API is not connected."}}));
}

TEST(ClientCore, SnapshotsCarryTheirDerivedValues) {
  FakeHost host;
  ClientCore core(host, config(true));
  connectDirect(host, core);
  // hp 5 of maxhp 20 gives the derived percent 25, which travels in the snapshot and is also
  // returned by session.derived.
  host.serverMessage(0, std::string(R"({"type":"event","package":"Char.Vitals","data":{"hp":5,"maxhp":20}})"));
  const Json snap = eventsOf(host, "snap").back();
  EXPECT_EQ(snap.at("derived").at("vitals").at("hp").at("percent"), 25);
  const IntentResult derived = core.intent({{"op", "session.derived"}, {"session", "s1"}});
  ASSERT_TRUE(derived.ok);
  EXPECT_EQ(derived.value, snap.at("derived"));
}

TEST(ClientCore, AccountRequestsAnswerWithTheReplyPackage) {
  FakeHost host;
  ClientCore core(host, config(true));
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}});
  // An account request without a reply package is refused at once. With one, the missing logged-in
  // character is reported later through requestDone.
  EXPECT_FALSE(core.intent({{"op", "session.accountRequest"}, {"session", "s1"}, {"method", "Account.Get"}}).ok);

  core.intent({{"op", "session.accountRequest"}, {"session", "s1"}, {"method", "Account.Get"},
               {"reply", "Account.Data"}, {"requestId", 1}});
  host.advance(0);
  EXPECT_EQ(eventsOf(host, "requestDone").back(),
            (Json{{"type", "requestDone"}, {"session", "s1"}, {"requestId", 1}, {"ok", false},
                  {"error", "Log a character in first."}}));
}

TEST(ClientCore, ReferenceFilesUseTheSessionsGameAndCanBeCanceled) {
  FakeHost host;
  ClientCore core(host, config(true));
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "development"}});
  // Fetch "a" uses s1's development game. Fetch "b" has no session and opens its own connection to
  // the direct URL. Reusing "b" while it is pending is refused.
  ASSERT_TRUE(core.intent({{"op", "reference.fetch"}, {"requestId", "a"}, {"session", "s1"}, {"file", "meta.json"}}).ok);
  ASSERT_TRUE(core.intent({{"op", "reference.fetch"}, {"requestId", "b"}, {"file", "world.json"}}).ok);
  EXPECT_FALSE(core.intent({{"op", "reference.fetch"}, {"requestId", "b"}, {"file", "world.json"}}).ok);
  ASSERT_EQ(host.sockets.size(), 2u);
  EXPECT_EQ(host.sockets[0].url, "ws://dev/api/v1/session");
  EXPECT_EQ(host.sockets[1].url, "ws://live/api/v1/session");

  host.serverOpen(0);
  host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  // The content is returned as the string the engine gave, and is not parsed.
  host.serverMessage(0, std::string(R"({"type":"response","id":"library-1","method":"Library.Get","ok":true,)"
                                    R"("data":{"content":"{\"zones\":[]}"}})"));
  // Cancelling "b" before it is answered still produces a referenceDone, marked failed and
  // canceled.
  core.intent({{"op", "reference.cancel"}, {"requestId", "b"}});
  host.advance(0);
  EXPECT_EQ(eventsOf(host, "referenceDone"),
            (std::vector<Json>{{{"type", "referenceDone"}, {"requestId", "a"}, {"ok", true}, {"content", "{\"zones\":[]}"}},
                               {{"type", "referenceDone"}, {"requestId", "b"}, {"ok", false},
                                {"error", "Library request canceled."}, {"canceled", true}}}));
  // A finished id may be used again.
  EXPECT_TRUE(core.intent({{"op", "reference.fetch"}, {"requestId", "a"}, {"file", "Bad Name"}}).ok);
  host.advance(0);
  EXPECT_EQ(eventsOf(host, "referenceDone").back().at("error"), "Invalid reference file name.");
}

TEST(ClientCore, RemovedSessionDisconnectsAndFallsSilent) {
  FakeHost host;
  ClientCore core(host, config(true));
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}});
  core.intent({{"op", "session.connect"}, {"session", "s1"}});
  host.serverOpen(0);
  // Events are counted from here so the test can prove that removal emits exactly one more event.
  const std::size_t before = host.emitted.size();
  EXPECT_TRUE(core.intent({{"op", "session.remove"}, {"session", "s1"}}).ok);
  EXPECT_TRUE(host.sockets[0].closeRequested);
  // Closing the socket after removal emits neither a snapshot nor anything else for s1.
  host.serverClose(0, 1000, "", true);
  // The views hear that it went, then nothing more of it.
  ASSERT_EQ(host.emitted.size(), before + 1);
  EXPECT_EQ(host.emitted.back(), (Json{{"type", "sessionRemoved"}, {"session", "s1"}}));
  EXPECT_FALSE(core.intent({{"op", "session.snapshot"}, {"session", "s1"}}).ok);

  // A new session under the same id is announced before its first snapshot.
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}});
  // The new session is announced with sessionCreated before its first snapshot is emitted.
  ASSERT_GE(host.emitted.size(), before + 3);
  EXPECT_EQ(host.emitted[before + 1], (Json{{"type", "sessionCreated"}, {"session", "s1"}}));
  EXPECT_EQ(host.emitted[before + 2].at("type"), "snap");
}

TEST(ClientCore, ReadsItsConfiguration) {
  const auto c = CoreConfig::fromJson(
      {{"desktop", true}, {"role", "pop"}, {"endpoints", {{"direct", "ws://a"}, {"development", "ws://b"}}}});
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->desktop);
  EXPECT_EQ(c->role, "pop");
  EXPECT_EQ(c->endpoints.development, "ws://b");
  // A document with only the role "side" yields no configuration.
  EXPECT_FALSE(CoreConfig::fromJson({{"role", "side"}}));
}


// A Telnet session of a core whose bridge connection is open; returns the bridge id.
std::string openTelnet(FakeHost& host, ClientCore& core) {
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "telnet"}});
  core.intent({{"op", "session.connect"}, {"session", "s1"}});
  const std::string id = host.invocationsOf("net_connect").at(0)->args.at("id").get<std::string>();
  host.answer("net_connect", true);
  host.fire("net-open", {id, "", {}});
  // IAC WILL 201: the server offers GMCP (Telnet option 201), which makes the later GMCP frames
  // usable.
  host.fire("net-data", {id, "", bytesOf("\xff\xfb\xc9")});  // WILL GMCP
  return id;
}

// Wraps "Package json" in IAC SB 201 and IAC SE, the Telnet subnegotiation that carries one GMCP
// message.
std::string gmcpFrame(const std::string& payload) { return "\xff\xfa\xc9" + payload + "\xff\xf0"; }

TEST(ClientCore, GameStatePackagesReachTheViewsOnceUnderTheirOwnEvent) {
  FakeHost host;
  ClientCore core(host, config(true));
  const std::string id = openTelnet(host, core);
  const std::string packages[] = {
      R"(Char.Vitals {"hp":5,"maxhp":20})",
      R"(Comm.Channel {"channel":"tell","talker":"Bob","text":"hi","line":"Bob tells you 'hi'"})",
      R"(Combat.Event {"kind":"damage","amount":7})",
      R"(Progress.Event {"kind":"experience","amount":22,"source":"a rat"})",
      R"(Effect.Update {"id":3,"rounds":4})",
      R"(Char.Login.Extra {"x":1})",
  };
  // Packages the core knows go out under their own event types or into the snapshot; only the
  // unknown Char.Login.Extra is also reported as raw gmcp. Effect 3 with 4 rounds ends up in
  // activeEffects under the string key "3".
  for (const auto& p : packages) host.fire("net-data", {id, "", bytesOf(gmcpFrame(p))});

  const auto gmcp = eventsOf(host, "gmcp");
  ASSERT_EQ(gmcp.size(), 1u);
  EXPECT_EQ(gmcp[0].at("package"), "Char.Login.Extra");
  EXPECT_EQ(eventsOf(host, "channel").at(0).at("message").at("talker"), "Bob");
  EXPECT_EQ(eventsOf(host, "combat").at(0).at("message").at("amount"), 7);
  EXPECT_EQ(eventsOf(host, "progress").at(0).at("message"),
            (Json{{"kind", "experience"}, {"amount", 22}, {"source", "a rat"}}));
  EXPECT_EQ(eventsOf(host, "snap").back().at("data").at("activeEffects"), (Json{{"3", 4}}));
}

TEST(ClientCore, MessagesToTheGameKeepTheirKeysInTheOrderGiven) {
  FakeHost host;
  ClientCore core(host, config(true));
  const std::string id = openTelnet(host, core);
  // intentText parses raw text and keeps key order, so zeta stays before alpha and y before x in
  // the Telnet frame sent.
  ASSERT_TRUE(core.intentText(R"({"op":"session.gmcp","session":"s1","package":"Char.Skills.Get",)"
                              R"("data":{"zeta":1,"alpha":{"y":2,"x":3}}})")
                  .ok);
  const auto sent = host.invocationsOf("net_send");
  const auto bytes = sent.back()->args.at("bytes").get<Bytes>();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), gmcpFrame(R"(Char.Skills.Get {"zeta":1,"alpha":{"y":2,"x":3}})"));

  // The direct targets: the greeting's options and a request's params as written.
  FakeHost direct;
  ClientCore core2(direct, config(true));
  core2.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}});
  core2.intent({{"op", "session.connect"}, {"session", "s1"}});
  direct.serverOpen(0);
  direct.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  ASSERT_TRUE(core2.intentText(R"({"op":"session.request","session":"s1","method":"Map.Get",)"
                               R"("params":{"zone":3,"area":"north"},"requestId":1})")
                  .ok);
  const auto text = [&](std::size_t i) {
    const Bytes& b = direct.sockets[0].sent.at(i).first;
    return std::string(b.begin(), b.end());
  };
  // The greeting's options request is expected to carry these four flags in this order.
  EXPECT_NE(text(0).find(R"("params":{"line_tags":true,"media":true,"channel_text":false,"inspect_refs":false})"),
            std::string::npos)
      << text(0);
  // A direct request keeps its params exactly as written, under the core's own request id r2.
  EXPECT_EQ(text(1), R"({"type":"request","id":"r2","method":"Map.Get","params":{"zone":3,"area":"north"}})");
  EXPECT_FALSE(core2.intentText("{nope").ok);
}


TEST(ClientCore, GameTextIsNoticedOncePerTurnAndReadByTheViews) {
  FakeHost host;
  ClientCore core(host, config(true));
  connectDirect(host, core);
  for (int i = 0; i < 3; ++i) {
    host.serverMessage(0, std::string(R"({"type":"text","text":"line )") + std::to_string(i) + R"(\nhalf"})");
  }
  EXPECT_TRUE(eventsOf(host, "text").empty());  // gathered until the turn ends
  host.advance(0);
  EXPECT_EQ(eventsOf(host, "text"), (std::vector<Json>{{{"type", "text"},
                                                        {"session", "s1"},
                                                        {"end", 3},
                                                        {"dropped", 0},
                                                        {"added", 3},
                                                        {"partial", true}}}));
  // A turn in which no new text arrived emits no notice.
  host.advance(0);
  EXPECT_EQ(eventsOf(host, "text").size(), 1u);  // nothing new, no notice

  const auto read = [&](Json doc) {
    doc["op"] = "session.lines";
    doc["session"] = "s1";
    const IntentResult r = core.intent(doc);
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  };
  const Json tail = read({{"tail", true}, {"count", 2}, {"withPartial", true}});
  EXPECT_EQ(tail.at("first"), 1);
  EXPECT_EQ(tail.at("end"), 3);
  EXPECT_EQ(tail.at("lines").size(), 2u);
  EXPECT_EQ(tail.at("lines")[1].at("text"), "halfline 2");
  EXPECT_EQ(tail.at("partial").at("text"), "half");
  EXPECT_EQ(read({{"from", 0}, {"count", 9}, {"textOnly", true}}).at("texts"),
            (Json{"line 0", "halfline 1", "halfline 2"}));
  EXPECT_EQ(read({{"tail", true}, {"count", 10}}).at("first"), 0);

  // The echo of a command is reported before the intent that sent it returns.
  core.intent({{"op", "session.send"}, {"session", "s1"}, {"text", "look"}});
  EXPECT_EQ(eventsOf(host, "text").size(), 2u);
  EXPECT_EQ(eventsOf(host, "text").back().at("added"), 1);

  // A session removed before its notice is reported is not reported.
  host.serverMessage(0, std::string(R"({"type":"text","text":"late\n"})"));
  // The text for "late" is still pending when the session is removed. Because of that, the next
  // turn emits no notice for s1.
  core.intent({{"op", "session.remove"}, {"session", "s1"}});
  host.advance(0);
  EXPECT_EQ(eventsOf(host, "text").size(), 2u);
}

}  // namespace
}  // namespace kestrel::app
