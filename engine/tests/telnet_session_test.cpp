// The engine over Telnet, end to end: a real engine on ephemeral ports and a
// raw TCP client.
#include <gtest/gtest.h>

#include "telnet/telnet_protocol.h"
#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

using namespace kestrel::engine::telnet;

// The name question that every fresh connection ends its greeting with; the tests and
// createCharacter match it literally.
const std::string kQuestion = "By what name do you wish to be known? ";
const std::string kPrompt = "<20hp 100m 80mv> ";
// IAC GA and IAC EOR: the marker a prompt ends with before and after the client agrees to EOR.
const std::string kGa = "\xFF\xF9";
const std::string kEor = "\xFF\xEF";
// The server saying WILL ECHO makes the client stop echoing locally, which hides the password;
// WONT ECHO gives echo back to the client.
const std::string kEchoOff = iac(cmd::kWill, opt::kEcho);
const std::string kEchoOn = iac(cmd::kWont, opt::kEcho);

// For an existing character only; kPrompt appears only once the login has succeeded.
void login(RawClient& c, std::string_view name, std::string_view password) {
  c.expect(kQuestion);
  c.sendLine(name);
  c.expect("Password: ");
  c.sendLine(password);
  c.expect(kPrompt);
}

TEST(TelnetSession, OffersOptionsThenGreetsAndAsksForANameWithGoAhead) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  // expect() returns everything up to and including the needle, so opening also holds the option
  // offers sent before the greeting.
  const std::string opening = c.expect(kQuestion + kGa);
  // Four three-byte negotiations make up the first 12 bytes, in the same order the protocol test
  // expects from start().
  EXPECT_EQ(opening.substr(0, 12), iac(cmd::kWill, opt::kGmcp) + iac(cmd::kWill, opt::kEndOfRecord) +
                                       iac(cmd::kDo, opt::kTerminalType) + iac(cmd::kDo, opt::kNaws));
  EXPECT_NE(opening.find("This is the development engine"), std::string::npos);
}

TEST(TelnetSession, AcceptsTheClientsAnswersAndMarksPromptsWithEorOnceAgreed) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  c.expect(kQuestion + kGa);
  // answerOffers agrees to GMCP and EOR, so prompts from here on end with IAC EOR.
  answerOffers(c);
  // The server asks for the terminal type with the byte 1 only after the client's WILL terminal
  // type.
  c.expect(subnegotiation(opt::kTerminalType, "\x01"));
  // The reply payload begins with the byte 0; the string is built with an explicit length of 1
  // because a "\0" literal would otherwise be empty.
  c.send(subnegotiation(opt::kTerminalType, std::string("\0", 1) + "KESTREL MOOR NEW CLIENT"));
  c.sendLine("Wren");
  // The confirmation question shows the name with its capital letter and, with EOR agreed, ends
  // with IAC EOR instead of GA.
  c.expect("Did I get that right, Wren (Y/N)? " + kEor);
}

TEST(TelnetSession, SendsStatePackagesOverGmcpForAnnouncedModules) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  answerOffers(c);
  createCharacter(c, "Wren", "hunter22");
  c.sendLine("n");
  // IAC SB followed by 201, the GMCP option: the start of every GMCP message.
  const std::string gmcpStart = "\xFF\xFA\xC9";
  c.expect(gmcpStart + "Room.Info ");
  // Reading on to IAC SE returns the JSON body of that Room.Info message.
  const std::string body = c.expect("\xFF\xF0");
  EXPECT_NE(body.find("\"num\":3002"), std::string::npos) << body;
  EXPECT_NE(body.find("\"name\":\"Lantern Street\""), std::string::npos) << body;
}

TEST(TelnetSession, WrapsRoomTextToTheReportedWindowWidth) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  // The NAWS bytes 0,0x32,0,0x14 mean width 50 and height 20; the explicit length of 4 keeps the
  // NUL bytes.
  c.send(iac(cmd::kWill, opt::kNaws) + subnegotiation(opt::kNaws, std::string("\0\x32\0\x14", 4)));  // 50 x 20
  createCharacter(c, "Wren", "hunter22");
  c.sendLine("look");
  c.expect("Moorhaven Square");
  const std::string text = c.expect("[ Exits:");
  // Every CR LF line must be at most 49 characters, one less than the width of 50; more than four
  // lines shows the text was actually wrapped.
  std::size_t start = 0, lines = 0;
  while (true) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    EXPECT_LE(end - start, 49u) << text.substr(start, end - start);
    start = end + 2;
    ++lines;
  }
  EXPECT_GT(lines, 4u);
}

