/*
 * Checks the string builders for in-band marks byte for byte, then the stripping of OSC sequences,
 * then the lines of the burst command. When a builder gets a name it cannot accept, it gives the
 * plain text or an empty string instead of a mark. Stripping must leave colour codes and plain
 * escapes untouched.
 */
#include "text/markup.h"

#include <gtest/gtest.h>

#include "game/burst.h"

namespace kestrel::engine::markup {
namespace {

TEST(Markup, BuildsTheMarksTheClientReads) {
  struct Case {
    std::string built;
    std::string expected;
  };
  // A player name that holds a digit or has 21 letters gives no reference at all. A help topic
  // that starts with '-', ends in a space, is 81 characters long or holds '/' falls back to the
  // plain text. Spaces and apostrophes are percent-encoded.
  const Case cases[] = {
      {tagOn("room"), "\x1b]777;room;1\x07"},
      {tagOff("room"), "\x1b]777;room;0\x07"},
      {ref("mob", 3052), "\x1b]778;mob=3052\x07"},
      {playerRef("Wren"), "\x1b]778;player=Wren\x07"},
      {playerRef("W4ren"), ""},
      {playerRef(std::string(21, 'a')), ""},
      {helpLink("doors"), "\x1b]8;;kestrelmoor://help/doors\x07" "doors\x1b]8;;\x07"},
      {helpLink("ol' moor-road", "x"), "\x1b]8;;kestrelmoor://help/ol%27%20moor-road\x07x\x1b]8;;\x07"},
      {helpLink("-doors", "plain"), "plain"},
      {helpLink("doors ", "plain"), "plain"},
      {helpLink(std::string(81, 'a'), "plain"), "plain"},
      {helpLink("a/b", "plain"), "plain"},
      {link(kGuideUrl, "guide"), "\x1b]8;;https://kestrelmoor.example/guide\x07guide\x1b]8;;\x07"},
      {effectOn(7, 'g'), "\x1b]779;7;g\x07"},
      {effectOn(8, 'r'), "\x1b]779;8;r\x07"},
      {effectOn(9, 0), "\x1b]779;9\x07"},
      {effectOff(), "\x1b]779;0\x07"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(Markup, StrippingRemovesOscSequencesAndKeepsColours) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Marks ending in ESC backslash are removed just like those ending in BEL. An unterminated mark
  // at the end is dropped, while a lone ESC after a colour code stays.
  const Case cases[] = {
      {"\x1b]777;room;1\x07\x1b[1;36mSquare\x1b[0m\r\n\x1b]777;room;0\x07", "\x1b[1;36mSquare\x1b[0m\r\n"},
      {"See \x1b]8;;kestrelmoor://help/doors\x1b\\doors\x1b]8;;\x1b\\.", "See doors."},
      {"a\x1b]778;mob=1\x07" "b\x1b]779;0", "ab"},
      {"no marks \x1b[31mred\x1b", "no marks \x1b[31mred\x1b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripOsc(c.in), c.out) << c.in;
}

TEST(Markup, BurstLinesAreNumberedSingleLinesWithSomeMarks) {
  bool any256 = false, anyTrue = false, anyRef = false, anyLink = false;
  for (int n = 1; n <= 40; ++n) {
    const std::string line = game::burstLine(n, 40);
    const std::string plain = stripOsc(line);
    EXPECT_NE(plain.find("Burst line " + std::to_string(n) + " of 40"), std::string::npos) << line;
    // The only newline must be the last byte, so each burst line is a single line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    any256 = any256 || line.find("38;5;") != std::string::npos;
    anyTrue = anyTrue || line.find("38;2;") != std::string::npos;
    anyRef = anyRef || line.find("\x1b]778;") != std::string::npos;
    anyLink = anyLink || line.find("\x1b]8;;http") != std::string::npos;
  }
  // Each kind of mark must appear somewhere in the 40 lines, not in every line.
  EXPECT_TRUE(any256 && anyTrue && anyRef && anyLink);
}

}  // namespace
}  // namespace kestrel::engine::markup
