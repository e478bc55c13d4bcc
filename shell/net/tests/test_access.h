// Test hooks into Connections' internals.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connection_table.h"
#include "loopback_peer.h"

namespace kestrel::shell::net {

struct ConnectionsTestAccess {
  // Breaks the table lock the only way it can break: a failure while it is held.
  static void breakTableLock(Connections& connections) {
    try {
      connections.state_->table.withMap(
          [](ConnectionTable::Map&) { throw std::runtime_error("failure while holding the table lock"); });
    } catch (const std::runtime_error&) {
    }
  }

  // The ids in the table, sorted; nullopt when the lock is broken.
  static std::optional<std::vector<std::string>> openIds(Connections& connections) {
    std::vector<std::string> ids;
    if (!connections.state_->table.withMap([&](ConnectionTable::Map& map) {
          for (const auto& [id, entry] : map) ids.push_back(id);
        })) {
      return std::nullopt;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // The table's native handle for id, or -1.
  static platform::NativeSocket tableHandle(Connections& connections, const std::string& id) {
    platform::NativeSocket handle = platform::kInvalidSocket;
    connections.state_->table.withMap([&](ConnectionTable::Map& map) {
      auto it = map.find(id);
      if (it != map.end()) handle = it->second.socket.native();
    });
    return handle;
  }
};

namespace testing {

// Every reader thread holds a reference to the table; when the test's own
// reference is the only one left, every reader has ended (and emitted its
// "net-close"). False if kPatience passes first.
inline bool waitForReadersToEnd(const std::shared_ptr<Connections>& connections) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (connections.use_count() > 1) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing
}  // namespace kestrel::shell::net
