/*
 * Keeps one JSON file per account, named by the lowercased account name, holding the client's
 * settings text and the time it was saved, in an owner-only folder. save caps the text at
 * kMaxBytes, writes and syncs a ".tmp" file and renames it over the old one. load returns nothing
 * for a missing, unparsable or settings-less file. now() supplies the UTC timestamp that callers
 * pass as `saved`.
 */
#include "accounts/client_settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "text/text_util.h"

namespace kestrel::engine::accounts {
namespace fs = std::filesystem;

namespace {

bool writeFully(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ClientSettingsStore::ClientSettingsStore(const fs::path& dataDir) : dir_(dataDir / "client-settings") {
  std::error_code ec;
  // Errors are captured in ec and ignored, so a folder problem shows up later as failed loads and
  // saves rather than as a throw here.
  fs::create_directories(dir_, ec);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace, ec);
}

fs::path ClientSettingsStore::fileFor(std::string_view account) const {
  return dir_ / (text::toLower(account) + ".json");
}

std::optional<StoredClientSettings> ClientSettingsStore::load(std::string_view account) const {
  std::ifstream in(fileFor(account), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto settings = doc.find("settings");
  if (settings == doc.end() || !settings->is_string()) return std::nullopt;
  // A missing or non-text "saved" becomes an empty string; only "settings" is required.
  return StoredClientSettings{settings->get<std::string>(), doc.value("saved", std::string())};
}

ClientSettingsStore::SaveResult ClientSettingsStore::save(std::string_view account, const std::string& settings,
                                                          const std::string& saved) {
  // The limit applies to the raw settings size: exactly 1048576 bytes is accepted, and one byte
  // more is TooLarge.
  if (settings.size() > kMaxBytes) return SaveResult::TooLarge;
  const nlohmann::json doc{{"account", std::string(account)}, {"settings", settings}, {"saved", saved}};
  // Invalid UTF-8 in the settings is replaced with U+FFFD instead of making dump() throw.
  const std::string data = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const fs::path target = fileFor(account);
  const fs::path tmp = target.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return SaveResult::Failed;
  const bool written = writeFully(fd, data) && ::fsync(fd) == 0;
  ::close(fd);
  // A failed write or rename removes the temporary file, and the previous settings file stays
  // untouched.
  if (!written || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return SaveResult::Failed;
  }
  return SaveResult::Saved;
}

std::string ClientSettingsStore::now() {
  const auto t = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char out[32];
  const std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  // Example: ms = 5123 gives seconds = 5 and the suffix ".123Z"; %03d pads 7 ms to ".007Z".
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms % 1000));
  return std::string(out, n) + millis;
}

}  // namespace kestrel::engine::accounts
