#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

namespace kestrel::shell::net::testing {
namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::system_category(), what); }

int milliseconds(std::chrono::steady_clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  // A deadline that has already passed gives 0, so poll returns at once instead of treating a
  // negative timeout as infinite.
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// Waits until fd is readable; false when the deadline passes first.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, milliseconds(deadline - std::chrono::steady_clock::now()));
    if (ready > 0) return true;
    if (ready == 0) return false;
    // An interrupted poll is retried, with the remaining time recomputed from the same deadline.
    if (errno != EINTR) fail("poll");
  }
}

std::pair<int, std::uint16_t> boundLoopbackSocket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, and getsockname below reads back which one it chose.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
  return {fd, ntohs(address.sin_port)};
}

}  // namespace

// The source is left at -1, so its destructor closes nothing.
PeerSocket::PeerSocket(PeerSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PeerSocket& PeerSocket::operator=(PeerSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PeerSocket::~PeerSocket() { close(); }

void PeerSocket::send(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a reset peer into an error rather than SIGPIPE, and partial
    // writes loop until every byte is out.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("send");
    done += static_cast<std::size_t>(n);
  }
}

Bytes PeerSocket::receive(std::size_t count) {
  Bytes out;
  // One deadline covers the whole read, not each recv on its own.
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::uint8_t buffer[4096];
  while (out.size() < count && waitReadable(fd_, deadline)) {
    // Capping the read length leaves bytes past count in the socket for later calls.
    ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - out.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

bool PeerSocket::waitForEnd(Bytes* received) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::uint8_t buffer[4096];
  while (waitReadable(fd_, deadline)) {
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the stream ended and a negative result is a receive error; both count as the end.
    if (n <= 0) return true;
    if (received) received->insert(received->end(), buffer, buffer + n);
  }
  return false;
}

void PeerSocket::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void PeerSocket::abort() {
  // Linger enabled with a zero timeout makes the close below send a reset instead of a FIN.
  linger option{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  close();
}

LoopbackListener::LoopbackListener() {
  std::tie(fd_, port_) = boundLoopbackSocket();
  if (::listen(fd_, 16) != 0) fail("listen");
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

PeerSocket LoopbackListener::accept() {
  if (!waitReadable(fd_, std::chrono::steady_clock::now() + kPatience)) {
    throw std::runtime_error("no connection came to the loopback listener");
  }
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) fail("accept");
  return PeerSocket(fd);
}

RefusingPort::RefusingPort() { std::tie(fd_, port_) = boundLoopbackSocket(); }

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace kestrel::shell::net::testing
