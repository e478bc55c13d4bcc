// The whole engine: world, accounts, game and the two listeners on one
// io_context. Usable from main() and from tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "accounts/account_store.h"
#include "accounts/password_hasher.h"
#include "api/api_server.h"
#include "api/media_files.h"
#include "builder/builder_requests.h"
#include "game/game.h"
#include "log.h"
#include "net/connection.h"
#include "telnet/telnet_server.h"
#include "world/world_generator.h"

namespace kestrel::engine {

struct EngineConfig {
  std::string bind = "127.0.0.1";
  std::uint16_t telnetPort = 4400;  // 0: any free port
  std::uint16_t apiPort = 4401;     // 0: any free port
  std::filesystem::path dataDir;
  std::filesystem::path worldDir;
  // When set, a generated world of this size replaces the one in worldDir
  // (whose help.json it still uses when there is one).
  std::optional<world::WorldSize> generateWorld;
  std::uint64_t seed = 1;
  accounts::HashLimits hashLimits = accounts::HashLimits::Interactive;
  bool log = true;
  int roundMillis = 2000;             // one combat and effect round
  int affectHourRounds = 0;           // rounds in a game hour; 0: a real minute's worth
  std::vector<std::string> builders;  // character names with builder rights
  std::string defaultClass;           // class of new characters; "" for none (an adventurer)
  int startLevel = 1;                 // level of new characters
  bool askClass = false;              // new characters choose their class after the password
  bool levelCommand = false;          // players may set their own level with "level N"
  // Address the media packages name as their `url`; empty: this engine's own files,
  // http://127.0.0.1:<api port>/media/.
  std::string mediaBase;
  // Browser origins that may read builders' export files over HTTP.
  std::vector<std::string> allowedOrigins = builder::defaultAllowedOrigins();
  net::Limits limits;
};

// The world the configuration names: the files in worldDir, or a generated one.
world::World loadWorld(const EngineConfig& config);

class Engine {
 public:
  // Loads the world and opens the data folder; throws world::WorldError or
  // std::exception with a readable message.
  Engine(boost::asio::io_context& ioc, EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Binds both listeners; throws std::runtime_error naming the listener.
  void start();
  // Stops accepting, saves and says goodbye to everyone, closes every
  // connection (at once after a short grace period). The io_context then runs
  // out of work.
  void stop();

  boost::asio::ip::tcp::endpoint telnetEndpoint() const { return telnet_.localEndpoint(); }
  boost::asio::ip::tcp::endpoint apiEndpoint() const { return api_.localEndpoint(); }
  // The media base address in force (known once started).
  const std::string& mediaBase() const { return game_.mediaBase(); }
  game::Game& game() { return game_; }
  builder::BuilderDesk& builder() { return builder_; }

  static std::string endpointText(const boost::asio::ip::tcp::endpoint& ep);

 private:
  void scheduleRound();

  boost::asio::io_context& ioc_;
  EngineConfig config_;
  Log log_;
  accounts::AccountStore accounts_;
  accounts::PasswordHasher hasher_;
  game::Game game_;
  net::ConnectionRegistry registry_;
  api::MediaFiles media_;
  builder::BuilderDesk builder_;
  telnet::TelnetServer telnet_;
  api::ApiServer api_;
  boost::asio::steady_timer stopTimer_;
  boost::asio::steady_timer roundTimer_;
  bool stopped_ = false;
};

}  // namespace kestrel::engine
