/*
 * Parses the words of the "music" and "sounds" commands and changes the character's settings in
 * ch.media. Each accepted change answers with a line through changed, which then re-sends the
 * settings package. Music changes that affect what is playing also send a play or stop package,
 * but only to clients that take media, and for the soundtrack only while the character is in town.
 * Input that matches no form falls through to a status line and the usage text.
 */
#include "game/media_commands.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "game/game.h"
#include "game/media.h"
#include "game/session.h"
#include "text/text_util.h"

namespace kestrel::engine::game::commands {
namespace {

// Accepts only a whole decimal word inside [low, high]. "07" gives 7, while "7x", "" and "101"
// (with a high of 100) give nullopt; "+5" fails because from_chars takes no plus sign.
std::optional<int> wholeNumber(std::string_view word, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

std::string onOff(bool on) { return on ? "on" : "off"; }

// Any word not matched above reads as the hit alert; every caller here passes a kind from
// kAlertKinds.
std::string label(std::string_view kind) {
  if (kind == "level") return "Level gained";
  if (kind == "fade") return "Spell fading";
  if (kind == "lowhp") return "Low health";
  return "Successful hit";
}

// 7 gives "07"; this form is used for the track numbers shown to the player.
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The text line goes first, then the settings package.
void changed(Game& game, Character& ch, const std::string& line) {
  game.send(ch, line + "\r\n");
  game.sendMediaSettings(ch);
}

}  // namespace

void music(Game& game, Character& ch, std::string_view args) {
  // Input is lower-cased before it is split, so "Music ON" matches "on".
  const std::vector<std::string> words = text::splitWords(text::toLower(args));
  media::Settings& m = ch.media;
  const std::string first = words.empty() ? "" : words[0];
  if (words.size() == 1 && (first == "on" || first == "off")) {
    const bool on = first == "on";
    // A repeated on or off changes nothing and sends no package.
    if (on == m.music) return game.send(ch, "Music is already " + onOff(on) + ".\r\n");
    m.music = on;
    changed(game, ch, on ? "Music on." : "Music off.");
    // Outside town nothing is playing, so switching music on only records the choice; sendMedia
    // starts the score the next time the character moves into town.
    if (!game.takesMedia(ch) || !game.inTown(ch)) return;
    // Switching off stops with a 300 fade, shorter than the 2000 used when leaving town.
    ch.session->sendPackage(on ? "Client.Media.Play" : "Client.Media.Stop",
                            on ? media::musicPlay(game.mediaBase(), media::kTownTrack, false, m.musicVolume)
                               : media::musicStop(media::kTownTrack, 300));
    return;
  }
  if (words.size() == 2 && first == "volume") {
    const auto volume = wholeNumber(words[1], 0, 100);
    if (!volume) return game.send(ch, "The music volume is a number from 0 to 100.\r\n");
    m.musicVolume = *volume;
    changed(game, ch, "Music volume set to " + std::to_string(*volume) + ".");
    // The playing soundtrack takes the new volume.
    if (m.music && game.takesMedia(ch) && game.inTown(ch))
      ch.session->sendPackage("Client.Media.Play", media::musicPlay(game.mediaBase(), media::kTownTrack, false, m.musicVolume));
    return;
  }
  if (words.size() == 2 && first == "test") {
    // The upper bound is kTrackCount, so "music test 25" works and "26" is refused.
    const auto track = wholeNumber(words[1], 1, static_cast<int>(media::kTrackCount));
    if (!track) return game.send(ch, "Name a track from 01 to 25, for example: music test 07\r\n");
    // This line is sent even when the client takes no media, so a text-only player still sees the
    // title.
    game.send(ch, "Playing a sample of track " + twoDigits(*track) + ", " + media::trackTitle(*track) + ".\r\n");
    if (game.takesMedia(ch))
      ch.session->sendPackage("Client.Media.Play", media::musicPlay(game.mediaBase(), *track, true, m.musicVolume));
    return;
  }
  if (words.size() == 1 && first == "list") {
    std::string text = "The tracks of Kestrel Moor:\r\n";
    for (int n = 1; n <= static_cast<int>(media::kTrackCount); ++n)
      text += "  " + twoDigits(n) + "  " + media::trackTitle(n) + "\r\n";
    game.send(ch, text);
    // From now on every settings package carries the track titles; the package is sent here even
    // though nothing else changed.
    m.listed = true;
    game.sendMediaSettings(ch);
    return;
  }
  game.send(ch, "Music is " + onOff(m.music) + ", at volume " + std::to_string(m.musicVolume) +
                    ".\r\nUsage: music on|off, music volume <0-100>, music test <01-25>, music list\r\n");
}

void sounds(Game& game, Character& ch, std::string_view args) {
  const std::vector<std::string> words = text::splitWords(text::toLower(args));
  media::Settings& m = ch.media;
  const std::string first = words.empty() ? "" : words[0];
  if (words.size() == 1 && (first == "on" || first == "off")) {
    // Unlike music, the old value is not compared, so the line and the package are sent every
    // time.
    m.sounds = first == "on";
    return changed(game, ch, m.sounds ? "Game sounds on." : "Game sounds off.");
  }
  if (words.size() == 2 && first == "volume") {
    const auto volume = wholeNumber(words[1], 0, 100);
    if (!volume) return game.send(ch, "The sound volume is a number from 0 to 100.\r\n");
    m.soundVolume = *volume;
    return changed(game, ch, "Sound volume set to " + std::to_string(*volume) + ".");
  }
  // Only a known kind counts as a test, so "sounds test foo" falls through to the usage text.
  if (words.size() == 2 && first == "test" &&
      std::find(media::kAlertKinds.begin(), media::kAlertKinds.end(), words[1]) != media::kAlertKinds.end()) {
    game.send(ch, "Playing the " + label(words[1]) + " sound.\r\n");
    if (game.takesMedia(ch))
      ch.session->sendPackage("Client.Media.Play", media::soundPlay(game.mediaBase(), words[1], true, m.soundVolume));
    return;
  }
  // setAlert both checks that the first word is a kind and stores the switch, so "sounds foo on"
  // changes nothing and shows the usage.
  if (words.size() == 2 && (words[1] == "on" || words[1] == "off") && m.setAlert(first, words[1] == "on")) {
    return changed(game, ch, label(first) + " alerts " + words[1] + ".");
  }
  std::string text = "Game sounds are " + onOff(m.sounds) + ", at volume " + std::to_string(m.soundVolume) + ".\r\n";
  // Writes one line per kind in kAlertKinds order, for example "  lowhp (Low health): on".
  for (std::string_view kind : media::kAlertKinds)
    text += "  " + std::string(kind) + " (" + label(kind) + "): " + onOff(m.alert(kind)) + "\r\n";
  game.send(ch, text + "Usage: sounds on|off, sounds volume <0-100>, sounds <kind> on|off, sounds test <kind>\r\n");
}

}  // namespace kestrel::engine::game::commands
