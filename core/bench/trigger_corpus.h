// Game output through a whole game session with the automation engine attached and a
// number of line triggers that never fire, of the kinds players write: "contains" phrases,
// "%1 tells you, '%2'"-style leading captures and regular expressions with a leading
// capture. Shared by the native benchmark and the WebAssembly one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kestrel/automation/automation_engine.h"
#include "kestrel/session/game_session.h"
#include "kestrel/settings/key_value_store.h"
#include "text_corpus.h"

namespace kestrel::bench {

// `count` triggers, in the mix a large profile might hold; none matches the corpus.
inline Json neverFiringTriggers(std::size_t count, std::uint64_t seed = 11) {
  static const char* const kActors[] = {"A cityguard", "The innkeeper", "A grey wolf", "A moor hermit", "Someone"};
  static const char* const kDeeds[] = {"hands you", "offers you", "drops", "polishes", "buries", "hides"};
  static const char* const kThings[] = {"a silver key", "an iron ring", "a torn map", "a bone flute",
                                        "a moss agate", "a peat brick", "a lantern wick"};
  static const char* const kOrders[] = {"heal me", "rescue", "follow", "assist", "bless", "recall now",
                                        "wait here", "guard the door"};
  static const char* const kShouts[] = {"shouts", "yells", "screams", "bellows"};
  Random rnd(seed);
  Json triggers = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    std::string match = "contains";
    std::string pattern;
    switch (i % 3) {
      case 0:
        pattern = std::string(rnd.pick(kActors)) + " " + rnd.pick(kDeeds) + " " + rnd.pick(kThings) + " #" + n;
        break;
      case 1:
        pattern = "%1 tells you, '" + std::string(rnd.pick(kOrders)) + " " + n + " %2'";
        break;
      default:
        match = "regex";
        pattern = "^(\\w+) " + std::string(rnd.pick(kShouts)) + " '" + rnd.pick(kOrders) + " " + n + "!?'";
        break;
    }
    triggers.push_back({{"id", "bench-" + n},
                        {"name", "bench " + n},
                        {"enabled", true},
                        {"scope", "all"},
                        {"when", {{"kind", "text"}, {"match", match}, {"pattern", pattern}}},
                        {"actions", Json::array({{{"type", "send"}, {"command", "say %1"}, {"as", "self"}}})}});
  }
  return triggers;
}

// Telnet bytes -> text runs -> scrollback -> triggers, through a logged-in Telnet session.
class TriggerPipeline {
 public:
  explicit TriggerPipeline(std::size_t triggers)
      : engine_(storage_, automation::AutomationEngine::Windows{
                              [this](const std::string&) { return session_; }, {}, {}}) {
    automation::AutomationStore store = engine_.store();
    for (automation::Profile& p : store.profiles) {
      if (p.id == automation::kEveryoneId) p.triggers = neverFiringTriggers(triggers);
    }
    engine_.replace(std::move(store));
    session_ = session::GameSession::create("bench", session::Target::Telnet, factory_);
    detach_ = engine_.attach(*session_);
    session_->connect();
    factory_->handlers.open();
    session_->update({{"status", {{"name", "Bench"}, {"class", "Warrior"}, {"level", 10}}}});
  }
  ~TriggerPipeline() { detach_(); }

  void feed(const std::vector<std::uint8_t>& bytes, std::size_t segment) {
    Bytes chunk;
    for (std::size_t i = 0; i < bytes.size(); i += segment) {
      chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                   bytes.begin() + static_cast<std::ptrdiff_t>(std::min(i + segment, bytes.size())));
      factory_->handlers.data(chunk);
    }
  }
  std::uint64_t lines() const { return session_->lineEnd(); }
  // Commands the triggers sent (none, when the corpus matches none of them).
  std::size_t commandsSent() const { return factory_->commands; }

 private:
  struct Transport final : session::Transport {
    std::size_t* commands;
    explicit Transport(std::size_t* c) : commands(c) {}
    void send(const Bytes& bytes) override {
      if (!bytes.empty() && bytes[0] != 255) ++*commands;  // not Telnet negotiation
    }
    void close() override {}
  };
  struct Factory final : session::TransportFactory {
    std::shared_ptr<session::Transport> open(session::Target, session::TransportHandlers h) override {
      handlers = std::move(h);
      return std::make_shared<Transport>(&commands);
    }
    session::TransportHandlers handlers;
    std::size_t commands = 0;
  };

  settings::MemoryKeyValueStore storage_;
  std::shared_ptr<Factory> factory_ = std::make_shared<Factory>();
  std::shared_ptr<session::GameSession> session_;
  automation::AutomationEngine engine_;
  session::Remover detach_;
};

}  // namespace kestrel::bench
