/*
 * Drives a GameSession through a fake host by feeding it GMCP packages, and checks how the
 * published JSON snapshot changes, which listeners fire, and the free helpers that validate or
 * derive values. The fixture builds a fresh session for every case and records every callback into
 * a counter and a text log. Table-driven cases first deliver a few packages to set up state, then
 * deliver one package and compare the result. The remaining suites call the helpers directly:
 * media play and stop orders, scout reports, percents, health bands, targets, affect-name matching
 * and remaining-time labels.
 */
#include "kestrel/session/game_state.h"

#include <gtest/gtest.h>

#include "kestrel/app_config.h"
#include "kestrel/session/game_session.h"
#include "support/fake_host.h"

namespace kestrel::session {
namespace {

using testing::FakeHost;

// Handed to every transport factory the fixture builds; only the last test calls connect(), and no
// test inspects these URLs.
const Endpoints kEndpoints{"ws://live/api/v1/session", "ws://dev/api/v1/session"};
// Media base from the app config; a valid play order carries exactly this URL, and the normalised
// order appends the file name to it, e.g. kBase + "07-the-long-road.mp3".
const std::string kBase = app_config::kMediaBase;

}  // namespace

// Readable failure output.
void PrintTo(const RemainingTime& r, std::ostream* os) { *os << r.label << (r.soon ? " (soon)" : ""); }

namespace {

// A parse failure is reported as a non-fatal test failure that prints the text, and the discarded
// value is still returned, so one bad literal fails its case without aborting the test.
Json J(const std::string& text) {
  Json parsed = parseJson(text);
  EXPECT_FALSE(parsed.is_discarded()) << text;
  return parsed;
}

// One GMCP message as the session receives it; an empty data string stands for a message without a
// body.
struct Package {
  std::string package;
  std::string data;  // JSON text; "" for no body
};

// Fixture state (clock, callback counter, log) lives here so every session made by make() reports
// into the same place.
class GameStateTest : public ::testing::Test {
 protected:
  // Each call wires a brand-new session into dataCalls and log; log is not cleared here, so tests
  // that read it must clear it themselves.
  std::shared_ptr<GameSession> make() {
    auto s = GameSession::create("s1", Target::Direct, std::make_shared<HostTransportFactory>(host, kEndpoints), &host);
    s->onData([this] { ++dataCalls; });
    // A null data pointer is logged as "-", which is how a bodiless package such as Core.Ping
    // shows up.
    s->onGmcp([this](const std::string& package, const Json* data) {
      log.push_back("gmcp " + package + " " + (data ? dumpJson(*data) : "-"));
    });
    // Channel, combat and progress messages reach their own listeners with dumpJson output, whose
    // keys come out sorted, so the expected log strings list keys alphabetically.
    s->onChannel([this](const Json& m) { log.push_back("channel " + dumpJson(m)); });
    s->onCombat([this](const Json& m) { log.push_back("combat " + dumpJson(m)); });
    s->onProgress([this](const Json& m) { log.push_back("progress " + dumpJson(m)); });
    return s;
  }

  // An empty body becomes a default-constructed (null) Json instead of parsing "", so e.g.
  // Room.Mobs with no body reaches received() as null.
  static void deliver(GameSession& s, const Package& p) { s.received(p.package, p.data.empty() ? Json() : J(p.data)); }

