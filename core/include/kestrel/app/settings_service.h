// The client settings as the views reach them: reading and writing each settings
// document through the page's storage, and telling every listener in this window
// when one changed (here or, through storage notifications, in another window).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrel/app/intent_result.h"
#include "kestrel/base/json.h"
#include "kestrel/platform/host.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::app {

// The host's storage as a settings store.
class HostKeyValueStore final : public settings::KeyValueStore {
 public:
  explicit HostKeyValueStore(Host& host) : host_(host) {}
  std::optional<std::string> get(std::string_view key) const override { return host_.storageGet(key); }
  bool set(std::string_view key, std::string_view value) override { return host_.storageSet(key, value); }
  void remove(std::string_view key) override { host_.storageRemove(key); }

 private:
  Host& host_;
};

class SettingsService {
 public:
  // Called with the document name, its detail and its new value after every change.
  using ChangeListener = std::function<void(const std::string& document, const std::string& detail, const Json& value)>;

  SettingsService(Host& host, bool desktopMode);

  // Carries out a "settings.*" intent; nothing for other operations.
  //   settings.read {document, detail?, viewport?: {width, height}}   -> the value
  //   settings.write {document, detail?, value}                      -> {saved, value}
  //   settings.storageChanged {key}  (a prefixed key from another window's change)
  //   settings.stepPopoutSize {detail: kind, direction: -1 | 1}       -> {saved, value}
  //   settings.popoutPlacement {detail: window key, monitors: [{x, y, width, height}]}
  //                                               -> the saved geometry when its centre is on a monitor, else null
  //   settings.export                                                 -> ClientSettings
  //   settings.validate {value}                                       -> ClientSettings
  std::optional<IntentResult> intent(const std::string& op, const Json& doc);

  // The current preferences document.
  Json preferences() const;
  void onChange(ChangeListener listener) { listener_ = std::move(listener); }

  settings::KeyValueStore& store() { return store_; }

  // A restore: writes the pairs into the page's storage itself, all or nothing (a refused
  // write must not hold for the session); on success the written keys read from storage.
  bool restoreAll(const std::vector<settings::StoragePair>& pairs);
  // Tells every listener that each document a restore can write has changed.
  void announceRestored();

 private:
  IntentResult read(const std::string& document, const std::string& detail, const Json& doc);
  IntentResult write(const std::string& document, const std::string& detail, const Json& value);
  void changed(const std::string& document, const std::string& detail);
  // The document's value as read now; null for one that each reader fits itself.
  Json currentValue(const std::string& document, const std::string& detail);

  HostKeyValueStore hostStore_;
  // What the documents are read from and written to: a refused write lasts for the session.
  settings::SessionKeyValueStore store_{hostStore_};
  bool desktop_;
  ChangeListener listener_;
};

}  // namespace kestrel::app
