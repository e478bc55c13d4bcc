/*
 * Tests the alias expander and the command parsers beside it. The fixture builds two profiles'
 * alias lists as JSON and merges them with collectAliases. It then runs expandAliases with a
 * map-backed variable reader and a sink that records each report. Each fixture test calls
 * setAliases before expand, because expand reads the merged list that setAliases stores. It then
 * compares the returned commands and the gathered messages. The free tests feed tables of input
 * and expected parts straight to the parsers.
 */
#include "kestrel/automation/alias_expander.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrel::automation {
namespace {

using Commands = std::vector<std::string>;

// Aliases of one or two profiles plus the variables and messages of one expansion.
class AliasExpanderTest : public ::testing::Test {
 protected:
  // The own profile gets both an alias list and a pausedGroups.aliases list, while the everyone
  // profile has aliases only. Own comes first in the list given to collectAliases, and
  // OwnProfileWins expects that order to decide which alias wins. The "[]" defaults give empty
  // lists.
  void setAliases(const char* ownAliases, const char* everyoneAliases = "[]", const char* pausedInOwn = "[]") {
    own_ = Json{{"aliases", parseJson(ownAliases)}, {"pausedGroups", {{"aliases", parseJson(pausedInOwn)}}}};
    everyone_ = Json{{"aliases", parseJson(everyoneAliases)}};
    // aliases_ is replaced whole, so a test can call setAliases again to start over, as
    // OwnProfileWins does.
    aliases_ = collectAliases({profileAliases(own_), profileAliases(everyone_)});
  }

  // Messages are cleared first, so each expectation sees only the reports of this one expansion.
  Commands expand(std::string_view command) {
    messages_.clear();
    // A name missing from variables_ gives nullopt, which the expander reports as a variable
    // without value. Keys here are lower case, yet ${NAME} in an alias still finds "name" in the
    // variables test.
    const VariableReader reader = [this](std::string_view name) -> std::optional<std::string> {
      const auto found = variables_.find(std::string(name));
      if (found == variables_.end()) return std::nullopt;
      return found->second;
    };
    return expandAliases(aliases_, command, reader, [this](const std::string& m) { messages_.push_back(m); });
  }

  Json own_;
  Json everyone_;
  std::vector<AliasRef> aliases_;
  std::map<std::string, std::string> variables_;
  std::vector<std::string> messages_;
};

// Worked cases: "hh Orin" puts Orin into %1. "HH" matches whatever the case, and the empty %1
// leaves no trailing space. Arguments beyond those used are dropped. For the gt line, %* keeps the
// inner spacing but loses the outer spaces, %2 is "there", %0 and %3 are empty, and %x and a lone
// % stay as written. "hhx" is not "hh". A command that matches no alias comes back untouched,
// spaces included, and empty input gives one empty command.
TEST_F(AliasExpanderTest, ArgumentsFillTheCommands) {
  setAliases(R"([{"word":"hh","expansion":"cast 'heal' %1"},
                 {"word":"gt","expansion":"gtell %*;say [%2][%0][%3]%x 100%"}])");
  // clang-format off
  const std::pair<const char*, Commands> kCases[] = {
      {"hh Orin", {"cast 'heal' Orin"}},
      {"HH", {"cast 'heal'"}},
      {"  hh   Orin  Vex ", {"cast 'heal' Orin"}},
      {"gt  hello   there ", {"gtell hello   there", "say [there][][]%x 100%"}},
      {"hhx Orin", {"hhx Orin"}},
      {"  look  ", {"  look  "}},
      {"", {""}},
  };
  // clang-format on
  for (const auto& [command, expected] : kCases) {
    EXPECT_EQ(expand(command), expected) << command;
    // A successful expansion reports nothing.
    EXPECT_TRUE(messages_.empty()) << command;
  }
}

