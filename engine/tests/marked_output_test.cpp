// In-band marks in game output (line tags, entity references, links, effect
// marks) for clients that ask for them, plain text for the others, and the
// "burst" test command; over Telnet and over the JSON interface.
#include <gtest/gtest.h>

#include "telnet/telnet_protocol.h"
#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

using namespace kestrel::engine::telnet;
using nlohmann::json;

// Every game prompt ends with this text, so reading up to it collects the whole answer to one
// command.
const std::string kPrompt = "<20hp 100m 80mv> ";
const std::string kRoomOn = "\x1b]777;room;1\x07";
const std::string kRoomOff = "\x1b]777;room;0\x07";
const std::string kCrierRef = "\x1b]778;mob=3050\x07";
const std::string kHelpMovement = "\x1b]8;;kestrelmoor://help/movement\x07movement\x1b]8;;\x07";
const std::string kGuideLink = "\x1b]8;;https://kestrelmoor.example/guide\x07";

// Checks the answers to look, help and bless, as one client sees them.
void checkMarks(const std::string& look, const std::string& help, const std::string& bless, bool tagged) {
  SCOPED_TRACE(tagged ? "line tags on" : "line tags off");
  EXPECT_NE(look.find("Moorhaven Square"), std::string::npos) << look;
  EXPECT_NE(look.find("The town crier stands by"), std::string::npos) << look;
  EXPECT_NE(help.find("https://kestrelmoor.example/guide"), std::string::npos) << help;
  // A plain client must see the same words with no OSC opener ("\x1b]") anywhere, so the tagged
  // checks below are skipped.
  if (!tagged) {
    EXPECT_NE(help.find("See also: movement, commands."), std::string::npos) << help;
    for (const std::string* text : {&look, &help, &bless})
      EXPECT_EQ(text->find("\x1b]"), std::string::npos) << *text;
    return;
  }
  // The tag opens before the title and closes right before the exits line.
  EXPECT_NE(look.find(kRoomOn + "\x1b]778;room=3001\x07\x1b[1;36mMoorhaven Square\x1b[0m\r\n"), std::string::npos)
      << look;
  EXPECT_NE(look.find(kRoomOff + "\x1b[32m[ Exits:"), std::string::npos) << look;
  EXPECT_NE(look.find(kCrierRef + "\x1b[33mThe town crier stands by"), std::string::npos) << look;
  EXPECT_NE(help.find("See also: " + kHelpMovement + ", "), std::string::npos) << help;
  // The guide address must be wrapped in an OSC 8 link whose visible text is the address itself,
  // closed by an empty link.
  EXPECT_NE(help.find(kGuideLink + "https://kestrelmoor.example/guide\x1b]8;;\x07"), std::string::npos) << help;
  // bless must both open an effect mark and close it again.
  EXPECT_NE(bless.find("\x1b]779;1;g\x07"), std::string::npos) << bless;
  EXPECT_NE(bless.find("\x1b]779;0\x07"), std::string::npos) << bless;
}

TEST(MarkedOutput, TelnetClientsGetMarksOnlyWhenTheyAskForLineTags) {
  EngineHarness engine;
  // The same engine serves a tagged client and then a plain one, each over a new connection and
  // with a different character name.
  for (const bool tagged : {true, false}) {
    RawClient c(engine.telnetPort());
    // The flag passed to answerOffers is what makes this connection tagged or plain for the checks
    // below.
    answerOffers(c, tagged);
    createCharacter(c, tagged ? "Alder" : "Birch", "hunter22");
    c.sendLine("look");
    const std::string look = c.expect(kPrompt);
    c.sendLine("help doors");
    const std::string help = c.expect(kPrompt);
    c.sendLine("bless");
    const std::string bless = c.expect(kPrompt);
    checkMarks(look, help, bless, tagged);
  }
}

