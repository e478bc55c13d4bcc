/*
 * Tests for the map, library and builder parts of ClientCore, driven through FakeHost by intents,
 * socket traffic, HTTP pages and the host's cache. Each public reference file is fetched on a
 * socket of its own: the core reads meta.json, then the content files, then meta.json again, and
 * answerReference plays the server for one such socket at a time. The fixture counter next holds
 * the socket index where the next reference request is expected, so a test that opens a game
 * window first must move it past that socket. MapWalkTest builds on this with a logged-in
 * character standing in room 3001 of a loaded map, for routes, walks and zone views.
 */
#include "kestrel/app/client_core.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::FakeHost;

// A small world export with two zones and three rooms. The tests expect Midgaard to be labelled a
// main town, and Sewers, with levels 5 and 9, to read "Avg level 7" in the newbie band. The route
// from 3001 to 3003 is expected to go east, open the south gate, then go south.
const char* const kWorld =
    R"({"sectors":["inside","city"],"zones":[{"vnum":30,"name":"Midgaard","floors":[0],"info":{"town":true}},)"
    R"({"vnum":31,"name":"Sewers","info":{"levels":[5,9]}}],)"
    R"("rooms":[[3001,"Temple",0,1,0,0,0,0,[[1,3002]],0,false],[3002,"Square",0,1,0,1,0,0,[[3,3001],[2,3003,1,0,"gate"]],0,false],)"
    R"([3003,"Drain",1,0,0,1,1,0,[[0,3002]],0,false]]})";

// Desktop mode, the "main" name and two game URLs, the same shape as the main window tests.
CoreConfig config() { return CoreConfig{true, "main", {"ws://live/api/v1/session", "ws://dev/api/v1/session"}}; }

// Events of one type in the order the host received them; shared by the fixture and the tests.
std::vector<Json> eventsOf(const FakeHost& host, const std::string& type) {
  std::vector<Json> out;
  for (const auto& e : host.emitted) {
    if (e.at("type") == type) out.push_back(e);
  }
  return out;
}

