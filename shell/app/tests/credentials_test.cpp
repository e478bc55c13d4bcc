#include "common/credentials.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace kestrel::shell::app {
namespace {

using nlohmann::json;

// An in-memory credential store that records which entries were opened and
// can be told to be unreachable or to fail its operations.
class FakeStore : public CredentialStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> entries;  // (service, account) -> secret
  std::vector<CredentialKey> opened;
  bool unavailable = false;
  bool failOperations = false;

  Outcome<std::unique_ptr<CredentialEntry>> open(const CredentialKey& key) override {
    opened.push_back(key);
    if (unavailable) return Failure{"unreachable"};
    return std::unique_ptr<CredentialEntry>(std::make_unique<Entry>(*this, std::make_pair(key.service, key.account)));
  }

 private:
  class Entry : public CredentialEntry {
   public:
    Entry(FakeStore& store, std::pair<std::string, std::string> id) : store_(store), id_(std::move(id)) {}
    Outcome<std::optional<SecretText>> read() override {
      if (store_.failOperations) return Failure{"read failed"};
      const auto it = store_.entries.find(id_);
      if (it == store_.entries.end()) return std::optional<SecretText>();
      return std::optional<SecretText>(SecretText(it->second));
    }
    Outcome<void> write(std::string_view secret) override {
      if (store_.failOperations) return Failure{"write failed"};
      store_.entries[id_] = std::string(secret);
      return {};
    }
    Outcome<bool> remove() override {
      if (store_.failOperations) return Failure{"remove failed"};
      return store_.entries.erase(id_) > 0;
    }

   private:
    FakeStore& store_;
    std::pair<std::string, std::string> id_;
  };
};

class CredentialCommands : public ::testing::Test {
 protected:
  void SetUp() override { registerCredentialCommands(table, store); }

  CommandResult call(const std::string& command, const json& args) {
    std::optional<CommandResult> out;
    table.invoke(Caller{"main"}, command, args, [&](CommandResult r) { out = std::move(r); });
    return out.value();
  }
  // The error text, or "ok" for success.
  std::string outcome(const std::string& command, const json& args) {
    const CommandResult result = call(command, args);
    return result.ok() ? "ok" : result.error();
  }

  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  CommandTable table;
};

TEST(CredentialRules, NamesTargetsAndPasswords) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case names[] = {
      {"Bo", true},     {"bob", true},       {"ABCDEFGHIJKLMNOPQRST", true}, {"B", false},
      {"", false},      {"ABCDEFGHIJKLMNOPQRSTU", false},                     {"Bob2", false},
      {"Bo-b", false},  {"Bo b", false},     {"B\xC3\xB6" "b", false},          {"Bob.", false},
  };
  for (const auto& c : names) EXPECT_EQ(isValidCharacterName(c.name), c.valid) << c.name;

  for (const char* target : {"direct", "development", "telnet"}) EXPECT_TRUE(isGameTarget(target)) << target;
  for (const char* target : {"Telnet", "DIRECT", "live", "", "telnet ", "dev"}) EXPECT_FALSE(isGameTarget(target)) << target;

  const struct {
    std::string password;
    bool valid;
  } passwords[] = {
      {" ", true},          {"hunter22", true},         {"p\u00e4ss w\u00f6rd \u2603", true}, {"tab\there", true},
      {std::string("nul\0byte", 8), true},               {"", false},                          {"line\nbreak", false},
      {"carriage\rreturn", false},                       {"ends\r\n", false},
  };
  for (const auto& p : passwords) EXPECT_EQ(isValidPassword(p.password), p.valid) << json(p.password).dump();
}

TEST(CredentialRules, TheEntryIsTheTargetsServiceAndTheLowerCaseName) {
  const CredentialKey key = credentialKey("BoB", "telnet");
  EXPECT_EQ(key.service, "com.kestrelmoor.newclient.login.telnet");
  EXPECT_EQ(key.account, "bob");
  EXPECT_EQ(key.label, "Kestrel Moor: bob (telnet)");
  EXPECT_EQ(credentialKey("Wren", "direct").service, "com.kestrelmoor.newclient.login.direct");
  EXPECT_EQ(credentialKey("Wren", "development").service, "com.kestrelmoor.newclient.login.development");
}

