#include "common/bridge_commands.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace kestrel::shell::app {
namespace {

class RecordingSink : public net::EventSink {
 public:
  std::optional<std::string> emit(std::string_view event, const nlohmann::json&) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event);
    return std::nullopt;
  }
  std::mutex mutex;
  std::vector<std::string> events;
};

// A loopback port on which nothing listens (bound, then released).
std::uint16_t unusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

CommandResult call(CommandTable& table, const std::string& label, const std::string& command, const nlohmann::json& args) {
  std::optional<CommandResult> out;
  table.invoke(Caller{label}, command, args, [&](CommandResult r) { out = std::move(r); });
  return out.value();
}

TEST(BridgeCommands, RegistersTheFourNetCommandsOnTheConnectionTable) {
  auto sink = std::make_shared<RecordingSink>();
  const std::uint16_t port = unusedPort();
  auto connections = net::Connections::create(sink, net::Endpoint{"127.0.0.1", port});
  CommandTable table;
  registerBridgeCommands(table, connections);
  for (const char* name : {"net_connect", "net_send", "net_close", "net_close_all"}) EXPECT_TRUE(table.contains(name));

  const CommandResult refused = call(table, "pop-x", "net_connect", {{"id", "local-1-1"}});
  ASSERT_FALSE(refused.ok());
  const std::string prefix = "no local Telnet engine on 127.0.0.1:" + std::to_string(port) + " (";
  EXPECT_EQ(refused.error().substr(0, prefix.size()), prefix);
  EXPECT_EQ(refused.error().back(), ')');

  EXPECT_EQ(call(table, "main", "net_send", {{"id", "local-1-1"}, {"bytes", {1, 2}}}).error(), "no local connection");
  const CommandResult closed = call(table, "main", "net_close", {{"id", "local-9-9"}});
  EXPECT_TRUE(closed.ok());
  EXPECT_TRUE(closed.value().is_null());
  EXPECT_TRUE(call(table, "main", "net_close_all", nullptr).ok());
  EXPECT_FALSE(call(table, "main", "net_send", {{"id", "x"}, {"bytes", "nope"}}).ok());
  EXPECT_FALSE(call(table, "other", "net_close_all", nullptr).ok());

  std::lock_guard lock(sink->mutex);
  EXPECT_TRUE(sink->events.empty());
}

}  // namespace
}  // namespace kestrel::shell::app
