// Requests of the JSON interface that read the game: Account.Get and
// Library.Get.
#include <gtest/gtest.h>

#include "test_support.h"
#include "world/world_export.h"

namespace kestrel::engine::testing {
namespace {

using nlohmann::json;

// Tests two JSON requests that read game state, Account.Get and Library.Get, through a WebSocket
// client. ask() sends a request envelope and waits for the response with the same id, checking
// that it echoes the method, so an id can be reused once its answer has been read. Account.Get is
// refused before login; afterwards it answers with an Account.Data event describing the character,
// its game account, its members and their characters. Library.Get serves export files as strings
// that must equal a fresh export of the demo world, and refuses unknown names and requests without
// a file name.
json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

// Text, prompts and events that arrive before the matching response are skipped by nextWhere.
json ask(WsClient& ws, std::string_view id, std::string_view method, const json& params) {
  ws.send(json{{"type", "request"}, {"id", id}, {"method", method}, {"params", params}});
  const std::string want(id);
  json answer = ws.nextWhere([want](const json& m) { return m.value("type", "") == "response" && m.value("id", "") == want; });
  EXPECT_EQ(answer["method"], method);
  return answer;
}

TEST(GameRequests, AccountGetAnswersWithAnAccountDataEventOnceLoggedIn) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  ws.nextPrompt("By what name");
  // Asked at the name prompt, before any character is logged in.
  const json early = ask(ws, "r1", "Account.Get", json::object());
  EXPECT_EQ(early["ok"], false);
  EXPECT_EQ(early["error"], "Log a character in first.");

  ws.send(input("Wren"));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
  ws.nextPrompt("<20hp");

  const json answer = ask(ws, "r2", "Account.Get", json::object());
  ASSERT_EQ(answer["ok"], true);
  // Answers carry a list of events under data.events; here there is a single Account.Data event.
  const json events = answer["data"]["events"];
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["package"], "Account.Data");
  // With no game account, account and members are left out rather than sent empty.
  EXPECT_FALSE(events[0]["data"].contains("account")) << "a character without a game account";
  EXPECT_FALSE(events[0]["data"].contains("members"));
  EXPECT_EQ(events[0]["data"]["name"], "Wren");
  // characters lists only Wren, an Adventurer at level 1.
  EXPECT_EQ(events[0]["data"]["characters"], (json{{{"name", "Wren"}, {"class", "Adventurer"}, {"level", 1}}}));
  EXPECT_EQ(events[0]["data"]["builder"], false);

  // Client.Options is accepted after login too.
  const json options = ask(ws, "r3", "Client.Options",
                           {{"line_tags", true}, {"media", false}, {"channel_text", false}, {"inspect_refs", false}});
  EXPECT_EQ(options["ok"], true);
}

TEST(GameRequests, AccountGetReportsTheGameAccountAndItsMembers) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  ws.nextPrompt("By what name");
  ws.send(input("Wren"));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
  const auto isStatus = [](const json& m) { return m.value("type", "") == "event" && m.value("package", "") == "Char.Status"; };
  // The Char.Status sent at login has no account key; after account create a new Char.Status
  // carries it.
  EXPECT_FALSE(ws.nextWhere(isStatus)["data"].contains("account"));
  ws.nextPrompt("<20hp");

  ws.send(input("account create Moorfolk heather77"));
  ws.nextText("You have created the account");
  EXPECT_EQ(ws.nextWhere(isStatus)["data"]["account"], "Moorfolk");
  ws.nextPrompt("<20hp");

  // Birch joins over Telnet, and Wren over JSON hears of it as text.
  RawClient birch(engine.telnetPort());
  createCharacter(birch, "Birch", "hunter22");
  birch.sendLine("account join moorfolk heather77");
  birch.expect("You have joined the account");
  ws.nextText("Birch has joined your account.");

  const json answer = ask(ws, "r1", "Account.Get", json::object());
  ASSERT_EQ(answer["ok"], true);
  const json& data = answer["data"]["events"][0]["data"];
  EXPECT_EQ(data["account"], "Moorfolk");
  // members keep the order of joining, and characters follows the same order with Birch second.
  EXPECT_EQ(data["members"], (json{"Wren", "Birch"}));
  EXPECT_EQ(data["name"], "Wren");
  ASSERT_EQ(data["characters"].size(), 2u);
  EXPECT_EQ(data["characters"][1], (json{{"name", "Birch"}, {"class", "Adventurer"}, {"level", 1}}));
}

TEST(GameRequests, LibraryGetServesThePublicExportAsTextAndRefusesOtherFiles) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  ws.next();  // no login needed

  // The expected export is built inside the test by loading the demo world and exporting it, so
  // every served file must match it exactly.
  const world::ExportFiles expected = world::exportFiles(world::World::load(demoWorldDir()), false);
  for (const std::string& name : world::exportFileNames()) {
    const json answer = ask(ws, "f", "Library.Get", {{"file", name}});
    ASSERT_EQ(answer["ok"], true) << name;
    EXPECT_EQ(answer["data"]["file"], name);
    ASSERT_TRUE(answer["data"]["content"].is_string()) << name;
    EXPECT_EQ(answer["data"]["content"].get<std::string>(), expected.files.at(name)) << name;
  }
  // The built field of meta.json matches that of the fresh export.
  const json meta = json::parse(ask(ws, "m", "Library.Get", {{"file", "meta.json"}})["data"]["content"].get<std::string>());
  EXPECT_EQ(meta["built"], expected.built);
  const json world = json::parse(ask(ws, "w", "Library.Get", {{"file", "world.json"}})["data"]["content"].get<std::string>());
  json gate;
  // Each room in world.json is an array with the room number at index 0; for room 3003 the first
  // entry at index 8 must equal the given array.
  for (const json& room : world["rooms"])
    if (room[0] == 3003) gate = room;
  // gate stays null if room 3003 is missing, which stops the test here.
  ASSERT_TRUE(gate.is_array());
  EXPECT_EQ(gate[8][0], json::parse(R"([0,3101,1,0,"gate"])"));

  const struct {
    json params;
    const char* error;
  } refused[] = {
      {{{"file", "secrets.json"}}, "There is no library file \"secrets.json\"."},
      {json::object(), "The request needs a file name."},
  };
  // An unknown file name and a request with no file are both refused with ok false and their own
  // error.
  for (const auto& r : refused) {
    const json answer = ask(ws, "x", "Library.Get", r.params);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], r.error);
  }
}

}  // namespace
}  // namespace kestrel::engine::testing
