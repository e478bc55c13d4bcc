// Salted password hashing (libsodium crypto_pwhash_str). Hashing is slow on
// purpose, so it runs on a worker thread and the completion is posted back to
// the game's io_context.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace kestrel::engine::accounts {

enum class HashLimits {
  Interactive,  // libsodium's interactive limits: the normal setting
  Minimal,      // the smallest limits libsodium accepts: only for tests
};

std::optional<HashLimits> parseHashLimits(std::string_view s);

class PasswordHasher {
 public:
  PasswordHasher(boost::asio::io_context& ioc, HashLimits limits);
  ~PasswordHasher();
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // Both wipe their copy of the password after use; `done` runs on the io_context.
  void hash(std::string password, std::function<void(std::optional<std::string> hash)> done);
  void verify(std::string storedHash, std::string password, std::function<void(bool ok)> done);

  // Waits for running jobs to finish.
  void join();

  static std::optional<std::string> hashNow(std::string_view password, HashLimits limits);
  static bool verifyNow(const std::string& storedHash, std::string_view password);

 private:
  boost::asio::io_context& ioc_;
  HashLimits limits_;
  boost::asio::thread_pool pool_;
};

// Zeroes the bytes of a string before it is released.
void wipe(std::string& s);

}  // namespace kestrel::engine::accounts
