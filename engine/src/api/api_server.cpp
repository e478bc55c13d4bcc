/*
 * Serves the engine's HTTP port. Each accepted socket becomes an HttpSession, which reads one
 * request and then upgrades it to a WebSocket ApiConnection, serves a media file or a private
 * builder file, or answers with an error and closes. ApiConnection is the game::Link of one
 * Session: incoming frames become input lines or requests, and all output goes through one queue
 * that is written one message at a time. A single timer serves both the idle timeout and the grace
 * period before a forced close, and finish() is the one place that tears a connection down and
 * tells the session and the registry.
 */
#include "api/api_server.h"

#include <deque>
#include <memory>
#include <optional>

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "builder/builder_requests.h"
#include "game/link.h"
#include "game/session.h"
#include "text/text_util.h"

namespace kestrel::engine::api {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using beast::error_code;

namespace {

constexpr const char* kServerName = "kestrel-engine";

std::string endpointText(const tcp::endpoint& ep) {
  const auto address = ep.address();
  return (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" + std::to_string(ep.port());
}

// One WebSocket client of the JSON interface.
class ApiConnection final : public net::Connection,
                            public game::Link,
                            public std::enable_shared_from_this<ApiConnection> {
 public:
  ApiConnection(beast::tcp_stream stream, game::Game& game, net::ConnectionRegistry& registry, const Log& log,
                net::Limits limits, const RequestRouter& router, std::string peer)
      : ws_(std::move(stream)),
        timer_(ws_.get_executor()),
        registry_(registry),
        log_(log),
        limits_(limits),
        router_(router),
        peer_(std::move(peer)),
        session_(std::make_shared<game::Session>(game, *this)) {}

  void run(http::request<http::string_body> request) {
    // The HTTP read deadline set by HttpSession is cleared here; the WebSocket's own suggested
    // timeouts take over.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
    // A frame larger than the limit fails the read, which ends the connection through finish().
    ws_.read_message_max(limits_.maxMessageBytes);
    ws_.text(true);
    ws_.async_accept(request, [self = shared_from_this()](error_code ec) {
      if (ec) {
        self->log_.info("websocket handshake failed for " + self->peer_ + ": " + ec.message());
        return;
      }
      self->opened();
    });
  }

  // net::Connection
  void shutdown() override {
    // Before the handshake completes the session has not been started, so shutdown does nothing.
    if (opened_) session_->close(net::kShutdownFarewell);
  }
  void abort() override { finish(); }

  // game::Link
  void sendText(std::string_view text) override { enqueue(textMessage(text)); }
  void sendPrompt(std::string_view text) override { enqueue(promptMessage(text, passwordInput_)); }
  void setPasswordInput(bool on) override { passwordInput_ = on; }
  void sendPackage(std::string_view package, const nlohmann::json& data) override {
    enqueue(eventMessage(package, data));
  }
  void disconnect() override {
    if (closing_ || finished_) return;
    closing_ = true;
    // Setting the expiry cancels the pending idle-timer wait, whose handler then sees an error and
    // returns, so only the grace deadline remains; if the close has not ended by then, finish()
    // cuts the socket.
    timer_.expires_after(limits_.closeGrace);
    timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->finish();
    });
    // While a write is in flight the close waits: write()'s completion calls closeSocket() once
    // the queue is empty, so queued farewell text is still sent.
    if (!writing_) closeSocket();
  }
  int width() const override { return 79; }
  bool lineTags() const override {
    const auto it = clientOptions_.find("line_tags");
    return it != clientOptions_.end() && it->is_boolean() && it->get<bool>();
  }
  bool option(std::string_view key, bool fallback) const override {
    const auto it = clientOptions_.find(std::string(key));
    return it != clientOptions_.end() && it->is_boolean() ? it->get<bool>() : fallback;
  }
  bool channelText() const override { return option("channel_text", true); }
  std::size_t unsentBytes() const override { return queuedBytes_; }
  std::string peer() const override { return peer_; }

