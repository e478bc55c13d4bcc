/*
 * Runs the Telnet listener and one TelnetConnection per accepted socket. Each connection owns a
 * TelnetProtocol and a game Session. Socket reads pass through the protocol, whose line and GMCP
 * events feed the Session and a GmcpClient. Everything the game writes through the Link interface
 * is encoded by the protocol and queued for asynchronous writes. Handlers capture
 * shared_from_this, so a connection lives as long as a read, write or timer is pending. finish()
 * closes the socket, tells the Session and leaves the registry, and later callbacks check
 * finished_ before going on.
 */
#include "telnet/telnet_server.h"

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "api/api_protocol.h"
#include "game/link.h"
#include "game/session.h"
#include "telnet/gmcp_client.h"
#include "telnet/telnet_protocol.h"
#include "text/text_util.h"

namespace kestrel::engine::telnet {
namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

std::string endpointText(const tcp::endpoint& ep) {
  const auto address = ep.address();
  return (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" + std::to_string(ep.port());
}

class TelnetConnection final : public net::Connection,
                               public game::Link,
                               public std::enable_shared_from_this<TelnetConnection> {
 public:
  // Members are built in declaration order, so protocol_ gets its event lambdas before gmcp_ and
  // session_ exist; the lambdas only touch them later, when bytes arrive.
  TelnetConnection(tcp::socket socket, game::Game& game, net::ConnectionRegistry& registry, const Log& log,
                   net::Limits limits)
      : socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        game_(game),
        registry_(registry),
        log_(log),
        limits_(limits),
        protocol_([this](std::string bytes) { enqueue(std::move(bytes)); }, events(), limits.maxLineBytes),
        session_(std::make_shared<game::Session>(game, *this)) {
    error_code ec;
    const auto remote = socket_.remote_endpoint(ec);
    // A failed remote_endpoint lookup gives the peer name "telnet ?" instead of throwing.
    peer_ = "telnet " + (ec ? std::string("?") : endpointText(remote));
  }

  void start() {
    // This cannot run in the constructor, because weak_from_this and shared_from_this need the
    // object already owned by the shared_ptr that accepted() creates.
    registryId_ = registry_.add(weak_from_this());
    error_code ec;
    // Errors from these socket options are ignored, and the connection goes on without them.
    socket_.set_option(tcp::no_delay(true), ec);
    socket_.set_option(asio::socket_base::keep_alive(true), ec);
    log_.info("connect: " + peer_);
    // The negotiation offers are queued before anything the session sends at start.
    protocol_.start();
    session_->start();
    armIdleTimer();
    read();
  }

  // net::Connection
  void shutdown() override { session_->close(net::kShutdownFarewell); }
  // Closes at once, without the farewell that shutdown() has the session send.
  void abort() override { finish(); }

  // game::Link
  void sendText(std::string_view text) override {
    // Without EOR, text that follows a prompt is first moved onto a new line.
    if (atPrompt_ && !protocol_.eorEnabled()) protocol_.sendText("\r\n");
    atPrompt_ = false;
    protocol_.sendText(text);
  }
  void sendPrompt(std::string_view text) override {
    protocol_.sendPrompt(text);
    atPrompt_ = true;
  }
  void setPasswordInput(bool on) override { protocol_.setServerEcho(on); }
  void sendPackage(std::string_view package, const nlohmann::json& data) override {
    // Packages for modules the client did not announce are dropped here; sendGmcp also sends
    // nothing until GMCP is negotiated.
    if (gmcp_.wants(package)) protocol_.sendGmcp(package, &data);
  }
  void disconnect() override {
    // If nothing is queued or being written, it finishes at once. Otherwise the write handler
    // finishes once the queue drains, and the timer forces it after closeGrace. Reusing timer_
    // cancels the idle wait, whose handler then sees an error and returns.
    if (closing_ || finished_) return;
    closing_ = true;
    if (!writing_ && queue_.empty()) return finish();
    timer_.expires_after(limits_.closeGrace);
    timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->finish();
    });
  }
  // One column of the reported width is kept free, so 80 gives 79; with no NAWS report the width
  // is 79.
  int width() const override { return protocol_.width() > 0 ? protocol_.width() - 1 : 79; }
  // Only a boolean true under "line_tags" in the client's options turns line tags on.
  bool lineTags() const override {
    const auto it = gmcp_.options().find("line_tags");
    return it != gmcp_.options().end() && it->is_boolean() && it->get<bool>();
  }
  bool option(std::string_view key, bool fallback) const override {
    const auto it = gmcp_.options().find(std::string(key));
    return it != gmcp_.options().end() && it->is_boolean() ? it->get<bool>() : fallback;
  }
  // Channel text is sent unless the client has both set "channel_text" to false and announced
  // Comm.Channel, so a client without that module still gets channel lines.
  bool channelText() const override { return option("channel_text", true) || !gmcp_.wants("Comm.Channel"); }
  std::size_t unsentBytes() const override { return queuedBytes_; }
  std::string peer() const override { return peer_; }

