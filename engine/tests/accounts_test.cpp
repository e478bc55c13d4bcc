/*
 * Tests for password hashing and for the account store on disk. PasswordHasher makes a salted hash
 * string that verifies only the password it was made from. AccountStore keeps one JSON file per
 * character under directory() and one per game account under gameAccountDirectory(), each named by
 * the lowercased name, as wren.json and moorfolk.json show. Lookups ignore case, and stored files
 * hold neither the plain password nor owner-unreadable modes. Each store test builds its own
 * TempDir, so no record carries over from one test to another.
 */
#include "accounts/account_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "accounts/password_hasher.h"
#include "test_support.h"

namespace kestrel::engine::accounts {
namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PasswordHasher, VerifiesOnlyTheRightPasswordAndSaltsEveryHash) {
  const auto first = PasswordHasher::hashNow("hunter22", HashLimits::Minimal);
  const auto second = PasswordHasher::hashNow("hunter22", HashLimits::Minimal);
  ASSERT_TRUE(first && second);
  // Hashing the same password twice gives different strings, so each hash carries its own salt,
  // and the plain password never appears inside it.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->find("hunter22"), std::string::npos);
  EXPECT_TRUE(PasswordHasher::verifyNow(*first, "hunter22"));
  EXPECT_FALSE(PasswordHasher::verifyNow(*first, "hunter23"));
  // Text that is not a hash at all verifies as false, the same as a wrong password.
  EXPECT_FALSE(PasswordHasher::verifyNow("not a hash", "hunter22"));
}

TEST(AccountStore, StoresAccountsPrivatelyAndWithoutThePassword) {
  testing::TempDir dir;
  AccountStore store(dir.path());
  const auto hash = PasswordHasher::hashNow("hunter22", HashLimits::Minimal);
  ASSERT_TRUE(hash);
  // The Account fields go name, password hash, room, game account, as the loads below read them
  // back; create refuses a name that is already stored.
  ASSERT_TRUE(store.create({"Wren", *hash, 3001, ""}));
  EXPECT_FALSE(store.create({"Wren", *hash, 3001, ""})) << "a second character of the same name";

  // Loading "WREN" finds the record saved as "Wren", and the stored spelling comes back.
  const LoadResult loaded = store.load("WREN");
  ASSERT_EQ(loaded.status, LoadResult::Status::Found);
  EXPECT_EQ(loaded.account.name, "Wren");
  EXPECT_EQ(loaded.account.passwordHash, *hash);
  EXPECT_EQ(loaded.account.room, 3001);
  EXPECT_EQ(loaded.account.gameAccount, "");
  // An empty game account is not written as an "account" key at all.
  EXPECT_EQ(readFile(store.directory() / "wren.json").find("\"account\""), std::string::npos);

  // save overwrites an existing record, where create would refuse.
  ASSERT_TRUE(store.save({"Wren", *hash, 3102, "Moorfolk"}));
  EXPECT_EQ(store.load("wren").account.room, 3102);
  EXPECT_EQ(store.load("wren").account.gameAccount, "Moorfolk");

  const auto file = store.directory() / "wren.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the owner may read or write a record: mode 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(file).find("hunter22"), std::string::npos);
  EXPECT_EQ(store.load("Nobody").status, LoadResult::Status::Missing);
}

TEST(AccountStore, KeepsGameAccountsWithTheirMembersPrivatelyAndWithoutThePassword) {
  testing::TempDir dir;
  AccountStore store(dir.path());
  const auto hash = PasswordHasher::hashNow("heather77", HashLimits::Minimal);
  ASSERT_TRUE(hash);
  EXPECT_EQ(store.loadGameAccount("Moorfolk").status, LoadResult::Status::Missing);
  ASSERT_TRUE(store.createGameAccount({"Moorfolk", *hash, {"Wren"}}));
  EXPECT_FALSE(store.createGameAccount({"Moorfolk", *hash, {"Birch"}})) << "a second account of the same name";
  // Game account names follow the same plain-name rule, so the space makes this fail.
  EXPECT_FALSE(store.createGameAccount({"Moor folk", *hash, {"Birch"}}));
  // saveGameAccount replaces the member list, and loading keeps its order.
  ASSERT_TRUE(store.saveGameAccount({"Moorfolk", *hash, {"Wren", "Birch"}}));

  const GameAccountLoadResult loaded = store.loadGameAccount("MOORFOLK");
  ASSERT_EQ(loaded.status, LoadResult::Status::Found);
  EXPECT_EQ(loaded.account.name, "Moorfolk");
  EXPECT_EQ(loaded.account.members, (std::vector<std::string>{"Wren", "Birch"}));
  EXPECT_TRUE(PasswordHasher::verifyNow(loaded.account.passwordHash, "heather77"));

  const auto file = store.gameAccountDirectory() / "moorfolk.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store.gameAccountDirectory().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(readFile(file).find("heather77"), std::string::npos);
  // exists looks only at characters, so a game account named Moorfolk does not claim that
  // character name.
  EXPECT_FALSE(store.exists("Moorfolk")) << "accounts and characters are named apart";

  // Valid JSON that lacks the expected fields counts as Damaged, just as unparsable text does.
  std::ofstream(store.gameAccountDirectory() / "broken.json") << "{\"name\": \"Broken\"}";
  EXPECT_EQ(store.loadGameAccount("Broken").status, LoadResult::Status::Damaged);
}

TEST(AccountStore, ReportsADamagedRecord) {
  testing::TempDir dir;
  AccountStore store(dir.path());
  std::ofstream(store.directory() / "broken.json") << "{\"name\": ";
  EXPECT_EQ(store.load("Broken").status, LoadResult::Status::Damaged);
}

TEST(AccountStore, AcceptsOnlyPlainNames) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Plain names are 2 to 15 letters: "ab" and the 15-letter name pass, while "a" and the 16-letter
  // name fail. Digits, path characters, spaces, non-ASCII bytes and the empty string are refused,
  // and so are "self" and "Someone" even though they are letters only.
  const Case cases[] = {{"Wren", true},   {"ab", true},           {"a", false},       {"Abcdefghijklmno", true},
                        {"Abcdefghijklmnop", false}, {"Wren2", false}, {"../etc", false}, {"Al Bo", false},
                        {"self", false},  {"Someone", false},     {"", false},        {"W\xC3\xA9n", false}};
  for (const auto& c : cases) EXPECT_EQ(AccountStore::validName(c.name), c.valid) << c.name;
  // normalizeName gives a capital first letter and lowercase after it.
  EXPECT_EQ(AccountStore::normalizeName("wREN"), "Wren");
}

}  // namespace
}  // namespace kestrel::engine::accounts
