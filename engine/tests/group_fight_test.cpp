// A group fighting together over the JSON interface: what the party and
// room frames read (Group members with their buff timers, Room.Mobs with
// players, creatures and pets), heals every member hears, shared experience
// and coins, and pets whose hits name their owner.
#include <gtest/gtest.h>

#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

using nlohmann::json;

// Runs group play end to end over the JSON interface, each test on its own engine whose config()
// sets the starting class, level, round length and rounds per game hour. Characters log in through
// enter(), formGroup() makes Birch follow Alder and join the group, and walk() moves a leader and
// waits until each follower and then the leader report the target room. Tests then pick events
// with event() or their own predicates and read Group members or Room.Mobs occupants by name with
// member() and occupant(). The round length decides what can happen: 10 or 20 ms rounds let fights
// and buffs run out, while 60000 ms rounds hold the state a command left.
json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

bool isEvent(const json& m, std::string_view package) {
  // value() falls back to an empty string, so a message without type or package does not match and
  // does not throw.
  return m.value("type", "") == "event" && m.value("package", "") == package;
}

std::function<bool(const json&)> event(std::string package) {
  return [package](const json& m) { return isEvent(m, package); };
}

void enter(WsClient& ws, std::string_view name) {
  ws.nextPrompt("By what name");
  ws.send(input(name));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
  // The prompt is matched on "hp " alone, because its numbers depend on class and level.
  ws.nextPrompt("hp ");
}

// Birch follows Alder and joins its group; both have seen the Group package.
void formGroup(WsClient& alder, WsClient& birch) {
  birch.send(input("follow alder"));
  birch.nextText("You now follow Alder.");
  alder.send(input("group birch"));
  // Both sides wait for the Group package, so later reads start after the group exists.
  alder.nextWhere(event("Group"));
  birch.nextWhere(event("Group"));
}

void walk(WsClient& leader, std::initializer_list<WsClient*> followers, std::string_view direction, int room) {
  leader.send(input(direction));
  // Followers are read first, then the leader, each waiting for Room.Info of the given room and
  // skipping any other room on the way.
  for (WsClient* ws : followers)
    ws->nextWhere([room](const json& m) { return isEvent(m, "Room.Info") && m["data"]["num"] == room; });
  leader.nextWhere([room](const json& m) { return isEvent(m, "Room.Info") && m["data"]["num"] == room; });
}

// A null json means no member has that name, which the is_null() checks below rely on.
json member(const json& group, std::string_view name) {
  for (const json& m : group["members"])
    if (m["name"] == name) return m;
  return json();
}

// Works the same way on a Room.Mobs list, which is an array of occupants.
json occupant(const json& mobs, std::string_view name) {
  for (const json& m : mobs)
    if (m["name"] == name) return m;
  return json();
}

std::function<void(EngineConfig&)> config(std::string cls, int level, int roundMillis, int hourRounds = 0) {
  // Captures by value, so the returned function keeps its own copies after config() returns.
  return [=](EngineConfig& c) {
    c.defaultClass = cls;
    c.startLevel = level;
    c.roundMillis = roundMillis;
    c.affectHourRounds = hourRounds;
  };
}

