// The "account" command family: game accounts that several characters share.
//
//   account                            which account the character belongs to
//   account create <name> <password>   a new account with this character in it
//   account join <name> <password>     this character joins an existing account
//
// The subcommand may be abbreviated ("account cr …", "acc j …"). Account
// passwords are one word of 4 to 128 characters; they are hashed with
// crypto_pwhash_str on the hashing thread (the session is held meanwhile, so
// the answer comes before the next prompt) and never stored, logged or
// echoed. A character belongs to at most one account.
#pragma once

#include <string>

namespace kestrel::engine::game {
class Game;
struct Character;
}  // namespace kestrel::engine::game

namespace kestrel::engine::game::commands {

// `args` is everything after the command word; it is wiped by the caller.
void account(Game& game, Character& ch, std::string& args);

}  // namespace kestrel::engine::game::commands
