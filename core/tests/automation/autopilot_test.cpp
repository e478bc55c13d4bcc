// Autopilot rules read from snapshots: conditions, the rule chosen, $-targets, groups and
// the sentences that describe conditions.
#include "kestrel/automation/autopilot.h"

#include <gtest/gtest.h>

#include "kestrel/automation/starter_rules.h"

namespace kestrel::automation::autopilot {
namespace {

// A fighting monk in a group of three, attacked by two orcs.
Json snapshot() {
  // Numbers the cases rely on: health 60 of 100 (60%), mana 40 of 80 (50%), movement 30 of 120
  // (25%) and the monk resource 4 of 8 (50%). Orin is tank at 30%, Lia has 45 of 50 (90%), and
  // only the first two mobs have a "fighting" field.
  return Json{
      {"status",
       {{"name", "Vex"},
        {"class", "Monk"},
        {"level", 20},
        {"stance", "Offensive"},
        {"knownSkills", {"kick", "Rescue"}},
        {"abilityCosts", {{"rescue", 10}, {"kick", 90}}},
        {"abilityCooldowns", {{"rescue", 0}, {"kick", 3}}},
        {"bardSongs", {{{"name", "Ballad"}, {"active", true}}, {{"name", "Dirge"}, {"active", false}}}},
        {"monk", {{"discipline", "Tempest"}, {"value", 4}, {"max", 8}, {"weave", "Spell"}, {"cooldowns", {{"kidodge", 0}, {"unmoving", 2}}}}},
        {"thief", {{"canEnvenom", true}}}}},
      {"vitals", {{"hp", 60}, {"maxhp", 100}, {"mana", 40}, {"maxmana", 80}, {"mv", 30}, {"maxmv", 120}}},
      {"affects", {{{"name", "Shadow Clone"}, {"hours", 3}}}},
      {"mobs",
       {{{"name", "a grey orc"}, {"is_target", true}, {"level", 14}, {"band", 2}, {"fighting", "vex"}, {"my_effects", {"bleed"}}},
        {{"name", "an orc shaman"}, {"vs_group", true}, {"hp_pct", 90}, {"level", 18}, {"fighting", "Orin"}},
        {{"name", "a rabbit"}, {"level", 30}}}},
      {"group",
       {{"tank", "Orin"},
        {"members",
         {{{"name", "Vex"}, {"here", true}, {"hp", 100}, {"maxhp", 100}},
          {{"name", "Orin"}, {"here", true}, {"hp", 30}, {"maxhp", 100}},
          {{"name", "Lia"}, {"here", true}, {"hp", 45}, {"maxhp", 50}},
          {{"name", "Faraway"}, {"here", false}, {"hp", 1}, {"maxhp", 100}}}}}},
  };
}

// Builds the condition object, with kind and value, that conditionHolds, the rule builder and
// aimCommand read.
Json cond(const std::string& kind, Json value) { return Json{{"kind", kind}, {"value", value}}; }

// One table row: a condition kind, its value, and whether it should hold against snapshot().
struct ConditionCase {
  std::string kind;
  Json value;
  bool holds;
};

class ConditionTable : public ::testing::TestWithParam<ConditionCase> {};

// Each row reads a fresh snapshot and checks one condition against it. Kinds with "count" or a
// bare "atleast" compare raw values, while "above" and "below" compare percentages: at 40 of 80
// mana, mana-atleast 40 holds on the raw 40, but mana-above 50 fails at 50%.
TEST_P(ConditionTable, ReadsTheSnapshot) {
  // Names and text are compared without case and surrounding spaces (" RESCUE ", "GREY",
  // "KiDodge"), and blank text such as " " or "" fails. An ability cost holds only when it is at
  // most the mana: rescue costs 10, kick costs 90, and bash has no cost.
  const ConditionCase& c = GetParam();
  // Above and below are strict: tank-below 30 fails and 31 holds at Orin's 30%. Ally-below ignores
  // Faraway at 1% because that member is not here.
  const Json snap = snapshot();
  // The rabbit fights no one and is not counted. So enemies-atleast 2 holds, 3 fails, and
  // enemy-level-atleast stops at the shaman's 18, not the rabbit's 30.
  const GameState state = readState(snap);
  // A row fails where its data is absent: no companion field, no mage section, or shadow for a
  // non-ninja. It also fails when a numeric kind gets a string, and the message names the kind and
  // the value as JSON.
  EXPECT_EQ(conditionHolds(cond(c.kind, c.value), state), c.holds) << c.kind << " " << c.value.dump();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, ConditionTable, ::testing::Values(
    ConditionCase{"mana-atleast", 40, true}, ConditionCase{"mana-atleast", 41, false},
    ConditionCase{"mana-count-below", 41, true}, ConditionCase{"mana-count-below", 40, false},
    ConditionCase{"health-atleast", 60, true}, ConditionCase{"health-count-below", 60, false},
    ConditionCase{"movement-atleast", 30, true}, ConditionCase{"movement-count-below", 31, true},
    ConditionCase{"movement-above", 24, true}, ConditionCase{"movement-above", 25, false},
    ConditionCase{"movement-below", 26, true},
    ConditionCase{"resource-percent-atleast", 50, true}, ConditionCase{"resource-percent-below", 50, false},
    ConditionCase{"ability-mana-cost", "Rescue", true}, ConditionCase{"ability-mana-cost", "kick", false},
    ConditionCase{"ability-mana-cost", "bash", false},
    ConditionCase{"ability-known", " RESCUE ", true}, ConditionCase{"ability-known", "bash", false},
    ConditionCase{"ability-ready", "rescue", true}, ConditionCase{"ability-ready", "kick", false},
    ConditionCase{"ability-ready", "bash", false},
    ConditionCase{"weapon-can-envenom", 1, true},
    ConditionCase{"i-am-tank", 1, false},
    ConditionCase{"mana-above", 49, true}, ConditionCase{"mana-above", 50, false},
    ConditionCase{"mana-below", 51, true}, ConditionCase{"health-above", 59, true}, ConditionCase{"health-below", 60, false},
    ConditionCase{"shadow-atleast", 10, false},  // not a ninja
    ConditionCase{"shadow-count-below", 100, false},
    ConditionCase{"song-playing", "ballad", true}, ConditionCase{"song-playing", "dirge", false},
    ConditionCase{"song-not-playing", "Dirge", true}, ConditionCase{"song-not-playing", "Requiem", false},
    ConditionCase{"target-above", 32, true}, ConditionCase{"target-above", 33, false},  // band 2 is 33 %
    ConditionCase{"target-below", 34, true},
    ConditionCase{"enemies-atleast", 2, true}, ConditionCase{"enemies-atleast", 3, false},
    ConditionCase{"enemies-atmost", 2, true}, ConditionCase{"enemies-atmost", 1, false},
    ConditionCase{"enemy-level-atleast", 18, true}, ConditionCase{"enemy-level-atleast", 19, false},  // the rabbit is idle
    ConditionCase{"target-named", "GREY", true}, ConditionCase{"target-named", "shaman", false},
    ConditionCase{"target-named", " ", false},
    ConditionCase{"ally-below", 31, true}, ConditionCase{"ally-below", 30, false},  // Faraway is not here
    ConditionCase{"tank-above", 29, true}, ConditionCase{"tank-below", 30, false}, ConditionCase{"tank-below", 31, true},
    ConditionCase{"ally-attacked", 1, true}, ConditionCase{"ally-attacked", 0, true}, ConditionCase{"ally-attacked", 2, false},
    ConditionCase{"missing-affect", "phantom clone", false}, ConditionCase{"missing-affect", "stone body", true},
    ConditionCase{"missing-affect", "", false},
    ConditionCase{"has-affect", "Phantom Clone", true},
    ConditionCase{"discipline-is", "tempest", true}, ConditionCase{"discipline-is", "offensive", true},
    ConditionCase{"discipline-is", "Flow", false},
    ConditionCase{"resource-atleast", 4, true}, ConditionCase{"resource-below", 4, false},
    ConditionCase{"ready", "KiDodge", true}, ConditionCase{"ready", "unmoving", false}, ConditionCase{"ready", "x", false},
    ConditionCase{"companion-is", "gone", false},  // no companion field: data missing
    ConditionCase{"companion-below", 100, false},
    ConditionCase{"level-atleast", 20, true}, ConditionCase{"level-below", 20, false}, ConditionCase{"level-atmost", 20, true},
    ConditionCase{"weave-is", "spell", true}, ConditionCase{"weave-is", "melee", false},
    ConditionCase{"target-missing-effect", "bleed", false}, ConditionCase{"target-missing-effect", "thunderhead", true},
    ConditionCase{"mage-known", "fireball", false}, ConditionCase{"mage-school-is", "fire", false},
    ConditionCase{"unknown-kind", 1, false},
    ConditionCase{"mana-atleast", "40", false}  // a numeric kind needs a number
));
// clang-format on

TEST(AutopilotConditions, MissingDataFailsEvenWhereTheComparisonWouldHold) {
  // An empty object leaves every field missing. A below check against 1000 would pass on a zero
  // reading, so a false result shows that the missing data alone decides.
  const Json nothing = Json::object();
  const GameState empty = readState(nothing);
  for (const char* kind : {"mana-count-below", "health-below", "level-below", "resource-below", "target-below",
                           "tank-below", "movement-below", "song-not-playing", "companion-is", "target-missing-effect"}) {
    // isTextKind picks the value type for each kind, "gone" for text kinds and 1000 for numeric
    // ones, so a mismatched value type is not what makes these fail.
    const Json value = isTextKind(kind) ? Json("gone") : Json(1000);
    EXPECT_FALSE(conditionHolds(cond(kind, value), empty)) << kind;
  }
}

TEST(AutopilotConditions, DruidCompanionNinjaShadowAndMageMarks) {
  Json s = snapshot();
  // With the class set to Ninja, the shadow checks that failed for the Monk rows now hold.
  s["status"]["class"] = "Ninja";
  // A null companion reads as gone. The table's snapshot has no companion field at all, and there
  // companion-is "gone" failed.
  s["status"]["monk"]["companion"] = nullptr;
  // Chill touch costs 40 against 40 mana, so mage-mana-cost holds at equality. Payoff has a zero
  // cooldown, so mage-ready holds.
  s["status"]["mage"] = {{"attunement", "Ice"}, {"known", {"Chill Touch"}}, {"cooldowns", {{"payoff", 0}}}, {"costs", {{"chill touch", 40}}}};
  // The target carries an ice mark placed by someone else and a fire mark of this character's own.
  // Only a mark with mine true counts as present for target-missing-mage-effect.
  s["mobs"][0]["mage_effects"] = Json::array({{{"school", "ice"}, {"mine", false}}, {{"school", "fire"}, {"mine", true}}});
  GameState state = readState(s);
  EXPECT_TRUE(conditionHolds(cond("companion-is", "gone"), state));
  EXPECT_FALSE(conditionHolds(cond("companion-is", "here"), state));
  EXPECT_TRUE(conditionHolds(cond("shadow-atleast", 40), state));
  EXPECT_TRUE(conditionHolds(cond("shadow-above", 49), state));
  EXPECT_TRUE(conditionHolds(cond("mage-school-is", "ICE"), state));
  EXPECT_TRUE(conditionHolds(cond("mage-known", "chill touch"), state));
  EXPECT_TRUE(conditionHolds(cond("mage-ready", "payoff"), state));
  EXPECT_TRUE(conditionHolds(cond("mage-mana-cost", "chill touch"), state));
  EXPECT_TRUE(conditionHolds(cond("target-missing-mage-effect", "ice"), state));  // another's ice mark
  EXPECT_FALSE(conditionHolds(cond("target-missing-mage-effect", "fire"), state));

  // Companion at 35 hp: companion-below is strict, so 36 holds and 35 fails.
  s["status"]["monk"]["companion"] = {{"name", "Ash"}, {"hp", 35}};
  state = readState(s);
  EXPECT_TRUE(conditionHolds(cond("companion-is", "here"), state));
  EXPECT_TRUE(conditionHolds(cond("companion-below", 36), state));
  EXPECT_FALSE(conditionHolds(cond("companion-below", 35), state));
}

// Each rule built here is enabled, repeats every 2.7, and carries the given conditions. Entries in
// extra replace or add keys, which is how the tests disable a rule or set its group or delay.
Json rule(const std::string& id, const std::string& command, Json when = Json::array(), Json extra = Json::object()) {
  Json r{{"id", id}, {"enabled", true}, {"command", command}, {"every", 2.7}, {"when", when}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// The rules array is moved into the profile. pauseBelow defaults to 25, the health threshold that
// the pause test varies per profile.
Profile profile(const std::string& id, Json rules, double pauseBelow = 25) {
  Profile p;
  p.id = id;
  p.name = id;
  p.autopilot = std::move(rules);
  p.pauseBelow = pauseBelow;
  return p;
}

// Reads the state afresh and calls chooseRule with a callback that always returns false. It
// reports the chosen rule's id, or "none" when no rule qualifies; an empty group selects ungrouped
// rules.
std::string chosen(const std::vector<const Profile*>& profiles, const Json& s, std::string_view group = {}) {
  const auto c = chooseRule(profiles, readState(s), group, [] { return false; });
  return c ? stringField(*c->rule, "id") : std::string("none");
}

TEST(AutopilotChoice, FirstQualifyingRuleOwnProfileFirst) {
  const Profile everyone = profile("everyone", Json::array({rule("e1", "bash")}));
  // The monk profile's first three rules drop out: one is disabled, one has a blank command, and
  // one needs mana above 90% while mana is 50%. So m1 wins over the Everyone rule even though that
  // profile is listed first.
  const Profile own = profile("monk", Json::array({rule("off", "kick", Json::array(), {{"enabled", false}}),
                                                   rule("blank", "  "), rule("cold", "kick", Json::array({cond("mana-above", 90)})),
                                                   rule("m1", "kick")}));
  EXPECT_EQ(chosen({&everyone, &own}, snapshot()), "m1");
  EXPECT_EQ(chosen({&everyone}, snapshot()), "e1");

  Json calm = snapshot();
  // With no mobs the character is not fighting, so no rule qualifies.
  calm["mobs"] = Json::array();
  EXPECT_EQ(chosen({&everyone, &own}, calm), "none");
  Json busy = snapshot();
  // An action that is not ready also blocks every choice.
  busy["status"]["actionReady"] = false;
  EXPECT_EQ(chosen({&everyone, &own}, busy), "none");
  Json channelling = snapshot();
  // So do channel rounds still running on a mage.
  channelling["status"]["mage"] = {{"channelRounds", 2}};
  EXPECT_EQ(chosen({&everyone, &own}, channelling), "none");
}

TEST(AutopilotChoice, PauseBelowStopsTheSearchAtTheFirstProfileThatHasRules) {
  Json s = snapshot();
  // Health 20%: below Everyone's pauseBelow of 25 but above the monk profile's 10.
  s["vitals"]["hp"] = 20;
  const Profile everyone = profile("everyone", Json::array({rule("e1", "bash")}), 25);
  const Profile emptyOwn = profile("monk", Json::array(), 10);
  // The monk profile has no rules, so Everyone's pause of 25 is the one that applies and nothing
  // is chosen.
  EXPECT_EQ(chosen({&everyone, &emptyOwn}, s), "none");
  const Profile own = profile("monk", Json::array({rule("m1", "kick", Json::array({cond("mana-above", 90)}))}), 10);
  EXPECT_EQ(chosen({&everyone, &own}, s), "none");  // own tried, Everyone holds
  const Profile ownFits = profile("monk", Json::array({rule("m1", "kick")}), 10);
  // A qualifying monk rule is picked before the search reaches Everyone's threshold.
  EXPECT_EQ(chosen({&everyone, &ownFits}, s), "m1");
}

TEST(AutopilotChoice, GroupsAndTheirSelection) {
  const Profile own = profile("monk", Json::array({rule("burst", "kick", Json::array(), {{"group", "Burst"}}),
                                                   rule("ice", "chill", Json::array(), {{"group", " ice "}}),
                                                   rule("any", "punch")}));
  // Without a group only the ungrouped rule can qualify; grouped rules are skipped.
  EXPECT_EQ(chosen({&own}, snapshot()), "any");
  // Group names match without case and surrounding spaces, so "Ice" selects the rule grouped " ice
  // ".
  EXPECT_EQ(chosen({&own}, snapshot(), "Ice"), "ice");
  EXPECT_EQ(chosen({&own}, snapshot(), "burst"), "burst");
  const Profile more = profile("everyone", Json::array({rule("x", "a", Json::array(), {{"group", "ICE"}}),
                                                       rule("y", "b", Json::array(), {{"group", "off"}})}));
  // " ice " and "ICE" give a single entry, spelled ICE here, and the group named "off" is not
  // listed.
  EXPECT_EQ(groupsOf({&own, &more}), (std::vector<std::string>{"Burst", "ICE"}));
}

TEST(AutopilotChoice, MagePreferenceEvaluatesAsIfAttuned) {
  Json s = snapshot();
  s["status"]["class"] = "Mage";
  s["status"]["mage"] = {{"attunement", "ice"}, {"known", {"fire bolt"}}};
  Profile mage = profile("mine", Json::array({rule("f", "cast 'fire bolt'", Json::array({cond("mage-school-is", "fire")}))}));
  // Attuned to ice, the fire-school condition fails.
  EXPECT_EQ(chosen({&mage}, s), "none");
  // A fixed preference of fire makes conditions read as if the character were attuned to fire.
  mage.magePreference = "fire";
  EXPECT_EQ(chosen({&mage}, s), "f");
  mage.magePreference = "auto";
  s["status"]["mage"]["attunement"] = "";
  EXPECT_EQ(chosen({&mage}, s), "f");  // no attunement: the first school it knows a spell of
}

TEST(AutopilotChoice, MageStarterRulesNeedTheirOwnMarks) {
  Json s = snapshot();
  s["status"]["class"] = "Mage";
  s["status"]["mage"] = {{"attunement", "fire"}, {"known", {"fireball", "fire bolt"}}, {"costs", {{"fireball", 5}, {"fire bolt", 5}}}};
  Profile mage = profile("mage", mageStarterRules());
  // Every starter rule is enabled, so the choice depends only on its conditions.
  for (Json& r : mage.autopilot) r["enabled"] = true;
  s["mobs"][0]["mage_effects"] = Json::array({{{"school", "fire"}, {"mine", false}}});
  EXPECT_EQ(chosen({&mage}, s), "mg-bolt");  // someone else's fire mark: its own is missing
  s["mobs"][0]["mage_effects"] = Json::array({{{"school", "fire"}, {"mine", true}}});
  // With its own fire mark on the target, the fireball rule qualifies in the bolt rule's place.
  EXPECT_EQ(chosen({&mage}, s), "mg-fireball");
}

TEST(AutopilotTargets, FillsTheNamesOrRefusesToAim) {
  const Json snap = snapshot();
  const GameState state = readState(snap);
  // Allies by health: Orin 30 %, Lia 90 %, Vex 60 % (vitals) -> Orin, Vex, Lia.
  const auto aim = [&](const std::string& command, Json when = Json::array()) { return aimCommand(command, state, when); };
  // A command without $-targets passes through unchanged; the target names match without case, as
  // $WEAKEST shows.
  EXPECT_EQ(aim("kick"), "kick");
  EXPECT_EQ(aim("heal $WEAKEST; guard $tank"), "heal Orin; guard Orin");
  // $attacked names the member a mob is fighting other than the character itself: the shaman
  // fights Orin, while the orc fights vex.
  EXPECT_EQ(aim("rescue $attacked"), "rescue Orin");
  // $matched names the ally that met the health condition: Orin at 30% is below 50.
  EXPECT_EQ(aim("cast 'heal' $matched", Json::array({cond("ally-below", 50)})), "cast 'heal' Orin");
  // When no ally meets the condition, the empty result means nothing is sent.
  EXPECT_EQ(aim("cast 'heal' $matched", Json::array({cond("ally-below", 20)})), "");
  // The first health condition here is the character's own, so $matched becomes Vex at 60%.
  EXPECT_EQ(aim("cast 'heal' $matched", Json::array({cond("level-atleast", 1), cond("health-below", 70)})),
            "cast 'heal' Vex");
  // Only the first health check counts.
  EXPECT_EQ(aim("cast 'heal' $matched", Json::array({cond("health-above", 90), cond("ally-below", 50)})), "");
  // $weakestOther takes the weakest ally other than the matched one. The tank check matches Orin,
  // so Vex at 60% comes next, ahead of Lia at 90%.
  EXPECT_EQ(aim("cast 'heal' $matched;#wait 2.7s;cast 'heal' $weakestOther", Json::array({cond("tank-below", 50)})),
            "cast 'heal' Orin;#wait 2.7s;cast 'heal' Vex");
  EXPECT_EQ(aim("$weakestOther", Json::array({cond("tank-below", 50)})), "Vex");
}

TEST(AutopilotTargets, WithOneInjuredAllyTheSecondHealIsDroppedAndTheWaitKept) {
  Json s = snapshot();
  s["vitals"]["hp"] = 100;
  // Vex and Lia are both at full health, leaving Orin the only injured ally, so $weakestOther
  // finds no one and its step is dropped.
  s["group"]["members"][2]["hp"] = 50;
  const GameState state = readState(s);
  EXPECT_EQ(aimCommand("cast 'heal' $matched;#wait 2.7s;cast 'heal' $weakestOther", state,
                       Json::array({cond("ally-below", 50)})),
            "cast 'heal' Orin;#wait 2.7s");
  // When dropping that step leaves only the wait, the whole command is empty.
  EXPECT_EQ(aimCommand("#wait 1;cast 'heal' $weakestOther", state, Json::array({cond("ally-below", 50)})), "");
}

TEST(AutopilotTargets, NobodyAttackedMeansRescueDoesNotQualify) {
  Json s = snapshot();
  // With the shaman fighting the character itself, no other member is attacked, so $attacked can't
  // be filled and the rescue rule doesn't qualify.
  s["mobs"][1]["fighting"] = "vex";
  const Profile own = profile("monk", Json::array({rule("rescue", "rescue $attacked"), rule("kick", "kick")}));
  EXPECT_EQ(chosen({&own}, s), "kick");
  // In the unchanged snapshot the shaman fights Orin, so rescue wins as the first rule.
  EXPECT_EQ(chosen({&own}, snapshot()), "rescue");
  // A friendly pet fighting a member does not make it attacked.
  s["mobs"][1]["fighting"] = "Lia";
  s["mobs"][1]["friendly_pet"] = true;
  EXPECT_EQ(chosen({&own}, s), "kick");
}

TEST(AutopilotRules, DelayUsabilityAndSummaries) {
  // A zero or non-numeric delay falls back to 2.7, 0.2 is raised to 0.5, and 4.1 is kept.
  EXPECT_EQ(everyOf(Json{{"every", 0}}), 2.7);
  EXPECT_EQ(everyOf(Json{{"every", "x"}}), 2.7);
  EXPECT_EQ(everyOf(Json{{"every", 0.2}}), 0.5);
  EXPECT_EQ(everyOf(Json{{"every", 4.1}}), 4.1);
  EXPECT_TRUE(usable(rule("a", "kick", Json::array({cond("level-atleast", 0)}))));
  // usable accepts level 0 but rejects a negative level, a blank ready name, a delay of 0.4 (which
  // everyOf would raise) and a disabled rule.
  EXPECT_FALSE(usable(rule("a", "kick", Json::array({cond("level-atleast", -1)}))));
  EXPECT_FALSE(usable(rule("a", "kick", Json::array({cond("ready", " ")}))));
  EXPECT_FALSE(usable(rule("a", "kick", Json::array(), {{"every", 0.4}})));
  EXPECT_FALSE(usable(rule("a", "kick", Json::array(), {{"enabled", false}})));
  // With no conditions the summary is "Always, while fighting."; conditions are joined with "and",
  // and 30.5 keeps its decimal.
  EXPECT_EQ(summaryOfRule(rule("a", "kick")), "Always, while fighting.");
  EXPECT_EQ(summaryOfRule(rule("a", "kick", Json::array({cond("target-named", "orc"), cond("mana-above", 30.5),
                                                         cond("i-am-tank", 1)}))),
            "When my target's name contains \"orc\" and my mana is above 30.5% and I am the designated group tank.");
  EXPECT_EQ(labelOf("ally-attacked"), "enemies attacking someone else in my group: at least");
}

}  // namespace
}  // namespace kestrel::automation::autopilot
