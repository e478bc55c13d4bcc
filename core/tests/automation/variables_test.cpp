/*
 * Checks the text helpers used by automation. References written as ${name} are looked up through
 * a VariableReader by their lower-cased name, and a single reference with no value voids the whole
 * result. Conditions pass their sides through an optional TextRewrite and then through variable
 * substitution, and compare the results as text that ignores case or as finite numbers. The number
 * reading and printing helpers that conditions and percentages use follow JavaScript's rules.
 * Further cases cover trigger tokens, the prompt preview and the live values drawn from a JSON
 * snapshot.
 */
#include "kestrel/automation/variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace kestrel::automation {
namespace {

// A reader over a fixed table, recording the names it was asked for.
struct TableReader {
  // std::less<> allows find() to take the std::string_view that the reader receives without
  // building a std::string first.
  std::map<std::string, std::string, std::less<>> values;
  // Each lookup is appended in order, duplicates included, so a test can see which names were
  // asked for, in which case, and how often.
  std::vector<std::string> asked;

  // The lambda captures this, so the TableReader must outlive every reader it returns.
  VariableReader reader() {
    return [this](std::string_view name) -> std::optional<std::string> {
      asked.emplace_back(name);
      const auto found = values.find(name);
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  }
};

TEST(Variables, ReferencesAreReplacedByLowerCaseNameIgnoringCase) {
  TableReader table{{{"hp", "45"}, {"var.target", "orc"}}, {}};
  // "${HP}${hp}" causes two lookups of "hp" and gives "4545", which shows that nothing is cached
  // between references.
  EXPECT_EQ(substituteVariables("kill ${VAR.Target} at ${HP}${hp}", table.reader()), "kill orc at 4545");
  EXPECT_EQ(table.asked, (std::vector<std::string>{"var.target", "hp", "hp"}));
}

TEST(Variables, TextThatIsNoReferenceStaysAsWritten) {
  TableReader table{{{"hp", "1"}}, {}};
  // clang-format off
  const char* kUnchanged[] = {"$hp", "${}", "${1hp}", "${hp", "${var.}", "${h p}", "$${", "${var.x-y}", "100%", "$"};
  // clang-format on
  for (const char* text : kUnchanged) {
    // None of these is a well-formed reference: a name that is empty, starts with a digit,
    // contains a space or hyphen, ends after "var.", or lacks its closing brace. Each text comes
    // back as it was written.
    EXPECT_EQ(substituteVariables(text, table.reader()), text) << text;
  }
  // "$$" is not an escape: the first "$" stays as it is and the "${hp}" after it is replaced,
  // giving "$" + "1".
  EXPECT_EQ(substituteVariables("$${hp}", table.reader()), "$1");
  // The one lookup comes from the line above, which shows that no text in the unchanged list ever
  // reached the reader.
  EXPECT_TRUE(table.asked.size() == 1);
}

TEST(Variables, AnyReferenceWithoutValueGivesNoValueAtAll) {
  TableReader table{{{"hp", "45"}}, {}};
  // "hp" resolves but "mana" does not, and that one missing value makes the whole result nullopt
  // rather than a partial string.
  EXPECT_EQ(substituteVariables("${hp} ${mana}", table.reader()), std::nullopt);
  EXPECT_EQ(substituteVariables("${var.hp}", table.reader()), std::nullopt);
  // A default-constructed, empty VariableReader gives no value for any reference.
  EXPECT_EQ(substituteVariables("${hp}", VariableReader{}), std::nullopt);
}

TEST(Variables, MakeSafeTurnsLineBreaksIntoSpacesAndDoublesTheStackingCharacter) {
  // Each line-break character becomes one space, so "\r\n" turns into two spaces. With no stacking
  // character, ";" is left alone.
  EXPECT_EQ(makeSafe("a;b\r\nc\nd", std::nullopt), "a;b  c d");
  // Each occurrence is doubled, runs included: ";;" becomes ";;;;".
  EXPECT_EQ(makeSafe("a;b;;c", ';'), "a;;b;;;;c");
  EXPECT_EQ(makeSafe("x|y\n", '|'), "x||y ");
  EXPECT_EQ(makeSafe("", ';'), "");
}

// One row of the table: the raw left text, the comparison word, the raw right text and the
// expected result.
struct ConditionCase {
  const char* left;
  const char* comparison;
  const char* right;
  bool holds;
};

TEST(Conditions, OneConditionComparesTextOrFiniteNumbers) {
  // "blank" maps to whitespace only. That is not blank before substitution, but it compares as
  // empty afterwards.
  TableReader table{{{"mana", "50"}, {"low", "49"}, {"name", "Goblin"}, {"blank", "  "}}, {}};
  // clang-format off
  const ConditionCase kCases[] = {
      {"${mana}", "at-least", "50", true},   {"${low}", "at-least", "50", false},
      {"${mana}", "at-most", "50", true},    {"${mana}", "at-most", "49.9", false},
      {"${mana}", "below", "51", true},      {"${mana}", "below", "50", false},
      {"${mana}", "above", "49", true},      {"${mana}", "above", "50", false},
      {"${name}", "is", "goblin", true},     {"${name}", "is-not", "GOBLIN", false},
      {"${name}", "is-not", "orc", true},    {" Goblin ", "is", "goblin", true},
      {"abc", "below", "5", false},          {"5", "above", "abc", false},
      {"1e2", "above", "99", true},          {"0x10", "at-least", "16", true},
      {"-.5", "below", "0", true},           {"Infinity", "above", "1", false},
      {"${blank}", "is-not", "x", true},        {"${blank}", "below", "1", false},
      {"${mana}", "equals", "50", false},    {"${mana}", "", "50", false},
      {"${missing}", "is-not", "x", false},  {"x", "is-not", "${missing}", false},
  };
  // clang-format on
  for (const auto& c : kCases) {
    // The empty third argument means no TextRewrite runs before substitution. Across the table:
    // numeric comparisons fail when either side is not a finite number ("abc", "Infinity", empty),
    // "is" trims and ignores case, an unknown comparison word fails, and a missing variable on
    // either side fails even for "is-not".
    const Condition condition{c.left, c.comparison, c.right};
    EXPECT_EQ(conditionHolds(condition, table.reader(), {}), c.holds)
        << c.left << " " << c.comparison << " " << c.right;
  }
}

TEST(Conditions, BlankMissingOrNonTextSidesFail) {
  // A reader with no values, so only literal sides can make an entry hold.
  const VariableReader none = [](std::string_view) { return std::nullopt; };
  // clang-format off
  const char* kEntries[] = {
      R"({"left":"a","comparison":"is","right":""})",
      R"({"left":"  ","comparison":"is","right":"  "})",
      R"({"left":"a","comparison":"is"})",
      R"({"left":1,"comparison":"is","right":"1"})",
      R"({"comparison":"is-not","right":"x"})",
      R"("a is a")",
  };
  // clang-format on
  for (const char* entry : kEntries) {
    // Each entry is wrapped in a one-element list. The entries fail for an empty right side, sides
    // that are only whitespace, a missing right or left side, a non-string side, and an entry that
    // is not an object.
    EXPECT_FALSE(conditionsHold(Json::array({parseJson(entry)}), none)) << entry;
  }
  EXPECT_TRUE(conditionsHold(parseJson(R"([{"left":"a","comparison":"is","right":"A"}])"), none));
}

TEST(Conditions, AbsentListHoldsAndAnyOtherShapeFails) {
  const VariableReader none = [](std::string_view) { return std::nullopt; };
  // A null Json counts as an absent list and holds, as does an empty array. An object or a bare
  // string fails.
  EXPECT_TRUE(conditionsHold(Json(), none));
  EXPECT_TRUE(conditionsHold(Json::array(), none));
  EXPECT_FALSE(conditionsHold(Json::object(), none));
  EXPECT_FALSE(conditionsHold(Json("is"), none));
  // Every entry must hold.
  EXPECT_FALSE(conditionsHold(parseJson(R"([{"left":"a","comparison":"is","right":"a"},
                                            {"left":"a","comparison":"is","right":"b"}])"),
                              none));
}

TEST(Conditions, PreSubstitutionRunsBeforeVariables) {
  TableReader table{{{"mana", "80"}}, {}};
  const TextRewrite firstArgument = [](std::string_view text) {
    std::string out(text);
    // Only the first "%1" is rewritten, and into a reference, so the rewrite must run before
    // variable lookup for "${mana}" to become 80.
    if (const auto at = out.find("%1"); at != std::string::npos) out.replace(at, 2, "${mana}");
    return out;
  };
  EXPECT_TRUE(conditionHolds({"%1", "above", "70"}, table.reader(), firstArgument));
  EXPECT_FALSE(conditionHolds({"%1", "above", "90"}, table.reader(), firstArgument));
}

TEST(Variables, ReadNumberAcceptsWhatJavaScriptNumberAccepts) {
  // clang-format off
  const std::pair<const char*, double> kNumbers[] = {
      {"45", 45}, {"-3.5", -3.5}, {"+2", 2}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}, {"2E-2", 0.02},
      {"0x1f", 31}, {"0o17", 15}, {"0b101", 5}, {"007", 7},
  };
  // Rejected: empty text, trailing or inner garbage, a lone sign or dot, a prefix with no digits,
  // a sign before a prefix, a digit outside its base, the words Infinity and NaN, and "1e400",
  // which would overflow. "007" above is read as decimal 7.
  const char* kNotNumbers[] = {"", "abc", "5a", "1e", "e5", ".", "-", "0x", "-0x1", "0b2", "Infinity", "1e400",
                               "1 2", "NaN", "--1"};
  // clang-format on
  for (const auto& [text, number] : kNumbers) EXPECT_EQ(readNumber(text), number) << text;
  for (const char* text : kNotNumbers) EXPECT_EQ(readNumber(text), std::nullopt) << text;
}

