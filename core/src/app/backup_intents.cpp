// The settings backup as the views reach it: making the backup text (download, copy,
// account sync), checking a text before asking the player, restoring one all or nothing,
// undoing a settings load, and the automatic backup file of the desktop client.
//
//   backup.make                         -> {text, fileName, summary}
//   backup.check {text}                 -> {saved, version, summary}
//   backup.restore {text, keepUndo?}    -> {saved, summary}; keepUndo keeps the setup before it
//   backup.importOld {text}             -> as backup.restore (the older client writes the same document)
//   backup.undo                         -> {saved, summary}: puts back the setup kept by keepUndo
//   backup.startupOffer                 -> {offer}: whether to offer a backup file found at start
//                                          (desktop main window started without a store); once
//   backup.syncCheck {direction: "to"}  -> {text, saved, summary}: the text for the account
//   backup.syncCheck {direction: "from", text?} -> {saved, summary}: the account's text checked
#include "kestrel/app/client_core.h"
#include "kestrel/app/backup_document.h"
#include "kestrel/settings/client_settings.h"
#include "kestrel/settings/frame_settings.h"

namespace kestrel::app {

namespace {

constexpr double kBackupQuietMs = 1500;
constexpr const char* kNothingToUndo = "There is no settings load to undo.";

Json describe(const settings::ParsedBackup& backup) {
  return Json{{"saved", backup.saved}, {"version", backup.version}, {"summary", settings::backupSummary(backup)}};
}

}  // namespace

Result<std::string> ClientCore::backupText() {
  settings::SettingsResult client = settings::loadClientSettings(settings_.store());
  if (!client.ok) return Result<std::string>::failure(client.error);
  settings::BackupParts parts;
  parts.frames = settings::loadFrameSettings(settings_.store());
  parts.prefs = settings_.preferences();
  parts.names = settings::loadSavedNames(settings_.store());
  parts.client = std::move(client.value);
  return settings::makeBackupText(automation_.store(), parts, settings::kClientVersion, host_.now());
}

IntentResult ClientCore::restoreBackupText(const std::string& text) {
  Result<settings::ParsedBackup> parsed = settings::readBackupText(text, automation_.ids());
  if (!parsed.ok) return IntentResult::failure(parsed.error);
  if (!settings_.restoreAll(settings::backupStoragePairs(parsed.value, config_.desktop))) {
    return IntentResult::failure(settings::kStorageRefused);  // nothing in memory changed
  }
  Json answer = describe(parsed.value);
  (void)automation_.replace(std::move(parsed.value.store));  // stored above already
  emitAutomation();
  settings_.announceRestored();
  host_.emit(Json{{"type", "clientSettingsRestored"}});
  return IntentResult::success(std::move(answer));
}

IntentResult ClientCore::backupIntent(const std::string& op, const Json& doc) {
  if (op == "backup.make") {
    Result<std::string> text = backupText();
    if (!text.ok) return IntentResult::failure(text.error);
    Result<settings::ParsedBackup> parsed = settings::readBackupText(text.value, automation_.ids());
    return IntentResult::success(Json{{"text", text.value},
                                      {"fileName", settings::backupFileName(host_.now())},
                                      {"summary", parsed.ok ? settings::backupSummary(parsed.value) : std::string()}});
  }
  if (op == "backup.check") {
    Result<settings::ParsedBackup> parsed = settings::readBackupText(stringField(doc, "text"), automation_.ids());
    if (!parsed.ok) return IntentResult::failure(parsed.error);
    return IntentResult::success(describe(parsed.value));
  }
  if (op == "backup.restore" || op == "backup.importOld") {
    std::optional<std::string> before;
    if (boolField(doc, "keepUndo")) {
      Result<std::string> current = backupText();
      if (!current.ok) return IntentResult::failure(current.error);
      before = std::move(current.value);
    }
    IntentResult result = restoreBackupText(stringField(doc, "text"));
    if (result.ok && before) undoBackup_ = std::move(before);
    return result;
  }
  if (op == "backup.startupOffer") {
    const bool offer = startupOffer_;
    startupOffer_ = false;
    return IntentResult::success(Json{{"offer", offer}});
  }
  if (op == "backup.undo") {
    if (!undoBackup_) return IntentResult::failure(kNothingToUndo);
    IntentResult result = restoreBackupText(*undoBackup_);
    if (result.ok) undoBackup_.reset();
    return result;
  }
  if (op == "backup.syncCheck") {
    const std::string direction = stringField(doc, "direction");
    if (direction == "to") {
      Result<std::string> text = backupText();
      if (!text.ok) return IntentResult::failure(text.error);
      Result<settings::ParsedBackup> checked = settings::checkAccountText(text.value, automation_.ids());
      if (!checked.ok) return IntentResult::failure(checked.error);
      Json answer = describe(checked.value);
      answer["text"] = std::move(text.value);
      return IntentResult::success(std::move(answer));
    }
    if (direction == "from") {
      const Json* text = findField(doc, "text");
      const std::optional<std::string> given =
          text && text->is_string() ? std::optional<std::string>(text->get<std::string>()) : std::nullopt;
      Result<settings::ParsedBackup> checked = settings::checkAccountText(given, automation_.ids());
      if (!checked.ok) return IntentResult::failure(checked.error);
      return IntentResult::success(describe(checked.value));
    }
    return IntentResult::failure("The sync check needs a direction, \"to\" or \"from\".");
  }
  return IntentResult::failure("Unknown intent \"" + op + "\".");
}

void ClientCore::scheduleBackup() {
  if (!config_.desktop || config_.role != "main") return;
  if (backupTimer_) host_.clearTimer(*backupTimer_);
  backupTimer_ = host_.setTimer(kBackupQuietMs, [this] {
    backupTimer_.reset();
    Result<std::string> text = backupText();
    if (!text.ok) return;  // settings that do not validate are not written
    // A failed write is silent: the next change tries again.
    host_.invoke("backup_write", Json{{"text", text.value}}, [](bool, const Json&, const std::string&) {});
  });
}

}  // namespace kestrel::app
