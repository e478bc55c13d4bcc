// The builder desk: who may use the builder requests, the zones and capability
// record, export passes and pieces, the private file address over a real
// socket, travel, access administration, the shared world map layout and the
// record requests.
#include "builder/builder_requests.h"

#include <gtest/gtest.h>

#include <regex>

#include "game/character.h"
#include "game/game.h"
#include "game/link.h"
#include "game/session.h"
#include "options.h"
#include "test_support.h"
#include "world/world_export.h"

namespace kestrel::engine::builder {
namespace {

using nlohmann::json;
using testing::TempDir;

// This link records everything a session sends into public fields that tests read. It reports
// fixed answers: width 79, no line tags, channel text on, and the given fallback for every option.
class RecordingLink : public game::Link {
 public:
  explicit RecordingLink(std::string peer) : peer_(std::move(peer)) {}
  void sendText(std::string_view text) override { text_ += text; }
  void sendPrompt(std::string_view) override {}
  void setPasswordInput(bool) override {}
  void sendPackage(std::string_view package, const json& data) override { packages_.emplace_back(package, data); }
  void disconnect() override {}
  int width() const override { return 79; }
  bool lineTags() const override { return false; }
  bool channelText() const override { return true; }
  bool option(std::string_view, bool fallback) const override { return fallback; }
  std::size_t unsentBytes() const override { return 0; }
  // The peer string tells the game which interface the session came through. The world map test
  // passes a "telnet" peer to get a session that is not the JSON interface.
  std::string peer() const override { return peer_; }

  // Counts the packages with this name; each bool comparison adds 0 or 1.
  int count(std::string_view package) const {
    int n = 0;
    for (const auto& [name, data] : packages_) n += name == package;
    return n;
  }
  std::string text_;
  std::vector<std::pair<std::string, json>> packages_;

 private:
  std::string peer_;
};

// A game of the demo world in this thread, with the desk over its data folder.
struct Desk {
  // The builders list names the characters the desk treats as builders. Members are built in
  // declaration order, not in the order written here, so accounts(dir.path()) relies on dir being
  // declared before accounts. The clock lambda captures this, so moving d.now moves the desk's
  // clock.
  explicit Desk(std::vector<std::string> builders = {"Ada"})
      : accounts(dir.path()),
        hasher(ioc, accounts::HashLimits::Minimal),
        game(world::World::load(testing::demoWorldDir()), accounts, hasher, 1, log),
        desk(std::make_unique<BuilderDesk>(game, dir.path(), log, builders, defaultAllowedOrigins())) {
    desk->setClock([this] { return now; });
  }
  // The hasher is joined before the members are destroyed.
  ~Desk() { hasher.join(); }

  // Each link and session stays alive in the vectors, in entry order, so links[i] belongs to the
  // i-th character entered. The tests index links on that basis. The account is created with the
  // given level before the character enters the game.
  game::Character& enter(const std::string& name, int level, std::string peer = "api 127.0.0.1:5000") {
    links.push_back(std::make_unique<RecordingLink>(std::move(peer)));
    sessions.push_back(std::make_shared<game::Session>(game, *links.back()));
    accounts::Account account;
    account.name = name;
    account.level = level;
    accounts.create(account);
    return game.enter(*sessions.back(), account, true);
  }
  // The events of a successful answer.
  json events(std::string_view method, const json& params, game::Character& ch) {
    // A refused reply fails the test. A successful reply returns its "events" array, or an empty
    // array when it has none.
    const api::Reply reply = desk->handle(method, params, &ch);
    EXPECT_TRUE(reply.ok) << method << ": " << reply.error;
    return reply.data.value("events", json::array());
  }
  // Returns the data of the first event with this package, or null. Tests rely on the null to show
  // that a package was not sent.
  static json find(const json& events, std::string_view package) {
    for (const json& e : events)
      if (e["package"] == package) return e["data"];
    return nullptr;
  }
  json answer(std::string_view method, const json& params, game::Character& ch, std::string_view package) {
    return find(events(method, params, ch), package);
  }

