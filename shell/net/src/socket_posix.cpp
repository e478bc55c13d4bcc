// POSIX sockets for the bridge (Linux and other Unix-like systems).
#include "socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kestrel::shell::net::platform {
namespace {

#ifdef MSG_NOSIGNAL
// MSG_NOSIGNAL makes each send() report EPIPE as an error instead of raising SIGPIPE when the peer
// has gone, so a dropped engine cannot end the process.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // systems without it get SO_NOSIGPIPE below
#endif

// Turns an errno value into the system's own message text, which callers pass on unchanged as
// their error string.
std::string errorText(int code) { return std::system_category().message(code); }

std::string lastErrorText() { return errorText(errno); }

// A blocking connect() interrupted by a signal goes on in the background; wait
// for it to finish and collect its result.
int finishInterruptedConnect(int fd) {
  // A connect that has finished reports the socket as writable, so POLLOUT is the readiness to
  // wait for.
  pollfd pfd{fd, POLLOUT, 0};
  for (;;) {
    // A timeout of -1 waits with no limit, which matches the blocking connect it replaces; EINTR
    // restarts the wait.
    int ready = ::poll(&pfd, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    break;
  }
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR holds the outcome of the background connect: 0 means connected, otherwise it is the
  // errno that connect() would have returned.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

void closeNative(NativeSocket handle) noexcept { ::close(handle); }

Opened connectTcp(const std::string& host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // inet_pton returns 1 only for a dotted IPv4 literal, so a host name is refused here before any
  // socket is created.
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    return {Socket{}, "not a numeric IPv4 address"};
  }
#ifdef SOCK_CLOEXEC
  Socket socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
#else
  Socket socket{::socket(AF_INET, SOCK_STREAM, 0)};
  if (socket.valid()) ::fcntl(socket.native(), F_SETFD, FD_CLOEXEC);
#endif
  // socket() returns -1 on failure, and errno still holds its cause at this point.
  if (!socket.valid()) return {Socket{}, lastErrorText()};
#ifdef SO_NOSIGPIPE
  int on = 1;
  ::setsockopt(socket.native(), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  // This blocks until the handshake ends or fails; a refused port produces ECONNREFUSED here.
  if (::connect(socket.native(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    if (error == EINTR) error = finishInterruptedConnect(socket.native());
    // Returning an empty Socket lets the local one go out of scope, which closes the half-made
    // handle.
    if (error != 0) return {Socket{}, errorText(error)};
  }
  return {std::move(socket), {}};
}

std::optional<std::string> setNoDelay(const Socket& socket) {
  int on = 1;
  if (::setsockopt(socket.native(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    return lastErrorText();
  }
  return std::nullopt;
}

Opened duplicate(const Socket& socket) {
  // F_DUPFD_CLOEXEC takes the lowest free descriptor at or above 0 and marks it close-on-exec in
  // the same call.
  Socket copy{::fcntl(socket.native(), F_DUPFD_CLOEXEC, 0)};
  if (!copy.valid()) return {Socket{}, lastErrorText()};
  return {std::move(copy), {}};
}

Received receive(const Socket& socket, std::uint8_t* buffer, std::size_t capacity) {
  for (;;) {
    // recv returns 0 once the peer has shut down its side, and the caller treats that as end of
    // stream.
    ssize_t n = ::recv(socket.native(), buffer, capacity, 0);
    if (n >= 0) return {static_cast<std::size_t>(n), std::nullopt};
    if (errno == EINTR) continue;
    return {0, lastErrorText()};
  }
}

std::optional<std::string> sendAll(const Socket& socket, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // send may accept only part of the buffer, so the pointer and remaining size advance by n
    // until nothing is left.
    ssize_t n = ::send(socket.native(), data, size, kSendFlags);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastErrorText();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

void shutdownBoth(const Socket& socket) noexcept { ::shutdown(socket.native(), SHUT_RDWR); }

}  // namespace kestrel::shell::net::platform
