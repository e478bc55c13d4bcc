/*
 * Builds the soundtrack's file names and titles from one table of slugs, and the JSON packages the
 * client gets for media settings, playing and stopping. A track number runs from 1 to 25 and
 * indexes the table as number - 1, and kTracks.at throws std::out_of_range outside that range.
 * Settings reads and writes an alert switch by the kind's position in kAlertKinds, and
 * settingsPackage names the switches by kind again.
 */
#include "game/media.h"

#include <algorithm>
#include <cstdio>

namespace kestrel::engine::game::media {
namespace {

// The slugs of the 25 tracks; the title is the slug with capitalised words.
constexpr std::array<std::string_view, kTrackCount> kTracks = {
    "moorhaven-square", "the-moor-road",     "sallow-wood",      "gloamhollow",      "kestrel-tor",
    "the-north-gate",   "the-long-road",     "chandlers-lane",   "the-old-well",     "shepherds-hut",
    "heather-and-stone", "bats-at-dusk",     "the-crier-calls",  "innkeepers-hearth", "charcoal-smoke",
    "red-squirrel",     "acolytes-chant",    "fog-on-the-fen",   "windward",         "night-watch",
    "the-high-crag",    "embers",            "market-morning",   "lantern-light",    "homeward",
};

// Zero-pads to two digits: 7 gives "07" and 25 gives "25".
std::string twoDigits(int number) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", number);
  return buffer;
}

// A kind's position in kAlertKinds is also its slot in Settings::alerts, so "lowhp" gives 2 and an
// unknown kind gives nullopt.
std::optional<std::size_t> alertIndex(std::string_view kind) {
  const auto it = std::find(kAlertKinds.begin(), kAlertKinds.end(), kind);
  if (it == kAlertKinds.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kAlertKinds.begin());
}

}  // namespace

// For track 7 this joins "07", "-", "the-long-road" and ".mp3" into "07-the-long-road.mp3".
std::string trackFile(int number) {
  return twoDigits(number) + "-" + std::string(kTracks.at(static_cast<std::size_t>(number - 1))) + ".mp3";
}

// Each hyphen becomes a space, and the first letter and each letter after a hyphen are
// upper-cased, so "fog-on-the-fen" gives "Fog On The Fen".
std::string trackTitle(int number) {
  std::string title(kTracks.at(static_cast<std::size_t>(number - 1)));
  bool start = true;
  for (char& c : title) {
    if (c == '-') {
      c = ' ';
      start = true;
    } else {
      if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      start = false;
    }
  }
  return title;
}

// The 25 track files come first, then one ".wav" per alert kind, 29 names in all.
std::vector<std::string> fileNames() {
  std::vector<std::string> names;
  for (int n = 1; n <= static_cast<int>(kTrackCount); ++n) names.push_back(trackFile(n));
  for (std::string_view kind : kAlertKinds) names.push_back(std::string(kind) + ".wav");
  return names;
}

bool Settings::alert(std::string_view kind) const {
  const auto i = alertIndex(kind);
  // An unknown kind reads as off.
  return i && alerts[*i];
}

bool Settings::setAlert(std::string_view kind, bool on) {
  const auto i = alertIndex(kind);
  // An unknown kind leaves the settings untouched, and callers use the false result to reject the
  // word.
  if (!i) return false;
  alerts[*i] = on;
  return true;
}

nlohmann::json settingsPackage(const Settings& settings) {
  nlohmann::json alerts = nlohmann::json::object();
  // The alerts go out as an object keyed by kind, so the defaults give {"level": true, "fade":
  // true, "lowhp": true, "hit": false}.
  for (std::size_t i = 0; i < kAlertKinds.size(); ++i) alerts[std::string(kAlertKinds[i])] = settings.alerts[i];
  nlohmann::json data{{"music", settings.music},
                      {"sounds", settings.sounds},
                      {"musicVolume", settings.musicVolume},
                      {"soundVolume", settings.soundVolume},
                      {"alerts", alerts}};
  // The titles ride along only after the character has listed the tracks.
  if (settings.listed) {
    nlohmann::json titles = nlohmann::json::array();
    for (int n = 1; n <= static_cast<int>(kTrackCount); ++n) titles.push_back(trackTitle(n));
    data["tracks"] = titles;
  }
  return data;
}

// The score uses key "km-track-NN", loops forever (-1) and fades over 2000; a preview uses
// "km-preview-NN", plays once and fades over 300, so a preview never takes the score's key.
nlohmann::json musicPlay(const std::string& base, int number, bool preview, int volume) {
  return {{"type", "music"},
          {"name", trackFile(number)},
          {"url", base},
          {"key", (preview ? "km-preview-" : "km-track-") + twoDigits(number)},
          {"tag", preview ? "preview" : "score"},
          {"volume", volume},
          {"loops", preview ? 1 : -1},
          {"fadein", preview ? 300 : 2000},
          {"fadeout", preview ? 300 : 2000}};
}

// This targets the score's key, which is "km-track-01" for the town track; a fadeout of 0 sends
// fadeaway false.
nlohmann::json musicStop(int number, int fadeout) {
  return {{"type", "music"},
          {"key", "km-track-" + twoDigits(number)},
          {"tag", "score"},
          {"fadeaway", fadeout > 0},
          {"fadeout", fadeout}};
}

// Every play of one kind shares the key "km-<kind>"; the tag is the kind itself, or "preview" for
// a test.
nlohmann::json soundPlay(const std::string& base, std::string_view kind, bool preview, int volume) {
  return {{"type", "sound"},
          {"name", std::string(kind) + ".wav"},
          {"url", base},
          {"key", "km-" + std::string(kind)},
          {"tag", preview ? std::string("preview") : std::string(kind)},
          {"volume", volume}};
}

}  // namespace kestrel::engine::game::media