  Log log{false};
  TempDir dir;
  boost::asio::io_context ioc;
  accounts::AccountStore accounts;
  accounts::PasswordHasher hasher;
  game::Game game;
  std::unique_ptr<BuilderDesk> desk;
  // The desk reads its time from this value, so tests move time by adding to it.
  BuilderDesk::Clock::time_point now = BuilderDesk::Clock::time_point() + std::chrono::hours(1);
  // Links are held through unique_ptr so that each one keeps its address when the vector grows.
  std::vector<std::unique_ptr<RecordingLink>> links;
  std::vector<std::shared_ptr<game::Session>> sessions;
};

// Turns each pair of hex digits into one byte, so "4a" becomes the byte 0x4a. A trailing odd digit
// is ignored by the i + 1 < size test.
std::string unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(BuilderDesk, RefusesCharactersThatAreNotBuildersAndNamesItDoesNotImplement) {
  Desk d;
  game::Character& ada = d.enter("Ada", 40);
  game::Character& bo = d.enter("Bo", 40);
  // A null character means no one is logged in. Bo is not in the default builder list. Ada is a
  // builder but asks for names the desk does not implement. Bo's Trig.List case gets the builder
  // refusal, so the builder check comes before the feature check.
  const struct {
    const char* method;
    game::Character* ch;
    std::string error;
  } cases[] = {
      {"Builder.Zones", nullptr, "Log a character in first."},
      {"Builder.Zones", &bo, "Only builders can use the builder tools."},
      {"Builder.Codex.Pass", &bo, "Only builders can use the builder tools."},
      {"Builder.Trig.List", &bo, "Only builders can use the builder tools."},
      {"Builder.Trig.List", &ada, "The engine does not support this builder feature."},
      {"Builder.Forge.Config.Get", &ada, "The engine does not support this builder feature."},
  };
  for (const auto& c : cases) {
    const api::Reply reply = d.desk->handle(c.method, json::object(), c.ch);
    EXPECT_FALSE(reply.ok) << c.method;
    EXPECT_EQ(reply.error, c.error) << c.method;
  }
}

TEST(BuilderDesk, ZonesListTheEditableZonesWithTheCapabilityRecordAndPagedRows) {
  Desk d;
  game::Character& ada = d.enter("Ada", 31);
  const json list = d.events("Builder.Zones", json::object(), ada);
  const json zones = Desk::find(list, "Builder.Zones");
  json all = json::array();
  // Ada is in the builder list, so she is expected to edit every zone, listed in the order the
  // world gives them.
  for (const auto& [number, zone] : d.game.world().zones()) all.push_back(number);
  EXPECT_EQ(zones["zones"], all) << "a builder named by the option edits every zone";
  EXPECT_EQ(zones["here"], ada.room);
  const json meta = Desk::find(list, "Builder.Meta");
  EXPECT_EQ(meta["dirs"].size(), 10u);
  EXPECT_EQ(meta["dirs"][6], "northeast");
  EXPECT_TRUE(meta["apply"].is_array() && meta["item_types"].is_array() && meta["room_flags"].is_array());

  // With the demo world, page 0 holds every zone and reports no more pages, and page 1 is empty.
  const json page = d.answer("Builder.ZoneOverview", {{"page", 0}}, ada, "Builder.ZoneOverview");
  ASSERT_EQ(page["rows"].size(), all.size());
  EXPECT_EQ(page["more"], false);
  const json row = page["rows"][0];
  for (const char* key : {"vnum", "name", "low", "high", "lifespan", "mode", "autoexits", "codexhidden", "forge"})
    EXPECT_TRUE(row.contains(key)) << key;
  EXPECT_EQ(row["vnum"], all[0]);
  EXPECT_LE(row["low"].get<int>(), row["high"].get<int>());
  EXPECT_TRUE(d.answer("Builder.ZoneOverview", {{"page", 1}}, ada, "Builder.ZoneOverview")["rows"].empty());
}

TEST(BuilderDesk, AnExportPassIsThirtyTwoHexDigitsBoundToTheBuilderUntilItExpires) {
  Desk d;
  game::Character& ada = d.enter("Ada", 1);
  // The export source is injected. includeHidden selects the private variant, which privateFile
  // must serve to a valid pass.
  d.desk->setExportSource([](bool includeHidden) {
    auto files = std::make_shared<std::map<std::string, std::string>>();
    (*files)["meta.json"] = includeHidden ? "{\"built\":7,\"private\":true}" : "{\"built\":7}";
    return ExportView{7, files};
  });
  const json first = d.answer("Builder.Codex.Pass", json::object(), ada, "Builder.Codex.Pass");
  const json second = d.answer("Builder.Codex.Pass", json::object(), ada, "Builder.Codex.Pass");
  const std::regex format("^[0-9a-f]{32}$");
  ASSERT_TRUE(std::regex_match(first["pass"].get<std::string>(), format)) << first;
  EXPECT_EQ(first["seconds"], 600);
  EXPECT_NE(first["pass"], second["pass"]);

  const std::string pass = first["pass"];
  EXPECT_EQ(d.desk->privateFile(pass, "meta.json"), "{\"built\":7,\"private\":true}") << "the private export";
  std::string wrong = pass;
  // Changing the last hex digit gives a pass of the right length and format that was never issued.
  wrong[31] = wrong[31] == '0' ? '1' : '0';
  EXPECT_FALSE(d.desk->privateFile(wrong, "meta.json"));
  EXPECT_FALSE(d.desk->privateFile(pass.substr(0, 31), "meta.json"));
  EXPECT_FALSE(d.desk->privateFile(pass, "world.json")) << "not in the export";
  // A name that leaves the export folder is refused just like a missing file.
  EXPECT_FALSE(d.desk->privateFile(pass, "../meta.json"));
  // The pass still works at 599 seconds and stops at exactly 600, matching the "seconds" value
  // sent with the pass.
  d.now += std::chrono::seconds(599);
  EXPECT_TRUE(d.desk->privateFile(pass, "meta.json"));
  d.now += std::chrono::seconds(1);
  EXPECT_FALSE(d.desk->privateFile(pass, "meta.json")) << "expired after 600 seconds";
  // Both passes were issued at the same clock time, so the second expires with the first.
  EXPECT_FALSE(d.desk->privateFile(second["pass"].get<std::string>(), "meta.json")) << "issued at the same time";
}

TEST(BuilderDesk, APassStopsWorkingWhenTheBuildersGrantIsRevoked) {
  Desk d;
  game::Character& ada = d.enter("Ada", 39);
  game::Character& bo = d.enter("Bo", 1);
  // Bo is not in the builder list. A grant from a level 39 character makes him a builder for zone
  // 31. The lower-case name is accepted.
  ASSERT_EQ(d.answer("Builder.Access.Grant", {{"name", "bo"}, {"scope", 31}}, ada, "Builder.Access")["ok"], true);
  const std::string pass = d.answer("Builder.Codex.Pass", json::object(), bo, "Builder.Codex.Pass")["pass"];
  EXPECT_TRUE(d.desk->privateFile(pass, "meta.json"));
  // Revoke accepts the zone as a string. Removing Bo's only grant also cancels the pass he was
  // given earlier.
  ASSERT_EQ(d.answer("Builder.Access.Revoke", {{"name", "Bo"}, {"scope", "31"}}, ada, "Builder.Access")["ok"], true);
  EXPECT_FALSE(d.desk->privateFile(pass, "meta.json"));
}

TEST(BuilderDesk, ExportFilesComeInPiecesOfThreeThousandBytesWithStampAndSize) {
  Desk d;
  game::Character& ada = d.enter("Ada", 1);
  std::string text;
  // 7001 bytes split into pieces of 3000, 3000 and 1001 bytes, the last one with more set to
  // false.
  for (int i = 0; text.size() < 7001; ++i) text += static_cast<char>('a' + i % 26);
  // Offset 6500 falls inside the third piece, so that piece must still hold 1001 bytes and
  // round-trip exactly.
  text[6500] = '\xc3';  // bytes, not characters
  d.desk->setExportSource([&text](bool) {
    auto files = std::make_shared<std::map<std::string, std::string>>();
    (*files)["world.json"] = text;
    (*files)["empty.json"] = "";
    return ExportView{42, files};
  });
  std::string joined;
  const struct {
    int offset;
    std::size_t bytes;
    bool more;
  } pieces[] = {{0, 3000, true}, {3000, 3000, true}, {6000, 1001, false}};
  for (const auto& p : pieces) {
    const json piece = d.answer("Builder.Codex.File", {{"name", "world.json"}, {"offset", p.offset}}, ada, "Builder.Codex.File");
    EXPECT_EQ(piece["offset"], p.offset);
    // Each byte is sent as two hex digits, so the hex text is twice the length of the piece.
    EXPECT_EQ(piece["hex"].get<std::string>().size(), 2 * p.bytes);
    EXPECT_EQ(piece["more"], p.more);
    // The export's stamp number 42 is sent as the string "42", and size is the length of the whole
    // file, not of the piece.
    EXPECT_EQ(piece["stamp"], "42");
    EXPECT_EQ(piece["size"], 7001);
    joined += unhex(piece["hex"]);
  }
  EXPECT_EQ(joined, text);
  // An empty file still gives one piece at offset 0; asking for offset 3000 in it is refused
  // below.
  const json empty = d.answer("Builder.Codex.File", {{"name", "empty.json"}, {"offset", 0}}, ada, "Builder.Codex.File");
  EXPECT_EQ(empty["hex"], "");
  EXPECT_EQ(empty["size"], 0);
  EXPECT_EQ(empty["more"], false);

  // The refused cases are a name in a different case, a path, a different extension, a bare
  // ".json", a non-string name, a file missing from the export, an offset that is not a multiple
  // of 3000, offsets past the end, and a negative offset.
  const json refused[] = {
      {{"name", "World.json"}, {"offset", 0}}, {{"name", "../world.json"}, {"offset", 0}},
      {{"name", "world.js"}, {"offset", 0}},   {{"name", ".json"}, {"offset", 0}},
      {{"name", 5}, {"offset", 0}},            {{"name", "mobs.json"}, {"offset", 0}},
      {{"name", "world.json"}, {"offset", 1500}}, {{"name", "world.json"}, {"offset", 9000}},
      {{"name", "world.json"}, {"offset", -3000}}, {{"name", "empty.json"}, {"offset", 3000}},
  };
  // The reply itself succeeds. The refusal comes as a Builder.Result event with ok false, and no
  // piece is sent.
  for (const json& params : refused) {
    const json list = d.events("Builder.Codex.File", params, ada);
    EXPECT_EQ(Desk::find(list, "Builder.Result")["ok"], false) << params;
    EXPECT_TRUE(Desk::find(list, "Builder.Codex.File").is_null()) << params;
  }
}

TEST(BuilderDesk, TravelMovesALevel31BuilderToARoomOrALivingCreature) {
  // Both characters are builders, so only level separates them: Ada is at 30 and Bea at 31.
  Desk d({"Ada", "Bea"});
  game::Character& low = d.enter("Ada", 30);
  game::Character& imm = d.enter("Bea", 31);
  const world::Room& road = d.game.world().rooms().at(3104);
  const world::Mobile& mob = d.game.world().mobiles().front();
  const struct {
    game::Character* ch;
    json params;
    bool ok;
    std::string message;
    int room;  // where the character is afterwards; 0: unchanged
  } cases[] = {
      {&low, {{"kind", "room"}, {"vnum", 3104}}, false, "Builder travel is for level 31 and higher.", 0},
      {&imm, {{"kind", "room"}, {"vnum", 99999}}, false, "There is no room #99999.", 0},
      {&imm, {{"kind", "mob"}, {"vnum", 99999}}, false, "There is no creature #99999.", 0},
      {&imm, {{"kind", "exit"}, {"vnum", 3104}}, false, "Name a room or a creature by its number to travel to.", 0},
      {&imm, {{"kind", "room"}, {"vnum", 3104}}, true, "You travel to " + road.name + ".", 3104},
      {&imm, {{"kind", "mob"}, {"vnum", mob.vnum}, {"zone", 31}}, true,
       "You travel to " + d.game.world().rooms().at(mob.room).name + ".", mob.room},
  };
  for (const auto& c : cases) {
    const int before = c.ch->room;
    // By entry order, links[0] belongs to Ada and links[1] to Bea.
    const std::size_t textBefore = d.links[c.ch == &low ? 0 : 1]->text_.size();
    const json r = d.answer("Builder.Travel", c.params, *c.ch, "Builder.Result");
    EXPECT_EQ(r["ok"], c.ok) << c.params;
    EXPECT_EQ(r["message"], c.message) << c.params;
    EXPECT_EQ(c.ch->room, c.room ? c.room : before) << c.params;
    if (c.ok) {
      // Only Bea's cases succeed, so the text she has been shown since the request must contain
      // the new room's name.
      const std::string shown = d.links[1]->text_.substr(textBefore);
      EXPECT_NE(shown.find(d.game.world().rooms().at(c.room).name), std::string::npos) << "the room is shown";
    }
  }
}

TEST(BuilderDesk, AccessGrantsRevocationsAndOwnersAreKeptAsRecordsAndGiveZones) {
  Desk d({"Ada", "Bea"});
  // Bea at level 38 is refused administration below, and Ada at 39 may administer.
  game::Character& admin = d.enter("Ada", 39);
  game::Character& helper = d.enter("Bea", 38);
  d.enter("Cal", 1);
  // Dot's account exists but she never enters the game, so grants work for players who are
  // offline.
  d.accounts.create(accounts::Account{"Dot", "", 0, "", "", 0});  // offline player
  const json refusal = d.answer("Builder.Access.List", json::object(), helper, "Builder.Access");
  EXPECT_EQ(refusal["ok"], false);
  EXPECT_EQ(refusal["text"], "Builder access administration is for level 39 and higher.");

  // The steps run in order against state left by earlier ones. Names are matched without regard to
  // case and shown as stored. The scope may be a number, a string, "all" or -1 for all zones. In
  // the steps here, 1000 fails the format check while 999 passes it and then fails the lookup.
  const struct {
    const char* method;
    json params;
    bool ok;
    std::string text;
  } steps[] = {
      {"Builder.Access.Grant", {{"name", "cal"}, {"scope", 31}}, true, "Granted Cal builder access to zone 31."},
      {"Builder.Access.Grant", {{"name", "Cal"}, {"scope", "31"}}, false, "Cal already has builder access to zone 31."},
      {"Builder.Access.Grant", {{"name", "Dot"}, {"scope", "all"}}, true, "Granted Dot builder access to all zones."},
      {"Builder.Access.Grant", {{"name", "Cal2"}, {"scope", 31}}, false, "Enter a valid builder name and zone."},
      {"Builder.Access.Grant", {{"name", "Cal"}, {"scope", 1000}}, false, "Enter a valid builder name and zone."},
      {"Builder.Access.Grant", {{"name", "Cal"}, {"scope", 999}}, false, "There is no zone 999."},
      {"Builder.Access.Grant", {{"name", "Nobody"}, {"scope", 31}}, false, "There is no player named Nobody."},
      {"Builder.Access.Owner", {{"name", "Cal"}, {"zone", 32}}, true, "Cal now owns zone 32."},
      {"Builder.Access.Revoke", {{"name", "Dot"}, {"scope", 31}}, false, "Dot has no builder access to zone 31."},
      {"Builder.Access.Revoke", {{"name", "Dot"}, {"scope", -1}}, true, "Revoked Dot's builder access to all zones."},
  };
  for (const auto& s : steps) {
    const json r = d.answer(s.method, s.params, admin, "Builder.Access");
    EXPECT_EQ(r["ok"], s.ok) << s.method << s.params;
    EXPECT_EQ(r["text"], s.text) << s.method << s.params;
  }
  // Cal is a builder through his grant. Dot lost hers when her grant to all zones was revoked.
  EXPECT_TRUE(d.game.isBuilder("Cal"));
  EXPECT_FALSE(d.game.isBuilder("Dot"));
  // Cal's zones combine the grant for 31 with his ownership of 32.
  EXPECT_EQ(d.desk->editableZones("cal"), (std::vector<int>{31, 32}));

  // Dot's revoked grant leaves no row, so only Cal's grant on 31 and his ownership of 32 remain.
  // Running the check on a second desk built over the same folder shows that the records were
  // saved.
  const auto checkList = [&](BuilderDesk& desk) {
    const api::Reply reply = desk.handle("Builder.Access.List", json::object(), &admin);
    const json list = Desk::find(reply.data["events"], "Builder.Access");
    ASSERT_EQ(list["ok"], true);
    ASSERT_EQ(list["rows"].size(), 2u);
    EXPECT_EQ(list["rows"][0]["name"], "Cal");
    EXPECT_EQ(list["rows"][0]["scope"], 31);
    EXPECT_EQ(list["rows"][0]["owner"], false);
    EXPECT_EQ(list["rows"][0]["grantor"], "Ada");
    EXPECT_GT(list["rows"][0]["grantedAt"].get<std::int64_t>(), 0);
    EXPECT_EQ(list["rows"][1]["scope"], 32);
    EXPECT_EQ(list["rows"][1]["owner"], true);
    EXPECT_TRUE(list["zones"].is_array() && !list["zones"].empty());
  };
  checkList(*d.desk);
  BuilderDesk reloaded(d.game, d.dir.path(), d.log, {"Ada"}, defaultAllowedOrigins());
  checkList(reloaded);
  // The name "none" clears the owner of the zone.
  EXPECT_EQ(d.answer("Builder.Access.Owner", {{"name", "none"}, {"zone", 32}}, admin, "Builder.Access")["text"],
            "Zone 32 has no owner now.");
}

TEST(BuilderDesk, TheSharedWorldMapLayoutChecksItsRevisionAndReachesTheZonesMapInformation) {
  Desk d({"Ada", "Bea", "Cal"});
  game::Character& imp = d.enter("Ada", 40);
  game::Character& other = d.enter("Bea", 39);
  d.enter("Cal", 1, "telnet 127.0.0.1:6000");
  // Bea at level 39 is refused; Ada at level 40 may read the layout.
  EXPECT_EQ(d.answer("Builder.WorldMap.Get", json::object(), other, "Builder.Result")["ok"], false);
  const json start = d.answer("Builder.WorldMap.Get", json::object(), imp, "Builder.WorldMap");
  EXPECT_EQ(start["revision"], "0");
  EXPECT_TRUE(start["positions"].empty());
  // The zone's information is copied before any change so that un-hiding can be compared with it
  // later.
  const json basePlace = d.game.world().zone(32)->info;

  const json set{{"revision", "0"},
                 {"positions",
                  {{{"zone", 31}, {"x", 12.5}, {"y", -3}, {"artwork", "forest"}, {"artworkLayout", {{"mode", "fit"}}}},
                   {{"zone", 32}, {"x", 40}, {"y", 0}, {"artwork", ""}, {"hidden", true},
                    {"review", {{"revamped", true}, {"loot", true}}}}}}};
  // The layout saves at revision "1". Hidden zones are gathered into "hidden". Only zones with
  // non-empty artwork appear in "artwork". Review flags that were not given, such as bosses, come
  // back false.
  const json saved = d.events("Builder.WorldMap.Set", set, imp);
  ASSERT_EQ(Desk::find(saved, "Builder.Result")["ok"], true) << saved;
  const json record = Desk::find(saved, "Builder.WorldMap");
  EXPECT_EQ(record["revision"], "1");
  EXPECT_EQ(record["positions"].size(), 2u);
  EXPECT_EQ(record["hidden"], json::array({32}));
  EXPECT_EQ(record["artwork"], json::array({{{"zone", 31}, {"kind", "forest"}, {"layout", {{"mode", "fit"}}}}}));
  EXPECT_EQ(record["reviews"][0]["bosses"], false);
  EXPECT_EQ(record["reviews"][0]["revamped"], true);

  // Saving the layout also writes each zone's information: the position as [x, y], the artwork,
  // and "hidden" as the place of a hidden zone.
  const json& info31 = d.game.world().zone(31)->info;
  EXPECT_EQ(info31["position"], json::array({12.5, -3}));
  EXPECT_EQ(info31["artwork"], "forest");
  EXPECT_EQ(d.game.world().zone(32)->info["place"], "hidden");
  const json exported = json::parse(world::cachedExportFiles(d.game.world(), false)->files.at("world.json"));
  bool found = false;
  for (const json& zone : exported["zones"])
    if (zone["vnum"] == 31) found = zone["info"]["position"] == json::array({12.5, -3});
  EXPECT_TRUE(found) << "the public export carries the saved position";
  // The change is announced to both sessions of the JSON interface but not to Cal's telnet
  // session.
  EXPECT_EQ(d.links[0]->count("WorldMap.Changed"), 1);
  EXPECT_EQ(d.links[1]->count("WorldMap.Changed"), 1);
  EXPECT_EQ(d.links[2]->count("WorldMap.Changed"), 0) << "a session event of the JSON interface only";

  // The same request still carries revision "0" and is now stale. It is refused, the current
  // record with revision "1" is sent back, and no new announcement goes out.
  const json stale = d.events("Builder.WorldMap.Set", set, imp);
  EXPECT_EQ(Desk::find(stale, "Builder.Result")["ok"], false);
  EXPECT_EQ(Desk::find(stale, "Builder.WorldMap")["revision"], "1");
  EXPECT_EQ(d.links[0]->count("WorldMap.Changed"), 1);

  json unhide = set;
  unhide["revision"] = "1";
  unhide["positions"][1]["hidden"] = false;
  unhide["positions"][0].erase("artworkLayout");
  const json again = d.events("Builder.WorldMap.Set", unhide, imp);
  ASSERT_EQ(Desk::find(again, "Builder.Result")["ok"], true);
  EXPECT_EQ(Desk::find(again, "Builder.WorldMap")["artwork"][0]["layout"], (json{{"mode", "fit"}}))
      << "a missing layout keeps the saved one";
  const json info32 = d.game.world().zone(32)->info;
  // value is called only on an object, since the zone's information may not be one.
  EXPECT_EQ(info32.is_object() ? info32.value("place", json()) : json(),
            basePlace.is_object() ? basePlace.value("place", json()) : json())
      << "un-hiding gives the zone its own placement back";

  // A desk built over the same folder reads the layout from disk at revision "2".
  BuilderDesk reloaded(d.game, d.dir.path(), d.log, {"Ada"}, defaultAllowedOrigins());
  EXPECT_EQ(Desk::find(reloaded.handle("Builder.WorldMap.Get", json::object(), &imp).data["events"],
                       "Builder.WorldMap")["revision"],
            "2");
}

TEST(BuilderDesk, ZoneMapInformationIsSavedPerFieldForTheBuildersZonesAndReachesTheExport) {
  Desk d;
  game::Character& ada = d.enter("Ada", 39);
  game::Character& bo = d.enter("Bo", 1);
  ASSERT_EQ(d.answer("Builder.Access.Grant", {{"name", "Bo"}, {"scope", 31}}, ada, "Builder.Access")["ok"], true);
  // Bo's grant covers only zone 31, so zone 32 is refused.
  EXPECT_EQ(d.answer("Builder.Zone.Map", {{"zone", 32}}, bo, "Builder.Result")["message"], "You cannot build in zone 32.");
  const json start = d.answer("Builder.Zone.Map", {{"zone", 31}}, bo, "Builder.Zone.Map");
  EXPECT_EQ(start["info"]["about"], d.game.world().zone(31)->info["about"]);
  EXPECT_TRUE(start["info"]["forge"] == "show" || start["info"]["forge"] == "hide");
  ASSERT_FALSE(start["mobs"].empty());
  // The first creature listed for the zone is used later as a valid boss.
  const int boss = start["mobs"][0]["vnum"];

  const auto info = [&d] { return d.game.world().zone(31)->info; };
  // The steps run in order. After a refused step the check expects the previous value, which
  // proves the refusal left it alone. "auto" and "none" remove a setting. In the "about" text, "~"
  // and the newline both become spaces, and 301 characters are too many.
  const struct {
    const char* field;
    std::string value;
    bool ok;
    std::function<bool(const json&)> holds;  // on the zone's information afterwards
  } steps[] = {
      {"levels", "3 9", true, [](const json& i) { return i["levelOverride"] == json::array({3, 9}); }},
      {"levels", "0 5", false, [](const json& i) { return i["levelOverride"] == json::array({3, 9}); }},
      {"levels", "9 3", false, [](const json&) { return true; }},
      {"levels", "auto", true, [](const json& i) { return !i.contains("levelOverride"); }},
      {"artwork", "castle", true, [](const json& i) { return i["artwork"] == "castle"; }},
      {"artwork", "dragon", false, [](const json& i) { return i["artwork"] == "castle"; }},
      {"artwork", "none", true, [](const json& i) { return !i.contains("artwork"); }},
      {"about", "Wind~and\nrain", true, [](const json& i) { return i["about"] == "Wind and rain"; }},
      {"about", std::string(301, 'x'), false, [](const json& i) { return i["about"] == "Wind and rain"; }},
      {"bosses", "none", true, [](const json& i) { return i["bosses"].empty(); }},
      {"bosses", "99999", false, [](const json& i) { return i["bosses"].empty(); }},
      {"bosses", std::to_string(boss), true, [boss](const json& i) { return i["bosses"][0]["vnum"] == boss; }},
      {"place", "hidden", true, [](const json& i) { return i["place"] == "hidden"; }},
      {"place", "shelf", true, [](const json& i) { return i["place"] == "shelf"; }},
      {"colour", "red", false, [](const json&) { return true; }},
  };
  for (const auto& s : steps) {
    const json list = d.events("Builder.Zone.Map.Set", {{"zone", 31}, {"field", s.field}, {"value", s.value}}, bo);
    EXPECT_EQ(Desk::find(list, "Builder.Result")["ok"], s.ok) << s.field << " " << s.value << list;
    EXPECT_TRUE(s.holds(info())) << s.field << " " << s.value << ": " << info();
    // Every accepted change sends back the zone's updated information.
    if (s.ok) EXPECT_EQ(Desk::find(list, "Builder.Zone.Map")["info"]["about"], info()["about"]);
  }
  // Ada is at level 39, so there may be no layout event at all. If there is one, it lists no
  // hidden zone, because the zone was moved from "hidden" to "shelf".
  const json layout = d.answer("Builder.WorldMap.Get", json::object(), ada, "Builder.WorldMap");
  EXPECT_TRUE(layout.is_null() || layout["hidden"].empty()) << "placed on the shelf again";
  const json exported = json::parse(world::cachedExportFiles(d.game.world(), false)->files.at("world.json"));
  for (const json& zone : exported["zones"])
    if (zone["vnum"] == 31) EXPECT_EQ(zone["info"]["about"], "Wind and rain");

  // Building a new desk applies the saved settings to the zone's information again.
  BuilderDesk reloaded(d.game, d.dir.path(), d.log, {"Ada"}, defaultAllowedOrigins());
  EXPECT_EQ(info()["place"], "shelf") << "the saved settings come back with the store";
}

TEST(BuilderDesk, RecordRequestsValidateCommitListHistoryAndRevert) {
  Desk d;
  game::Character& ada = d.enter("Ada", 1);
  const auto data = [&](std::string_view method, const json& params) {
    const api::Reply r = d.desk->handle(method, params, &ada);
    EXPECT_TRUE(r.ok) << r.error;
    return r.data;
  };
  const json ops = json::array({{{"kind", "room"}, {"vnum", 3001}, {"field", "name"}, {"value", "Square"}}});
  // Validation only reports a result; a vnum of -1 is refused.
  EXPECT_EQ(data("Builder.Validate", {{"operations", ops}})["validation"]["ok"], true);
  const json bad = json::array({{{"kind", "room"}, {"vnum", -1}, {"field", "name"}, {"value", 1}}});
  EXPECT_EQ(data("Builder.Validate", {{"operations", bad}})["validation"]["ok"], false);

  // expectedRevisions lists {kind, vnum, revision}, and revision 0 means the record must be new.
  // The second batch expects 1 and leaves the record at revision 2.
  const json first = data("Builder.Batch", {{"operations", ops}, {"expectedRevisions", {{{"kind", "room"}, {"vnum", 3001}, {"revision", 0}}}}});
  EXPECT_EQ(first["committed"], true) << first;
  json second = ops;
  second[0]["value"] = "Market";
  EXPECT_EQ(data("Builder.Batch", {{"operations", second}, {"expectedRevisions", {{{"kind", "room"}, {"vnum", 3001}, {"revision", 1}}}}})["committed"], true);
  // Revision 1 is stale now. The reply still succeeds, but it reports that nothing was committed,
  // and its message names the record.
  const json stale = data("Builder.Batch", {{"operations", ops}, {"expectedRevisions", {{{"kind", "room"}, {"vnum", 3001}, {"revision", 1}}}}});
  EXPECT_EQ(stale["committed"], false);
  EXPECT_NE(stale["validation"]["message"].get<std::string>().find("room #3001"), std::string::npos);

  const json history = data("Builder.History", {{"kind", "room"}, {"vnum", 3001}});
  EXPECT_EQ(history["revision"], 2);
  ASSERT_EQ(history["history"].size(), 1u);
  EXPECT_EQ(history["history"][0]["data"]["name"], "Square");

  // Restoring revision 1 while expecting revision 2 writes revision 3 with the first name, and a
  // Builder.Data event reports the new data.
  const json reverted = d.events("Builder.Revert", {{"kind", "room"}, {"vnum", 3001}, {"revision", 1}, {"expectedRevision", 2}}, ada);
  EXPECT_EQ(Desk::find(reverted, "Builder.Result")["ok"], true);
  EXPECT_EQ(Desk::find(reverted, "Builder.Data")["data"]["name"], "Square");
  EXPECT_EQ(Desk::find(reverted, "Builder.Data")["revision"], 3);
}

TEST(BuilderDeskOptions, AllowOriginAddsToTheClientsOwnOriginsAndRefusesWhatIsNoOrigin) {
  const Getenv none = [](const char*) { return std::optional<std::string>(); };
  // parseCommandLine returns either a command line or an error text.
  const auto parsed = parseCommandLine({"--allow-origin", "https://builders.example"}, none, "/w");
  ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
  const auto& origins = std::get<CommandLine>(parsed).config.allowedOrigins;
  EXPECT_NE(std::find(origins.begin(), origins.end(), "https://builders.example"), origins.end());
  // The added origin joins the origins the client always has; it does not replace them.
  EXPECT_NE(std::find(origins.begin(), origins.end(), "kestrel://localhost"), origins.end());
  // An origin with no scheme, one with a trailing slash, and an empty one are each refused.
  for (const char* bad : {"builders.example", "https://builders.example/", ""})
    EXPECT_TRUE(std::holds_alternative<std::string>(parseCommandLine({"--allow-origin", bad}, none, "/w"))) << bad;
}

// ---- over the engine's own sockets ----

json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

// Sends a request and skips every message until the response carrying the same id arrives.
json ask(testing::WsClient& ws, std::string_view id, std::string_view method, const json& params) {
  ws.send(json{{"type", "request"}, {"id", id}, {"method", method}, {"params", params}});
  const std::string want(id);
  return ws.nextWhere([want](const json& m) { return m.value("type", "") == "response" && m.value("id", "") == want; });
}

// Creates a new character: each prompt is awaited before the answer is sent, and the login ends at
// the first prompt that contains "hp".
void login(testing::WsClient& ws, std::string_view name) {
  ws.nextPrompt("By what name");
  ws.send(input(name));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
  ws.nextPrompt("hp");
}

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// Sends a bare HTTP/1.1 request and adds an Origin header only when one is given. Connection:
// close lets the client read until the socket closes and so get the whole reply. A reply without a
// blank line, or shorter than 12 bytes, gives status 0.
HttpReply get(std::uint16_t port, const std::string& target, const std::string& origin) {
  testing::RawClient client(port);
  client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
              "Connection: close\r\n\r\n");
  const std::string raw = client.readUntilClosed();
  HttpReply reply;
  const std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos || raw.size() < 12) return reply;
  // "HTTP/1.1 " is nine characters long, so characters 9 to 11 hold a status such as "200".
  reply.status = std::stoi(raw.substr(9, 3));
  reply.body = raw.substr(end + 4);
  // Skips the status line; each header line then runs up to the next CRLF and is stored with its
  // name in lower case and its value without leading spaces.
  std::size_t pos = raw.find("\r\n") + 2;
  while (pos < end) {
    const std::size_t eol = raw.find("\r\n", pos);
    const std::string line = raw.substr(pos, eol - pos);
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    pos = eol + 2;
  }
  return reply;
}

