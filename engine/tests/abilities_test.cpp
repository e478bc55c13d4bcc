// The client's starter rotations against this engine's ability table: every
// command a starter rule sends is an ability of the rule's class, learnt no
// later than the rule's level gate, in the discipline the rule asks for, with
// the cooldown names its "ready" conditions read.
#include <string>

#include <gtest/gtest.h>

#include "game/abilities.h"
#include "kestrel/automation/starter_rules.h"

namespace kestrel::engine::testing {
namespace {

using nlohmann::json;
namespace ab = game::abilities;

struct Sent {
  std::string name;
  bool spell = false;
};

// "cast 'ki bolt'" -> ki bolt (a spell); "lifesreturn $weakest" -> lifesreturn.
Sent sentAbility(std::string command) {
  if (command.rfind("cast '", 0) == 0) return {command.substr(6, command.find('\'', 6) - 6), true};
  if (const auto dollar = command.find(" $"); dollar != std::string::npos) command.erase(dollar);
  return {command, false};
}

void checkRules(const json& rules, std::string_view className) {
  ASSERT_FALSE(rules.empty());
  for (const json& rule : rules) {
    const std::string id = rule.contains("id") && rule["id"].is_string() ? rule["id"].get<std::string>() : "recipe";
    const Sent sent = sentAbility(rule["command"]);
    const ab::Ability* a = ab::find(className, sent.name, sent.spell);
    ASSERT_NE(a, nullptr) << id << ": " << rule["command"];
    for (const json& c : rule["when"]) {
      const std::string kind = c["kind"];
      if (kind == "level-atleast") EXPECT_LE(a->level, c["value"].get<int>()) << id;
      if (kind == "discipline-is" && !a->discipline.empty())
        EXPECT_EQ(a->discipline, c["value"].get<std::string>()) << id;
      if (kind == "ready" || kind == "mage-ready" || kind == "ability-ready")
        EXPECT_EQ(ab::cooldownKey(*a), c["value"].get<std::string>()) << id;
      if (kind == "mage-school-is") EXPECT_EQ(a->school, c["value"].get<std::string>()) << id;
    }
    if (!a->discipline.empty()) {
      bool asks = false;
      for (const json& c : rule["when"]) asks = asks || c["kind"] == "discipline-is";
      EXPECT_TRUE(asks) << id << " sends a " << a->discipline << " ability in every discipline";
    }
  }
}

TEST(StarterRules, EveryStarterCommandIsAnAbilityOfItsClass) {
  checkRules(automation::clericStarterRules(), "Cleric");
  checkRules(automation::strikerStarterRules(), "Thief");
  checkRules(automation::monkStarterRules(), "Monk");
  checkRules(automation::druidStarterRules(), "Druid");
  checkRules(automation::mageStarterRules(), "Magic User");
}

TEST(StarterRules, TheRescueRecipeIsAnAbilityOfTheMonkAndTheDruid) {
  const auto recipe = automation::recipe("rescue");
  ASSERT_TRUE(recipe);
  for (std::string_view cls : {"Monk", "Druid"}) checkRules(json::array({recipe->rule}), cls);
}

}  // namespace
}  // namespace kestrel::engine::testing
