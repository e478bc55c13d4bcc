// Internal: the lock-guarded map behind Connections.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "kestrel/shell/net/connections.h"
#include "receive_window.h"
#include "socket.h"

namespace kestrel::shell::net {

// Connection id -> the table's handle of that connection, behind a lock that
// counts as broken once a thread has failed (thrown) while holding it. A broken
// lock is never taken again: every later access reports it instead.
class ConnectionTable {
 public:
  struct Entry {
    platform::Socket socket;  // the table's handle: used to send, shut down and close
    std::uint64_t serial = 0; // tells this connection apart from a later one under the same id
    std::shared_ptr<ReceiveWindow> window;  // shared with the connection's reader
  };
  using Map = std::unordered_map<std::string, Entry>;

  // Runs f(map) with the lock held and returns true, or returns false without
  // running f when the lock is broken. If f throws, the lock is marked broken
  // and the exception propagates.
  template <class F>
  bool withMap(F&& f) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (broken_) return false;
    try {
      std::forward<F>(f)(map_);
    } catch (...) {
      broken_ = true;
      throw;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;  // guarded by mutex_
  Map map_;              // guarded by mutex_
};

struct Connections::State {
  ConnectionTable table;
  std::atomic<std::uint64_t> nextSerial{1};
};

}  // namespace kestrel::shell::net
