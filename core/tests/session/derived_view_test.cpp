/*
 * Checks derivedView, which turns a raw session snapshot into display pieces: a combat flag,
 * vitals as percentages, the marked target with its health-band word and width, and affects with
 * remaining-time labels. Each test builds a small Json snapshot and compares the view with literal
 * values or with the helpers derivedView shares.
 */
#include "kestrel/session/derived_view.h"

#include <gtest/gtest.h>

#include "kestrel/session/game_state.h"

namespace kestrel::session {
namespace {

// A fixed current time, so expiry times can be written relative to it.
constexpr double kNow = 1'700'000'000'000.0;

TEST(DerivedView, EmptySnapshotHasNoVitalsTargetOrAffects) {
  EXPECT_EQ(derivedView(Json::object(), kNow),
            (Json{{"inCombat", false}, {"vitals", Json::object()}, {"target", nullptr}, {"affects", Json::array()}}));
}

TEST(DerivedView, VitalsBecomeClampedRoundedPercentages) {
  const Json snap{{"vitals", {{"hp", 7}, {"maxhp", 21}, {"mana", 120}, {"maxmana", 100}, {"mv", -5},
                              {"maxmv", 80}, {"maxmana_extra", 1}}}};
  // hp 7 of 21 is 33.3, rounded to 33. Mana 120 of 100 is clamped to 100 and mv -5 of 80 to 0. The
  // unrelated maxmana_extra key is ignored.
  const Json vitals = derivedView(snap, kNow).at("vitals");
  EXPECT_EQ(vitals.at("hp"), (Json{{"value", 7}, {"max", 21}, {"percent", 33}}));
  EXPECT_EQ(vitals.at("mana").at("percent"), 100);
  EXPECT_EQ(vitals.at("mv").at("percent"), 0);

  // A zero maximum reads as full; a missing or non-numeric figure leaves the vital out.
  const Json odd = derivedView(Json{{"vitals", {{"hp", 0}, {"maxhp", 0}, {"mana", "x"}, {"maxmana", 5}, {"mv", 3}}}},
                               kNow)
                       .at("vitals");
  // hp 0 of 0 reads as 100. Mana is dropped because its value is a string, and mv because it has
  // no maxmv.
  EXPECT_EQ(odd.at("hp").at("percent"), 100);
  EXPECT_FALSE(odd.contains("mana"));
  EXPECT_FALSE(odd.contains("mv"));
}

TEST(DerivedView, TheTargetIsTheOccupantMarkedAsSuch) {
  const Json snap{{"mobs",
                   {{{"name", "a crow"}, {"band", 6}},
                    {{"name", "a stray dog"}, {"is_target", true}, {"band", 2}},
                    {{"name", "a rat"}, {"is_target", true}, {"hp_pct", 90}}}}};
  // Two occupants carry is_target and the earlier one, the dog, is chosen. The rat's hp_pct never
  // comes into play.
  const Json view = derivedView(snap, kNow);
  EXPECT_TRUE(view.at("inCombat"));
  const Json& target = view.at("target");
  EXPECT_EQ(target.at("name"), "a stray dog");
  EXPECT_EQ(target.at("band"), 2);
  EXPECT_EQ(target.at("percent"), 33);
  EXPECT_EQ(target.at("word"), healthBandWord(2));
  EXPECT_EQ(target.at("width"), healthBandWidth(2));
}

TEST(DerivedView, AffectsCarryTheirRemainingTime) {
  const Json snap{{"affects",
                   {{{"name", "bless"}, {"hours", 0}},
                    {{"name", "armor"}, {"expiresAtMs", kNow + 45'000}},
                    {{"name", ""}, {"hours", 2}}}}};
  // bless with zero hours gets the infinity label and is not soon. The nameless third affect is
  // dropped, so two remain.
  const Json affects = derivedView(snap, kNow).at("affects");
  ASSERT_EQ(affects.size(), 2u);
  EXPECT_EQ(affects[0], (Json{{"name", "bless"}, {"label", "\u221e"}, {"soon", false}}));
  EXPECT_EQ(affects[1].at("name"), "armor");
  EXPECT_EQ(affects[1].at("label"), remainingTime(snap.at("affects"), "armor", kNow)->label);
}

}  // namespace
}  // namespace kestrel::session
