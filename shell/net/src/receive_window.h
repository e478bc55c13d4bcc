// Internal: how far a connection's reader may run ahead of the page.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kestrel::shell::net {

// Bytes handed to the page as "net-data" but not yet acknowledged with "net_ack".
// A page that acknowledges what it has taken keeps the reader at most `limit` bytes
// ahead of it: the reader stops receiving, TCP holds the engine back, and the page
// is never buried under a backlog of events it cannot draw between. Until the first
// acknowledgement the window is open, so a page that never acknowledges reads as fast
// as the connection delivers.
class ReceiveWindow {
 public:
  explicit ReceiveWindow(std::size_t limit) : limit_(limit) {}

  void handedOut(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    outstanding_ += bytes;
  }

  void acknowledged(std::size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      acknowledging_ = true;
      outstanding_ -= bytes < outstanding_ ? bytes : outstanding_;
    }
    changed_.notify_all();
  }

  // Waits until the page is within the limit again; false once the window was closed.
  bool waitForRoom() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !acknowledging_ || outstanding_ <= limit_; });
    return !closed_;
  }

  // The connection is going: a waiting reader goes on to notice it.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::size_t limit_;
  std::size_t outstanding_ = 0;  // guarded by mutex_
  bool acknowledging_ = false;   // guarded by mutex_
  bool closed_ = false;          // guarded by mutex_
};

}  // namespace kestrel::shell::net
