// Player accounts kept as one JSON file per character under
// <data dir>/players/. Only a salted password hash is ever stored.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrel::engine::accounts {

struct Account {
  std::string name;          // "Kestrel"
  std::string passwordHash;  // crypto_pwhash_str output
  int room = 0;              // where the character was last; 0 for the start room
};

struct LoadResult {
  enum class Status { Missing, Found, Damaged } status = Status::Missing;
  Account account;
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

  // Names are 2 to 15 ASCII letters and not one of a few reserved words.
  static bool validName(std::string_view name);
  // "kESTREL" -> "Kestrel"
  static std::string normalizeName(std::string_view name);

  const std::filesystem::path& directory() const { return dir_; }

 private:
  std::filesystem::path fileFor(std::string_view name) const;
  bool write(const Account& account, bool mustBeNew);

  std::filesystem::path dir_;
};

}  // namespace kestrel::engine::accounts
