// The core inside the WebAssembly module: a Host that forwards to the JavaScript host
// object (host_library.js), and the C functions the JavaScript wrapper calls.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/app/client_core.h"
#include "kestrel/platform/host.h"
#include "kestrel/world/layout.h"

extern "C" {
// These are the imports JavaScript provides. Each id passed out is one WasmHost drew from its
// counter, and the answer comes back through the km_* export of the same kind, carrying that id.
double km_host_now();
void km_host_set_timer(std::uint32_t id, double ms);
void km_host_clear_timer(std::uint32_t id);
void km_host_emit(const char* json);
void km_host_invoke(std::uint32_t callId, const char* command, const char* argsJson);
void km_host_listen(std::uint32_t listenerId, const char* event);
void km_host_unlisten(std::uint32_t listenerId);
void km_host_ws_open(std::uint32_t sock, const char* url);
// isText is 1 for a text frame and 0 otherwise.
void km_host_ws_send(std::uint32_t sock, const std::uint8_t* bytes, std::size_t length, int isText);
void km_host_ws_close(std::uint32_t sock);
// Returns a malloc'd text the caller frees, or null when the key is absent.
char* km_host_storage_get(const char* key);
// Nonzero means the value was stored.
int km_host_storage_set(const char* key, const char* value);
void km_host_storage_remove(const char* key);
// The result returns through km_http_done under the same callId.
void km_host_http_get(std::uint32_t callId, const char* url);
// The result returns through km_cache_done; km_host_cache_put gets no answer.
void km_host_cache_get(std::uint32_t callId, const char* key);
void km_host_cache_put(const char* key, const char* text);
}

namespace kestrel::wasm {
namespace {

// Takes the entry out of the map before running it, so the callback may register
// or remove entries freely.
template <typename Map>
std::optional<typename Map::mapped_type> take(Map& map, std::uint32_t id) {
  auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  // An unknown or already-taken id yields nullopt, so a repeated report for the same id does
  // nothing.
  auto value = std::move(it->second);
  map.erase(it);
  return value;
}

// Each request that expects a later answer draws an id from nextId_ and parks its callback in the
// map for its kind. The public report methods look the id up when JavaScript calls back. Timers,
// invokes, HTTP and cache calls are removed as they complete. Listeners and sockets stay
// registered until unlisten or a close report.
class WasmHost final : public Host {
 public:
  explicit WasmHost(bool desktop) : desktop_(desktop) {}

  double now() override { return km_host_now(); }

  TimerId setTimer(double ms, std::function<void()> callback) override {
    const TimerId id = nextId_++;
    // The callback is stored before JavaScript hears of the id, so the entry already exists when
    // the timer is reported.
    timers_[id] = std::move(callback);
    km_host_set_timer(id, ms);
    return id;
  }

  void clearTimer(TimerId id) override {
    // Only a pending timer reaches JavaScript; a timer that already fired was removed by
    // timerFired, so clearing it makes no host call.
    if (timers_.erase(id)) km_host_clear_timer(id);
  }

  bool desktopMode() const override { return desktop_; }

  void invoke(const std::string& command, const Json& args, InvokeCompletion done) override {
    const std::uint32_t id = nextId_++;
    calls_[id] = std::move(done);
    // The args go across as JSON text; the answer arrives in invokeDone.
    km_host_invoke(id, command.c_str(), dumpJson(args).c_str());
  }

  ListenerId listen(const std::string& event, EventCallback callback) override {
    const ListenerId id = nextId_++;
    listeners_[id] = std::move(callback);
    km_host_listen(id, event.c_str());
    return id;
  }

  void unlisten(ListenerId id) override {
    if (listeners_.erase(id)) km_host_unlisten(id);
  }

  SocketId wsOpen(const std::string& url, WebSocketHandlers handlers) override {
    const SocketId id = nextId_++;
    sockets_[id] = std::move(handlers);
    km_host_ws_open(id, url.c_str());
    return id;
  }

  void wsSend(SocketId socket, const Bytes& bytes, bool isText) override {
    // Sends straight through with the caller's id, without looking up its handlers.
    km_host_ws_send(socket, bytes.data(), bytes.size(), isText ? 1 : 0);
  }

  // Handlers stay until JavaScript reports the close, so the close handler still runs afterwards.
  void wsClose(SocketId socket) override { km_host_ws_close(socket); }