TEST(MarkedOutput, TelnetSpeechAndPresenceNameThePlayerForTaggedListenersOnly) {
  EngineHarness engine;
  RawClient tagged(engine.telnetPort());
  answerOffers(tagged, true);
  createCharacter(tagged, "Alder", "hunter22");
  RawClient plain(engine.telnetPort());
  answerOffers(plain, false);
  createCharacter(plain, "Birch", "hunter22");
  // The tagged client is already in the game, so it sees the second player's arrival with a player
  // reference in front of the name.
  tagged.expect("\x1b]778;player=Birch\x07" "Birch has entered the game.");
  tagged.expect(kPrompt);
  plain.sendLine("say Well met");
  tagged.expect("\x1b]778;player=Birch\x07\x1b[36mBirch says, 'Well met'");
  tagged.sendLine("say And to you");
  // Everything the plain client receives up to its next prompt must be free of OSC sequences too.
  EXPECT_EQ(plain.expect(kPrompt).find("\x1b]"), std::string::npos);
  const std::string heard = plain.expect("Alder says, 'And to you'");
  EXPECT_EQ(heard.find("\x1b]"), std::string::npos) << heard;
  tagged.sendLine("look");
  tagged.expect("\x1b]778;player=Birch\x07\x1b[1;37mBirch is standing here.");
}

TEST(MarkedOutput, TelnetGmcpGreetingIsTakenAndPingsAreAnswered) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  answerOffers(c, true);
  createCharacter(c, "Wren", "hunter22");
  // A GMCP Core.Ping from the client must be answered with the same message.
  c.send(subnegotiation(opt::kGmcp, "Core.Ping"));
  c.expect(subnegotiation(opt::kGmcp, "Core.Ping"));
  c.sendLine("n");
  c.expect(kRoomOn + "\x1b]778;room=3002\x07");
  // Only the first three bytes of an empty GMCP subnegotiation are kept, the opening before the
  // payload. This matches a Room.Info message without fixing its contents.
  c.expect(subnegotiation(opt::kGmcp, "").substr(0, 3) + "Room.Info ");  // the Room module was announced
}

// The lines of `text` (split at "\r\n"); the part after the last one is dropped.
std::vector<std::string> linesOf(const std::string& text) {
  // For example, "a\r\n\r\nb" gives {"a", ""}: empty lines are kept, and the trailing "b" is not.
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Checks that `text` is exactly `total` burst lines, in order, and nothing else.
void checkBurst(const std::string& text, int total, bool tagged) {
  const std::vector<std::string> lines = linesOf(text);
  // ASSERT ends the check at a wrong count, so the loop below never indexes past the end of lines.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(total)) << text.substr(0, 400);
  for (int n = 1; n <= total; ++n) {
    const std::string& line = lines[static_cast<std::size_t>(n - 1)];
    const std::string number = "Burst line " + std::to_string(n) + " of " + std::to_string(total) + "\x1b[0m: ";
    ASSERT_NE(line.find(number), std::string::npos) << line;
    if (!tagged) {
      ASSERT_EQ(line.find("\x1b]"), std::string::npos) << line;
    }
  }
  // Mob references are only required for tagged clients and bursts of at least 20 lines, so a
  // 7-line burst may lack one.
  if (tagged && total >= 20) {
    EXPECT_NE(text.find("\x1b]778;mob="), std::string::npos);
  }
  // 256-colour and 24-bit colour codes are plain SGR sequences, so every burst must contain both,
  // whether tagged or not.
  EXPECT_NE(text.find("\x1b[38;5;"), std::string::npos);
  EXPECT_NE(text.find("\x1b[38;2;"), std::string::npos);
}

TEST(MarkedOutput, TelnetBurstSendsExactlyTheNumberedLinesThenAPrompt) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  answerOffers(c, true);
  createCharacter(c, "Wren", "hunter22");
  // The tagged client's prompt is followed by these two bytes, so the end of a burst is found at
  // the prompt plus this marker.
  const std::string kEor = "\xFF\xEF";
  struct Case {
    const char* command;
    int lines;
  };
  // 20000 lines are more than the output limit of a connection at once: the
  // engine paces them as the client reads.
  for (const Case& cs : {Case{"burst", 5000}, Case{"burst 20000", 20000}, Case{"BURST 7", 7}}) {
    // The "BURST 7" case expects the command word to match regardless of case.
    SCOPED_TRACE(cs.command);
    c.sendLine(std::string(cs.command) + "\r\nsay after the burst");  // the second line waits for the burst
    std::string text = c.expect(kPrompt + kEor);
    // Cutting the prompt and marker off the end leaves exactly the burst lines for checkBurst.
    text.resize(text.size() - kPrompt.size() - kEor.size());
    checkBurst(text, cs.lines, true);
    // The answer to say must come after the burst's prompt, which shows that the queued line was
    // kept rather than dropped.
    c.expect("You say, 'after the burst'");
    c.expect(kPrompt + kEor);
  }
  // 0 and 100001 lie just outside the range 1 to 100000, and "many" is not a number; each must get
  // the usage line.
  for (const char* bad : {"burst 0", "burst 100001", "burst many"}) {
    c.sendLine(bad);
    EXPECT_NE(c.expect(kPrompt).find("Usage: burst [lines], with 1 to 100000 lines (default 5000)."), std::string::npos);
  }
}

