#include "kestrel/text/text_run_parser.h"

#include <gtest/gtest.h>

namespace kestrel::text {
namespace {

const std::string ESC = "\x1b";
const std::string BEL = "\x07";

std::string osc(const std::string& body) { return ESC + "]" + body + BEL; }

// Every line the chunks finish, in order.
std::vector<Line> parse(TextRunParser& p, const std::vector<std::string>& chunks) {
  std::vector<Line> lines;
  for (const auto& chunk : chunks) p.push(chunk, lines);
  return lines;
}

std::vector<Line> parse(const std::vector<std::string>& chunks) {
  TextRunParser p;
  return parse(p, chunks);
}

Style fg(Color c, bool bold = false) {
  Style s;
  s.fg = c;
  s.bold = bold;
  return s;
}

Run run(std::string text, Style style = {}) { return Run{std::move(text), style, {}, {}, {}}; }

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(TextRunParser, ColourSequencesStyleTheRuns) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<text::Run> runs;
  };
  Style allOn;
  allOn.fg = Color::palette(10);
  allOn.bg = Color::palette(12);
  allOn.italic = allOn.underline = allOn.inverse = true;
  Style bg3;
  bg3.bg = Color::palette(3);
  const Case cases[] = {
      {"bold red then reset", ESC + "[1;31mRed " + ESC + "[0mplain\n",
       {run("Red ", fg(Color::palette(1), true)), run("plain")}},
      {"256-colour cube", ESC + "[38;5;196mX\n", {run("X", fg(Color::rgb(255, 0, 0)))}},
      {"256-colour grey", ESC + "[38;5;244mX\n", {run("X", fg(Color::rgb(128, 128, 128)))}},
      {"256-colour low index stays a palette index", ESC + "[38;5;9mX\n", {run("X", fg(Color::palette(9)))}},
      {"truecolor", ESC + "[38;2;1;2;3mX\n", {run("X", fg(Color::rgb(1, 2, 3)))}},
      {"background 256-colour", ESC + "[48;5;3mX\n", {run("X", bg3)}},
      {"incomplete truecolor: the rest read on their own", ESC + "[38;2;1;31mX\n",
       {run("X", fg(Color::palette(1), true))}},
      {"incomplete 256-colour is ignored", ESC + "[38;5mX\n", {run("X")}},
      {"bright colours and flags", ESC + "[92;104;3;4;7mX\n", {run("X", allOn)}},
      {"flags off again", ESC + "[1;3;4;7;22;23;24;27mX\n", {run("X")}},
      {"default colours", ESC + "[31;41;39;49mX\n", {run("X")}},
      {"empty parameters reset", ESC + "[1;31m" + ESC + "[mX\n", {run("X")}},
      {"empty item reads as 0", ESC + "[31;;1mX\n", {run("X", fg(Color::none(), true))}},
      {"unknown items are ignored", ESC + "[2;5;9;31mX\n", {run("X", fg(Color::palette(1)))}},
      {"other final letters only split the run", ESC + "[31mA" + ESC + "[2KB\n",
       {run("A", fg(Color::palette(1))), run("B", fg(Color::palette(1)))}},
  };
  for (const auto& c : cases) {
    const auto lines = parse({c.input});
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].runs, c.runs) << c.name;
  }
}

TEST(TextRunParser, EscapeSequencesAcrossChunksAndImpossibleOnes) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<text::Run> runs;
  };
  const std::string longParams(50, '1');
  const std::string maxParams(37, '1');  // ESC [ + 37 + final = 40 characters
  const Case cases[] = {
      {"control sequence cut after a digit", {"a" + ESC + "[3", "1mX\n"},
       {run("a"), run("X", fg(Color::palette(1)))}},
      {"cut after ESC", {ESC, "[31mX\n"}, {run("X", fg(Color::palette(1)))}},
      {"cut in every place", {ESC, "[", "3", "1", "m", "X\n"}, {run("X", fg(Color::palette(1)))}},
      {"longest sequence", {ESC + "[" + maxParams + "mX\n"}, {run("X")}},
      {"longest sequence cut before its final letter", {ESC + "[" + maxParams, "mX\n"}, {run("X")}},
      {"too long: only the ESC goes", {ESC + "[" + longParams + "mX\n"}, {run("[" + longParams + "mX")}},
      {"one too long", {ESC + "[" + maxParams + "1mX\n"}, {run("[" + maxParams + "1mX")}},
      {"ESC that cannot start a sequence", {"a" + ESC + "b\n"}, {run("ab")}},
      {"character set designation", {ESC + "(B\n"}, {run("(B")}},
      {"bad character inside", {ESC + "[1 mX\n"}, {run("[1 mX")}},
      {"carriage returns and BEL vanish, tabs stay", {"a\rb" + BEL + "c\td\r\n"}, {run("abc\td")}},
  };
  for (const auto& c : cases) {
    const auto lines = parse(c.chunks);
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].runs, c.runs) << c.name;
  }
}

