// The JSON interface over WebSocket, end to end.
#include <gtest/gtest.h>

#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

using nlohmann::json;

// The first login prompt. nextPrompt also matches on a leading part of the text, as "<20hp" and
// "Give me a password" show.
const std::string kQuestion = "By what name do you wish to be known? ";

json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

// Walks the new-character dialogue: name, Y to confirm, then the password twice, ending at the
// first game prompt. The first nextPrompt passes over the hello and banner that come before it.
void createOverApi(WsClient& ws, std::string_view name, std::string_view password) {
  ws.nextPrompt(kQuestion);
  ws.send(input(name));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input(password));
  ws.nextPrompt("Please retype password: ");
  ws.send(input(password));
  ws.nextPrompt("<20hp 100m 80mv> ");
}

// Before the banner or any prompt, the first message on a new connection is hello.
TEST(ApiSession, GreetsWithHelloVersionOneBeforeAnythingElse) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  const json hello = ws.next();
  EXPECT_EQ(hello["type"], "hello");
  EXPECT_EQ(hello["version"], 1);
  EXPECT_TRUE(hello["capabilities"].is_array());
  EXPECT_TRUE(hello["features"].is_object());
}

TEST(ApiSession, RunsTheLoginDialogueAsTextAndPromptMessages) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  ws.next();  // hello
  const json banner = ws.next();
  EXPECT_EQ(banner["type"], "text");
  EXPECT_NE(banner["text"].get<std::string>().find("\x1b[1;33m"), std::string::npos) << "coloured";
  EXPECT_NE(banner["text"].get<std::string>().find("\r\n"), std::string::npos);
  // The name prompt is exactly this message, with password false.
  EXPECT_EQ(ws.next(), (json{{"type", "prompt"}, {"text", kQuestion}, {"password", false}}));

  ws.send(input("Wren"));
  EXPECT_EQ(ws.next(), (json{{"type", "prompt"}, {"text", "Did I get that right, Wren (Y/N)? "}, {"password", false}}));
  ws.send(input("y"));
  // Both password prompts are marked password true, unlike the name and Y/N prompts.
  EXPECT_EQ(ws.nextPrompt("Give me a password for Wren: ")["password"], true);
  ws.send(input("hunter22"));
  EXPECT_EQ(ws.nextPrompt("Please retype password: ")["password"], true);
  ws.send(input("hunter22"));
  EXPECT_NE(ws.nextText("Welcome to Kestrel Moor")["text"].get<std::string>().find("\r\n"), std::string::npos);
  ws.nextText("Moorhaven Square");
  // nextWhere skips messages until one matches. The reads are in sequence, so Char.Status must
  // arrive before Room.Info after the room text.
  const json status = ws.nextWhere([](const json& m) { return m["type"] == "event" && m["package"] == "Char.Status"; });
  EXPECT_EQ(status["data"]["name"], "Wren");
  const json room = ws.nextWhere([](const json& m) { return m["type"] == "event" && m["package"] == "Room.Info"; });
  // A new character starts in 3001, whose north exit leads to 3002.
  EXPECT_EQ(room["data"]["num"], 3001);
  EXPECT_EQ(room["data"]["exits"]["north"], 3002);
  EXPECT_EQ(ws.nextPrompt("<20hp")["password"], false);

  ws.send(input("look"));
  ws.nextText("Moorhaven Square");
  ws.nextPrompt("<20hp");
  ws.send(input("quit"));
  ws.nextText("Goodbye, Wren.");

  // On a second connection the lowercase name finds the saved character, goes straight to
  // "Password:" with no Y/N step, and asks again after a wrong password.
  WsClient again(engine.apiPort());
  again.nextPrompt(kQuestion);
  again.send(input("wren"));
  EXPECT_EQ(again.nextPrompt("Password: ")["password"], true);
  again.send(input("nope"));
  again.nextText("Wrong password.");
  EXPECT_EQ(again.nextPrompt("Password: ")["password"], true);
  again.send(input("hunter22"));
  again.nextText("Welcome back, ");
  EXPECT_EQ(again.nextPrompt("<20hp")["password"], false);
}

// Requests are answered before login, in the order they were sent.
TEST(ApiSession, AnswersRequestsByIdAndRefusesUnknownMethods) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  ws.next();
  ws.send({{"type", "request"}, {"id", "r1"}, {"method", "Weather.Get"}, {"params", json::object()}});
  ws.send({{"type", "request"}, {"id", "r2"}, {"method", "Client.Options"}, {"params", {{"line_tags", true}}}});
  const auto isResponse = [](const json& m) { return m["type"] == "response"; };
  EXPECT_EQ(ws.nextWhere(isResponse), (json{{"type", "response"}, {"id", "r1"}, {"method", "Weather.Get"},
                                            {"ok", false}, {"error", "Unknown method."}}));
  EXPECT_EQ(ws.nextWhere(isResponse), (json{{"type", "response"}, {"id", "r2"}, {"method", "Client.Options"},
                                            {"ok", true}, {"data", json::object()}}));
}

