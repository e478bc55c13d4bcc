// The frames' pure rules: party rows and buff chips, the automatic caster, click rules and
// actors, room rows, the dock's panels and splitter, and the combat overlay's geometry and
// scrolling numbers.
#include <gtest/gtest.h>

#include "kestrel/app/buff_casters.h"
#include "kestrel/app/combat_overlay.h"
#include "kestrel/app/dock_layout.h"
#include "kestrel/app/frame_clicks.h"
#include "kestrel/app/party_frames.h"
#include "kestrel/settings/frame_settings.h"

namespace kestrel::app {
namespace {

// A fixed clock in milliseconds, copied into every context's nowMs. Expiries below are written as
// offsets from it, such as kNow + 45'000 for 45 s.
constexpr double kNow = 1'700'000'000'000.0;

// A logged-in window snapshot with maxmana fixed at 200. Callers pick only mana, level, class and
// room.
Json character(const std::string& name, const std::string& cls, int level, double mana, int room = 3001) {
  return Json{{"state", "connected"},
              {"passwordPrompt", false},
              {"status", {{"name", name}, {"class", cls}, {"level", level}}},
              {"vitals", {{"hp", 100}, {"maxhp", 100}, {"mana", mana}, {"maxmana", 200}, {"mv", 50}, {"maxmv", 50}}},
              {"room", {{"num", room}, {"name", "Temple Square"}}},
              {"affects", Json::array()},
              {"mobs", Json::array()}};
}

// A group-list entry with 40 of 100 hp and 10 of 50 mana. These are distinct from the window
// defaults, so a test can tell which source a row used.
Json member(const std::string& name, const std::string& cls, int level, bool here = true) {
  return Json{{"name", name},   {"class", cls},  {"level", level}, {"hp", 40},
              {"maxhp", 100},   {"mana", 10},    {"maxmana", 50},  {"here", here},
              {"npc", false},   {"pet", false},  {"affects", Json::array()}};
}

FrameContext contextOf(std::vector<FrameWindow> windows, Json frames = settings::defaultFrameSettings()) {
  FrameContext ctx;
  ctx.windows = std::move(windows);
  // The first window becomes master. An empty list leaves master unset.
  if (!ctx.windows.empty()) ctx.master = ctx.windows.front().id;
  ctx.frames = std::move(frames);
  ctx.nowMs = kNow;
  return ctx;
}

// A master "s1" (Alda, warrior) grouped with Bob (no window) and the given windows.
FrameContext grouped(std::vector<FrameWindow> more, Json bob = member("Bob", "Warrior", 12)) {
  std::vector<FrameWindow> windows{{"s1", character("Alda", "Warrior", 12, 0)}};
  for (auto& w : more) windows.push_back(std::move(w));
  Json members = Json::array({member("Alda", "Warrior", 12), bob});
  for (std::size_t i = 1; i < windows.size(); ++i) {
    const Json* st = findField(windows[i].snapshot, "status");
    if (st) members.push_back(member((*st)["name"], (*st)["class"], (*st)["level"]));
  }
  windows[0].snapshot["group"] = Json{{"leader", "Alda"}, {"tank", "Alda"}, {"members", members}};
  return contextOf(std::move(windows));
}

std::optional<FrameSend> leftChip(const FrameContext& ctx, const std::string& who, const std::string& buff) {
  // A missing member is recorded as a failure and yields nullopt, instead of dereferencing an
  // empty optional.
  const auto m = partyMember(ctx, who);
  EXPECT_TRUE(m.has_value()) << who;
  return m ? chipClick(ctx, *m, buff, "left") : std::nullopt;
}

TEST(FrameCommands, LinesAreTrimmedEmptiesDroppedAndTargetFilledIn) {
  // Each line is trimmed, blank lines are dropped, a trailing \r is removed and every %t is
  // replaced. A semicolon does not split a line.
  EXPECT_EQ(frameCommandLines("  cast 'heal' %t \n\n#wait 2s\r\nsay %t, %t!  ", "Bob"),
            (std::vector<std::string>{"cast 'heal' Bob", "#wait 2s", "say Bob, Bob!"}));
  EXPECT_TRUE(frameCommandLines(" \n ", "Bob").empty());
  EXPECT_EQ(frameCommandLines("kill %t;look", "rat"), (std::vector<std::string>{"kill rat;look"}));
}

// Each case gives Bob the caster s2 and optionally his own window s3. The table shows these rules:
// 5 mana blesses at level 10 but 4 does not; at level 3, armor needs more than 20 mana (30 works);
// a known-skills list must contain the buff in any case; bards use sing; and the buff name is
// trimmed and lower-cased.
TEST(AutomaticCaster, ChoosesByLevelManaRoomAndSkill) {
  struct Case {
    const char* name;
    Json caster;
    Json bobWindow;  // null: Bob has no window
    std::string buff;
    bool bobHere;
    std::optional<std::string> command;
  };
  Json knowsNoBless = character("Cleo", "Cleric", 10, 50);
  knowsNoBless["status"]["knownSkills"] = Json::array({"armor", "cure light"});
  Json knowsBless = knowsNoBless;
  knowsBless["status"]["knownSkills"].push_back("Bless");
  const Case cases[] = {
      {"level-10 cleric with 5 mana blesses", character("Cleo", "Cleric", 10, 5), nullptr, "bless", true, "cast 'bless' %t"},
      {"4 mana is too little", character("Cleo", "Cleric", 10, 4), nullptr, "bless", true, std::nullopt},
      {"member's own window in another room", character("Cleo", "Cleric", 10, 50), character("Bob", "Warrior", 12, 0, 3002),
       "bless", true, std::nullopt},
      {"member's own window in the same room", character("Cleo", "Cleric", 10, 50), character("Bob", "Warrior", 12, 0),
       "bless", true, "cast 'bless' %t"},
      {"level-3 cleric armor with 30 mana", character("Cleo", "Cleric", 3, 30), nullptr, "armor", true, "cast 'armor' %t"},
      {"level-3 cleric armor with 20 mana", character("Cleo", "Cleric", 3, 20), nullptr, "armor", true, std::nullopt},
      {"below the lowest level", character("Cleo", "Cleric", 4, 200), nullptr, "bless", true, std::nullopt},
      {"member not here", character("Cleo", "Cleric", 10, 50), nullptr, "bless", false, std::nullopt},
      {"known skills without the skill", knowsNoBless, nullptr, "bless", true, std::nullopt},
      {"known skills with the skill", knowsBless, nullptr, "bless", true, "cast 'bless' %t"},
      {"bard sings its own command", character("Lyra", "Bard", 6, 40), nullptr, "fly", true, "sing 'fly' %t"},
      {"self-only entry not for another", character("Lyra", "Bard", 20, 90), nullptr, "mirror image", true, std::nullopt},
      {"any spelling of the buff", character("Cleo", "Cleric", 20, 200), nullptr, " Stone Skin ", true,
       "cast 'stone skin' %t"},
  };
  for (const Case& c : cases) {
    std::vector<FrameWindow> more{{"s2", c.caster}};
    if (!c.bobWindow.is_null()) more.push_back({"s3", c.bobWindow});
    // When Bob has a window, grouped adds him a second time at index 3 (Alda 0, Bob 1, Cleo 2, Bob
    // 3). The erase keeps the entry at index 1 that carries bobHere.
    FrameContext ctx = grouped(std::move(more), member("Bob", "Warrior", 12, c.bobHere));
    if (!c.bobWindow.is_null()) {
      // Bob's window is in the group list twice now; keep the first entry only.
      Json& members = ctx.windows[0].snapshot["group"]["members"];
      members.erase(members.begin() + 3);
    }
    const auto m = partyMember(ctx, "Bob");
    ASSERT_TRUE(m) << c.name;
    const auto choice = automaticCaster(ctx, *m, c.buff);
    EXPECT_EQ(choice ? std::optional<std::string>(choice->command) : std::nullopt, c.command) << c.name;
    // Only s2 can cast in every case, so any choice must come from s2.
    if (choice) EXPECT_EQ(choice->window, "s2") << c.name;
  }
}

TEST(AutomaticCaster, SelfOnlyAndDisciplineEntries) {
  Json monk = character("Kai", "Monk", 12, 100);
  monk["status"]["monk"] = {{"discipline", "Mountain"}, {"resource", "ki"}, {"value", 3}, {"max", 5}};
  FrameContext ctx = grouped({{"s2", monk}});
  // Sanctuary on himself: stone body (mountain, self only) comes first in the table.
  const auto kai = partyMember(ctx, "Kai");
  ASSERT_TRUE(kai);
  // The Mountain discipline allows stonebody on Kai himself, even though the request is group
  // sanctuary.
  auto choice = automaticCaster(ctx, *kai, "group sanctuary");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->command, "stonebody");
  // Not on Bob, and stillwater veil needs the flow discipline and level 18.
  EXPECT_FALSE(automaticCaster(ctx, *partyMember(ctx, "Bob"), "sanctuary"));
}

TEST(ChipClicks, BlessChipSendsFromTheClericWindowAndCustomClicksComeFirst) {
  FrameContext ctx = grouped({{"s2", character("Cleo", "Cleric", 10, 5)}});
  // Alda has 0 mana, so the automatic choice is the cleric at s2. The command still holds %t until
  // frameCommandLines fills it.
  auto send = leftChip(ctx, "Bob", "bless");
  ASSERT_TRUE(send);
  EXPECT_EQ(send->window, "s2");
  EXPECT_EQ(frameCommandLines(send->command, "Bob"), std::vector<std::string>{"cast 'bless' Bob"});

  // A changed bless click by name wins while that character is logged in ...
  ctx.frames["buffClicks"].push_back({{"id", "c1"}, {"buff", "bless"}, {"actor", "name:Alda"}, {"command", "say bless %t"}});
  send = leftChip(ctx, "Bob", "bless");
  ASSERT_TRUE(send);
  EXPECT_EQ(send->window, "s1");
  EXPECT_EQ(send->command, "say bless %t");
  // ... and counts for nothing (no default) when nobody has that name.
  ctx.frames["buffClicks"].back()["actor"] = "name:Nobody";
  // When the named actor is not logged in, the custom click is skipped. The automatic caster s2 is
  // used again.
  send = leftChip(ctx, "Bob", "bless");
  ASSERT_TRUE(send);
  EXPECT_EQ(send->window, "s2");

  // Right clicks use every buff click of that button, stock ones included.
  const auto bob = partyMember(ctx, "Bob");
  // No stock click exists for the right button on bless, and no automatic caster is used for right
  // clicks.
  EXPECT_FALSE(chipClick(ctx, *bob, "bless", "right"));
  ctx.frames["buffClicks"].push_back({{"id", "c2"}, {"buff", "bless"}, {"actor", "class:Cleric"}, {"command", "c bless %t"}, {"button", "right"}});
  send = chipClick(ctx, *bob, "bless", "right");
  ASSERT_TRUE(send);
  EXPECT_EQ(send->window, "s2");
}

TEST(ClickRules, PressesFollowTheFirstMatchingRuleOrFocusTheMember) {
  struct Case {
    const char* name;
    bool clericLoggedIn;
    std::string area, target, button;
    bool shift, ctrl, alt;
    bool handled;
    std::optional<std::string> window;   // who sends
    std::optional<std::string> command;  // what
    std::optional<std::string> focus;
  };
  const Case cases[] = {
      {"shift+left heals from the cleric", true, "party", "Bob", "left", true, false, false, true, "s2", "cast 'heal' %t", {}},
      {"shift+left without a cleric: the focused window", false, "party", "Bob", "left", true, false, false, true, "s3",
       "cast 'heal' %t", {}},
      {"left on a member with a window focuses it", true, "party", "Cleo", "left", false, false, false, true, {}, {}, "s2"},
      {"left on a member without a window does nothing", true, "party", "Bob", "left", false, false, false, false, {}, {}, {}},
      {"shift+ctrl+left matches no rule", true, "party", "Bob", "left", true, true, false, false, {}, {}, {}},
      {"left on a creature attacks from the focused window", true, "enemy", "rat", "left", false, false, false, true, "s3",
       "kill %t", {}},
      {"shift+left on a creature bashes from the warrior", true, "enemy", "rat", "left", true, false, false, true, "s1",
       "bash %t", {}},
      {"middle on a creature: no rule", true, "enemy", "rat", "middle", false, false, false, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // Without a cleric, s2 is a bare connected window with no status. grouped therefore leaves it
    // out of the group, and the heal rule falls back to the focused s3.
    std::vector<FrameWindow> more{{"s2", c.clericLoggedIn ? character("Cleo", "Cleric", 20, 100) : Json{{"state", "connected"}}},
                                  {"s3", character("Mira", "Thief", 9, 0)}};
    // s1 Alda is the group's warrior and master. s3 Mira is focused in every case.
    FrameContext ctx = grouped(std::move(more));
    ctx.focus = "s3";
    // Modifiers must match a rule exactly: shift+ctrl+left finds nothing, even though shift+left
    // does.
    const PressOutcome out = framePress(ctx, c.area, c.target, c.button, c.shift, c.ctrl, c.alt);
    EXPECT_EQ(out.handled, c.handled) << c.name;
    EXPECT_EQ(out.send ? std::optional<std::string>(out.send->window) : std::nullopt, c.window) << c.name;
    EXPECT_EQ(out.send ? std::optional<std::string>(out.send->command) : std::nullopt, c.command) << c.name;
    EXPECT_EQ(out.focus, c.focus) << c.name;
  }
}

TEST(ClickRules, ActorResolution) {
  FrameContext ctx = contextOf({{"s1", character("Alda", "Warrior", 12, 0)},
                                {"s2", character("Merl", "Magic User", 20, 50)},
                                {"s3", character("Cleo", "Cleric", 20, 50)}});
  // Class matching ignores case and spaces, and name matching ignores case. An unmatched class, an
  // unknown name or an unknown actor all fall back to the focused window.
  const std::pair<const char*, std::optional<std::string>> withFocus[] = {
      {"focused", "s3"}, {"master", "s1"},          {"class:magic user", "s2"}, {"class:MagicUser", "s2"},
      {"class:Bard", "s3"}, {"name:cleo", "s3"},    {"name:Nobody", "s3"},     {"anything", "s3"},
  };
  ctx.focus = "s3";
  for (const auto& [actor, expected] : withFocus) EXPECT_EQ(resolveActor(ctx, actor), expected) << actor;
  // With the third argument true, an unmatched class gives nullopt instead of the focused window.
  EXPECT_EQ(resolveActor(ctx, "class:Bard", true), std::nullopt);
  ctx.focus.reset();
  // With no focus, focused falls back to master. With no master either, the first window is used.
  EXPECT_EQ(resolveActor(ctx, "focused"), "s1");
  ctx.master.reset();
  EXPECT_EQ(resolveActor(ctx, "master"), "s1");  // the first actor
}

TEST(PartyRows, WatchedChipsFollowTheSettingsTankAndLevel) {
  Json bob = member("Bob", "Warrior", 12);
  // Bob's affects are listed capitalised, while chip names come out in lower case.
  bob["affects"] = Json::array({"Bless", "Haste"});
  FrameContext ctx = grouped({}, bob);
  // Renders each chip as its buff name plus + when on or - when off, in chip order.
  const auto names = [&](const std::string& who) {
    std::vector<std::string> out;
    for (const BuffChip& c : buffChips(ctx, *partyMember(ctx, who))) out.push_back(c.buff + (c.on ? "+" : "-"));
    return out;
  };
  // buffShow "all": everyone, the member's own affects, and the tank's list for the tank.
  EXPECT_EQ(names("Bob"), (std::vector<std::string>{"bless+", "haste+"}));
  // Alda is the tank, so her chips come from the tank's list, and all four are off.
  EXPECT_EQ(names("Alda"), (std::vector<std::string>{"bless-", "sanctuary-", "armor-", "stone skin-"}));
  // "missing": only chips that are off or run out soon.
  ctx.frames["buffShow"] = "missing";
  // Under missing, Bob's two active buffs are hidden. Marking bless as expiring brings it back as
  // an on chip.
  EXPECT_TRUE(names("Bob").empty());
  ctx.windows[0].snapshot["group"]["members"][1]["expiring"] = Json::array({"bless"});
  EXPECT_EQ(names("Bob"), std::vector<std::string>{"bless+"});
  // Level 31 and above: only the member's own affects.
  ctx.frames["buffShow"] = "all";
  ctx.frames["buffs"]["everyone"] = Json::array({"armor"});
  // At level 31 the everyone list (armor) is ignored, and only Bob's own affects show.
  ctx.windows[0].snapshot["group"]["members"][1]["level"] = 31;
  EXPECT_EQ(names("Bob"), (std::vector<std::string>{"bless+", "haste+"}));
  // Battle shout is never watched for a warrior in the defensive stance.
  ctx.frames["buffs"]["everyone"] = Json::array({"battle shout"});
  // The stance is read from the master's window status. It removes battle shout from Alda's chips
  // while her tank list stays.
  ctx.windows[0].snapshot["status"]["stance"] = "defensive";
  EXPECT_EQ(names("Alda"), (std::vector<std::string>{"sanctuary-", "armor-", "stone skin-"}));
}

TEST(PartyRows, RowTextsChipTooltipsAndButtons) {
  Json cleo = character("Cleo", "Cleric", 10, 5);
  Json alda = character("Alda", "Paladin", 12, 0);
  // expiresAtMs, 45 s after kNow, drives the chip time of 45s and the soon flag, even though the
  // affect also carries hours 3.
  alda["affects"] = Json::array({{{"name", "bless"}, {"hours", 3}, {"seconds", 45}, {"expiresAtMs", kNow + 45'000}}});
  FrameContext ctx = contextOf({{"s1", alda}, {"s2", cleo}});
  // The window's hp of 30 overrides the group's 40, giving "30%" and the low flag.
  ctx.windows[0].snapshot["vitals"]["hp"] = 30;
  ctx.windows[0].snapshot["group"] = {
      {"leader", "Alda"}, {"tank", "Alda"}, {"members", Json::array({member("Alda", "Paladin", 12), member("Bob", "Warrior", 12, false), member("Cleo", "Cleric", 10)})}};
  const Json doc = framesDocument(ctx);
  const Json& rows = doc["party"]["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["roles"], "Tank · Leader · Paladin");
  EXPECT_EQ(rows[0]["level"], "Lv 12");
  EXPECT_EQ(rows[0]["hp"]["text"], "30%");
  EXPECT_TRUE(rows[0]["low"]);
  EXPECT_EQ(rows[0]["window"], "s1");
  EXPECT_EQ(rows[0]["guardian"]["label"], "Angel");
  EXPECT_TRUE(rows[0]["guardian"]["clickable"]);
  const Json& bless = rows[0]["chips"][0];
  EXPECT_EQ(bless["time"], "45s");
  EXPECT_TRUE(bless["soon"]);
  // The hint names Cleo, because she is the automatic bless caster: a level-10 cleric with 5 mana.
  EXPECT_EQ(bless["tooltip"], Json::array({"bless", "one minute or less remaining", "left-click: Cleo uses cast 'bless' Alda"}));
  EXPECT_EQ(rows[1]["roles"], "Warrior · elsewhere");
  EXPECT_TRUE(rows[1]["dimmed"]);
  // Bob is not here: no caster, so no hint and no button.
  EXPECT_EQ(rows[1]["chips"][0]["tooltip"], Json::array({"bless", "missing"}));
  EXPECT_EQ(rows[1]["chips"][0]["buttons"], Json::array());
  EXPECT_EQ(doc["party"]["empty"], nullptr);
  // With no windows the party section carries the empty message; with rows it is null.
  EXPECT_EQ(framesDocument(contextOf({}))["party"]["empty"], "Log a character in to see it here.");
}

TEST(PartyRows, WithoutAGroupEveryLoggedInWindowWithVitals) {
  Json noVitals = character("Vex", "Thief", 3, 0);
  noVitals.erase("vitals");
  // Without a group, a row needs both a status and vitals. s2 lacks vitals and s3 lacks a status,
  // so only Alda's row remains.
  const FrameContext ctx = contextOf({{"s1", character("Alda", "Ninja", 12, 20)}, {"s2", noVitals}, {"s3", Json{{"state", "connected"}}}});
  const Json rows = framesDocument(ctx)["party"]["rows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "Alda");
  EXPECT_EQ(rows[0]["roles"], "Ninja");
  EXPECT_EQ(rows[0]["mana"]["label"], "Shadow");
}

TEST(RoomRows, FilteredSortedAndDescribed) {
  FrameContext ctx = contextOf({{"s1", character("Alda", "Warrior", 12, 0)}});
  // Bob is excluded as grouped, and the hound as a friendly pet. The order puts the target first,
  // then the one fighting the group, then other NPCs, then companions, then players.
  ctx.windows[0].snapshot["mobs"] = Json::array({
      {{"name", "Pat"}, {"target", "pat"}, {"npc", false}},
      {{"name", "a sparrow"}, {"target", "sparrow"}, {"npc", true}, {"level", 2}, {"band", 3}},
      {{"name", "Bob"}, {"npc", false}, {"grouped", true}},
      {{"name", "a loyal hound"}, {"npc", true}, {"pet", true}, {"friendly_pet", true}},
      {{"name", "a wolf spirit"}, {"npc", true}, {"companion", true}},
      {{"name", "a rat"}, {"target", "rat"}, {"npc", true}, {"vs_group", true}, {"hp_pct", 57.4}, {"fighting", "Alda"},
       {"my_effects", Json::array({"burning", "poisoned"})},
       {"mage_effects", Json::array({{{"school", "fire"}, {"rounds", 3}, {"mine", true}}, {{"school", "frost"}, {"rounds", 0}}})}},
      {{"name", "a troll"}, {"target", "troll"}, {"npc", true}, {"is_target", true}, {"shield", 40},
       {"insight", {{"expiresAt", kNow / 1000 + 5}, {"source", "Lore"}, {"effects", Json::array({{{"kind", "lore"}}})}}}},
  });
  Json rows = framesDocument(ctx)["room"]["rows"];
  std::vector<std::string> names;
  for (const Json& r : rows) names.push_back(r["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"a troll", "a rat", "a sparrow", "a wolf spirit", "Pat"}));
  // The tooltip lists the target word and shield percentage. The insight, still 5 s from expiring,
  // has no effects to show beyond its kind.
  EXPECT_EQ(rows[0]["tooltip"], "Target word: troll\nShield 40%");
  EXPECT_EQ(rows[0]["insight"]["empty"], "No special effects");
  // hp_pct 57.4 is rounded to 57%. Of the effect lists, only burning and the fire mark that is
  // mine with 3 rounds left appear.
  EXPECT_EQ(rows[1]["health"]["text"], "57%");
  EXPECT_EQ(rows[1]["fighting"], "fighting Alda");
  EXPECT_EQ(rows[1]["effects"], Json::array({"burning"}));
  EXPECT_EQ(rows[1]["marks"], Json::array({"Your fire mark · 3r"}));
  // The sparrow has a band instead of hp_pct, and it shows as a wounded bar 62 wide.
  EXPECT_EQ(rows[2]["health"], (Json{{"text", "wounded"}, {"width", 62}}));
  EXPECT_EQ(rows[2]["level"], "Lv 2");
  EXPECT_EQ(rows[4]["level"], nullptr);
  // Expired insight is not shown; switches hide companions and show friendly pets.
  ctx.nowMs += 6000;
  ctx.frames["showRoomCompanions"] = false;
  ctx.frames["hideFriendlyPets"] = false;
  rows = framesDocument(ctx)["room"]["rows"];
  EXPECT_EQ(rows[0]["insight"], nullptr);
  names.clear();
  for (const Json& r : rows) names.push_back(r["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"a troll", "a rat", "a sparrow", "a loyal hound", "Pat"}));
  const Json doc = framesDocument(ctx);
  EXPECT_EQ(doc["room"]["title"], "In the room");
  EXPECT_EQ(doc["room"]["roomName"], "Temple Square");
  ctx.windows[0].snapshot["mobs"] = Json::array();
  EXPECT_EQ(framesDocument(ctx)["room"]["empty"], "Nobody else here.");
}

// Lists panel ids in order. With shownOnly set, hidden panels are skipped.
std::vector<std::string> ids(const Json& panels, bool shownOnly = false) {
  std::vector<std::string> out;
  for (const Json& p : panels) {
    if (!shownOnly || p["shown"].get<bool>()) out.push_back(p["id"]);
  }
  return out;
}
std::string fillOf(const Json& panels) {
  for (const Json& p : panels) {
    // Returns the first panel marked fill, or "" when none is.
    if (p["fill"].get<bool>()) return p["id"];
  }
  return "";
}

TEST(DockLayout, OrderVisibilityAndTheFillPanel) {
  using V = std::vector<std::string>;
  // The default order is map, party, room, meters. mapPosition bottom moves the map below party.
  EXPECT_EQ(ids(dockPanels(Json::object(), false, true)), (V{"map", "party", "room", "meters"}));
  EXPECT_EQ(ids(dockPanels({{"mapPosition", "bottom"}}, false, true)), (V{"party", "map", "room", "meters"}));
  EXPECT_EQ(ids(dockPanels({{"dockOrder", {"meters", "room", "party", "map"}}}, false, true)), (V{"meters", "room", "party", "map"}));
  // A stored order with a duplicate (room twice) is ignored, and the default order is used.
  EXPECT_EQ(ids(dockPanels({{"dockOrder", {"meters", "room", "room", "map"}}}, false, true)), (V{"map", "party", "room", "meters"}));
  // In both of these calls the map is not among the shown panels.
  EXPECT_EQ(ids(dockPanels({{"partyVisible", false}}, true, true), true), (V{"room", "meters"}));
  EXPECT_EQ(ids(dockPanels(Json::object(), false, false), true), (V{"party", "room", "meters"}));

  EXPECT_EQ(fillOf(dockPanels(Json::object(), false, true)), "party");
  // Party fills by default. Storing a height for party moves the fill to meters, and with meters
  // and party hidden, room fills.
  EXPECT_EQ(fillOf(dockPanels({{"dockHeights", {{"party", 150}}}}, false, true)), "meters");
  EXPECT_EQ(fillOf(dockPanels({{"metersVisible", false}, {"partyVisible", false}}, false, true)), "room");
  const Json panels = dockPanels({{"mapHeight", 300}, {"dockHeights", {{"room", 180}}}}, false, true);
  // The map height comes from mapHeight. The filling party panel has no height, and room uses its
  // dockHeights entry.
  EXPECT_EQ(panels[0]["height"], 300);
  EXPECT_EQ(panels[1]["height"], nullptr);
  EXPECT_EQ(panels[2]["height"], 180);
  EXPECT_EQ(panels[3]["title"], "Meters");
  EXPECT_EQ(panels[0]["minHeight"], 110);
}

TEST(DockLayout, SplitterDrags) {
  const Json fourShown = dockPanels(Json::object(), false, true);
  const Json heights{{"map", 260}, {"party", 300}, {"room", 200}, {"meters", 160}};
  // Between map and the filling party panel only the map changes.
  EXPECT_EQ(*dragDockSplitter(fourShown, "map", "party", 40, heights), (Json{{"map", 300}}));
  EXPECT_EQ(*dragDockSplitter(fourShown, "map", "party", -500, heights), (Json{{"map", 110}}));
  EXPECT_EQ(*dragDockSplitter(fourShown, "map", "party", 2000, heights), (Json{{"map", 900}}));
  // Filling panel above: the lower one gives or takes.
  EXPECT_EQ(*dragDockSplitter(fourShown, "party", "room", 50, heights), (Json{{"room", 150}}));
  // Neither fills: both change and the sum stays, each within its limits.
  const Json storedParty = dockPanels({{"dockHeights", {{"party", 300}}}}, false, true);
  // The sum of 500 is kept. A 400 drag stops with room at 70 and party at 430, and -400 stops with
  // party at 80 and room at 420.
  EXPECT_EQ(*dragDockSplitter(storedParty, "party", "room", 50, heights), (Json{{"party", 350}, {"room", 150}}));
  EXPECT_EQ(*dragDockSplitter(storedParty, "party", "room", 400, heights), (Json{{"party", 430}, {"room", 70}}));
  EXPECT_EQ(*dragDockSplitter(storedParty, "party", "room", -400, heights), (Json{{"party", 80}, {"room", 420}}));
  // A drag touching a hidden panel returns nothing.
  EXPECT_FALSE(dragDockSplitter(dockPanels({{"roomVisible", false}}, false, true), "party", "room", 10, heights));

  // New heights are merged into dockHeights. The map's height is also copied to mapHeight.
  const Json stored = layoutWithHeights(Json{{"dockHeights", {{"room", 180}}}}, Json{{"map", 300}});
  EXPECT_EQ(stored["dockHeights"], (Json{{"room", 180}, {"map", 300}}));
  EXPECT_EQ(stored["mapHeight"], 300);
}

TEST(DockLayout, MovesTogglesAndWidth) {
  const Json all = dockPanels(Json::object(), false, true);
  // A move swaps the panel with its shown neighbour in that direction. The top panel cannot go up
  // and the bottom one cannot go down.
  EXPECT_EQ((*layoutWithMove(Json::object(), all, "room", "up"))["dockOrder"], Json::array({"map", "room", "party", "meters"}));
  EXPECT_FALSE(layoutWithMove(Json::object(), all, "map", "up"));
  EXPECT_FALSE(layoutWithMove(Json::object(), all, "meters", "down"));
  // Unshown panels are passed over: without the map, party cannot go up; meters swaps past a hidden room.
  const Json noMapNoRoom = dockPanels({{"roomVisible", false}}, false, false);
  EXPECT_FALSE(layoutWithMove(Json::object(), noMapNoRoom, "party", "up"));
  // With room hidden, meters swaps with party, and room keeps its place in the stored order.
  EXPECT_EQ((*layoutWithMove(Json::object(), noMapNoRoom, "meters", "up"))["dockOrder"],
            Json::array({"map", "meters", "room", "party"}));
  EXPECT_EQ((*layoutWithToggle(Json::object(), "meters"))["metersVisible"], false);
  // Toggling the map flips miniMap. A panel id the dock does not know gives nothing.
  EXPECT_EQ((*layoutWithToggle({{"miniMap", false}}, "map"))["miniMap"], true);
  EXPECT_FALSE(layoutWithToggle(Json::object(), "chat"));
  // Widths are clamped to 170..620 and rounded, so 300.4 becomes 300.
  EXPECT_EQ(clampDockWidth(100), 170);
  EXPECT_EQ(clampDockWidth(700), 620);
  EXPECT_EQ(clampDockWidth(300.4), 300);
}

TEST(CombatOverlay, GeometryAndPositions) {
  // Wide pane: 280 wide, 65 % high up to 240; targets default to the top right.
  EXPECT_EQ(overlayGeometry(1000, 300, "party", std::nullopt),
            (Json{{"x", 8}, {"y", 8}, {"width", 280}, {"height", 195}, {"position", {{"x", 0}, {"y", 0}}}}));
  EXPECT_EQ(overlayGeometry(1000, 600, "enemies", std::nullopt)["x"], 1000 - 280 - 8);
  // Narrow pane: 43 %, targets at the bottom right.
  const Json narrow = overlayGeometry(400, 500, "enemies", std::nullopt);
  EXPECT_EQ(narrow["width"], 280);
  EXPECT_EQ(narrow["height"], 215);
  EXPECT_EQ(narrow["y"], 500 - 215 - 8);
  // At 200 wide the width is 184, which matches 200 less two 8 margins.
  EXPECT_EQ(overlayGeometry(200, 500, "party", std::nullopt)["width"], 184);
  // Dragging and arrow keys stay within 0..1.
  const OverlayPosition dragged = overlayDragged(1000, 300, {0, 0}, 352, -50);
  EXPECT_DOUBLE_EQ(dragged.x, 0.5);
  EXPECT_DOUBLE_EQ(dragged.y, 0);
  // A plain arrow moves by 0.02. A shifted 0.95 + 0.1 is held at 1. A key other than an arrow
  // gives nothing.
  EXPECT_DOUBLE_EQ(overlayNudged({0.5, 0.5}, "ArrowRight", false)->x, 0.52);
  EXPECT_DOUBLE_EQ(overlayNudged({0.5, 0.95}, "ArrowDown", true)->y, 1);
  EXPECT_FALSE(overlayNudged({0.5, 0.5}, "Enter", false));
}

TEST(CombatOverlay, NumbersTakeLaneSlotsAndExpire) {
  CombatNumbers numbers;
  const auto hit = [](double amount, bool npc) {
    return Json{{"kind", "damage"}, {"source", "Alda"}, {"target", npc ? "a rat" : "Alda"}, {"amount", amount}, {"target_npc", npc}};
  };
  // Rejected: a zero amount, the miss kind, and an event with no source.
  EXPECT_FALSE(numbers.add(hit(0, true), kNow, 150));
  EXPECT_FALSE(numbers.add(Json{{"kind", "miss"}, {"source", "a"}, {"target", "b"}, {"amount", 3}}, kNow, 150));
  EXPECT_FALSE(numbers.add(Json{{"kind", "damage"}, {"target", "b"}, {"amount", 3}}, kNow, 150));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(numbers.add(hit(10 + i, true), kNow + i, 150));
  ASSERT_TRUE(numbers.add(Json{{"kind", "heal"}, {"source", "Cleo"}, {"target", "Alda"}, {"amount", 382}, {"ability", "heal"}}, kNow + 8, 150));
  // The ninth outgoing number pushes out the oldest of its lane and takes its slot.
  ASSERT_TRUE(numbers.add(Json{{"kind", "damage"}, {"source", "Alda"}, {"target", "a rat"}, {"amount", 714}, {"target_npc", true}, {"killed", true}}, kNow + 9, 150));
  Json all = numbers.toJson();
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[0]["amount"], "\u221211");
  // Entries 0–6 are hits 11 to 17 and entry 8 is the kill. The heal is in its own incoming lane at
  // slot 0.
  const Json& heal = all[7];
  EXPECT_EQ(heal["lane"], "incoming");
  EXPECT_EQ(heal["slot"], 0);
  EXPECT_EQ(heal["title"], "Healing · BIG");
  EXPECT_EQ(heal["amount"], "+382");
  EXPECT_EQ(heal["detail"], "Alda · heal");
  const Json& big = all[8];
  EXPECT_EQ(big["slot"], 0);
  EXPECT_EQ(big["title"], "Damage dealt · BIG");
  EXPECT_EQ(big["detail"], "a rat · defeated");
  ASSERT_TRUE(numbers.add(hit(5, false), kNow + 10, 150));
  // A hit whose target is not an NPC counts as damage taken.
  EXPECT_EQ(numbers.toJson().back()["title"], "Damage taken");
  // Numbers last 2400 ms. At kNow + 2400 the oldest (added at +1) is 2399 ms old and stays. At
  // +2401 it expires, leaving 9, and at +2410 the last one, added at +10, is gone.
  EXPECT_FALSE(numbers.expire(kNow + 2400));
  EXPECT_TRUE(numbers.expire(kNow + 2401));
  EXPECT_EQ(numbers.toJson().size(), 9u);
  EXPECT_TRUE(numbers.expire(kNow + 2410));
  EXPECT_TRUE(numbers.empty());
}

}  // namespace
}  // namespace kestrel::app
