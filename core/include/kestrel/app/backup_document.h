// The settings backup: the player's whole client setup (automation store, frame settings,
// preferences, saved character names, display and layout settings) as one JSON document,
// how it is produced, read back, summarised and written into the storage all or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/automation/profile_store.h"
#include "kestrel/base/json.h"
#include "kestrel/base/result.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::settings {

// The client version every backup is stamped with.
inline constexpr std::string_view kClientVersion = "0.2.62";

// A chosen backup file larger than this is refused before it is read.
inline constexpr std::size_t kMaxBackupFileBytes = 5 * 1024 * 1024;
// A game account holds one settings text of at most this many UTF-8 bytes.
inline constexpr std::size_t kMaxAccountSettingsBytes = 1024 * 1024;

inline constexpr const char* kBackupUnreadable = "That text could not be read. Paste the whole backup.";
inline constexpr const char* kNotABackup = "That is not a Kestrel Moor settings backup.";
inline constexpr const char* kIncompleteProfile = "A profile in this backup is incomplete. No settings were changed.";
inline constexpr const char* kInvalidPreferences = "Invalid client preferences.";
inline constexpr const char* kInvalidFrames = "Invalid frame settings.";
inline constexpr const char* kStorageRefused =
    "Settings could not be stored on this computer. Free some storage and try again.";
inline constexpr const char* kBackupFileTooLarge = "Choose a settings backup smaller than 5 MB.";
inline constexpr const char* kNoAccountSettings = "No client settings have been stored on this account yet.";
inline constexpr const char* kAccountLimit =
    "Your settings exceed the account's 1 MB limit. Reduce large scripts or triggers before syncing.";

// A backup as read: every part normalised and ready to be stored.
struct ParsedBackup {
  std::string saved;    // ISO 8601 time it was produced; empty when absent
  std::string version;  // client version that produced it; empty when absent
  automation::AutomationStore store;  // normalised, every Auto switch off
  Json frames;                        // normalised frame settings
  Json prefs;                         // preferences over their defaults
  std::optional<Json> characters;     // saved names, only when the document lists them
  std::optional<Json> client;         // validated ClientSettings, only when present
};

// What goes into a backup besides the store.
struct BackupParts {
  Json frames;
  Json prefs;
  Json names = Json::array();
  Json client = Json::object();  // ClientSettings; validated again here
};

// The backup text (members in their fixed order, one space of indentation per level), or
// the ClientSettings validation message when the client settings do not pass.
Result<std::string> makeBackupText(const automation::AutomationStore& store, const BackupParts& parts,
                                   std::string_view version, double nowMs);

// Reads a backup text; the first rule it breaks gives the message.
Result<ParsedBackup> readBackupText(std::string_view text, const automation::IdSource& ids);

// "<n> profile(s), <n> trigger(s), <n> alias(es), <n> key(s)".
std::string backupSummary(const ParsedBackup& backup);

// The key and value pairs a restore writes: the store, frames, preferences, the names when
// the backup has them, and the client settings' pairs. Outside desktop mode a target
// "telnet" is stored as "direct".
std::vector<StoragePair> backupStoragePairs(const ParsedBackup& backup, bool desktopMode);

// Writes the pairs all or nothing; a refused write puts every key back as it was and fails
// with kStorageRefused.
Result<bool> writeBackupToStorage(KeyValueStore& store, const std::vector<StoragePair>& pairs);

// "kestrel-moor-settings-YYYY-MM-DD.json" for the UTC date of `nowMs`.
std::string backupFileName(double nowMs);
// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string isoTimestamp(double nowMs);

// The checks of a text about to go to or come from the game account: some text, within the
// account's limit, and a valid backup.
Result<ParsedBackup> checkAccountText(const std::optional<std::string>& text, const automation::IdSource& ids);

}  // namespace kestrel::settings
