/*
 * Drives Connections directly against a loopback listener that stands in for the Telnet engine,
 * and records every event through RecordingSink. Each test opens ids with open(), moves bytes
 * through PeerSocket on the engine side, and checks the events in order. It also checks the table
 * contents through ConnectionsTestAccess. The cases cover read chunking, sends, window flow
 * control with net_ack, close paths, sink failures, a broken table lock, reconnecting an id, and
 * lifetime. TearDown releases held events and closes everything, and it fails the test if any
 * reader thread outlives it.
 */
#include "kestrel/shell/net/connections.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <deque>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "recording_sink.h"
#include "test_access.h"

namespace kestrel::shell::net {
namespace {

using testing::Bytes;
using testing::countNamed;
using testing::Event;
using testing::LoopbackListener;
using testing::PeerSocket;
using testing::receivedBytes;
using testing::RecordingSink;
using testing::RefusingPort;
using testing::waitForReadersToEnd;

using Ids = std::vector<std::string>;

// The i/251 term makes each run of 256 bytes differ from the one before, so a chunk dropped or
// repeated at a block boundary changes the stream. For example, i = 300 with seed 7 gives (2100 +
// 1) & 0xff = 53.
Bytes pattern(std::size_t size, unsigned seed = 7) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * seed + i / 251) & 0xff);
  return bytes;
}

Bytes allByteValues() {
  Bytes bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool isLostReason(const std::string& reason) {
  // The prefix "local connection lost (" is 23 characters, so a size above 24 requires at least
  // one character of system text before the closing ')'.
  return startsWith(reason, "local connection lost (") && reason.size() > 24 && reason.back() == ')';
}

// Every test gets a fresh sink, listener and bridge bound to that listener's port.
class BridgeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    sink->release();
    sink->stopFailing();
    bridge->closeAll();
    peers.clear();  // ends readers even when the table lock is broken
    EXPECT_TRUE(waitForReadersToEnd(bridge)) << "a reader thread did not end";
  }

  // net_connect followed by the engine accepting; returns the engine's end.
  PeerSocket& open(const std::string& id) {
    // On failure the stream operator dereferences the error; on success the EXPECT passes and
    // *error is not evaluated.
    auto error = bridge->connect(id);
    EXPECT_EQ(error, std::nullopt) << *error;
    // The engine's end is kept so the connection stays open until the test or TearDown drops it.
    peers.push_back(engine.accept());
    return peers.back();
  }

  std::vector<Event> eventsFor(const std::string& id) { return sink->eventsFor(id); }
  // nullopt stands for a table whose lock is broken; otherwise the open ids are returned.
  std::optional<Ids> table() { return ConnectionsTestAccess::openIds(*bridge); }

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  LoopbackListener engine;
  std::shared_ptr<Connections> bridge = Connections::create(sink, Endpoint{"127.0.0.1", engine.port()});
  std::deque<PeerSocket> peers;  // references stay valid as peers are added
};

// --- net_connect -----------------------------------------------------------

TEST(BridgeEndpoint, DefaultsToTheConfiguredLocalEngine) {
  Endpoint local = Endpoint::local();
  EXPECT_EQ(local.host, "127.0.0.1");
  EXPECT_EQ(local.port, 4400);
}

TEST(BridgeConnect, FailsWithoutEventsWhenNothingListens) {
  RefusingPort port;
  struct Case {
    std::string host;
    std::string expectedStart;
  };
  const std::string where = ":" + std::to_string(port.port()) + " (";
  // A numeric host and a name both fail with the host echoed as given, followed by ":port (".
  for (const Case& c : {Case{"127.0.0.1", "no local Telnet engine on 127.0.0.1" + where},
                        Case{"localhost", "no local Telnet engine on localhost" + where}}) {
    auto sink = std::make_shared<RecordingSink>();
    auto bridge = Connections::create(sink, Endpoint{c.host, port.port()});
    auto error = bridge->connect("local-1-1");
    ASSERT_TRUE(error.has_value()) << c.host;
    EXPECT_TRUE(startsWith(*error, c.expectedStart)) << *error;
    // The length must exceed the prefix plus one, so there is at least one character of system
    // text before the ')'.
    EXPECT_GT(error->size(), c.expectedStart.size() + 1) << "the system's error text is missing: " << *error;
    EXPECT_EQ(error->back(), ')');
    EXPECT_TRUE(sink->events().empty());
    EXPECT_EQ(ConnectionsTestAccess::openIds(*bridge), Ids{});
    // Only the test holds the bridge; a started reader would hold another shared reference.
    EXPECT_EQ(bridge.use_count(), 1) << "no reader may be started";
  }
}