 private:
  TelnetEvents events() {
    TelnetEvents ev;
    ev.line = [this](std::string line) {
      // While the server echoes (password entry) the end of the line is echoed
      // here, so the client's cursor moves on; the password itself never is.
      if (protocol_.serverEcho()) protocol_.sendText("\r\n");
      // The client's Enter already moved the cursor, so the next text needs no extra line break.
      atPrompt_ = false;
      session_->receiveLine(text::cleanInputLine(line));
    };
    ev.lineTooLong = [this] {
      atPrompt_ = false;
      session_->receiveTooLong();
    };
    ev.gmcp = [this](const std::string& package, const nlohmann::json& data) {
      gmcp_.handle(package, data);
      const std::string name = text::toLower(package);
      // Core.Hello is logged only when it carried a client name.
      if (name == "core.hello" && !gmcp_.client().empty())
        log_.info(peer_ + " is " + gmcp_.client() + " " + gmcp_.version());
      else if (name == "core.ping")
        protocol_.sendGmcp("Core.Ping", nullptr);
      else if (name == "account.clientsettings.get" || name == "account.clientsettings.set")
        answerClientSettings(name == "account.clientsettings.set" ? "Account.ClientSettings.Set"
                                                                  : "Account.ClientSettings.Get",
                             data);
    };
    return ev;
  }

  // The game account's client settings asked for over GMCP: the reply's event package, or
  // "Account.Error" with the method and the message.
  void answerClientSettings(const char* method, const nlohmann::json& data) {
    // Data that is not an object is replaced by an empty object before the request is made.
    const api::Reply reply = api::clientSettingsRequest(game_, session_.get(), method,
                                                        data.is_object() ? data : nlohmann::json::object());
    if (!reply.ok) {
      const nlohmann::json error{{"method", method}, {"message", reply.error}};
      protocol_.sendGmcp("Account.Error", &error);
      return;
    }
    // Each event of the reply goes out as its own GMCP message, without the gmcp_.wants() check
    // used by sendPackage.
    for (const nlohmann::json& event : reply.data["events"]) protocol_.sendGmcp(event["package"].get<std::string>(), &event["data"]);
  }

  void read() {
    // Only one read is outstanding at a time; the next starts only after the protocol has
    // processed these bytes and the connection is still open.
    socket_.async_read_some(asio::buffer(readBuffer_), [self = shared_from_this()](error_code ec, std::size_t n) {
      if (ec) return self->finish();
      if (self->finished_) return;
      // Any received bytes count as activity for the idle timer, even pure negotiation.
      self->lastInput_ = std::chrono::steady_clock::now();
      self->protocol_.receive(std::string_view(self->readBuffer_.data(), n));
      if (!self->finished_) self->read();
    });
  }