TEST(TextRunParser, HeldBackSequencesAreNotFlushedByBreakLine) {
  TextRunParser p;
  p.push("Name: " + ESC + "[1");
  EXPECT_TRUE(p.hasPartial());
  auto line = p.breakLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "Name: ");
  EXPECT_TRUE(p.hasPartial());  // the held-back sequence
  EXPECT_FALSE(p.partial());
  EXPECT_FALSE(p.breakLine());
  const auto lines = p.push("mX\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].runs, std::vector<text::Run>{run("X", fg(Color::none(), true))});
}

TEST(TextRunParser, OperatingSystemCommandsAcrossChunks) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> texts;
  };
  const std::string longBody(2300, 'a');
  std::string wideBody;  // 1500 characters in 3000 bytes
  for (int i = 0; i < 1500; ++i) wideBody += "\xc3\xa9";
  const Case cases[] = {
      {"split in the body", {ESC + "]777;ro", "om;1" + BEL + "Hall\n"}, {"Hall"}},
      {"split inside the string terminator", {ESC + "]8;;https://example.com/" + ESC, "\\link\n"}, {"link"}},
      {"ended by the first terminator", {ESC + "]0;a" + ESC + "\\b" + BEL + "c\n"}, {"bc"}},
      {"unterminated and long: discarded with its chunk",
       {"before" + ESC + "]777;" + longBody, "after\n"}, {"beforeafter"}},
      {"held while shorter than the limit in characters", {ESC + "]0;" + wideBody, BEL + "kept\n"}, {"kept"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(parse(c.chunks)), c.texts) << c.name;
  }
}

TEST(TextRunParser, UnterminatedCommandIsHeldOnlyUpToTheLimit) {
  TextRunParser held;
  held.push(ESC + "]8;;" + std::string(TextRunParser::kMaxHeldOsc - 6, 'x'));  // 2199 characters
  EXPECT_EQ(held.heldBytes(), TextRunParser::kMaxHeldOsc - 1);
  EXPECT_TRUE(held.hasPartial());

  TextRunParser dropped;
  dropped.push(ESC + "]8;;" + std::string(TextRunParser::kMaxHeldOsc - 5, 'x'));  // 2200 characters
  EXPECT_EQ(dropped.heldBytes(), 0u);
  EXPECT_FALSE(dropped.hasPartial());
}

TEST(TextRunParser, LineFeedsFinishLinesAndBlankLinesHaveNoRuns) {
  TextRunParser p;
  const auto lines = p.push("one\n\ntw");
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"one", ""}));
  EXPECT_TRUE(lines[1].runs.empty());
  ASSERT_TRUE(p.partial());
  EXPECT_EQ(p.partial()->text, "tw");
  EXPECT_EQ(p.partial()->runs, std::vector<text::Run>{run("tw")});
  EXPECT_FALSE(p.breakLine()->tag);
  EXPECT_FALSE(p.partial());
}