class MapServiceTest : public ::testing::Test {
 protected:
  // Answers the next reference request (a new socket) with the file text, or closes it.
  void answerReference(const std::string& expectedFile, const std::optional<std::string>& content) {
    // Lets the core open its request socket before the test looks for it.
    host.advance(0);
    ASSERT_GT(host.sockets.size(), next) << expectedFile;
    // Each call uses up one socket index, so calls must follow the order in which the core makes
    // its requests.
    const auto sock = static_cast<Host::SocketId>(next++);
    host.serverOpen(sock);
    host.serverMessage(sock, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
    const auto& sent = host.sockets.at(sock).sent;
    ASSERT_FALSE(sent.empty());
    // The last frame sent on the socket is taken to be the request, and the expected file name
    // only has to appear somewhere in its params.
    const Json request = parseJson(std::string(sent.back().first.begin(), sent.back().first.end()));
    EXPECT_EQ(request.at("params").dump().find(expectedFile) != std::string::npos, true) << request.dump();
    if (!content) {
      // A 1006 close with no answer stands for a reference file that cannot be read.
      host.serverClose(sock, 1006, "", false);
      return;
    }
    // The response carries the request's own id, so the core can match it to its pending call.
    host.serverMessage(sock, dumpJson(Json{{"type", "response"}, {"id", request.at("id")}, {"ok", true},
                                           {"data", {{"content", *content}}}}));
    // Lets the core act on the answer, which may start the next request.
    host.advance(0);
  }

  Json lastMapData() const {
    auto all = eventsOf(host, "mapData");
    return all.empty() ? Json() : all.back();
  }

  FakeHost host{true};
  ClientCore core{host, config()};
  // Starts at 0 because nothing else has opened a socket before the first reference request.
  std::size_t next = 0;
};

TEST_F(MapServiceTest, LoadsThePublicWorldChecksTheRevisionTwiceAndSavesIt) {
  ASSERT_TRUE(core.intent({{"op", "map.load"}}).ok);
  // The first mapData event reports loading before any file has been answered.
  EXPECT_EQ(lastMapData().at("status"), "loading");
  answerReference("meta.json", R"({"built":7})");
  answerReference("world.json", kWorld);
  // The second meta.json read must show the same build as the first, or the load fails, as the
  // next test shows.
  answerReference("meta.json", R"({"built":7})");
  const Json data = lastMapData();
  ASSERT_EQ(data.at("status"), "ready") << data.dump();
  EXPECT_EQ(data.at("key"), "public");
  EXPECT_FALSE(data.at("offline"));
  // The layout key joins a fixed prefix to the 64-character revision, so it changes whenever the
  // revision does.
  EXPECT_EQ(data.at("layoutKey"), "world-layout:6:" + data.at("revision").get<std::string>());
  EXPECT_EQ(data.at("revision").get<std::string>().size(), 64u);
  ASSERT_EQ(data.at("zones").size(), 2u);
  EXPECT_EQ(data.at("zones")[0].at("band"), "town");
  EXPECT_EQ(data.at("zones")[0].at("levelLabel"), "Main town");
  EXPECT_EQ(data.at("zones")[1].at("subLabel"), "Avg level 7");
  EXPECT_EQ(data.at("zones")[1].at("band"), "newbie");
  EXPECT_FALSE(data.at("deathtrapDataMissing"));

  const IntentResult source = core.intent({{"op", "map.worldSource"}});
  ASSERT_TRUE(source.ok);
  EXPECT_EQ(source.value.at("text"), kWorld);
  const IntentResult rooms = core.intent({{"op", "map.worldRooms"}});
  EXPECT_EQ(rooms.value.at("rooms"), parseJson("[[3001,0,0],[3002,0,0],[3003,1,0]]"));
  // The cache entry keeps the build number next to the raw export; the offline test builds such an
  // entry by hand.
  ASSERT_TRUE(host.cache.count("world"));
  const Json saved = parseJson(host.cache.at("world"));
  EXPECT_EQ(saved.at("built"), 7);
  EXPECT_EQ(saved.at("raw"), parseJson(kWorld));

  // A second view shares the load; "Refresh map" starts again.
  const auto sockets = host.sockets.size();
  // A second plain load once the map is ready opens no socket, while fresh:true opens one new
  // request.
  core.intent({{"op", "map.load"}});
  host.advance(0);
  EXPECT_EQ(host.sockets.size(), sockets);
  core.intent({{"op", "map.load"}, {"fresh", true}});
  host.advance(0);
  EXPECT_EQ(host.sockets.size(), sockets + 1);
}

TEST_F(MapServiceTest, FailsWhenTheWorldChangesBetweenTheTwoRevisionReads) {
  core.intent({{"op", "map.load"}});
  answerReference("meta.json", R"({"built":7})");
  answerReference("world.json", kWorld);
  // Build 7 is read before the world and build 8 after it, so the world may be from either build;
  // the load fails and nothing is cached.
  answerReference("meta.json", R"({"built":8})");
  EXPECT_EQ(lastMapData().at("status"), "error");
  EXPECT_EQ(lastMapData().at("error"), kWorldChangedWhileLoading);
  EXPECT_FALSE(host.cache.count("world"));
}

TEST_F(MapServiceTest, InvalidRevisionOrIncompleteExportFailWithTheirTexts) {
  core.intent({{"op", "map.load"}});
  // A negative build fails straight away, so this load uses only one socket and the next load's
  // first request lands on the next index.
  answerReference("meta.json", R"({"built":-1})");
  EXPECT_EQ(lastMapData().at("error"), kMapRevisionInvalid);
  core.intent({{"op", "map.load"}});
  answerReference("meta.json", R"({"built":1})");
  // Rooms given as an object instead of a list are reported as an incomplete export.
  answerReference("world.json", R"({"rooms":{}})");
  answerReference("meta.json", R"({"built":1})");
  EXPECT_EQ(lastMapData().at("error"), "The map export is incomplete.");
}

TEST_F(MapServiceTest, ShowsTheSavedWorldOfflineWhenTheRevisionCannotBeRead) {
  // The cached world is seeded first, so that an unreadable revision can fall back to it.
  host.cache["world"] = std::string(R"({"built":3,"raw":)") + kWorld + "}";
  core.intent({{"op", "map.load"}});
  // Only the first meta.json is answered, by a close; no world request follows and the cached copy
  // is shown with the offline notice.
  answerReference("meta.json", std::nullopt);
  const Json data = lastMapData();
  ASSERT_EQ(data.at("status"), "ready") << data.dump();
  EXPECT_TRUE(data.at("offline"));
  EXPECT_EQ(data.at("offlineNotice"), kOfflineMapNotice);
  EXPECT_EQ(data.at("zones").size(), 2u);
}

TEST_F(MapServiceTest, BuilderSessionsMakeThePrivateKeyAndGatesFollowLevelAndFeatures) {
  core.intent({{"op", "main.add"}});
  const auto windows = eventsOf(host, "windows");
  ASSERT_FALSE(windows.empty());
  const std::string id = windows.back().at("windows")[0].at("id");
  host.serverOpen(0);
  // The hello marks builder.access as partial, which is why the access gate stays false below.
  host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[],)"
                                    R"("features":{"builder.access":{"status":"partial","detail":"Soon."}}})"));
  auto s = core.session(id);
  ASSERT_TRUE(s);
  // Level 39 with the builder flag switches the map source to a private key made of the window id
  // and the session's epoch.
  s->update({{"status", {{"name", "Ann"}, {"level", 39}, {"builder", true}}}});
  auto sources = eventsOf(host, "mapSource");
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources.back().at("key"), "builder:" + id + ":" + std::to_string(s->data()->at("epoch").get<int>()));

  Json gates = core.intent({{"op", "builder.gates"}}).value;
  EXPECT_EQ(gates.at("builder"), true);
  EXPECT_EQ(gates.at("travel"), true);
  EXPECT_EQ(gates.at("implementor"), false);
  EXPECT_EQ(gates.at("access"), false);
  // Dropping to level 30 without the flag sends the source back to the public map and closes the
  // travel gate; the access text names level 39.
  s->update({{"status", {{"name", "Ann"}, {"level", 30}, {"builder", false}}}});
  EXPECT_EQ(eventsOf(host, "mapSource").back().at("key"), "public");
  gates = core.intent({{"op", "builder.gates"}}).value;
  EXPECT_EQ(gates.at("travel"), false);
  EXPECT_EQ(gates.at("accessText"), "Builder access requires a connected direct engine session at level 39 or higher.");
}