TEST(TelnetSession, CreatesACharacterThenLogsInAgainWithEchoOffForThePassword) {
  EngineHarness engine;
  {
    RawClient c(engine.telnetPort());
    answerOffers(c);
    c.expect(kQuestion);
    // The odd capitals in "wREN" come back as "Wren" in the confirmation.
    c.sendLine("wREN");
    c.expect("Did I get that right, Wren (Y/N)? ");
    c.sendLine("yes");
    const std::string ask = c.expect("Give me a password for Wren: ");
    // Echo is switched off only after the "New character." notice, right before the password
    // question.
    EXPECT_LT(ask.find("New character."), ask.find(kEchoOff));
    // The client acknowledges the echo switch with DO ECHO, which the server takes without reply.
    c.send(iac(cmd::kDo, opt::kEcho));
    c.sendLine("hunter22");
    const std::string retype = c.expect("Please retype password: ");
    // Echo stays off between the first password entry and the retype.
    EXPECT_EQ(retype.find(kEchoOn), std::string::npos) << "echo stays off for the second entry";
    c.sendLine("hunter22");
    const std::string welcome = c.expect(kPrompt);
    EXPECT_NE(welcome.find(kEchoOn), std::string::npos);
    // Echo is switched back on before the welcome, and the password itself never appears in the
    // output.
    EXPECT_LT(welcome.find(kEchoOn), welcome.find("Welcome to Kestrel Moor"));
    EXPECT_NE(welcome.find("Moorhaven Square"), std::string::npos);
    EXPECT_EQ(welcome.find("hunter22"), std::string::npos);
    c.sendLine("quit");
    EXPECT_NE(c.readUntilClosed().find("Goodbye, Wren."), std::string::npos);
  }
  // The character exists now, so the name leads straight to "Password: " with echo switched off.
  RawClient again(engine.telnetPort());
  again.expect(kQuestion);
  again.sendLine("wren");
  const std::string ask = again.expect("Password: ");
  EXPECT_NE(ask.find(kEchoOff), std::string::npos);
  again.sendLine("hunter22");
  const std::string welcome = again.expect(kPrompt);
  EXPECT_NE(welcome.find(kEchoOn), std::string::npos);
  EXPECT_NE(welcome.find("Welcome back, "), std::string::npos);
}

// What a client's auto-login relies on: a name question ending in "known?"
// marked as a prompt, and for an existing character a password prompt that
// the echo switch (IAC WILL ECHO) announces before its text.
TEST(TelnetSession, AutoLoginFindsTheNameQuestionAndAMarkedPasswordPrompt) {
  EngineHarness engine;
  {
    RawClient c(engine.telnetPort());
    createCharacter(c, "Wren", "hunter22");
    c.sendLine("quit");
    c.readUntilClosed();
  }
  RawClient c(engine.telnetPort());
  answerOffers(c);
  const std::string greeting = c.expect("By what name do you wish to be known?");
  // The name question itself does not switch echo off.
  EXPECT_EQ(greeting.find(kEchoOff), std::string::npos);
  // The question is followed by a space and then GA, which marks it as a prompt.
  c.expect(" " + kGa);
  c.sendLine("Wren");
  const std::string ask = c.expect("Password: " + kEor);
  // rfind takes the last echo switch before the password prompt, and the next check confirms echo
  // is not switched back on after it.
  const std::size_t echoOff = ask.rfind(kEchoOff);
  ASSERT_NE(echoOff, std::string::npos) << "the password prompt switches echo off";
  EXPECT_EQ(ask.find(kEchoOn, echoOff), std::string::npos);
  // Only CR and LF may lie between the echo switch and the prompt: the first other byte must be
  // where "Password: " plus IAC EOR begins.
  EXPECT_EQ(ask.find_first_not_of("\r\n", echoOff + kEchoOff.size()), ask.size() - std::string("Password: " + kEor).size());
  c.sendLine("hunter22");
  const std::string welcome = c.expect(kPrompt);
  EXPECT_LT(welcome.find(kEchoOn), welcome.find("Welcome back, "));
}