// tg2's body splits at "\n" as well as ";", drops the empty pieces and trims the rest. "#wait 300"
// passes through as a plain command.
TEST_F(AliasExpanderTest, AliasesCallAliasesInOrder) {
  setAliases(R"([{"word":"tg","expansion":"kill %1;look"},
                 {"word":"tg2","expansion":"tg %1\n s ; ;#wait 300;e"},
                 {"word":"a","expansion":"b;c"}, {"word":"b","expansion":"x1;c"}, {"word":"c","expansion":"x2"}])");
  // The nested tg expands in place, so "kill orc" and "look" come before "s". For "a", the body
  // b;c gives x1;c;c and then x1, x2, x2.
  EXPECT_EQ(expand("tg2 orc"), (Commands{"kill orc", "look", "s", "#wait 300", "e"}));
  // The same alias twice side by side is no loop.
  EXPECT_EQ(expand("a"), (Commands{"x1", "x2", "x2"}));
}

TEST_F(AliasExpanderTest, OwnProfileWinsAndPausedGroupsAreSkipped) {
  setAliases(R"([{"word":"hh","expansion":"own","group":" Heals "}, {"word":"HH","expansion":"own second"},
                 {"word":"","expansion":"empty word"}, {"word":"bb","expansion":"bash","group":"other"}])",
             R"([{"word":"hh","expansion":"everyone"}, {"word":"zz","expansion":"sleep"}])", R"(["Heals"])");
  // The first own "hh" is skipped because its group " Heals ", trimmed, is the paused "Heals". The
  // next own match, "HH", then wins over everyone's "hh". The alias with an empty word matches
  // nothing.
  EXPECT_EQ(expand("hh"), Commands{"own second"});
  // A group that is not paused does not hide its alias.
  EXPECT_EQ(expand("bb"), Commands{"bash"});
  // Everyone's aliases still apply when the own profile has no alias with that word.
  EXPECT_EQ(expand("zz"), Commands{"sleep"});

  setAliases(R"([{"word":"hh","expansion":"own","group":"heals"}])", R"([{"word":"hh","expansion":"everyone"}])",
             R"(["Heals"])");
  EXPECT_EQ(expand("hh"), Commands{"own"});  // group names are compared as written
}

TEST_F(AliasExpanderTest, LoopsAreReportedWithTheChainAndSendNothing) {
  setAliases(R"([{"word":"tg","expansion":"tg;look"}, {"word":"a","expansion":"look;b"},
                 {"word":"b","expansion":"c"}, {"word":"c","expansion":"say hi;A %1"}])");
  // Nothing of the command is sent, not even the "look" after the looping call.
  EXPECT_EQ(expand("tg"), Commands{});
  EXPECT_EQ(messages_, Commands{"Alias loop: tg \u2192 tg"});
  EXPECT_EQ(expand("a x"), Commands{});
  // The chain lists each word as it was written in the calling body, so c's "A %1" shows as "A".
  // The loop is found because "A" matches the "a" already on the chain. The "look" and "say hi"
  // sent earlier in the chain are dropped as well.
  EXPECT_EQ(messages_, Commands{"Alias loop: a \u2192 b \u2192 c \u2192 A"});
}

