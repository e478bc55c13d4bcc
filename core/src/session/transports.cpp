/*
 * Builds the three kinds of connection a session can use and hands each one out behind the
 * Transport interface. Direct and development targets get a WebSocket. Telnet gets the desktop
 * bridge in desktop mode, and otherwise a stub that only reports its closure. Each open function
 * constructs the object with make_shared before calling start, because start calls weak_from_this,
 * which needs a shared owner to exist already. Host callbacks hold only weak pointers, so a
 * transport its owner has released stops forwarding events; the bridge and WebSocket transports
 * use closed_ so their close handler runs at most once.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/platform/host.h"
#include "kestrel/session/bridge_events.h"
#include "kestrel/session/transport.h"

namespace kestrel::session {

namespace {

// The desktop shell's local Telnet bridge, one connection id per transport.
class BridgeTransport final : public Transport, public std::enable_shared_from_this<BridgeTransport> {
 public:
  BridgeTransport(std::shared_ptr<BridgeEvents> events, std::string id, TransportHandlers handlers)
      : events_(std::move(events)), host_(events_->host()), id_(std::move(id)), handlers_(std::move(handlers)) {}

  // A transport let go of without its closure closes its connection: at once when it
  // is open, or as soon as a net_connect still in flight succeeds.
  ~BridgeTransport() override {
    removeSubscriptions();
    if (!closed_ && !closeRequested_ && !connecting_) requestClose();
  }

  void start() {
    // Every route callback locks this weak pointer; once the owner drops the transport, bridge
    // events for this id are ignored.
    std::weak_ptr<BridgeTransport> weak = weak_from_this();
    BridgeEvents::Route route;
    route.open = [weak] {
      auto self = weak.lock();
      if (self && !self->closed_ && self->handlers_.open) self->handlers_.open();
    };
    route.data = [weak](const Bytes& bytes) {
      auto self = weak.lock();
      if (self && !self->closed_ && self->handlers_.data) self->handlers_.data(bytes);
    };
    // A close event is not filtered by closed_ here because finish already returns early on a
    // second closure.
    route.close = [weak](const std::string& reason) {
      if (auto self = weak.lock()) self->finish(reason);
    };
    events_->add(id_, std::move(route));
    routed_ = true;
    // The route is in place: only now may the bridge start talking.
    connecting_ = true;
    // The callback captures the host and a copy of the id, so it can still send net_close after
    // this object is gone. A connect that succeeds after its transport was destroyed is closed at
    // once; this pairs with the destructor, which skips requestClose while connecting_ is set.
    host_.invoke("net_connect", Json{{"id", id_}}, [weak, &host = host_, id = id_](bool ok, const Json&,
                                                                                 const std::string& error) {
      auto self = weak.lock();
      if (!self) {
        if (ok) host.invoke("net_close", Json{{"id", id}}, [](bool, const Json&, const std::string&) {});
        return;
      }
      // Cleared before anything else, so a close() made after this answer calls requestClose
      // directly instead of waiting.
      self->connecting_ = false;
      if (!ok) {
        self->finish(error);
      } else if (self->closeRequested_) {
        self->requestClose();
      }
    });
  }

  void send(const Bytes& bytes) override {
    // Sends after closure are dropped. While net_connect is still pending, sends are passed on to
    // the host unchanged.
    if (closed_) return;
    host_.invoke("net_send", Json{{"id", id_}, {"bytes", bytes}}, [](bool, const Json&, const std::string&) {});
  }

  void close() override {
    if (closed_ || closeRequested_) return;
    closeRequested_ = true;
    // A close while net_connect is in flight waits for its answer: closing earlier
    // would find no connection, and the one that opens afterwards would stay open.
    if (!connecting_) requestClose();
  }

 private:
  void requestClose() {
    // The bridge answers with a net-close event, which reports the closure.
    host_.invoke("net_close", Json{{"id", id_}}, [](bool, const Json&, const std::string&) {});
  }

  // Closure is reported only once. The route is removed before the handler runs, so the bridge
  // delivers no more data or open events to these handlers.
  void finish(const std::string& reason) {
    if (closed_) return;
    closed_ = true;
    removeSubscriptions();
    if (handlers_.close) handlers_.close(reason);
  }

  void removeSubscriptions() {
    // routed_ keeps the destructor from removing a route that finish already removed.
    if (routed_) events_->remove(id_);
    routed_ = false;
  }

  std::shared_ptr<BridgeEvents> events_;
  Host& host_;
  std::string id_;
  TransportHandlers handlers_;
  bool routed_ = false;
  bool connecting_ = false;
  bool closeRequested_ = false;
  bool closed_ = false;
};

// "telnet" outside the desktop app: nothing to connect to; reports its closure as
// soon as the caller has returned.
class BrowserTelnetTransport final : public Transport,
                                     public std::enable_shared_from_this<BrowserTelnetTransport> {
 public:
  BrowserTelnetTransport(Host& host, TransportHandlers handlers) : host_(host), handlers_(std::move(handlers)) {}

  ~BrowserTelnetTransport() override {
    // A timer that has not fired yet is cancelled, so nothing stays scheduled for a released
    // transport.
    if (timer_) host_.clearTimer(*timer_);
  }

  void start() {
    std::weak_ptr<BrowserTelnetTransport> weak = weak_from_this();
    timer_ = host_.setTimer(0, [weak] {
      auto self = weak.lock();
      if (!self) return;
      // The id is cleared before the handler runs, so the destructor does not clear a timer that
      // has already fired.
      self->timer_.reset();
      if (self->handlers_.close) self->handlers_.close(kTelnetNeedsDesktop);
    });
  }

  void send(const Bytes&) override {}
  void close() override {}

 private:
  Host& host_;
  TransportHandlers handlers_;
  std::optional<Host::TimerId> timer_;
};

class WebSocketTransport final : public Transport, public std::enable_shared_from_this<WebSocketTransport> {
 public:
  WebSocketTransport(Host& host, TransportHandlers handlers) : host_(host), handlers_(std::move(handlers)) {}

  ~WebSocketTransport() override {
    // The socket is closed on release only if it has not closed yet and no close is already on its
    // way.
    if (socket_ && !closed_ && !closeRequested_) host_.wsClose(*socket_);
  }

  void start(const std::string& url) {
    std::weak_ptr<WebSocketTransport> weak = weak_from_this();
    Host::WebSocketHandlers h;
    h.open = [weak] {
      auto self = weak.lock();
      if (!self || self->closed_) return;
      self->open_ = true;
      if (self->handlers_.open) self->handlers_.open();
    };
    h.message = [weak](const Bytes& bytes) {
      auto self = weak.lock();
      if (!self || self->closed_) return;
      if (self->handlers_.data) self->handlers_.data(bytes);
    };
    h.close = [weak](int, const std::string& reason, bool wasClean) {
      auto self = weak.lock();
      if (!self || self->closed_) return;
      // Both flags are set before the handler runs, so a close() or send() made from inside the
      // handler does nothing.
      self->closed_ = true;
      self->open_ = false;
      // A non-empty reason is passed through as given. An empty reason becomes "disconnected"
      // after a clean close, and "could not reach the game server" after an unclean one, such as a
      // failed connection attempt.
      const std::string why = !reason.empty() ? reason
                              : wasClean     ? "disconnected"
                                             : "could not reach the game server";
      if (self->handlers_.close) self->handlers_.close(why);
    };
    socket_ = host_.wsOpen(url, std::move(h));
  }

  void send(const Bytes& bytes) override {
    // Data sent before the open event, or after closure, is dropped rather than queued.
    if (open_) host_.wsSend(*socket_, bytes, false);
  }

  void sendText(const std::string& text) override {
    if (open_) host_.wsSend(*socket_, Bytes(text.begin(), text.end()), true);
  }

  void close() override {
    // A close before start has opened a socket, or a repeated close, does nothing. closed_ is set
    // only later, by the socket's close event, which is what reports the closure.
    if (closed_ || closeRequested_ || !socket_) return;
    closeRequested_ = true;
    host_.wsClose(*socket_);
  }

 private:
  Host& host_;
  TransportHandlers handlers_;
  std::optional<Host::SocketId> socket_;
  bool open_ = false;
  bool closeRequested_ = false;
  bool closed_ = false;
};

}  // namespace

std::shared_ptr<Transport> openBridgeTransport(std::shared_ptr<BridgeEvents> events, std::string connectionId,
                                               TransportHandlers handlers) {
  auto t = std::make_shared<BridgeTransport>(std::move(events), std::move(connectionId), std::move(handlers));
  t->start();
  return t;
}

std::shared_ptr<Transport> openBrowserTelnetTransport(Host& host, TransportHandlers handlers) {
  auto t = std::make_shared<BrowserTelnetTransport>(host, std::move(handlers));
  t->start();
  return t;
}

std::shared_ptr<Transport> openWebSocketTransport(Host& host, const std::string& url, TransportHandlers handlers) {
  auto t = std::make_shared<WebSocketTransport>(host, std::move(handlers));
  t->start(url);
  return t;
}

HostTransportFactory::HostTransportFactory(Host& host, Endpoints endpoints)
    : host_(host), endpoints_(std::move(endpoints)), bridgeEvents_(std::make_shared<BridgeEvents>(host)) {}

std::shared_ptr<Transport> HostTransportFactory::open(Target target, TransportHandlers handlers) {
  // Direct and development go over a WebSocket to the URL from the endpoints.
  if (target != Target::Telnet) return openWebSocketTransport(host_, endpoints_.urlFor(target), std::move(handlers));
  if (!host_.desktopMode()) return openBrowserTelnetTransport(host_, std::move(handlers));
  const auto ms = static_cast<long long>(host_.now());
  // The id joins a per-factory counter with the host clock, for example "local-2-12345" for
  // counter 2 at 12345 ms. The counter keeps ids from one factory distinct even within the same
  // millisecond.
  std::string id = "local-" + std::to_string(nextBridgeConnection_++) + "-" + std::to_string(ms);
  return openBridgeTransport(bridgeEvents_, std::move(id), std::move(handlers));
}

}  // namespace kestrel::session
