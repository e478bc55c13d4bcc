/*
 * Finds and replaces the per-user installation. userInstallationRoot recognises
 * <root>/versions/<v>/bin/<name> under a root holding a "current" link, and UserInstallation reads
 * that link for the running version. install keeps a fixed order: unpack into a mkdtemp folder,
 * find bin/<name>, rename the payload to versions/<version>, flush, rename a fresh link over
 * current, flush, then prune. The hook fires after each of the three stages.
 */
#include "installation.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "archive.h"
#include "version.h"

namespace kestrel::shell::update {
namespace fs = std::filesystem;
namespace {

std::string systemText(int error) { return std::generic_category().message(error); }

// fsync on the folder makes a rename or link inside it durable. It is retried after a signal
// interrupts it, and a folder that will not open is skipped.
void flushFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// symlink_status does not follow links, so a bin/<name> that is a symbolic link is refused even if
// its target runs; only the owner's execute bit counts.
bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error || !fs::is_regular_file(status)) return false;
  return (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Removes a folder this installation made; failures are left for the next
// update to clear.
void removeQuietly(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

}  // namespace

// Works on path components plus one check on disk. For /h/versions/1.2.3/bin/app named app, the
// root /h is accepted only when /h/current is a symbolic link; the version folder's name is not
// checked.
std::optional<fs::path> userInstallationRoot(const fs::path& executable, std::string_view executableName) {
  if (executable.filename() != executableName) return std::nullopt;
  const fs::path bin = executable.parent_path();
  if (bin.filename() != "bin") return std::nullopt;
  const fs::path versionFolder = bin.parent_path();
  const fs::path versions = versionFolder.parent_path();
  if (versions.filename() != kVersionsFolder) return std::nullopt;
  const fs::path root = versions.parent_path();
  std::error_code error;
  if (!fs::is_symlink(root / kCurrentLink, error)) return std::nullopt;
  return root;
}

UserInstallation::UserInstallation(fs::path root, std::string executableName)
    : root_(std::move(root)), executableName_(std::move(executableName)) {}

fs::path UserInstallation::launcher() const { return root_ / kCurrentLink / "bin" / executableName_; }

// The last component of the link's target is the version, so "versions/1.2.3" gives "1.2.3". A
// missing or unreadable link gives empty text.
std::string UserInstallation::currentVersion() const {
  std::error_code error;
  const fs::path target = fs::read_symlink(root_ / kCurrentLink, error);
  if (error) return {};
  return target.filename().string();
}

Outcome<fs::path> UserInstallation::install(std::string_view version, std::string_view package,
                                            const InstallHook& hook) const {
  // The version becomes a folder name: only a well-formed version will do.
  if (!parseVersion(version) || version.find('/') != std::string_view::npos) {
    return Failure{"\"" + std::string(version) + "\" is not a version number"};
  }
  const fs::path versions = root_ / kVersionsFolder;
  std::error_code error;
  fs::create_directories(versions, error);
  if (error) return Failure{"could not create " + versions.string() + " (" + error.message() + ")"};

  // mkdtemp fills in the trailing XXXXXX in place and creates a uniquely named folder, which is
  // why pattern is a writable string.
  std::string pattern = (versions / (std::string(kIncomingPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Failure{"could not create a folder in " + versions.string() + " (" + systemText(errno) + ")"};
  }
  const fs::path incoming = pattern;

  if (auto unpacked = unpackTarGz(package, incoming); !unpacked.ok()) {
    removeQuietly(incoming);
    return Failure{unpacked.error()};
  }
  // The program may sit at the top of the archive or inside one folder.
  fs::path payload = incoming;
  // When bin/<name> is not at the top, a single entry that is a real folder becomes the payload.
  // Several entries, or one file, leave the payload at the top, so the next check fails.
  if (!isExecutableFile(payload / "bin" / executableName_)) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(incoming, error)) entries.push_back(entry.path());
    if (entries.size() == 1 && fs::is_directory(fs::symlink_status(entries[0]))) payload = entries[0];
  }
  if (!isExecutableFile(payload / "bin" / executableName_)) {
    removeQuietly(incoming);
    return Failure{"the package holds no program bin/" + executableName_};
  }
  if (hook) hook(InstallStep::Unpacked);

  const fs::path destination = versions / std::string(version);
  // Reinstalling the running version is refused here, because the removal of destination below
  // would delete the live copy.
  const bool destinationIsCurrent = currentVersion() == version;
  if (destinationIsCurrent) {
    removeQuietly(incoming);
    return Failure{"version " + std::string(version) + " is already installed"};
  }
  // A folder left by an earlier, interrupted install of the same version.
  removeQuietly(destination);
  // destination was removed first because rename(2) onto a non-empty folder fails.
  if (::rename(payload.c_str(), destination.c_str()) != 0) {
    const int failure = errno;
    removeQuietly(incoming);
    return Failure{"could not move the new version into place (" + systemText(failure) + ")"};
  }
  if (payload != incoming) removeQuietly(incoming);
  flushFolder(versions);
  if (hook) hook(InstallStep::Moved);

  // Read before the switch, so the pruning below keeps the version the running process came from.
  const std::string previous = currentVersion();
  const fs::path link = root_ / kCurrentLink;
  // The link is built under a side name and renamed over current, which replaces it in one step. A
  // stale current.new is removed first because symlink fails on an existing name.
  const fs::path nextLink = root_ / (std::string(kCurrentLink) + ".new");
  fs::remove(nextLink, error);
  // A relative target keeps working if the root is moved.
  const fs::path relativeTarget = fs::path(kVersionsFolder) / std::string(version);
  if (::symlink(relativeTarget.c_str(), nextLink.c_str()) != 0) {
    const int failure = errno;
    removeQuietly(destination);
    return Failure{"could not link the new version (" + systemText(failure) + ")"};
  }
  if (::rename(nextLink.c_str(), link.c_str()) != 0) {
    const int failure = errno;
    fs::remove(nextLink, error);
    removeQuietly(destination);
    return Failure{"could not switch to the new version (" + systemText(failure) + ")"};
  }
  flushFolder(root_);
  if (hook) hook(InstallStep::Switched);
  // The version that ran stays (it may still be running); older ones and
  // what interrupted installs left go.
  for (const auto& entry : fs::directory_iterator(versions, error)) {
    const std::string name = entry.path().filename().string();
    if (name != version && name != previous) removeQuietly(entry.path());
  }
  return launcher();
}

}  // namespace kestrel::shell::update