 private:
  void opened() {
    opened_ = true;
    // Only opened connections are registered, so a failed handshake never counts toward
    // maxConnections and needs no removal.
    registryId_ = registry_.add(weak_from_this());
    log_.info("connect: " + peer_);
    enqueue(helloMessage());
    session_->start();
    armIdleTimer();
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](error_code ec, std::size_t) {
      // Any read error, including the peer closing, ends the connection.
      if (ec) return self->finish();
      if (self->finished_) return;
      self->lastInput_ = std::chrono::steady_clock::now();
      std::string frame = beast::buffers_to_string(self->buffer_.data());
      // The buffer is consumed whole so the next async_read starts empty; each read yields exactly
      // one message.
      self->buffer_.consume(self->buffer_.size());
      // Frames that arrive after disconnect() are read and dropped, which keeps the read loop
      // running until the close completes.
      if (!self->closing_) self->receive(frame, self->ws_.got_text());
      if (!self->finished_) self->read();
    });
  }

  void receive(const std::string& frame, bool isText) {
    if (!isText) {
      enqueue(errorMessage("Messages must be JSON text frames."));
      return;
    }
    const ClientMessage message = parseClientMessage(frame);
    if (const auto* bad = std::get_if<BadMessage>(&message)) {
      enqueue(errorMessage(bad->error));
    } else if (const auto* input = std::get_if<InputMessage>(&message)) {
      // One message normally holds one line; line breaks inside split it.
      const std::string& text = input->line;
      // Splits on CR, LF or CRLF: "look\r\nnorth\n" gives "look" and "north", while "a\n\nb" gives
      // "a", an empty line and "b".
      std::size_t start = 0;
      while (true) {
        const std::size_t end = text.find_first_of("\r\n", start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        session_->receiveLine(text::cleanInputLine(std::string_view(text).substr(start, stop - start)));
        // Stops early when a line made the connection finish, so later lines are not delivered.
        if (end == std::string::npos || finished_) break;
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
        if (start >= text.size()) break;  // a final line break only ends the last line
      }
    } else if (const auto* request = std::get_if<RequestMessage>(&message)) {
      // The context's clientOptions is this connection's own object, so "Client.Options" changes
      // what lineTags() and option() return.
      RequestContext context{clientOptions_, session_.get(), &session_->game()};
      enqueue(router_.handle(*request, context));
    }
  }

  // Same rule as for Telnet: short before login, long while playing,
  // measured from the last message received.
  void armIdleTimer() {
    const bool playing = session_->stage() == game::Session::Stage::Playing;
    // lastInput_ starts at construction, so before any message arrives the deadline counts from
    // when the connection was made.
    timer_.expires_at(lastInput_ + (playing ? limits_.idleTimeout : limits_.loginTimeout));
    timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->closing_ || self->finished_) return;
      const bool playing = self->session_->stage() == game::Session::Stage::Playing;
      const auto limit = playing ? self->limits_.idleTimeout : self->limits_.loginTimeout;
      // Example: loginTimeout 60 s, wait armed for t=60, message received at t=30; at t=60 the
      // check finds 60 < 90 and re-arms for t=90 instead of kicking.
      if (std::chrono::steady_clock::now() < self->lastInput_ + limit) return self->armIdleTimer();
      self->log_.info("idle timeout: " + self->peer_);
      self->session_->kick("You have been idle too long. Goodbye.\r\n");
    });
  }

  void enqueue(const nlohmann::json& message) {
    // Output is discarded silently once the connection is finishing, not yet open, closing its
    // socket, or dropped.
    if (finished_ || !opened_ || closeStarted_ || dropped_) return;
    std::string data = serialize(message);
    // queuedBytes_ counts every message not yet fully written, the one in flight included, so the
    // limit bounds all output held for a slow reader.
    if (queuedBytes_ + data.size() > limits_.maxOutputBytes) {
      log_.info("output limit reached, dropping " + peer_);
      // Not from here: see the Telnet connection.
      dropped_ = closing_ = true;
      // finish() is posted rather than called, so the session's linkClosed() does not run inside
      // the session call that produced this output.
      asio::post(ws_.get_executor(), [self = shared_from_this()] { self->finish(); });
      return;
    }
    queuedBytes_ += data.size();
    queue_.push_back(std::move(data));
    if (!writing_) write();
  }

  void write() {
    writing_ = true;
    // Only one async_write may be outstanding on a WebSocket stream; writing_ stops a second one
    // from starting, and the front string must stay in the queue until this write completes.
    ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->finish();
      if (self->finished_) return;
      self->queuedBytes_ -= self->queue_.front().size();
      self->queue_.pop_front();
      self->session_->outputWritten();  // may queue more output, or even close
      // If outputWritten() started a write through enqueue(), or finished the connection, this
      // handler must not start another one.
      if (self->finished_ || self->writing_) return;
      if (!self->queue_.empty()) return self->write();
      if (self->closing_) self->closeSocket();
    });
  }

  void closeSocket() {
    if (closeStarted_ || finished_) return;
    // The result of the close handshake is ignored: finish() runs on success and on error alike.
    closeStarted_ = true;
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) { self->finish(); });
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    // Cancelling the timer makes its pending handler see an error and return without touching the
    // closed connection.
    timer_.cancel();
    error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).close();
    // The session and the registry hear of the close only for connections that completed the
    // handshake, since opened() is where they were joined.
    if (opened_) {
      log_.info("disconnect: " + peer_);
      session_->linkClosed();
      registry_.remove(registryId_);
    }
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  net::ConnectionRegistry& registry_;
  const Log& log_;
  net::Limits limits_;
  const RequestRouter& router_;
  std::string peer_;
  std::shared_ptr<game::Session> session_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  nlohmann::json clientOptions_ = nlohmann::json::object();
  std::uint64_t registryId_ = 0;
  bool opened_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeStarted_ = false;
  bool finished_ = false;
  bool dropped_ = false;
  bool passwordInput_ = false;
  std::chrono::steady_clock::time_point lastInput_ = std::chrono::steady_clock::now();
};

