/*
 * Stores character records and game-account records as pretty-printed JSON files, one per
 * lowercased name, in two owner-only folders made at construction. Writes go through
 * writeDocument, which writes and syncs a ".tmp" sibling and then either renames it over the
 * target (save) or hard-links it to a target that must not yet exist (create). Loads read the
 * whole file, parse without exceptions and report Missing, Damaged or Found; required fields
 * decide Damaged, and optional ones fall back to the struct defaults. validName runs before every
 * write and keeps names to letters only.
 */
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

// Compared against the lowercased name, so "NoBody" or "SELF" is refused as well as "nobody".
constexpr std::array<std::string_view, 9> kReserved = {"all", "self", "someone", "you", "me", "new", "quit", "here", "nobody"};

// Loops because write() may accept fewer bytes than asked; any error returns false and leaves
// removing the temporary file to the caller.
bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the document to `target` through a temporary file, owner-only.
// With mustBeNew it fails when `target` exists.
bool writeDocument(const fs::path& target, const nlohmann::json& doc, bool mustBeNew) {
  const std::string data = doc.dump(2) + "\n";
  const fs::path tmp = target.string() + ".tmp";

  // Mode 0600 is set when the file is created, so the record is owner-only even before it takes
  // the target's name. O_TRUNC clears a ".tmp" left behind by an earlier failed write.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  // The sync comes before the rename or link, so the published name points at data already on
  // disk.
  const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (mustBeNew) {
    // link() fails when the target exists, so two records created at the
    // same moment under one name cannot overwrite each other.
    const bool linked = ::link(tmp.c_str(), target.c_str()) == 0;
    ::unlink(tmp.c_str());
    return linked;
  }
  // rename() replaces any existing record in one step; a reader sees either the old file or the
  // new one.
  return ::rename(tmp.c_str(), target.c_str()) == 0;
}

// The parsed document of a record file; `status` says whether it was there.
nlohmann::json readDocument(const fs::path& file, LoadResult::Status& status) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // A file that exists but cannot be opened, for example because of permissions, counts as
    // Damaged rather than Missing, so callers do not treat the name as free.
    status = fs::exists(file, ec) ? LoadResult::Status::Damaged : LoadResult::Status::Missing;
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  status = LoadResult::Status::Found;
  // Parsing without exceptions yields a discarded value on bad JSON, which the callers then reject
  // through their is_object() check.
  return nlohmann::json::parse(ss.str(), nullptr, false);
}

bool isText(const nlohmann::json& doc, const char* key) { return doc.contains(key) && doc[key].is_string(); }

void makePrivateDirectory(const fs::path& dir) {
  // These overloads throw std::filesystem::filesystem_error on failure, so a store whose folders
  // cannot be made or restricted is never constructed.
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace

AccountStore::AccountStore(fs::path dataDir) : dir_(dataDir / "players"), gameAccountDir_(dataDir / "accounts") {
  makePrivateDirectory(dir_);
  makePrivateDirectory(gameAccountDir_);
}

bool AccountStore::validName(std::string_view name) {
  // Example: "Al" passes the length test, while "A" and any 16-letter name do not; digits, spaces,
  // '.' and '/' all fail the letter test.
  if (name.size() < 2 || name.size() > 15) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  const std::string lower = text::toLower(name);
  for (std::string_view r : kReserved)
    if (lower == r) return false;
  return true;
}

std::string AccountStore::normalizeName(std::string_view name) { return text::capitalize(text::toLower(name)); }

// Lowercasing maps "Kestrel" and "KESTREL" to the same kestrel.json, so two names that differ only
// in case share one record.
fs::path AccountStore::fileFor(std::string_view name) const { return dir_ / (text::toLower(name) + ".json"); }

fs::path AccountStore::gameAccountFileFor(std::string_view name) const {
  return gameAccountDir_ / (text::toLower(name) + ".json");
}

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
  // Set before the checks, so each early return below reports Damaged; only a record with a text
  // name and a text password_hash reaches Found.
  result.status = LoadResult::Status::Damaged;
  if (!doc.is_object() || !doc.contains("name") || !doc["name"].is_string() || !doc.contains("password_hash") ||
      !doc["password_hash"].is_string())
    return result;
  result.account.name = doc["name"].get<std::string>();
  result.account.passwordHash = doc["password_hash"].get<std::string>();
  // Optional fields of the wrong type keep their defaults: a room of 3.5 or "3" leaves room at 0.
  if (doc.contains("room") && doc["room"].is_number_integer()) result.account.room = doc["room"].get<int>();
  if (isText(doc, "account")) result.account.gameAccount = doc["account"].get<std::string>();
  if (isText(doc, "class")) result.account.className = doc["class"].get<std::string>();
  if (doc.contains("level") && doc["level"].is_number_integer()) result.account.level = doc["level"].get<int>();
  result.status = LoadResult::Status::Found;
  return result;
}

bool AccountStore::create(const Account& account) { return write(account, true); }
bool AccountStore::save(const Account& account) { return write(account, false); }

bool AccountStore::write(const Account& account, bool mustBeNew) {
  if (!validName(account.name)) return false;
  // room is always written; the other optional fields are left out at their defaults, which load
  // reads back as those same defaults.
  nlohmann::json doc = {
      {"version", 1}, {"name", account.name}, {"password_hash", account.passwordHash}, {"room", account.room}};
  if (!account.gameAccount.empty()) doc["account"] = account.gameAccount;
  if (!account.className.empty()) doc["class"] = account.className;
  if (account.level > 0) doc["level"] = account.level;
  return writeDocument(fileFor(account.name), doc, mustBeNew);
}

GameAccountLoadResult AccountStore::loadGameAccount(std::string_view name) const {
  GameAccountLoadResult result;
  // An invalid name returns the default Missing without reading any file.
  if (!validName(name)) return result;
  const nlohmann::json doc = readDocument(gameAccountFileFor(name), result.status);
  if (result.status != LoadResult::Status::Found) return result;
  result.status = LoadResult::Status::Damaged;
  if (!doc.is_object() || !isText(doc, "name") || !isText(doc, "password_hash") || !doc.contains("members") ||
      !doc["members"].is_array())
    return result;
  result.account.name = doc["name"].get<std::string>();
  result.account.passwordHash = doc["password_hash"].get<std::string>();
  for (const nlohmann::json& member : doc["members"])
    if (member.is_string()) result.account.members.push_back(member.get<std::string>());
  result.status = LoadResult::Status::Found;
  return result;
}

bool AccountStore::createGameAccount(const GameAccount& account) { return writeGameAccount(account, true); }
bool AccountStore::saveGameAccount(const GameAccount& account) { return writeGameAccount(account, false); }

bool AccountStore::writeGameAccount(const GameAccount& account, bool mustBeNew) {
  if (!validName(account.name)) return false;
  const nlohmann::json doc = {
      {"version", 1}, {"name", account.name}, {"password_hash", account.passwordHash}, {"members", account.members}};
  return writeDocument(gameAccountFileFor(account.name), doc, mustBeNew);
}

}  // namespace kestrel::engine::accounts
