// Display and layout settings: theme, target, layout, map options, pop-out text sizes,
// saved character names, and the validated ClientSettings subset that backups carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/base/result.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::settings {

// A value or a player-facing message.
using SettingsResult = Result<Json>;

// ---- theme ("theme") ----
bool isTheme(std::string_view theme);
// An unknown, absent or unreadable value reads as "system".
std::string themeFromStored(const Json* stored);
std::string readTheme(const KeyValueStore& store);
// Writes a known theme (false for an unknown one or a failed write). Showing it (the
// page's theme marker, removed for "system") is the view's job.
bool setTheme(KeyValueStore& store, std::string_view theme);

// ---- target ("target") ----
// "direct", "development" or "telnet"; anything else reads as "direct", and outside
// desktop mode "telnet" reads as "direct" too (also for a target restored from a backup).
std::string targetForMode(const Json* stored, bool desktopMode);
std::string readTarget(const KeyValueStore& store, bool desktopMode);
bool setTarget(KeyValueStore& store, std::string_view target);

// ---- layout ("layout.v1") ----
Json defaultLayout();
// The stored fields over the defaults (a non-object counts as empty), as the main window
// opens with it; nothing is checked here (validateClientSettings checks).
Json mergeLayout(const Json& stored);
Json loadLayout(const KeyValueStore& store);
bool saveLayout(KeyValueStore& store, const Json& layout);

// ---- map options ----
inline constexpr double kMapZoomMin = 0.75;
inline constexpr double kMapZoomMax = 2.5;
inline constexpr double kMapZoomStep = 0.25;
// A non-number (or non-finite) reads as 1; numbers are clamped to 0.75..2.5.
double clampMapZoom(const Json* stored);
double readMapZoom(const KeyValueStore& store);
// One + (direction > 0) or − press: 0.25 further, within the range.
double stepMapZoom(double current, int direction);
bool saveMapZoom(KeyValueStore& store, double zoom);
// A boolean key ("map.keep-game-focused.v1" default true, "room-map.pinned.v1" default
// true, "map.show-hidden-codex.v1" default false); a non-boolean reads as the default.
bool readFlag(const KeyValueStore& store, std::string_view key, bool fallback);
bool saveFlag(KeyValueStore& store, std::string_view key, bool value);

// ---- pop-out text sizes ("popout.size." + kind) ----
bool isPopoutKind(std::string_view kind);
// The stored size when it is a number from 8 to 32, else nullopt.
std::optional<double> storedPopoutSize(const KeyValueStore& store, std::string_view kind);
// The stored size, or the preference fontSize when none is stored.
double readPopoutSize(const KeyValueStore& store, std::string_view kind, double fontSize);
// A− (direction < 0) / A+ (direction > 0): the neighbouring entry of 10, 11, 12, 12.5,
// 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 32 from the entry nearest to `current`.
double stepPopoutSize(double current, int direction);
bool savePopoutSize(KeyValueStore& store, std::string_view kind, double size);

// ---- saved character names ("characters.names.v1") ----
bool isSavedName(const Json& value);
// Keeps the strings matching ^[A-Za-z]{2,20}$ (a non-list gives an empty list).
Json filterSavedNames(const Json& stored);
Json loadSavedNames(const KeyValueStore& store);
bool saveSavedNames(KeyValueStore& store, const Json& names);

// ---- ClientSettings: the validated subset that backups carry ----
// A new ClientSettings document, or the first rule broken as its message.
SettingsResult validateClientSettings(const Json& value);
// Reads theme, layout, target, map zoom, map focus and the five pop-out sizes (kept only
// when a number from 8 to 32) as stored, and validates them.
SettingsResult loadClientSettings(const KeyValueStore& store);
// The pairs a restore writes for the fields present; with paneFontSizes, one pair for
// each of the five pop-out kinds (an empty value, meaning removal, for a missing kind).
std::vector<StoragePair> clientSettingsToStorage(const Json& settings);

}  // namespace kestrel::settings