TEST_F(MapServiceTest, PublicLibraryLoadsAndAnswersSearches) {
  // Searching the public library before it is loaded is refused.
  EXPECT_FALSE(core.intent({{"op", "library.items"}, {"store", "public"}}).ok);
  ASSERT_TRUE(core.intent({{"op", "library.load"}, {"public", true}}).ok);
  EXPECT_EQ(eventsOf(host, "library").back().at("status"), "loading");
  // The library reads meta.json, then five content files in this order, then meta.json again, one
  // socket each.
  answerReference("meta.json", R"({"built":4})");
  answerReference("items.json", R"([{"vnum":210,"name":"a long sword","keywords":"sword long","type":"WEAPON",)"
                                R"("level":3,"sources":[{"how":"shop","vnum":100}]}])");
  answerReference("mobs.json", R"([{"vnum":100,"name":"the shopkeeper","keywords":"shopkeeper","level":30,"rooms":[1001]}])");
  answerReference("zones.json", R"([{"vnum":10,"name":"Town","low":1000,"high":1099}])");
  answerReference("shops.json", "[]");
  answerReference("places.json", "[]");
  answerReference("meta.json", R"({"built":4})");
  const Json status = eventsOf(host, "library").back();
  EXPECT_EQ(status.at("store"), "public");
  EXPECT_EQ(status.at("status"), "ready") << status.dump();
  EXPECT_EQ(status.at("provenance"), "connected");
  EXPECT_EQ(status.at("built"), 4);
  // The loaded library is cached under its own key, apart from the world.
  EXPECT_TRUE(host.cache.count("codex"));

  const IntentResult items = core.intent({{"op", "library.items"}, {"store", "public"}, {"text", "sword"}});
  ASSERT_TRUE(items.ok) << items.error;
  EXPECT_EQ(items.value.at("total"), 1);
  EXPECT_EQ(items.value.at("rows")[0].at("vnum"), 210);
  const IntentResult mobs = core.intent({{"op", "library.mobs"}, {"store", "public"}, {"minLevel", 31}});
  // The only mob is level 30, so a minimum level of 31 leaves none.
  EXPECT_EQ(mobs.value.at("total"), 0);
  EXPECT_TRUE(core.intent({{"op", "library.mob"}, {"store", "public"}, {"vnum", 100}}).ok);
  // Looking up an unknown vnum is refused and not returned empty.
  EXPECT_FALSE(core.intent({{"op", "library.mob"}, {"store", "public"}, {"vnum", 5}}).ok);
}