// Every command checks its arguments in a fixed order and touches the store
// only when all of them are valid.
TEST_F(CredentialCommands, RefusesInvalidArgumentsInOrderWithoutTouchingTheStore) {
  const std::string name = std::string(kInvalidCharacterNameText);
  const std::string target = std::string(kInvalidGameTargetText);
  const std::string password = std::string(kInvalidPasswordText);
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"credential_get", {{"name", "B"}, {"target", "telnet"}}, name},
      {"credential_get", {{"name", "Abcdefghijklmnopqrstu"}, {"target", "telnet"}}, name},
      {"credential_get", {{"name", "Bob2"}, {"target", "telnet"}}, name},
      {"credential_get", {{"name", "Bo-b"}, {"target", "telnet"}}, name},
      {"credential_get", {{"target", "telnet"}}, name},
      {"credential_get", {{"name", 42}, {"target", "telnet"}}, name},
      {"credential_get", {{"name", "B"}, {"target", "Telnet"}}, name},
      {"credential_get", {{"name", "Bob"}, {"target", "Telnet"}}, target},
      {"credential_get", {{"name", "Bob"}, {"target", "live"}}, target},
      {"credential_get", {{"name", "Bob"}}, target},
      {"credential_delete", {{"name", "Bo-b"}, {"target", "direct"}}, name},
      {"credential_delete", {{"name", "Bob"}, {"target", "Direct"}}, target},
      {"credential_set", {{"name", "B"}, {"target", "telnet"}, {"password", ""}}, password},
      {"credential_set", {{"name", "Bob"}, {"target", "nowhere"}, {"password", "a\nb"}}, password},
      {"credential_set", {{"name", "Bob"}, {"target", "telnet"}, {"password", "a\rb"}}, password},
      {"credential_set", {{"name", "Bob"}, {"target", "telnet"}}, password},
      {"credential_set", {{"name", "Bob"}, {"target", "telnet"}, {"password", 1234}}, password},
      {"credential_set", {{"name", "Bob1"}, {"target", "telnet"}, {"password", "pw"}}, name},
      {"credential_set", {{"name", "Bob"}, {"target", "Telnet"}, {"password", "pw"}}, target},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  EXPECT_TRUE(store->opened.empty());
  EXPECT_TRUE(store->entries.empty());
}

TEST_F(CredentialCommands, SavesReadsAndRemovesOneEntryPerTargetAndLowerCaseName) {
  EXPECT_TRUE(call("credential_get", {{"name", "Bob"}, {"target", "telnet"}}).value().is_null());

  ASSERT_EQ(outcome("credential_set", {{"name", "bob"}, {"target", "telnet"}, {"password", " "}}), "ok");
  ASSERT_EQ(outcome("credential_set", {{"name", "Bob"}, {"target", "direct"}, {"password", "on the moor"}}), "ok");
  EXPECT_EQ(store->opened.back().label, "Kestrel Moor: bob (direct)");
  const auto key = std::make_pair(std::string("com.kestrelmoor.newclient.login.telnet"), std::string("bob"));
  ASSERT_EQ(store->entries.count(key), 1u);
  EXPECT_EQ(store->entries.at(key), " ");

  const CommandResult telnet = call("credential_get", {{"name", "BOB"}, {"target", "telnet"}});
  ASSERT_TRUE(telnet.ok());
  EXPECT_EQ(telnet.value(), " ");
  EXPECT_EQ(call("credential_get", {{"name", "bOb"}, {"target", "direct"}}).value(), "on the moor");
  EXPECT_TRUE(call("credential_get", {{"name", "Bob"}, {"target", "development"}}).value().is_null());

  ASSERT_EQ(outcome("credential_set", {{"name", "BOB"}, {"target", "telnet"}, {"password", "replaced"}}), "ok");
  EXPECT_EQ(call("credential_get", {{"name", "bob"}, {"target", "telnet"}}).value(), "replaced");

  for (int i = 0; i < 2; ++i) {
    const CommandResult removed = call("credential_delete", {{"name", "Bob"}, {"target", "telnet"}});
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(removed.value().is_null());
  }
  EXPECT_TRUE(call("credential_get", {{"name", "Bob"}, {"target", "telnet"}}).value().is_null());
  EXPECT_EQ(call("credential_get", {{"name", "Bob"}, {"target", "direct"}}).value(), "on the moor");
}

TEST_F(CredentialCommands, ReportsAnUnreachableStoreAndFailedOperationsWithTheirOwnTexts) {
  const json name{{"name", "Bob"}, {"target", "telnet"}};
  const json withPassword{{"name", "Bob"}, {"target", "telnet"}, {"password", "secret words"}};
  struct Case {
    bool unavailable;
    const char* command;
    json args;
    std::string_view error;
  };
  const Case cases[] = {
      {true, "credential_get", name, kStoreUnavailableText},
      {true, "credential_set", withPassword, kStoreUnavailableText},
      {true, "credential_delete", name, kStoreUnavailableText},
      {false, "credential_get", name, kReadFailedText},
      {false, "credential_set", withPassword, kSaveFailedText},
      {false, "credential_delete", name, kRemoveFailedText},
  };
  for (const auto& c : cases) {
    store->unavailable = c.unavailable;
    store->failOperations = !c.unavailable;
    const std::string error = outcome(c.command, c.args);
    EXPECT_EQ(error, c.error) << c.command;
    EXPECT_EQ(error.find("secret words"), std::string::npos);
  }
  // Validation still comes first when the store is unreachable.
  store->unavailable = true;
  EXPECT_EQ(outcome("credential_set", {{"name", "B"}, {"target", "telnet"}, {"password", ""}}), kInvalidPasswordText);
}

TEST(SecretText, ZeroesItsBytesWhenReplacedMovedOrWiped) {
  std::string text = "a fairly long password that is not stored inline";
  const char* bytes = text.data();
  const std::size_t size = text.size();
  wipeText(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(std::string(bytes, size), std::string(size, '\0'));

  SecretText first("another long secret, long enough for the heap");
  SecretText second(std::move(first));
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second.view(), "another long secret, long enough for the heap");

  json document{{"password", "hunter22"}, {"list", {"x", 1, {{"nested", "yz"}}}}};
  wipeJsonStrings(document);
  EXPECT_EQ(document["password"], "");
  EXPECT_EQ(document["list"][0], "");
  EXPECT_EQ(document["list"][2]["nested"], "");
}

}  // namespace
}  // namespace kestrel::shell::app