TEST(TextRunParser, LineTagsMarkTheLinesTheyCover) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::optional<std::string>> tags;
  };
  const std::optional<std::string> room = "room";
  const std::optional<std::string> none;
  const Case cases[] = {
      {"room;1 before the title, room;0 after the description",
       "Before\n" + osc("777;room;1") + "Hall\nA dusty hall.\n" + osc("777;room;0") + "You see a cat.\n",
       {none, room, room, none}},
      {"switched on after text: from the next line", "abc" + osc("777;room;1") + "def\nnext\n", {none, room}},
      {"switched on before the first run of the line", osc("777;room;1") + "def\n", {room}},
      {"switched off inside a line: the line keeps it",
       osc("777;room;1") + "Hall" + osc("777;room;0") + " end\nnext\n", {room, none}},
      {"a blank line takes the active tag", osc("777;room;1") + "\n", {room}},
      {"malformed tag commands are ignored",
       osc("777;Room;1") + "a\n" + osc("777;room;2") + "b\n" + osc("777;;1") + "c\n", {none, none, none}},
  };
  for (const auto& c : cases) {
    std::vector<std::optional<std::string>> tags;
    for (const auto& line : parse({c.input})) tags.push_back(line.tag);
    EXPECT_EQ(tags, c.tags) << c.name;
  }
}

TEST(TextRunParser, PlayerReferenceMarksOneLineOnly) {
  const auto lines = parse({osc("778;player=Ann") + "Ann says, 'hello'\nThe wind blows.\n"});
  ASSERT_EQ(lines.size(), 2u);
  const EntityRef ann{"player", 0, "Ann"};
  ASSERT_EQ(lines[0].runs.size(), 1u);
  EXPECT_EQ(lines[0].runs[0].ref, ann);
  EXPECT_EQ(lines[0].ref, ann);
  EXPECT_FALSE(lines[1].runs[0].ref);
  EXPECT_FALSE(lines[1].ref);
}

TEST(TextRunParser, ReferenceLastsUntilTheFirstLineWithMarkedText) {
  TextRunParser p;
  const EntityRef guard{"mob", 3001, std::nullopt};
  const auto lines = parse(p, {osc("778;mob=3001") + "\n  \nThe " + ESC + "[1mguard\nafter\n"});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_FALSE(lines[0].ref);  // blank
  EXPECT_FALSE(lines[1].ref);  // only white space
  EXPECT_EQ(lines[1].runs[0].ref, guard);
  EXPECT_EQ(lines[2].ref, guard);
  EXPECT_EQ(lines[2].runs.size(), 2u);
  EXPECT_FALSE(lines[3].runs[0].ref);
  EXPECT_FALSE(p.ref());
}

TEST(TextRunParser, LineReferenceNeedsEveryNonBlankRunToShareIt) {
  struct Case {
    const char* name;
    std::string input;
    std::optional<EntityRef> lineRef;
  };
  const EntityRef sword{"obj", 12, std::nullopt};
  const Case cases[] = {
      {"first run unmarked", "You see " + osc("778;obj=12") + "a sword\n", std::nullopt},
      {"blank first run does not count", " " + osc("778;obj=12") + "a sword\n", sword},
      {"two references", osc("778;obj=12") + "a sword" + osc("778;obj=13") + " and a shield\n", std::nullopt},
      {"malformed references are ignored", osc("778;Obj=1") + osc("778;obj=") + osc("778;player=A1") + "x\n",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto lines = parse({c.input});
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].ref, c.lineRef) << c.name;
  }
}

TEST(TextRunParser, EffectMarksSwitchOnAndOff) {
  TextRunParser p;
  const auto lines = parse(p, {osc("779;12;r") + "burning" + osc("779;0") + " ok\n" + osc("779;7") + "a\nb\n" +
                                   osc("779;x") + osc("779;8;q") + "c\n"});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].runs[0].effect, (EffectMark{12, 'r'}));
  EXPECT_FALSE(lines[0].runs[1].effect);
  EXPECT_EQ(lines[1].runs[0].effect, (EffectMark{7, 0}));
  EXPECT_EQ(lines[2].runs[0].effect, (EffectMark{7, 0}));  // effect marks carry on
  EXPECT_EQ(lines[3].runs[0].effect, (EffectMark{7, 0}));  // malformed marks change nothing
}