TEST_F(MapServiceTest, WorldMapChangedLoadsTheMapAgain) {
  core.intent({{"op", "map.load"}});
  answerReference("meta.json", R"({"built":7})");
  answerReference("world.json", kWorld);
  answerReference("meta.json", R"({"built":7})");
  ASSERT_EQ(lastMapData().at("status"), "ready");
  core.intent({{"op", "main.add"}});
  const std::string id = eventsOf(host, "windows").back().at("windows")[0].at("id");
  const auto sock = static_cast<Host::SocketId>(host.sockets.size() - 1);
  host.serverOpen(sock);
  host.serverMessage(sock, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  // The game window took the socket after the three reference sockets, so the reload's requests
  // are expected after it.
  next = host.sockets.size();
  // This package alone makes a ready map load again, at the new build.
  core.session(id)->received("WorldMap.Changed", Json::object());
  EXPECT_EQ(lastMapData().at("status"), "loading");
  answerReference("meta.json", R"({"built":8})");
  answerReference("world.json", kWorld);
  answerReference("meta.json", R"({"built":8})");
  EXPECT_EQ(lastMapData().at("status"), "ready");
}

TEST_F(MapServiceTest, ABuilderLoadsThePrivateExportWhichIsNeverCached) {
  core.intent({{"op", "main.add"}});
  const std::string id = eventsOf(host, "windows").back().at("windows")[0].at("id");
  host.serverOpen(0);
  host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  auto s = core.session(id);
  s->update({{"status", {{"name", "Bob"}, {"level", 34}, {"builder", true}}}});
  // A 32-character pass; the HTTP pages are served under it for the live host.
  const std::string pass(32, 'c');
  host.httpPages["http://live/private/" + pass + "/meta.json"] = R"({"built":9})";
  host.httpPages["http://live/private/" + pass + "/world.json"] = kWorld;
  core.intent({{"op", "map.load"}});
  host.advance(0);
  // The engine gives the pass once; the three files are then read over HTTP.
  const auto& sent = host.sockets.at(0).sent;
  const Json request = parseJson(std::string(sent.back().first.begin(), sent.back().first.end()));
  // The core asks for the pass over the game socket and not over a reference socket.
  ASSERT_EQ(request.at("method"), "Builder.Codex.Pass");
  host.serverMessage(0, dumpJson(Json{{"type", "response"}, {"id", request.at("id")}, {"method", "Builder.Codex.Pass"}, {"ok", true},
                                      {"data", {{"events", {{{"package", "Builder.Codex.Pass"},
                                                             {"data", {{"pass", pass}, {"seconds", 300}}}}}}}}}));
  // Several advances let the chained HTTP reads finish one after another.
  for (int i = 0; i < 5; ++i) host.advance(0);
  const Json data = lastMapData();
  ASSERT_EQ(data.at("status"), "ready") << data.dump();
  EXPECT_TRUE(data.at("key").get<std::string>().starts_with("builder:" + id + ":"));
  // A builder map has no layout key and leaves the world cache empty.
  EXPECT_EQ(data.at("layoutKey"), nullptr);
  EXPECT_FALSE(host.cache.count("world"));
  EXPECT_EQ(host.sockets.size(), 1u);  // no public reference requests
}

// A logged-in character in room 3001 on a loaded public map.
class MapWalkTest : public MapServiceTest {
 protected:
  // The character is placed in room 3001 before the map loads, so routes start there.
  void SetUp() override {
    core.intent({{"op", "main.add"}});
    id = eventsOf(host, "windows").back().at("windows")[0].at("id");
    host.serverOpen(0);
    host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
    s = core.session(id);
    s->update({{"status", {{"name", "Ann"}, {"level", 10}}}, {"room", {{"num", 3001}}}});
    // The game window holds socket 0, so reference requests start at socket 1.
    next = 1;
    core.intent({{"op", "map.load"}});
    answerReference("meta.json", R"({"built":7})");
    answerReference("world.json", kWorld);
    answerReference("meta.json", R"({"built":7})");
    ASSERT_EQ(lastMapData().at("status"), "ready");
  }
  // The commands the character sent to the game.
  std::vector<std::string> sentCommands() const {
    std::vector<std::string> out;
    for (const auto& [bytes, isText] : host.sockets.at(0).sent) {
      const Json m = parseJson(std::string(bytes.begin(), bytes.end()));
      // Game input may carry its command under "text" or under "line"; both are read.
      if (m.value("type", "") == "input") out.push_back(m.value("text", m.value("line", "")));
    }
    return out;
  }
  std::string id;
  std::shared_ptr<session::GameSession> s;
};

TEST_F(MapWalkTest, RoutesAreCopiedSavedAndWalkedStepByStepAsTheRoomChanges) {
  const Json copied = core.intent({{"op", "map.copyRoute"}, {"to", 3003}}).value;
  // The route is joined with asterisks: east, open the south gate, south, which counts as three
  // commands.
  EXPECT_EQ(copied.at("text"), "e*open south*s");
  EXPECT_EQ(copied.at("count"), 3);
  // A route to the character's own room is refused with the character's name.
  EXPECT_EQ(core.intent({{"op", "map.copyRoute"}, {"to", 3001}}).error, "Ann is here.");

  const Json badName = core.intent({{"op", "map.saveRoute"}, {"name", "no spaces"}, {"to", 3003}}).value;
  EXPECT_EQ(badName.at("ok"), false);
  EXPECT_EQ(badName.at("message"), "Use 1\u201363 letters, numbers, underscores or hyphens for the alias name.");

  // The surrounding spaces are trimmed and the alias is saved as "gate".
  const Json saved = core.intent({{"op", "map.saveRoute"}, {"name", " gate "}, {"to", 3003}}).value;
  EXPECT_EQ(saved.at("ok"), true) << saved.dump();
  EXPECT_EQ(saved.at("message").get<std::string>().rfind("Saved \"gate\" in the ", 0), 0u) << saved.dump();
  // An alias differing only in case counts as a duplicate and is refused.
  const Json again = core.intent({{"op", "map.saveRoute"}, {"name", "GATE"}, {"to", 3003}}).value;
  EXPECT_EQ(again.at("ok"), false);

  // Clearing the events lets the checks below see only what the walk emits.
  host.emitted.clear();
  ASSERT_EQ(core.intent({{"op", "map.walk"}, {"to", 3003}}).value.at("ok"), true);
  host.advance(0);
  // Only the first step is sent at first; each later one waits for a room change.
  EXPECT_EQ(sentCommands(), (std::vector<std::string>{"east"}));
  EXPECT_FALSE(eventsOf(host, "mapState").empty());
  // The walk is in room 3002 with the gate closed, then open, before it reaches 3003.
  s->update({{"room", {{"num", 3002}, {"doors", {{"south", "closed"}}}}}});
  host.advance(0);
  s->update({{"room", {{"num", 3002}, {"doors", {{"south", "open"}}}}}});
  host.advance(0);
  s->update({{"room", {{"num", 3003}}}});
  host.advance(0);
  const auto ends = eventsOf(host, "mapWalk");
  ASSERT_EQ(ends.size(), 1u);
  // An empty message marks a walk that reached its goal.
  EXPECT_EQ(ends[0].at("message"), "");
  EXPECT_EQ(ends[0].at("name"), "Ann");
  const auto sent = sentCommands();
  EXPECT_EQ(sent.front(), "east");
  EXPECT_EQ(sent.back(), "south");
}

TEST_F(MapWalkTest, StoppingAWalkReportsItAndZoneViewsShowTheCharacter) {
  core.intent({{"op", "map.walk"}, {"to", 3003}});
  // Stopping right after starting ends the walk with exactly one report.
  core.intent({{"op", "map.stopWalk"}});
  const auto ends = eventsOf(host, "mapWalk");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].at("message"), "the walk was stopped");
  // Zone 0, floor 0 is Midgaard's only floor, where the character stands.
  const IntentResult view = core.intent({{"op", "map.zoneView"}, {"zone", 0}, {"floor", 0}});
  ASSERT_TRUE(view.ok) << view.error;
  ASSERT_EQ(view.value.at("characters").size(), 1u);
  EXPECT_EQ(view.value.at("characters")[0].at("name"), "Ann");
  const IntentResult room = core.intent({{"op", "map.room"}, {"room", 3003}});
  ASSERT_TRUE(room.ok) << room.error;
  // A room lookup carries the route from the character's room, one command per step.
  EXPECT_EQ(room.value.at("route").at("commands"), parseJson(R"(["e","open south","s"])"));
}

}  // namespace
}  // namespace kestrel::app