TEST_F(AliasExpanderTest, StepsAndChainDepthAreLimited) {
  const auto looks = [](int count) {
    std::string body;
    for (int i = 0; i < count; ++i) body += "look;";
    return Json{{"word", "many"}, {"expansion", body}};
  };
  // One step for the alias itself plus one per command.
  for (const auto& [count, fits] : {std::pair{kMaxExpansionSteps - 1, true}, std::pair{kMaxExpansionSteps, false}}) {
    // The trailing ";" adds no empty command, so count "look;" pieces give count commands.
    setAliases(Json::array({looks(count)}).dump().c_str());
    // Worked limit: kMaxExpansionSteps - 1 looks plus the alias itself make exactly
    // kMaxExpansionSteps steps, which still fits. One more look goes over, so the whole expansion
    // is dropped.
    EXPECT_EQ(expand("many").size(), fits ? static_cast<std::size_t>(count) : 0u);
    EXPECT_EQ(messages_, fits ? Commands{} : Commands{"That alias expands into too many steps."});
  }

  // a1 calls a2 ... calls aN, which sends "end": N nested aliases.
  for (const auto& [depth, fits] : {std::pair{kMaxAliasChain, true}, std::pair{kMaxAliasChain + 1, false}}) {
    Json chain = Json::array();
    for (std::size_t i = 1; i <= depth; ++i) {
      chain.push_back(
          {{"word", "a" + std::to_string(i)}, {"expansion", i == depth ? "end" : "a" + std::to_string(i + 1)}});
    }
    setAliases(chain.dump().c_str());
    // A chain of exactly kMaxAliasChain nested aliases still sends "end", while one more returns
    // nothing. The test checks only that one message is given, not its text.
    EXPECT_EQ(expand("a1"), fits ? Commands{"end"} : Commands{}) << depth;
    EXPECT_EQ(messages_.size(), fits ? 0u : 1u);
  }
}

TEST_F(AliasExpanderTest, ConditionsChooseBetweenExpansionAndOtherwise) {
  setAliases(R"([{"word":"hh","expansion":"cast 'heal' %1","otherwise":"say no mana for %1",
                  "conditions":[{"left":"${mana}","comparison":"at-least","right":"%2"}]},
                 {"word":"blank","expansion":"yes","otherwise":"no","conditions":[{"left":"a","comparison":"is","right":" "}]},
                 {"word":"quiet","expansion":"yes","conditions":[{"left":"a","comparison":"is","right":"b"}]},
                 {"word":"odd","expansion":"yes","otherwise":"no","conditions":{"left":"a"}},
                 {"word":"nullcond","expansion":"yes","conditions":null}])");
  variables_["mana"] = "50";
  // ${mana} is 50 and %2 is 50, so at-least holds and the expansion is used.
  EXPECT_EQ(expand("hh Orin 50"), Commands{"cast 'heal' Orin"});
  // 50 is not at least 51, so otherwise runs, with %1 filled there too.
  EXPECT_EQ(expand("hh Orin 51"), Commands{"say no mana for Orin"});
  EXPECT_EQ(expand("hh Orin"), Commands{"say no mana for Orin"});  // %2 empty: the condition fails
  // "a" does not equal " ", so the alias falls to its otherwise.
  EXPECT_EQ(expand("blank"), Commands{"no"});
  // When a condition fails on an alias with no otherwise, nothing is sent and nothing is reported.
  EXPECT_EQ(expand("quiet"), Commands{});
  // Conditions given as an object rather than an array count as failing, while null conditions,
  // below, count as none.
  EXPECT_EQ(expand("odd"), Commands{"no"});
  EXPECT_EQ(expand("nullcond"), Commands{"yes"});
  // Neither a failed condition nor an odd conditions value produces a message.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AliasExpanderTest, VariablesAreFilledAfterArgumentsAndKeptOnOneLine) {
  setAliases(R"([{"word":"k","expansion":"kill ${var.target};say ${NAME} %1"},
                 {"word":"pre","expansion":"tg ${var.target}"}, {"word":"tg","expansion":"kill %1"}])");
  variables_ = {{"var.target", "orc;\r\nogre"}, {"name", "Vex"}, {"hp", "45"}};
  // The body is split before variables are filled, so the ";" in the value does not start a new
  // command, and "\r\n" becomes two spaces. The typed "${hp}" first becomes %1 and is then filled,
  // which shows arguments go in before variables.
  EXPECT_EQ(expand("k ${hp}"), (Commands{"kill orc;  ogre", "say Vex 45"}));
  // A variable can name the next alias's arguments.
  variables_["var.target"] = "troll";
  // pre's body is filled before tg is looked up, so "troll" arrives as tg's %1.
  EXPECT_EQ(expand("pre"), Commands{"kill troll"});
}

