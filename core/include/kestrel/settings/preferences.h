// The player's preferences (key "prefs.v1") and the combat overlay settings inside them.
#pragma once

#include <string>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::settings {

// The default preferences document. The optional fields (alertVolume, screenReader,
// quietCombat, autoInspect) are absent.
Json defaultPreferences();
Json defaultCombatHud();

// A non-object counts as empty. Keeps the "party" and "enemies" positions whose x and y
// are finite numbers, clamped to 0..1; enabled/scrolling/unlocked are true only when
// stored as true; opacity a finite number clamped to 0.2..1, else 0.85; largeHit a
// finite number rounded and clamped to 1..1,000,000, else 150.
Json normaliseCombatHud(const Json& value);

// The defaults with the stored fields over them (a non-object counts as empty);
// linkedNames: a non-list becomes empty, only string members, at most the first 4;
// combatHud normalised. No other field is checked.
Json normalisePreferences(const Json& stored);

// Reads "prefs.v1"; the defaults when absent or unreadable.
Json loadPreferences(const KeyValueStore& store);
// Normalises, writes "prefs.v1" (a failed write is ignored) and returns what was written.
// The caller raises the window-local "mud-prefs" notification.
Json savePreferences(KeyValueStore& store, const Json& prefs);

// Typed reading of a preferences document for the core's own use: a field of the wrong
// type (or a non-finite number) reads as its default; the optional fields read as their
// documented absent values. Ranges are not enforced: preferences are not range-checked.
struct PreferenceValues {
  std::string separator = ";";
  bool followersShowAll = false;
  double fontSize = 12.5;
  bool buildMode = false;
  bool keepInput = false;
  double autopilotIdle = 10;
  bool popoutsOnTop = true;
  bool chatInput = false;
  bool channelsInMud = false;
  bool triggerNotes = true;
  bool copyOnSelect = false;
  bool flashOverTime = true;
  bool historyButton = false;
  bool linkedPlay = false;
  std::vector<std::string> linkedNames;
  double alertVolume = 100;
  bool screenReader = false;
  bool quietCombat = false;
  bool autoInspect = true;
};
PreferenceValues preferenceValues(const Json& prefs);

}  // namespace kestrel::settings
