// Which settings document a storage change reported by another window concerns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrel/base/json.h"

namespace kestrel::settings {

enum class SettingsDocument {
  Preferences,
  Theme,
  Layout,
  Target,
  MapZoom,
  MapKeepGameFocused,
  RoomMapPinned,
  MapShowHiddenCodex,
  PopoutSize,          // detail: the pop-out kind
  PopoutGeometry,      // detail: the pop-out window key
  ToolWindowGeometry,  // detail: the tool-window id
  SavedNames,
  FrameSettings,       // also its two migration markers
  Profiles,
};

struct SettingsChange {
  SettingsDocument document;
  std::string detail;
  bool operator==(const SettingsChange&) const = default;
};

std::string_view toString(SettingsDocument document);

// The document to re-read for a storage key reported by a change notification; the key
// carries the storage prefix. Nullopt for a key without the prefix (another client on
// the same origin) or one that is not a settings key.
std::optional<SettingsChange> changedDocument(std::string_view prefixedKey);
// The same for a bare key.
std::optional<SettingsChange> documentForKey(std::string_view key);

// {"document": name, "detail": text} or null, for the wasm boundary.
Json changedDocumentJson(std::string_view prefixedKey);

}  // namespace kestrel::settings