TEST_F(BridgeTest, ConnectEmitsOpenBeforeReturningAndSwitchesNagleOff) {
  open("local-1-100");
  std::vector<Event> events = sink->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "net-open");
  EXPECT_EQ(events[0].payload, (nlohmann::json{{"id", "local-1-100"}, {"reason", ""}}));
  EXPECT_EQ(table(), Ids{"local-1-100"});

  int noDelay = 0;
  socklen_t length = sizeof noDelay;
  // tableHandle exposes the native handle stored in the table entry, so the option is read from
  // the very socket the bridge writes to.
  int handle = ConnectionsTestAccess::tableHandle(*bridge, "local-1-100");
  ASSERT_EQ(::getsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
  EXPECT_NE(noDelay, 0);
}

TEST_F(BridgeTest, EngineClosingAtOnceGivesOpenThenCloseAndNoData) {
  PeerSocket& peer = open("local-1-1");
  peer.close();
  ASSERT_TRUE(sink->waitForClose("local-1-1"));
  ASSERT_TRUE(waitForReadersToEnd(bridge));

  std::vector<Event> events = sink->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "net-open");
  EXPECT_EQ(events[1].name, "net-close");
  EXPECT_EQ(events[1].payload,
            (nlohmann::json{{"id", "local-1-1"}, {"reason", "the local game closed the connection"}}));
  EXPECT_EQ(table(), Ids{});
  // Once the reader has removed the entry, a send to that id is refused like a send to an id that
  // was never opened.
  EXPECT_EQ(bridge->send("local-1-1", {'x'}), "no local connection");
}

TEST_F(BridgeTest, EngineResetGivesConnectionLost) {
  open("local-1-2").abort();
  ASSERT_TRUE(sink->waitForClose("local-1-2"));
  std::vector<Event> events = eventsFor("local-1-2");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(isLostReason(events[1].reason())) << events[1].reason();
  EXPECT_EQ(table(), Ids{});
}

// --- reader: chunks and order -------------------------------------------------

TEST_F(BridgeTest, BurstArrivesInBoundedChunksInOrderBetweenOpenAndClose) {
  // 40000 bytes are sent and the engine closes straight away. The reader must still deliver all of
  // them as net-data events before its single net-close.
  PeerSocket& peer = open("local-1-3");
  const Bytes burst = pattern(40000);
  peer.send(burst);
  peer.close();
  ASSERT_TRUE(sink->waitForClose("local-1-3"));
  ASSERT_TRUE(waitForReadersToEnd(bridge));

  std::vector<Event> events = eventsFor("local-1-3");
  ASSERT_GE(events.size(), 5u);  // open, at least three chunks, close
  EXPECT_EQ(events.front().name, "net-open");
  EXPECT_EQ(events.back().name, "net-close");
  EXPECT_EQ(events.back().reason(), "the local game closed the connection");
  EXPECT_EQ(countNamed(events, "net-open"), 1u);
  EXPECT_EQ(countNamed(events, "net-close"), 1u);
  EXPECT_GE(countNamed(events, "net-data"), 3u);
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i].name, "net-data");
    std::size_t size = events[i].bytes().size();
    EXPECT_GT(size, 0u);
    // No chunk may be empty or larger than one read buffer.
    EXPECT_LE(size, kReadBufferSize);
  }
  EXPECT_EQ(receivedBytes(events), burst);
}

