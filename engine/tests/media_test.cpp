// The game's media: the packages name the engine's own media address, the
// engine serves the files they name, and the music and sounds commands change
// a character's media settings.
#include <algorithm>

#include <gtest/gtest.h>

#include "game/media.h"
#include "test_support.h"

namespace kestrel::engine::testing {
namespace {

using nlohmann::json;

json input(std::string_view line) { return json{{"type", "input"}, {"line", line}}; }

// Returns a predicate for nextWhere that matches events of one package. The name is copied into
// the lambda so that the predicate outlives the argument.
std::function<bool(const json&)> isEvent(std::string package) {
  return [package](const json& m) { return m["type"] == "event" && m["package"] == package; };
}

// Logs a new character in over the JSON interface with the media option on; returns
// after the first game prompt.
void enterWithMedia(WsClient& ws, std::string_view name) {
  ws.nextPrompt("By what name");
  // The option is sent at the name prompt, and its response is awaited before the name, so media
  // is on before the character exists.
  ws.send(json{{"type", "request"}, {"id", "o1"}, {"method", "Client.Options"}, {"params", {{"media", true}}}});
  ws.nextWhere([](const json& m) { return m["type"] == "response" && m["id"] == "o1"; });
  ws.send(input(name));
  ws.nextPrompt("(Y/N)? ");
  ws.send(input("y"));
  ws.nextPrompt("Give me a password");
  ws.send(input("hunter22"));
  ws.nextPrompt("Please retype password: ");
  ws.send(input("hunter22"));
}

// A 60000 ms round makes timed rounds too slow to fire during these tests.
void noRounds(EngineConfig& config) { config.roundMillis = 60000; }

TEST(Media, PackagesNameTheEnginesOwnAddressUnlessOneIsGiven) {
  struct Case {
    std::string given;
    bool own;
  } cases[] = {{"", true}, {"https://media.example/km/", false}};
  for (const Case& c : cases) {
    EngineHarness engine([&](EngineConfig& config) {
      noRounds(config);
      config.mediaBase = c.given;
    });
    const std::string expected = c.own ? "http://127.0.0.1:" + std::to_string(engine.apiPort()) + "/media/" : c.given;
    WsClient ws(engine.apiPort());
    enterWithMedia(ws, "Wren");
    const json settings = ws.nextWhere(isEvent("KestrelMoor.Media.Settings"))["data"];
    EXPECT_EQ(settings["music"], true) << c.given;
    EXPECT_EQ(settings["alerts"].size(), 4u) << c.given;
    const json play = ws.nextWhere(isEvent("Client.Media.Play"))["data"];
    EXPECT_EQ(play["url"], expected);
    EXPECT_EQ(play["name"], "01-moorhaven-square.mp3");
    // The sound preview must use the same base URL as the music, with the preview tag and volume
    // 80.
    ws.send(input("sounds test lowhp"));
    const json sound = ws.nextWhere(isEvent("Client.Media.Play"))["data"];
    EXPECT_EQ(sound, (json{{"type", "sound"}, {"name", "lowhp.wav"}, {"url", expected}, {"key", "km-lowhp"},
                           {"tag", "preview"}, {"volume", 80}}));
  }
}

TEST(Media, ServesEveryFileThePackagesNameAsAudio) {
  EngineHarness engine(noRounds);
  // Every name from fileNames is requested, so any file the packages can name must be served.
  for (const std::string& name : game::media::fileNames()) {
    const HttpAnswer answer = httpGet(engine.apiPort(), "/media/" + name);
    EXPECT_EQ(answer.status, 200) << name;
    EXPECT_EQ(answer.contentType, "audio/wav") << name;
    // Each body must be longer than a 44-byte WAV header, with RIFF at offset 0 and "WAVEfmt " at
    // offset 8.
    ASSERT_GT(answer.body.size(), 44u) << name;
    EXPECT_EQ(answer.body.substr(0, 4), "RIFF") << name;
    EXPECT_EQ(answer.body.substr(8, 8), "WAVEfmt ") << name;
  }
}

TEST(Media, RefusesAnyOtherPathWith404) {
  EngineHarness engine(noRounds);
  // Each target differs from a served name in one way: an empty name, an unknown file, a parent
  // path, a percent-escape, an extra segment, a double slash, upper case, a missing /media prefix,
  // or another extension.
  for (const char* target : {"/media/", "/media/nothing.wav", "/media/../api/v1/session", "/media/%6cevel.wav",
                             "/media/level.wav/x", "/media//level.wav", "/media/LEVEL.WAV", "/level.wav",
                             "/media/01-moorhaven-square.ogg"}) {
    const HttpAnswer answer = httpGet(engine.apiPort(), target);
    EXPECT_EQ(answer.status, 404) << target;
    EXPECT_EQ(answer.contentType, "text/plain; charset=utf-8") << target;
  }
  EXPECT_EQ(httpGet(engine.apiPort(), "/media/level.wav?x=1").status, 200) << "a query is not part of the name";
}

TEST(Media, CommandsChangeTheSettingsAndPlayWhatTheyName) {
  EngineHarness engine(noRounds);
  WsClient ws(engine.apiPort());
  enterWithMedia(ws, "Wren");
  ws.nextWhere(isEvent("Client.Media.Play"));
  ws.nextPrompt("<20hp");
  // Each change is answered by a settings event. The lambda sends the command and returns that
  // event's data.
  const auto settingsAfter = [&](std::string_view line) {
    ws.send(input(line));
    return ws.nextWhere(isEvent("KestrelMoor.Media.Settings"))["data"];
  };

  // The playing soundtrack follows the volume.
  EXPECT_EQ(settingsAfter("music volume 30")["musicVolume"], 30);
  // After a volume change, the playing track must be sent again under the same key with the new
  // volume.
  const json replay = ws.nextWhere(isEvent("Client.Media.Play"))["data"];
  EXPECT_EQ(replay["key"], "km-track-01");
  EXPECT_EQ(replay["volume"], 30);

  EXPECT_EQ(settingsAfter("sounds volume 55")["soundVolume"], 55);
  EXPECT_EQ(settingsAfter("sounds fade off")["alerts"]["fade"], false);
  EXPECT_EQ(settingsAfter("sounds off")["sounds"], false);

  // music list also answers with a settings event, which carries 25 track titles.
  const json listed = settingsAfter("music list");
  ASSERT_EQ(listed["tracks"].size(), 25u);
  EXPECT_EQ(listed["tracks"][0], "Moorhaven Square");

  // music test 7 must play the seventh track once (loops 1), under a preview key padded to two
  // digits.
  ws.send(input("music test 7"));
  const json sample = ws.nextWhere(isEvent("Client.Media.Play"))["data"];
  EXPECT_EQ(sample["key"], "km-preview-07");
  EXPECT_EQ(sample["tag"], "preview");
  EXPECT_EQ(sample["name"], "07-the-long-road.mp3");
  EXPECT_EQ(sample["loops"], 1);

  // Turning music off must stop the soundtrack key that was playing.
  EXPECT_EQ(settingsAfter("music off")["music"], false);
  const json stop = ws.nextWhere(isEvent("Client.Media.Stop"))["data"];
  EXPECT_EQ(stop["key"], "km-track-01");
  ws.nextPrompt("<20hp");

  // 101 is one past the volume range, and an unknown sounds setting gets the usage line.
  ws.send(input("music volume 101"));
  ws.nextText("The music volume is a number from 0 to 100.");
  ws.send(input("sounds bogus on"));
  ws.nextText("Usage: sounds on|off");
}

TEST(Media, AnAffectFadingPlaysTheFadeAlert) {
  // 10 ms rounds let affects and combat advance quickly enough for the test to see them.
  EngineHarness engine([](EngineConfig& config) { config.roundMillis = 10; });
  WsClient ws(engine.apiPort());
  enterWithMedia(ws, "Wren");
  ws.nextPrompt("<20hp");
  // The test expects regenerate's affect to fade and play the fade sound.
  ws.send(input("regenerate"));
  const json sound = ws.nextWhere([](const json& m) {
    return m["type"] == "event" && m["package"] == "Client.Media.Play" && m["data"]["type"] == "sound";
  })["data"];
  EXPECT_EQ(sound["key"], "km-fade");
  EXPECT_EQ(sound["tag"], "fade");
  EXPECT_EQ(sound["name"], "fade.wav");
}

TEST(Media, FallingBelowThirtyPercentOfHitPointsPlaysTheLowHealthAlertOnce) {
  EngineHarness engine([](EngineConfig& config) { config.roundMillis = 10; });
  WsClient ws(engine.apiPort());
  enterWithMedia(ws, "Wren");
  ws.nextPrompt("<20hp");
  ws.send(input("west"));
  // The dog bites for 1 to 3 a round and the character never heals: fight it again and
  // again (it comes back after 30 rounds) until the hit points fall below 6 of 20.
  int lowHealthAlerts = 0;
  int lowest = 20;
  // At most eight fights are fought, and the loop stops early once the hit points reach 3 or less.
  for (int fight = 0; fight < 8 && lowest > 3; ++fight) {
    ws.nextText("stray dog");
    ws.send(input("kill dog"));
    for (;;) {
      // Only vitals, combat state and sound plays are wanted here; nextWhere is relied on to pass
      // over everything else.
      const json m = ws.nextWhere([](const json& m) {
        return m["type"] == "event" && (m["package"] == "Char.Vitals" || m["package"] == "Combat.State" ||
                                        (m["package"] == "Client.Media.Play" && m["data"]["type"] == "sound"));
      });
      // A null message means the stream ended, and the test returns without the final checks.
      if (m.is_null()) return;
      if (m["package"] == "Client.Media.Play") {
        EXPECT_EQ(m["data"]["key"], "km-lowhp");
        EXPECT_EQ(m["data"]["tag"], "lowhp");
        // The alert may come only below 6 hit points, which is under 30 percent of 20.
        EXPECT_LT(lowest, 6) << "only once below 30 percent";
        ++lowHealthAlerts;
      } else if (m["package"] == "Char.Vitals") {
        lowest = std::min(lowest, m["data"]["hp"].get<int>());
      } else if (m["data"]["active"] == false) {
        break;
      }
    }
  }
  EXPECT_LE(lowest, 5);
  // Exactly one alert over all fights: falling further or fighting again must not repeat it.
  EXPECT_EQ(lowHealthAlerts, 1);
}

}  // namespace
}  // namespace kestrel::engine::testing
