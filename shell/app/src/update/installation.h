// The per-user installation of the client and its atomic replacement.
//
//   <root>/versions/<version>/bin/<executable>   one folder per installed version
//   <root>/current -> versions/<version>         the version that runs
//   <root>/versions/.incoming-XXXXXX/            a package being unpacked
//
// <root> is ~/.local/share/<application identifier> on Linux. An update
// unpacks the package beside the installation, moves it to its version's
// folder and then switches "current" with one rename(2) of a new symbolic
// link over it, so at every moment "current" names a whole version: the old
// one until the rename, the new one after. Any failure before the rename
// leaves the running installation as it was and removes what was unpacked.
//
// A copy installed for the whole computer (the Debian package under /usr) or
// run from a build tree has no such root and is never replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/shell/outcome.h"

namespace kestrel::shell::update {

inline constexpr std::string_view kVersionsFolder = "versions";
inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kIncomingPrefix = ".incoming-";

// The points an installation passes, for tests.
enum class InstallStep {
  Unpacked,   // the package is in its temporary folder, checked
  Moved,      // it is in versions/<version>
  Switched,   // "current" names it
};
using InstallHook = std::function<void(InstallStep)>;

// The root of the per-user installation that holds executable (a path with
// every link resolved): executable must be <root>/versions/<v>/bin/<name>
// and <root>/current a symbolic link. Nullopt for any other copy.
std::optional<std::filesystem::path> userInstallationRoot(const std::filesystem::path& executable,
                                                          std::string_view executableName);

class UserInstallation {
 public:
  UserInstallation(std::filesystem::path root, std::string executableName);

  const std::filesystem::path& root() const { return root_; }
  // <root>/current/bin/<executable>: what starts the installed version.
  std::filesystem::path launcher() const;
  // The version "current" names, or empty when it names none.
  std::string currentVersion() const;

  // Unpacks package (a tar.gz holding bin/<executable>, at its top or in one
  // folder) as version and makes it current. Returns launcher().
  Outcome<std::filesystem::path> install(std::string_view version, std::string_view package,
                                         const InstallHook& hook = {}) const;

 private:
  std::filesystem::path root_;
  std::string executableName_;
};

}  // namespace kestrel::shell::update