TEST(TelnetSession, ConfirmationAndPasswordMistakesAskAgain) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  c.expect(kQuestion);
  // A name with a digit is rejected and the name question is asked again.
  c.sendLine("W4ren");
  c.expect("That name is not allowed here.");
  c.expect(kQuestion);
  c.sendLine("Wren");
  c.sendLine("maybe");
  c.expect("Please type Yes or No: ");
  // Answering "n" to the confirmation starts over at the name question.
  c.sendLine("n");
  c.expect(kQuestion);
  c.sendLine("Wren");
  c.sendLine("y");
  c.sendLine("abc");
  c.expect("A password needs 4 to 128 characters.");
  c.sendLine("hunter22");
  c.sendLine("hunter23");
  // A mismatched retype starts the password over, and not the whole character.
  c.expect("Passwords don't match; let's start again.");
  c.expect("Give me a password for Wren: ");
  c.sendLine("hunter22");
  c.sendLine("hunter22");
  c.expect(kPrompt);
}

TEST(TelnetSession, AWrongPasswordIsAskedAgainAndTheThirdEndsTheConnection) {
  EngineHarness engine;
  {
    RawClient c(engine.telnetPort());
    createCharacter(c, "Wren", "hunter22");
    c.sendLine("quit");
    c.readUntilClosed();
  }
  RawClient c(engine.telnetPort());
  c.expect(kQuestion);
  c.sendLine("Wren");
  c.expect("Password: ");
  // For each of the first two wrong passwords, echo is switched on before the error text and off
  // again before the repeated prompt.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    c.sendLine("wrong-" + std::to_string(attempt));
    const std::string answer = c.expect("Password: ");
    EXPECT_LT(answer.find(kEchoOn), answer.find("Wrong password.")) << attempt;
    EXPECT_LT(answer.find("Wrong password."), answer.find(kEchoOff)) << attempt;
  }
  c.sendLine("wrong-3");
  // The third wrong password ends the connection after the error and a goodbye.
  const std::string last = c.readUntilClosed();
  EXPECT_NE(last.find("Wrong password."), std::string::npos);
  EXPECT_NE(last.find("Goodbye."), std::string::npos);

  // Earlier failures do not block a later correct login on a new connection.
  RawClient afterwards(engine.telnetPort());
  login(afterwards, "Wren", "hunter22");
}

TEST(TelnetSession, DoubledIacInInputIsTheLatin1CharacterYWithDiaeresis) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  createCharacter(c, "Wren", "hunter22");
  // \xE9 and the doubled IAC (one 0xFF) are read as Latin-1 characters, and the echoed speech
  // shows their UTF-8 encodings C3 A9 and C3 BF.
  c.send("say caf\xE9 \xFF\xFF!\r\n");
  c.expect("You say, 'caf\xC3\xA9 \xC3\xBF!'");
}

TEST(TelnetSession, WalksBetweenRoomsAndOthersSeeArrivalsDeparturesAndSpeech) {
  EngineHarness engine;
  RawClient alder(engine.telnetPort());
  RawClient birch(engine.telnetPort());
  createCharacter(alder, "Alder", "hunter22");
  createCharacter(birch, "Birch", "hunter22");
  alder.expect("Birch has entered the game.");
  alder.expect(kPrompt);

  // The ESC byte before [31m is removed from speech, so Alder receives the rest of the colour code
  // as plain text.
  birch.sendLine("say Well met, \x1b[31mAlder!");
  alder.expect("Birch says, 'Well met, [31mAlder!'");

  birch.sendLine("n");
  birch.expect("Lantern Street");
  alder.expect("Birch leaves north.");
  birch.sendLine("south");
  birch.expect("Moorhaven Square");
  alder.expect("Birch arrives from the north.");
  alder.sendLine("look");
  alder.expect("Birch is standing here.");

  birch.sendLine("w");
  birch.expect("Cooper's Lane");
  birch.sendLine("sw");
  // From Cooper's Lane there is no exit to the southwest, and the refusal still ends with a
  // prompt.
  birch.expect("Alas, you cannot go that way.");
  birch.expect(kPrompt);
  alder.sendLine("who");
  const std::string who = alder.expect("2 adventurers are in the game.");
  EXPECT_NE(who.find("Alder"), std::string::npos);
  EXPECT_NE(who.find("Birch"), std::string::npos);
}