  // Supplies the clock: host.now() gives the time the session stamps onto affects and scout
  // reports, and advance() moves it.
  FakeHost host{true};
  // Counts onData calls; the table test resets it after the setup packages so only the package
  // under test counts.
  int dataCalls = 0;
  std::vector<std::string> log;
};

// Minimal valid active scout report with one room; only the origin varies, and it is used to seed
// a scout before room changes.
std::string scoutJson(int origin) {
  return R"({"origin":)" + std::to_string(origin) + R"(,"active":true,"rooms":[{"num":5,"aggressive":1,"passive":0}]})";
}
// Music play order with loops -1 and a URL equal to the base alone; it is stored as the soundtrack
// with url base+name and loop true.
const std::string kTrack07 =
    R"({"type":"music","url":")" + kBase + R"(","name":"07-the-long-road.mp3","key":"km-track-07","tag":"score","volume":40,"loops":-1})";
// Valid media settings with music switched off; delivering them stops any stored soundtrack.
const std::string kSettings =
    R"({"music":false,"sounds":true,"musicVolume":0,"soundVolume":100,"alerts":{"level":true,"fade":false,"lowhp":true,"hit":false}})";

TEST_F(GameStateTest, EachPackageReplacesTheSnapshotOnceOrNotAtAll) {
  // Read once before any case runs; the fake clock never advances during this test, so expiries
  // can be written as t plus an offset, e.g. 75 s gives t + 75000.
  const double t = host.now();
  // The settings as stored: same fields as kSettings, with no tracks list.
  const Json settingsOut = J(R"({"music":false,"sounds":true,"musicVolume":0,"soundVolume":100,)"
                             R"("alerts":{"level":true,"fade":false,"lowhp":true,"hit":false}})");
  // 25 track names of 100 characters each; the table shows this list kept in the stored settings,
  // while the 24-entry copy below is left out.
  Json tracks = Json::array();
  for (int i = 0; i < 25; ++i) tracks.push_back(std::string(100, 'a'));
  Json tracks24 = tracks;
  tracks24.erase(tracks24.begin());
  Json withTracks = J(kSettings);
  withTracks["tracks"] = tracks;
  Json with24 = J(kSettings);
  with24["tracks"] = tracks24;
  Json settingsWithTracks = settingsOut;
  settingsWithTracks["tracks"] = tracks;
  Json soundtrack = J(R"({"type":"music","url":")" + kBase + R"(07-the-long-road.mp3","key":"km-track-07",)"
                      R"("tag":"score","volume":40,"loop":true,"fadein":0,"fadeout":0,"finish":0})");

  // changes means exactly one onData call and a different snapshot handle; expected and absent
  // then describe the new snapshot.
  struct Case {
    std::string name;
    std::vector<Package> before;
    Package package;
    bool changes;
    Json expected;                    // fields of the new snapshot
    std::vector<std::string> absent;  // fields the new snapshot lacks
  };
  // Affects keep only entries with a string name and a numeric hours, drop other keys, and gain
  // expiresAtMs only for positive seconds (haste with seconds -1 loses its seconds). Effect.Update
  // merges ids as string keys, e.g. 5 then 7 gives {"5":1,"7":3}; rounds 0, fractional rounds or
  // id 0 change nothing. Ending an unknown id still publishes a new snapshot. An unchanged
  // Combat.State, a death without a valid room, and Comm.Channel or unknown packages all leave the
  // snapshot as it was.
  const std::vector<Case> cases = {
      {"vitals", {}, {"Char.Vitals", R"({"hp":5,"maxhp":10})"}, true, {{"vitals", {{"hp", 5}, {"maxhp", 10}}}}, {}},
      {"status", {}, {"Char.Status", R"({"name":"Ann","level":3})"}, true, {{"status", {{"name", "Ann"}, {"level", 3}}}}, {}},
      {"affects are normalised with one clock reading",
       {},
       {"Char.Affects", R"([{"name":"armor","hours":3,"seconds":75},{"name":"bless","hours":-1},{"name":"x"},)"
                        R"({"hours":2},{"name":5,"hours":1},{"name":"haste","hours":2,"seconds":-1,"extra":1},)"
                        R"({"name":"fly","hours":1,"seconds":0.5}])"},
       true,
       {{"affects", {{{"name", "armor"}, {"hours", 3}, {"seconds", 75}, {"expiresAtMs", t + 75000}},
                     {{"name", "bless"}, {"hours", -1}},
                     {{"name", "haste"}, {"hours", 2}},
                     {{"name", "fly"}, {"hours", 1}, {"seconds", 0.5}, {"expiresAtMs", t + 500}}}}},
       {}},
      {"affects that are not a list", {}, {"Char.Affects", R"({"name":"armor"})"}, true, {{"affects", Json::array()}}, {}},
      {"room in the scout's origin keeps the scout",
       {{"Room.Scout", scoutJson(3001)}},
       {"Room.Info", R"({"num":3001,"name":"Gate"})"},
       true,
       {{"room", {{"num", 3001}, {"name", "Gate"}}}, {"scout", {{"origin", 3001}}}},
       {}},
      {"another room clears the scout", {{"Room.Scout", scoutJson(3001)}}, {"Room.Info", R"({"num":3002})"}, true, {{"room", {{"num", 3002}}}}, {"scout"}},
      {"room without a number clears the scout", {{"Room.Scout", scoutJson(3001)}}, {"Room.Info", "{}"}, true, {{"room", Json::object()}}, {"scout"}},
      {"scout",
       {},
       {"Room.Scout", R"({"origin":3001,"active":true,"rooms":[{"num":3002,"aggressive":2,"passive":1,"x":1}],"source":"eyes"})"},
       true,
       {{"scout", {{"origin", 3001}, {"active", true}, {"receivedAt", t}, {"rooms", {{{"num", 3002}, {"aggressive", 2}, {"passive", 1}}}}, {"source", "eyes"}}}},
       {}},
      {"inactive scout has no rooms",
       {},
       {"Room.Scout", R"({"origin":3001,"active":false,"rooms":[{"num":3002,"aggressive":2,"passive":1}],"reason":"blind"})"},
       true,
       {{"scout", {{"origin", 3001}, {"active", false}, {"receivedAt", t}, {"rooms", Json::array()}, {"reason", "blind"}}}},
       {}},
      {"invalid scout removes the report", {{"Room.Scout", scoutJson(3001)}}, {"Room.Scout", R"({"origin":3001,"active":"yes","rooms":[]})"}, true, {}, {"scout"}},
      {"occupants", {}, {"Room.Mobs", R"([{"name":"rat","is_target":true}])"}, true, {{"mobs", {{{"name", "rat"}, {"is_target", true}}}}}, {}},
      {"no occupants", {{"Room.Mobs", R"([{"name":"rat"}])"}}, {"Room.Mobs", ""}, true, {{"mobs", Json::array()}}, {}},
      {"group members' timers are normalised",
       {},
       {"Group", R"({"leader":"Ann","members":[{"name":"Ann","affectTimers":[{"name":"armor","hours":2,"seconds":10},{"hours":1}]},{"name":"Bo"}]})"},
       true,
       {{"group", {{"leader", "Ann"},
                   {"members", {{{"name", "Ann"}, {"affectTimers", {{{"name", "armor"}, {"hours", 2}, {"seconds", 10}, {"expiresAtMs", t + 10000}}}}},
                                {{"name", "Bo"}}}}}}},
       {}},
      {"no group", {{"Group", R"({"leader":"Ann"})"}}, {"Group", ""}, true, {{"group", nullptr}}, {}},
      {"effect update", {{"Effect.Update", R"({"id":5,"rounds":1})"}}, {"Effect.Update", R"({"id":7,"rounds":3})"}, true, {{"activeEffects", {{"5", 1}, {"7", 3}}}}, {}},
      {"effect update with rounds 0", {}, {"Effect.Update", R"({"id":7,"rounds":0})"}, false, {}, {}},
      {"effect update with fractional rounds", {}, {"Effect.Update", R"({"id":7,"rounds":1.5})"}, false, {}, {}},
      {"effect update with id 0", {}, {"Effect.Update", R"({"id":0,"rounds":2})"}, false, {}, {}},
      {"effect end", {{"Effect.Update", R"({"id":5,"rounds":1})"}}, {"Effect.End", R"({"id":5})"}, true, {{"activeEffects", Json::object()}}, {}},
      {"effect end of an unknown id", {{"Effect.Update", R"({"id":5,"rounds":1})"}}, {"Effect.End", R"({"id":9})"}, true, {{"activeEffects", {{"5", 1}}}}, {}},
      {"effect end without an id", {}, {"Effect.End", R"({"id":"5"})"}, false, {}, {}},
      {"combat starts", {}, {"Combat.State", R"({"active":true})"}, true, {{"combatActive", true}}, {}},
      {"combat state unchanged", {{"Combat.State", R"({"active":true})"}}, {"Combat.State", R"({"active":true})"}, false, {}, {}},
      {"combat ends", {{"Combat.State", R"({"active":true})"}}, {"Combat.State", R"({"active":false})"}, true, {{"combatActive", false}}, {}},
      {"combat state not a boolean", {}, {"Combat.State", R"({"active":1})"}, false, {}, {}},
      {"death drops the bard songs",
       {{"Char.Status", R"({"name":"Ann","bardSongs":[{"name":"x","active":true}]})"}},
       {"Char.Death", R"({"room":3001})"},
       true,
       {{"lastDeathRoom", 3001}, {"status", {{"name", "Ann"}}}},
       {}},
      {"death without a room number", {{"Char.Status", R"({"bardSongs":[]})"}}, {"Char.Death", "{}"}, false, {}, {}},
      {"death in a negative room", {}, {"Char.Death", R"({"room":-1})"}, false, {}, {}},
      {"media settings with music off stop the soundtrack",
       {{"Client.Media.Play", kTrack07}},
       {"KestrelMoor.Media.Settings", kSettings},
       true,
       {{"mediaSettings", settingsOut}},
       {"soundtrack"}},
      {"media settings with 25 tracks", {}, {"KestrelMoor.Media.Settings", dumpJson(withTracks)}, true, {{"mediaSettings", settingsWithTracks}}, {}},
      {"media settings with 24 tracks", {}, {"KestrelMoor.Media.Settings", dumpJson(with24)}, true, {{"mediaSettings", settingsOut}}, {}},
      {"media settings with a volume above 100",
       {},
       {"KestrelMoor.Media.Settings", R"({"music":true,"sounds":true,"musicVolume":101,"soundVolume":0,"alerts":{"level":true,"fade":true,"lowhp":true,"hit":true}})"},
       false, {}, {}},
      {"media settings missing an alert",
       {},
       {"KestrelMoor.Media.Settings", R"({"music":true,"sounds":true,"musicVolume":1,"soundVolume":0,"alerts":{"level":true,"fade":true,"lowhp":true}})"},
       false, {}, {}},
      {"score becomes the soundtrack", {}, {"Client.Media.Play", kTrack07}, true, {{"soundtrack", soundtrack}}, {}},
      {"preview is not the soundtrack",
       {},
       {"Client.Media.Play", R"({"type":"music","url":")" + kBase + R"(","name":"07-the-long-road.mp3","key":"km-preview-07","tag":"preview","volume":40})"},
       false, {}, {}},
      {"matching stop ends the soundtrack", {{"Client.Media.Play", kTrack07}}, {"Client.Media.Stop", R"({"type":"music","tag":"score"})"}, true, {}, {"soundtrack"}},
      {"stop of another key keeps it", {{"Client.Media.Play", kTrack07}}, {"Client.Media.Stop", R"({"type":"music","key":"km-track-08"})"}, false, {}, {}},
      {"stop of sounds keeps it", {{"Client.Media.Play", kTrack07}}, {"Client.Media.Stop", R"({"type":"sound"})"}, false, {}, {}},
      {"channel message", {}, {"Comm.Channel", R"({"channel":"tell","text":"hi"})"}, false, {}, {}},
      {"other package", {}, {"Foo.Bar", R"({"a":1})"}, false, {}, {}},
  };

  // Each case runs on a fresh session; the snapshot taken after the setup packages is deep-copied
  // so the next check can show it was not mutated in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make();
    for (const Package& p : c.before) deliver(*s, p);
    const Snapshot old = s->data();
    const Json oldCopy = *old;
    dataCalls = 0;
    deliver(*s, c.package);
    EXPECT_EQ(dataCalls, c.changes ? 1 : 0);
    // Compares snapshot handles, not contents: every change must publish a new object, and a
    // package that changes nothing must leave the same object in place.
    EXPECT_EQ(s->data() != old, c.changes);
    EXPECT_EQ(*old, oldCopy);  // the published snapshot is never modified
    const Json& now = *s->data();
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      ASSERT_TRUE(now.contains(it.key())) << it.key();
      // A seeded scout is checked only by its origin, because its receivedAt and rooms come from
      // scoutJson and are absent from the short expectation.
      if (it.key() == "scout" && c.package.package != "Room.Scout") {
        EXPECT_EQ(now[it.key()]["origin"], it.value()["origin"]);
      } else {
        EXPECT_EQ(now[it.key()], it.value()) << it.key();
      }
    }
    // Fields the new snapshot must lack, such as a scout cleared by a room change or a soundtrack
    // ended by a stop.
    for (const std::string& field : c.absent) EXPECT_FALSE(now.contains(field)) << field;
  }
}

