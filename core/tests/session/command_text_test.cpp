/*
 * Tests the pure text helpers of the command pipeline: splitting typed text into commands, reading
 * "#wait" durations, masking password commands for the echo, and recognising speed-walk aliases
 * and look commands. Each is a table of inputs with the result expected.
 */
#include "kestrel/session/command_text.h"

#include <gtest/gtest.h>

namespace kestrel::session {
namespace {

using Commands = std::vector<std::string>;

TEST(CommandText, SplitsAtLinesAndTheSeparator) {
  struct Case {
    const char* text;
    const char* separator;
    Commands expected;
  };
  // Text splits into lines at CR LF or LF, and empty lines are kept. Within a line, a doubled
  // separator stands for one literal separator. When a line is split, its pieces are trimmed and
  // blank ones dropped, yet a lone ";" or empty text still gives one empty command.
  const Case cases[] = {
      {"n;s", ";", {"n", "s"}},
      {"say a;;b", ";", {"say a;b"}},
      {";;", ";", {";"}},
      {";", ";", {""}},
      {"  look  ", ";", {"  look  "}},  // no separator: unchanged, untrimmed
      {" n ; ; s ;", ";", {"n", "s"}},
      {"n;s", "", {"n;s"}},               // an empty separator turns splitting off
      {"n*e**x", "*", {"n", "e*x"}},
      {"n;s\r\nwest\nsay hi;;", ";", {"n", "s", "west", "say hi;"}},
      {"a\n\nb", ";", {"a", "", "b"}},
      {"", ";", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitCommands(c.text, c.separator), c.expected) << c.text;
}

TEST(CommandText, ReadsWaitCommands) {
  struct Case {
    const char* command;
    std::optional<std::uint32_t> ms;
  };
  // A bare number is milliseconds, and "s" or "ms" in any case may follow after optional spaces.
  // Fractions are rounded, so 0.0004 s is 0 ms and 2.5 ms is 3 ms. Anything over 60000, even a
  // number too big for 64 bits, is capped at 60000. A number needs digits on both sides of its
  // point, and "#wait" must be followed by a space.
  const Case cases[] = {
      {"#wait 300", 300},         {"#wait 1.5s", 1500},     {"  #wait 2 S ", 2000},
      {"#wait 250ms", 250},       {"#WAIT 10 MS", 10},      {"#wait 0.0004s", 0},
      {"#wait 2.5", 3},           {"#wait 90s", 60000},     {"#wait 60001", 60000},
      {"#wait 99999999999999999999999", 60000},
      {"#wait", std::nullopt},    {"#wait s", std::nullopt}, {"#wait 2 minutes", std::nullopt},
      {"#wait .5", std::nullopt}, {"#wait 5.", std::nullopt}, {"#wait5", std::nullopt},
      {"#waits 5", std::nullopt}, {"#wait -5", std::nullopt}, {"say #wait 5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(waitMilliseconds(c.command), c.ms) << c.command;
}

TEST(CommandText, MasksPasswordCommands) {
  struct Case {
    const char* command;
    const char* shown;
  };
  // Masking needs at least four words: "account" with "create" or "join", or "set" with a name and
  // "passwd", "password" or "p", where the leading words may be shortened to forms such as "acc j"
  // or "se". The fourth word becomes "[hidden]", later words are dropped, the spaces between words
  // shrink to one, and leading spaces stay.
  const Case cases[] = {
      {"account create Bob secret", "account create Bob [hidden]"},
      {"acc j   Bob   secret more", "acc j Bob [hidden]"},
      {"  ACCOUNT JOIN bob pw", "  ACCOUNT JOIN bob [hidden]"},
      {"set ann passwd hunter2", "set ann passwd [hidden]"},
      {"se Ann p x", "se Ann p [hidden]"},
      {"set ann PASSWORD x", "set ann PASSWORD [hidden]"},
      // Not masked:
      {"account create Bob", "account create Bob"},        // three words
      {"account list Bob x", "account list Bob x"},
      {"s ann passwd x", "s ann passwd x"},                // "s" is too short for "set"
      {"set ann passwords x", "set ann passwords x"},
      {"say account create a b", "say account create a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maskCommand(c.command), c.shown) << c.command;
    // isMaskedCommand holds exactly when maskCommand changes the text.
    EXPECT_EQ(isMaskedCommand(c.command), std::string(c.command) != c.shown) << c.command;
  }
  EXPECT_TRUE(containsMaskedCommand("n;account create Bob pw;s", ";"));
  EXPECT_TRUE(containsMaskedCommand("n\nset ann passwd x", ";"));
  EXPECT_FALSE(containsMaskedCommand("n;account create Bob pw;s", ""));  // one command: "n;account" is no match
}

TEST(CommandText, RecognisesSpeedWalkAliases) {
  struct Case {
    const char* text;
    bool whole;
  };
  // The text is whole only when the name has no "*" and the rest splits at "*" into two or more
  // non-empty pieces. Each piece must be a direction, or "open", one space and a full direction
  // name; case and surrounding whitespace do not matter.
  const Case cases[] = {
      {"alias go n*e*open north", true},
      {"  alias\tgo \t N * E * Open North  ", true},
      {"alias go n*ne*sw*u*d", true},
      {"alias go n*x", false},
      {"alias go n", false},              // one piece
      {"alias go n**e", false},           // an empty piece
      {"alias go open n*e", false},       // "open" needs the full word
      {"alias go open  north*e", false},
      {"alias g*o n*e", false},           // "*" in the name
      {"alias go", false},
      {"say go n*e", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSpeedWalkAlias(c.text), c.whole) << c.text;
}

TEST(CommandText, RecognisesLookCommands) {
  // Any prefix of "look" from "l" up counts, trimmed and in any case; a longer word, an argument
  // or a separator does not.
  for (const char* text : {"l", "lo", "LOO", " look ", "Look"}) EXPECT_TRUE(isLookCommand(text)) << text;
  for (const char* text : {"", "looks", "look north", "lk", "l;l"}) EXPECT_FALSE(isLookCommand(text)) << text;
}

}  // namespace
}  // namespace kestrel::session