TEST(GroupFight, AMembersBuffCountsDownInTheGroupPackageAndFades) {
  // Two rounds a game hour: the cleric's two-hour bless lasts four rounds.
  EngineHarness engine(config("Cleric", 5, 20, 2));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  WsClient birch(engine.apiPort());
  enter(birch, "Birch");
  formGroup(alder, birch);

  alder.send(input("cast 'bless' birch"));
  birch.nextText("Alder surrounds you with bless.");
  const auto birchBless = [](const json& m) {
    // Waits for the Group update in which Birch's affects are exactly bless, skipping earlier
    // Group updates.
    return isEvent(m, "Group") && member(m["data"], "Birch")["affects"] == json::array({"bless"});
  };
  const json group = alder.nextWhere(birchBless)["data"];
  EXPECT_EQ(member(group, "Alder")["affects"], json::array());
  const json birchInGroup = member(group, "Birch");
  // affectTimers gives hours and seconds for each affect; bless starts at 2 hours with nothing
  // expiring yet.
  ASSERT_EQ(birchInGroup["affectTimers"].size(), 1u);
  EXPECT_EQ(birchInGroup["affectTimers"][0]["name"], "bless");
  EXPECT_EQ(birchInGroup["affectTimers"][0]["hours"], 2);
  EXPECT_GE(birchInGroup["affectTimers"][0]["seconds"], 0);
  EXPECT_EQ(birchInGroup["expiring"], json::array());
  EXPECT_EQ(birchInGroup["here"], true);

  // In its last hour the bless is expiring, then it wears off for everyone.
  const json last = alder.nextWhere([](const json& m) {
    return isEvent(m, "Group") && member(m["data"], "Birch")["expiring"] == json::array({"bless"});
  });
  EXPECT_EQ(member(last["data"], "Birch")["affectTimers"][0]["hours"], 1);
  // When it wears off, Birch sees the text and an empty affect list, and Alder gets a Group update
  // with no affects for Birch.
  birch.nextText("The warm light around you fades.");
  EXPECT_EQ(birch.nextWhere(event("Char.Affects"))["data"], json::array());
  alder.nextWhere([](const json& m) {
    return isEvent(m, "Group") && member(m["data"], "Birch")["affects"] == json::array();
  });
}

TEST(GroupFight, OneInputLineSendsTheGroupOnceWhateverChangedInIt) {
  EngineHarness engine(config("Cleric", 5, 60000));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  WsClient birch(engine.apiPort());
  enter(birch, "Birch");
  formGroup(alder, birch);
  // The prompt left by formGroup is read off first, so the count starts with the cast's own
  // output.
  alder.nextPrompt("hp ");
  // The caster's mana and the target's affects both change.
  alder.send(input("cast 'armor' birch"));
  int groups = 0;
  // Counts Group events from the cast until the next prompt or null; the caster's mana and the
  // target's affects changing together must still produce one.
  for (json m = alder.next(); !m.is_null() && m["type"] != "prompt"; m = alder.next()) groups += isEvent(m, "Group");
  EXPECT_EQ(groups, 1);
}

TEST(GroupFight, AHealReachesEveryMemberInTheRoomAsOneEvent) {
  EngineHarness engine(config("Cleric", 5, 10));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  WsClient birch(engine.apiPort());
  enter(birch, "Birch");
  formGroup(alder, birch);
  walk(alder, {&birch}, "west", 3010);
  // Birch takes the dog's bites, then the cleric heals them.
  birch.send(input("kill dog"));
  // With 10 ms rounds the fight ends quickly and leaves Birch hurt.
  birch.nextText("is DEAD!!");
  alder.send(input("cast 'heal' birch"));
  // Caster and target both receive the heal as a Combat.Event, and the two copies must be
  // identical.
  const json seen[] = {alder.nextWhere([](const json& m) { return isEvent(m, "Combat.Event") && m["data"]["kind"] == "heal"; }),
                       birch.nextWhere([](const json& m) { return isEvent(m, "Combat.Event") && m["data"]["kind"] == "heal"; })};
  for (const json& m : seen) {
    const json& heal = m["data"];
    EXPECT_EQ(heal["source"], "Alder");
    EXPECT_EQ(heal["target"], "Birch");
    EXPECT_EQ(heal["ability"], "heal");
    EXPECT_EQ(heal["source_npc"], false);
    EXPECT_EQ(heal["target_npc"], false);
    EXPECT_GT(heal["amount"].get<int>(), 0) << "the dog bit Birch at least once";
  }
  EXPECT_EQ(seen[0]["data"], seen[1]["data"]);
}

