/*
 * Implements the update_check and update_install commands. Each command runs on a detached worker
 * thread and shares one UpdateService. check clears the pending update, fetches the manifest and
 * stores the offer it reads. install removes that pending offer, then downloads the package,
 * verifies it with the built-in key, hands it to the InstallTarget and restarts. mutex_ guards
 * only pending_ and is released across every HTTP transfer. userInstallTarget builds the
 * InstallTarget that refuses installation when no per-user root is given.
 */
#include "update_service.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "installation.h"
#include "signature.h"

namespace kestrel::shell::update {
namespace {

using kestrel::shell::app::Caller;
using kestrel::shell::app::CommandResult;
using kestrel::shell::app::Completion;

// Locks mutex, or nullopt when the lock cannot be taken.
std::optional<std::unique_lock<std::mutex>> lockState(std::mutex& mutex) {
  // std::mutex::lock may throw std::system_error. Callers turn the resulting nullopt into
  // kStateUnavailableText instead of letting the exception escape.
  try {
    return std::unique_lock<std::mutex>(mutex);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

void runOnWorker(std::function<CommandResult()> work, Completion done) {
  // done is copied, not moved, so the catch below can still call it if the thread cannot be
  // started.
  auto job = [work = std::move(work), done] {
    CommandResult result = CommandResult::success();
    // Any exception from work becomes a failure result, so done is still called once the job has
    // run.
    try {
      result = work();
    } catch (const std::exception& e) {
      result = CommandResult::failure(e.what());
    } catch (...) {
      result = CommandResult::failure("the update service failed");
    }
    done(std::move(result));
  };
  try {
    // Detached: nobody joins the thread. The service stays alive through the shared_ptr captured
    // in work.
    std::thread(std::move(job)).detach();
  } catch (const std::exception& e) {
    done(CommandResult::failure(e.what()));
  }
}

}  // namespace

std::string installFailureText(std::string_view why) {
  return "the update could not be installed (" + std::string(why) + ")";
}

InstallTarget userInstallTarget(std::optional<std::filesystem::path> root, std::string executableName,
                                std::function<Outcome<void>(const std::filesystem::path&)> restart) {
  InstallTarget target;
  const bool perUser = root.has_value();
  // Only the version number goes into the refusal text. A per-user copy always passes.
  target.canInstall = [perUser](const std::string& version) -> Outcome<void> {
    if (perUser) return Outcome<void>::success();
    return Failure{"this copy of the client is installed for the whole computer or run from a build; "
                   "install version " + version + " with the system's package manager"};
  };
  // Built even without a root, with an empty path. The install lambda refuses before touching it
  // in that case.
  auto installation = std::make_shared<UserInstallation>(root.value_or(std::filesystem::path()), executableName);
  target.install = [installation, perUser](const std::string& version,
                                           std::string_view package) -> Outcome<std::filesystem::path> {
    if (!perUser) return Failure{"no per-user installation"};
    return installation->install(version, package);
  };
  target.restart = std::move(restart);
  return target;
}

UpdateService::UpdateService(UpdateSettings settings, InstallTarget target)
    : settings_(std::move(settings)), target_(std::move(target)) {}

Outcome<nlohmann::json> UpdateService::check() {
  {
    // The previous offer is cleared before any network work, so a failed check leaves nothing to
    // install.
    auto lock = lockState(mutex_);
    if (!lock) return Failure{std::string(kStateUnavailableText)};
    pending_.reset();
  }
  if (settings_.endpoint.empty()) return Failure{"no update address is built into this program"};
  // The key is parsed only so a broken built-in key fails the check early. install parses it again
  // itself.
  if (auto key = parsePublicKey(settings_.publicKey); !key.ok()) return Failure{key.error()};

  HttpRequest request{settings_.endpoint, "application/json", settings_.manifestLimits, settings_.plainHttp};
  auto answer = httpGet(request);
  if (!answer.ok()) return Failure{"could not check for updates: " + answer.error()};
  std::optional<Offer> offer;
  // Status 204 means no offer: the answer is JSON null and pending_ is cleared.
  if (answer.value().status != 204) {
    if (answer.value().status < 200 || answer.value().status > 299) {
      return Failure{"the update server answered with status " + std::to_string(answer.value().status)};
    }
    auto read = readManifest(answer.value().body, settings_.currentVersion, settings_.platform);
    if (!read.ok()) return Failure{read.error()};
    offer = std::move(read).value();
  }

  // The lock is taken again only after the transfer. When two checks overlap, the one that
  // finishes last sets pending_.
  auto lock = lockState(mutex_);
  if (!lock) return Failure{std::string(kStateUnavailableText)};
  if (!offer) {
    pending_.reset();
    return nlohmann::json();
  }
  pending_ = Pending{std::move(*offer), settings_.currentVersion};
  // An empty canInstall function counts as not installable. The offer is still reported and kept
  // pending.
  const bool installable = target_.canInstall && target_.canInstall(pending_->offer.version).ok();
  return nlohmann::json{{"version", pending_->offer.version},
                        {"current", pending_->current},
                        {"notes", pending_->offer.notes},
                        {"installable", installable}};
}

Outcome<nlohmann::json> UpdateService::install() {
  std::optional<Pending> update;
  {
    auto lock = lockState(mutex_);
    if (!lock) return Failure{std::string(kStateUnavailableText)};
    // Swapping takes the offer out, so a second concurrent install finds nothing. After any
    // failure below, a new check is needed before installing again.
    update.swap(pending_);
  }
  if (!update) return Failure{std::string(kNoUpdateWaitingText)};
  const Offer& offer = update->offer;

  // Checked again at install time because the answer given during check is only informational.
  if (auto ready = target_.canInstall(offer.version); !ready.ok()) return Failure{installFailureText(ready.error())};
  auto key = parsePublicKey(settings_.publicKey);
  if (!key.ok()) return Failure{installFailureText(key.error())};
  // No Accept type, and the larger package limits instead of the manifest limits.
  HttpRequest request{offer.url, "", settings_.packageLimits, settings_.plainHttp};
  auto answer = httpGet(request);
  if (!answer.ok()) return Failure{installFailureText(answer.error())};
  if (answer.value().status < 200 || answer.value().status > 299) {
    return Failure{installFailureText("the download server answered with status " +
                                      std::to_string(answer.value().status))};
  }
  const std::string& package = answer.value().body;
  // The downloaded bytes are verified against the manifest's signature before target_.install sees
  // them.
  if (auto verified = verifySignature(key.value(), package, offer.signature); !verified.ok()) {
    return Failure{installFailureText(verified.error())};
  }
  auto installed = target_.install(offer.version, package);
  if (!installed.ok()) return Failure{installFailureText(installed.error())};
  // On success restart ends the process, so a return here normally carries the failure. The
  // version is already installed at that point.
  auto restarted = target_.restart(installed.value());
  if (!restarted.ok()) {
    return Failure{installFailureText("version " + offer.version +
                                      " is installed and starts next time; it could not be started now: " +
                                      restarted.error())};
  }
  // Reached only if restart reports success without ending the process.
  return nlohmann::json();
}

void registerUpdateCommands(kestrel::shell::app::CommandTable& table, std::shared_ptr<UpdateService> service) {
  // Arguments and caller are ignored. Each call starts its own worker, so checks and installs can
  // overlap.
  table.addAsync("update_check", [service](const Caller&, const nlohmann::json&, Completion done) {
    runOnWorker([service] { return service->check(); }, std::move(done));
  });
  table.addAsync("update_install", [service](const Caller&, const nlohmann::json&, Completion done) {
    // A successful restart ends the process before the page hears back.
    runOnWorker([service] { return service->install(); }, std::move(done));
  });
}

}  // namespace kestrel::shell::update
