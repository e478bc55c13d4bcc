// Player records kept as JSON files: one per character under
// <data dir>/players/, and one per game account (a group of characters that
// share an account, with its own password) under <data dir>/accounts/. Only
// salted password hashes are ever stored.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::engine::accounts {

// A character's record.
struct Account {
  std::string name;          // "Kestrel"
  std::string passwordHash;  // crypto_pwhash_str output
  int room = 0;              // where the character was last; 0 for the start room
  std::string gameAccount;   // name of the game account it belongs to, "" for none
  std::string className;     // its class; "" for the game's default
  int level = 0;             // 0 for the game's starting level
};

struct LoadResult {
  enum class Status { Missing, Found, Damaged } status = Status::Missing;
  Account account;
};

// A game account: characters that share it, and the password that lets
// another character join.
struct GameAccount {
  std::string name;                  // "Moorfolk"
  std::string passwordHash;          // crypto_pwhash_str output
  std::vector<std::string> members;  // character names, in the order they joined
};

struct GameAccountLoadResult {
  LoadResult::Status status = LoadResult::Status::Missing;
  GameAccount account;
};

class AccountStore {
 public:
  // Creates the folders when needed (owner-only permissions).
  explicit AccountStore(std::filesystem::path dataDir);

  LoadResult load(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Writes a new account; false when the name is taken or the file cannot be written.
  bool create(const Account& account);
  // Replaces the stored account; false when it cannot be written.
  bool save(const Account& account);

  // Game accounts, named by the same rule as characters (their names are a
  // separate set: an account may share a character's name).
  GameAccountLoadResult loadGameAccount(std::string_view name) const;
  // Writes a new game account; false when the name is taken or the file cannot be written.
  bool createGameAccount(const GameAccount& account);
  // Replaces a stored game account; false when it cannot be written.
  bool saveGameAccount(const GameAccount& account);

  // Names are 2 to 15 ASCII letters and not one of a few reserved words.
  static bool validName(std::string_view name);
  // "kESTREL" -> "Kestrel"
  static std::string normalizeName(std::string_view name);

  const std::filesystem::path& directory() const { return dir_; }
  const std::filesystem::path& gameAccountDirectory() const { return gameAccountDir_; }

 private:
  std::filesystem::path fileFor(std::string_view name) const;
  std::filesystem::path gameAccountFileFor(std::string_view name) const;
  bool write(const Account& account, bool mustBeNew);
  bool writeGameAccount(const GameAccount& account, bool mustBeNew);

  std::filesystem::path dir_;
  std::filesystem::path gameAccountDir_;
};

}  // namespace kestrel::engine::accounts