TEST(TelnetSession, DoorsBlockTheWayUntilOpenedAndBothSidesSeeThem) {
  EngineHarness engine;
  RawClient alder(engine.telnetPort());
  RawClient birch(engine.telnetPort());
  createCharacter(alder, "Alder", "hunter22");
  createCharacter(birch, "Birch", "hunter22");
  // Both walk north twice to the gate room, whose exit line shows the door's name and state.
  for (RawClient* c : {&alder, &birch}) {
    c->sendLine("n");
    c->expect("Lantern Street");
    c->sendLine("n");
    c->expect("[ Exits: north (gate, closed) south ]");
  }
  alder.sendLine("north");
  alder.expect("The gate is closed.");
  alder.sendLine("open gate");
  alder.expect("You open the gate.");
  birch.expect("Alder opens the gate.");
  // "open north" names the same gate by direction.
  alder.sendLine("open north");
  alder.expect("It's already open.");
  alder.sendLine("n");
  alder.expect("Below the North Gate");
  // Alder closes the gate from its far side with "close s", and Birch on the near side sees a
  // different message.
  alder.sendLine("close s");
  alder.expect("You close the gate.");
  birch.expect("The gate is closed from the other side.");
  birch.sendLine("n");
  birch.expect("The gate is closed.");
  alder.sendLine("close gate");
  alder.expect("It's already closed.");
  alder.sendLine("open window");
  alder.expect("You see no window here.");
}

TEST(TelnetSession, LockedDoorsDoNotOpen) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  createCharacter(c, "Wren", "hunter22");
  // Two steps west lead to the yard with the locked grate below it.
  for (const char* step : {"w", "w"}) c.sendLine(step);
  c.expect("The Old Well Yard");
  c.sendLine("open grate");
  c.expect("It seems to be locked.");
  c.sendLine("d");
  c.expect("The grate is closed.");
}

TEST(TelnetSession, EveryAnswerEndsWithAPromptAndUnknownCommandsGetHuh) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  createCharacter(c, "Wren", "hunter22");
  struct Case {
    const char* command;
    const char* answer;
  };
  // No answerOffers here, so every answer, including the one to an empty line, must end with the
  // prompt followed by GA.
  const Case cases[] = {
      {"xyzzy", "Huh?!"},
      {"q", "If you want to quit, type quit in full."},
      {"help", "Help topics"},
      {"help doors", "Doors"},
      {"help account", "Game accounts"},
      {"help nonsense", "There is no help on that word."},
      {"look crier", "the town crier has a voice"},
      {"look north", "Lantern Street"},
      {"exits", "Obvious exits:"},
      {"say", "Say what?"},
      {"'hi", "You say, 'hi'"},
      {"", ""},
  };
  for (const auto& cs : cases) {
    c.sendLine(cs.command);
    const std::string answer = c.expect(kPrompt + kGa);
    EXPECT_NE(answer.find(cs.answer), std::string::npos) << cs.command << ":\n" << answer;
  }
}

TEST(TelnetSession, ASecondLoginTakesTheCharacterOver) {
  EngineHarness engine;
  RawClient first(engine.telnetPort());
  createCharacter(first, "Wren", "hunter22");
  first.sendLine("n");
  first.expect("Lantern Street");
  RawClient second(engine.telnetPort());
  second.expect(kQuestion);
  second.sendLine("Wren");
  second.expect("Password: ");
  second.sendLine("hunter22");
  const std::string welcome = second.expect(kPrompt);
  // The second connection is told that the first was closed, and it resumes in Lantern Street,
  // where the first connection had walked.
  EXPECT_NE(welcome.find("your other connection has been closed"), std::string::npos);
  EXPECT_NE(welcome.find("Lantern Street"), std::string::npos);
  EXPECT_NE(first.readUntilClosed().find("Someone has logged in as you from elsewhere."), std::string::npos);
}

