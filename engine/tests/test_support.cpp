/*
 * Helpers that run a real engine and talk to it as a client would. EngineHarness builds an Engine
 * on ports the OS chooses, keeps its data in a fresh TempDir, starts it, and runs its io_context
 * on a background thread until destruction posts stop(). RawClient is a blocking loopback TCP
 * socket: it collects received bytes in data_ and moves pos_ forward as expect() finds each
 * needle, and every wait gives up after kGuard. The Telnet helpers build negotiation bytes for it.
 * WsClient and get() drive WebSocket and plain HTTP exchanges with Boost.Beast, each on its own
 * io_context limited by kGuard.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "kestrel/protocol/gmcp_modules.h"
#include "telnet/telnet_protocol.h"

namespace kestrel::engine::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using namespace kestrel::engine::telnet;

// ---------------------------------------------------------------------------

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer; it
  // returns null on failure.
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-engine-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path demoWorldDir() { return KESTREL_ENGINE_TEST_WORLD_DIR; }

// ---------------------------------------------------------------------------

EngineHarness::EngineHarness(const std::function<void(EngineConfig&)>& adjust) {
  EngineConfig config;
  // Port 0 lets the OS pick free ports, so parallel tests do not collide; the real ports are read
  // after start().
  config.telnetPort = 0;
  config.apiPort = 0;
  config.dataDir = dir_.path();
  config.worldDir = demoWorldDir();
  // A fixed seed makes random events repeat from run to run unless a test overrides it.
  config.seed = 1;
  config.hashLimits = accounts::HashLimits::Minimal;
  // Any value of the variable, even an empty one, turns logging on.
  config.log = std::getenv("KESTREL_ENGINE_TEST_LOG") != nullptr;
  // adjust runs last, so it can override any default set above.
  if (adjust) adjust(config);
  engine_ = std::make_unique<Engine>(ioc_, config);
  engine_->start();
  telnetPort_ = engine_->telnetEndpoint().port();
  apiPort_ = engine_->apiEndpoint().port();
  // The io_context runs on its own thread while the test thread blocks on client sockets.
  thread_ = std::thread([this] { ioc_.run(); });
}

EngineHarness::~EngineHarness() {
  // stop() is posted so that it runs on the io thread; join() waits for run() to return before the
  // engine is destroyed.
  asio::post(ioc_, [this] { engine_->stop(); });
  thread_.join();
  engine_.reset();
}

// ---------------------------------------------------------------------------

RawClient::RawClient(std::uint16_t port, int receiveBufferBytes) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connect so the smaller buffer takes part in the connection; 0 keeps the system
  // default.
  if (receiveBufferBytes > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ADD_FAILURE() << "cannot connect to port " << port;
    // Marking the client closed makes fill() return false at once, so expect() fails quickly
    // instead of waiting out kGuard.
    closed_ = true;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; the
    // loop covers partial sends.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool RawClient::fill() {
  if (closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  // Waits at most kGuard; a timeout or poll error returns false without marking the socket closed.
  const int ready = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kGuard).count()));
  if (ready <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  // recv returns 0 on an orderly close and a negative value on error; both mean no more data will
  // come.
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  data_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool RawClient::waitFor(std::string_view needle) {
  while (true) {
    // Searching from pos_ keeps text already consumed by an earlier expect() from satisfying the
    // needle again.
    const std::size_t at = data_.find(needle, pos_);
    if (at != std::string::npos) return true;
    if (!fill()) return false;
  }
}

std::string RawClient::expect(std::string_view needle) {
  if (!waitFor(needle)) {
    ADD_FAILURE() << "never received \"" << needle << "\"; after the read position came:\n" << data_.substr(pos_);
    return {};
  }
  // end points just past the first match, and the returned text runs from pos_ through the needle,
  // so callers also see what came before it, such as negotiations or other output.
  const std::size_t end = data_.find(needle, pos_) + needle.size();
  std::string out = data_.substr(pos_, end - pos_);
  pos_ = end;
  return out;
}

std::string RawClient::readUntilClosed() {
  while (fill()) {
  }
  // If fill() stopped because of the timeout rather than a close, the peer never closed the
  // connection.
  if (!closed_) ADD_FAILURE() << "the connection was not closed";
  std::string out = data_.substr(pos_);
  pos_ = data_.size();
  return out;
}

void RawClient::resetConnection() {
  // Linger switched on with a zero timeout makes close() send a reset and drop unsent data instead
  // of closing gracefully.
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd_);
  fd_ = -1;
  closed_ = true;
}

std::string iac(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(cmd::kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string subnegotiation(unsigned char option, std::string_view payload) {
  std::string out{static_cast<char>(cmd::kIac), static_cast<char>(cmd::kSb), static_cast<char>(option)};
  // escapeIac doubles any 0xFF byte in the payload so it cannot be read as the start of IAC SE.
  out += TelnetProtocol::escapeIac(payload);
  out += static_cast<char>(cmd::kIac);
  out += static_cast<char>(cmd::kSe);
  return out;
}

void answerOffers(RawClient& client, bool clientOptions) {
  std::string out =
      iac(cmd::kDo, opt::kGmcp) + iac(cmd::kDo, opt::kEndOfRecord) + iac(cmd::kWill, opt::kTerminalType) +
      iac(cmd::kWill, opt::kNaws) + subnegotiation(opt::kNaws, std::string("\0d\0(", 4)) +
      subnegotiation(opt::kGmcp, R"(Core.Hello {"client":"Kestrel Moor New Client","version":"0.2.62"})");
  // With clientOptions, the announced modules come from gmcpModulesJson and Client.Options
  // messages follow; otherwise a short fixed list of three modules is sent.
  if (clientOptions) {
    // Exactly the modules the client announces, so a module it forgets shows here.
    out += subnegotiation(opt::kGmcp, "Core.Supports.Set " + kestrel::protocol::gmcpModulesJson());
    out += subnegotiation(opt::kGmcp, R"(Client.Options {"channel_text":false})");
    out += subnegotiation(opt::kGmcp, R"(Client.Options {"line_tags":true,"media":true})");
  } else {
    out += subnegotiation(opt::kGmcp, R"(Core.Supports.Set ["Char 1","Room 1","Group 1"])");
  }
  client.send(out);
}

void createCharacter(RawClient& client, std::string_view name, std::string_view password) {
  client.expect("By what name do you wish to be known? ");
  client.sendLine(name);
  client.expect("(Y/N)? ");
  client.sendLine("y");
  client.expect("Give me a password for ");
  client.sendLine(password);
  client.expect("Please retype password: ");
  client.sendLine(password);
  // Works only for a new name: an existing one is answered with "Password: " and the wait for
  // "(Y/N)? " fails.
  client.expect("<20hp 100m 80mv> ");
}

// ---------------------------------------------------------------------------

struct WsClient::Impl {
  asio::io_context ioc;
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer buffer;
  bool open = false;

  // Runs the asynchronous operation started by `start` to its end, or fails
  // the test if it has not ended within the guard.
  bool run(const std::function<void(std::function<void(beast::error_code)>)>& start, beast::error_code& result) {
    bool done = false;
    // restart() is needed because the previous run_for left the io_context stopped.
    ioc.restart();
    start([&](beast::error_code ec) {
      done = true;
      result = ec;
    });
    ioc.run_for(kGuard);
    if (!done) {
      // Closing the socket cancels the pending operation, and run() then drains its completion
      // before the test is failed.
      beast::get_lowest_layer(ws).close();
      ioc.restart();
      ioc.run();
      ADD_FAILURE() << "WebSocket operation did not finish";
      return false;
    }
    return true;
  }
};

WsClient::WsClient(std::uint16_t port, std::string target) : impl_(std::make_unique<Impl>()) {
  beast::error_code ec;
  // The TCP connect is synchronous; only the handshake goes through run().
  beast::get_lowest_layer(impl_->ws).socket().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) {
    ADD_FAILURE() << "cannot connect: " << ec.message();
    return;
  }
  impl_->run([&](auto done) { impl_->ws.async_handshake("127.0.0.1", target, done); }, ec);
  if (ec) {
    ADD_FAILURE() << "handshake failed: " << ec.message();
    return;
  }
  impl_->open = true;
}

WsClient::~WsClient() {
  // The close handshake is attempted only while the stream is open, after a handshake that
  // succeeded and no failed read or abrupt close.
  if (impl_->open) {
    beast::error_code ec;
    impl_->run([&](auto done) { impl_->ws.async_close(websocket::close_code::normal, done); }, ec);
  }
}

void WsClient::send(const nlohmann::json& message) { sendRaw(message.dump()); }

void WsClient::sendRaw(std::string_view frame, bool text) {
  beast::error_code ec;
  // The text flag chooses the frame type for this write and for any later ones.
  impl_->ws.text(text);
  impl_->run(
      [&](auto done) {
        impl_->ws.async_write(asio::buffer(frame.data(), frame.size()),
                              [done](beast::error_code e, std::size_t) { done(e); });
      },
      ec);
  if (ec) ADD_FAILURE() << "write failed: " << ec.message();
}

nlohmann::json WsClient::next() {
  beast::error_code ec;
  // The buffer is cleared so each read holds exactly one message.
  impl_->buffer.clear();
  if (!impl_->run(
          [&](auto done) {
            impl_->ws.async_read(impl_->buffer, [done](beast::error_code e, std::size_t) { done(e); });
          },
          ec))
    return nullptr;
  if (ec) {
    impl_->open = false;
    ADD_FAILURE() << "read failed: " << ec.message();
    return nullptr;
  }
  // Parsing with exceptions disabled returns a discarded value instead of throwing on invalid
  // JSON.
  auto doc = nlohmann::json::parse(beast::buffers_to_string(impl_->buffer.data()), nullptr, false);
  if (doc.is_discarded()) {
    ADD_FAILURE() << "the engine sent invalid JSON";
    return nullptr;
  }
  return doc;
}

// Messages that do not match are thrown away; a null message from a timeout or read failure ends
// the loop.
nlohmann::json WsClient::nextWhere(const std::function<bool(const nlohmann::json&)>& match) {
  while (true) {
    nlohmann::json message = next();
    if (message.is_null()) return message;
    if (match(message)) return message;
  }
}

nlohmann::json WsClient::nextPrompt(std::string_view text) {
  return nextWhere([&](const nlohmann::json& m) {
    return m.value("type", "") == "prompt" && m.value("text", "").find(text) != std::string::npos;
  });
}

nlohmann::json WsClient::nextText(std::string_view text) {
  return nextWhere([&](const nlohmann::json& m) {
    return m.value("type", "") == "text" && m.value("text", "").find(text) != std::string::npos;
  });
}

// Reads and discards messages until a read fails. It returns the close frame's code after a normal
// close, -1 for any other error and 0 on timeout.
int WsClient::waitForClose() {
  while (true) {
    beast::error_code ec;
    impl_->buffer.clear();
    if (!impl_->run(
            [&](auto done) {
              impl_->ws.async_read(impl_->buffer, [done](beast::error_code e, std::size_t) { done(e); });
            },
            ec))
      return 0;
    if (!ec) continue;
    impl_->open = false;
    if (ec == websocket::error::closed) return impl_->ws.reason().code;
    return -1;
  }
}

void WsClient::closeAbruptly() {
  // Closes the TCP socket without sending a close frame.
  beast::get_lowest_layer(impl_->ws).close();
  impl_->open = false;
}

namespace {

HttpAnswer get(std::uint16_t port, std::string_view target, bool websocketUpgrade) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  stream.socket().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return {};
  // 11 stands for HTTP/1.1.
  http::request<http::empty_body> request(http::verb::get, std::string(target), 11);
  request.set(http::field::host, "127.0.0.1");
  // These headers turn the request into a WebSocket upgrade; the key is a fixed value.
  if (websocketUpgrade) {
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::connection, "upgrade");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    request.set(http::field::sec_websocket_version, "13");
  }
  http::response<http::string_body> response;
  beast::flat_buffer buffer;
  bool done = false;
  // The deadline covers both the write and the chained read; when it passes, both fail and
  // ioc.run() returns.
  stream.expires_after(kGuard);
  http::async_write(stream, request, [&](beast::error_code e, std::size_t) {
    if (e) {
      done = true;
      return;
    }
    // The read starts only from the write's completion handler, so the response is read after the
    // whole request has been sent.
    http::async_read(stream, buffer, response, [&](beast::error_code e2, std::size_t) {
      ec = e2;
      done = true;
    });
  });
  ioc.run();
  if (!done || ec) return {};
  return {static_cast<int>(response.result_int()), std::string(response[http::field::content_type]), response.body()};
}

}  // namespace

int httpGetStatus(std::uint16_t port, std::string_view target, bool websocketUpgrade) {
  return get(port, target, websocketUpgrade).status;
}

HttpAnswer httpGet(std::uint16_t port, std::string_view target) { return get(port, target, false); }

}  // namespace kestrel::engine::testing
