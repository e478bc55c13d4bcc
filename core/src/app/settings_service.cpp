/*
 * Routes "settings.*" intents to read and write named settings documents, each a JSON value kept
 * in a storage layer. Reads go through store_, which can hold values the host store did not keep,
 * while writes check through hostStore_ whether the host really kept them. Every accepted write
 * and every storage change from another window ends in changed(), which re-reads the document
 * through currentValue() and passes it to the listener if one is set. restoreAll() writes raw
 * pairs to the host store, and announceRestored() then tells the listener about the restored
 * documents.
 */
#include "kestrel/app/settings_service.h"

#include <cmath>

#include "kestrel/app/tool_window_intents.h"
#include "kestrel/settings/changes.h"
#include "kestrel/settings/client_settings.h"
#include "kestrel/settings/frame_settings.h"
#include "kestrel/settings/preferences.h"
#include "kestrel/settings/storage_keys.h"
#include "kestrel/settings/window_geometry.h"

namespace kestrel::app {

namespace keys = settings::keys;

namespace {

// One boolean setting reachable by document name: the storage key it lives under and the value
// read when nothing is stored.
struct FlagDocument {
  const char* name;
  std::string_view key;
  bool fallback;
};
constexpr FlagDocument kFlags[] = {
    {"mapKeepGameFocused", keys::kMapKeepGameFocused, true},
    {"roomMapPinned", keys::kRoomMapPinned, true},
    {"mapShowHiddenCodex", keys::kMapShowHiddenCodex, false},
};

// Linear search of kFlags by exact name; nullptr tells read() and write() to go on to their
// remaining document names.
const FlagDocument* flagDocument(const std::string& document) {
  for (const FlagDocument& flag : kFlags) {
    if (document == flag.name) return &flag;
  }
  return nullptr;
}

// Yields a number only when the field exists, is a JSON number and is finite, so a missing,
// string, NaN or infinite value all give nullopt.
std::optional<double> finiteField(const Json& doc, std::string_view key) {
  const Json* v = findField(doc, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

IntentResult unknownDocument(const std::string& document) {
  return IntentResult::failure("Unknown settings document \"" + document + "\".");
}

}  // namespace

SettingsService::SettingsService(Host& host, bool desktopMode) : hostStore_(host), desktop_(desktopMode) {}

Json SettingsService::preferences() const { return settings::loadPreferences(store_); }

// Returns nullopt for ops this service does not handle, so the caller can offer the op elsewhere;
// a handled op always returns a result, failures included.
std::optional<IntentResult> SettingsService::intent(const std::string& op, const Json& doc) {
  const std::string document = stringField(doc, "document");
  const std::string detail = stringField(doc, "detail");
  if (op == "settings.read") return read(document, detail, doc);
  if (op == "settings.write") {
    const Json* value = findField(doc, "value");
    if (!value) return IntentResult::failure("The settings intent has no value to write.");
    return write(document, detail, *value);
  }
  if (op == "settings.storageChanged") {
    // Another window changed a key; re-read the document it belongs to.
    const std::string key = stringField(doc, "key");
    // A key that maps to no settings document is acknowledged with no notification.
    if (auto change = settings::changedDocument(key)) {
      // The other window's stored value replaces one this window could not store.
      store_.forget(std::string_view(key).substr(settings::kStoragePrefix.size()));
      changed(std::string(settings::toString(change->document)), change->detail);
    }
    return IntentResult::success();
  }
  if (op == "settings.stepPopoutSize") {
    // A− / A+ of a pop-out window: the neighbouring text size of its kind, stored.
    if (!settings::isPopoutKind(detail)) return IntentResult::failure("Unknown pop-out kind \"" + detail + "\".");
    const auto direction = finiteField(doc, "direction");
    // Only the sign counts: -0.5 steps down and 3 steps up, while zero or a non-finite value is
    // refused.
    if (!direction || *direction == 0) return IntentResult::failure("The step needs a direction, -1 or 1.");
    const double fontSize = settings::preferenceValues(preferences()).fontSize;
    const double current = settings::readPopoutSize(store_, detail, fontSize);
    // The step goes through write(), so the new size meets the same 8 to 32 check and notifies the
    // listener like any other write.
    return write("popoutSize", detail, settings::stepPopoutSize(current, *direction < 0 ? -1 : 1));
  }
  if (op == "settings.popoutPlacement") {
    // The saved geometry of a pop-out window, when its centre lies on one of the monitors.
    const auto geometry = settings::readPopoutGeometry(store_, detail);
    const Json* monitors = findField(doc, "monitors");
    // A missing saved geometry or monitor list answers success with null rather than a failure.
    if (!geometry || !monitors || !monitors->is_array()) return IntentResult::success(Json());
    std::vector<settings::MonitorArea> areas;
    for (const Json& m : *monitors) {
      const auto x = finiteField(m, "x"), y = finiteField(m, "y");
      const auto width = finiteField(m, "width"), height = finiteField(m, "height");
      // A monitor lacking any of its four finite fields is skipped rather than refusing the whole
      // list.
      if (x && y && width && height) areas.push_back({*x, *y, *width, *height});
    }
    return IntentResult::success(settings::centreOnMonitors(*geometry, areas) ? settings::toJson(*geometry) : Json());
  }
  if (op == "settings.export") {
    auto loaded = settings::loadClientSettings(store_);
    return loaded.ok ? IntentResult::success(std::move(loaded.value)) : IntentResult::failure(loaded.error);
  }
  if (op == "settings.validate") {
    const Json* value = findField(doc, "value");
    // A missing value is validated as null, so the validator's own error reaches the caller.
    auto checked = settings::validateClientSettings(value ? *value : Json());
    return checked.ok ? IntentResult::success(std::move(checked.value)) : IntentResult::failure(checked.error);
  }
  return std::nullopt;
}

// Documents are matched by name in a fixed order and anything unmatched fails. doc is consulted
// only for the tool window geometry, which needs the caller's viewport.
IntentResult SettingsService::read(const std::string& document, const std::string& detail, const Json& doc) {
  if (document == "preferences") return IntentResult::success(preferences());
  if (document == "theme") return IntentResult::success(settings::readTheme(store_));
  if (document == "layout") return IntentResult::success(settings::loadLayout(store_));
  if (document == "target") return IntentResult::success(settings::readTarget(store_, desktop_));
  if (document == "mapZoom") return IntentResult::success(settings::readMapZoom(store_));
  if (const FlagDocument* flag = flagDocument(document)) {
    return IntentResult::success(settings::readFlag(store_, flag->key, flag->fallback));
  }
  if (document == "popoutSize") {
    if (!settings::isPopoutKind(detail)) return IntentResult::failure("Unknown pop-out kind \"" + detail + "\".");
    const double fontSize = settings::preferenceValues(preferences()).fontSize;
    return IntentResult::success(settings::readPopoutSize(store_, detail, fontSize));
  }
  if (document == "popoutGeometry") {
    auto geometry = settings::readPopoutGeometry(store_, detail);
    // Null when nothing is stored for this detail; unlike popoutSize, the detail is not checked
    // against the pop-out kinds here.
    return IntentResult::success(geometry ? settings::toJson(*geometry) : Json());
  }
  if (document == "toolWindowGeometry") {
    if (!settings::isToolWindowId(detail)) return IntentResult::failure("Unknown tool window \"" + detail + "\".");
    const Json* viewport = findField(doc, "viewport");
    const auto width = viewport ? finiteField(*viewport, "width") : std::nullopt;
    const auto height = viewport ? finiteField(*viewport, "height") : std::nullopt;
    if (!width || !height) return IntentResult::failure("The tool window geometry needs the viewport's size.");
    // The minimum size comes from doc's "min" and is never below the tool window floor.
    const ToolWindowMinimum min = toolWindowMinimum(doc);
    return IntentResult::success(
        settings::toJson(settings::readToolWindowGeometry(store_, detail, *width, *height, min.width, min.height)));
  }
  if (document == "savedNames") return IntentResult::success(settings::loadSavedNames(store_));
  if (document == "frames") return IntentResult::success(settings::loadFrameSettings(store_));
  return unknownDocument(document);
}

// Each branch validates value, stores it through store_ and sets saved. Refused input returns
// before changed(), so the listener hears only of writes that passed validation. The answer pairs
// saved with the document as read back, which can differ from value after normalising.
IntentResult SettingsService::write(const std::string& document, const std::string& detail, const Json& value) {
  bool saved = false;
  if (document == "preferences") {
    // Normalised before it is stored; a refused write still changes this window's view.
    const Json written = settings::savePreferences(store_, value);
    // saved is true only when the host store holds exactly the normalised value, even though
    // store_ may still show it to this window.
    saved = settings::readJson(hostStore_, keys::kPreferences) == written;
  } else if (document == "theme") {
    if (!value.is_string() || !settings::isTheme(value.get<std::string>())) {
      return IntentResult::failure("Unknown theme.");
    }
    saved = settings::setTheme(store_, value.get<std::string>());
  } else if (document == "layout") {
    saved = settings::saveLayout(store_, value);
  } else if (document == "target") {
    if (!value.is_string()) return IntentResult::failure("Invalid game target.");
    const std::string target = value.get<std::string>();
    // "telnet" is accepted only in desktop mode; "direct" and "development" are accepted in either
    // mode.
    if (target != "direct" && target != "development" && !(target == "telnet" && desktop_)) {
      return IntentResult::failure("Invalid game target.");
    }
    saved = settings::setTarget(store_, target);
  } else if (document == "mapZoom") {
    // mapZoom has no refusal path: any value goes through clampMapZoom before it is stored.
    saved = settings::saveMapZoom(store_, settings::clampMapZoom(&value));
  } else if (const FlagDocument* flag = flagDocument(document)) {
    if (!value.is_boolean()) return IntentResult::failure("The setting needs true or false.");
    saved = settings::saveFlag(store_, flag->key, value.get<bool>());
  } else if (document == "popoutSize") {
    if (!settings::isPopoutKind(detail)) return IntentResult::failure("Unknown pop-out kind \"" + detail + "\".");
    // The bounds are inclusive: 8 and 32 are stored, 7.5 or 33 are refused, and a non-number fails
    // the same way.
    if (!value.is_number() || value.get<double>() < 8 || value.get<double>() > 32) {
      return IntentResult::failure("Text sizes run from 8 to 32.");
    }
    saved = settings::savePopoutSize(store_, detail, value.get<double>());
  } else if (document == "popoutGeometry") {
    auto geometry = settings::popoutGeometryFromJson(value);
    if (!geometry || detail.empty()) return IntentResult::failure("Invalid window geometry.");
    saved = settings::savePopoutGeometry(store_, detail, *geometry);
  } else if (document == "toolWindowGeometry") {
    if (!settings::isToolWindowId(detail)) return IntentResult::failure("Unknown tool window \"" + detail + "\".");
    const auto x = finiteField(value, "x");
    const auto y = finiteField(value, "y");
    const auto width = finiteField(value, "width");
    if (!x || !y || !width) return IntentResult::failure("Invalid window geometry.");
    // Height is optional and is passed as nullopt when missing or not finite; x, y and width are
    // required.
    saved = settings::saveToolWindowGeometry(store_, detail,
                                             settings::ToolWindowGeometry{*x, *y, *width, finiteField(value, "height")});
  } else if (document == "savedNames") {
    saved = settings::saveSavedNames(store_, settings::filterSavedNames(value));
  } else if (document == "frames") {
    const Json written = settings::saveFrameSettings(store_, value);
    // As with preferences, saved is true only if the host store holds the normalised frames
    // exactly.
    saved = settings::readJson(hostStore_, keys::kFrames) == written;
  } else {
    return unknownDocument(document);
  }
  changed(document, detail);
  return IntentResult::success(Json{{"saved", saved}, {"value", currentValue(document, detail)}});
}

// Nothing is forgotten if the host write fails, so store_ keeps its view; on success each key's
// local value is dropped so later reads see the restored ones.
bool SettingsService::restoreAll(const std::vector<settings::StoragePair>& pairs) {
  if (!settings::writeAll(hostStore_, pairs)) return false;
  for (const settings::StoragePair& pair : pairs) store_.forget(pair.key);
  return true;
}

void SettingsService::announceRestored() {
  // Geometry documents are not in the list; each listed document and each pop-out kind's size is
  // re-read and sent to the listener.
  for (const char* document :
       {"preferences", "frames", "theme", "layout", "target", "mapZoom", "mapKeepGameFocused", "savedNames"}) {
    changed(document, {});
  }
  for (std::string_view kind : keys::kPopoutKinds) changed("popoutSize", std::string(kind));
}

void SettingsService::changed(const std::string& document, const std::string& detail) {
  // Without a listener the value is not even read.
  if (!listener_) return;
  listener_(document, detail, currentValue(document, detail));
}

// The value sent to the listener and returned by write(): the read() result, or null when read()
// fails.
Json SettingsService::currentValue(const std::string& document, const std::string& detail) {
  // Tool windows are fitted to each window's own viewport, so their readers ask again.
  if (document == "toolWindowGeometry") return nullptr;
  // doc is empty here, so a read that needs fields from the request fails and yields null.
  IntentResult result = read(document, detail, Json());
  return result.ok ? std::move(result.value) : Json();
}

}  // namespace kestrel::app
