// Serves the JSON interface over WebSocket at /api/v1/session, the game's
// audio files at /media/<file> and builders' export files at
// /private/<pass>/<file> (plain GET); every other path answers HTTP 404.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "api/api_protocol.h"
#include "api/media_files.h"
#include "log.h"
#include "net/connection.h"
#include "net/listener.h"

namespace kestrel::engine::game {
class Game;
}
namespace kestrel::engine::builder {
class BuilderDesk;
}

namespace kestrel::engine::api {

class ApiServer {
 public:
  ApiServer(boost::asio::io_context& ioc, game::Game& game, net::ConnectionRegistry& registry, const Log& log,
            net::Limits limits, const MediaFiles& media, builder::BuilderDesk& builder);

  void listen(const boost::asio::ip::tcp::endpoint& endpoint);
  boost::asio::ip::tcp::endpoint localEndpoint() const { return listener_.localEndpoint(); }
  void stop() { listener_.stop(); }

 private:
  void accepted(boost::asio::ip::tcp::socket socket);

  game::Game& game_;
  net::ConnectionRegistry& registry_;
  const Log& log_;
  net::Limits limits_;
  RequestRouter router_;
  const MediaFiles& media_;
  builder::BuilderDesk& builder_;
  net::Listener listener_;
};

}  // namespace kestrel::engine::api
