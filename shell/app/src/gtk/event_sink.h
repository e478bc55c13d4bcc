// Carries the Telnet bridge's events from whichever thread emits them onto the
// GTK main loop, in emission order, and hands them to a delivery function that
// runs on the main loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/event_queue.h"
#include "kestrel/shell/net/connections.h"

namespace kestrel::shell::app {

class MainLoopEventSink final : public net::EventSink {
 public:
  using Deliver = std::function<void(const QueuedEvent&)>;

  // deliver runs on the GTK main loop for every event, oldest first.
  explicit MainLoopEventSink(Deliver deliver);
  ~MainLoopEventSink() override;

  // Safe from any thread, also after the main loop has ended (the bridge's
  // reader threads may outlive it): events emitted after close() are refused.
  std::optional<std::string> emit(std::string_view event, const nlohmann::json& payload) override;

  // Called on the main loop when the shell shuts down; nothing is delivered
  // afterwards.
  void close();

 private:
  struct Channel {
    OrderedEventQueue queue;
    Deliver deliver;
    std::atomic<bool> open{true};
  };
  static int drain(void* channel);

  std::shared_ptr<Channel> channel_;
};

}  // namespace kestrel::shell::app
