// The combat meters: fights and their boundaries, hits reported by several windows,
// pets, experience, the rows the views draw, and the gold counter.
#include "kestrel/app/combat_meters.h"

#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::FakeHost;

// Builds a player's damage event against a creature. The source is not an NPC and the target is.
// "killed" is false unless a caller overrides it, and the ability is "slash" unless one is given.
Json hit(const std::string& source, const std::string& target, double amount, const std::string& ability = "slash") {
  return Json{{"kind", "damage"}, {"source", source},   {"target", target},  {"ability", ability},
              {"amount", amount}, {"source_npc", false}, {"target_npc", true}, {"killed", false}};
}

// Builds the reverse event, a creature hitting a player. It carries no "killed" field, and the
// Taken meter files it under the player.
Json bite(const std::string& mob, const std::string& player, double amount) {
  return Json{{"kind", "damage"}, {"source", mob},     {"target", player},     {"ability", "bite"},
              {"amount", amount}, {"source_npc", true}, {"target_npc", false}};
}

// Returns the total of the row with the given name. It returns -1 when no row has that name, which
// lets tests check absence, such as "Last fight" before any fight ended or the session after a
// reset.
double totalOf(const Json& doc, const std::string& name) {
  for (const Json& row : doc.at("rows")) {
    if (row.at("name") == name) return row.at("total").get<double>();
  }
  return -1;
}

// Base time in milliseconds. Each test adds exact offsets to it, so gaps such as 9000 and 9001
// land precisely on either side of a boundary.
constexpr double T0 = 1'000'000;

TEST(CombatMeters, AFightEndsAfterNineQuietSecondsAndBecomesTheLastFight) {
  struct Case {
    const char* name;
    double gapMs;        // after the first hit, before the second
    double current;      // Ann's damage in "This fight" after the second hit
    double last;         // ... in "Last fight" (-1: none)
  };
  // With a 9000 ms gap, both hits share one fight: 10+20 = 30 and no last fight, so totalOf gives
  // -1. With 9001 ms, the second hit opens a new fight holding 20, and the first fight's 10 moves
  // to Last. The session sums 30 either way.
  const Case cases[] = {
      {"within nine seconds: one fight", 9000, 30, -1},
      {"past nine seconds: a new fight", 9001, 20, 10},
  };
  for (const Case& c : cases) {
    CombatMeters m;
    m.record("s1", hit("Ann", "a rat", 10), T0);
    m.record("s1", hit("Ann", "a rat", 20), T0 + c.gapMs);
    const double now = T0 + c.gapMs;
    EXPECT_EQ(totalOf(m.rows(MeterKind::Damage, SegmentChoice::Current, now), "Ann"), c.current) << c.name;
    EXPECT_EQ(totalOf(m.rows(MeterKind::Damage, SegmentChoice::Last, now), "Ann"), c.last) << c.name;
    EXPECT_EQ(totalOf(m.rows(MeterKind::Damage, SegmentChoice::Session, now), "Ann"), 30) << c.name;
  }
}

