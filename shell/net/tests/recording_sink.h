// An EventSink for tests: records every emit() call in order, can be told to
// fail or to hold up events of one kind, and lets a test wait for events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel/shell/net/base64.h"
#include "kestrel/shell/net/connections.h"
#include "loopback_peer.h"

namespace kestrel::shell::net::testing {

struct Event {
  std::string name;
  nlohmann::json payload;
  bool delivered = true;  // false when the sink answered with an error

  std::string id() const { return payload.at("id").get<std::string>(); }
  std::string reason() const { return payload.at("reason").get<std::string>(); }
  Bytes bytes() const { return base64Decode(payload.at("data").get<std::string>()).value(); }
};

class RecordingSink : public EventSink {
 public:
  enum class Failure { ReturnText, Throw };

  std::optional<std::string> emit(std::string_view event, const nlohmann::json& payload) override {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string name(event);
    std::optional<std::string> answer;
    Failure how = Failure::ReturnText;
    if (auto failure = failures_.find(name); failure != failures_.end()) {
      answer = failure->second.first;
      how = failure->second.second;
    }
    events_.push_back(Event{name, payload, !answer});
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_.contains(name); });
    if (answer && how == Failure::Throw) throw std::runtime_error(*answer);
    return answer;
  }

  // From now on, emitting `event` fails with `text`.
  void failEvent(const std::string& event, const std::string& text, Failure how = Failure::ReturnText) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_[event] = {text, how};
  }
  void stopFailing() {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
  }

  // Emitting `event` records it and then blocks until release().
  void hold(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_[event] = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.clear();
    changed_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<Event> eventsFor(const std::string& id) const {
    std::vector<Event> out;
    for (Event& e : events()) {
      if (e.id() == id) out.push_back(std::move(e));
    }
    return out;
  }

  // Waits until pred(events) holds; false if kPatience passes first.
  bool waitUntil(const std::function<bool(const std::vector<Event>&)>& pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return pred(events_); });
  }
  bool waitForEvents(const std::string& name, const std::string& id, std::size_t count = 1) {
    return waitUntil([&](const std::vector<Event>& events) {
      std::size_t n = 0;
      for (const Event& e : events) n += (e.name == name && e.id() == id);
      return n >= count;
    });
  }
  bool waitForClose(const std::string& id) { return waitForEvents("net-close", id); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::map<std::string, std::pair<std::string, Failure>> failures_;
  std::map<std::string, bool> held_;
};

// The received bytes of all "net-data" events of one connection, in order.
inline Bytes receivedBytes(const std::vector<Event>& events) {
  Bytes out;
  for (const Event& e : events) {
    if (e.name != "net-data") continue;
    Bytes chunk = e.bytes();
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

inline std::size_t countNamed(const std::vector<Event>& events, const std::string& name) {
  std::size_t n = 0;
  for (const Event& e : events) n += (e.name == name);
  return n;
}

}  // namespace kestrel::shell::net::testing
