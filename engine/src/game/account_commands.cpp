/*
 * Runs the account command: the argument line is split into words that are wiped when the command
 * returns, and the first word picks showing, creating or joining by prefix. Create and join check
 * the name and record at once, then pass the password to the hasher thread. whenDone holds the
 * session and wraps the finishing step, so that step runs only if the same character is still on
 * that session. The finishing steps check the character's account again, because it may have
 * changed during the wait. They then write the account record before saving the character, so the
 * character never points at a record that was not written.
 */
#include "game/account_commands.h"

#include <memory>
#include <optional>
#include <vector>

#include "accounts/account_store.h"
#include "accounts/password_hasher.h"
#include "game/character.h"
#include "game/game.h"
#include "game/session.h"
#include "text/ansi.h"
#include "text/text_util.h"

namespace kestrel::engine::game::commands {
namespace {

using accounts::AccountStore;
using accounts::LoadResult;

// Wipes every word of a line that may hold a password.
struct WipedWords {
  // Filled from splitWords of the whole argument line. The destructor wipes every word, including
  // the password, on every path by which account() returns.
  std::vector<std::string> words;
  ~WipedWords() {
    for (std::string& w : words) accounts::wipe(w);
  }
};

// Commas between names and " and " before the last. For three names, i=1 adds ", " and i=2 adds "
// and " because i+1 equals the size: "A, B and C". One name has no separator.
std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

std::string accountName(std::string_view name) { return std::string(ansi::kBrightWhite) + std::string(name) + ansi::kReset; }

// Both bounds are inclusive and come from the session's password limits.
bool passwordLengthAllowed(const std::string& password) {
  return password.size() >= Session::kMinPasswordLength && password.size() <= Session::kMaxPasswordLength;
}

void show(Game& game, Character& ch) {
  if (ch.gameAccount.empty()) {
    game.send(ch, "You do not belong to an account. Type 'help account' to learn how to create or join one.\r\n");
    return;
  }
  // A record that is missing or damaged is not Found, so only this character is listed as the
  // sharer.
  const auto loaded = game.accounts().loadGameAccount(ch.gameAccount);
  const std::vector<std::string> members =
      loaded.status == LoadResult::Status::Found ? loaded.account.members : std::vector<std::string>{ch.name};
  game.send(ch, "You belong to the account " + accountName(ch.gameAccount) + ", shared by " + joinNames(members) + ".\r\n");
}

// Returns true after telling the player, so callers can return at once. It is called before
// hashing and again in each finishing step, because the character may have joined an account while
// the hash was computed.
bool refuseSecondAccount(Game& game, Character& ch) {
  if (ch.gameAccount.empty()) return false;
  game.send(ch, "You already belong to the account " + accountName(ch.gameAccount) + ".\r\n");
  return true;
}

// Runs `finish` with the character once the hashing thread has answered,
// provided its connection and character are still the same, then lets the
// session go on (the prompt follows the answer).
template <typename Result, typename Finish>
auto whenDone(Character& ch, Finish finish) {
  // The hold stays until the lambda releases it. If the session no longer exists when the answer
  // arrives, there is nothing left to release.
  ch.session->hold();
  // Captures a weak session pointer and the character's name instead of the Character reference.
  // The character may have quit, or been replaced, before the hasher answers.
  return [weak = ch.session->weak_from_this(), name = ch.name, finish = std::move(finish)](Result result) {
    const std::shared_ptr<Session> session = weak.lock();
    if (!session) return;
    Character* current = session->character();
    // The name check keeps the result away from a different character now logged in on the same
    // connection.
    if (current && current->name == name) finish(session->game(), *current, std::move(result));
    session->releaseHold();
  };
}

void finishCreate(Game& game, Character& ch, const std::string& name, std::optional<std::string> hash) {
  if (refuseSecondAccount(game, ch)) return;
  // An empty optional means the hasher produced no hash.
  if (!hash) {
    game.send(ch, "The account could not be created. Please try again.\r\n");
    return;
  }
  if (!game.accounts().createGameAccount({name, *hash, {ch.name}})) {
    // Creation can fail in two ways. If the name still loads as Missing, the store could not write
    // it. Otherwise another character took the name while the password was being hashed.
    game.send(ch, game.accounts().loadGameAccount(name).status == LoadResult::Status::Missing
                      ? "The account could not be created. Please try again.\r\n"
                      : "Someone created an account called " + name + " a moment ago. Please choose another name.\r\n");
    return;
  }
  // Set and saved only after the account record exists.
  ch.gameAccount = name;
  game.save(ch);
  game.log().info("new account: " + name + " by " + ch.name);
  game.send(ch, "You have created the account " + accountName(name) + ", and " + ch.name +
                    " is its first member. Your other characters can join it with: account join " + name +
                    " <password>\r\n");
  // The status packages now carry the account name, because sendStatus adds "account" whenever
  // gameAccount is set.
  game.sendStatusPackages(ch);
}

void finishJoin(Game& game, Character& ch, const std::string& name, bool passwordRight) {
  if (refuseSecondAccount(game, ch)) return;
  if (!passwordRight) {
    game.log().info("wrong account password for " + name + " from " + ch.name);
    game.send(ch, "Wrong password for the account " + name + ".\r\n");
    return;
  }
  // Read the record again: others may have joined while the password was checked.
  auto loaded = game.accounts().loadGameAccount(name);
  if (loaded.status != LoadResult::Status::Found) {
    game.send(ch, "That account's record cannot be read right now.\r\n");
    return;
  }
  accounts::GameAccount& account = loaded.account;
  bool listed = false;
  // The comparison ignores case, so a character already listed in the record is not added a second
  // time.
  for (const std::string& member : account.members) listed = listed || text::toLower(member) == text::toLower(ch.name);
  if (!listed) account.members.push_back(ch.name);
  if (!game.accounts().saveGameAccount(account)) {
    game.send(ch, "You could not be added to the account. Please try again.\r\n");
    return;
  }
  ch.gameAccount = account.name;
  game.save(ch);
  game.log().info("account join: " + account.name + " by " + ch.name);
  game.send(ch, "You have joined the account " + accountName(account.name) + ", shared by " +
                    joinNames(account.members) + ".\r\n");
  game.sendStatusPackages(ch);
  // game.find gives null for members who are not online, so only online members other than the
  // joiner are told.
  for (const std::string& member : account.members) {
    Character* other = game.find(member);
    if (other && other != &ch) game.send(*other, ch.name + " has joined your account.\r\n");
  }
}

// words[0] is the subcommand, words[1] the name and words[2] the password. Requiring exactly three
// words means a password with a space is refused.
void create(Game& game, Character& ch, std::vector<std::string>& words) {
  if (refuseSecondAccount(game, ch)) return;
  if (words.size() != 3) {
    game.send(ch, "Usage: account create <name> <password> (the password is one word).\r\n");
    return;
  }
  if (!AccountStore::validName(words[1])) {
    game.send(ch, "An account name is 2 to 15 letters (A to Z) and nothing else.\r\n");
    return;
  }
  // The normalized name is used for the lookup and for the new record. This check only gives an
  // early answer; finishCreate handles a name taken in the meantime.
  const std::string name = AccountStore::normalizeName(words[1]);
  if (game.accounts().loadGameAccount(name).status != LoadResult::Status::Missing) {
    game.send(ch, "There is already an account called " + name + ". To add " + ch.name +
                      " to it, type: account join " + name + " <password>\r\n");
    return;
  }
  if (!passwordLengthAllowed(words[2])) {
    game.send(ch, "An account password needs 4 to 128 characters.\r\n");
    return;
  }
  // whenDone dereferences the session, so nothing is hashed without one.
  if (!ch.session) return;
  // The hasher gets its own copy of the password. The copy in words is still wiped by WipedWords.
  game.hasher().hash(std::string(words[2]), whenDone<std::optional<std::string>>(
                                                ch, [name](Game& g, Character& c, std::optional<std::string> hash) {
                                                  finishCreate(g, c, name, std::move(hash));
                                                }));
}

void join(Game& game, Character& ch, std::vector<std::string>& words) {
  if (refuseSecondAccount(game, ch)) return;
  if (words.size() != 3) {
    game.send(ch, "Usage: account join <name> <password> (the password is one word).\r\n");
    return;
  }
  if (!AccountStore::validName(words[1])) {
    game.send(ch, "An account name is 2 to 15 letters (A to Z) and nothing else.\r\n");
    return;
  }
  // The raw word is looked up. The finishing step uses the name stored in the record.
  const auto loaded = game.accounts().loadGameAccount(words[1]);
  if (loaded.status == LoadResult::Status::Missing) {
    game.send(ch, "There is no account called " + AccountStore::normalizeName(words[1]) + ".\r\n");
    return;
  }
  if (loaded.status == LoadResult::Status::Damaged) {
    game.log().info("account file of " + AccountStore::normalizeName(words[1]) + " cannot be read");
    game.send(ch, "That account's record cannot be read right now.\r\n");
    return;
  }
  if (!ch.session) return;
  // Copied out so that the lambda holds only a string, not the loaded record.
  const std::string name = loaded.account.name;
  game.hasher().verify(loaded.account.passwordHash, std::string(words[2]),
                       whenDone<bool>(ch, [name](Game& g, Character& c, bool right) { finishJoin(g, c, name, right); }));
}

}  // namespace

void account(Game& game, Character& ch, std::string& args) {
  WipedWords line{text::splitWords(args)};
  std::vector<std::string>& words = line.words;
  // With no words, account shows the current membership.
  if (words.empty()) return show(game, ch);
  const std::string sub = text::toLower(words.front());
  // Any prefix selects a subcommand: "cr" means create and "j" means join. The two cannot collide
  // because they start with different letters.
  if (text::isPrefixOf(sub, "create")) return create(game, ch, words);
  if (text::isPrefixOf(sub, "join")) return join(game, ch, words);
  game.send(ch,
            "Usage: account create <name> <password>, or account join <name> <password>.\r\n"
            "Type 'account' alone to see your account, and 'help account' for more.\r\n");
}

}  // namespace kestrel::engine::game::commands
