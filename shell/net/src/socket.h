// The bridge's only contact with the operating system's socket layer. Each
// platform supplies one implementation file (socket_posix.cpp here); the rest
// of the library sees blocking TCP sockets and error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kestrel::shell::net::platform {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
inline constexpr NativeSocket kInvalidSocket = ~NativeSocket{0};
#else
using NativeSocket = int;
inline constexpr NativeSocket kInvalidSocket = -1;
#endif

// Closes the native handle (no shutdown). Errors are ignored.
void closeNative(NativeSocket handle) noexcept;

// Owns one socket handle; closes it (without shutdown) when destroyed.
class Socket {
 public:
  Socket() = default;
  explicit Socket(NativeSocket handle) : handle_(handle) {}
  Socket(Socket&& other) noexcept : handle_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { reset(); }

  bool valid() const { return handle_ != kInvalidSocket; }
  NativeSocket native() const { return handle_; }
  NativeSocket release() { return std::exchange(handle_, kInvalidSocket); }
  void reset(NativeSocket handle = kInvalidSocket) {
    NativeSocket old = std::exchange(handle_, handle);
    if (old != kInvalidSocket) closeNative(old);
  }

 private:
  NativeSocket handle_ = kInvalidSocket;
};

// A socket or the system's error text.
struct Opened {
  Socket socket;
  std::string error;  // empty on success
};

// Blocking TCP connect to a numeric IPv4 address, waiting as long as the system
// takes. The socket has no read or write time-outs and is not inherited by
// child processes.
Opened connectTcp(const std::string& host, std::uint16_t port);

// Switches Nagle's algorithm off. Returns the system's error text on failure.
std::optional<std::string> setNoDelay(const Socket& socket);

// A second handle to the same socket.
Opened duplicate(const Socket& socket);

// Receives up to capacity bytes, waiting as long as it takes (interrupted
// waits are resumed). count 0 without an error is the end of the stream.
struct Received {
  std::size_t count = 0;
  std::optional<std::string> error;
};
Received receive(const Socket& socket, std::uint8_t* buffer, std::size_t capacity);

// Writes every byte, repeating partial and interrupted writes. Never raises a
// signal for a connection the peer has gone from. Returns the system's error
// text on failure.
std::optional<std::string> sendAll(const Socket& socket, const std::uint8_t* data, std::size_t size);

// Shuts the connection down in both directions; errors are ignored. Other
// handles to the socket (the reader's) then see the end of the stream.
void shutdownBoth(const Socket& socket) noexcept;

}  // namespace kestrel::shell::net::platform
