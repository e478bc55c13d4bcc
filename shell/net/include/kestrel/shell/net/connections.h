// The local Telnet bridge: TCP connections from the shell to a game engine on
// the loopback address, driven by the four "net_*" backend commands and
// reported through the "net-open", "net-data" and "net-close" events.
//
// The library knows nothing about GTK or the web view. Events leave through an
// EventSink that the program supplies; commands arrive either as member
// functions of Connections or as JSON through dispatchCommand().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrel/shell/outcome.h"

namespace kestrel::shell::net {

// Event names and their payloads:
//   "net-open"  {"id": string, "reason": ""}
//   "net-data"  {"id": string, "data": the bytes as base64 (base64.h), at most kReadBufferSize of them}
//   "net-close" {"id": string, "reason": string}
inline constexpr std::string_view kEventOpen = "net-open";
inline constexpr std::string_view kEventData = "net-data";
inline constexpr std::string_view kEventClose = "net-close";

// Command names understood by dispatchCommand().
inline constexpr std::string_view kCommandConnect = "net_connect";
inline constexpr std::string_view kCommandSend = "net_send";
inline constexpr std::string_view kCommandClose = "net_close";
inline constexpr std::string_view kCommandCloseAll = "net_close_all";
inline constexpr std::string_view kCommandAcknowledge = "net_ack";

// Fixed player-facing texts.
inline constexpr std::string_view kTableUnavailable = "connection table is unavailable";
inline constexpr std::string_view kNoLocalConnection = "no local connection";
inline constexpr std::string_view kGameClosedConnection = "the local game closed the connection";
// "local connection lost (" + system text + ")" and
// "no local Telnet engine on <host>:<port> (" + system text + ")" are built at run time.

// Bytes received per read; each read becomes exactly one "net-data" event.
inline constexpr std::size_t kReadBufferSize = 16384;

// How many bytes a connection's reader hands out beyond what the page acknowledged
// ("net_ack") before it stops reading. Applies once the page has acknowledged once.
inline constexpr std::size_t kReceiveWindow = 256 * 1024;

// Receives the bridge's events. emit() returns nullopt when the event was
// delivered (or queued for delivery) and an error text when it could not be.
//
// emit() is called from the thread that produced the event: "net-open" from the
// thread that called connect(), "net-data" and "net-close" from the
// connection's reader thread. Calls for one connection never overlap and come
// in order; calls for different connections may run at the same time.
//
// Lifetime: Connections keeps the sink by shared_ptr and every reader thread
// keeps the Connections, so the sink lives until the last reader has ended,
// which may be after the program's main loop has returned. emit() must
// therefore stay safe to call until the process exits: it should only copy the
// event into a queue that the UI thread drains (keeping one queue preserves
// the emission order across threads), never touch windows itself, and never
// wait for the UI thread. Once the program no longer delivers events it
// returns an error text instead.
class EventSink {
 public:
  virtual ~EventSink();
  virtual std::optional<std::string> emit(std::string_view event, const nlohmann::json& payload) = 0;
};

// Where the local engine listens. The host must be a numeric IPv4 address;
// no name lookup is done.
struct Endpoint {
  std::string host;
  std::uint16_t port = 0;

  // The built-in address of the local Telnet engine (kestrel/app_config.h).
  static Endpoint local();
};

// The connection table: connection id -> open TCP stream, behind one lock.
//
// One instance per process, created with create() and kept by shared_ptr; each
// reader thread holds a reference for as long as it runs. The four command
// functions are meant to be called from one thread (the shell's UI thread) but
// are safe to call from any thread. None of them throws.
class Connections : public std::enable_shared_from_this<Connections> {
 public:
  static std::shared_ptr<Connections> create(std::shared_ptr<EventSink> sink,
                                             Endpoint endpoint = Endpoint::local());
  ~Connections();
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  // Opens a TCP connection to the endpoint, registers it under id, emits
  // "net-open" and starts the connection's reader. Returns nullopt on success,
  // else the error text for the player. When "net-open" cannot be emitted the
  // sink's error text is returned and the entry stays in the table without a
  // reader (close() or closeAll() removes it).
  //
  // An id still in the table is replaced: the earlier table handle is closed
  // without shutting its connection down, so the earlier reader keeps reading
  // on its own handle. When that reader ends it emits "net-close" for the id
  // but leaves the newer entry alone: a reader only ever removes the
  // connection it reads from. (The UI never reuses an id.)
  std::optional<std::string> connect(const std::string& id);

  // Writes every byte to the connection under id, holding the table lock for
  // the whole write. An empty byte list writes nothing.
  std::optional<std::string> send(const std::string& id, const std::vector<std::uint8_t>& bytes);

  // Removes id from the table and shuts its connection down; the reader then
  // emits "net-close". Unknown ids and a broken table are ignored. Always
  // returns nullopt (the uniform signature keeps the command table simple).
  std::optional<std::string> close(const std::string& id);

  // The page has taken `bytes` of the connection's "net-data": the reader may hand out
  // that much more (kReceiveWindow). Unknown ids are ignored. Always returns nullopt.
  std::optional<std::string> acknowledge(const std::string& id, std::size_t bytes);

  // close() for every connection in the table. Always returns nullopt.
  std::optional<std::string> closeAll();

  const Endpoint& endpoint() const;

 private:
  struct State;   // lock, map and platform sockets; defined in connections.cpp
  struct Reader;  // one connection's reader thread
  friend struct ConnectionsTestAccess;  // test hooks, defined only by the tests

  Connections(std::shared_ptr<EventSink> sink, Endpoint endpoint);

  std::shared_ptr<EventSink> sink_;
  Endpoint endpoint_;
  std::unique_ptr<State> state_;
};

// True for "net_connect", "net_send", "net_close", "net_close_all" and "net_ack".
bool isBridgeCommand(std::string_view command);

// Runs one bridge command with its JSON arguments object:
//   "net_connect"   {"id": string}
//   "net_send"      {"id": string, "bytes": [integers 0-255]}
//   "net_close"     {"id": string}
//   "net_close_all" {} (or null)
//   "net_ack"       {"id": string, "bytes": integer 0 or more}
// The outcome is the JSON result (always null for these commands) or the
// player-facing error text. Unknown keys are ignored. Malformed arguments fail
// with a text that names the command and the argument. Returns nullopt when command is not a bridge
// command, so the caller can try its other command tables.
std::optional<Outcome<nlohmann::json>> dispatchCommand(Connections& connections, std::string_view command,
                                                       const nlohmann::json& args);

}  // namespace kestrel::shell::net