TEST_F(BridgeTest, ParallelConnectionsKeepTheirOwnStreams) {
  const Ids ids{"local-1-10", "local-1-11", "local-1-12", "local-1-13"};
  std::vector<Bytes> streams;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    open(ids[i]);
    // Sizes of 100000, 101000, 102000 and 103000 with seeds 3, 5, 7 and 9 make every stream
    // distinct, so bytes crossing between connections would fail the comparison.
    streams.push_back(pattern(100000 + i * 1000, static_cast<unsigned>(3 + 2 * i)));
  }
  std::vector<std::thread> engines;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Each engine end sends from its own thread, so the bridge's readers receive in parallel.
    engines.emplace_back([&, i] {
      peers[i].send(streams[i]);
      peers[i].close();
    });
  }
  for (auto& t : engines) t.join();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(sink->waitForClose(ids[i]));
    EXPECT_EQ(receivedBytes(eventsFor(ids[i])), streams[i]) << ids[i];
  }
}

// --- net_send ---------------------------------------------------------------

TEST_F(BridgeTest, EveryByteValueTravelsUnchangedBothWays) {
  // The payloads include every byte value, runs of high values and zero bytes. Each one goes out
  // through send and comes back through the reader.
  const std::vector<Bytes> payloads{{255}, {255, 255, 250, 1, 240}, allByteValues(), {0, 13, 10, 0}};
  PeerSocket& peer = open("local-1-4");
  Bytes expectedAtClient;
  for (const Bytes& payload : payloads) {
    ASSERT_EQ(bridge->send("local-1-4", payload), std::nullopt);
    EXPECT_EQ(peer.receive(payload.size()), payload);

    peer.send(payload);
    expectedAtClient.insert(expectedAtClient.end(), payload.begin(), payload.end());
    // The reader may split or merge chunks, so the wait is on the total byte count reaching the
    // running total, not on a number of events.
    ASSERT_TRUE(sink->waitUntil([&](const std::vector<Event>& events) {
      return receivedBytes(events).size() >= expectedAtClient.size();
    }));
    EXPECT_EQ(receivedBytes(eventsFor("local-1-4")), expectedAtClient);
  }
}

TEST_F(BridgeTest, EmptySendSucceedsAndWritesNothing) {
  PeerSocket& peer = open("local-1-5");
  EXPECT_EQ(bridge->send("local-1-5", {}), std::nullopt);
  ASSERT_EQ(bridge->send("local-1-5", {'x'}), std::nullopt);
  // The empty send must put nothing on the wire; otherwise the first byte received would not be
  // 'x'.
  EXPECT_EQ(peer.receive(1), Bytes{'x'});  // the first byte on the wire is the 'x'
  bridge->close("local-1-5");
  Bytes rest;
  EXPECT_TRUE(peer.waitForEnd(&rest));
  // After close, the engine must see end of stream with nothing further, so no stray bytes follow.
  EXPECT_TRUE(rest.empty());
}

TEST_F(BridgeTest, SendWithoutAnOpenConnectionIsRefused) {
  open("local-1-6").close();
  ASSERT_TRUE(sink->waitForClose("local-1-6"));
  struct Case {
    std::string id;
    Bytes bytes;
  };
  for (const Case& c : {Case{"local-9-9", {'a'}}, Case{"local-9-9", {}}, Case{"local-1-6", {'a'}},
                        Case{"local-1-6", {}}}) {
    EXPECT_EQ(bridge->send(c.id, c.bytes), "no local connection") << c.id << " with " << c.bytes.size();
  }
}

