// The platform behind the client core: clock and timers, backend commands and
// events, WebSockets, and the channel to the views. The core never touches a
// platform API directly; every callback below arrives on the one event thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/base/json.h"

namespace kestrel {

// Payload of a backend event ("net-open", "net-data", "net-close").
struct BackendEvent {
  std::string id;
  std::string reason;
  Bytes bytes;
};

class Host {
 public:
  using TimerId = std::uint32_t;
  using ListenerId = std::uint32_t;
  using SocketId = std::uint32_t;

  // Completion of a backend command: ok with its result (null when none), or failed
  // with the command's plain error text.
  using InvokeCompletion = std::function<void(bool ok, const Json& result, const std::string& error)>;
  using EventCallback = std::function<void(const BackendEvent&)>;

  struct WebSocketHandlers {
    std::function<void()> open;
    std::function<void(const Bytes&)> message;  // text frames arrive as their UTF-8 bytes
    std::function<void(int code, const std::string& reason, bool wasClean)> close;
  };

  virtual ~Host() = default;

  // Milliseconds since the Unix epoch.
  virtual double now() = 0;

  // One-shot timer; the callback runs later, never from inside setTimer.
  virtual TimerId setTimer(double ms, std::function<void()> callback) = 0;
  virtual void clearTimer(TimerId id) = 0;

  // True inside the desktop shell, false in an ordinary browser.
  virtual bool desktopMode() const = 0;

  // Runs a backend command; the completion is called exactly once, later.
  virtual void invoke(const std::string& command, const Json& args, InvokeCompletion done) = 0;

  // Subscribes to a backend event; the subscription is active when listen returns.
  virtual ListenerId listen(const std::string& event, EventCallback callback) = 0;
  virtual void unlisten(ListenerId id) = 0;

  // WebSocket delivering binary frames as bytes. Handlers run later, never from inside
  // wsOpen. After close() the close handler still reports the closure.
  virtual SocketId wsOpen(const std::string& url, WebSocketHandlers handlers) = 0;
  virtual void wsSend(SocketId socket, const Bytes& bytes, bool isText) = 0;
  virtual void wsClose(SocketId socket) = 0;

  // One event document for the views.
  virtual void emit(const Json& event) = 0;

  // The web view's persistent storage under this client's namespace; keys are the
  // bare names. Reads give nothing when the key is absent or storage is unavailable;
  // a write returns false when the storage refused it.
  virtual std::optional<std::string> storageGet(std::string_view key) = 0;
  virtual bool storageSet(std::string_view key, std::string_view value) = 0;
  virtual void storageRemove(std::string_view key) = 0;

  // Plain HTTP GET without caching or credentials; `done` runs once, later, with the
  // status (0 when the request failed) and the body as text.
  using HttpDone = std::function<void(int status, const std::string& text)>;
  virtual void httpGet(const std::string& url, HttpDone done) {
    setTimer(0, [done = std::move(done)] { done(0, {}); });
    (void)url;
  }

  // The web view's file cache (the "files" store of the client's export database).
  // Every failure is soft: a read gives nothing, a failed write is ignored.
  using CacheDone = std::function<void(std::optional<std::string> text)>;
  virtual void cacheGet(const std::string& key, CacheDone done) {
    setTimer(0, [done = std::move(done)] { done(std::nullopt); });
    (void)key;
  }
  virtual void cachePut(const std::string& key, const std::string& text) {
    (void)key;
    (void)text;
  }
};

}  // namespace kestrel
