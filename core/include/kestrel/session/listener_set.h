// A set of listeners called synchronously in registration order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrel::session {

// Removes the listener it was returned for; harmless when called again or after the
// set is gone.
using Remover = std::function<void()>;

template <typename... Args>
class ListenerSet {
 public:
  using Listener = std::function<void(Args...)>;

  Remover add(Listener listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
    entries_->push_back(entry);
    std::weak_ptr<Entries> weakEntries = entries_;
    std::weak_ptr<Entry> weakEntry = entry;
    return [weakEntries, weakEntry] {
      auto entries = weakEntries.lock();
      auto target = weakEntry.lock();
      if (!entries || !target || !target->active) return;
      target->active = false;
      std::erase(*entries, target);
    };
  }

  // Calls every listener registered when the call starts, skipping those removed
  // meanwhile by an earlier listener.
  void call(Args... args) const {
    const Entries snapshot = *entries_;
    for (const auto& entry : snapshot) {
      if (entry->active) entry->listener(args...);
    }
  }

  void clear() {
    for (auto& entry : *entries_) entry->active = false;
    entries_->clear();
  }

  std::size_t size() const { return entries_->size(); }

 private:
  struct Entry {
    Listener listener;
    bool active;
  };
  using Entries = std::vector<std::shared_ptr<Entry>>;
  std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

}  // namespace kestrel::session
