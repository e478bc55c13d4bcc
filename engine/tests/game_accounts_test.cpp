// Game accounts over Telnet, end to end: "account", "account create" and
// "account join", what they store and what they never show.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

// Tests the account command over raw Telnet: creating an account, joining it from another
// character with its password, seeing it again after that character logs back in, and the refusals
// for bad or impossible requests. Most steps go through command(), which sends one line and reads
// until kPrompt, the prompt every new character here shows, so each call returns one command's
// whole answer. Besides what players see, the tests read the account and player files the engine
// writes under dataDir and check the stored password hash and the file's permissions.
const std::string kPrompt = "<20hp 100m 80mv> ";

std::string readFile(const std::filesystem::path& p) {
  // Read in binary mode so the JSON text is compared exactly as stored.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sends a command and returns everything up to and including its prompt.
std::string command(RawClient& c, std::string_view line) {
  c.sendLine(line);
  return c.expect(kPrompt);
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(GameAccounts, CharactersCreateAndJoinOneAccountThatOutlivesTheirSessions) {
  EngineHarness engine;
  RawClient wren(engine.telnetPort());
  createCharacter(wren, "Wren", "hunter22");
  EXPECT_TRUE(contains(command(wren, "account"), "You do not belong to an account."));

  // The lower-case name comes back capitalised as Moorfolk, and the password is never echoed.
  const std::string created = command(wren, "account create moorfolk heather77");
  EXPECT_TRUE(contains(created, "You have created the account")) << created;
  EXPECT_TRUE(contains(created, "Moorfolk")) << created;
  EXPECT_FALSE(contains(created, "heather77"));

  RawClient birch(engine.telnetPort());
  createCharacter(birch, "Birch", "hunter22");
  // The abbreviation "acc j" is understood, and a wrong password is refused with the account's
  // name.
  const std::string wrong = command(birch, "acc j Moorfolk heather78");
  EXPECT_TRUE(contains(wrong, "Wrong password for the account Moorfolk.")) << wrong;
  // The account name matches in any case, and the answer lists the members in the order they
  // joined.
  const std::string joined = command(birch, "account join MOORFOLK heather77");
  EXPECT_TRUE(contains(joined, "You have joined the account")) << joined;
  EXPECT_TRUE(contains(joined, "shared by Wren and Birch.")) << joined;
  EXPECT_FALSE(contains(joined, "heather77"));
  // Wren, already a member and online, is told of the join.
  wren.expect("Birch has joined your account.");

  // Birch quits and comes back as an existing character, who is asked for a password instead of
  // confirming a new name, so the membership shown next is read back from storage.
  birch.sendLine("quit");
  birch.readUntilClosed();
  RawClient again(engine.telnetPort());
  again.expect("By what name do you wish to be known? ");
  again.sendLine("birch");
  again.expect("Password: ");
  again.sendLine("hunter22");
  again.expect(kPrompt);
  const std::string shown = command(again, "account");
  EXPECT_TRUE(contains(shown, "You belong to the account")) << shown;
  EXPECT_TRUE(contains(shown, "shared by Wren and Birch.")) << shown;

  const std::string record = readFile(engine.dataDir() / "accounts" / "moorfolk.json");
  // The account file holds an argon2id hash and never the password, and it lists Birch as a
  // member.
  EXPECT_TRUE(contains(record, "$argon2id$")) << record;
  EXPECT_FALSE(contains(record, "heather77"));
  EXPECT_TRUE(contains(record, "\"Birch\"")) << record;
  struct stat st {};
  ASSERT_EQ(::stat((engine.dataDir() / "accounts" / "moorfolk.json").c_str(), &st), 0);
  // Mode 0600 leaves the file readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Birch's player file records the account under its capitalised name.
  EXPECT_TRUE(contains(readFile(engine.dataDir() / "players" / "birch.json"), "\"account\": \"Moorfolk\""));
}

TEST(GameAccounts, RefusesWhatCannotBeDoneWithAReasonAndAPrompt) {
  EngineHarness engine;
  RawClient wren(engine.telnetPort());
  createCharacter(wren, "Wren", "hunter22");
  command(wren, "account create Moorfolk heather77");
  RawClient birch(engine.telnetPort());
  createCharacter(birch, "Birch", "hunter22");
  // Birch's arrival and the prompt after it are read off Wren's stream, so later command() calls
  // on Wren read only their own answer.
  wren.expect("Birch has entered the game.");
  wren.expect(kPrompt);

  struct Case {
    RawClient* who;
    const char* line;
    const char* answer;
  };
  // Each case expects its reason in the text up to the next prompt; "self" is refused under the
  // name rule although it is only letters, and "abc" is one character short of the minimum of 4.
  const Case cases[] = {
      {&birch, "account create", "Usage: account create <name> <password>"},
      {&birch, "account create Fenfolk", "Usage: account create <name> <password>"},
      {&birch, "account create Fen folk heather77", "Usage: account create <name> <password>"},
      {&birch, "account create Fen4folk heather77", "An account name is 2 to 15 letters"},
      {&birch, "account create self heather77", "An account name is 2 to 15 letters"},
      {&birch, "account create MOORFOLK heather77", "There is already an account called Moorfolk."},
      {&birch, "account create Fenfolk abc", "An account password needs 4 to 128 characters."},
      {&birch, "account join", "Usage: account join <name> <password>"},
      {&birch, "account join Fenfolk heather77", "There is no account called Fenfolk."},
      {&birch, "account leave", "Usage: account create <name> <password>, or account join <name> <password>."},
      {&wren, "account create Fenfolk heather77", "You already belong to the account"},
      {&wren, "account join Moorfolk heather77", "You already belong to the account"},
  };
  for (const auto& c : cases) {
    const std::string answer = command(*c.who, c.line);
    EXPECT_TRUE(contains(answer, c.answer)) << c.line << ":\n" << answer;
    EXPECT_FALSE(contains(answer, "heather77")) << c.line;
  }
  // None of the refused attempts wrote an account file for Fenfolk.
  EXPECT_FALSE(std::filesystem::exists(engine.dataDir() / "accounts" / "fenfolk.json"));
}

TEST(GameAccounts, TheAnswerComesBeforeThePromptAndLaterInputWaitsForIt) {
  EngineHarness engine;
  RawClient c(engine.telnetPort());
  createCharacter(c, "Wren", "hunter22");
  // Both lines go out in one write, and the say must wait until the account answer and its prompt
  // have gone out.
  c.send("account create Moorfolk heather77\r\nsay after that\r\n");
  const std::string first = c.expect(kPrompt);
  EXPECT_TRUE(contains(first, "You have created the account")) << first;
  EXPECT_FALSE(contains(first, "You say")) << first;
  EXPECT_TRUE(contains(c.expect(kPrompt), "You say, 'after that'"));
}

}  // namespace
}  // namespace kestrel::engine::testing
