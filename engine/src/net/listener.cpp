/*
 * Accepts TCP connections in a chain of single accepts: each success hands the socket to the
 * owner's callback and starts the next accept. A failure is logged and retried after 200 ms by a
 * timer. stop() closes the acceptor and cancels the timer, which ends the chain.
 */
#include "net/listener.h"

#include <chrono>

namespace kestrel::engine::net {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

Listener::Listener(asio::io_context& ioc, const Log& log, std::string name, Accepted accepted)
    : ioc_(ioc), log_(log), name_(std::move(name)), accepted_(std::move(accepted)), acceptor_(ioc), retry_(ioc) {}

void Listener::listen(const tcp::endpoint& endpoint) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  accept();
}

void Listener::stop() {
  error_code ec;
  acceptor_.close(ec);
  retry_.cancel();
}

void Listener::accept() {
  acceptor_.async_accept(ioc_, [this](error_code ec, tcp::socket socket) {
    // Either condition means stop() has run, so returning here ends the chain without logging.
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      log_.info(name_ + " accept failed: " + ec.message());
      retry_.expires_after(std::chrono::milliseconds(200));
      retry_.async_wait([this](error_code e) {
        if (!e && acceptor_.is_open()) accept();
      });
      return;
    }
    accepted_(std::move(socket));
    accept();
  });
}

}  // namespace kestrel::engine::net