TEST_F(AliasExpanderTest, AVariableWithoutValueFailsTheWholeCommand) {
  setAliases(R"([{"word":"outer","expansion":"say first;Inner"}, {"word":"INNER","expansion":"kill ${var.nothing}"}])");
  EXPECT_EQ(expand("outer"), Commands{});
  // "Inner" matches the alias stored as "INNER", and the message names the stored word. The
  // earlier "say first" is dropped with the rest.
  EXPECT_EQ(messages_, Commands{"An automation variable in \"INNER\" has no value."});
  // Text typed outside any alias is not filled in.
  EXPECT_EQ(expand("say ${var.nothing}"), Commands{"say ${var.nothing}"});
}

TEST_F(AliasExpanderTest, EntriesThatAreNotAliasesAreIgnored) {
  setAliases(R"([5, "hh", {"word":7,"expansion":"x"}, {"word":"ok"}, {"word":"two","expansion":["a"]}])");
  // An object with a string word but no expansion still counts as an alias that sends nothing, and
  // so does one whose expansion is an array.
  EXPECT_EQ(expand("ok"), Commands{});  // an alias without commands sends nothing
  EXPECT_EQ(expand("two"), Commands{});
  // The bare string "hh" is not an alias, so the typed "hh" passes through.
  EXPECT_EQ(expand("hh"), Commands{"hh"});
  // A default-built ProfileAliases and a profile that is a plain string both contribute no
  // aliases.
  EXPECT_TRUE(collectAliases({ProfileAliases{}, profileAliases(Json("x"))}).empty());
}

TEST(ClientCommands, SplitCommandListAtSemicolonsAndLineBreaks) {
  // Pieces are trimmed and empty ones dropped, and ";", "\r\n" and "\n" all separate.
  EXPECT_EQ(splitCommandList(" s ;#wait 300;\r\n e\n\n;;  "), (Commands{"s", "#wait 300", "e"}));
  EXPECT_EQ(splitCommandList(""), Commands{});
  // "|" is not a separator.
  EXPECT_EQ(splitCommandList("say a|b"), Commands{"say a|b"});
}

// Worked cases: a bare number is milliseconds, "s" means seconds and "ms" milliseconds, and
// keyword and unit ignore case, with a space allowed before the unit. Values round to the nearest
// millisecond (12.5 gives 13, 0.4 gives 0) and are capped at 60000, even for numbers too big for
// int. A tab may separate, and a trailing space is allowed. A missing or malformed number, a sign,
// a glued keyword, a leading space or an unknown unit gives nullopt.
TEST(ClientCommands, WaitPausesAreRoundedAndCapped) {
  // clang-format off
  const std::pair<const char*, std::optional<int>> kCases[] = {
      {"#wait 300", 300}, {"#wait 1.5s", 1500}, {"#WAIT 2 S", 2000}, {"#wait 250ms", 250}, {"#wait 12.5", 13},
      {"#wait 0.4", 0}, {"#wait 90s", 60000}, {"#wait 60001", 60000}, {"#wait 99999999999999999999999", 60000},
      {"#wait\t7 ", 7},
      {"#wait 2 minutes", std::nullopt}, {"#wait", std::nullopt}, {"#wait300", std::nullopt},
      {"#wait 1.", std::nullopt}, {"#wait .5", std::nullopt}, {"#wait -5", std::nullopt}, {"#waits 5", std::nullopt},
      {" #wait 5", std::nullopt}, {"#wait 5 sms", std::nullopt}, {"#wait 5m", std::nullopt},
  };
  // clang-format on
  for (const auto& [command, ms] : kCases) EXPECT_EQ(parseWait(command), ms) << command;
}

