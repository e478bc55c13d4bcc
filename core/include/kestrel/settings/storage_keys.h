// Bare storage keys of the client settings.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrel::settings::keys {

// Bare keys: the page's storage script adds the kestrel-moor-new-client: prefix, so change
// notifications from other windows report them with that prefix in front.
inline constexpr std::string_view kPreferences = "prefs.v1";
inline constexpr std::string_view kTheme = "theme";
inline constexpr std::string_view kLayout = "layout.v1";
inline constexpr std::string_view kTarget = "target";
inline constexpr std::string_view kMapZoom = "map.zoom.v1";
inline constexpr std::string_view kMapKeepGameFocused = "map.keep-game-focused.v1";
inline constexpr std::string_view kRoomMapPinned = "room-map.pinned.v1";
inline constexpr std::string_view kMapShowHiddenCodex = "map.show-hidden-codex.v1";
// These three prefixes are not keys themselves; the helpers below append a pop-out kind, window
// key or tool-window id to them.
inline constexpr std::string_view kPopoutSizePrefix = "popout.size.";
inline constexpr std::string_view kPopoutGeometryPrefix = "popout.geometry.";
inline constexpr std::string_view kToolWindowGeometryPrefix = "tool-window.geometry.";
inline constexpr std::string_view kSavedNames = "characters.names.v1";
inline constexpr std::string_view kFrames = "frames.v1";
// Once written, each marker keeps loadFrameSettings from repeating its one-time migration of
// kFrames; the aid marker is written even when nothing was appended.
inline constexpr std::string_view kFramesBuffTimersMarker = "frames.buff-timers-default.v1";
inline constexpr std::string_view kFramesAidMarker = "frames.aid-default.v1";
inline constexpr std::string_view kProfiles = "profiles.v1";
inline constexpr std::string_view kOlderAutomation = "automation.v1";

// The pop-out kinds that have their own text size, in this order.
inline constexpr std::array<std::string_view, 5> kPopoutKinds = {"pane", "chat", "frames", "guide", "map"};

// For example popoutSize("chat") gives "popout.size.chat"; the kind is appended unchecked, so any
// text makes a key.
inline std::string popoutSize(std::string_view kind) { return std::string(kPopoutSizePrefix) + std::string(kind); }
inline std::string popoutGeometry(std::string_view windowKey) {
  return std::string(kPopoutGeometryPrefix) + std::string(windowKey);
}
// No check against isToolWindowId happens here.
inline std::string toolWindowGeometry(std::string_view id) {
  return std::string(kToolWindowGeometryPrefix) + std::string(id);
}

}  // namespace kestrel::settings::keys