TEST_F(BridgeTest, WriteToAResetConnectionFailsWithoutKillingTheProcess) {
  PeerSocket& peer = open("local-1-7");
  sink->hold("net-data");  // keeps the reader from removing the entry
  peer.send({'!'});
  ASSERT_TRUE(sink->waitForEvents("net-data", "local-1-7"));
  peer.abort();

  // The reset reaches the socket at some point; until then writes are buffered.
  std::optional<std::string> error;
  // Writes may keep succeeding into the kernel buffer until the reset arrives, so the send is
  // retried every millisecond until it fails or kPatience runs out.
  auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
  while (!error && std::chrono::steady_clock::now() < deadline) {
    error = bridge->send("local-1-7", {'a', 'b'});
    if (!error) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(error.has_value()) << "the write never failed";
  EXPECT_TRUE(isLostReason(*error)) << *error;
  // The held net-data keeps the reader from removing the entry, so the entry stays in the table
  // even though the write has failed.
  EXPECT_EQ(table(), Ids{"local-1-7"}) << "a failed write leaves the entry to the reader";

  sink->release();
  // Releasing the held event lets the reader see the reset, report net-close and remove the entry.
  ASSERT_TRUE(sink->waitForClose("local-1-7"));
  EXPECT_EQ(table(), Ids{});
}

// --- net_ack ------------------------------------------------------------------

std::size_t dataBytes(const std::vector<Event>& events) { return receivedBytes(events).size(); }

// Four windows' worth of data is sent. The first acknowledge, even of 0 bytes, turns on the
// ReceiveWindow wait, so the reader stops about one window ahead of the page.
TEST_F(BridgeTest, AnAcknowledgingPageHoldsTheReaderWithinItsWindowAndNothingIsLost) {
  PeerSocket& peer = open("local-6-1");
  const Bytes flood = pattern(kReceiveWindow * 4, 11);
  ASSERT_EQ(bridge->acknowledge("local-6-1", 0), std::nullopt);  // the page acknowledges from now on
  std::thread engineSide([&] { peer.send(flood); });

  ASSERT_TRUE(sink->waitUntil([](const std::vector<Event>& events) { return dataBytes(events) >= kReceiveWindow; }));
  // Nothing acknowledged: the reader stops after at most one read beyond the window.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(dataBytes(eventsFor("local-6-1")), kReceiveWindow + kReadBufferSize);

  // The page takes what arrived, chunk by chunk, and the rest follows in order.
  std::size_t acknowledged = 0;
  while (acknowledged < flood.size()) {
    ASSERT_TRUE(sink->waitUntil([&](const std::vector<Event>& events) { return dataBytes(events) > acknowledged; }));
    const std::size_t received = dataBytes(eventsFor("local-6-1"));
    // Only the bytes received since the last acknowledgement are acknowledged. ReceiveWindow
    // subtracts them from outstanding and wakes the reader once outstanding is back within the
    // limit.
    bridge->acknowledge("local-6-1", received - acknowledged);
    acknowledged = received;
  }
  engineSide.join();
  // Pausing and resuming the reader must lose and reorder nothing.
  EXPECT_EQ(receivedBytes(eventsFor("local-6-1")), flood);
}

// The reader is left blocked with a full window. close must still end it and produce net-close,
// which matches ReceiveWindow::close waking waitForRoom.
TEST_F(BridgeTest, ClosingAConnectionWhoseReaderWaitsForThePageEndsIt) {
  PeerSocket& peer = open("local-6-2");
  bridge->acknowledge("local-6-2", 0);
  std::thread engineSide([&] {
    Bytes chunk = pattern(kReceiveWindow * 4, 13);
    peer.send(chunk);  // may end early once the bridge shuts the connection down
  });
  ASSERT_TRUE(sink->waitUntil([](const std::vector<Event>& events) { return dataBytes(events) >= kReceiveWindow; }));
  bridge->close("local-6-2");
  EXPECT_TRUE(sink->waitForClose("local-6-2"));
  // Dropping the engine end makes its blocked send return, so the join below can finish.
  peers.clear();
  engineSide.join();
}

// --- net_close and net_close_all ------------------------------------------------

TEST_F(BridgeTest, ClosingAnUnknownIdSucceedsAndEmitsNothing) {
  // An unknown id must succeed, emit nothing and leave the other entry untouched.
  open("local-1-8");
  EXPECT_EQ(bridge->close("local-404"), std::nullopt);
  EXPECT_EQ(sink->events().size(), 1u);
  EXPECT_EQ(table(), Ids{"local-1-8"});
}

TEST_F(BridgeTest, ClosingAnOpenIdShutsItDownAndGivesExactlyOneClose) {
  // close removes the entry at once, before the reader ends. The reader still reports net-close
  // exactly once.
  PeerSocket& peer = open("local-1-9");
  EXPECT_EQ(bridge->close("local-1-9"), std::nullopt);
  EXPECT_EQ(table(), Ids{});
  EXPECT_TRUE(peer.waitForEnd());
  ASSERT_TRUE(sink->waitForClose("local-1-9"));
  ASSERT_TRUE(waitForReadersToEnd(bridge));

  std::vector<Event> events = eventsFor("local-1-9");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, "net-close");
  std::string reason = events[1].reason();
  // After a local shutdown, the reader may see either an orderly end or an error, so both reasons
  // are allowed.
  EXPECT_TRUE(reason == "the local game closed the connection" || isLostReason(reason)) << reason;
  EXPECT_EQ(bridge->send("local-1-9", {'x'}), "no local connection");
}