  // One timer watches for silence: the limit is short before login and long
  // while playing; it is checked against the time of the last input.
  void armIdleTimer() {
    const bool playing = session_->stage() == game::Session::Stage::Playing;
    // The deadline counts from lastInput_, not from now, so re-arming after input does not grant a
    // fresh full period.
    timer_.expires_at(lastInput_ + (playing ? limits_.idleTimeout : limits_.loginTimeout));
    timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->closing_ || self->finished_) return;
      const bool playing = self->session_->stage() == game::Session::Stage::Playing;
      const auto limit = playing ? self->limits_.idleTimeout : self->limits_.loginTimeout;
      // If input arrived since arming, the timer re-arms for lastInput_ plus the limit instead of
      // disconnecting. The limit is chosen again because the stage may have moved on to Playing.
      if (std::chrono::steady_clock::now() < self->lastInput_ + limit) return self->armIdleTimer();
      self->log_.info("idle timeout: " + self->peer_);
      self->session_->kick("\r\nYou have been idle too long. Goodbye.\r\n");
    });
  }

  void enqueue(std::string bytes) {
    // After a drop, all further output is ignored, as is empty output.
    if (finished_ || dropped_ || bytes.empty()) return;
    // The limit covers queued and in-flight bytes, since queuedBytes_ only falls when a write
    // completes.
    if (queuedBytes_ + bytes.size() > limits_.maxOutputBytes) {
      log_.info("output limit reached, dropping " + peer_);
      // Output is produced while the game walks its characters; ending the
      // session from here would change that list under its feet, so the
      // connection ends from its own handler instead.
      dropped_ = closing_ = true;
      queue_.clear();
      asio::post(socket_.get_executor(), [self = shared_from_this()] { self->finish(); });
      return;
    }
    queuedBytes_ += bytes.size();
    queue_.push_back(std::move(bytes));
    if (!writing_) write();
  }

  // The whole queue moves into inFlight_ and goes out in one gather write. inFlight_ keeps those
  // strings alive until the handler runs, while queue_ collects new output.
  void write() {
    writing_ = true;
    inFlight_.clear();
    std::swap(inFlight_, queue_);
    buffers_.clear();
    for (const std::string& s : inFlight_) buffers_.push_back(asio::buffer(s));
    asio::async_write(socket_, buffers_, [self = shared_from_this()](error_code ec, std::size_t n) {
      self->writing_ = false;
      // Clamped so the unsigned count cannot wrap below zero.
      self->queuedBytes_ -= std::min(self->queuedBytes_, n);
      self->inFlight_.clear();
      if (ec) return self->finish();
      if (self->finished_) return;
      self->session_->outputWritten();  // may queue more output, or even close
      // outputWritten may already have started a new write through enqueue, or ended the
      // connection; either way this handler stops.
      if (self->finished_ || self->writing_) return;
      if (!self->queue_.empty()) return self->write();
      // A close requested while a write was running completes here once the queue is empty.
      if (self->closing_) self->finish();
    });
  }

  // Closes the socket and ends the session; safe to call more than once.
  void finish() {
    if (finished_) return;
    finished_ = true;
    error_code ec;
    // Cancelling the timer makes any pending wait handler see an error and return.
    timer_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    queue_.clear();
    log_.info("disconnect: " + peer_);
    session_->linkClosed();
    registry_.remove(registryId_);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  game::Game& game_;
  net::ConnectionRegistry& registry_;
  const Log& log_;
  net::Limits limits_;
  TelnetProtocol protocol_;
  GmcpClient gmcp_;
  std::shared_ptr<game::Session> session_;
  std::string peer_;
  std::uint64_t registryId_ = 0;
  std::array<char, 4096> readBuffer_{};
  std::deque<std::string> queue_;
  std::deque<std::string> inFlight_;
  std::vector<asio::const_buffer> buffers_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool finished_ = false;
  bool dropped_ = false;
  bool atPrompt_ = false;
  std::chrono::steady_clock::time_point lastInput_ = std::chrono::steady_clock::now();
};

}  // namespace

TelnetServer::TelnetServer(asio::io_context& ioc, game::Game& game, net::ConnectionRegistry& registry, const Log& log,
                           net::Limits limits)
    : game_(game),
      registry_(registry),
      log_(log),
      limits_(limits),
      listener_(ioc, log, "telnet", [this](tcp::socket socket) { accepted(std::move(socket)); }) {}

void TelnetServer::listen(const tcp::endpoint& endpoint) { listener_.listen(endpoint); }

void TelnetServer::accepted(tcp::socket socket) {
  // Over the limit, a short notice is written synchronously and the socket is closed without
  // starting a session; errors are ignored.
  if (registry_.size() >= limits_.maxConnections) {
    static constexpr std::string_view kBusy = "The engine has too many connections; please try again later.\r\n";
    error_code ignored;
    asio::write(socket, asio::buffer(kBusy), ignored);
    socket.close(ignored);
    return;
  }
  // The shared_ptr from make_shared goes out of scope here; the handlers started in start() hold
  // their own copies and keep the connection alive.
  std::make_shared<TelnetConnection>(std::move(socket), game_, registry_, log_, limits_)->start();
}

}  // namespace kestrel::engine::telnet
