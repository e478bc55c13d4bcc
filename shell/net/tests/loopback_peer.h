// Test fixtures: a loopback TCP listener playing the local game engine, and a
// port on which nothing listens.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrel::shell::net::testing {

using Bytes = std::vector<std::uint8_t>;

// Generous upper bound for anything a test waits for; never a measured time.
inline constexpr std::chrono::seconds kPatience{20};

// The engine's end of one accepted connection.
class PeerSocket {
 public:
  explicit PeerSocket(int fd) : fd_(fd) {}
  PeerSocket(PeerSocket&& other) noexcept;
  PeerSocket& operator=(PeerSocket&& other) noexcept;
  PeerSocket(const PeerSocket&) = delete;
  PeerSocket& operator=(const PeerSocket&) = delete;
  ~PeerSocket();

  void send(const Bytes& bytes);
  // Reads until count bytes have arrived; fewer when the stream ends or kPatience passes.
  Bytes receive(std::size_t count);
  // Waits for the end of the stream (or a receive error); false if kPatience passes first.
  // Any bytes that arrive meanwhile are returned through `received` when given.
  bool waitForEnd(Bytes* received = nullptr);
  // Orderly close (FIN).
  void close();
  // Abortive close: the bridge's side sees a connection reset.
  void abort();

 private:
  int fd_ = -1;
};

// Listens on 127.0.0.1 at an ephemeral port for as long as it lives.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Accepts the next connection; fails the test (throws) if none comes within kPatience.
  PeerSocket accept();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A loopback port that is bound but not listening, so connecting to it is
// refused and no other program can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace kestrel::shell::net::testing