TEST(GroupFight, TheGroupInTheRoomSharesExperienceAndCoinsOfAKill) {
  EngineHarness engine(config("Thief", 5, 10));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  WsClient birch(engine.apiPort());
  enter(birch, "Birch");
  formGroup(alder, birch);
  walk(alder, {&birch}, "west", 3010);
  alder.send(input("kill dog"));
  // The stray dog: 22 experience and 3 coins, the odd coin to the killer.
  struct Share {
    WsClient* ws;
    int experience = 0;
    int gold = 0;
  } shares[] = {{&alder}, {&birch}};
  // Each member reads its own experience and gold events: 22 experience splits evenly as 11 and
  // 11, while 3 coins give 1 each with the remaining coin to Alder, hence 2 and 1.
  for (Share& s : shares) {
    s.experience = s.ws->nextWhere([](const json& m) {
      return isEvent(m, "Progress.Event") && m["data"]["kind"] == "experience";
    })["data"]["amount"];
    const json gold =
        s.ws->nextWhere([](const json& m) { return isEvent(m, "Progress.Event") && m["data"]["kind"] == "gold"; })["data"];
    EXPECT_EQ(gold["source"], "a stray dog");
    s.gold = gold["amount"];
  }
  EXPECT_EQ(shares[0].experience, 11);
  EXPECT_EQ(shares[1].experience, 11);
  EXPECT_EQ(shares[0].gold, 2);
  EXPECT_EQ(shares[1].gold, 1);
}

TEST(GroupFight, AFamiliarsHitsNameItsOwnerAndTheFramesListIt) {
  EngineHarness engine(config("Magic User", 5, 60000));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  WsClient birch(engine.apiPort());
  enter(birch, "Birch");
  WsClient cara(engine.apiPort());
  enter(cara, "Cara");
  formGroup(alder, birch);
  alder.send(input("cast 'summon familiar'"));
  alder.nextText("You call a shimmering familiar to your side.");

  // In the room: friendly to its owner and the owner's group, not to others.
  const struct {
    WsClient* viewer;
    bool friendly;
  } views[] = {{&alder, true}, {&birch, true}, {&cara, false}};
  // Each viewer waits for a Room.Mobs listing the familiar; friendly_pet and grouped are true for
  // Alder and Birch and false for Cara.
  for (const auto& v : views) {
    const json mobs = v.viewer->nextWhere([](const json& m) {
      return isEvent(m, "Room.Mobs") && !occupant(m["data"], "a shimmering familiar").is_null();
    })["data"];
    const json entry = occupant(mobs, "a shimmering familiar");
    EXPECT_EQ(entry["pet"], true);
    EXPECT_EQ(entry["owner"], "Alder");
    EXPECT_EQ(entry["target"], "familiar");
    EXPECT_EQ(entry["friendly_pet"], v.friendly);
    EXPECT_EQ(entry["grouped"], v.friendly) << "listed in the group package of those it is friendly to";
  }

  // In the group, the familiar follows its owner as a non-player pet (the
  // group goes out with the prompt, after the room).
  const json pet = member(birch.nextWhere([](const json& m) {
    return isEvent(m, "Group") && !member(m["data"], "a shimmering familiar").is_null();
  })["data"], "a shimmering familiar");
  EXPECT_EQ(pet["npc"], true);
  EXPECT_EQ(pet["pet"], true);
  EXPECT_EQ(pet["owner"], "Alder");
  EXPECT_EQ(pet["here"], true);
}

TEST(GroupFight, PetHitsInAFightCarryTheOwner) {
  EngineHarness engine(config("Magic User", 5, 10));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  alder.send(input("cast 'summon familiar'"));
  alder.nextText("You call a shimmering familiar to your side.");
  alder.send(input("west"));
  alder.nextWhere([](const json& m) { return isEvent(m, "Room.Info") && m["data"]["num"] == 3010; });
  // The familiar is expected to come along west: its hit on the dog is awaited below.
  alder.send(input("kill dog"));
  // Waits for the familiar's hit, which carries Alder as owner, a non-player source and the claw
  // ability.
  const json hit = alder.nextWhere([](const json& m) {
    return isEvent(m, "Combat.Event") && m["data"]["source"] == "a shimmering familiar";
  })["data"];
  EXPECT_EQ(hit["kind"], "damage");
  EXPECT_EQ(hit["owner"], "Alder");
  EXPECT_EQ(hit["source_npc"], true);
  EXPECT_EQ(hit["target"], "a stray dog");
  EXPECT_EQ(hit["ability"], "claw");
}

