/*
 * Checks the text helpers that turn raw client bytes into clean UTF-8 and lay out output: decoding
 * with a Latin-1 fallback, cleaning an input line, splitting a command into verb and rest, and
 * wrapping to a width in characters. The table tests run every case and tag each failure with its
 * label.
 */
#include "text/text_util.h"

#include <gtest/gtest.h>

namespace kestrel::engine::text {
namespace {

struct DecodeCase {
  const char* label;
  std::string bytes;
  std::string utf8;
};

TEST(DecodeUtf8OrLatin1, KeepsValidUtf8AndMapsEveryOtherByteToLatin1) {
  // Malformed sequences (overlong, surrogate, cut off, above U+10FFFF) are not dropped: they fall
  // back byte by byte, so every input byte still appears as one character.
  const DecodeCase cases[] = {
      {"ascii", "look", "look"},
      {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"three-byte", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"four-byte", "\xF0\x9F\x90\xA6", "\xF0\x9F\x90\xA6"},
      {"stray latin-1 byte", "caf\xE9 ", "caf\xC3\xA9 "},
      {"byte 255", "\xFF", "\xC3\xBF"},
      {"overlong two-byte form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"cut off at the end", "a\xE2\x82", "a\xC3\xA2\xC2\x82"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeUtf8OrLatin1(c.bytes), c.utf8) << c.label;
}

TEST(CleanInputLine, RemovesControlsAndTrims) {
  const DecodeCase cases[] = {
      {"trims and turns tabs into spaces", "  say hi\tthere  ", "say hi there"},
      {"drops escape so no colour codes pass", "say \x1b[31mred", "say [31mred"},
      {"drops bell and DEL", "a\x07" "b\x7f" "c", "abc"},
      {"drops C1 controls from latin-1 bytes", "a\x85" "b", "ab"},
      {"decodes latin-1 letters", "say d\xE9j\xE0", "say d\xC3\xA9j\xC3\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanInputLine(c.bytes), c.utf8) << c.label;
}

TEST(SplitCommand, LowerCasesTheVerbAndKeepsTheRest) {
  // Only outer spaces go, so the double space inside the rest survives; an empty line gives two
  // empty strings.
  EXPECT_EQ(splitCommand("  SAY Hello  There "), (std::pair<std::string, std::string>{"say", "Hello  There"}));
  EXPECT_EQ(splitCommand("look"), (std::pair<std::string, std::string>{"look", ""}));
  EXPECT_EQ(splitCommand(""), (std::pair<std::string, std::string>{"", ""}));
}

TEST(Wrap, BreaksAtSpacesWithinTheWidthAndKeepsParagraphs) {
  // "one two" is 7 characters and fits width 9, but adding "three" would not; a word longer than
  // the width gets a line of its own instead of being split.
  EXPECT_EQ(wrap("one two three four", 9), "one two\r\nthree\r\nfour\r\n");
  EXPECT_EQ(wrap("first\nsecond", 80), "first\r\nsecond\r\n");
  EXPECT_EQ(wrap("a extraordinarily b", 5), "a\r\nextraordinarily\r\nb\r\n");
  // Width counts characters, not bytes.
  EXPECT_EQ(wrap("\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9", 6), "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\r\n");
}

}  // namespace
}  // namespace kestrel::engine::text
