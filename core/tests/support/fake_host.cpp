/*
 * Implements a test host that records each request instead of performing it and lets the test
 * drive the replies. Timers sit in an id-keyed map until advance() moves the fake clock.
 * Invocations and uncached HTTP requests wait in vectors until answer() or answerHttp() is called,
 * and WebSocket handlers run only from the server* calls. Served pages, HTTP failures and cache
 * reads reply through zero-delay timers, so they arrive on the next advance() and never inside the
 * call that asked.
 */
#include "support/fake_host.h"

#include <algorithm>
#include <stdexcept>

namespace kestrel::testing {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Ids start at 1 and only increase, so erasing an id that has already fired or been cleared
// changes nothing.
Host::TimerId FakeHost::setTimer(double ms, std::function<void()> callback) {
  const TimerId id = nextTimer_++;
  timers_[id] = Timer{now_ + ms, std::move(callback)};
  return id;
}

void FakeHost::clearTimer(TimerId id) { timers_.erase(id); }

// Each pass rescans for the earliest timer due by until, because a callback may add or clear
// timers. A timer set within the window therefore fires in the same call. On equal due times, the
// lowest id goes first, since only a strictly earlier time replaces the pick. For example, timers
// due at now+5 and now+10 under advance(20) fire in that order.
void FakeHost::advance(double ms) {
  const double until = now_ + ms;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= until && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) break;
    // max keeps the clock from running backwards if a timer was set with a negative delay.
    now_ = std::max(now_, next->second.due);
    // The callback is moved out and its entry erased before it runs, so the callback can clear its
    // own id or set new timers safely.
    auto callback = std::move(next->second.callback);
    timers_.erase(next);
    callback();
  }
  now_ = until;
}

// The completion is only stored; nothing runs until answer() is called for this command.
void FakeHost::invoke(const std::string& command, const Json& args, InvokeCompletion done) {
  calls.push_back("invoke " + command);
  invocations.push_back(Invocation{command, args, std::move(done), false});
}

// The pointers refer into invocations and are valid only until that vector grows.
std::vector<const FakeHost::Invocation*> FakeHost::invocationsOf(const std::string& command) const {
  std::vector<const Invocation*> out;
  for (const auto& inv : invocations) {
    if (inv.command == command) out.push_back(&inv);
  }
  return out;
}

// Scanning by index makes the first unanswered match the oldest. If none is pending, a logic_error
// is thrown.
void FakeHost::answer(const std::string& command, bool ok, const Json& result, const std::string& error) {
  for (std::size_t i = 0; i < invocations.size(); ++i) {
    if (invocations[i].command != command || invocations[i].answered) continue;
    invocations[i].answered = true;
    auto done = invocations[i].done;  // the vector may grow while it runs
    done(ok, result, error);
    return;
  }
  throw std::logic_error("no unanswered invocation of " + command);
}

Host::ListenerId FakeHost::listen(const std::string& event, EventCallback callback) {
  calls.push_back("listen " + event);
  const ListenerId id = nextListener_++;
  listeners_[id] = Listener{event, std::move(callback)};
  return id;
}

void FakeHost::unlisten(ListenerId id) {
  auto it = listeners_.find(id);
  if (it == listeners_.end()) return;
  calls.push_back("unlisten " + it->second.event);
  listeners_.erase(it);
}

// Ids are collected first, so listeners added during delivery are not called this time. Each
// callback is copied, so an unlisten inside it does not destroy the function that is running.
void FakeHost::fire(const std::string& event, const BackendEvent& payload) {
  std::vector<ListenerId> ids;
  for (const auto& [id, l] : listeners_) {
    if (l.event == event) ids.push_back(id);
  }
  for (ListenerId id : ids) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;  // removed by an earlier listener
    auto callback = it->second.callback;
    callback(payload);
  }
}

std::size_t FakeHost::listenerCount(const std::string& event) const {
  std::size_t n = 0;
  for (const auto& [id, l] : listeners_) n += l.event == event;
  return n;
}

// The socket id is its index in sockets, and entries are never removed.
Host::SocketId FakeHost::wsOpen(const std::string& url, WebSocketHandlers handlers) {
  calls.push_back("wsOpen " + url);
  sockets.push_back(Socket{url, std::move(handlers), {}, false});
  return static_cast<SocketId>(sockets.size() - 1);
}

void FakeHost::wsSend(SocketId socket, const Bytes& bytes, bool isText) {
  sockets.at(socket).sent.emplace_back(bytes, isText);
}

void FakeHost::wsClose(SocketId socket) { sockets.at(socket).closeRequested = true; }

// The handler is copied out first because opening another socket inside it can reallocate sockets.
void FakeHost::serverOpen(SocketId socket) {
  auto h = sockets.at(socket).handlers.open;
  h();
}

void FakeHost::serverMessage(SocketId socket, const Bytes& bytes) {
  auto h = sockets.at(socket).handlers.message;
  h(bytes);
}

void FakeHost::serverClose(SocketId socket, int code, const std::string& reason, bool wasClean) {
  auto h = sockets.at(socket).handlers.close;
  h(code, reason, wasClean);
}

std::optional<std::string> FakeHost::storageGet(std::string_view key) {
  auto it = storage.find(key);
  if (it == storage.end()) return std::nullopt;
  return it->second;
}

bool FakeHost::storageSet(std::string_view key, std::string_view value) {
  if (failStorageWrites) return false;
  storage.insert_or_assign(std::string(key), std::string(value));
  return true;
}

void FakeHost::storageRemove(std::string_view key) {
  if (auto it = storage.find(key); it != storage.end()) storage.erase(it);
}

// httpFails takes precedence over a served page and answers with status 0 and empty text.
void FakeHost::httpGet(const std::string& url, HttpDone done) {
  calls.push_back("httpGet " + url);
  if (httpFails) {
    setTimer(0, [done = std::move(done)] { done(0, {}); });
  } else if (auto it = httpPages.find(url); it != httpPages.end()) {
    setTimer(0, [done = std::move(done), text = it->second] { done(200, text); });
  } else {
    httpRequests.push_back({url, std::move(done)});
  }
}

// Serves the oldest pending request and does nothing when none is pending. The request is removed
// before done runs, so done may start new requests.
void FakeHost::answerHttp(int status, const std::string& text) {
  if (httpRequests.empty()) return;
  auto request = std::move(httpRequests.front());
  httpRequests.erase(httpRequests.begin());
  request.done(status, text);
}

// The text is captured at call time, so a cachePut made before the next advance() does not change
// this answer. A miss answers with an empty optional.
void FakeHost::cacheGet(const std::string& key, CacheDone done) {
  std::optional<std::string> text;
  if (auto it = cache.find(key); it != cache.end()) text = it->second;
  setTimer(0, [done = std::move(done), text = std::move(text)] { done(text); });
}

}  // namespace kestrel::testing
