#include "accounts/account_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "text/text_util.h"

namespace kestrel::engine::accounts {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 9> kReserved = {"all", "self", "someone", "you", "me", "new", "quit", "here", "nobody"};

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

AccountStore::AccountStore(fs::path dataDir) : dir_(std::move(dataDir) / "players") {
  fs::create_directories(dir_);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
}

bool AccountStore::validName(std::string_view name) {
  if (name.size() < 2 || name.size() > 15) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  const std::string lower = text::toLower(name);
  for (std::string_view r : kReserved)
    if (lower == r) return false;
  return true;
}

std::string AccountStore::normalizeName(std::string_view name) { return text::capitalize(text::toLower(name)); }

fs::path AccountStore::fileFor(std::string_view name) const { return dir_ / (text::toLower(name) + ".json"); }

bool AccountStore::exists(std::string_view name) const {
  std::error_code ec;
  return fs::exists(fileFor(name), ec);
}

LoadResult AccountStore::load(std::string_view name) const {
  LoadResult result;
  std::ifstream in(fileFor(name), std::ios::binary);
  if (!in) {
    result.status = exists(name) ? LoadResult::Status::Damaged : LoadResult::Status::Missing;
    return result;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto doc = nlohmann::json::parse(ss.str(), nullptr, false);
  result.status = LoadResult::Status::Damaged;
  if (!doc.is_object() || !doc.contains("name") || !doc["name"].is_string() || !doc.contains("password_hash") ||
      !doc["password_hash"].is_string())
    return result;
  result.account.name = doc["name"].get<std::string>();
  result.account.passwordHash = doc["password_hash"].get<std::string>();
  if (doc.contains("room") && doc["room"].is_number_integer()) result.account.room = doc["room"].get<int>();
  result.status = LoadResult::Status::Found;
  return result;
}

bool AccountStore::create(const Account& account) { return write(account, true); }
bool AccountStore::save(const Account& account) { return write(account, false); }

bool AccountStore::write(const Account& account, bool mustBeNew) {
  if (!validName(account.name)) return false;
  const nlohmann::json doc = {
      {"version", 1}, {"name", account.name}, {"password_hash", account.passwordHash}, {"room", account.room}};
  const std::string data = doc.dump(2) + "\n";
  const fs::path target = fileFor(account.name);
  const fs::path tmp = target.string() + ".tmp";

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (mustBeNew) {
    // link() fails when the target exists, so two characters created at the
    // same moment under one name cannot overwrite each other.
    const bool linked = ::link(tmp.c_str(), target.c_str()) == 0;
    ::unlink(tmp.c_str());
    return linked;
  }
  return ::rename(tmp.c_str(), target.c_str()) == 0;
}

}  // namespace kestrel::engine::accounts
