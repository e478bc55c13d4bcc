// The update service behind "update_check" and "update_install": it reads the
// manifest at the update endpoint, keeps the newer version it offers as the
// pending update, and installs it on request: download, signature check with
// the built-in public key, installation, and a restart in the new version.
//
//   "update_check"   -> null, or {version, current, notes, installable}
//   "update_install" -> no answer on success (the program restarts); else
//                       "no update is waiting" or
//                       "the update could not be installed (<why>)"
//
// Both commands run on worker threads; the pending update's lock is held only
// to read or replace it, never across a transfer.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/command_table.h"
#include "download.h"
#include "kestrel/shell/outcome.h"
#include "manifest.h"

namespace kestrel::shell::update {

inline constexpr std::string_view kStateUnavailableText = "the update state is unavailable";
inline constexpr std::string_view kNoUpdateWaitingText = "no update is waiting";

// "the update could not be installed (" + why + ")".
std::string installFailureText(std::string_view why);

struct UpdateSettings {
  std::string endpoint;
  std::string publicKey;
  std::string currentVersion;
  Platform platform = buildPlatform();
  PlainHttp plainHttp = PlainHttp::Refused;
  DownloadLimits manifestLimits{std::chrono::milliseconds(10'000), std::chrono::milliseconds(30'000), 512,
                                std::chrono::seconds(15), std::size_t{1} << 20};
  DownloadLimits packageLimits{std::chrono::milliseconds(10'000), std::chrono::milliseconds(15 * 60'000), 1024,
                               std::chrono::seconds(60), std::size_t{512} << 20};
};

// Where an update goes and how the new version starts.
struct InstallTarget {
  // Success when this copy can replace itself; else the text saying why not
  // (a copy installed for the whole computer).
  std::function<Outcome<void>(const std::string& version)> canInstall;
  // Installs the verified package as version; the program to start.
  std::function<Outcome<std::filesystem::path>(const std::string& version, std::string_view package)> install;
  // Starts executable and ends this process. Returns only when the start
  // failed, with the failure's text.
  std::function<Outcome<void>(const std::filesystem::path& executable)> restart;
};

// The per-user installation at root, restarted by restart; with no root (a
// system-wide copy or a build tree) the target refuses to install.
InstallTarget userInstallTarget(std::optional<std::filesystem::path> root, std::string executableName,
                                std::function<Outcome<void>(const std::filesystem::path&)> restart);

class UpdateService {
 public:
  UpdateService(UpdateSettings settings, InstallTarget target);

  // "update_check": null, or the UpdateInfo of the pending update.
  Outcome<nlohmann::json> check();
  // "update_install": returns only when the update was not installed and
  // the process keeps running.
  Outcome<nlohmann::json> install();

 private:
  struct Pending {
    Offer offer;
    std::string current;
  };

  UpdateSettings settings_;
  InstallTarget target_;
  std::mutex mutex_;
  std::optional<Pending> pending_;
};

// Registers "update_check" and "update_install" as asynchronous commands,
// each run on a worker thread of its own.
void registerUpdateCommands(kestrel::shell::app::CommandTable& table, std::shared_ptr<UpdateService> service);

}  // namespace kestrel::shell::update