// Decimal notation is used up to 1e21, which switches to "1e+21". Values below 1e-6 use a bare
// "e-" exponent. -0 prints as "0", and each value prints in the shortest form that reads back as
// the same double, as 100/3 shows.
TEST(Variables, NumberTextIsTheShortestRoundTripFormLaidOutLikeJavaScript) {
  // clang-format off
  const std::pair<double, const char*> kCases[] = {
      {45, "45"}, {100.0 / 3, "33.333333333333336"}, {-0.0, "0"}, {0.1 + 0.2, "0.30000000000000004"},
      {2.5, "2.5"}, {-12.75, "-12.75"}, {1e20, "100000000000000000000"}, {1e21, "1e+21"},
      {1.5e22, "1.5e+22"}, {0.000001, "0.000001"}, {1e-7, "1e-7"}, {1.25e-9, "1.25e-9"},
      {123456789012, "123456789012"}, {66.66666666666667, "66.66666666666667"},
      {std::numeric_limits<double>::infinity(), "Infinity"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::nan(""), "NaN"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  // clang-format on
  for (const auto& [value, text] : kCases) EXPECT_EQ(numberText(value), text) << text;
}

TEST(Variables, TriggerTokensTakeOneDigitCapturesAndKnownLowerCaseWords) {
  // Index 0 holds the whole match and indexes 1 and 2 hold the captures. "%3" through "%9" have no
  // entry and become empty.
  const std::vector<std::string> captures{"Orin tells you 'heal'", "Orin", "heal"};
  // Word tokens resolve only from this table, matched exactly in lower case.
  const TokenValues values{{"name", "Vex"}, {"hp", "30"}, {"talker", "Orin"}};
  // clang-format off
  const std::pair<const char*, const char*> kCases[] = {
      {"cast 'heal' %1", "cast 'heal' Orin"},
      {"%0", "Orin tells you 'heal'"},
      {"%10", "Orin0"},
      {"[%3][%9]", "[][]"},
      {"%name has %hp hp", "Vex has 30 hp"},
      {"%Name %NAME", "%Name %NAME"},
      {"%hpx %unknown %", "%hpx %unknown %"},
      {"100% %%1", "100% %Orin"},
      {"tell %talker ok", "tell Orin ok"},
  };
  // clang-format on
  for (const auto& [text, expected] : kCases) EXPECT_EQ(substituteTriggerTokens(text, captures, values), expected);
}

// Each prompt is previewed with fixed sample values. Some codes produce text only in combat, some
// produce different text in and out of combat, and "%%" yields one "%". A "%" followed by a space,
// or at the very end, stays as written.
TEST(Variables, PromptPreviewFillsSamplesInAndOutOfCombat) {
  // clang-format off
  const struct {
    const char* prompt;
    const char* inCombat;
    const char* outOfCombat;
  } kCases[] = {
      {"<%h/%Hhp %m/%Mmp> %o", "<245/300hp 170/200mp> {Fair(40%)}", "<245/300hp 170/200mp> "},
      {"[N:%S]<%h/%HH %m/%MM>[A:%Av]<%X TNL>%o%t", "[N:Ari]<245/300H 170/200M>[A:-50]<12500 TNL>{Fair(40%)}excellent(81%)",
       "[N:Ari]<245/300H 170/200M>[A:-50]<12500 TNL>12:00"},
      {"%Ts%T%s %c%O%f", "[Def]Ariexcellent(81%) {Fair(40%)}goblingoblin", "[Def]12pm "},
      {"%x %g/%G %a %z %v/%V", "450000 1200/5000 -50 12pm 80/100", "450000 1200/5000 -50 12pm 80/100"},
      {"%k%A%Q%9%_|%%|% |end%", "\n|%|% |end", "\n|%|% |end"},
      {"", "", ""},
  };
  // clang-format on
  for (const auto& c : kCases) {
    EXPECT_EQ(previewPrompt(c.prompt, true), c.inCombat) << c.prompt;
    EXPECT_EQ(previewPrompt(c.prompt, false), c.outOfCombat) << c.prompt;
  }
}

// The vitals give hp 1 of 3 and mana 45 of 100, and maxmv is 0 so the move percentage has no
// value. The tank is an empty string, and only the second mob carries is_target.
Json sampleSnapshot() {
  return parseJson(R"({
    "status": {"name": "Vex", "class": "Cleric", "level": 30, "remorts": 2},
    "vitals": {"hp": 1, "maxhp": 3, "mana": 45, "maxmana": 100, "mv": 50, "maxmv": 0},
    "group": {"leader": "Orin", "tank": "", "members": []},
    "mobs": [{"name": "a rat", "target": "rat"}, {"name": "a goblin", "target": "goblin", "is_target": true}]
  })");
}

// hppct is 1 / 3 * 100 printed by numberText ("33.333333333333336") and manapct is 45 / 100 * 100
// = "45". target is the "target" field of the mob flagged is_target, not its "name".
TEST(Variables, LiveValuesComeFromTheSnapshot) {
  const Json snap = sampleSnapshot();
  // clang-format off
  const std::pair<const char*, const char*> kValues[] = {
      {"name", "Vex"}, {"class", "Cleric"}, {"level", "30"}, {"remorts", "2"},
      {"hp", "1"}, {"maxhp", "3"}, {"hppct", "33.333333333333336"},
      {"mana", "45"}, {"maxmana", "100"}, {"manapct", "45"},
      {"move", "50"}, {"maxmove", "0"}, {"leader", "Orin"}, {"target", "goblin"},
  };
  // clang-format on
  for (const auto& [name, value] : kValues) EXPECT_EQ(liveVariable(snap, name), value) << name;
  // A maximum of 0, an empty tank, unknown names and the automation variables have no value here.
  for (const char* name : {"movepct", "tank", "mv", "HP", "var.hp", "exp"}) {
    // Live names are matched exactly: "HP" has no value here, and neither do the raw key "mv" nor
    // the "var." form.
    EXPECT_EQ(liveVariable(snap, name), std::nullopt) << name;
  }
}

TEST(Variables, LiveValuesAreMissingWithoutTheirPartOfTheSnapshot) {
  // With an empty snapshot no listed live name has a value.
  const Json bare = Json::object();
  for (const auto& live : liveVariables()) EXPECT_EQ(liveVariable(bare, live.name), std::nullopt) << live.name;

  // A non-numeric hp is still returned as its text but voids hppct. A null group voids leader, a
  // target mob without "target" voids target, and a null name has no value.
  const Json odd = parseJson(R"({"vitals": {"hp": "x", "maxhp": 10}, "group": null,
                                 "mobs": [{"name": "a rat", "is_target": true}], "status": {"name": null}})");
  for (const char* name : {"hppct", "leader", "target", "name"}) EXPECT_EQ(liveVariable(odd, name), std::nullopt);
  EXPECT_EQ(liveVariable(odd, "hp"), "x");
  // liveVariables() lists exactly 16 entries.
  EXPECT_EQ(liveVariables().size(), 16u);
}

}  // namespace
}  // namespace kestrel::automation