// Reads the first HTTP request of a connection: a WebSocket upgrade on the
// session path becomes an ApiConnection, a GET of a known media file
// gets the file, anything else gets an error page.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, game::Game& game, net::ConnectionRegistry& registry, const Log& log,
              net::Limits limits, const RequestRouter& router, const MediaFiles& media, builder::BuilderDesk& builder)
      : stream_(std::move(socket)),
        game_(game),
        registry_(registry),
        log_(log),
        limits_(limits),
        router_(router),
        media_(media),
        builder_(builder) {
    error_code ec;
    const auto remote = stream_.socket().remote_endpoint(ec);
    peer_ = "api " + (ec ? std::string("?") : endpointText(remote));
  }

  void run() {
    parser_.emplace();
    // The 8 KiB header and body limits and the 30-second deadline bound what a client that has not
    // logged in can make this session hold.
    parser_->header_limit(8 * 1024);
    parser_->body_limit(8 * 1024);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->close();
      self->handle();
    });
  }

 private:
  void handle() {
    http::request<http::string_body> request = parser_->release();
    std::string_view target(request.target().data(), request.target().size());
    // The query string is dropped before matching, so "/api/v1/session?x=1" still reaches the
    // session endpoint.
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == kSessionPath && websocket::is_upgrade(request)) {
      // The stream is moved into the new connection; this HttpSession is released once the read
      // handler returns.
      std::make_shared<ApiConnection>(std::move(stream_), game_, registry_, log_, limits_, router_, peer_)
          ->run(std::move(request));
      return;
    }
    // A plain request on the session path gets 426 with an "Upgrade: websocket" header instead of
    // 404.
    if (path == kSessionPath) return respond(http::status::upgrade_required, "This endpoint speaks WebSocket only.\n", request);
    if (request.method() == http::verb::get && path.substr(0, kMediaPath.size()) == kMediaPath) {
      // Only names of the fixed table: nothing else under the path, no folders, no escapes.
      if (const MediaFiles::File* file = media_.find(path.substr(kMediaPath.size()))) {
        return respond(http::status::ok, file->bytes, request, file->contentType);
      }
    }
    if (request.method() == http::verb::get && path.substr(0, builder::kPrivatePath.size()) == builder::kPrivatePath)
      return respondPrivate(path.substr(builder::kPrivatePath.size()), request);
    respond(http::status::not_found, "Not found.\n", request);
  }

  // /private/<pass>/<file>: the same 404 for a wrong pass and a wrong file,
  // never stored by caches, readable by pages of the client's own origins.
  void respondPrivate(std::string_view rest, const http::request<http::string_body>& request) {
    // The rest is split at its first slash into pass and file name; without a slash there is no
    // lookup and the answer is 404.
    const std::size_t slash = rest.find('/');
    std::optional<std::string> body;
    if (slash != std::string_view::npos) body = builder_.privateFile(rest.substr(0, slash), rest.substr(slash + 1));
    response_.set(http::field::cache_control, "no-store");
    response_.set(http::field::vary, "Origin");
    const auto origin = request.find(http::field::origin);
    if (origin != request.end()) {
      const std::string_view value(origin->value().data(), origin->value().size());
      // The Origin is echoed only when the builder desk allows it; other origins get no CORS
      // header, and browsers then deny the page access.
      if (builder_.originAllowed(value)) response_.set(http::field::access_control_allow_origin, value);
    }
    if (!body) return respond(http::status::not_found, "Not found.\n", request);
    respond(http::status::ok, std::move(*body), request, "application/json; charset=utf-8");
  }

  void respond(http::status status, std::string body, const http::request<http::string_body>& request,
               std::string_view contentType = "text/plain; charset=utf-8") {
    response_.result(status);
    response_.version(request.version());
    response_.set(http::field::server, kServerName);
    response_.set(http::field::content_type, contentType);
    if (status == http::status::upgrade_required) response_.set(http::field::upgrade, "websocket");
    // 200 responses default to an hour of caching unless a Cache-Control header was already set,
    // as respondPrivate does with no-store.
    if (status == http::status::ok && response_.find(http::field::cache_control) == response_.end())
      response_.set(http::field::cache_control, "max-age=3600");
    // Each connection answers exactly one request, and the socket is closed after the write
    // whatever its outcome.
    response_.keep_alive(false);
    response_.body() = std::move(body);
    response_.prepare_payload();
    http::async_write(stream_, response_, [self = shared_from_this()](error_code, std::size_t) { self->close(); });
  }

  void close() {
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  game::Game& game_;
  net::ConnectionRegistry& registry_;
  const Log& log_;
  net::Limits limits_;
  const RequestRouter& router_;
  const MediaFiles& media_;
  builder::BuilderDesk& builder_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
};

}  // namespace

ApiServer::ApiServer(asio::io_context& ioc, game::Game& game, net::ConnectionRegistry& registry, const Log& log,
                     net::Limits limits, const MediaFiles& media, builder::BuilderDesk& builder)
    : game_(game),
      registry_(registry),
      log_(log),
      limits_(limits),
      router_(withGameMethods(RequestRouter::standard())),
      media_(media),
      builder_(builder),
      listener_(ioc, log, "api", [this](tcp::socket socket) { accepted(std::move(socket)); }) {
  // The router is completed here, before listen() can accept any connection that reads it through
  // a const reference.
  builder_.addTo(router_);
}

void ApiServer::listen(const tcp::endpoint& endpoint) { listener_.listen(endpoint); }

void ApiServer::accepted(tcp::socket socket) {
  // ApiConnections enter the registry only after their handshake, so sockets still in HTTP
  // handling are not counted; at the limit a new socket is closed without any response.
  if (registry_.size() >= limits_.maxConnections) {
    error_code ignored;
    socket.close(ignored);
    return;
  }
  std::make_shared<HttpSession>(std::move(socket), game_, registry_, log_, limits_, router_, media_, builder_)->run();
}

}  // namespace kestrel::engine::api
