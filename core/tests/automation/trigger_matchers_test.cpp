// Trigger text matching: players' expressions read as the web platform reads them, the
// limits that keep a bad expression from hanging the client, the one-pass literal search,
// and the compiled matchers with their prefilter.
#include <gtest/gtest.h>

#include <random>

#include "kestrel/automation/literal_search.h"
#include "kestrel/automation/regex.h"
#include "kestrel/automation/trigger_matchers.h"

namespace kestrel::automation {
namespace {

using Texts = std::vector<std::string>;

struct RegexCase {
  const char* source;
  bool caseless;
  const char* subject;
  bool matches;
  Texts groups;  // when it matches
};

TEST(Regex, ReadsPatternsTheWayTheWebPlatformDoes) {
  const RegexCase cases[] = {
      {"(\\w+) tells you, '(.*)'", false, "Orin tells you, 'hi'", true, {"Orin tells you, 'hi'", "Orin", "hi"}},
      {"(\\w+) tells you", false, "Orin TELLS you", false, {}},
      {"orin", true, "ORIN waves", true, {"ORIN"}},
      {"\\u0041\\x42", false, "xAB", true, {"AB"}},      // \u and \x escapes as JavaScript writes them
      {"a[]b", false, "ab", false, {}},                  // "[]" is a class that matches nothing
      {"(a)|b\\1", false, "b", true, {"b", ""}},         // a back reference to a group that took no part
      {"end$", false, "the end\n", false, {}},           // "$" only at the very end
      {"^(\\w+)", false, "\xc3\xa9t\xc3\xa9", false, {}},  // \w is ASCII only
      {"caf.", false, "caf\xc3\xa9!", true, {"caf\xc3\xa9"}},  // "." is one character, not one byte
      {"(?<who>\\w+) (x)?", false, "Orin y", true, {"Orin ", "Orin", ""}},
  };
  for (const RegexCase& c : cases) {
    const Regex r = Regex::compile(c.source, c.caseless);
    ASSERT_TRUE(r.valid()) << c.source;
    Texts groups;
    EXPECT_EQ(r.match(c.subject, groups), c.matches) << c.source << " on " << c.subject;
    if (c.matches) EXPECT_EQ(groups, c.groups) << c.source;
  }
}

TEST(Regex, BrokenPatternsAndRunawayBacktrackingNeverMatch) {
  for (const char* broken : {"(unclosed", "a{2,1}", "*a", "\\"}) {
    const Regex r = Regex::compile(broken, false);
    Texts groups;
    EXPECT_FALSE(r.valid()) << broken;
    EXPECT_FALSE(r.match("anything (unclosed *a", groups)) << broken;
  }
  // Catastrophic backtracking hits the match limit and counts as no match.
  const Regex runaway = Regex::compile("^(a+)+$", false);
  const std::string subject = std::string(5000, 'a') + "!";
  Texts groups;
  EXPECT_FALSE(runaway.match(subject, groups));
  EXPECT_TRUE(runaway.match(std::string(30, 'a'), groups));
  // Text that is not valid UTF-8 is searched, not refused.
  EXPECT_TRUE(Regex::compile("bad", false).test("\xff\xfe bad"));
}

TEST(LiteralSearch, FindsEveryNeedleInOnePassFoldingAsciiCase) {
  const LiteralSearch search({"he", "she", "his", "hers", "", "caf\xc3\xa9", "Tell"});
  struct Case {
    const char* text;
    std::set<std::uint32_t> found;
  };
  const Case cases[] = {
      {"USHERS", {0, 1, 3}},
      {"this", {2}},
      {"h e", {}},
      {"CAF\xc3\xa9 and a tell", {5, 6}},
      {"CAF\xc3\x89", {}},  // non-ASCII letters do not fold
      {"", {}},
  };
  for (const Case& c : cases) {
    std::set<std::uint32_t> found;
    search.scan(c.text, [&](std::uint32_t n) { found.insert(n); });
    EXPECT_EQ(found, c.found) << c.text;
  }
  EXPECT_TRUE(LiteralSearch(std::vector<std::string>{}).empty());
}

AutomationStore storeWith(const std::vector<std::pair<std::string, std::string>>& patterns) {
  AutomationStore store;
  Profile p;
  p.id = "everyone";
  p.triggers = Json::array();
  int n = 0;
  for (const auto& [match, pattern] : patterns) {
    p.triggers.push_back({{"id", "t" + std::to_string(n++)},
                          {"when", {{"kind", "text"}, {"match", match}, {"pattern", pattern}}}});
  }
  store.profiles.push_back(std::move(p));
  return store;
}

struct MatchCase {
  const char* match;
  const char* pattern;
  const char* line;
  Texts captures;  // slots 0.. as far as given; empty list: no match
};

TEST(TriggerMatchers, MatchLinesAsTheTriggerKindsSay) {
  const MatchCase cases[] = {
      {"contains", "tells you, 'strike %1'", "Vex tells you, 'strike orc'", {"tells you, 'strike orc'", "orc"}},
      {"contains", "%1 tells you", "Vex tells you", {"Vex tells you", "Vex"}},
      {"contains", "You are hit by %1", "You are hit by Bob!", {"You are hit by Bob!", "Bob"}},
      {"wildcard", "%2 hits * *", "orc hits you hard", {"orc hits you hard", "you", "orc", "hard"}},
      {"exact", "You are hungry", "You are hungry.", {}},
      {"contains", "You are hungry", "You are hungry.", {"You are hungry"}},
      {"contains", "you are HUNGRY", "You are hungry", {"You are hungry"}},
      {"starts", "you", "Are you there", {}},
      {"contains", "a.b (c)", "xa.b (c)", {"a.b (c)"}},
      {"contains", "a.b", "axb", {}},
      {"contains", "kill %1", "\xe2\x84\xaaILL orc", {"\xe2\x84\xaaILL orc", "orc"}},  // Kelvin sign folds to k
  };
  for (const MatchCase& c : cases) {
    TriggerMatchers m;
    m.compile(storeWith({{c.match, c.pattern}}));
    const std::size_t i = m.indexOf("everyone", "t0");
    ASSERT_NE(i, TriggerMatchers::kNone) << c.pattern;
    TriggerMatchers::Candidates candidates;
    m.findCandidates(c.line, candidates);
    Texts captures;
    const bool matched = candidates.has(i) && m.match(i, c.line, captures);
    EXPECT_EQ(matched, !c.captures.empty()) << c.pattern << " on " << c.line;
    if (!matched) continue;
    for (std::size_t slot = 0; slot < c.captures.size(); ++slot) EXPECT_EQ(captures[slot], c.captures[slot]) << c.pattern;
  }
}

TEST(TriggerMatchers, TriggersThatCanNeverMatchHaveNoMatcherAndEqualPatternsShareOne) {
  TriggerMatchers m;
  m.compile(storeWith({{"contains", ""}, {"regex", "(x"}, {"fuzzy", "x"}, {"contains", "same"}, {"contains", "same"}}));
  EXPECT_EQ(m.indexOf("everyone", "t0"), TriggerMatchers::kNone);
  EXPECT_EQ(m.indexOf("everyone", "t1"), TriggerMatchers::kNone);
  EXPECT_EQ(m.indexOf("everyone", "t2"), TriggerMatchers::kNone);
  EXPECT_EQ(m.indexOf("everyone", "t3"), m.indexOf("everyone", "t4"));
  EXPECT_EQ(m.size(), 1u);
}

// The prefilter may only leave out matchers that do not match: checked on many generated
// patterns of every kind against lines made from the same words.
TEST(TriggerMatchers, ThePrefilterNeverHidesAMatch) {
  const Texts words = {"orc", "Tells", "you", "KILL", "sky", "a.b", "(x)", "caf\xc3\xa9", "\xe2\x84\xaaill", "'", "!", ","};
  const Texts kinds = {"contains", "starts", "exact", "wildcard", "regex"};
  std::mt19937 random(7);
  const auto pick = [&](const Texts& from) { return from[random() % from.size()]; };
  const auto phrase = [&](int most) {
    std::string out;
    const int count = 1 + static_cast<int>(random() % most);
    for (int i = 0; i < count; ++i) out += (i ? " " : "") + pick(words);
    return out;
  };
  std::vector<std::pair<std::string, std::string>> patterns;
  for (int i = 0; i < 300; ++i) {
    const std::string kind = pick(kinds);
    std::string pattern = phrase(3);
    if (random() % 3 == 0) pattern = "%1 " + pattern;
    if (random() % 4 == 0) pattern += kind == "wildcard" ? " *" : " %2";
    if (kind == "regex") pattern = "(\\w+) " + pattern;
    patterns.emplace_back(kind, pattern);
  }
  TriggerMatchers m;
  m.compile(storeWith(patterns));
  TriggerMatchers::Candidates candidates;
  int matches = 0;
  for (int n = 0; n < 2000; ++n) {
    const std::string line = phrase(6);
    m.findCandidates(line, candidates);
    for (std::size_t i = 0; i < m.size(); ++i) {
      Texts captures;
      if (!m.match(i, line, captures)) continue;
      ++matches;
      EXPECT_TRUE(candidates.has(i)) << "matcher " << i << " on " << line;
    }
  }
  EXPECT_GT(matches, 100) << "the generated lines should match often enough to test anything";
}

}  // namespace
}  // namespace kestrel::automation