TEST(TextRunParser, HyperlinksCoverTheirRunsAndNeverContinue) {
  const auto lines = parse({osc("8;;kestrelmoor://help/magic%20missile") + "magic missile" + osc("8;;") +
                            " is a spell\n" + osc("8;id=1;https://Example.com") + "first\nsecond\n" +
                            osc("8;https://example.com/") + "no second semicolon\n" +
                            osc("8;;https://user@example.com/") + "credentials\n"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].runs[0].link, (Hyperlink{Hyperlink::Kind::Help, "magic missile"}));
  EXPECT_FALSE(lines[0].runs[1].link);
  EXPECT_EQ(lines[1].runs[0].link, (Hyperlink{Hyperlink::Kind::Web, "https://example.com/"}));
  EXPECT_FALSE(lines[2].runs[0].link);
  EXPECT_FALSE(lines[3].runs[0].link);
  EXPECT_FALSE(lines[4].runs[0].link);
}

TEST(TextRunParser, StyleTagAndEffectCarryOverBreakLine) {
  TextRunParser p;
  p.push(ESC + "[32m" + osc("777;room;1") + osc("779;5") + osc("8;;https://example.com/") + "Hall");
  const auto line = p.breakLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->tag, "room");
  EXPECT_EQ(p.style(), fg(Color::palette(2)));
  EXPECT_EQ(p.tag(), "room");
  EXPECT_EQ(p.effect(), (EffectMark{5, 0}));
  EXPECT_FALSE(p.link());
}

TEST(TextRunParser, EveryInputByteIsTextHeldOrMarkup) {
  const std::vector<std::string> chunks = {
      "plain\r\n" + ESC + "[1;3", "1mred" + osc("777;room;1") + "x\n\n" + ESC + "zz" + ESC + "]8;;https://e",
      ".com/" + BEL + "link\n" + ESC + "]0;" + std::string(2500, 'q'), "tail" + ESC + "[4"};
  TextRunParser p;
  std::size_t in = 0, out = 0;
  for (const auto& chunk : chunks) {
    in += chunk.size();
    for (const auto& line : p.push(chunk)) out += line.text.size();
  }
  if (auto partial = p.partial()) out += partial->text.size();
  EXPECT_EQ(in, out + p.heldBytes() + p.markupBytes());
  EXPECT_GT(p.heldBytes(), 0u);
}

}  // namespace
}  // namespace kestrel::text

namespace kestrel::text {
namespace {

TEST(TextRunParser, AStreamWithoutLineFeedsIsCutIntoLinesAtTheLimit) {
  constexpr std::size_t kMax = TextRunParser::kMaxUnfinishedLine;
  TextRunParser p;
  std::vector<Line> lines;
  // Coloured text in small chunks, with a two-byte character straddling the limit.
  const std::string red = ESC + "[31m";
  std::string chunk = red + std::string(1000, 'a');
  for (std::size_t sent = 0; sent + 1000 < kMax - 1; sent += 1000) p.push(chunk, lines);
  EXPECT_TRUE(lines.empty());
  const std::size_t held = p.partial()->text.size();
  p.push(std::string(kMax - 1 - held, 'b') + "\xC3\xA9" + "tail", lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.size(), kMax - 1);  // the character does not fit whole
  EXPECT_EQ(lines[0].runs.front().style.fg, Color::palette(1));
  EXPECT_EQ(p.partial()->text, "\xC3\xA9tail");
  EXPECT_EQ(p.partial()->runs.front().style.fg, Color::palette(1));  // the colour goes on

  // Megabytes in one chunk: every line at the limit, nothing lost.
  TextRunParser big;
  lines.clear();
  big.push(std::string(3 * kMax + 5, 'x'), lines);
  EXPECT_EQ(texts(lines), (std::vector<std::string>(3, std::string(kMax, 'x'))));
  EXPECT_EQ(big.partial()->text, "xxxxx");
}

TEST(TextRunParser, ThePartialVersionChangesOnlyWithTheUnfinishedLine) {
  TextRunParser p;
  const auto v0 = p.partialVersion();
  p.push(ESC + "[1m");  // style only
  EXPECT_EQ(p.partialVersion(), v0);
  p.push("abc");
  const auto v1 = p.partialVersion();
  EXPECT_NE(v1, v0);
  p.push("\n");
  EXPECT_NE(p.partialVersion(), v1);
}

}  // namespace
}  // namespace kestrel::text
