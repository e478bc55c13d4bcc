/*
 * Maps storage keys back to the settings document each one belongs to, so a change to a single
 * stored key can be reported as a change to that document. changedDocument strips the storage
 * prefix, then documentForKey checks exact keys first and prefixed keys second. For a prefixed
 * key, whatever follows the prefix becomes the change's detail. changedDocumentJson wraps the
 * result as an object with document and detail fields, or returns null when the key belongs to no
 * document.
 */
#include "kestrel/settings/changes.h"

#include "kestrel/settings/client_settings.h"
#include "kestrel/settings/key_value_store.h"
#include "kestrel/settings/storage_keys.h"

namespace kestrel::settings {

std::string_view toString(SettingsDocument document) {
  switch (document) {
    case SettingsDocument::Preferences: return "preferences";
    case SettingsDocument::Theme: return "theme";
    case SettingsDocument::Layout: return "layout";
    case SettingsDocument::Target: return "target";
    case SettingsDocument::MapZoom: return "mapZoom";
    case SettingsDocument::MapKeepGameFocused: return "mapKeepGameFocused";
    case SettingsDocument::RoomMapPinned: return "roomMapPinned";
    case SettingsDocument::MapShowHiddenCodex: return "mapShowHiddenCodex";
    case SettingsDocument::PopoutSize: return "popoutSize";
    case SettingsDocument::PopoutGeometry: return "popoutGeometry";
    case SettingsDocument::ToolWindowGeometry: return "toolWindowGeometry";
    case SettingsDocument::SavedNames: return "savedNames";
    case SettingsDocument::FrameSettings: return "frames";
    case SettingsDocument::Profiles: return "profiles";
  }
  return "";
}

std::optional<SettingsChange> documentForKey(std::string_view key) {
  using D = SettingsDocument;
  struct Exact {
    std::string_view key;
    D document;
  };
  static constexpr Exact exact[] = {
      {keys::kPreferences, D::Preferences},
      {keys::kTheme, D::Theme},
      {keys::kLayout, D::Layout},
      {keys::kTarget, D::Target},
      {keys::kMapZoom, D::MapZoom},
      {keys::kMapKeepGameFocused, D::MapKeepGameFocused},
      {keys::kRoomMapPinned, D::RoomMapPinned},
      {keys::kMapShowHiddenCodex, D::MapShowHiddenCodex},
      {keys::kSavedNames, D::SavedNames},
      {keys::kFrames, D::FrameSettings},
      {keys::kFramesBuffTimersMarker, D::FrameSettings},
      {keys::kFramesAidMarker, D::FrameSettings},
      {keys::kProfiles, D::Profiles},
  };
  for (const auto& e : exact) {
    if (key == e.key) return SettingsChange{e.document, {}};
  }
  struct Prefixed {
    std::string_view prefix;
    D document;
  };
  static constexpr Prefixed prefixed[] = {
      {keys::kPopoutSizePrefix, D::PopoutSize},
      {keys::kPopoutGeometryPrefix, D::PopoutGeometry},
      {keys::kToolWindowGeometryPrefix, D::ToolWindowGeometry},
  };
  for (const auto& p : prefixed) {
    // The strict greater-than requires a non-empty detail: a key equal to a bare prefix matches
    // nothing and falls through to nullopt.
    if (key.size() > p.prefix.size() && key.substr(0, p.prefix.size()) == p.prefix) {
      std::string_view detail = key.substr(p.prefix.size());
      // Only pop-out size details are checked against the known pop-out kinds; geometry details
      // are passed on as they are.
      if (p.document == D::PopoutSize && !isPopoutKind(detail)) return std::nullopt;
      return SettingsChange{p.document, std::string(detail)};
    }
  }
  return std::nullopt;
}

std::optional<SettingsChange> changedDocument(std::string_view prefixedKey) {
  // substr clamps its length, so a key shorter than the prefix fails the comparison instead of
  // throwing.
  if (prefixedKey.substr(0, kStoragePrefix.size()) != kStoragePrefix) return std::nullopt;
  return documentForKey(prefixedKey.substr(kStoragePrefix.size()));
}

Json changedDocumentJson(std::string_view prefixedKey) {
  auto change = changedDocument(prefixedKey);
  // Keys outside the storage prefix, and prefixed keys that match no document, give JSON null.
  if (!change) return nullptr;
  return Json{{"document", std::string(toString(change->document))}, {"detail", change->detail}};
}

}  // namespace kestrel::settings
