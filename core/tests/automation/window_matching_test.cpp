/*
 * Checks how a typed word picks game windows and how a request word is expanded into a command.
 * matchWindows answers "all" with every window in order, and otherwise with one window chosen by
 * steps tried in a fixed order: class names and abbreviations compared without case or spaces,
 * whole character names, then name prefixes. expandRequest looks up the first word in request
 * lists searched in the given order, then fills $who, $me and numbered words from the asked text
 * into the command.
 */
#include "kestrel/automation/window_matching.h"

#include <gtest/gtest.h>

namespace kestrel::automation {
namespace {

// Eight fixed windows. Two are clerics, Warden's name shares a prefix with the Warrior class, one
// character is named Bard, and "Mage" and "Magic User" appear as separate class texts.
const std::vector<WindowDescriptor>& windows() {
  // clang-format off
  static const std::vector<WindowDescriptor> kWindows{
      {"s1", "Vex", "Warrior"},
      {"s2", "Marla", "Magic User"},
      {"s3", "Orin", "Cleric"},
      {"s4", "Cleo", "Cleric"},
      {"s5", "Tam", "AntiPaladin"},
      {"s6", "Warden", "Druid"},
      {"s7", "Bard", "Thief"},
      {"s8", "Mako", "Mage"},
  };
  // clang-format on
  return kWindows;
}

// Keeps only the session ids, in the order matchWindows returns them.
std::vector<std::string> idsMatching(std::string_view who,
                                     const std::vector<WindowDescriptor>& candidates = windows()) {
  std::vector<std::string> ids;
  for (const auto& window : matchWindows(who, candidates)) ids.push_back(window.sessionId);
  return ids;
}

// Where several windows fit, the first in list order wins ("cl" picks s3, not s4). "cleo" shows a
// whole name beating a class prefix, while "war" shows a class prefix beating a name prefix. "ma"
// has no class meaning, so it falls through to the first name with that prefix, Marla.
TEST(WindowMatching, WordsNameOneWindowInStepOrder) {
  // clang-format off
  const std::pair<const char*, const char*> kCases[] = {
      {"vex", "s1"}, {"VEX", "s1"},
      {"cleric", "s3"}, {"cl", "s3"}, {"cler", "s3"},         // first window of the class
      {"cleo", "s4"},                                          // a name comes before a class prefix
      {"mu", "s2"}, {"mage", "s2"}, {"magic", "s2"}, {"magicuser", "s2"},
      {"ap", "s5"}, {"apal", "s5"}, {"anti", "s5"}, {"antipal", "s5"},
      {"war", "s1"},                                           // the class, not Warden's name
      {"warr", "s1"}, {"ward", "s6"},
      {"ran", "s6"}, {"ranger", "s6"}, {"dr", "s6"},
      {"th", "s7"}, {"bard", "s7"},                            // the character Bard, a Thief
      {"ma", "s2"},                                            // two letters: no class, then a name prefix
      {"mak", "s8"},
      {"o", "s3"},
  };
  // clang-format on
  for (const auto& [who, id] : kCases) EXPECT_EQ(idsMatching(who), std::vector<std::string>{id}) << who;
}

TEST(WindowMatching, AllEmptyAndUnknownWords) {
  EXPECT_EQ(idsMatching("all").size(), windows().size());
  EXPECT_EQ(idsMatching("ALL").front(), "s1");
  // The plural "clerics" and the spaced "m u" match nothing; matching does not strip spaces from
  // the typed word.
  for (const char* who : {"", "pal", "nin", "mk", "zed", "clerics", "m u"}) {
    EXPECT_TRUE(idsMatching(who).empty()) << who;
  }
  // "all" over an empty list yields nothing.
  EXPECT_TRUE(idsMatching("all", {}).empty());
}

TEST(WindowMatching, ClassNamesAreComparedWithoutSpacesAndMageIsMagicUser) {
  const std::vector<WindowDescriptor> odd{{"a", "Ann", " Magic  user "}, {"b", "Bo", "MAGE"}, {"c", "Cy", ""}};
  // Spaces and case are ignored in the class text, and "mage" and "magic user" name the same
  // class, so both "a" and "b" qualify; only the first, "a", is returned.
  EXPECT_EQ(idsMatching("mage", odd), std::vector<std::string>{"a"});
  EXPECT_EQ(idsMatching("mu", std::vector<WindowDescriptor>{odd[1]}), std::vector<std::string>{"b"});
  EXPECT_EQ(expandClassAbbreviation("cl"), "cleric");
  EXPECT_EQ(expandClassAbbreviation("bard"), "bard");
}

// Includes an entry with an empty name, one whose command is only whitespace, and a bare number
// that is not an object.
const Json& healerRequests() {
  static const Json kRequests = parseJson(R"([
      {"name": "heal", "command": "cast 'heal' $who"},
      {"name": "stand", "command": " Stand "},
      {"name": "", "command": "never"},
      {"name": "give", "command": "give $1 $2 to $me $0$3"},
      {"name": "whoami", "command": "say $who, $whose $who_ $who. $me$meat"},
      {"name": "blank", "command": "  "},
      7
  ])");
  return kRequests;
}

// $who is the rest of the asked text with its whitespace collapsed, or the own name if there is
// none. $me is the own name, $1 and $2 are the following words, and $0 and $3 are empty. "$whose"
// and "$who_" stay, yet "$meat" becomes "Vex" + "at". An entry with an empty name never matches, a
// whitespace-only command gives "", and a command equal to its own word returns the asked text
// unchanged.
TEST(Requests, TheRequestCommandIsFilledFromTheAskedText) {
  // clang-format off
  const std::pair<const char*, const char*> kCases[] = {
      {"heal", "cast 'heal' Vex"},
      {"HEAL Orin", "cast 'heal' Orin"},
      {"heal  Orin   and  Tam", "cast 'heal' Orin and Tam"},
      {"give sword Orin", "give sword Orin to Vex"},
      {"give", "give   to Vex"},
      {"whoami", "say Vex, $whose $who_ Vex. VexVexat"},
      {"stand", "stand"},                 // sends its own word: unchanged
      {"Stand up", "Stand up"},
      {"look", "look"},                   // no such request
      {"never", "never"},
      {"blank", ""},
      {"", ""},
  };
  // clang-format on
  for (const auto& [text, expected] : kCases) EXPECT_EQ(expandRequest(text, healerRequests(), "Vex"), expected) << text;
}

TEST(Requests, ListsAreSearchedInTheOrderGiven) {
  // The same request name appears in two lists, so the result shows which list was searched first.
  const Json everyone = parseJson(R"([{"name":"heal","command":"say I cannot heal $who"}])");
  const Json own = parseJson(R"([{"name":"heal","command":"cast 'heal' $who"}, {"name":"bash","command":"bash $1"}])");
  const Json notAList = parseJson(R"({"name":"heal","command":"x"})");
  // A non-list document is skipped, and the first list that names the word wins.
  EXPECT_EQ(expandRequest("heal", {&notAList, &everyone, &own}, "Vex"), "say I cannot heal Vex");
  // A null pointer in the list is skipped as well.
  EXPECT_EQ(expandRequest("bash orc", {nullptr, &everyone, &own}, "Vex"), "bash orc");
  EXPECT_EQ(expandRequest("heal Ann", {&own, &everyone}, "Vex"), "cast 'heal' Ann");
  // A filled-in word is not read again.
  EXPECT_EQ(expandRequest("heal $me", {&own}, "Vex"), "cast 'heal' $me");
}

}  // namespace
}  // namespace kestrel::automation
