/*
 * Builds every engine part from one configuration and runs the game's round loop on the
 * io_context. The constructor creates the members in their declared order, so later parts can be
 * handed earlier ones (game_ gets accounts_ and hasher_, and the servers get game_ and registry_).
 * start binds the telnet and API listeners, fixes the media base and arms the first round. stop
 * closes the listeners, shuts the game down and closes connections, aborting whatever remains
 * after two seconds. The destructor calls stop and then tears the rest down.
 */
#include "engine.h"

#include <stdexcept>

namespace kestrel::engine {
namespace asio = boost::asio;
using asio::ip::tcp;

// A generated world still uses worldDir's help.json when there is one, and an empty help list when
// there is not.
world::World loadWorld(const EngineConfig& config) {
  if (!config.generateWorld) return world::World::load(config.worldDir);
  const auto helpFile = config.worldDir / "help.json";
  const nlohmann::json help =
      std::filesystem::exists(helpFile) ? world::World::readFile(helpFile) : nlohmann::json::array();
  return world::generateWorld(*config.generateWorld, help);
}

// The initializers read config_ rather than `config`, because `config` has already been moved into
// config_, which is declared before every member that uses it.
Engine::Engine(asio::io_context& ioc, EngineConfig config)
    : ioc_(ioc),
      config_(std::move(config)),
      log_(config_.log),
      accounts_(config_.dataDir),
      hasher_(ioc, config_.hashLimits),
      game_(loadWorld(config_), accounts_, hasher_, config_.seed, log_),
      builder_(game_, config_.dataDir, log_, config_.builders, config_.allowedOrigins),
      telnet_(ioc, game_, registry_, log_, config_.limits),
      api_(ioc, game_, registry_, log_, config_.limits, media_, builder_),
      stopTimer_(ioc),
      roundTimer_(ioc) {
  game_.setRoundMillis(config_.roundMillis);
  game_.setHourRounds(config_.affectHourRounds);
  game_.setDefaultClass(config_.defaultClass);
  game_.setStartLevel(config_.startLevel);
  game_.setAsksClass(config_.askClass);
  game_.setLevelCommand(config_.levelCommand);
  log_.info("world \"" + game_.world().name() + "\": " + std::to_string(game_.world().rooms().size()) + " rooms, " +
            std::to_string(game_.world().mobiles().size()) + " creatures; data in " + config_.dataDir.string() +
            "; seed " + std::to_string(config_.seed));
}

// Any connection still open is aborted here rather than waiting out the grace period; hasher_ is
// joined last, after both timers are cancelled.
Engine::~Engine() {
  stop();
  registry_.forEach([](net::Connection& c) { c.abort(); });
  stopTimer_.cancel();
  roundTimer_.cancel();
  hasher_.join();
}

std::string Engine::endpointText(const tcp::endpoint& ep) {
  const auto address = ep.address();
  return (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" + std::to_string(ep.port());
}

void Engine::start() {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(config_.bind, ec);
  if (ec) throw std::runtime_error("\"" + config_.bind + "\" is not an IP address");
  const auto listen = [&](auto& server, std::uint16_t port, const char* what) {
    const tcp::endpoint ep(address, port);
    try {
      server.listen(ep);
    } catch (const boost::system::system_error& e) {
      throw std::runtime_error(std::string("cannot listen for ") + what + " on " + endpointText(ep) + ": " +
                               e.code().message());
    }
  };
  listen(telnet_, config_.telnetPort, "telnet");
  listen(api_, config_.apiPort, "api");
  // The default media base uses the port actually bound, which is known only after listening when
  // apiPort is 0.
  game_.setMediaBase(config_.mediaBase.empty()
                         ? "http://127.0.0.1:" + std::to_string(api_.localEndpoint().port()) + std::string(api::kMediaPath)
                         : config_.mediaBase);
  scheduleRound();
}

// The next round is armed only after the current one finishes, so rounds never overlap. A
// cancelled timer or stopped_ ends the chain.
void Engine::scheduleRound() {
  roundTimer_.expires_after(std::chrono::milliseconds(config_.roundMillis));
  roundTimer_.async_wait([this](boost::system::error_code ec) {
    if (ec || stopped_) return;
    game_.round();
    game_.flushPrompts();
    scheduleRound();
  });
}

// If stop is called again, it returns at once. When connections remain, whichever comes first
// wins: the registry emptying cancels the timer, whose wait then gets an error and aborts nothing,
// or the two seconds pass and every remaining connection is aborted.
void Engine::stop() {
  if (stopped_) return;
  stopped_ = true;
  roundTimer_.cancel();
  telnet_.stop();
  api_.stop();
  game_.shutdown();
  registry_.forEach([](net::Connection& c) { c.shutdown(); });
  if (registry_.size() == 0) return;
  registry_.onEmpty([this] { stopTimer_.cancel(); });
  stopTimer_.expires_after(std::chrono::seconds(2));
  stopTimer_.async_wait([this](boost::system::error_code ec) {
    if (!ec) registry_.forEach([](net::Connection& c) { c.abort(); });
  });
}

}  // namespace kestrel::engine
