/*
 * Tests the session transports: the bridge transport, which works through host invocations and
 * host events, the browser Telnet transport and the WebSocket transport. Reports collects whatever
 * a transport passes to its open, data and close handlers. HostTransportFactory picks a transport
 * by Target and numbers bridge connections per factory. The bridge tests pin down several
 * behaviors: the order of subscribing and connecting, routing of shared events by connection id, a
 * single close report, and a close that is held back while the connect is unanswered.
 */
#include "kestrel/session/transport.h"

#include <gtest/gtest.h>

#include "kestrel/session/bridge_events.h"
#include "support/fake_host.h"

namespace kestrel::session {
namespace {

using testing::bytesOf;
using testing::FakeHost;

// Records what a transport reports.
struct Reports {
  // Counts calls of the open handler.
  int opened = 0;
  std::vector<Bytes> data;
  std::vector<std::string> closed;

  // The handlers capture this, so each test declares its Reports before the transport that uses
  // it.
  TransportHandlers handlers() {
    return {[this] { ++opened; }, [this](const Bytes& b) { data.push_back(b); },
            [this](const std::string& r) { closed.push_back(r); }};
  }
};

// A bridge transport with a routing of its own (a factory shares one among all).
std::shared_ptr<BridgeEvents> events(FakeHost& host) { return std::make_shared<BridgeEvents>(host); }

// Reads the id argument of the nth net_connect invocation; at throws if there were fewer
// invocations.
std::string connectionId(const FakeHost& host, std::size_t n) {
  return host.invocationsOf("net_connect").at(n)->args.at("id").get<std::string>();
}

// The second FakeHost argument is the starting clock in milliseconds, and the ids have the form
// local-<count>-<ms>. The first connection opens at 1234 and is local-1-1234; after advancing 10
// ms the second is local-2-1244.
TEST(BridgeTransport, NumbersConnectionsPerFactoryWithTheTimeInMilliseconds) {
  FakeHost host(true, 1234.0);
  HostTransportFactory factory(host, {});
  Reports r;
  auto a = factory.open(Target::Telnet, r.handlers());
  host.advance(10);
  auto b = factory.open(Target::Telnet, r.handlers());
  EXPECT_EQ(connectionId(host, 0), "local-1-1234");
  EXPECT_EQ(connectionId(host, 1), "local-2-1244");

  // The count belongs to the factory, so a new factory on another host starts again at 1.
  FakeHost other(true, 5.0);
  HostTransportFactory second(other, {});
  auto c = second.open(Target::Telnet, r.handlers());
  EXPECT_EQ(connectionId(other, 0), "local-1-5");
}

TEST(BridgeTransport, ConnectionsOfOneFactoryShareOneSubscriptionPerEvent) {
  FakeHost host(true, 0.0);
  HostTransportFactory factory(host, {});
  Reports a, b;
  auto first = factory.open(Target::Telnet, a.handlers());
  auto second = factory.open(Target::Telnet, b.handlers());
  // Two connections share one net-data listener, and one listener each for net-open and net-close.
  EXPECT_EQ(host.listenerCount("net-data"), 1u);
  EXPECT_EQ(host.listenerCount("net-open") + host.listenerCount("net-close"), 2u);
  host.answer("net_connect", true);
  host.answer("net_connect", true);
  // Events are routed by id, so firing for b before a still gives each its own data.
  host.fire("net-data", {connectionId(host, 1), "", bytesOf("to b")});
  host.fire("net-data", {connectionId(host, 0), "", bytesOf("to a")});
  EXPECT_EQ(a.data, std::vector<Bytes>{bytesOf("to a")});
  EXPECT_EQ(b.data, std::vector<Bytes>{bytesOf("to b")});

  host.fire("net-close", {connectionId(host, 0), "bye", {}});
  EXPECT_EQ(a.closed, std::vector<std::string>{"bye"});
  // Closing a ends only its interest; the shared subscription stays while b is open.
  EXPECT_EQ(host.listenerCount("net-data"), 1u);  // b still listens
  host.fire("net-data", {connectionId(host, 1), "", bytesOf("more")});
  EXPECT_EQ(b.data.size(), 2u);
  host.fire("net-close", {connectionId(host, 1), "bye", {}});
  // Once the last connection closes, all three subscriptions are removed.
  EXPECT_EQ(host.listenerCount("net-open") + host.listenerCount("net-data") + host.listenerCount("net-close"), 0u);
}

TEST(BridgeTransport, SubscribesToAllThreeEventsBeforeConnecting) {
  FakeHost host;
  Reports r;
  auto t = openBridgeTransport(events(host), "local-1-0", r.handlers());
  // Because of this order, every event sent once the connect starts already has a listener.
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"listen net-open", "listen net-data", "listen net-close", "invoke net_connect"}));
}

