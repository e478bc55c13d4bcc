// The "music" and "sounds" commands: a character's choices for the game's
// music and sound alerts.
//
//   music                          what is chosen, and the forms below
//   music on | off                 the soundtrack
//   music volume <0-100>
//   music test <01-25>             a sample of a track (once, as a preview)
//   music list                     the track titles (the media settings carry them from then on)
//   sounds                         what is chosen, and the forms below
//   sounds on | off                every alert sound
//   sounds volume <0-100>
//   sounds <kind> on | off         one alert: level, fade, lowhp or hit
//   sounds test <kind>             its sound, as a preview
//
// Every change is answered with a line and the character's new
// "KestrelMoor.Media.Settings" (to clients that take media).
#pragma once

#include <string_view>

namespace kestrel::engine::game {
class Game;
struct Character;
}  // namespace kestrel::engine::game

namespace kestrel::engine::game::commands {

void music(Game& game, Character& ch, std::string_view args);
void sounds(Game& game, Character& ch, std::string_view args);

}  // namespace kestrel::engine::game::commands
