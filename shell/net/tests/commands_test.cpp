/*
 * Tests the JSON command layer that sits over Connections. dispatchCommand gives nullopt for names
 * it does not own. For its own names it gives an outcome that is either a null value or an error
 * text. The offline tests point the bridge at a port that refuses connections, so every argument
 * check and every table lookup runs with no engine. The last test connects to a loopback listener
 * and drives connect, send and close through JSON alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kestrel/shell/net/connections.h"
#include "loopback_peer.h"
#include "recording_sink.h"
#include "test_access.h"

namespace kestrel::shell::net {
namespace {

using nlohmann::json;
using testing::Bytes;
using testing::LoopbackListener;
using testing::PeerSocket;
using testing::RecordingSink;
using testing::RefusingPort;

TEST(BridgeCommands, KnowsExactlyItsFourCommands) {
  // All five names must be accepted, including net_ack, even though the test name mentions four
  // commands.
  for (const char* name : {"net_connect", "net_send", "net_close", "net_close_all", "net_ack"}) {
    EXPECT_TRUE(isBridgeCommand(name)) << name;
  }
  // Near misses must be refused: an empty name, a bare prefix, an unknown suffix, upper case, a
  // dash for the underscore, another module's command, and a trailing space.
  for (const char* name : {"", "net", "net_open", "NET_SEND", "net-send", "credential_get", "net_close_all "}) {
    EXPECT_FALSE(isBridgeCommand(name)) << name;
  }
}

// RefusingPort gives a port with nothing listening, so net_connect always fails here and no reader
// thread starts.
class BridgeCommandsOffline : public ::testing::Test {
 protected:
  RefusingPort port;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<Connections> bridge = Connections::create(sink, Endpoint{"127.0.0.1", port.port()});
};

TEST_F(BridgeCommandsOffline, LeavesOtherCommandsToTheCaller) {
  // nullopt tells the caller the command is not a bridge command, which is different from a bridge
  // command that failed.
  EXPECT_EQ(dispatchCommand(*bridge, "backup_read", json::object()), std::nullopt);
}

TEST_F(BridgeCommandsOffline, RejectsMalformedArgumentsWithoutTouchingTheTable) {
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  const std::string bytesShape = "net_send: argument \"bytes\" must be an array of integers 0-255";
  // The arguments must be an object, and "id" must be present and a string. Each bad element of
  // "bytes" is named by its index and shown in JSON form, such as 256, -1, 1.5, null, "7" or true.
  // net_ack's "bytes" must be a non-negative integer and not a string.
  const Case cases[] = {
      {"net_connect", json::array(), "net_connect: the arguments must be a JSON object"},
      {"net_connect", "local-1-1", "net_connect: the arguments must be a JSON object"},
      {"net_connect", json::object(), "net_connect: missing argument \"id\""},
      {"net_connect", {{"id", 5}}, "net_connect: argument \"id\" must be a string"},
      {"net_connect", {{"id", nullptr}}, "net_connect: argument \"id\" must be a string"},
      {"net_close", {{"ID", "x"}}, "net_close: missing argument \"id\""},
      {"net_close", {{"id", json::array({"x"})}}, "net_close: argument \"id\" must be a string"},
      {"net_close_all", json::array(), "net_close_all: the arguments must be a JSON object"},
      {"net_send", {{"bytes", json::array()}}, "net_send: missing argument \"id\""},
      {"net_send", {{"id", "x"}}, "net_send: missing argument \"bytes\""},
      {"net_send", {{"id", "x"}, {"bytes", "abc"}}, bytesShape},
      {"net_send", {{"id", "x"}, {"bytes", {{"0", 1}}}}, bytesShape},
      {"net_send", {{"id", "x"}, {"bytes", {1, 256}}}, bytesShape + " (item 1 is 256)"},
      {"net_send", {{"id", "x"}, {"bytes", {-1}}}, bytesShape + " (item 0 is -1)"},
      {"net_send", {{"id", "x"}, {"bytes", {1.5}}}, bytesShape + " (item 0 is 1.5)"},
      {"net_send", {{"id", "x"}, {"bytes", {nullptr}}}, bytesShape + " (item 0 is null)"},
      {"net_send", {{"id", "x"}, {"bytes", {"7"}}}, bytesShape + " (item 0 is \"7\")"},
      {"net_send", {{"id", "x"}, {"bytes", {true}}}, bytesShape + " (item 0 is true)"},
      {"net_ack", {{"bytes", 5}}, "net_ack: missing argument \"id\""},
      {"net_ack", {{"id", "x"}}, "net_ack: missing argument \"bytes\""},
      {"net_ack", {{"id", "x"}, {"bytes", -1}}, "net_ack: argument \"bytes\" must be an integer 0 or more"},
      {"net_ack", {{"id", "x"}, {"bytes", 1.5}}, "net_ack: argument \"bytes\" must be an integer 0 or more"},
      {"net_ack", {{"id", "x"}, {"bytes", "16384"}}, "net_ack: argument \"bytes\" must be an integer 0 or more"},
  };
  for (const Case& c : cases) {
    auto outcome = dispatchCommand(*bridge, c.command, c.args);
    ASSERT_TRUE(outcome.has_value()) << c.command;
    EXPECT_FALSE(outcome->ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(outcome->error(), c.error) << c.command << " " << c.args.dump();
  }
  // The sink must stay empty: no argument error may reach the table, so no event can be emitted.
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(BridgeCommandsOffline, PassesWellFormedArgumentsToTheTable) {
  struct Case {
    const char* command;
    json args;
    std::optional<std::string> error;
  };
  // local-9-9 is never opened, so net_send returns "no local connection", while net_close and
  // net_ack on it succeed quietly. Floats with integer values such as 255.0 and 16384.0 count as
  // integers, an extra key is ignored, and net_close_all accepts null as well as an empty object.
  const Case cases[] = {
      {"net_send", {{"id", "local-9-9"}, {"bytes", {0, 255}}}, "no local connection"},
      {"net_send", {{"id", "local-9-9"}, {"bytes", json::array()}}, "no local connection"},
      {"net_send", {{"id", "local-9-9"}, {"bytes", {255.0, 0.0}}}, "no local connection"},
      {"net_send", {{"id", "local-9-9"}, {"bytes", {1}}, {"extra", true}}, "no local connection"},
      {"net_close", {{"id", "local-9-9"}}, std::nullopt},
      {"net_close_all", nullptr, std::nullopt},
      {"net_close_all", json::object(), std::nullopt},
      {"net_ack", {{"id", "local-9-9"}, {"bytes", 16384}}, std::nullopt},
      {"net_ack", {{"id", "local-9-9"}, {"bytes", 16384.0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto outcome = dispatchCommand(*bridge, c.command, c.args);
    ASSERT_TRUE(outcome.has_value()) << c.command;
    EXPECT_EQ(outcome->ok(), !c.error) << c.command << " " << c.args.dump();
    if (outcome->ok()) {
      EXPECT_TRUE(outcome->value().is_null());
    } else {
      EXPECT_EQ(outcome->error(), c.error) << c.command << " " << c.args.dump();
    }
  }

  auto refused = dispatchCommand(*bridge, "net_connect", {{"id", "local-1-1"}});
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->ok());
  EXPECT_EQ(refused->error().rfind("no local Telnet engine on 127.0.0.1:" + std::to_string(port.port()) + " (", 0), 0u)
      << refused->error();
  EXPECT_TRUE(sink->events().empty());
}

TEST(BridgeCommandsOnline, ConnectSendAndCloseThroughJson) {
  LoopbackListener engine;
  auto sink = std::make_shared<RecordingSink>();
  auto bridge = Connections::create(sink, Endpoint{"127.0.0.1", engine.port()});

  auto connected = dispatchCommand(*bridge, "net_connect", {{"id", "local-1-1"}});
  ASSERT_TRUE(connected && connected->ok()) << (connected && !connected->ok() ? connected->error() : "");
  EXPECT_TRUE(connected->value().is_null());
  // net_connect has already returned success, so the listener holds a pending connection and
  // accept returns it.
  PeerSocket peer = engine.accept();

  auto sent = dispatchCommand(*bridge, "net_send", {{"id", "local-1-1"}, {"bytes", {255, 251, 201, 0, 65}}});
  ASSERT_TRUE(sent && sent->ok()) << (sent && !sent->ok() ? sent->error() : "");
  EXPECT_EQ(peer.receive(5), (Bytes{255, 251, 201, 0, 65}));

  auto closed = dispatchCommand(*bridge, "net_close", {{"id", "local-1-1"}});
  ASSERT_TRUE(closed && closed->ok());
  // net_close shuts the socket down, so the engine's end sees end of stream, and the reader then
  // reports net-close for the id.
  EXPECT_TRUE(peer.waitForEnd());
  ASSERT_TRUE(sink->waitForClose("local-1-1"));
  EXPECT_TRUE(testing::waitForReadersToEnd(bridge));
}

}  // namespace
}  // namespace kestrel::shell::net