TEST(MarkedOutput, TelnetBurstIsPlainWithoutLineTags) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  answerOffers(c, false);
  createCharacter(c, "Wren", "hunter22");
  c.sendLine("burst 5000");
  std::string text = c.expect(kPrompt);
  text.resize(text.size() - kPrompt.size());
  checkBurst(text, 5000, false);
}

// Wraps one line of player input as a JSON input message.
json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

// Everything in text messages up to the next prompt.
std::string textUntilPrompt(WsClient& ws) {
  std::string text;
  while (true) {
    const json m = ws.next();
    // A null message also ends the loop, so a closed connection returns what has arrived instead
    // of looping forever. Messages that are neither text nor a prompt are skipped.
    if (m.is_null() || m["type"] == "prompt") return text;
    if (m["type"] == "text") text += m["text"].get<std::string>();
  }
}

TEST(MarkedOutput, JsonInterfaceClientsGetMarksAndBurstsThroughTextMessages) {
  EngineHarness engine;
  for (const bool tagged : {true, false}) {
    WsClient ws(engine.apiPort());
    // Only the tagged pass sends Client.Options with line_tags; the plain pass expects tags to be
    // off when none are requested.
    if (tagged)
      ws.send({{"type", "request"}, {"id", "o1"}, {"method", "Client.Options"},
               {"params", {{"line_tags", true}, {"media", true}}}});
    // The login prompts must come in this order: name, confirmation of a new name, password,
    // retyped password, then the game prompt.
    ws.nextPrompt("By what name");
    ws.send(input(tagged ? "Alder" : "Birch"));
    ws.nextPrompt("(Y/N)? ");
    ws.send(input("y"));
    ws.nextPrompt("Give me a password");
    ws.send(input("hunter22"));
    ws.nextPrompt("Please retype password: ");
    ws.send(input("hunter22"));
    ws.nextPrompt(kPrompt);
    ws.send(input("look"));
    const std::string look = textUntilPrompt(ws);
    ws.send(input("help doors"));
    const std::string help = textUntilPrompt(ws);
    ws.send(input("bless"));
    const std::string bless = textUntilPrompt(ws);
    checkMarks(look, help, bless, tagged);
    ws.send(input("burst"));
    // Over this interface the 5000 burst lines arrive in text messages and are joined before they
    // are checked.
    checkBurst(textUntilPrompt(ws), 5000, tagged);
  }
}

}  // namespace
}  // namespace kestrel::engine::testing