TEST(BridgeTransport, ReportsOnlyEventsOfItsOwnConnection) {
  FakeHost host;
  Reports r;
  auto t = openBridgeTransport(events(host), "local-1-0", r.handlers());
  host.answer("net_connect", true);
  // Events for another connection id reach none of the handlers.
  host.fire("net-open", {"local-9-0", "", {}});
  host.fire("net-data", {"local-9-0", "", bytesOf("other")});
  host.fire("net-close", {"local-9-0", "gone", {}});
  EXPECT_EQ(r.opened, 0);
  EXPECT_TRUE(r.data.empty());
  EXPECT_TRUE(r.closed.empty());

  host.fire("net-open", {"local-1-0", "", {}});
  host.fire("net-data", {"local-1-0", "", bytesOf("mine")});
  EXPECT_EQ(r.opened, 1);
  EXPECT_EQ(r.data, std::vector<Bytes>{bytesOf("mine")});
}

TEST(BridgeTransport, FailedConnectClosesOnceWithItsTextAndUnsubscribes) {
  FakeHost host;
  Reports r;
  auto t = openBridgeTransport(events(host), "local-1-0", r.handlers());
  // The text of a failed connect answer becomes the close reason unchanged.
  host.answer("net_connect", false, nullptr, "no local Telnet engine on 127.0.0.1:4400 (refused)");
  EXPECT_EQ(r.closed, std::vector<std::string>{"no local Telnet engine on 127.0.0.1:4400 (refused)"});
  EXPECT_EQ(host.listenerCount("net-open") + host.listenerCount("net-data") + host.listenerCount("net-close"), 0u);

  // After the failure, a late event, close and send all do nothing, and no net_close or net_send
  // is invoked.
  host.fire("net-close", {"local-1-0", "late", {}});
  t->close();
  t->send(bytesOf("x"));
  EXPECT_EQ(r.closed.size(), 1u);
  EXPECT_TRUE(host.invocationsOf("net_close").empty());
  EXPECT_TRUE(host.invocationsOf("net_send").empty());
}

TEST(BridgeTransport, CloseAsksTheBridgeAndWaitsForItsEvent) {
  FakeHost host;
  Reports r;
  auto t = openBridgeTransport(events(host), "local-1-0", r.handlers());
  host.answer("net_connect", true);
  t->close();
  // A second close does not invoke net_close again.
  t->close();
  ASSERT_EQ(host.invocationsOf("net_close").size(), 1u);
  EXPECT_EQ(host.invocationsOf("net_close")[0]->args, (Json{{"id", "local-1-0"}}));
  host.answer("net_close", true);
  // The answer to net_close does not report a close; only the net-close event does.
  EXPECT_TRUE(r.closed.empty());

  host.fire("net-close", {"local-1-0", "the local game closed the connection", {}});
  // A repeated event is ignored, so the close is reported once.
  host.fire("net-close", {"local-1-0", "again", {}});
  EXPECT_EQ(r.closed, std::vector<std::string>{"the local game closed the connection"});
  EXPECT_EQ(host.listenerCount("net-close"), 0u);
}

TEST(BridgeTransport, CloseDuringConnectWaitsForTheConnectAnswer) {
  FakeHost host;
  Reports r;
  auto t = openBridgeTransport(events(host), "local-1-0", r.handlers());
  // A close made before the connect is answered is held back; net_close goes out only after the
  // answer arrives.
  t->close();
  EXPECT_TRUE(host.invocationsOf("net_close").empty());
  host.answer("net_connect", true);
  EXPECT_EQ(host.invocationsOf("net_close").size(), 1u);
}

TEST(BridgeTransport, ReleasedTransportClosesItsConnection) {
  FakeHost host;
  Reports r;
  auto open = openBridgeTransport(events(host), "local-1-0", r.handlers());
  host.answer("net_connect", true);
  // Dropping the last pointer to an open transport invokes net_close for its id.
  open.reset();
  ASSERT_EQ(host.invocationsOf("net_close").size(), 1u);
  EXPECT_EQ(host.invocationsOf("net_close")[0]->args, (Json{{"id", "local-1-0"}}));

  auto connecting = openBridgeTransport(events(host), "local-2-0", r.handlers());
  // A transport released while connecting sends net_close only after the connect answer. No close
  // reaches the handlers of a released transport.
  connecting.reset();
  EXPECT_EQ(host.invocationsOf("net_close").size(), 1u);
  host.answer("net_connect", true);
  ASSERT_EQ(host.invocationsOf("net_close").size(), 2u);
  EXPECT_EQ(host.invocationsOf("net_close")[1]->args, (Json{{"id", "local-2-0"}}));
  EXPECT_TRUE(r.closed.empty());
}