TEST_F(BridgeTest, CloseAllEmptiesTheTableAndEveryReaderReportsOnce) {
  const Ids ids{"local-1-20", "local-1-21", "local-1-22"};
  for (const auto& id : ids) open(id);
  ASSERT_EQ(table(), ids);

  // closeAll must empty the table at once, and each reader must then report one final net-close.
  EXPECT_EQ(bridge->closeAll(), std::nullopt);
  EXPECT_EQ(table(), Ids{});
  for (auto& peer : peers) EXPECT_TRUE(peer.waitForEnd());
  ASSERT_TRUE(waitForReadersToEnd(bridge));
  for (const auto& id : ids) {
    std::vector<Event> events = eventsFor(id);
    EXPECT_EQ(countNamed(events, "net-close"), 1u) << id;
    EXPECT_EQ(events.back().name, "net-close") << id;
  }
  // closeAll on an empty table also returns nullopt.
  EXPECT_EQ(bridge->closeAll(), std::nullopt);  // nothing left: still fine
}

// --- event delivery failures ----------------------------------------------------

TEST_F(BridgeTest, FailedOpenEventFailsTheConnectAndStartsNoReader) {
  // The sink fails net-open once by returning text and once by throwing. Either way, connect must
  // return that text and must not start a reader.
  for (auto how : {RecordingSink::Failure::ReturnText, RecordingSink::Failure::Throw}) {
    const std::string id = how == RecordingSink::Failure::Throw ? "local-2-2" : "local-2-1";
    sink->failEvent("net-open", "the window is gone", how);
    EXPECT_EQ(bridge->connect(id), "the window is gone");
    sink->stopFailing();
    PeerSocket& peer = peers.emplace_back(engine.accept());

    EXPECT_EQ(bridge.use_count(), 1) << "no reader may run for " << id;
    ASSERT_TRUE(table().has_value());
    // The failed connect still leaves its entry in the table, and the entry must still carry
    // writes.
    EXPECT_NE(std::find(table()->begin(), table()->end(), id), table()->end()) << "the entry stays";
    EXPECT_EQ(bridge->send(id, {'o', 'k'}), std::nullopt);
    EXPECT_EQ(peer.receive(2), (Bytes{'o', 'k'}));
  }
  std::vector<Event> events = sink->events();
  ASSERT_EQ(events.size(), 2u);
  for (const Event& e : events) {
    EXPECT_EQ(e.name, "net-open");
    // The sink marks each event delivered or not; both net-open attempts must be recorded as not
    // delivered.
    EXPECT_FALSE(e.delivered);
  }
}

// A failing sink for net-data and a throwing sink for net-close must not stop the reader. Every
// byte must still be read, and the entry must be removed.
TEST_F(BridgeTest, FailedDataAndCloseEventsAreIgnoredByTheReader) {
  sink->failEvent("net-data", "no window");
  sink->failEvent("net-close", "no window", RecordingSink::Failure::Throw);
  PeerSocket& peer = open("local-2-3");
  peer.send({'a'});
  ASSERT_TRUE(sink->waitForEvents("net-data", "local-2-3"));
  peer.send({'b'});
  ASSERT_TRUE(sink->waitForEvents("net-data", "local-2-3", 2));
  peer.close();
  ASSERT_TRUE(sink->waitForClose("local-2-3"));
  ASSERT_TRUE(waitForReadersToEnd(bridge));
  EXPECT_EQ(receivedBytes(eventsFor("local-2-3")), (Bytes{'a', 'b'}));
  EXPECT_EQ(table(), Ids{});
}

// --- broken table lock -----------------------------------------------------------