TEST(BuilderDeskOverSockets, APassFromTheJsonInterfaceReadsThePrivateExportOverHttp) {
  // The engine runs with Wren as its only builder, so Quill is refused at the end.
  testing::EngineHarness engine([](EngineConfig& config) { config.builders = {"Wren"}; });
  testing::WsClient ws(engine.apiPort());
  login(ws, "Wren");
  const json unsupported = ask(ws, "r1", "Builder.Trig.List", json::object());
  EXPECT_EQ(unsupported["ok"], false);
  EXPECT_EQ(unsupported["error"], "The engine does not support this builder feature.");
  const json answer = ask(ws, "r2", "Builder.Codex.Pass", json::object());
  ASSERT_EQ(answer["ok"], true) << answer;
  ASSERT_EQ(answer["data"]["events"][0]["package"], "Builder.Codex.Pass");
  const std::string pass = answer["data"]["events"][0]["data"]["pass"];
  const json piece = ask(ws, "r3", "Builder.Codex.File", {{"name", "meta.json"}, {"offset", 0}});
  ASSERT_EQ(piece["ok"], true);
  const std::string meta = unhex(piece["data"]["events"][0]["data"]["hex"]);

  // The HTTP file must match the bytes of the JSON piece, must not be cached, and must echo the
  // allowed origin that asked for it.
  HttpReply ok = get(engine.apiPort(), "/private/" + pass + "/meta.json", "http://127.0.0.1:5173");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, meta) << "the same bytes as the pieces";
  EXPECT_EQ(ok.headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(ok.headers["cache-control"], "no-store");
  EXPECT_EQ(ok.headers["access-control-allow-origin"], "http://127.0.0.1:5173");

  // A foreign origin still gets the file but no allow-origin header.
  const HttpReply stranger = get(engine.apiPort(), "/private/" + pass + "/meta.json", "https://evil.example");
  EXPECT_EQ(stranger.status, 200);
  EXPECT_EQ(stranger.headers.count("access-control-allow-origin"), 0u) << "only the client's own origins may read it";

  std::string wrong = pass;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const HttpReply badPass = get(engine.apiPort(), "/private/" + wrong + "/meta.json", "");
  const HttpReply badFile = get(engine.apiPort(), "/private/" + pass + "/nothing.json", "");
  const HttpReply noFile = get(engine.apiPort(), "/private/" + pass, "");
  // A wrong pass, a wrong file and a missing file name all give the same 404 body, so the reply
  // does not show which of them was wrong.
  for (const HttpReply* r : {&badPass, &badFile, &noFile}) {
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, badPass.body) << "a wrong pass and a wrong file look the same";
    EXPECT_EQ(r->headers.at("cache-control"), "no-store");
  }

  testing::WsClient other(engine.apiPort());
  login(other, "Quill");
  const json refused = ask(other, "q1", "Builder.Codex.Pass", json::object());
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], "Only builders can use the builder tools.");
}

}  // namespace
}  // namespace kestrel::engine::builder
