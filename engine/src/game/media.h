// The game's music and sound alerts: each character's media settings, the
// soundtrack's track list and the alert kinds, and the packages that carry
// them ("KestrelMoor.Media.Settings", "Client.Media.Play"/".Stop").
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::engine::game::media {

// The game's alert kinds; each has a sound file "<kind>.wav" and key "km-<kind>".
inline constexpr std::array<std::string_view, 4> kAlertKinds = {"level", "fade", "lowhp", "hit"};
inline constexpr std::size_t kTrackCount = 25;
// The town's soundtrack (track 01).
inline constexpr int kTownTrack = 1;

// The file name of a track, 1 to 25: "01-moorhaven-square.mp3".
std::string trackFile(int number);
// The track's title as the game lists it: "Moorhaven Square".
std::string trackTitle(int number);
// Every file name a package can name: the 25 tracks, then "<kind>.wav" per alert kind.
std::vector<std::string> fileNames();

// What a character chose for the game's music and sounds (kept while it plays).
struct Settings {
  bool music = true;
  bool sounds = true;
  int musicVolume = 60;
  int soundVolume = 80;
  // In the order of kAlertKinds.
  std::array<bool, kAlertKinds.size()> alerts{true, true, true, false};
  // The character asked for the track list: the settings then carry the titles.
  bool listed = false;

  bool alert(std::string_view kind) const;
  bool setAlert(std::string_view kind, bool on);
};

// The "KestrelMoor.Media.Settings" data.
nlohmann::json settingsPackage(const Settings& settings);
// A "Client.Media.Play" of track `number`: the score (looping) or a preview (once).
nlohmann::json musicPlay(const std::string& base, int number, bool preview, int volume);
// A "Client.Media.Stop" of the score.
nlohmann::json musicStop(int number, int fadeout);
// A "Client.Media.Play" of an alert's sound; `preview` for a test of it.
nlohmann::json soundPlay(const std::string& base, std::string_view kind, bool preview, int volume);

}  // namespace kestrel::engine::game::media