TEST(CombatMeters, AWindowStillInCombatKeepsTheFightGoing) {
  CombatMeters m;
  // Marking s1 as in combat before any hit means the 20-second pause, well past the nine seconds
  // of the first test, does not split the fight.
  m.setCombatState("s1", true);
  m.record("s1", hit("Ann", "a troll", 10), T0);
  m.record("s1", hit("Ann", "a troll", 10), T0 + 20'000);  // a long pause, but still fighting
  EXPECT_EQ(totalOf(m.rows(MeterKind::Damage, SegmentChoice::Current, T0 + 20'000), "Ann"), 20);
  // At 60 s after the first hit and 40 s after the last, the fight is still live because s1 still
  // reports combat.
  EXPECT_TRUE(m.rows(MeterKind::Damage, SegmentChoice::Current, T0 + 60'000).at("live"));
  // Leaving combat ends the fight at once: "This fight" shows it as the last one, ended.
  m.setCombatState("s1", false);
  EXPECT_FALSE(m.current());
  ASSERT_TRUE(m.last());
  // Asked for Current after the fight ended, the document shows the last fight. Its duration of
  // 20s runs from the first hit to the last, not to the query time of 60 s.
  const Json doc = m.rows(MeterKind::Damage, SegmentChoice::Current, T0 + 60'000);
  EXPECT_EQ(totalOf(doc, "Ann"), 20);
  EXPECT_FALSE(doc.at("live"));
  EXPECT_EQ(doc.at("summary"), "20 total \xC2\xB7 20s \xC2\xB7 ended");
}

TEST(CombatMeters, HitsOfAWindowOutOfCombatCountOnlyForTheSession) {
  CombatMeters m;
  // A window known to be out of combat puts its hits into the session totals but opens no fight.
  m.setCombatState("s1", false);
  m.record("s1", hit("Ann", "a dummy", 15), T0);
  EXPECT_FALSE(m.current());
  EXPECT_TRUE(m.rows(MeterKind::Damage, SegmentChoice::Current, T0).at("rows").empty());
  EXPECT_EQ(totalOf(m.rows(MeterKind::Damage, SegmentChoice::Session, T0), "Ann"), 15);
  // An unknown state (another window) does start a fight.
  m.record("s2", hit("Bob", "a dummy", 5), T0 + 100);
  // s2 never reported a combat state, so its hit opened a fight as in the first test.
  EXPECT_EQ(totalOf(m.rows(MeterKind::Damage, SegmentChoice::Current, T0 + 100), "Bob"), 5);
}

TEST(CombatMeters, AHitReportedByTwoWindowsCountsOnceWithinFourHundredMilliseconds) {
  struct Case {
    double gapMs;
    const char* secondWindow;
    double total;
  };
  // Each case is a gap and the window of the second report. When s2 repeats the same 40 within 200
  // or 399 ms, it counts once, for a total of 40. At 600 ms, or when s1 itself reports twice, both
  // count, for 80.
  for (const Case c : {Case{200, "s2", 40}, Case{399, "s2", 40}, Case{600, "s2", 80}, Case{200, "s1", 80}}) {
    CombatMeters m;
    m.record("s1", hit("Ann", "a rat", 40), T0);
    m.record(c.secondWindow, hit("Ann", "a rat", 40), T0 + c.gapMs);
    // The query time is after both hits, so the gap alone decides the total.
    EXPECT_EQ(totalOf(m.rows(MeterKind::Damage, SegmentChoice::Session, T0 + 1000), "Ann"), c.total)
        << c.gapMs << " " << c.secondWindow;
  }
}

TEST(CombatMeters, APetsHitCountsForItsOwnerAndAsPets) {
  CombatMeters m;
  // A creature with an owner: its 50 counts toward Ann's row (50+30 = 80) and separately as pets.
  // Its ability "claw" appears among Ann's abilities.
  Json pet = hit("a wolf", "a rat", 50, "claw");
  pet["source_npc"] = true;
  pet["owner"] = "Ann";
  m.record("s1", pet, T0);
  m.record("s1", hit("Ann", "a rat", 30), T0 + 100);
  m.record("s1", bite("a rat", "Ann", 12), T0 + 200);   // a creature's hit: taken, not damage
  const Json doc = m.rows(MeterKind::Damage, SegmentChoice::Current, T0 + 200);
  // One Damage row only: the wolf gets no row of its own, and the rat's bite is not damage dealt.
  ASSERT_EQ(doc.at("rows").size(), 1u);
  const Json& ann = doc.at("rows")[0];
  EXPECT_EQ(ann.at("total"), 80);
  EXPECT_EQ(ann.at("pets"), 50);
  EXPECT_EQ(ann.at("petsText"), "pets 50");
  EXPECT_EQ(ann.at("abilities")[0].at("name"), "claw");
  // The ability text is the amount and the number of hits, here 50 from one hit.
  EXPECT_EQ(ann.at("abilities")[0].at("text"), "50 in 1");
  const Json taken = m.rows(MeterKind::Taken, SegmentChoice::Current, T0 + 200);
  ASSERT_EQ(taken.at("rows").size(), 1u);
  EXPECT_EQ(taken.at("rows")[0].at("name"), "Ann");
  // On the Taken meter, the ability name is prefixed with the attacker, giving "a rat: bite".
  EXPECT_EQ(taken.at("rows")[0].at("abilities")[0].at("name"), "a rat: bite");
}

TEST(CombatMeters, HealsKillsAndTheRowsTexts) {
  CombatMeters m;
  // Ann deals 12000 at T0 and Bob deals 4000 at T0+4000. The fight spans 4 s and totals 16000.
  // Ann's share is 12000/16000 = 75%, and her rate is 12000/4 = 3000/s.
  m.record("s1", hit("Ann", "an ogre", 12'000, "smash"), T0);
  Json killing = hit("Bob", "an ogre", 4000, "stab");
  killing["killed"] = true;
  m.record("s1", killing, T0 + 4000);
  m.record("s1", Json{{"kind", "heal"}, {"source", "Cyd"}, {"target", "Ann"}, {"ability", "cure"}, {"amount", 25}}, T0 + 4000);
  const Json doc = m.rows(MeterKind::Damage, SegmentChoice::Current, T0 + 4000);
  ASSERT_EQ(doc.at("rows").size(), 2u);
  EXPECT_EQ(doc.at("rows")[0].at("name"), "Ann");
  EXPECT_EQ(doc.at("rows")[0].at("text"), "12.0k \xC2\xB7 75% \xC2\xB7 3000/s");
  // Widths are relative to the top row: Ann is 100 and Bob is 4000*100/12000, about 33.3.
  EXPECT_EQ(doc.at("rows")[0].at("width"), 100);
  EXPECT_EQ(doc.at("rows")[1].at("width"), 4000.0 * 100 / 12000);
  EXPECT_EQ(doc.at("rows")[1].at("biggestText"), "biggest 4000");
  EXPECT_EQ(doc.at("seconds"), 4);
  // The killed flag on Bob's hit counts as one kill in both the field and the summary.
  EXPECT_EQ(doc.at("kills"), 1);
  EXPECT_EQ(doc.at("summary"), "16.0k total \xC2\xB7 4s \xC2\xB7 1 kill \xC2\xB7 fighting");
  // "empty" is null while the segment has rows; otherwise it holds a message, as the next checks
  // show.
  EXPECT_EQ(doc.at("empty"), nullptr);
  EXPECT_EQ(totalOf(m.rows(MeterKind::Healing, SegmentChoice::Current, T0 + 4000), "Cyd"), 25);
  EXPECT_EQ(m.rows(MeterKind::Healing, SegmentChoice::Last, T0).at("empty"), "No earlier fight yet.");
  // The session already holds Cyd's heal, so there is no empty message even when asked at T0.
  EXPECT_EQ(m.rows(MeterKind::Healing, SegmentChoice::Session, T0).at("empty"), nullptr);
  // After reset, the session shows its message for nothing measured.
  m.reset();
  EXPECT_EQ(m.rows(MeterKind::Damage, SegmentChoice::Session, T0).at("empty"),
            "Nothing measured yet. Numbers appear when your group fights.");
}

TEST(CombatMeters, ExperiencePerHourAndNegativeExperienceAsLosses) {
  CombatMeters m;
  // Experience goes through progress with the player's name rather than through record.
  const Json gain{{"kind", "experience"}, {"amount", 600}, {"source", "a rat"}};
  const Json loss{{"kind", "experience"}, {"amount", -150}, {"source", "death"}};
  m.progress("s1", "Ann", gain, T0);
  // A zero amount adds to neither the total nor the hits: Ann ends with two hits, the two gains of
  // 600.
  m.progress("s1", "Ann", Json{{"kind", "experience"}, {"amount", 0}, {"source", "x"}}, T0 + 1);
  m.progress("s1", "Ann", loss, T0 + 30'000);
  m.progress("s1", "Ann", gain, T0 + 120'000);  // quiet for 90 s: a new fight
  const Json session = m.rows(MeterKind::Experience, SegmentChoice::Session, T0 + 360'000);
  ASSERT_EQ(session.at("rows").size(), 1u);
  const Json& ann = session.at("rows")[0];
  // The total of 1200 sums only the gains. The -150 goes to losses, and biggestText shows the
  // losses.
  EXPECT_EQ(ann.at("total"), 1200);
  EXPECT_EQ(ann.at("losses"), 150);
  EXPECT_EQ(ann.at("hits"), 2);
  EXPECT_EQ(ann.at("biggestText"), "losses 150");
  EXPECT_EQ(ann.at("rate"), 12'000);  // 1200 over the six minutes since the session started
  EXPECT_EQ(ann.at("text"), "1200 \xC2\xB7 100% \xC2\xB7 12.0k/h");
  // A fight's rate is over the fight, at least one minute: 600 in a moment is 36000 an hour.
  EXPECT_EQ(m.rows(MeterKind::Experience, SegmentChoice::Current, T0 + 120'000).at("rows")[0].at("rate"), 36'000);
  // The loss at T0+30'000 belongs to the first fight. That fight became Last when the gain 90 s
  // later started a new one.
  EXPECT_EQ(m.rows(MeterKind::Experience, SegmentChoice::Last, T0 + 120'000).at("rows")[0].at("losses"), 150);
}

TEST(CombatMeters, MeterNumbers) {
  // Below 10000, values round to whole numbers (2.5 gives 3). The choice of form is made before
  // rounding, so 9999.6 gives "10000" rather than "10.0k". From 10000 up, values show thousands
  // with one decimal and no larger unit, so 1500000 gives "1500.0k".
  const std::pair<double, const char*> cases[] = {{0, "0"}, {9999, "9999"}, {9999.6, "10000"}, {10'000, "10.0k"},
                                                  {12'345, "12.3k"}, {2.5, "3"}, {1'500'000, "1500.0k"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(meterNumber(value), text) << value;
}

TEST(GoldCounter, SumsPositiveGoldPerAccountWithARatePerHour) {
  // Rates are measured from the time passed to the constructor.
  GoldCounter gold(T0);
  gold.add("annacc", 100);
  // Negative amounts are not subtracted, so annacc stays at 100.
  gold.add("annacc", -40);
  gold.add("bobacc", 7);
  EXPECT_EQ(gold.total("annacc"), 100);
  // 100 over half an hour (1,800,000 ms) is 200 an hour.
  EXPECT_EQ(gold.perHour("annacc", T0 + 1800'000), 200);
  // 1000 ms is raised to one minute, so 100 per minute is 6000 an hour.
  EXPECT_EQ(gold.perHour("annacc", T0 + 1000), 6000);  // at least one minute
  EXPECT_EQ(gold.total("nobody"), 0);
}

// Through the core: two windows of one group hear the same fight.
TEST(CombatMetersIntents, WindowsFeedTheMetersAndTheGoldCounter) {
  FakeHost host(false);
  ClientCore core(host, CoreConfig{false, "main", {"ws://live/api/v1/session", "ws://dev/api/v1/session"}});
  // Creates and connects s1 and s2. Each is opened on the fake host's socket of the same index and
  // greeted with a hello before any event.
  for (int i = 0; i < 2; ++i) {
    const std::string id = "s" + std::to_string(i + 1);
    core.intent({{"op", "session.create"}, {"session", id}, {"target", "direct"}});
    core.intent({{"op", "session.connect"}, {"session", id}});
    host.serverOpen(i);
    host.serverMessage(i, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  }
  // Wraps a package name and its data in an event frame sent from the server on the given socket.
  const auto event = [&](int socket, const char* package, const Json& data) {
    host.serverMessage(socket, dumpJson(Json{{"type", "event"}, {"package", package}, {"data", data}}));
  };
  // Only socket 0 names a character and account and reports combat. The gold then lands on annacc
  // and the experience on Ann.
  event(0, "Char.Status", Json{{"name", "Ann"}, {"account", "annacc"}});
  event(0, "Combat.State", Json{{"active", true}});
  event(0, "Combat.Event", hit("Ann", "a rat", 40));
  // The same hit heard on socket 1 at the same moment is counted once, so damage:current stays 40.
  event(1, "Combat.Event", hit("Ann", "a rat", 40));
  event(0, "Progress.Event", Json{{"kind", "gold"}, {"amount", 25}});
  event(0, "Progress.Event", Json{{"kind", "experience"}, {"amount", 90}, {"source", "a rat"}});
  // Counted after one loop turn: six events produce a single meters notice.
  host.advance(0);
  const std::size_t notices = std::count_if(host.emitted.begin(), host.emitted.end(),
                                            [](const Json& e) { return e.at("type") == "meters"; });
  EXPECT_EQ(notices, 1u);  // once per turn of the event loop
  const IntentResult all = core.intent({{"op", "meters.all"}});
  ASSERT_TRUE(all.ok);
  // meters.all returns one rows document per kind and segment, keyed as "kind:segment".
  EXPECT_EQ(all.value.size(), 12u);
  EXPECT_EQ(totalOf(all.value.at("damage:current"), "Ann"), 40);
  EXPECT_EQ(totalOf(all.value.at("experience:session"), "Ann"), 90);
  EXPECT_EQ(core.intent({{"op", "meters.rows"}, {"kind", "damage"}, {"segment", "current"}}).value,
            all.value.at("damage:current"));
  // An unknown kind makes the intent fail.
  EXPECT_FALSE(core.intent({{"op", "meters.rows"}, {"kind", "mana"}, {"segment", "current"}}).ok);
  EXPECT_EQ(core.intent({{"op", "gold.read"}, {"account", "annacc"}}).value.at("total"), 25);
  // Closing the fighting window: nobody fights any more, the fight ends.
  ASSERT_TRUE(core.intent({{"op", "session.remove"}, {"session", "s1"}}).ok);
  EXPECT_FALSE(core.intent({{"op", "meters.rows"}, {"kind", "damage"}, {"segment", "current"}}).value.at("live"));
  ASSERT_TRUE(core.intent({{"op", "meters.reset"}}).ok);
  // After meters.reset, Ann has no session row, so totalOf gives -1.
  EXPECT_EQ(totalOf(core.intent({{"op", "meters.rows"}, {"kind", "damage"}, {"segment", "session"}}).value, "Ann"), -1);
}

}  // namespace
}  // namespace kestrel::app
