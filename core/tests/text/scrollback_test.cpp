#include "kestrel/text/scrollback.h"

#include <gtest/gtest.h>

namespace kestrel::text {
namespace {

Style rgbStyle(int n) {
  Style s;
  s.fg = Color::rgb(static_cast<std::uint8_t>(n % 256), static_cast<std::uint8_t>(n / 256), 7);
  return s;
}

// A typical game line: about 100 characters in four runs.
Line typicalLine(int n) {
  const std::string parts[4] = {"[" + std::to_string(n) + "] ", "The cityguard ",
                                "hits you with a well-aimed strike to the chest, ",
                                "leaving a deep bruise behind it."};
  Line line;
  for (int i = 0; i < 4; ++i) {
    Style s;
    s.fg = Color::palette(static_cast<std::uint8_t>((n + i) % 16));
    s.bold = i == 1;
    line.runs.push_back(text::Run{parts[i], s, {}, {}, {}});
    line.text += parts[i];
  }
  return line;
}

TEST(Scrollback, LinesComeBackAsTheyWent) {
  Line plain = makeLine("plain");
  Line blank = makeLine("");
  Line marked;
  marked.text = "Ann waves a sword";
  marked.runs = {text::Run{"Ann", rgbStyle(3), EffectMark{9, 'r'}, EntityRef{"player", 0, "Ann"}, std::nullopt},
                 text::Run{" waves ", {}, std::nullopt, std::nullopt, Hyperlink{Hyperlink::Kind::Help, "wave"}},
                 text::Run{"a sword", {}, std::nullopt, EntityRef{"obj", 12, std::nullopt}, std::nullopt}};
  marked.tag = "room";
  marked.ref = EntityRef{"obj", 12, std::nullopt};
  marked.inspectionRef = Json{{"source", "inventory"}, {"ids", {"a", "b"}}};
  marked.highlight = "rgb(1,2,3)";
  Line echo = makeLine("look", Style{}, "echo");
  echo.typed = true;
  Line prompt = makeLine("<20hp> ", Style{});
  prompt.gamePrompt = true;
  Line blankTagged = makeLine("", Style{}, "room");

  const Line lines[] = {plain, blank, marked, echo, prompt, blankTagged, typicalLine(5)};
  Scrollback s;
  for (const Line& line : lines) s.append(line);
  ASSERT_EQ(s.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_EQ(s[i], lines[i]) << i;
    EXPECT_EQ(s.textAt(i), lines[i].text) << i;
  }
}

TEST(Scrollback, StylesBeyondTheInternCapacityStayCorrect) {
  Scrollback s;
  const int n = static_cast<int>(StyleTable::kCapacity) + 1;
  for (int i = 0; i < n; ++i) s.append(makeLine("x" + std::to_string(i), rgbStyle(i)));
  EXPECT_EQ(s.styles().size(), StyleTable::kCapacity);
  for (int i : {0, n - 2, n - 1}) {
    const Line line = s.lineAt(static_cast<std::uint64_t>(i));
    ASSERT_EQ(line.runs.size(), 1u);
    EXPECT_EQ(line.runs[0].style, rgbStyle(i)) << i;
  }
}

TEST(Scrollback, ManyDistinctTagsStayCorrect) {
  Scrollback s;
  for (int i = 0; i < 300; ++i) s.append(makeLine("x", Style{}, "tag" + std::string(1, static_cast<char>('a' + i % 26)) +
                                                                   std::to_string(i)));
  EXPECT_EQ(s.lineAt(0).tag, "taga0");
  EXPECT_EQ(s.lineAt(299).tag, "tagn299");
}

TEST(Scrollback, DroppingFromTheFrontKeepsNumbers) {
  Scrollback s;
  for (int i = 0; i < 3000; ++i) s.append(typicalLine(i));
  s.dropFront(1500);
  EXPECT_EQ(s.size(), 1500u);
  EXPECT_EQ(s.dropped(), 1500u);
  EXPECT_EQ(s.lineAt(1500), typicalLine(1500));
  EXPECT_EQ(s.back(), typicalLine(2999));
  EXPECT_EQ(s.lineAt(1499), Line{});  // gone

  s.dropFront(5000);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.dropped(), 3000u);
  s.append(typicalLine(3000));
  EXPECT_EQ(s.lineEnd(), 3001u);
  EXPECT_EQ(s.lineAt(3000), typicalLine(3000));
}

TEST(Scrollback, HighlightCanBeSetLater) {
  Scrollback s;
  for (int i = 0; i < 3; ++i) s.append(typicalLine(i));
  EXPECT_TRUE(s.setHighlight(1, "rgb(255,235,59)"));
  EXPECT_EQ(s.lineAt(1).highlight, "rgb(255,235,59)");
  EXPECT_FALSE(s.lineAt(0).highlight);
  EXPECT_FALSE(s.lineAt(2).highlight);
  EXPECT_TRUE(s.setHighlight(1, std::nullopt));
  EXPECT_EQ(s.lineAt(1), typicalLine(1));
  EXPECT_FALSE(s.setHighlight(3, "rgb(0,0,0)"));
}

TEST(Scrollback, TypicalLinesTakeFewerThan200BytesEach) {
  Scrollback s;
  const int n = 20 * static_cast<int>(Scrollback::kBlockLines);
  for (int i = 0; i < n; ++i) s.append(typicalLine(i));
  EXPECT_LT(s.memoryBytes() / static_cast<std::size_t>(n), 200u);
}

}  // namespace
}  // namespace kestrel::text
