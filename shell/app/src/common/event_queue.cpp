/*
 * Each push appends under one mutex and reports whether a drain must be scheduled; takeAll swaps
 * the whole queue out and clears that pending flag.
 */
#include "event_queue.h"

namespace kestrel::shell::app {

bool OrderedEventQueue::push(QueuedEvent event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  if (drainPending_) return false;
  drainPending_ = true;
  return true;
}

std::deque<QueuedEvent> OrderedEventQueue::takeAll() {
  std::lock_guard lock(mutex_);
  std::deque<QueuedEvent> out;
  out.swap(events_);
  // Cleared under the same lock as the swap, so the first push after this call returns true and
  // schedules a new drain.
  drainPending_ = false;
  return out;
}

}  // namespace kestrel::shell::app
