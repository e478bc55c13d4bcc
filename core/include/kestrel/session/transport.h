// A session's connection to its game, whatever carries it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kestrel/base/json.h"
#include "kestrel/session/target.h"

namespace kestrel {
class Host;
}

namespace kestrel::session {

class BridgeEvents;

// Reports of a transport. They are never called from inside open(), send() or
// close(); close is reported at most once and nothing follows it.
struct TransportHandlers {
  std::function<void()> open;
  std::function<void(const Bytes& bytes)> data;
  std::function<void(const std::string& reason)> close;
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual void send(const Bytes& bytes) = 0;
  // Text frame; only transports that have text frames send it, others drop it.
  virtual void sendText(const std::string& text) { (void)text; }
  // Asks for the closure; the close handler reports it when it has happened.
  virtual void close() = 0;
};

class TransportFactory {
 public:
  virtual ~TransportFactory() = default;
  virtual std::shared_ptr<Transport> open(Target target, TransportHandlers handlers) = 0;
};

// Picks the transport of a target on the given host: the Telnet bridge in desktop
// mode, a transport that closes at once in browser mode, a WebSocket for the two
// direct targets. Numbers bridge connections from 1 on.
class HostTransportFactory final : public TransportFactory {
 public:
  HostTransportFactory(Host& host, Endpoints endpoints);
  std::shared_ptr<Transport> open(Target target, TransportHandlers handlers) override;

 private:
  Host& host_;
  Endpoints endpoints_;
  std::shared_ptr<BridgeEvents> bridgeEvents_;  // shared by every bridge transport
  unsigned nextBridgeConnection_ = 1;
};

inline constexpr const char* kTelnetNeedsDesktop = "Telnet compatibility is available in the desktop app.";

// The transports behind the factory, also usable on their own.
// A bridge connection; its events come through `events`, which it keeps alive.
std::shared_ptr<Transport> openBridgeTransport(std::shared_ptr<BridgeEvents> events, std::string connectionId,
                                               TransportHandlers handlers);
std::shared_ptr<Transport> openBrowserTelnetTransport(Host& host, TransportHandlers handlers);
std::shared_ptr<Transport> openWebSocketTransport(Host& host, const std::string& url, TransportHandlers handlers);

}  // namespace kestrel::session
