// The game account's client settings: the store on disk, and the two requests on the
// JSON interface and over GMCP.
#include <gtest/gtest.h>

#include <fstream>

#include "accounts/client_settings_store.h"
#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

using accounts::ClientSettingsStore;
using nlohmann::json;

// Account names match without regard to case: "Moorfolk" is saved and "moorfolk" is loaded. A
// later save replaces the earlier one, and each account keeps its own text. The reopened store
// reads what was written.
TEST(ClientSettingsStore, KeepsOneTextPerAccountAcrossARestart) {
  TempDir dir;
  {
    ClientSettingsStore store(dir.path());
    EXPECT_FALSE(store.load("Moorfolk"));
    // The saved stamp is stored exactly as passed in.
    EXPECT_EQ(store.save("Moorfolk", "{\"a\":1}", "2026-01-02T03:04:05.006Z"), ClientSettingsStore::SaveResult::Saved);
    EXPECT_EQ(store.save("Moorfolk", "second", "2026-01-03T00:00:00.000Z"), ClientSettingsStore::SaveResult::Saved);
    EXPECT_EQ(store.save("Heath", "other", "t"), ClientSettingsStore::SaveResult::Saved);
  }
  ClientSettingsStore reopened(dir.path());
  const auto moorfolk = reopened.load("moorfolk");
  ASSERT_TRUE(moorfolk);
  EXPECT_EQ(moorfolk->settings, "second");
  EXPECT_EQ(moorfolk->saved, "2026-01-03T00:00:00.000Z");
  EXPECT_EQ(reopened.load("Heath")->settings, "other");
  // Nothing half-written is left beside the files.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "client-settings")) {
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
  }
}

// Exactly kMaxBytes is accepted. One byte more returns TooLarge and leaves the earlier text and
// stamp in place.
TEST(ClientSettingsStore, TakesAtMostOneMebibyteAndKeepsTheOldTextOtherwise) {
  TempDir dir;
  ClientSettingsStore store(dir.path());
  const std::string limit(ClientSettingsStore::kMaxBytes, 'x');
  EXPECT_EQ(store.save("Moorfolk", limit, "t1"), ClientSettingsStore::SaveResult::Saved);
  EXPECT_EQ(store.save("Moorfolk", limit + "x", "t2"), ClientSettingsStore::SaveResult::TooLarge);
  EXPECT_EQ(store.load("Moorfolk")->settings.size(), ClientSettingsStore::kMaxBytes);
  EXPECT_EQ(store.load("Moorfolk")->saved, "t1");
}

TEST(ClientSettingsStore, ADamagedFileReadsAsNoSettings) {
  TempDir dir;
  ClientSettingsStore store(dir.path());
  // The file for an account is its lower-cased name plus .json under client-settings, and
  // unparsable content loads as no settings.
  std::ofstream(dir.path() / "client-settings" / "moorfolk.json") << "{not json";
  EXPECT_FALSE(store.load("Moorfolk"));
}

json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

json ask(WsClient& ws, std::string_view id, std::string_view method, const json& params) {
  ws.send(json{{"type", "request"}, {"id", id}, {"method", method}, {"params", params}});
  const std::string want(id);
  // Messages are skipped until the response with this id arrives. value() with defaults avoids
  // throwing on messages that lack type or id.
  return ws.nextWhere([want](const json& m) { return m.value("type", "") == "response" && m.value("id", "") == want; });
}

void logIn(WsClient& ws, std::string_view name) {
  ws.nextPrompt("By what name");
  ws.send(input(name));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
  // The first "<20hp" prompt marks the end of login.
  ws.nextPrompt("<20hp");
}

TEST(ClientSettingsRequests, AnAccountStoresAndReturnsItsSettingsText) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  logIn(ws, "Wren");
  const json noAccount = ask(ws, "r1", "Account.ClientSettings.Get", json::object());
  EXPECT_EQ(noAccount["ok"], false);
  EXPECT_EQ(noAccount["error"], "This character has no account. Use account create or account join in the game first.");

  ws.send(input("account create Moorfolk heather77"));
  ws.nextText("You have created the account");
  // An account with nothing stored answers with an event holding only the account name.
  const json empty = ask(ws, "r2", "Account.ClientSettings.Get", json::object());
  ASSERT_EQ(empty["ok"], true);
  EXPECT_EQ(empty["data"]["events"], (json{{{"package", "Account.ClientSettings"}, {"data", {{"account", "Moorfolk"}}}}}));

  const json set = ask(ws, "r3", "Account.ClientSettings.Set", {{"settings", "{\"kestrelMoorBackup\":1}"}});
  ASSERT_EQ(set["ok"], true);
  const json stored = set["data"]["events"][0]["data"];
  EXPECT_EQ(stored["settings"], "{\"kestrelMoorBackup\":1}");
  // A 24-character stamp matches the millisecond UTC form used in the store tests, such as
  // "2026-01-02T03:04:05.006Z".
  EXPECT_EQ(stored["saved"].get<std::string>().size(), 24u) << stored["saved"];

  // One byte over 1 MiB is refused with the limit message. A Set without a settings parameter also
  // fails.
  const json tooLarge = ask(ws, "r4", "Account.ClientSettings.Set", {{"settings", std::string(1024 * 1024 + 1, ' ')}});
  EXPECT_EQ(tooLarge["ok"], false);
  EXPECT_EQ(tooLarge["error"], "The settings exceed the account's 1 MB limit.");
  EXPECT_EQ(ask(ws, "r5", "Account.ClientSettings.Set", json::object())["ok"], false);

  const json again = ask(ws, "r6", "Account.ClientSettings.Get", json::object());
  EXPECT_EQ(again["data"]["events"][0]["data"], stored);
  EXPECT_TRUE(std::filesystem::exists(engine.dataDir() / "client-settings" / "moorfolk.json"));

  // Another member of the account reads the same text over GMCP.
  RawClient birch(engine.telnetPort());
  // The second member uses telnet. Subnegotiation on option 201, the GMCP option, carries the
  // package name and then its JSON.
  answerOffers(birch);
  createCharacter(birch, "Birch", "hunter22");
  birch.sendLine("account join moorfolk heather77");
  birch.expect("You have joined the account");
  birch.send(subnegotiation(201, "Account.ClientSettings.Get {}"));
  birch.expect("Account.ClientSettings {");
  // The reply is read up to IAC SE, the bytes that end a telnet subnegotiation.
  const std::string reply = birch.expect("\xFF\xF0");
  EXPECT_NE(reply.find(R"("settings":"{\"kestrelMoorBackup\":1}")"), std::string::npos) << reply;
  // A Set made over GMCP is what the first member then reads through the JSON interface.
  birch.send(subnegotiation(201, "Account.ClientSettings.Set {\"settings\":\"from birch\"}"));
  birch.expect("from birch");
  EXPECT_EQ(ask(ws, "r7", "Account.ClientSettings.Get", json::object())["data"]["events"][0]["data"]["settings"],
            "from birch");
}

}  // namespace
}  // namespace kestrel::engine::testing