TEST_F(BridgeTest, BrokenTableLockIsReportedAndNeverTaken) {
  // With the lock broken, connect and send report the table as unavailable. close and closeAll
  // return nullopt but change nothing.
  PeerSocket& before = open("local-3-1");
  ConnectionsTestAccess::breakTableLock(*bridge);
  ASSERT_EQ(table(), std::nullopt);

  EXPECT_EQ(bridge->connect("local-3-2"), "connection table is unavailable");
  // The engine side must see end of stream, which shows that connect closed the socket it had just
  // made.
  EXPECT_TRUE(engine.accept().waitForEnd()) << "both handles of the refused connection are closed";
  EXPECT_EQ(bridge->send("local-3-1", {'x'}), "connection table is unavailable");
  EXPECT_EQ(bridge->send("local-3-2", {}), "connection table is unavailable");
  EXPECT_EQ(bridge->close("local-3-1"), std::nullopt);
  EXPECT_EQ(bridge->closeAll(), std::nullopt);
  EXPECT_EQ(sink->events().size(), 1u) << "only the first connection's net-open";

  // close/closeAll did nothing: the first connection still carries data.
  before.send({'p', 'i', 'n', 'g'});
  ASSERT_TRUE(sink->waitForEvents("net-data", "local-3-1"));
  EXPECT_EQ(receivedBytes(eventsFor("local-3-1")), (Bytes{'p', 'i', 'n', 'g'}));

  // Its reader skips the removal but still reports the end.
  before.close();
  ASSERT_TRUE(sink->waitForClose("local-3-1"));
  // The reader cannot remove the entry while the lock is broken, but it still emits net-close with
  // the orderly reason.
  EXPECT_EQ(eventsFor("local-3-1").back().reason(), "the local game closed the connection");
}

// --- an id connected twice --------------------------------------------------------

TEST_F(BridgeTest, ReconnectingAnIdReplacesTheEntryAndTheOldReaderLeavesTheNewOneAlone) {
  // A second connect with the same id replaces the table entry. The first connection's reader
  // keeps its own socket and still reports for that id.
  PeerSocket& first = open("local-4-1");
  PeerSocket& second = open("local-4-1");
  EXPECT_EQ(table(), Ids{"local-4-1"});

  // The first connection was only released by the table: its reader still has it.
  first.send({'1'});
  ASSERT_TRUE(sink->waitForEvents("net-data", "local-4-1"));
  first.close();
  ASSERT_TRUE(sink->waitForClose("local-4-1"));

  // When the first reader ended, it must not remove the entry that now belongs to the second
  // connection.
  EXPECT_EQ(table(), Ids{"local-4-1"});
  ASSERT_EQ(bridge->send("local-4-1", {'2'}), std::nullopt);
  EXPECT_EQ(second.receive(1), Bytes{'2'});
  bridge->close("local-4-1");
  EXPECT_TRUE(second.waitForEnd());
  // The second close brings the count to two net-close events, one for each connection under this
  // id.
  ASSERT_TRUE(sink->waitForEvents("net-close", "local-4-1", 2));
  ASSERT_TRUE(waitForReadersToEnd(bridge));
  EXPECT_EQ(countNamed(eventsFor("local-4-1"), "net-open"), 2u);
  EXPECT_EQ(countNamed(eventsFor("local-4-1"), "net-close"), 2u);
}

// --- lifetime ---------------------------------------------------------------------

TEST(BridgeLifetime, ReadersKeepTheTableAndSinkAliveAfterTheOwnerLetsGo) {
  // Readers hold shared references to the bridge and, through it, to the sink. The owner can
  // therefore drop both, and both survive until the last reader ends.
  LoopbackListener engine;
  auto sink = std::make_shared<RecordingSink>();
  std::weak_ptr<RecordingSink> weakSink = sink;
  auto bridge = Connections::create(sink, Endpoint{"127.0.0.1", engine.port()});
  ASSERT_EQ(bridge->connect("local-5-1"), std::nullopt);
  PeerSocket peer = engine.accept();
  std::weak_ptr<Connections> weakBridge = bridge;
  bridge.reset();

  peer.send({'z'});
  ASSERT_TRUE(sink->waitForEvents("net-data", "local-5-1"));
  sink.reset();  // the reader's table still holds the sink
  peer.close();

  auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
  // The reader ends on its own thread, so the test polls the weak reference until it expires or
  // kPatience runs out.
  while (!weakBridge.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(weakBridge.expired()) << "the reader should end and release the table";
  // Once the bridge is gone, nothing else holds the sink, so it must have been destroyed too.
  EXPECT_TRUE(weakSink.expired());
}

}  // namespace
}  // namespace kestrel::shell::net