  void emit(const Json& event) override { km_host_emit(dumpJson(event).c_str()); }

  std::optional<std::string> storageGet(std::string_view key) override {
    // The returned text is copied into a string and then freed, so nothing is left for the caller
    // to release.
    char* text = km_host_storage_get(std::string(key).c_str());
    if (!text) return std::nullopt;
    std::string value(text);
    std::free(text);
    return value;
  }

  bool storageSet(std::string_view key, std::string_view value) override {
    return km_host_storage_set(std::string(key).c_str(), std::string(value).c_str()) != 0;
  }

  void storageRemove(std::string_view key) override { km_host_storage_remove(std::string(key).c_str()); }

  void httpGet(const std::string& url, HttpDone done) override {
    const std::uint32_t id = nextId_++;
    httpCalls_[id] = std::move(done);
    km_host_http_get(id, url.c_str());
  }
  void cacheGet(const std::string& key, CacheDone done) override {
    const std::uint32_t id = nextId_++;
    cacheCalls_[id] = std::move(done);
    km_host_cache_get(id, key.c_str());
  }
  void cachePut(const std::string& key, const std::string& text) override {
    km_host_cache_put(key.c_str(), text.c_str());
  }

  void httpDone(std::uint32_t id, int status, const char* text) {
    // A null body arrives as an empty string.
    if (auto done = take(httpCalls_, id)) (*done)(status, text ? text : "");
  }
  void cacheDone(std::uint32_t id, bool found, const char* text) {
    auto done = take(cacheCalls_, id);
    // Found with a null text is reported as not found.
    if (!done) return;
    (*done)(found && text ? std::optional<std::string>(text) : std::nullopt);
  }

  // Reports from JavaScript.
  void timerFired(std::uint32_t id) {
    // The timer is removed before its callback runs, so the callback may set new timers, and
    // clearing its own id makes no host call.
    if (auto callback = take(timers_, id)) (*callback)();
  }

  // On success, value is JSON, and a null or unparseable text gives a JSON null result. On
  // failure, value is the error text.
  void invokeDone(std::uint32_t id, bool ok, const char* value) {
    auto done = take(calls_, id);
    if (!done) return;
    if (ok) {
      Json result = parseJson(value ? value : "null");
      if (result.is_discarded()) result = nullptr;
      (*done)(true, result, {});
    } else {
      (*done)(false, nullptr, value ? value : "");
    }
  }

  void backendEvent(std::uint32_t id, BackendEvent event) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    // Listeners persist and may fire many times. The callback is copied because an unlisten during
    // the call would destroy the stored one.
    EventCallback callback = it->second;  // may unlisten itself
    callback(event);
  }

  void wsOpened(std::uint32_t id) {
    auto it = sockets_.find(id);
    if (it == sockets_.end() || !it->second.open) return;
    // The handler is copied for the same reason; a socket without an open handler ignores the
    // report.
    auto open = it->second.open;
    open();
  }

  void wsMessage(std::uint32_t id, const Bytes& bytes) {
    auto it = sockets_.find(id);
    if (it == sockets_.end() || !it->second.message) return;
    auto message = it->second.message;
    message(bytes);
  }

  void wsClosed(std::uint32_t id, int code, const std::string& reason, bool wasClean) {
    // A close ends the socket. Its handlers leave the map before the close handler runs, so later
    // messages for this id are dropped.
    auto handlers = take(sockets_, id);
    if (handlers && handlers->close) handlers->close(code, reason, wasClean);
  }

 private:
  bool desktop_;
  // One counter serves every kind, so ids do not repeat across maps until the 32-bit counter
  // wraps. It starts at 1, so 0 is never handed out.
  std::uint32_t nextId_ = 1;
  std::map<TimerId, std::function<void()>> timers_;
  std::map<std::uint32_t, InvokeCompletion> calls_;
  std::map<std::uint32_t, HttpDone> httpCalls_;
  std::map<std::uint32_t, CacheDone> cacheCalls_;
  std::map<ListenerId, EventCallback> listeners_;
  std::map<SocketId, WebSocketHandlers> sockets_;
};

// One core per module instance.
std::unique_ptr<WasmHost> g_host;
// The core is built from *g_host and declared after it, so as a static it is destroyed first.
std::unique_ptr<app::ClientCore> g_core;
// Backs the string km_intent returns.
std::string g_result;

Bytes copyBytes(const std::uint8_t* bytes, std::size_t length) {
  // A zero length gives an empty buffer without reading the pointer, so JavaScript may pass null.
  return length ? Bytes(bytes, bytes + length) : Bytes{};
}

}  // namespace
}  // namespace kestrel::wasm