// Progress events lose extra keys and get source "" when it is missing; an unknown kind or a
// string amount reaches no listener. A valid media play or stop goes to the GMCP listener as its
// normalised order, and an invalid one is dropped. Packages the model consumes (vitals, effects,
// combat state) fire no listener at all, while unknown packages pass through unchanged.
TEST_F(GameStateTest, MessagesReachTheirListenersAndOnlyOtherPackagesTheGmcpListeners) {
  // A fadeout of 9000 arrives in the logged order clamped to 8000, with loop false and the file
  // name appended to the URL.
  const std::string hit = R"({"type":"sound","url":")" + kBase + R"(","name":"hit.wav","key":"km-hit","tag":"hit","volume":70,"fadeout":9000})";
  const std::string hitOrder =
      R"({"fadein":0,"fadeout":8000,"finish":0,"key":"km-hit","loop":false,"tag":"hit","type":"sound","url":")" + kBase + R"(hit.wav","volume":70})";
  struct Case {
    Package package;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {{"Comm.Channel", R"({"channel":"tell","line":"Bo tells you 'hi'","text":"hi","talker":"Bo","self":false})"},
       {R"(channel {"channel":"tell","line":"Bo tells you 'hi'","self":false,"talker":"Bo","text":"hi"})"}},
      {{"Combat.Event", R"({"kind":"damage","source":"Ann","target":"rat","amount":7,"killed":true})"},
       {R"(combat {"amount":7,"killed":true,"kind":"damage","source":"Ann","target":"rat"})"}},
      {{"Progress.Event", R"({"kind":"gold","amount":5,"extra":1})"}, {R"(progress {"amount":5,"kind":"gold","source":""})"}},
      {{"Progress.Event", R"({"kind":"experience","amount":1.5,"source":"rat"})"},
       {R"(progress {"amount":1.5,"kind":"experience","source":"rat"})"}},
      // Invalid progress events reach no listener at all.
      {{"Progress.Event", R"({"kind":"fame","amount":5})"}, {}},
      {{"Progress.Event", R"({"kind":"gold","amount":"5"})"}, {}},
      {{"Client.Media.Play", hit}, {"gmcp Client.Media.Play " + hitOrder}},
      {{"Client.Media.Play", R"({"type":"sound","url":"https://elsewhere/","name":"hit.wav","key":"km-hit","tag":"hit","volume":70})"}, {}},
      {{"Client.Media.Stop", R"({"type":"sound","key":"km-hit","fadeaway":false,"fadeout":300})"},
       {R"(gmcp Client.Media.Stop {"fadeout":0,"key":"km-hit","replacing":false,"type":"sound"})"}},
      {{"Client.Media.Stop", R"({"type":"sound","tag":7})"}, {}},
      // Packages of the model update the snapshot only; everything else goes on.
      {{"Char.Vitals", R"({"hp":1})"}, {}},
      {{"Effect.Update", R"({"id":1,"rounds":2})"}, {}},
      {{"Combat.State", R"({"active":true})"}, {}},
      {{"Core.Ping", ""}, {"gmcp Core.Ping -"}},
      {{"Account.Data", R"({"name":"Ann"})"}, {R"(gmcp Account.Data {"name":"Ann"})"}},
  };
  // log is cleared for every case because make() never clears it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package.package + " " + c.package.data);
    auto s = make();
    log.clear();
    deliver(*s, c.package);
    EXPECT_EQ(log, c.log);
  }
}

// Times are clamped: fadein 9000 becomes 8000, a non-number fadeout becomes 0, finish 400000
// becomes 300000 and a negative fadein becomes 0. Music loops only with loops -1, and sounds never
// loop. Music names follow a numbered pattern from 01 to 25 with lower-case words joined by single
// hyphens. A score key must carry the same number as the name, and a preview key must use
// km-preview. A sound needs its own key and a tag of its own kind or preview. Volume may go up to
// 100, and the URL must be the bare base.
TEST(MediaOrders, PlayOrdersAreValidatedAndNormalised) {
  // Builds a play order with volume 50; extra fields in more are spliced in before the closing
  // brace.
  const auto play = [](const std::string& type, const std::string& name, const std::string& key, const std::string& tag,
                       const std::string& more = "") {
    return J(R"({"type":")" + type + R"(","url":")" + kBase + R"(","name":")" + name + R"(","key":")" + key +
             R"(","tag":")" + tag + R"(","volume":50)" + more + "}");
  };
  // 3 + 113 + 4 = 120 characters, the longest accepted name; the 121-character case swaps "01-"
  // for "01-a" on the same tail.
  const std::string long120 = "01-" + std::string(113, 'a') + ".mp3";
  ASSERT_EQ(long120.size(), 120u);
  struct Case {
    std::string name;
    Json data;
    std::string expected;  // the order as JSON, "" when invalid
  };
  const std::vector<Case> cases = {
      {"score with clamped times", play("music", "07-the-long-road.mp3", "km-track-07", "score", R"(,"loops":-1,"fadein":9000,"fadeout":"x","finish":400000)"),
       R"({"fadein":8000,"fadeout":0,"finish":300000,"key":"km-track-07","loop":true,"tag":"score","type":"music","url":")" + kBase +
           R"(07-the-long-road.mp3","volume":50})"},
      {"music looping a few times does not loop", play("music", "25-x9.mp3", "km-track-25", "score", R"(,"loops":3,"fadein":-5)"),
       R"({"fadein":0,"fadeout":0,"finish":0,"key":"km-track-25","loop":false,"tag":"score","type":"music","url":")" + kBase + R"(25-x9.mp3","volume":50})"},
      {"preview", play("music", "01-a.mp3", "km-preview-01", "preview"),
       R"({"fadein":0,"fadeout":0,"finish":0,"key":"km-preview-01","loop":false,"tag":"preview","type":"music","url":")" + kBase + R"(01-a.mp3","volume":50})"},
      {"sound never loops", play("sound", "lowhp.wav", "km-lowhp", "preview", R"(,"loops":-1)"),
       R"({"fadein":0,"fadeout":0,"finish":0,"key":"km-lowhp","loop":false,"tag":"preview","type":"sound","url":")" + kBase + R"(lowhp.wav","volume":50})"},
      {"name of 120 characters", play("music", long120, "km-track-01", "score"), "ok"},
      {"name of 121 characters", play("music", "01-a" + long120.substr(3), "km-track-01", "score"), ""},
      {"preview with a track key", play("music", "01-a.mp3", "km-track-01", "preview"), ""},
      {"key of another track", play("music", "01-a.mp3", "km-track-02", "score"), ""},
      {"track 26", play("music", "26-a.mp3", "km-track-26", "score"), ""},
      {"track 00", play("music", "00-a.mp3", "km-track-00", "score"), ""},
      {"upper case", play("music", "01-Road.mp3", "km-track-01", "score"), ""},
      {"empty word", play("music", "01-a--b.mp3", "km-track-01", "score"), ""},
      {"no words", play("music", "01-.mp3", "km-track-01", "score"), ""},
      {"other music tag", play("music", "01-a.mp3", "km-track-01", "hit"), ""},
      {"sound of another kind's tag", play("sound", "hit.wav", "km-hit", "level"), ""},
      {"sound of another kind's key", play("sound", "hit.wav", "km-fade", "hit"), ""},
      {"unknown sound", play("sound", "boom.wav", "km-boom", "boom"), ""},
      {"other type", play("video", "hit.wav", "km-hit", "hit"), ""},
      {"volume above 100", J(R"({"type":"sound","url":")" + kBase + R"(","name":"hit.wav","key":"km-hit","tag":"hit","volume":101})"), ""},
      {"volume 100", J(R"({"type":"sound","url":")" + kBase + R"(","name":"hit.wav","key":"km-hit","tag":"hit","volume":100})"), "ok"},
      {"url with the file", J(R"({"type":"sound","url":")" + kBase + R"(hit.wav","name":"hit.wav","key":"km-hit","tag":"hit","volume":1})"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto order = validateMediaPlay(c.data, kBase);
    if (c.expected.empty()) {
      EXPECT_FALSE(order);
    } else {
      ASSERT_TRUE(order);
      // "ok" checks validity only, for cases whose normalised form is not the point.
      if (c.expected != "ok") EXPECT_EQ(*order, J(c.expected));
    }
  }
}

