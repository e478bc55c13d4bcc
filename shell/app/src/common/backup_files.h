// The settings backup files in the user's Documents folder: the commands
// "backup_write", "backup_read" and "backup_read_old_client".
//
//   Documents/Kestrel Moor New Client/settings-backup.json           the backup
//   Documents/Kestrel Moor New Client/settings-backup.json.tmp       the next text, before it takes the name
//   Documents/Kestrel Moor New Client/settings-backup.previous.json  the backup as the process found it
//   Documents/Kestrel Moor Client/settings-backup.json               the older client's backup (read only)
//
// The shell stores and reads the text as the page gives it; it neither parses
// nor limits it. A write never leaves a torn "settings-backup.json", also when
// the process dies or the power fails half-way: the text is written to the
// temporary file and flushed to the disk, the temporary file is renamed over
// the backup in one step, and the folder is flushed so the rename itself is
// kept. The previous copy is made the same way.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command_table.h"
#include "kestrel/shell/outcome.h"

namespace kestrel::shell::app {

inline constexpr std::string_view kBackupFolderName = "Kestrel Moor New Client";
inline constexpr std::string_view kOldClientFolderName = "Kestrel Moor Client";
inline constexpr std::string_view kBackupFileName = "settings-backup.json";
inline constexpr std::string_view kBackupTemporaryName = "settings-backup.json.tmp";
inline constexpr std::string_view kBackupPreviousName = "settings-backup.previous.json";
inline constexpr std::string_view kNoFolderText = "no folder";

// Where the operating system keeps the user's documents, or the text saying
// why that cannot be told.
using DocumentsFolder = std::function<Outcome<std::filesystem::path>()>;

// The points a write passes, in order, for tests that stop the process there.
enum class BackupWriteStep {
  FolderReady,          // the backup folder exists
  PreviousCopied,       // the previous copy is done (or was not needed)
  TemporaryChunk,       // one more piece of the text is in the temporary file
  TemporaryFlushed,     // the temporary file is complete and on the disk
  Renamed,              // the temporary file carries the backup's name
  FolderFlushed,        // the rename is on the disk
};
using BackupWriteHook = std::function<void(BackupWriteStep)>;

// True for well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF).
bool isUtf8(std::string_view bytes);

// A path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string pathText(const std::filesystem::path& path);

// Replaces target with text so that, whatever happens on the way, target holds
// either its old content or all of text. The temporary file is left behind
// when the rename fails. Returns the failure's text.
Outcome<void> replaceFileAtomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                    std::string_view text, const BackupWriteHook& hook = {});

// One per process: it carries the previous-copy flag (the first write of the
// process that gets past creating the folder copies the backup it finds).
class BackupFiles {
 public:
  explicit BackupFiles(DocumentsFolder documents, BackupWriteHook hook = {});

  // The full path of the backup written, or the failure's text.
  Outcome<std::string> write(std::string_view text);
  // Null when the file is missing, unreadable or not UTF-8; else {path, text}.
  Outcome<nlohmann::json> read() const;
  Outcome<nlohmann::json> readOldClient() const;

 private:
  Outcome<std::filesystem::path> folderIn(std::string_view folderName) const;
  Outcome<nlohmann::json> readIn(std::string_view folderName) const;

  DocumentsFolder documents_;
  BackupWriteHook hook_;
  bool previousCopied_ = false;
};

// Registers the three commands; they run on the calling (user-interface)
// thread, one at a time.
void registerBackupCommands(CommandTable& table, std::shared_ptr<BackupFiles> files);

}  // namespace kestrel::shell::app
