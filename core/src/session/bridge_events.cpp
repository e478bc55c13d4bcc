/*
 * Routes backend network events to per-id handlers. The first add subscribes once to the three
 * network events on the host. A remove that leaves no routes unsubscribes, and the destructor
 * unsubscribes any that remain.
 */
#include "kestrel/session/bridge_events.h"

namespace kestrel::session {

BridgeEvents::~BridgeEvents() {
  for (Host::ListenerId id : subscriptions_) host_.unlisten(id);
}

void BridgeEvents::add(const std::string& id, Route route) {
  routes_.insert_or_assign(id, std::move(route));
  // Later adds only insert or replace a route, because the subscriptions already exist.
  if (!subscriptions_.empty()) return;
  for (const char* event : {"net-open", "net-data", "net-close"}) {
    // Each listener captures this, which is why the destructor must unlisten every id.
    subscriptions_.push_back(host_.listen(event, [this, event](const BackendEvent& payload) { dispatch(event, payload); }));
  }
}

void BridgeEvents::remove(const std::string& id) {
  if (auto it = routes_.find(id); it != routes_.end()) routes_.erase(it);
  if (!routes_.empty()) return;
  std::vector<Host::ListenerId> subscriptions;
  // The list is emptied before unlisten runs, so an add made meanwhile finds no subscriptions and
  // subscribes afresh.
  subscriptions.swap(subscriptions_);
  for (Host::ListenerId listener : subscriptions) host_.unlisten(listener);
}

void BridgeEvents::dispatch(const std::string& event, const BackendEvent& payload) {
  auto it = routes_.find(payload.id);
  if (it == routes_.end()) return;
  // A copy: the handler may remove its own route.
  const Route route = it->second;
  if (event == "net-open") {
    if (route.open) route.open();
  } else if (event == "net-data") {
    if (route.data) route.data(payload.bytes);
  } else if (route.close) {
    route.close(payload.reason);
  }
}

}  // namespace kestrel::session