TEST(BridgeTransport, SendsBytesUntilClosed) {
  FakeHost host;
  Reports r;
  auto t = openBridgeTransport(events(host), "local-1-0", r.handlers());
  host.answer("net_connect", true);
  // Bytes travel as a JSON array of numbers, so 'h' and 'i' become 104 and 105.
  t->send(Bytes{'h', 'i', 255});
  host.fire("net-close", {"local-1-0", "bye", {}});
  // Sending after the close event is dropped.
  t->send(bytesOf("late"));
  ASSERT_EQ(host.invocationsOf("net_send").size(), 1u);
  EXPECT_EQ(host.invocationsOf("net_send")[0]->args, (Json{{"id", "local-1-0"}, {"bytes", {104, 105, 255}}}));
}

TEST(BrowserTelnetTransport, ClosesWithItsReasonRightAfterOpening) {
  FakeHost host(false);
  HostTransportFactory factory(host, {});
  Reports r;
  auto t = factory.open(Target::Telnet, r.handlers());
  EXPECT_TRUE(r.closed.empty());
  // The close is reported on a zero-delay timer rather than inside open. With false the host has
  // no bridge, and nothing is invoked.
  host.advance(0);
  EXPECT_EQ(r.closed, std::vector<std::string>{kTelnetNeedsDesktop});
  EXPECT_TRUE(host.invocations.empty());
}

TEST(WebSocketTransport, CloseReasonFallsBackByCleanness) {
  struct Case {
    std::string reason;
    bool clean;
    std::string expected;
  };
  // A non-empty reason is kept. An empty one becomes "disconnected" after a clean close and "could
  // not reach the game server" otherwise.
  const Case cases[] = {
      {"server restarting", true, "server restarting"},
      {"server gone", false, "server gone"},
      {"", true, "disconnected"},
      {"", false, "could not reach the game server"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Reports r;
    auto t = openWebSocketTransport(host, "ws://game/api/v1/session", r.handlers());
    host.serverOpen(0);
    // 1000 stands for a clean close and 1006 for an unclean one.
    host.serverClose(0, c.clean ? 1000 : 1006, c.reason, c.clean);
    EXPECT_EQ(r.closed, std::vector<std::string>{c.expected}) << c.reason << c.clean;
  }
}

TEST(WebSocketTransport, OpensTheTargetEndpoint) {
  FakeHost host;
  // The first endpoint serves Target::Direct and the second Target::Development.
  HostTransportFactory factory(host, {"ws://live/api/v1/session", "ws://dev/api/v1/session"});
  Reports r;
  auto a = factory.open(Target::Direct, r.handlers());
  auto b = factory.open(Target::Development, r.handlers());
  EXPECT_EQ(host.sockets.at(0).url, "ws://live/api/v1/session");
  EXPECT_EQ(host.sockets.at(1).url, "ws://dev/api/v1/session");
}

TEST(WebSocketTransport, SendsOnlyWhileOpen) {
  FakeHost host;
  Reports r;
  auto t = openWebSocketTransport(host, "ws://game", r.handlers());
  // Text sent before the socket opens is dropped.
  t->sendText("early");
  host.serverOpen(0);
  t->sendText("{}");
  t->send(Bytes{1, 2});
  host.serverMessage(0, std::string("{\"type\":\"text\"}"));
  host.serverClose(0, 1000, "", true);
  t->sendText("late");
  const auto& sent = host.sockets[0].sent;
  ASSERT_EQ(sent.size(), 2u);
  // Text goes out with the flag true and raw bytes with false.
  EXPECT_EQ(sent[0], std::make_pair(bytesOf("{}"), true));
  EXPECT_EQ(sent[1], std::make_pair(Bytes{1, 2}, false));
  EXPECT_EQ(r.opened, 1);
  // An incoming text message reaches the data handler as bytes.
  EXPECT_EQ(r.data, std::vector<Bytes>{bytesOf("{\"type\":\"text\"}")});
}

}  // namespace
}  // namespace kestrel::session
