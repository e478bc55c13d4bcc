// The command interpreter: the first word of a line picks a command from an
// ordered table (a prefix picks the first command it starts), the rest is
// its argument.
#pragma once

#include <string_view>

namespace kestrel::engine::game {
class Game;
struct Character;
}  // namespace kestrel::engine::game

namespace kestrel::engine::game::commands {

void interpret(Game& game, Character& ch, std::string_view line);

// The name of the command a word selects, or "" when none does. Exposed for tests.
std::string_view resolve(std::string_view word);

}  // namespace kestrel::engine::game::commands
