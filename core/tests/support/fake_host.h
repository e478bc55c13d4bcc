// A host for tests: a fake clock with timers that fire only when the test advances
// it, backend commands that stay pending until the test answers them, backend events
// and WebSocket reports that the test sends, and a log of what the core asked for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/platform/host.h"

namespace kestrel::testing {

class FakeHost final : public Host {
 public:
  struct Invocation {
    std::string command;
    Json args;
    InvokeCompletion done;
    bool answered = false;
  };
  struct Socket {
    std::string url;
    WebSocketHandlers handlers;
    std::vector<std::pair<Bytes, bool>> sent;  // bytes, isText
    bool closeRequested = false;
  };

  explicit FakeHost(bool desktop = true, double startMs = 1'700'000'000'000.0)
      : desktop_(desktop), now_(startMs) {}

  // Host
  double now() override { return now_; }
  TimerId setTimer(double ms, std::function<void()> callback) override;
  void clearTimer(TimerId id) override;
  bool desktopMode() const override { return desktop_; }
  void invoke(const std::string& command, const Json& args, InvokeCompletion done) override;
  ListenerId listen(const std::string& event, EventCallback callback) override;
  void unlisten(ListenerId id) override;
  SocketId wsOpen(const std::string& url, WebSocketHandlers handlers) override;
  void wsSend(SocketId socket, const Bytes& bytes, bool isText) override;
  void wsClose(SocketId socket) override;
  void emit(const Json& event) override { emitted.push_back(event); }
  std::optional<std::string> storageGet(std::string_view key) override;
  bool storageSet(std::string_view key, std::string_view value) override;
  void storageRemove(std::string_view key) override;
  void httpGet(const std::string& url, HttpDone done) override;
  void cacheGet(const std::string& key, CacheDone done) override;
  void cachePut(const std::string& key, const std::string& text) override { cache[key] = text; }

  // HTTP: requests stay pending until the test answers them (oldest first), unless a
  // page is served at the URL (status 200) or `httpFails` is set (status 0), in which
  // case the answer comes on the next advance().
  struct HttpRequest {
    std::string url;
    HttpDone done;
  };
  std::vector<HttpRequest> httpRequests;
  std::map<std::string, std::string> httpPages;
  bool httpFails = false;
  void answerHttp(int status, const std::string& text);

  // The file cache; reads answer on the next advance().
  std::map<std::string, std::string> cache;

  // Storage: the bare keys and their texts; writes fail while `failStorageWrites`.
  std::map<std::string, std::string, std::less<>> storage;
  bool failStorageWrites = false;

  // Clock: moves time forward, firing due timers in time order.
  void advance(double ms);
  std::size_t pendingTimers() const { return timers_.size(); }

  // Backend commands.
  std::vector<Invocation> invocations;
  std::vector<const Invocation*> invocationsOf(const std::string& command) const;
  // Answers the oldest unanswered invocation of the command.
  void answer(const std::string& command, bool ok, const Json& result = nullptr, const std::string& error = {});

  // Backend events: delivers to every current listener of the event.
  void fire(const std::string& event, const BackendEvent& payload);
  std::size_t listenerCount(const std::string& event) const;

  // WebSockets.
  std::vector<Socket> sockets;
  void serverOpen(SocketId socket);
  void serverMessage(SocketId socket, const Bytes& bytes);
  void serverMessage(SocketId socket, const std::string& text) { serverMessage(socket, Bytes(text.begin(), text.end())); }
  void serverClose(SocketId socket, int code, const std::string& reason, bool wasClean);

  // Everything the core emitted for the views, and the order of listen/unlisten/invoke
  // calls ("listen net-open", "invoke net_connect", ...).
  std::vector<Json> emitted;
  std::vector<std::string> calls;

 private:
  struct Timer {
    double due;
    std::function<void()> callback;
  };
  struct Listener {
    std::string event;
    EventCallback callback;
  };

  bool desktop_;
  double now_;
  TimerId nextTimer_ = 1;
  std::map<TimerId, Timer> timers_;
  ListenerId nextListener_ = 1;
  std::map<ListenerId, Listener> listeners_;
};

Bytes bytesOf(std::string_view text);

}  // namespace kestrel::testing
