// A listening TCP socket that hands every accepted connection to its owner. A failed
// accept (out of descriptors, for instance) is logged and retried after a short wait
// instead of spinning.
#pragma once

#include <functional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "log.h"

namespace kestrel::engine::net {

class Listener {
 public:
  using Accepted = std::function<void(boost::asio::ip::tcp::socket)>;

  // `name` prefixes the log lines ("telnet", "api").
  Listener(boost::asio::io_context& ioc, const Log& log, std::string name, Accepted accepted);

  void listen(const boost::asio::ip::tcp::endpoint& endpoint);
  boost::asio::ip::tcp::endpoint localEndpoint() const { return acceptor_.local_endpoint(); }
  void stop();

 private:
  void accept();

  boost::asio::io_context& ioc_;
  const Log& log_;
  std::string name_;
  Accepted accepted_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
};

}  // namespace kestrel::engine::net
