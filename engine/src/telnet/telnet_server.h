// Accepts Telnet connections and runs one game session on each.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "log.h"
#include "net/connection.h"
#include "net/listener.h"

namespace kestrel::engine::game {
class Game;
}

namespace kestrel::engine::telnet {

class TelnetServer {
 public:
  TelnetServer(boost::asio::io_context& ioc, game::Game& game, net::ConnectionRegistry& registry, const Log& log,
               net::Limits limits);

  // Binds and starts accepting; throws boost::system::system_error on failure.
  void listen(const boost::asio::ip::tcp::endpoint& endpoint);
  boost::asio::ip::tcp::endpoint localEndpoint() const { return listener_.localEndpoint(); }
  void stop() { listener_.stop(); }

 private:
  void accepted(boost::asio::ip::tcp::socket socket);

  game::Game& game_;
  net::ConnectionRegistry& registry_;
  const Log& log_;
  net::Limits limits_;
  net::Listener listener_;
};

}  // namespace kestrel::engine::telnet
