// The frames through the core's intents: two logged-in windows in one group, a buff chip
// sending from the right window, click rules with a pause, the dock's stored layout, the
// overlay's stored positions and the change notices.
#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::FakeHost;
using Texts = std::vector<std::string>;

constexpr const char* kLive = "wss://play.kestrel.example/api/v1/session";
constexpr const char* kDev = "ws://dev.kestrel.example:4401/api/v1/session";

class FramesServiceTest : public ::testing::Test {
 protected:
  // host is declared above core, and members are built in declaration order, so host already
  // exists when core is constructed from it. Keep that order if fields are added or moved.
  FramesServiceTest() : host(false), core(host, CoreConfig{false, "main", {kLive, kDev}}) {}

  // Runs one intent. A failed intent records a non-fatal failure showing the intent and its error
  // text. r.value is still returned, so the test carries on and later checks report what went
  // wrong.
  Json ok(const Json& doc) {
    const IntentResult r = core.intent(doc);
    EXPECT_TRUE(r.ok) << doc << ": " << r.error;
    return r.value;
  }

  // A window logged in as `name` with vitals and a room; its socket.
  Host::SocketId window(const std::string& name, const std::string& cls, int level, int mana, int room = 3001) {
    // main.add returns the new window's session id. The next line takes the socket to be the last
    // entry in host.sockets, so this relies on main.add opening exactly one socket.
    const std::string id = ok({{"op", "main.add"}}).at("id");
    const auto socket = static_cast<Host::SocketId>(host.sockets.size() - 1);
    // The server opens the socket and sends a hello with version 1. Only then are the status,
    // vitals and room packages fed straight into the session. hp 90 of 100 makes the window's live
    // value 90%.
    host.serverOpen(socket);
    host.serverMessage(socket, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
    auto s = core.session(id);
    s->received("Char.Status", {{"name", name}, {"class", cls}, {"level", level}});
    s->received("Char.Vitals", {{"hp", 90}, {"maxhp", 100}, {"mana", mana}, {"maxmana", 100}});
    s->received("Room.Info", {{"num", room}, {"name", "Temple Square"}});
    // ids follows call order, so ids[0] is the first window created and ids[1] the second.
    ids.push_back(id);
    return socket;
  }
  void group(const Json& members) {
    // Every window gets the same group package, with Alda as both leader and tank.
    for (const std::string& id : ids) core.session(id)->received("Group", {{"leader", "Alda"}, {"tank", "Alda"}, {"members", members}});
  }
  Texts inputs(Host::SocketId socket) const {
    Texts out;
    // Collects the line of each sent message of type input, in send order. Every other message
    // type on the socket is skipped.
    for (const auto& [bytes, isText] : host.sockets.at(socket).sent) {
      const Json message = parseJson(std::string(bytes.begin(), bytes.end()));
      if (stringField(message, "type") == "input") out.push_back(stringField(message, "line"));
    }
    return out;
  }
  std::size_t count(const std::string& type) const {
    std::size_t n = 0;
    // Tallies the host's emitted notices of one type. Tests compare it against a count taken
    // earlier rather than an absolute number.
    for (const Json& e : host.emitted) n += e.at("type") == type;
    return n;
  }

  FakeHost host;
  ClientCore core;
  std::vector<std::string> ids;
};

// The group's own numbers are 50 of 100 hp, so a member without a window shows 50%.
Json member(const std::string& name, const std::string& cls, bool here = true) {
  return {{"name", name}, {"class", cls}, {"level", 12}, {"hp", 50}, {"maxhp", 100}, {"here", here}, {"affects", Json::array()}};
}

TEST_F(FramesServiceTest, PartyRowsFromTheGroupAndABlessChipSendsFromTheCleric) {
  // Alda has 0 mana and Cleo has 5, which is just enough to bless at level 10; the pure tests show
  // that 4 is too little. So the chip must pick Cleo's socket.
  const auto alda = window("Alda", "Warrior", 12, 0);
  const auto cleo = window("Cleo", "Cleric", 10, 5);
  group(Json::array({member("Alda", "Warrior"), member("Bob", "Warrior"), member("Cleo", "Cleric")}));
  const Json doc = ok({{"op", "frames.panel"}});
  const Json& rows = doc["party"]["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["window"], ids[0]);
  EXPECT_EQ(rows[0]["hp"]["text"], "90%");  // the window's live value over the group's 50 %
  // Bob has no window of his own, so his row has no window and keeps the group's 50%.
  EXPECT_EQ(rows[1]["window"], nullptr);
  EXPECT_EQ(rows[1]["hp"]["text"], "50%");

  // The lower-case bob still finds Bob, so member lookup here does not depend on case.
  EXPECT_EQ(ok({{"op", "frames.chip"}, {"member", "bob"}, {"buff", "bless"}, {"button", "left"}}), (Json{{"sent", true}}));
  EXPECT_EQ(inputs(cleo), Texts{"cast 'bless' Bob"});
  EXPECT_TRUE(inputs(alda).empty());
  // Nothing for a member who is not in the rows.
  EXPECT_EQ(ok({{"op", "frames.chip"}, {"member", "Zed"}, {"buff", "bless"}}), (Json{{"sent", false}}));
}

TEST_F(FramesServiceTest, ClickRulesSendTheirLinesAndPauseAtAWait) {
  const auto alda = window("Alda", "Warrior", 12, 0);
  // A level-20 cleric with full mana, so the edited heal rule has a caster.
  const auto cleo = window("Cleo", "Cleric", 20, 100);
  group(Json::array({member("Alda", "Warrior"), member("Cleo", "Cleric")}));
  Json frames = ok({{"op", "settings.read"}, {"document", "frames"}});
  // Rule 0's command gains a pause line and a padded last line. The padding is trimmed before the
  // line is sent.
  frames["rules"][0]["command"] = "cast 'heal' %t\n#wait 2s\n  gsay healed %t  ";
  ok({{"op", "settings.write"}, {"document", "frames"}, {"value", frames}});

  EXPECT_EQ(ok({{"op", "frames.press"}, {"area", "party"}, {"target", "Alda"}, {"button", "left"}, {"shift", true}}),
            (Json{{"handled", true}, {"sent", true}}));
  // Only the first line goes out at once. The 2 s pause holds back the rest until host.advance
  // reaches 2000 ms.
  EXPECT_EQ(inputs(cleo), Texts{"cast 'heal' Alda"});
  host.advance(2000);
  EXPECT_EQ(inputs(cleo), (Texts{"cast 'heal' Alda", "gsay healed Alda"}));
  // A plain left press on a member with a window answers that window; nothing is sent.
  EXPECT_EQ(ok({{"op", "frames.press"}, {"area", "party"}, {"target", "cleo"}, {"button", "left"}}),
            (Json{{"handled", true}, {"focus", ids[1]}}));
  EXPECT_TRUE(inputs(alda).empty());
  // An area the frames do not know makes the intent itself fail, rather than returning handled
  // false.
  EXPECT_FALSE(core.intent({{"op", "frames.press"}, {"area", "pets"}, {"button", "left"}}).ok);
}

TEST_F(FramesServiceTest, DockIntentsEditTheStoredLayout) {
  Json doc = ok({{"op", "dock.layout"}, {"mapAvailable", true}});
  // The stored layout starts with the dock 232 wide and open.
  EXPECT_EQ(doc["width"], 232);
  EXPECT_TRUE(doc["open"]);
  const Json heights{{"map", 260}, {"party", 300}};
  // Party is the filling panel, so only the map changes: 260 + 40 = 300. The new height is written
  // both into dockHeights and into the separate mapHeight field.
  EXPECT_EQ(ok({{"op", "dock.drag"}, {"upper", "map"}, {"lower", "party"}, {"dy", 40}, {"heights", heights}, {"mapAvailable", true}}),
            (Json{{"heights", {{"map", 300}}}}));
  Json layout = ok({{"op", "settings.read"}, {"document", "layout"}});
  EXPECT_EQ(layout["dockHeights"], (Json{{"map", 300}}));
  EXPECT_EQ(layout["mapHeight"], 300);

  // In the default order map, party, room, meters, moving meters up swaps it with room and puts it
  // at index 2.
  doc = ok({{"op", "dock.move"}, {"panel", "meters"}, {"direction", "up"}});
  EXPECT_EQ(doc["panels"][2]["id"], "meters");
  doc = ok({{"op", "dock.toggle"}, {"panel", "room"}});
  EXPECT_FALSE(doc["panels"][3]["shown"]);
  // 9000 is clamped to the 620 maximum, and that clamped value is what gets stored.
  EXPECT_EQ(ok({{"op", "dock.width"}, {"width", 9000}}), (Json{{"width", 620}}));
  doc = ok({{"op", "dock.open"}, {"open", false}});
  EXPECT_FALSE(doc["open"]);
  // The open flag is stored in the frames document, not the layout document.
  EXPECT_FALSE(ok({{"op", "settings.read"}, {"document", "frames"}})["dockOpen"]);
  layout = ok({{"op", "settings.read"}, {"document", "layout"}});
  EXPECT_EQ(layout["dockWidth"], 620);
  EXPECT_EQ(layout["roomVisible"], false);
  EXPECT_EQ(layout["dockOrder"], Json::array({"map", "party", "meters", "room"}));
}

TEST_F(FramesServiceTest, OverlayShownForALoggedInMasterAndNumbersFromItsFights) {
  const Json pane{{"op", "overlay.state"}, {"paneWidth", 1000}, {"paneHeight", 600}};
  // The overlay stays hidden until combatHud is enabled and a window is logged in; both are
  // needed.
  EXPECT_FALSE(ok(pane)["shown"]);
  ok({{"op", "settings.write"}, {"document", "preferences"}, {"value", {{"combatHud", {{"enabled", true}, {"scrolling", true}}}}}});
  EXPECT_FALSE(ok(pane)["shown"]);  // nobody logged in
  window("Alda", "Warrior", 12, 0);
  EXPECT_TRUE(ok(pane)["shown"]);
  EXPECT_EQ(ok(pane)["lockLabel"], "Move frames");

  // A shifted arrow moves the party panel from 0 to 0.1, a bigger step than the 0.02 of a plain
  // arrow. The result is also stored under preferences.combatHud.positions.
  const Json moved = ok({{"op", "overlay.nudge"}, {"panel", "party"}, {"paneWidth", 1000}, {"paneHeight", 600}, {"key", "ArrowRight"}, {"shift", true}});
  EXPECT_DOUBLE_EQ(moved["position"]["x"].get<double>(), 0.1);
  const Json prefs = ok({{"op", "settings.read"}, {"document", "preferences"}});
  EXPECT_DOUBLE_EQ(prefs["combatHud"]["positions"]["party"]["x"].get<double>(), 0.1);

  auto s = core.session(ids[0]);
  const std::size_t before = count("combatNumbers");
  // A 200-point hit on an NPC produces exactly one combatNumbers notice, and one number titled
  // BIG.
  s->received("Combat.Event", {{"kind", "damage"}, {"source", "Alda"}, {"target", "a rat"}, {"amount", 200}, {"target_npc", true}});
  ASSERT_EQ(count("combatNumbers"), before + 1);
  Json numbers = ok({{"op", "overlay.numbers"}})["numbers"];
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0]["title"], "Damage dealt · BIG");
  // Moving to another room clears them; they also run out after 2400 ms.
  s->received("Room.Info", {{"num", 3002}, {"name", "Market"}});
  EXPECT_TRUE(ok({{"op", "overlay.numbers"}})["numbers"].empty());
  // Preview adds two numbers. Advancing the host clock by 2400 ms expires both.
  ok({{"op", "overlay.preview"}});
  EXPECT_EQ(ok({{"op", "overlay.numbers"}})["numbers"].size(), 2u);
  host.advance(2400);
  EXPECT_TRUE(ok({{"op", "overlay.numbers"}})["numbers"].empty());
}

TEST_F(FramesServiceTest, OneFramesNoticePerTurn) {
  window("Alda", "Warrior", 12, 0);
  // Flushes the notices left over from setting up the window, so that before is a settled
  // baseline.
  host.advance(0);
  const std::size_t before = count("frames");
  auto s = core.session(ids[0]);
  // Two vitals changes in the same turn send no notice yet. The next advance(0) sends exactly one
  // frames notice for both.
  s->received("Char.Vitals", {{"hp", 80}, {"maxhp", 100}});
  s->received("Char.Vitals", {{"hp", 70}, {"maxhp", 100}});
  EXPECT_EQ(count("frames"), before);
  host.advance(0);
  EXPECT_EQ(count("frames"), before + 1);
}

}  // namespace
}  // namespace kestrel::app