using namespace kestrel;
using namespace kestrel::wasm;

extern "C" {

// Creates the core from {desktop, role, endpoints}; 1 on success, 0 for a bad config.
EMSCRIPTEN_KEEPALIVE int km_init(const char* configJson) {
  // A null pointer is read as empty text.
  const auto config = app::CoreConfig::fromJson(parseJson(configJson ? configJson : ""));
  // A second call returns 0 and leaves the running core in place.
  if (!config || g_core) return 0;
  // The host is made first because the core is built from it.
  g_host = std::make_unique<WasmHost>(config->desktop);
  g_core = std::make_unique<app::ClientCore>(*g_host, *config);
  return 1;
}

// Carries out one intent; returns {"ok":true,"value":...} or {"ok":false,"error":"..."},
// valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* km_intent(const char* docJson) {
  std::string result;
  if (!g_core) {
    result = dumpJson(Json{{"ok", false}, {"error", "The core is not running."}});
  } else {
    // A null document is passed on as empty text.
    const app::IntentResult r = g_core->intentText(docJson ? docJson : "");
    result = r.ok ? dumpJson(Json{{"ok", true}, {"value", r.value}})
                  : dumpJson(Json{{"ok", false}, {"error", r.error}});
  }
  g_result = std::move(result);  // set last: the intent may have run nested intents
  return g_result.c_str();
}

EMSCRIPTEN_KEEPALIVE void km_timer_fired(std::uint32_t id) {
  // This and the other report exports drop anything arriving before km_init.
  if (g_host) g_host->timerFired(id);
}

// `value` is the result as JSON when ok, else the error text.
EMSCRIPTEN_KEEPALIVE void km_invoke_done(std::uint32_t callId, int ok, const char* value) {
  if (g_host) g_host->invokeDone(callId, ok != 0, value);
}

EMSCRIPTEN_KEEPALIVE void km_backend_event(std::uint32_t listenerId, const char* id, const char* reason,
                                           const std::uint8_t* bytes, std::size_t length) {
  // Null strings become empty and the bytes are copied, so the event owns its data.
  if (g_host) g_host->backendEvent(listenerId, BackendEvent{id ? id : "", reason ? reason : "", copyBytes(bytes, length)});
}

EMSCRIPTEN_KEEPALIVE void km_ws_opened(std::uint32_t sock) {
  if (g_host) g_host->wsOpened(sock);
}

EMSCRIPTEN_KEEPALIVE void km_ws_message(std::uint32_t sock, const std::uint8_t* bytes, std::size_t length) {
  if (g_host) g_host->wsMessage(sock, copyBytes(bytes, length));
}

EMSCRIPTEN_KEEPALIVE void km_ws_closed(std::uint32_t sock, int code, const char* reason, int wasClean) {
  if (g_host) g_host->wsClosed(sock, code, reason ? reason : "", wasClean != 0);
}

// The body arrives as text; status 0 means the request failed.
EMSCRIPTEN_KEEPALIVE void km_http_done(std::uint32_t callId, int status, const char* text) {
  if (g_host) g_host->httpDone(callId, status, text);
}

EMSCRIPTEN_KEEPALIVE void km_cache_done(std::uint32_t callId, int found, const char* text) {
  if (g_host) g_host->cacheDone(callId, found != 0, text);
}

// Lays out a world.json text; returns {"layout":{...}} or {"error":"..."}, valid until the
// next call. Needs no core: the views' layout worker calls it on a module of its own.
EMSCRIPTEN_KEEPALIVE const char* km_layout_world(const char* worldJsonText, int showHidden) {
  // This is a separate static from g_result, so a layout answer never overwrites the last intent
  // result.
  static std::string answer;
  answer = world::layoutWorldText(worldJsonText ? worldJsonText : "", showHidden != 0);
  return answer.c_str();
}

}  // extern "C"
