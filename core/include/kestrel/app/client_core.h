// The client core as the views see it: it owns the game sessions, carries out the
// views' intents and reports every change as an event document through the host.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/platform/host.h"
#include "kestrel/session/game_session.h"
#include "kestrel/session/target.h"

namespace kestrel::app {

// What the page tells the core when it creates it.
struct CoreConfig {
  bool desktop = false;
  std::string role = "main";  // "main" or "pop"
  session::Endpoints endpoints;

  // Reads {desktop, role, endpoints: {direct, development}}; nothing when malformed.
  static std::optional<CoreConfig> fromJson(const Json& doc);
};

struct IntentResult {
  bool ok = true;
  Json value;          // the result when ok
  std::string error;   // the message when not ok

  static IntentResult success(Json value = nullptr) { return {true, std::move(value), {}}; }
  static IntentResult failure(std::string message) { return {false, nullptr, std::move(message)}; }
};

class ClientCore {
 public:
  ClientCore(Host& host, CoreConfig config);
  ~ClientCore();
  ClientCore(const ClientCore&) = delete;
  ClientCore& operator=(const ClientCore&) = delete;

  // Carries out one intent document {op, ...}. Never throws.
  IntentResult intent(const Json& doc);

  std::shared_ptr<session::GameSession> session(const std::string& id) const;
  const CoreConfig& config() const { return config_; }

 private:
  struct Entry {
    std::shared_ptr<session::GameSession> session;
    std::vector<session::Remover> removers;
  };

  IntentResult start();
  IntentResult createSession(const Json& doc);
  IntentResult removeSession(const std::string& id);
  IntentResult lines(const session::GameSession& s, const Json& doc) const;
  // Starts an engine request; its answer is emitted later as a "requestDone" event.
  IntentResult request(const std::shared_ptr<session::GameSession>& s, const Json& doc);

  void emitSnap(const session::GameSession& s);
  void emitLines(const session::GameSession& s, const std::vector<text::Line>& batch);
  void emitPartial(const session::GameSession& s);

  Host& host_;
  CoreConfig config_;
  std::shared_ptr<session::HostTransportFactory> transports_;
  std::map<std::string, Entry> sessions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by deferred reports
};

}  // namespace kestrel::app