// "#script" alone matches, with an empty name. The name is the first word, and the arguments are
// the rest with inner spacing kept, so "scout   " leaves " ". An optional "#who" before the
// command fills who; it must start with a letter and be followed by whitespace. In "#script
// #script" the first word is read as who. "#script " with only a trailing space is refused.
TEST(ClientCommands, ScriptCommandsGiveWhoNameAndArguments) {
  // clang-format off
  const struct {
    const char* command;
    bool matches;
    const char* who;
    const char* name;
    const char* arguments;
  } kCases[] = {
      {"#script", true, "", "", ""},
      {"#Script scout", true, "", "scout", ""},
      {"#script scout north  fast", true, "", "scout", "north  fast"},
      {"#Bard #script scout north", true, "Bard", "scout", "north"},
      {"#heal-bot\t#SCRIPT x", true, "heal-bot", "x", ""},
      {"#script scout   ", true, "", "scout", " "},
      {"#script #script", true, "script", "", ""},
      {"#script ", false, "", "", ""},
      {"#scripts", false, "", "", ""},
      {"#1x #script a", false, "", "", ""},
      {"#bard#script", false, "", "", ""},
      {"say #script", false, "", "", ""},
  };
  // clang-format on
  for (const auto& c : kCases) {
    const auto parsed = parseScriptCommand(c.command);
    ASSERT_EQ(parsed.has_value(), c.matches) << c.command;
    if (!parsed) continue;
    EXPECT_EQ(parsed->who, c.who) << c.command;
    EXPECT_EQ(parsed->name, c.name) << c.command;
    EXPECT_EQ(parsed->arguments, c.arguments) << c.command;
  }
}

// The group keeps its inner spacing and is empty when none is given. A line break anywhere refuses
// the command, and two spaces after who are accepted.
TEST(ClientCommands, AutogroupCommandsGiveWhoAndGroup) {
  // clang-format off
  const struct {
    const char* command;
    bool matches;
    const char* who;
    const char* group;
  } kCases[] = {
      {"#autogroup", true, "", ""},
      {"#AutoGroup healing  team", true, "", "healing  team"},
      {"#cleric #autogroup off", true, "cleric", "off"},
      {"#autogroupx", false, "", ""},
      {"#autogroup\nx", false, "", ""},
      {"#cleric  #autogroup", true, "cleric", ""},
  };
  // clang-format on
  for (const auto& c : kCases) {
    const auto parsed = parseAutogroupCommand(c.command);
    ASSERT_EQ(parsed.has_value(), c.matches) << c.command;
    if (!parsed) continue;
    EXPECT_EQ(parsed->who, c.who) << c.command;
    EXPECT_EQ(parsed->group, c.group) << c.command;
  }
}

// Leading and trailing spaces are dropped, but inner spacing of the text is kept. who starts with
// a letter and uses letters, digits, "_" and "-". No text, a line break, or no leading "#" gives
// nullopt.
TEST(ClientCommands, WhoCommandsNameWindowsAndText) {
  // clang-format off
  const struct {
    const char* command;
    std::optional<std::pair<std::string, std::string>> parts;
  } kCases[] = {
      {"#cleric heal", std::pair{"cleric", "heal"}},
      {"  #Cleric   heal  Orin  ", std::pair{"Cleric", "heal  Orin"}},
      {"#all stand", std::pair{"all", "stand"}},
      {"#a_b-c x", std::pair{"a_b-c", "x"}},
      {"#cleric", std::nullopt},
      {"#cleric   ", std::nullopt},
      {"#9 heal", std::nullopt},
      {"# heal", std::nullopt},
      {"#cl.eric heal", std::nullopt},
      {"#cleric heal\nstand", std::nullopt},
      {"cleric heal", std::nullopt},
  };
  // clang-format on
  for (const auto& c : kCases) {
    const auto parsed = parseWhoCommand(c.command);
    ASSERT_EQ(parsed.has_value(), c.parts.has_value()) << c.command;
    if (!parsed) continue;
    EXPECT_EQ(parsed->who, c.parts->first);
    EXPECT_EQ(parsed->text, c.parts->second);
  }
}

}  // namespace
}  // namespace kestrel::automation
