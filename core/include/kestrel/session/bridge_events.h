// The desktop bridge's connection events ("net-open", "net-data", "net-close") for
// every bridge connection of one core: one subscription per event, each event handed
// to the connection its id names. With several Telnet characters, a chunk of game
// text is then taken from the host once, not once per connection.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/platform/host.h"

namespace kestrel::session {

class BridgeEvents {
 public:
  struct Route {
    std::function<void()> open;
    std::function<void(const Bytes& bytes)> data;
    std::function<void(const std::string& reason)> close;
  };

  explicit BridgeEvents(Host& host) : host_(host) {}
  ~BridgeEvents();
  BridgeEvents(const BridgeEvents&) = delete;
  BridgeEvents& operator=(const BridgeEvents&) = delete;

  Host& host() const { return host_; }

  // Routes the events of connection `id`; subscribes to the three events with the
  // first route, in the order open, data, close.
  void add(const std::string& id, Route route);
  // Stops routing `id`; the subscriptions end with the last route.
  void remove(const std::string& id);
  std::size_t routes() const { return routes_.size(); }

 private:
  void dispatch(const std::string& event, const BackendEvent& payload);

  Host& host_;
  std::map<std::string, Route, std::less<>> routes_;
  std::vector<Host::ListenerId> subscriptions_;
};

}  // namespace kestrel::session
