#include "kestrel/text/plain_line_splitter.h"

#include <gtest/gtest.h>

namespace kestrel::text {
namespace {

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(PlainLineSplitter, SplitsAtLineFeedsAndDropsCarriageReturns) {
  PlainLineSplitter s;
  EXPECT_EQ(texts(s.push("one\r\ntwo\n\nthr")), (std::vector<std::string>{"one", "two", ""}));
  ASSERT_TRUE(s.partial());
  EXPECT_EQ(s.partial()->text, "thr");
  EXPECT_EQ(texts(s.push("ee\n")), (std::vector<std::string>{"three"}));
  EXPECT_FALSE(s.partial());
}

TEST(PlainLineSplitter, LinesHaveOneUnstyledRunAndBlankLinesNone) {
  PlainLineSplitter s;
  auto lines = s.push("hi\n\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].runs, (std::vector<text::Run>{text::Run{"hi", Style{}}}));
  EXPECT_TRUE(lines[1].runs.empty());
}

TEST(PlainLineSplitter, RemovesEscapeSequences) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    const char* expected;
  };
  const Case cases[] = {
      {"colour", {"\x1b[1;31mRed \x1b[0mplain\n"}, "Red plain"},
      {"sequence split between chunks", {"a\x1b[3", "1mX\n"}, "aX"},
      {"operating-system command ended by BEL", {"\x1b]777;room;1\x07Hall\n"}, "Hall"},
      {"operating-system command ended by ST, split", {"\x1b]8;;http://x", "\x1b\\link\n"}, "link"},
      {"ESC that cannot start a sequence", {"a\x1b" "b\n"}, "ab"},
  };
  for (const auto& c : cases) {
    PlainLineSplitter s;
    std::vector<Line> lines;
    for (const auto& chunk : c.chunks) {
      auto more = s.push(chunk);
      lines.insert(lines.end(), more.begin(), more.end());
    }
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].text, c.expected) << c.name;
  }
}

TEST(PlainLineSplitter, BreakLineFinishesOnlyALineWithText) {
  PlainLineSplitter s;
  EXPECT_FALSE(s.breakLine());
  s.push("Name: ");
  auto line = s.breakLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "Name: ");
  EXPECT_FALSE(s.hasPartial());
}

}  // namespace
}  // namespace kestrel::text