TEST(TelnetSession, AnOverlongLineIsIgnoredAndTheSessionGoesOn) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  createCharacter(c, "Wren", "hunter22");
  // 100000 bytes without a line end exceed the engine's line limit.
  c.send(std::string(100000, 'x') + "\r\n");
  c.expect("That line was too long and has been ignored.");
  c.expect(kPrompt);
  c.sendLine("look");
  c.expect("Moorhaven Square");
}

TEST(TelnetSession, AClientVanishingInTheMiddleOfOutputHarmsNoOne) {
  EngineHarness engine;
  RawClient watcher(engine.telnetPort());
  createCharacter(watcher, "Alder", "hunter22");
  {
    // The leaver queues 300 commands and then resets the connection without reading, so the
    // engine's replies fail while they are being written.
    RawClient leaver(engine.telnetPort());
    createCharacter(leaver, "Birch", "hunter22");
    std::string burst;
    for (int i = 0; i < 300; ++i) burst += "help commands\r\n";
    leaver.send(burst);
    leaver.resetConnection();
  }
  watcher.expect("Birch has left the game.");
  RawClient next(engine.telnetPort());
  createCharacter(next, "Cedar", "hunter22");
  next.sendLine("look");
  // The engine still accepts new players, and Alder is still in the game.
  next.expect("Alder is standing here.");
}

TEST(TelnetSession, AClientThatFloodsWithoutReadingIsDroppedAtTheOutputLimit) {
  // Both the engine's output limit (64 KiB) and the client's receive buffer (4096 bytes) are kept
  // small, so unread output builds up on the engine side quickly.
  EngineHarness engine([](EngineConfig& config) { config.limits.maxOutputBytes = 64 * 1024; });
  RawClient flooder(engine.telnetPort(), 4096);
  createCharacter(flooder, "Wren", "hunter22");
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "help commands\r\n";
  // Up to 20 bursts of 1000 commands are sent; the loop stops as soon as a send fails, as it does
  // once the engine drops the connection.
  for (int i = 0; i < 20 && flooder.send(burst); ++i) {
  }
  const std::string received = flooder.readUntilClosed();
  std::size_t prompts = 0;
  for (std::size_t at = received.find(kPrompt); at != std::string::npos; at = received.find(kPrompt, at + 1)) ++prompts;
  // Fewer prompts than the 20000 commands sent shows the engine stopped answering before it had
  // processed them all.
  EXPECT_LT(prompts, 20000u);

  RawClient next(engine.telnetPort());
  next.expect(kQuestion);
}

// What a character sees walking back and forth past creatures that react at random.
std::string walkPastCreatures(std::uint64_t seed) {
  // Only the seed differs between runs; everything else comes from the harness defaults.
  EngineHarness engine([seed](EngineConfig& config) { config.seed = seed; });
  RawClient c(engine.telnetPort());
  createCharacter(c, "Wren", "hunter22");
  std::string transcript;
  for (int i = 0; i < 12; ++i) {
    // Alternates west and east for 12 moves, collecting everything shown up to each prompt.
    c.sendLine(i % 2 == 0 ? "w" : "e");
    transcript += c.expect(kPrompt);
  }
  return transcript;
}

TEST(TelnetSession, TheSameSeedTellsTheSameStory) {
  const std::string first = walkPastCreatures(5);
  EXPECT_EQ(walkPastCreatures(5), first);
  EXPECT_NE(walkPastCreatures(6), first);
  EXPECT_NE(first.find("wags its tail hopefully."), std::string::npos);
}

TEST(TelnetSession, ConnectionsPastTheLimitAreTurnedAway) {
  // With maxConnections 1, the second connection gets the refusal and is closed, while the first
  // keeps working.
  EngineHarness engine([](EngineConfig& config) { config.limits.maxConnections = 1; });
  RawClient first(engine.telnetPort());
  first.expect(kQuestion);
  RawClient second(engine.telnetPort());
  EXPECT_NE(second.readUntilClosed().find("too many connections"), std::string::npos);
  first.sendLine("Wren");
  first.expect("(Y/N)? ");
}

}  // namespace
}  // namespace kestrel::engine::testing
