// Accepts Telnet connections and runs one game session on each.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "log.h"
#include "net/connection.h"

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
  boost::asio::ip::tcp::endpoint localEndpoint() const { return acceptor_.local_endpoint(); }
  void stop();

 private:
  void accept();

  boost::asio::io_context& ioc_;
  game::Game& game_;
  net::ConnectionRegistry& registry_;
  const Log& log_;
  net::Limits limits_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
};

}  // namespace kestrel::engine::telnet
