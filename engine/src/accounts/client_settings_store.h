// The client settings a game account keeps for its players: one settings text per game
// account (the client's settings backup, opaque here), at most 1 MiB, with the time it was
// stored. One JSON file per account under <data dir>/client-settings/, replaced in one step.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::engine::accounts {

struct StoredClientSettings {
  std::string settings;  // the text as the client sent it
  std::string saved;     // ISO 8601 UTC time it was stored
};

class ClientSettingsStore {
 public:
  static constexpr std::size_t kMaxBytes = 1024 * 1024;

  // Creates the folder when needed (owner-only permissions).
  explicit ClientSettingsStore(const std::filesystem::path& dataDir);

  // The account's settings; nothing when none were stored or the file is damaged.
  std::optional<StoredClientSettings> load(std::string_view account) const;

  enum class SaveResult { Saved, TooLarge, Failed };
  // Replaces the account's settings (temporary file, then a rename over the old one).
  SaveResult save(std::string_view account, const std::string& settings, const std::string& saved);

  // The current time as "2026-01-31T12:00:00.000Z".
  static std::string now();

 private:
  std::filesystem::path fileFor(std::string_view account) const;
  std::filesystem::path dir_;
};

}  // namespace kestrel::engine::accounts