// Key and tag are optional. A non-boolean replacing becomes false. Fadeout is clamped to 8000, and
// fadeaway false forces it to 0, while fadeaway true or a missing fadeaway keeps it. A non-object
// body, a non-string key or an unknown type is invalid.
TEST(MediaOrders, StopOrdersAreValidatedAndMatched) {
  // The current soundtrack every stop is matched against: a stop matches it when its type is music
  // and any key or tag it names is equal, so a preview tag or a sound stop does not match.
  const Json playing = J(R"({"type":"music","key":"km-track-07","tag":"score"})");
  struct Case {
    std::string data;
    std::string expected;  // "" when invalid
    bool matches;
  };
  const std::vector<Case> cases = {
      {R"({"type":"music"})", R"({"type":"music","replacing":false,"fadeout":0})", true},
      {R"({"type":"music","key":"km-track-07","replacing":true,"fadeout":9000})", R"({"type":"music","key":"km-track-07","replacing":true,"fadeout":8000})", true},
      {R"({"type":"music","tag":"score","fadeaway":false,"fadeout":500})", R"({"type":"music","tag":"score","replacing":false,"fadeout":0})", true},
      {R"({"type":"music","tag":"preview","fadeaway":true,"fadeout":500})", R"({"type":"music","tag":"preview","replacing":false,"fadeout":500})", false},
      {R"({"type":"sound","replacing":"yes"})", R"({"type":"sound","replacing":false,"fadeout":0})", false},
      {R"({"type":"music","key":5})", "", false},
      {R"({"type":"video"})", "", false},
      {R"(["music"])", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const auto order = validateMediaStop(J(c.data));
    if (c.expected.empty()) {
      EXPECT_FALSE(order);
      continue;
    }
    ASSERT_TRUE(order);
    EXPECT_EQ(*order, J(c.expected));
    EXPECT_EQ(stopMatches(*order, playing), c.matches);
  }
}

// A report is rejected as a whole if it has more than 10 rooms or a repeated room number. An
// origin that is negative, fractional or beyond 9007199254740991 also rejects it. So do a rooms
// value that is not an array, a missing or negative count, or a non-boolean active. An integral
// float origin such as 3001.0 is accepted.
TEST(ScoutReports, AnyFaultMakesTheWholeReportInvalid) {
  Json ten = Json::array();
  for (int i = 0; i < 10; ++i) ten.push_back({{"num", i}, {"aggressive", 0}, {"passive", 0}});
  Json eleven = ten;
  eleven.push_back({{"num", 10}, {"aggressive", 0}, {"passive", 0}});
  const auto report = [](const std::string& origin, const std::string& rooms) {
    return J(R"({"origin":)" + origin + R"(,"active":true,"rooms":)" + rooms + "}");
  };
  struct Case {
    std::string name;
    Json data;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ten rooms", report("0", dumpJson(ten)), true},
      {"eleven rooms", report("0", dumpJson(eleven)), false},
      {"integral float origin", report("3001.0", "[]"), true},
      {"negative origin", report("-1", "[]"), false},
      {"fractional origin", report("1.5", "[]"), false},
      {"unsafe origin", report("9007199254740992", "[]"), false},
      {"largest safe origin", report("9007199254740991", "[]"), true},
      {"rooms not a list", report("1", "{}"), false},
      {"repeated room", report("1", R"([{"num":2,"aggressive":0,"passive":0},{"num":2,"aggressive":1,"passive":0}])"), false},
      {"negative count", report("1", R"([{"num":2,"aggressive":-1,"passive":0}])"), false},
      {"missing count", report("1", R"([{"num":2,"aggressive":1}])"), false},
      {"active not a boolean", J(R"({"origin":1,"active":1,"rooms":[]})"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument becomes receivedAt; only validity is checked here.
    EXPECT_EQ(validateScout(c.data, 0).has_value(), c.valid);
  }

  // Texts are cut to 80 and 160 characters (not bytes).
  std::string source;
  // 90 copies of the two-byte UTF-8 é give 180 bytes; cutting to 80 characters keeps the first 160
  // bytes, which is why substr(0, 160) is expected.
  for (int i = 0; i < 90; ++i) source += "\xc3\xa9";
  // Also checks that receivedAt is taken from the argument (42) and that unknown keys such as
  // extra are dropped.
  const auto cut = validateScout(Json{{"origin", 1}, {"active", true}, {"rooms", Json::array()}, {"source", source},
                                      {"reason", std::string(200, 'r')}, {"extra", 1}},
                                 42);
  ASSERT_TRUE(cut);
  EXPECT_EQ((*cut)["source"], source.substr(0, 160));
  EXPECT_EQ((*cut)["reason"], std::string(160, 'r'));
  EXPECT_EQ((*cut)["receivedAt"], 42);
  EXPECT_FALSE(cut->contains("extra"));
}

// percentOf does not cap above 100 (15/10 gives 150) and returns 100 whenever the maximum is 0 or
// negative.
TEST(DerivedValues, PercentsAndHealthBands) {
  struct PercentCase {
    double value, maximum, expected;
  };
  for (const auto& c : std::vector<PercentCase>{{5, 10, 50}, {15, 10, 150}, {0, 10, 0}, {5, 0, 100}, {5, -3, 100}, {1, 3, 100.0 / 3}}) {
    EXPECT_DOUBLE_EQ(percentOf(c.value, c.maximum), c.expected) << c.value << "/" << c.maximum;
  }

  struct HealthCase {
    std::string occupant;
    std::optional<double> expected;
  };
  // A numeric hp_pct wins; otherwise the band gives the value (6 gives 100, 3 gives 50, 1 gives
  // 17, 0 gives 0); with neither, the result is nullopt.
  for (const auto& c : std::vector<HealthCase>{{R"({"hp_pct":37,"band":6})", 37},
                                               {R"({"hp_pct":0})", 0},
                                               {R"({"band":6})", 100},
                                               {R"({"band":1})", 17},
                                               {R"({"band":0})", 0},
                                               {R"({"hp_pct":"x","band":3})", 50},
                                               {R"({"name":"rat"})", std::nullopt}}) {
    EXPECT_EQ(occupantHealthPercent(J(c.occupant)), c.expected) << c.occupant;
  }

  struct BandCase {
    int band;
    std::string word;
    int width;
  };
  // Bands outside 0 to 6 are treated like the nearest end, so -1 reads as awful and 7 as unhurt.
  for (const auto& c : std::vector<BandCase>{{0, "awful", 8},
                                             {1, "pretty hurt", 22},
                                             {2, "big wounds", 40},
                                             {3, "wounded", 62},
                                             {4, "small wounds", 82},
                                             {5, "scratched", 94},
                                             {6, "unhurt", 100},
                                             {-1, "awful", 8},
                                             {7, "unhurt", 100}}) {
    EXPECT_EQ(healthBandWord(c.band), c.word) << c.band;
    EXPECT_EQ(healthBandWidth(c.band), c.width) << c.band;
  }
}

// The first mob whose is_target is exactly true is the target ("b" even though "c" is also
// flagged); a string "yes", an empty list or null give none, and inCombat is true only when a
// target exists.
TEST(DerivedValues, CombatIsHavingATarget) {
  struct Case {
    std::string mobs;
    std::string target;  // name of the current target, "" for none
  };
  for (const auto& c : std::vector<Case>{{R"([{"name":"a"},{"name":"b","is_target":true},{"name":"c","is_target":true}])", "b"},
                                         {R"([{"name":"a","is_target":"yes"},{"name":"b","is_target":false}])", ""},
                                         {"[]", ""},
                                         {"null", ""}}) {
    const Json mobs = J(c.mobs);
    const Json* target = currentTarget(mobs);
    EXPECT_EQ(inCombat(mobs), !c.target.empty()) << c.mobs;
    EXPECT_EQ(target ? stringField(*target, "name") : "", c.target) << c.mobs;
  }
}

// Matching trims the names and ignores case, and names of one family match each other (shadow and
// phantom clone; stillwater veil, stone body and sanctuary). Inner spacing still counts, so a
// doubled space or a spelling variant does not match.
TEST(DerivedValues, AffectNamesMatchTrimmedCaseBlindAndByFamily) {
  struct Case {
    std::string a, b;
    bool match;
  };
  for (const auto& c : std::vector<Case>{{"  Armor ", "armor", true},
                                         {"Shadow Clone", "phantom clone", true},
                                         {"shadowclone", "PhantomClone", true},
                                         {"phantom clone", "phantom  clone", false},
                                         {"Stillwater Veil", "sanctuary", true},
                                         {"stone body", "Group Sanctuary", true},
                                         {"sanctuary", "stone skin", false},
                                         {"armor", "armour", false}}) {
    EXPECT_EQ(affectNamesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
  }
  // The key is the family's name after trimming, e.g. " Shadow Clone\t" gives "phantom clone".
  EXPECT_EQ(affectNameKey(" Shadow Clone\t"), "phantom clone");
}

// Labels show seconds below 60, whole minutes rounded up at 60 or more, and 0s once expired; soon
// holds up to one minute. Among matching timers, a permanent one (hours 0 or -1) shows infinity,
// and otherwise the latest expiry wins. Hours-only timers show the largest hours as "~Nmin", with
// soon only at one.
TEST(DerivedValues, RemainingTimeLabels) {
  // Arbitrary clock reading in milliseconds; expiries are set by normalising at t, and at is when
  // the label is read.
  const double t = 1'000'000;
  struct Case {
    std::string name;
    std::string affects;  // as the engine sends them, normalised at t
    double at;            // when the label is asked for
    std::string want;     // affect name asked for
    std::optional<RemainingTime> expected;
  };
  // "seconds round up": 120 s set at t and read at t + 60500 leave 59.5 s, which shows as 1min.
  const std::vector<Case> cases = {
      {"75 seconds are 2 minutes", R"([{"name":"armor","hours":3,"seconds":75}])", t, "armor", RemainingTime{"2min", false}},
      {"45 seconds", R"([{"name":"armor","hours":3,"seconds":45}])", t, "armor", RemainingTime{"45s", true}},
      {"59 seconds", R"([{"name":"armor","hours":3,"seconds":59}])", t, "armor", RemainingTime{"59s", true}},
      {"60 seconds", R"([{"name":"armor","hours":3,"seconds":60}])", t, "armor", RemainingTime{"1min", true}},
      {"61 seconds", R"([{"name":"armor","hours":3,"seconds":61}])", t, "armor", RemainingTime{"2min", false}},
      {"seconds round up", R"([{"name":"armor","hours":3,"seconds":120}])", t + 60'500, "armor", RemainingTime{"1min", true}},
      {"past expiry", R"([{"name":"armor","hours":3,"seconds":5}])", t + 9'000, "armor", RemainingTime{"0s", true}},
      {"latest expiry wins", R"([{"name":"armor","hours":1,"seconds":5},{"name":"Armor","hours":1,"seconds":300}])", t, "armor", RemainingTime{"5min", false}},
      {"permanent", R"([{"name":"armor","hours":0}])", t, "armor", RemainingTime{"\u221e", false}},
      {"permanent beats expiring", R"([{"name":"armor","hours":1,"seconds":5},{"name":"armor","hours":-1}])", t, "armor", RemainingTime{"\u221e", false}},
      {"game hours", R"([{"name":"armor","hours":3},{"name":"armor","hours":4}])", t, "armor", RemainingTime{"~4min", false}},
      {"one game hour", R"([{"name":"armor","hours":1}])", t, "armor", RemainingTime{"~1min", true}},
      {"family name", R"([{"name":"Stillwater Veil","hours":2}])", t, "Sanctuary", RemainingTime{"~2min", false}},
      {"no matching timer", R"([{"name":"bless","hours":2}])", t, "armor", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remainingTime(normaliseAffects(J(c.affects), t), c.want, c.at), c.expected);
  }
}

// Affects are stamped with the host clock, so after advancing 40000 ms a 45 s timer reads 5s.
// After connect(), the scout is gone and affects are reset to an empty list, but lastDeathRoom is
// kept.
TEST_F(GameStateTest, AffectsUseTheSessionClockAndDeathRoomOutlivesTheConnection) {
  auto s = make();
  s->received("Char.Affects", J(R"([{"name":"armor","hours":3,"seconds":45}])"));
  EXPECT_EQ(remainingTime(s->data()->at("affects"), "armor", s->now()), (RemainingTime{"45s", true}));
  host.advance(40'000);
  EXPECT_EQ(remainingTime(s->data()->at("affects"), "armor", s->now()), (RemainingTime{"5s", true}));

  s->received("Char.Death", J(R"({"room":3001})"));
  s->received("Room.Scout", J(scoutJson(1)));
  s->connect();
  const Json& d = *s->data();
  EXPECT_EQ(d.at("lastDeathRoom"), 3001);
  EXPECT_FALSE(d.contains("scout"));
  EXPECT_EQ(d.at("affects"), Json::array());
}

}  // namespace
}  // namespace kestrel::session