TEST(GroupFight, RoomMobsListGroupedPlayersStrangersAndTheCreatureTheGroupFights) {
  EngineHarness engine(config("Thief", 5, 60000));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  WsClient birch(engine.apiPort());
  enter(birch, "Birch");
  WsClient cara(engine.apiPort());
  enter(cara, "Cara");
  formGroup(alder, birch);
  walk(alder, {&birch}, "west", 3010);
  // Cara walks west alone, so she shares the room but not the group.
  cara.send(input("west"));
  cara.nextWhere(event("Room.Info"));
  alder.send(input("kill dog"));
  // Waits for a Room.Mobs sent after the fight began that also lists Cara, so all three entries
  // are present.
  const json mobs = birch.nextWhere([](const json& m) {
    return isEvent(m, "Room.Mobs") && occupant(m["data"], "a stray dog").contains("fighting") &&
           !occupant(m["data"], "Cara").is_null();
  })["data"];
  EXPECT_TRUE(occupant(mobs, "Birch").is_null()) << "the viewer is not listed";
  const struct {
    const char* name;
    json expected;
  } cases[] = {
      {"Alder", {{"npc", false}, {"grouped", true}, {"fighting", "a stray dog"}, {"target", "alder"}, {"band", 6}}},
      {"Cara", {{"npc", false}, {"grouped", false}, {"hp_pct", 100}}},
      {"a stray dog",
       {{"npc", true}, {"target", "dog"}, {"fighting", "Alder"}, {"vs_group", true}, {"is_target", false}, {"level", 1}}},
  };
  for (const auto& c : cases) {
    const json entry = occupant(mobs, c.name);
    ASSERT_FALSE(entry.is_null()) << c.name;
    // Only the listed keys are compared, so entries may carry more; the dog shows vs_group true
    // because it fights Birch's group, and is_target false because Birch did not attack it.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(entry[key], value) << c.name << " " << key;
  }
  // Cara, outside the group, sees the same creature fighting someone else's group.
  const json caraView = cara.nextWhere([](const json& m) {
    return isEvent(m, "Room.Mobs") && occupant(m["data"], "a stray dog").contains("fighting");
  })["data"];
  // For Cara the same dog shows vs_group false, and Alder shows as not grouped.
  EXPECT_EQ(occupant(caraView, "a stray dog")["vs_group"], false);
  EXPECT_EQ(occupant(caraView, "Alder")["grouped"], false);
}

TEST(GroupFight, ASlainCreatureComesBackForTheNextFight) {
  EngineHarness engine(config("Thief", 5, 10));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  walk(alder, {}, "west", 3010);
  alder.send(input("kill dog"));
  // After dying, the dog arrives in the room again and can be attacked anew.
  alder.nextText("A stray dog is DEAD!!");
  alder.nextText("A stray dog arrives.");
  alder.send(input("kill dog"));
  alder.nextText("You attack a stray dog!");
}

TEST(GroupFight, AGroupMeetsTheRatKingTwoStepsFromTheSquare) {
  EngineHarness engine(config("Thief", 5, 60000));
  WsClient alder(engine.apiPort());
  enter(alder, "Alder");
  walk(alder, {}, "west", 3010);
  // Two steps west, through 3010 to 3012, reach the rat king, level 5 and at full health.
  walk(alder, {}, "west", 3012);
  const json mobs = alder.nextWhere(event("Room.Mobs"))["data"];
  const json king = occupant(mobs, "the rat king of the old well");
  EXPECT_EQ(king["target"], "rat");
  EXPECT_EQ(king["hp_pct"], 100);
  EXPECT_EQ(king["level"], 5);
}

}  // namespace
}  // namespace kestrel::engine::testing
