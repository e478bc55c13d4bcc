/*
 * Wraps libsodium password hashing and verification. The static hashNow and verifyNow do the work,
 * while hash and verify run them on a one-thread pool and post the result back to the io_context.
 * Jobs therefore run one at a time, and the destructor joins the pool so that no job outlives the
 * object it captures.
 */
#include "accounts/password_hasher.h"

#include <sodium.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <stdexcept>

namespace kestrel::engine::accounts {

// Exact, case-sensitive match; any other text, "Interactive" included, gives nothing.
std::optional<HashLimits> parseHashLimits(std::string_view s) {
  if (s == "interactive") return HashLimits::Interactive;
  if (s == "minimal") return HashLimits::Minimal;
  return std::nullopt;
}

void wipe(std::string& s) {
  // sodium_memzero is used because its zeroing is not optimised away the way a plain store before
  // release may be.
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

PasswordHasher::PasswordHasher(boost::asio::io_context& ioc, HashLimits limits)
    : ioc_(ioc), limits_(limits), pool_(1) {
  // libsodium must be initialised before any hashing call; if that fails, construction throws.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

PasswordHasher::~PasswordHasher() { join(); }

void PasswordHasher::join() { pool_.join(); }

std::optional<std::string> PasswordHasher::hashNow(std::string_view password, HashLimits limits) {
  const unsigned long long ops =
      limits == HashLimits::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
  const std::size_t mem = limits == HashLimits::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
  // crypto_pwhash_str writes a NUL-terminated string into this buffer, which the std::string
  // constructor below reads up to the NUL.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return std::nullopt;
  return std::string(out);
}

bool PasswordHasher::verifyNow(const std::string& storedHash, std::string_view password) {
  return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::hash(std::string password, std::function<void(std::optional<std::string>)> done) {
  // The guard travels with the job, so ioc_.run() does not return while a hash is still pending on
  // the pool.
  auto work = boost::asio::make_work_guard(ioc_);
  boost::asio::post(pool_, [this, work, password = std::move(password), done = std::move(done)]() mutable {
    auto result = hashNow(password, limits_);
    wipe(password);
    boost::asio::post(ioc_, [result = std::move(result), done = std::move(done)]() { done(result); });
  });
}

void PasswordHasher::verify(std::string storedHash, std::string password, std::function<void(bool)> done) {
  auto work = boost::asio::make_work_guard(ioc_);
  boost::asio::post(pool_, [this, work, storedHash = std::move(storedHash), password = std::move(password),
                            done = std::move(done)]() mutable {
    const bool ok = verifyNow(storedHash, password);
    wipe(password);
    boost::asio::post(ioc_, [ok, done = std::move(done)]() { done(ok); });
  });
}

}  // namespace kestrel::engine::accounts