// After each error the login dialogue picks up where it stopped, as the final Wren exchange shows.
TEST(ApiSession, BadMessagesGetAnErrorAndTheConnectionStays) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  ws.next();
  ws.nextPrompt(kQuestion);
  const auto isError = [](const json& m) { return m["type"] == "error"; };

  ws.sendRaw("{this is not json");
  EXPECT_EQ(ws.nextWhere(isError), (json{{"type", "error"}, {"error", "Invalid JSON."}}));
  ws.send({{"type", "shout"}});
  EXPECT_EQ(ws.nextWhere(isError)["error"], "Unknown message type \"shout\".");
  // With false the frame goes out as a non-text frame, which is refused even though its JSON is
  // valid.
  ws.sendRaw(R"({"type":"input","line":"Wren"})", false);
  EXPECT_EQ(ws.nextWhere(isError)["error"], "Messages must be JSON text frames.");
  // At 5000 bytes the line is over the 4096-byte limit.
  ws.send(input(std::string(5000, 'x')));
  EXPECT_EQ(ws.nextWhere(isError)["error"], "That input line is too long (at most 4096 bytes).");

  ws.send(input("Wren"));
  ws.nextPrompt("Did I get that right, Wren (Y/N)? ");
}

// Raw bytes that are not UTF-8 close that connection with code 1007, while a new connection still
// works normally.
TEST(ApiSession, InvalidUtf8InATextFrameClosesOnlyThatConnection) {
  EngineHarness engine;
  WsClient broken(engine.apiPort());
  broken.nextPrompt(kQuestion);
  broken.sendRaw("{\"type\":\"input\",\"line\":\"caf\xE9\"}");
  EXPECT_EQ(broken.waitForClose(), 1007) << "closed as WebSocket requires for a bad payload";
  WsClient next(engine.apiPort());
  next.nextPrompt(kQuestion);
  // An escaped lone surrogate is not valid JSON text either, but only earns an error.
  next.sendRaw(R"({"type":"input","line":"\ud800"})");
  EXPECT_EQ(next.nextWhere([](const json& m) { return m["type"] == "error"; })["error"], "Invalid JSON.");
}

// Telnet and WebSocket players are in one world: arrivals and speech reach both sides.
TEST(ApiSession, PlayersOnBothProtocolsShareTheWorld) {
  EngineHarness engine;
  WsClient ws(engine.apiPort());
  createOverApi(ws, "Alder", "hunter22");
  RawClient telnet(engine.telnetPort());
  createCharacter(telnet, "Birch", "hunter22");
  ws.nextText("Birch has entered the game.");
  ws.send(input("say Hello from the web"));
  telnet.expect("Alder says, 'Hello from the web'");
  telnet.sendLine("say And hello from telnet");
  ws.nextText("Birch says, 'And hello from telnet'");
}

// The boolean asks for a WebSocket upgrade, as the 426 without it and the 101 with it show. Any
// path other than /api/v1/session gets 404, and a query string on that path is ignored.
TEST(ApiSession, OtherPathsAnswerNotFound) {
  EngineHarness engine;
  EXPECT_EQ(httpGetStatus(engine.apiPort(), "/", false), 404);
  EXPECT_EQ(httpGetStatus(engine.apiPort(), "/api/v1/other", true), 404);
  EXPECT_EQ(httpGetStatus(engine.apiPort(), "/api/v1/session", false), 426);
  EXPECT_EQ(httpGetStatus(engine.apiPort(), "/api/v1/session?x=1", true), 101);
}

// The leaver queues 200 help outputs and then drops its connection. The server must carry on: the
// watcher still sees the departure and a new player can still create a character.
TEST(ApiSession, AClientVanishingInTheMiddleOfOutputHarmsNoOne) {
  EngineHarness engine;
  WsClient watcher(engine.apiPort());
  createOverApi(watcher, "Alder", "hunter22");
  {
    WsClient leaver(engine.apiPort());
    createOverApi(leaver, "Birch", "hunter22");
    for (int i = 0; i < 200; ++i) leaver.send(input("help commands"));
    leaver.closeAbruptly();
  }
  watcher.nextText("Birch has left the game.");
  WsClient next(engine.apiPort());
  createOverApi(next, "Cedar", "hunter22");
}

}  // namespace
}  // namespace kestrel::engine::testing
