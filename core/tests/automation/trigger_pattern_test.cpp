/*
 * Checks how translatePattern turns a trigger's kind and pattern text into a TextPattern: an
 * ECMAScript source with its anchors, whether it is caseless or used as written, which capture
 * slot each group fills, which group is a trailing word, and a literal that any match must
 * contain. Matching runs the source through std::regex's ECMAScript grammar and hands the groups
 * to slotCaptures, which lays them out as kCaptureSlots + 1 entries with the whole match first.
 * Empty patterns and unknown kinds give an invalid pattern that never matches. The requiredLiteral
 * cases show which parts of a pattern count towards that literal and which end it.
 */
#include "kestrel/automation/trigger_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

namespace kestrel::automation {
namespace {

// The translated sources use syntax that reads the same to every ECMAScript engine, so the
// standard library's ECMAScript grammar stands in for the engine that runs them in the
// client. Returns the capture list of the first match, or nothing.
std::optional<std::vector<std::string>> firstMatch(const TextPattern& pattern, const std::string& line) {
  // Returns before building a std::regex, whose constructor throws std::regex_error on a source it
  // cannot compile; each valid source that reaches here must compile.
  if (!pattern.valid) return std::nullopt;
  auto flags = std::regex::ECMAScript;
  // Translated kinds are caseless; the regex kind stays case-sensitive.
  if (pattern.caseless) flags |= std::regex::icase;
  const std::regex expression(pattern.source, flags);
  std::smatch match;
  // regex_search takes the first match anywhere, so only the translated anchors tie a match to the
  // start or end: "contains" "You are" matches inside "Now You are hungry".
  if (!std::regex_search(line, match, expression)) return std::nullopt;
  std::vector<std::string> groups;
  // A group that took no part, as group 1 of "(a)|(b)" on "b", becomes "", so slotCaptures gets
  // one entry for each group.
  for (const auto& group : match) groups.push_back(group.matched ? group.str() : std::string());
  return slotCaptures(pattern, groups);
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    // Folds A to Z only, as the required literal does; bytes of other characters stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A lazy group over any character, newline included, taking as few as it can.
constexpr std::string_view kLazy = R"re(([\s\S]*?))re";
// A greedy run of anything but tab, newline, vertical tab, form feed, carriage return and space:
// one word.
constexpr std::string_view kWord = R"re(([^\t\n\x0B\f\r ]+))re";

std::string join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

TEST(TriggerPatternTranslation, SourcesAnchorsAndSlots) {
  struct Case {
    const char* match;
    const char* pattern;
    std::string source;
    // The slot number each capture group fills, in group order.
    std::vector<std::size_t> groupSlots;
    // One-based index of the group that is a trailing word, whose trailing punctuation matching
    // trims; 0 when there is none.
    std::size_t tailGroup;
  };
  // clang-format off
  const Case kCases[] = {
      {"contains", "You are hungry", "You are hungry", {}, 0},
      {"starts", "You are hungry", "^You are hungry", {}, 0},
      {"exact", "You are hungry", "^You are hungry$", {}, 0},
      {"wildcard", "You are hungry", "You are hungry", {}, 0},
      // Every regular-expression character of a literal kind is escaped; "*" is literal
      // outside "wildcard".
      {"contains", R"re(a.b*c?d+e^f$g|h\i(j)k[l]m{n}o/p-)re", R"re(a\.b\*c\?d\+e\^f\$g\|h\\i\(j\)k\[l\]m\{n\}o/p-)re", {}, 0},
      {"exact", "[Gossip] *hi*", R"re(^\[Gossip\] \*hi\*$)re", {}, 0},
      // A placeholder takes as little as possible, except at the very end, where it takes a word.
      // A leading one takes all that comes before, so the pattern is anchored at the start.
      {"contains", "tells you, 'strike %1'", join({"tells you, 'strike ", kLazy, "'"}), {1}, 0},
      {"contains", "%1 tells you", join({"^", kLazy, " tells you"}), {1}, 0},
      {"contains", "You are hit by %1", join({"You are hit by ", kWord}), {1}, 1},
      {"exact", "%1", join({"^", kWord, "$"}), {1}, 1},
      {"starts", "%2 gives you %1", join({"^", kLazy, " gives you ", kWord}), {2, 1}, 2},
      {"contains", "%1%2", join({"^", kLazy, kWord}), {1, 2}, 2},
      {"contains", "%1 ", join({"^", kLazy, " "}), {1}, 0},
      // Only %1 to %9 are placeholders.
      {"contains", "100% %0 %10 %%", join({"100% %0 ", kLazy, "0 %%"}), {1}, 0},
      // "*" numbering skips the slots that the digits use; a pattern ending in "*" reaches the end.
      {"wildcard", "%2 hits * *", join({"^", kLazy, " hits ", kLazy, " ", kLazy, "$"}), {2, 1, 3}, 0},
      {"wildcard", "* arrives", join({"^", kLazy, " arrives"}), {1}, 0},
      {"wildcard", "* says %1", join({"^", kLazy, " says ", kWord}), {2, 1}, 2},
      {"wildcard", "*", join({"^", kLazy, "$"}), {1}, 0},
      {"exact", "Vex *", R"re(^Vex \*$)re", {}, 0},
  };
  // clang-format on
  for (const Case& c : kCases) {
    const TextPattern pattern = translatePattern(c.match, c.pattern);
    SCOPED_TRACE(std::string(c.match) + " " + c.pattern);
    EXPECT_TRUE(pattern.valid);
    EXPECT_TRUE(pattern.caseless);
    EXPECT_FALSE(pattern.asWritten);
    // "%2 gives you %1" under starts: the leading %2 becomes "^" and a lazy group, the trailing %1
    // a word group, so groupSlots is {2, 1} and tailGroup is 2.
    EXPECT_EQ(pattern.source, c.source);
    // Under wildcard, "%2 hits * *" gives its stars slots 1 and 3 around the digit's 2; the
    // pattern ends in "*", so it gets "$" and a lazy group, and tailGroup stays 0.
    EXPECT_EQ(pattern.groupSlots, c.groupSlots);
    EXPECT_EQ(pattern.tailGroup, c.tailGroup);
  }
}

TEST(TriggerPatternTranslation, EmptyPatternsAndUnknownKindsNeverMatch) {
  // clang-format off
  const std::pair<const char*, const char*> kCases[] = {
      {"contains", ""}, {"exact", ""}, {"wildcard", ""}, {"regex", ""},
      {"", "You are hungry"}, {"glob", "You are hungry"}, {"Contains", "You are hungry"}, {"regexp", "a"},
  };
  // clang-format on
  for (const auto& [match, text] : kCases) {
    // Kind names compare case-sensitively, so "Contains" is unknown, and an empty pattern of any
    // kind is invalid.
    const TextPattern pattern = translatePattern(match, text);
    EXPECT_FALSE(pattern.valid) << match << " " << text;
    EXPECT_TRUE(pattern.source.empty());
    EXPECT_TRUE(pattern.requiredLiteral.empty());
    EXPECT_FALSE(firstMatch(pattern, "You are hungry").has_value());
  }
}

TEST(TriggerPatternTranslation, RegexIsUsedAsWrittenAndCaseSensitive) {
  const TextPattern pattern = translatePattern("regex", R"re((\w+) tells you, '(.*)')re");
  EXPECT_TRUE(pattern.valid);
  EXPECT_TRUE(pattern.asWritten);
  EXPECT_FALSE(pattern.caseless);
  EXPECT_EQ(pattern.source, R"re((\w+) tells you, '(.*)')re");
  // A regex's groups fill the slots in order, so it needs no slot list and gets no tail trimming.
  EXPECT_TRUE(pattern.groupSlots.empty());
  EXPECT_EQ(pattern.tailGroup, 0u);
  // Even one that no engine compiles keeps its text; compiling decides.
  EXPECT_EQ(translatePattern("regex", "(unclosed").source, "(unclosed");
}

TEST(TriggerPatternMatching, LinesAndCaptures) {
  struct Case {
    const char* match;
    const char* pattern;
    const char* line;
    std::optional<std::vector<std::string>> captures;  // slots 1 onwards; the rest are empty
  };
  using Slots = std::vector<std::string>;
  // clang-format off
  const Case kCases[] = {
      {"contains", "tells you, 'strike %1'", "Vex tells you, 'strike orc'", Slots{"orc"}},
      {"contains", "%1 tells you", "Vex tells you", Slots{"Vex"}},
      {"contains", "%1 tells you", "Vex tells you, Vex tells you", Slots{"Vex"}},
      {"contains", "You are hit by %1", "You are hit by Bob!", Slots{"Bob"}},
      {"contains", "You are hit by %1", "You are hit by Bob?!'\",. Ouch", Slots{"Bob"}},
      {"contains", "You are hit by %1", "You are hit by 'Bob' hard", Slots{"'Bob"}},
      {"contains", "You are hit by %1", "You are hit by !?", Slots{""}},
      {"contains", "You are hit by %1", "You are hit by", std::nullopt},
      {"contains", "Mara says '%1'", "Mara says 'hi!'", Slots{"hi!"}},
      {"wildcard", "%2 hits * *", "orc hits you hard", Slots{"you", "orc", "hard"}},
      {"wildcard", "%2 hits * *", "orc hits you very hard", Slots{"you", "orc", "very hard"}},
      {"wildcard", "* arrives", "An orc arrives from the north.", Slots{"An orc"}},
      {"wildcard", "Vex *", "Vex says hi", Slots{"says hi"}},
      {"wildcard", "Vex *", "Then Vex says hi", Slots{"says hi"}},
      {"exact", "You are hungry", "You are hungry", Slots{}},
      {"exact", "You are hungry", "You are hungry.", std::nullopt},
      {"contains", "You are hungry", "You are hungry.", Slots{}},
      {"contains", "you are HUNGRY", "YOU ARE hungry", Slots{}},
      {"starts", "You are", "You are hungry", Slots{}},
      {"starts", "You are", "Now You are hungry", std::nullopt},
      {"contains", "You are", "Now You are hungry", Slots{}},
      {"exact", "Target: %1", "Target: orc.", Slots{"orc"}},
      {"exact", "Target: %1", "Target: big orc", std::nullopt},
      {"contains", "[Gossip] (Vex): *hi*", "[gossip] (vex): *HI*", Slots{}},
      {"contains", "[Gossip] (Vex): *hi*", "G (Vex): hi", std::nullopt},
      {"wildcard", "a.c", "abc", std::nullopt},
      {"wildcard", "a.c", "a.c", Slots{}},
      {"exact", "%1 hits %1", "orc hits you", Slots{"you"}},
      {"contains", "%3 dies", "The orc dies", Slots{"", "", "The orc"}},
      {"regex", R"re((\w+) tells you, '(.*)')re", "Vex tells you, 'hi'", Slots{"Vex", "hi"}},
      {"regex", R"re((\w+) tells you, '(.*)')re", "Vex TELLS you, 'hi'", std::nullopt},
      {"regex", R"re((a)|(b))re", "b", Slots{"", "b"}},
      {"regex", R"re(\d+ gold)re", "42 gold", Slots{}},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.match) + " " + c.pattern + " on " + c.line);
    const TextPattern pattern = translatePattern(c.match, c.pattern);
    // "%1 tells you" on the doubled line gives "Vex": the lazy group anchored at the start stops
    // at the first " tells you". "%1 hits %1" gives "you", as the later group fills the slot last.
    const auto captures = firstMatch(pattern, c.line);
    ASSERT_EQ(captures.has_value(), c.captures.has_value());
    if (!captures) continue;
    // Every list has kCaptureSlots + 1 entries; entry 0, the whole match, is left out of the
    // comparison.
    ASSERT_EQ(captures->size(), kCaptureSlots + 1);
    std::vector<std::string> expected = *c.captures;
    expected.resize(kCaptureSlots, "");
    // "You are hit by %1" on "Bob?!'\",. Ouch" gives "Bob": the word group takes "Bob?!'\",." and
    // loses the trailing punctuation; on "!?" nothing is left, and "'Bob'" keeps its leading
    // quote.
    EXPECT_EQ(std::vector<std::string>(captures->begin() + 1, captures->end()), expected);
    // Whatever matches holds the required literal.
    const std::string line = pattern.caseless ? lowerAscii(c.line) : std::string(c.line);
    EXPECT_NE(line.find(pattern.requiredLiteral), std::string::npos) << pattern.requiredLiteral;
  }
}

TEST(TriggerPatternMatching, StarsPastTheNinthSlotMatchButCaptureNothing) {
  const TextPattern pattern = translatePattern("wildcard", "%5 * * * * * * * * *");
  // Slot 5 belongs to %5, so the stars fill 1 to 4 and 6 to 9 and the ninth star gets no slot.
  EXPECT_EQ(pattern.groupSlots, (std::vector<std::size_t>{5, 1, 2, 3, 4, 6, 7, 8, 9}));
  const auto captures = firstMatch(pattern, "e a b c d f g h i rest of it");
  ASSERT_TRUE(captures.has_value());
  // The ninth star still matches "rest of it", but nothing keeps it.
  EXPECT_EQ(*captures,
            (std::vector<std::string>{"e a b c d f g h i rest of it", "a", "b", "c", "d", "e", "f", "g", "h", "i"}));
}

TEST(TriggerPatternMatching, CaptureListsFromGroups) {
  const TextPattern wildcard = translatePattern("wildcard", "%2 hits * %2");
  // %2 is written twice; group 3 fills slot 2 after group 1, so "Bob!" wins and, as the tail
  // group, loses its "!".
  EXPECT_EQ(slotCaptures(wildcard, {"orc hits you Bob!", "orc", "you", "Bob!"}),
            (std::vector<std::string>{"orc hits you Bob!", "you", "Bob", "", "", "", "", "", "", ""}));
  // A regex's groups are the slots in order; past the ninth they are dropped.
  const TextPattern regex = translatePattern("regex", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
  // The tenth group, "j", has no slot and is dropped.
  EXPECT_EQ(slotCaptures(regex, {"abcdefghij", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
            (std::vector<std::string>{"abcdefghij", "a", "b", "c", "d", "e", "f", "g", "h", "i"}));
  // With no groups at all, every slot, the whole match included, is empty.
  EXPECT_EQ(slotCaptures(regex, {}), std::vector<std::string>(kCaptureSlots + 1));
}

TEST(TriggerPatternRequiredLiteral, TranslatedKindsGiveTheLongestFoldedLiteralPart) {
  // clang-format off
  const std::tuple<const char*, const char*, const char*> kCases[] = {
      {"contains", "You are HUNGRY", "you are hungry"},
      {"exact", "[Gossip] (Vex): *hi*", "ip] (vex): *hi*"},  // "s" ends a run: it folds with the long s
      {"wildcard", "%2 hits * *", " hit"},
      {"contains", "tells you, 'strike %1'", " you, '"},  // so does "k" (the Kelvin sign)
      {"contains", "Ça va bien", "a va bien"},            // non-ASCII letters fold with other bytes
      {"starts", "%1 %2", " "},
      {"contains", "%1", ""},
      {"wildcard", "*", ""},
      {"wildcard", "**", ""},
      {"contains", "100% %10 done", "0 done"},
      {"contains", "sk", ""},
  };
  // clang-format on
  for (const auto& [match, text, literal] : kCases) {
    // Literal runs end at non-ASCII bytes and at letters that fold with a non-ASCII character; the
    // longest run is kept. "tells you, 'strike " splits at each s and k into "tell", " you, '",
    // "tri" and "e ", so " you, '" wins; "100% %10 done" leaves "100% " and "0 done".
    EXPECT_EQ(translatePattern(match, text).requiredLiteral, literal) << match << " " << text;
  }
}

TEST(TriggerPatternRequiredLiteral, RegexGivesOnlyWhatItSurelyRequires) {
  // clang-format off
  const std::pair<const char*, const char*> kCases[] = {
      {"^You are hungry$", "You are hungry"},                  // case kept: matching is case-sensitive
      {R"re((\w+) tells you, '(.*)')re", " tells you, '"},
      {R"re(You (hit|miss) the orc)re", " the orc"},
      {R"re(\bgold\b)re", "gold"},
      {R"re(\$100 \(gold\)\.)re", "$100 (gold)."},
      {R"re(\d+ gold coins)re", " gold coins"},
      {"colou?r", "colo"},
      {"colour+s", "colou"},
      {"hellos*?", "hello"},
      {"ab{1,3}cd", "cd"},
      {"abcd{2}", "abc"},
      {"abc{ 2 , }", "ab"},
      {"x(?=abc)yz", "yz"},
      {"(?<who>\\w+) waves at you", " waves at you"},
      {"ab{x}cd", "cd"},
      {"caf\\u00e9s are open", " are open"},
      {"\\k<name>open", "open"},
      {"\\x41BCDEFGH!", "!"},
      {"\\cJabc!", "!"},
      {"\\p{L}abc!", "abc!"},
      {"\xC3\xA9+xy", "xy"},                                   // the whole character is optional
      {"[abc]def", "def"},
      {"(big )?orc", "orc"},
      {"[^)]+ leaves", " leaves"},
      // Nothing can be vouched for.
      {"orc|goblin", ""},
      {"You hit|You miss", ""},
      {"ab{x|y}", ""},
      {"(orc)?", ""},
      {"(?:big )?", ""},
      {"[a-z]+", ""},
      {"\\w+\\s\\d", ""},
      {"(?i)hello", ""},
      {"(?i:hello)", ""},
      {"(?|(a)|(b))zz", ""},
      {"(*UCP)hello", ""},
      {"\\Qa.b\\E", ""},
      {"[]abc]def", ""},
      {"[^]abc]def", ""},
      {"[[:alpha:]]xyz", ""},
      {"abc)", ""},
      {"(abc", ""},
      {"abc\\", ""},
      {"[abc", ""},
  };
  // clang-format on
  for (const auto& [source, literal] : kCases) {
    // Only characters that every match must contain count, with case kept: "colou?r" gives "colo"
    // since the "?" takes the u, "ab{1,3}cd" gives "cd", and "\xC3\xA9+xy" gives "xy" since "+"
    // covers the whole two-byte character. Top-level alternation, inline flags, unbalanced
    // parentheses or an unterminated class give "".
    EXPECT_EQ(translatePattern("regex", source).requiredLiteral, literal) << source;
  }
}

}  // namespace
}  // namespace kestrel::automation
