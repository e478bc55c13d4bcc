// Book-keeping shared by the Telnet and WebSocket listeners: the list of open
// connections (so the engine can close them all) and per-connection limits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kestrel::engine::net {

inline constexpr const char* kShutdownFarewell = "\r\nThe engine is shutting down. Goodbye.\r\n";

struct Limits {
  std::size_t maxConnections = 256;            // further connections are turned away
  // Both leave room for a game account's client settings (up to 1 MiB of text, JSON-escaped)
  // in one request and in one answer.
  std::size_t maxOutputBytes = 4 << 20;        // queued output past this drops the connection
  std::size_t maxLineBytes = 4096;             // longer input lines are ignored
  std::size_t maxMessageBytes = 3 << 20;       // largest WebSocket message accepted
  std::chrono::seconds loginTimeout{300};      // no input this long before login: closed
  std::chrono::seconds idleTimeout{3600};      // no input this long while playing: closed
  std::chrono::seconds closeGrace{5};          // time to flush output when closing
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Says goodbye and closes once the output is sent.
  virtual void shutdown() = 0;
  // Closes at once.
  virtual void abort() = 0;
};

class ConnectionRegistry {
 public:
  std::uint64_t add(std::weak_ptr<Connection> c) {
    const std::uint64_t id = ++last_;
    open_.emplace(id, std::move(c));
    return id;
  }
  void remove(std::uint64_t id) {
    if (open_.erase(id) && open_.empty() && onEmpty_) onEmpty_();
  }
  std::size_t size() const { return open_.size(); }
  void forEach(const std::function<void(Connection&)>& fn) {
    auto copy = open_;
    for (auto& [id, weak] : copy)
      if (auto c = weak.lock()) fn(*c);
  }
  void onEmpty(std::function<void()> fn) { onEmpty_ = std::move(fn); }

 private:
  std::uint64_t last_ = 0;
  std::map<std::uint64_t, std::weak_ptr<Connection>> open_;
  std::function<void()> onEmpty_;
};

}  // namespace kestrel::engine::net
