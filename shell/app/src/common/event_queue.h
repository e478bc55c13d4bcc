// Events on their way from any thread to the windows, kept in emission order.
// Producers push; when a push finds no drain pending, the producer schedules
// one on the UI loop, which takes everything queued so far in one go.
#pragma once

#include <deque>
#include <mutex>
#include <string>

namespace kestrel::shell::app {

struct QueuedEvent {
  std::string name;
  std::string payloadJson;
};

class OrderedEventQueue {
 public:
  // Appends the event. Returns true when the caller must schedule a drain
  // (none was pending); false when one is already on its way.
  bool push(QueuedEvent event);

  // Takes every queued event, oldest first, and marks the drain as done.
  std::deque<QueuedEvent> takeAll();

 private:
  std::mutex mutex_;
  std::deque<QueuedEvent> events_;
  bool drainPending_ = false;
};

}  // namespace kestrel::shell::app
