/*
 * Writes and reads the settings backup so that a crash leaves either the old or the new file.
 * OutputFile wraps a raw descriptor for writing, flushing and closing; replaceFileAtomically
 * writes a temporary file in chunks, flushes it, renames it over the target and flushes the
 * folder, calling the hook after each step. BackupFiles resolves the Documents folder on each
 * call, copies the backup it finds once per process, then replaces it; reads give null or {path,
 * text}. registerBackupCommands wires the three commands to one shared BackupFiles.
 */
#include "backup_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrel::shell::app {
namespace fs = std::filesystem;

namespace {

// Pieces of the text written at a time.
constexpr std::size_t kWriteChunk = 64 * 1024;

// Turns an errno value captured by OutputFile into its text.
std::string systemText(int error) { return std::generic_category().message(error); }

std::string failureText(std::string_view what, const fs::path& path, const std::string& reason) {
  return std::string(what) + " " + pathText(path) + ": " + reason;
}

// An empty hook means no test is watching; the write goes on unchanged.
void step(const BackupWriteHook& hook, BackupWriteStep at) {
  if (hook) hook(at);
}

// A file opened for writing from scratch, closed when it goes.
class OutputFile {
 public:
  // O_TRUNC means a temporary file left by an earlier failed write is overwritten from the start;
  // errno is read right after the failed open, before anything else can change it.
  explicit OutputFile(const fs::path& path) {
#ifdef _WIN32
    fd_ = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    do {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd_ < 0 && errno == EINTR);
#endif
    if (fd_ < 0) error_ = errno;
  }
  ~OutputFile() { close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int error() const { return error_; }

  // Writes all of bytes; false with error() set otherwise.
  bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
      // Windows _write takes an unsigned int count, so pieces are capped at 1 GiB; the loop sends
      // the rest.
      const unsigned int piece = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), 1u << 30));
      const int written = _write(fd_, bytes.data(), piece);
#else
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
#endif
      if (written < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      // A write may accept fewer bytes than offered; only those are dropped and the loop offers
      // the remainder.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  // Puts the content on the disk.
  bool flush() {
#ifdef _WIN32
    const int result = _commit(fd_);
#else
    int result;
    do {
      result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
#endif
    // Both platforms report failure through errno, kept for the caller's message.
    if (result != 0) error_ = errno;
    return result == 0;
  }

  bool close() {
    if (fd_ < 0) return true;
#ifdef _WIN32
    const int result = _close(fd_);
#else
    const int result = ::close(fd_);
#endif
    // Marked closed before the result is looked at, so the destructor never closes the same number
    // again.
    fd_ = -1;
    if (result != 0) error_ = errno;
    return result == 0;
  }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Puts the folder's entries (a rename into it) on the disk. Windows keeps the
// rename with the file; file systems that cannot flush a folder are left be.
void flushFolder(const fs::path& folder) {
#ifndef _WIN32
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Retries only when interrupted; any other failure is ignored, as the folder flush is best
  // effort.
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
#else
  (void)folder;
#endif
}

// The file's bytes, or nullopt when it is missing or cannot be read (a
// folder of that name included: the stream library throws for that one).
std::optional<std::string> readWholeFile(const fs::path& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets eof and fail as a matter of course, so only bad() marks a real read
    // error.
    if (in.bad()) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Length of the UTF-8 sequence at the start of bytes, or 0 when it is not one.
std::size_t sequenceLength(std::string_view bytes) {
  // byte() does no bounds check: bytes must be non-empty and the size test below must run before
  // bytes past the first are read.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 would only give overlong two-byte forms, and 80–BF or F5–FF cannot lead, so all of
  // them fall to 0. Example: "\xC3\xA9" gives 2; "\xED\xA0\x80" fails since A0 exceeds the 9F
  // limit.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  // Only the second byte has a narrowed range; the rest are plain continuation bytes.
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool isUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = sequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string pathText(const fs::path& path) {
#ifdef _WIN32
  // A name with an unpaired surrogate cannot be converted; the narrow form
  // is the best there is then.
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (...) {
    return path.string();
  }
#else
  // POSIX names are raw bytes; each byte that starts no valid sequence becomes U+FFFD and decoding
  // resumes at the next byte, so "a\xFFb" gives "a", U+FFFD, "b".
  std::string_view bytes = path.native();
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = sequenceLength(bytes);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return out;
#endif
}

Outcome<void> replaceFileAtomically(const fs::path& target, const fs::path& temporary, std::string_view text,
                                    const BackupWriteHook& hook) {
  {
    // The block closes the file before the rename; every early return leaves the temporary file
    // partly written and the target untouched.
    OutputFile file(temporary);
    if (!file.isOpen()) return Failure{failureText("cannot write", temporary, systemText(file.error()))};
    while (!text.empty()) {
      // Example: a 150 KiB text goes as 64, 64 and 22 KiB with three TemporaryChunk calls; an
      // empty text writes nothing and reports no chunk, leaving an empty file.
      const std::string_view piece = text.substr(0, kWriteChunk);
      if (!file.writeAll(piece)) return Failure{failureText("cannot write", temporary, systemText(file.error()))};
      text.remove_prefix(piece.size());
      step(hook, BackupWriteStep::TemporaryChunk);
    }
    // The content must be on the disk before the rename, or a power loss could leave the target's
    // name on incomplete data; error() holds whichever step failed.
    if (!file.flush() || !file.close()) {
      return Failure{failureText("cannot write", temporary, systemText(file.error()))};
    }
  }
  step(hook, BackupWriteStep::TemporaryFlushed);
  std::error_code error;
  // On success the target's old content is replaced in one step by the temporary file.
  fs::rename(temporary, target, error);
  if (error) return Failure{failureText("cannot move the new backup to", target, error.message())};
  step(hook, BackupWriteStep::Renamed);
  // The folder flush reports nothing, so FolderFlushed follows whether or not it succeeded.
  flushFolder(target.parent_path());
  step(hook, BackupWriteStep::FolderFlushed);
  return {};
}

BackupFiles::BackupFiles(DocumentsFolder documents, BackupWriteHook hook)
    : documents_(std::move(documents)), hook_(std::move(hook)) {}

Outcome<std::string> BackupFiles::write(std::string_view text) {
  Outcome<fs::path> found = folderIn(kBackupFolderName);
  if (!found.ok()) return Failure{found.error()};
  const fs::path& folder = found.value();
  const fs::path backup = folder / kBackupFileName;

  std::error_code error;
  // An existing folder is no error.
  fs::create_directories(folder, error);
  if (error) return Failure{failureText("cannot create the folder", folder, error.message())};
  step(hook_, BackupWriteStep::FolderReady);

  // The backup as this process found it, kept once per run. Failing to keep
  // it does not stop the write.
  if (!previousCopied_) {
    // Set before the attempt, so a failed copy is not retried; a failure in folderIn or
    // create_directories returns earlier and leaves the next write to try.
    previousCopied_ = true;
    // A missing backup gives false here, so the first write of a fresh folder copies nothing.
    if (fs::is_regular_file(backup, error)) {
      if (std::optional<std::string> kept = readWholeFile(backup)) {
        const fs::path previous = folder / kBackupPreviousName;
        fs::path previousTemporary = previous;
        previousTemporary += ".tmp";
        (void)replaceFileAtomically(previous, previousTemporary, *kept);
      }
    }
  }
  step(hook_, BackupWriteStep::PreviousCopied);

  // The previous copy above runs without the hook, so only this write reports the temporary-file
  // steps.
  Outcome<void> replaced = replaceFileAtomically(backup, folder / kBackupTemporaryName, text, hook_);
  if (!replaced.ok()) return Failure{replaced.error()};
  return pathText(backup);
}

Outcome<nlohmann::json> BackupFiles::read() const { return readIn(kBackupFolderName); }

Outcome<nlohmann::json> BackupFiles::readOldClient() const { return readIn(kOldClientFolderName); }

Outcome<fs::path> BackupFiles::folderIn(std::string_view folderName) const {
  // Asked on every call, so a change of the Documents location is followed without a restart.
  Outcome<fs::path> documents = documents_();
  if (!documents.ok()) return Failure{documents.error()};
  // A relative "Documents" would put the files wherever the process happens
  // to run: that is no folder at all.
  if (!documents.value().is_absolute()) return Failure{std::string(kNoFolderText)};
  return documents.value() / folderName;
}

Outcome<nlohmann::json> BackupFiles::readIn(std::string_view folderName) const {
  Outcome<fs::path> folder = folderIn(folderName);
  if (!folder.ok()) return Failure{folder.error()};
  const fs::path file = folder.value() / kBackupFileName;
  std::optional<std::string> text = readWholeFile(file);
  // A missing, unreadable or non-UTF-8 file is a successful null, not a failure; only an unknown
  // folder fails.
  if (!text || !isUtf8(*text)) return nlohmann::json(nullptr);
  return nlohmann::json{{"path", pathText(file)}, {"text", std::move(*text)}};
}

void registerBackupCommands(CommandTable& table, std::shared_ptr<BackupFiles> files) {
  table.add("backup_write", [files](const Caller&, const nlohmann::json& args) -> CommandResult {
    const auto text = args.find("text");
    // Checked by hand rather than through stringArg, so the text has no length limit or character
    // check; null counts as missing.
    if (text == args.end() || text->is_null()) return CommandResult::failure("missing argument \"text\"");
    if (!text->is_string()) return CommandResult::failure("invalid argument \"text\": expected a string");
    Outcome<std::string> written = files->write(text->get_ref<const std::string&>());
    if (!written.ok()) return CommandResult::failure(written.error());
    return CommandResult::success(nlohmann::json(std::move(written).value()));
  });
  // Both read commands take no arguments and ignore any given.
  table.add("backup_read", [files](const Caller&, const nlohmann::json&) { return files->read(); });
  table.add("backup_read_old_client", [files](const Caller&, const nlohmann::json&) { return files->readOldClient(); });
}

}  // namespace kestrel::shell::app
