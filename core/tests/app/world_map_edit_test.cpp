/*
 * Tests the world map editing rules and how they are wired through ClientCore. Free functions are
 * checked directly: coordinate rounding and clamping, drag conversion, artwork layout
 * normalisation, and reading a shared layout record. A fixture then drives a direct engine session
 * over FakeHost as an implementor character. worldMap intents send Builder.WorldMap requests on
 * socket 0, answer feeds back a matching response, and the outcome surfaces as worldMapEdit events
 * that the tests inspect.
 */
#include "kestrel/app/world_map_edit.h"

#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::FakeHost;

TEST(WorldMapEditRules, DraftCoordinatesRoundToHundredthsAndClamp) {
  const std::pair<double, double> cases[] = {
      {1.234, 1.23}, {-1.235, -1.24}, {100000.5, 100000}, {-2e9, -100000}, {std::nan(""), 0}};
  for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(draftCoordinate(in), out) << in;
  // 30 screen pixels at zoom 1.5 are one map unit.
  auto [x, y] = draggedCentre(10, -4, 30, -45, 1.5);
  EXPECT_DOUBLE_EQ(x, 11);
  EXPECT_DOUBLE_EQ(y, -5.5);
}

TEST(WorldMapEditRules, ArtworkLayoutsAreNormalisedAndPlacedPicturesRoundAndClamp) {
  // A manual layout with width 15 becomes null, while the one with width 20 below is kept.
  EXPECT_EQ(normaliseArtworkLayout(parseJson(R"({"mode":"manual","width":15,"height":40})")), nullptr);
  // A fit layout loses its offsets here while a manual one keeps them, and an unknown mode gives
  // null.
  EXPECT_EQ(normaliseArtworkLayout(parseJson(R"({"mode":"fit","dx":3})")), parseJson(R"({"mode":"fit"})"));
  EXPECT_EQ(normaliseArtworkLayout(parseJson(R"({"mode":"manual","width":20,"height":40,"dx":1,"dy":-2})")),
            parseJson(R"({"mode":"manual","width":20,"height":40,"dx":1,"dy":-2})"));
  EXPECT_EQ(normaliseArtworkLayout(parseJson(R"({"mode":"fit","dx":1,"dy":20000})")), parseJson(R"({"mode":"fit"})"));
  EXPECT_EQ(normaliseArtworkLayout(parseJson(R"({"mode":"stretch"})")), nullptr);

  // A fitted picture stays fitted with its new offset; others become manual squares.
  EXPECT_EQ(placedArtworkLayout(parseJson(R"({"mode":"fit"})"), 300, 4.6, 0),
            parseJson(R"({"mode":"fit","dx":5.0,"dy":0.0})"));
  EXPECT_EQ(placedArtworkLayout(nullptr, 5, 0.2, -0.3), parseJson(R"({"mode":"manual","width":16.0,"height":16.0})"));
  EXPECT_EQ(placedArtworkLayout(parseJson(R"({"mode":"manual","width":20,"height":40})"), 123456, -20000, 7),
            parseJson(R"({"mode":"manual","width":10000.0,"height":10000.0,"dx":-10000.0,"dy":7.0})"));
}

TEST(WorldMapEditRules, RecordsWithoutTheirListsAreRefusedAndReviewFlagsDefaultToFalse) {
  // A null record and one lacking the hidden and artwork lists are both refused with the
  // missing-record message.
  EXPECT_EQ(readSharedLayout(nullptr).error, kSharedLayoutMissing);
  const Json partial = parseJson(R"({"revision":"r1","positions":[]})");
  EXPECT_EQ(readSharedLayout(&partial).error, kSharedLayoutMissing);
  const Json record = parseJson(
      R"({"revision":"r2","positions":[{"zone":30,"x":1.5,"y":-2},{"zone":"x","x":1,"y":1}],"hidden":[31,"a"],)"
      R"("artwork":[{"zone":30,"kind":"castle","layout":{"mode":"bad"}}],"reviews":[{"zone":30,"loot":true}]})");
  // Entries with a non-numeric zone are dropped from positions and hidden, the invalid artwork
  // layout becomes null, and the review gains its missing flags as false.
  auto read = readSharedLayout(&record);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value.at("positions"), parseJson(R"([{"zone":30,"x":1.5,"y":-2.0}])"));
  EXPECT_EQ(read.value.at("hidden"), parseJson("[31]"));
  EXPECT_EQ(read.value.at("artwork")[0].at("layout"), nullptr);
  EXPECT_EQ(read.value.at("reviews")[0],
            parseJson(R"({"zone":30,"revamped":false,"bosses":false,"loot":true,"playtested":false})"));
}

CoreConfig config() { return CoreConfig{true, "main", {"ws://live/api/v1/session"}}; }

// Collects the emitted host events of one type, in emission order.
std::vector<Json> eventsOf(const FakeHost& host, const std::string& type) {
  std::vector<Json> out;
  for (const auto& e : host.emitted) {
    if (e.at("type") == type) out.push_back(e);
  }
  return out;
}

// An implementor's character window on a direct engine session.
class WorldMapEditTest : public ::testing::Test {
 protected:
  // Adds a window, opens its socket and completes the hello exchange, then gives the session a
  // level 40 builder status, which later tests rely on to be allowed to edit.
  void SetUp() override {
    core.intent({{"op", "main.add"}});
    id = eventsOf(host, "windows").back().at("windows")[0].at("id");
    host.serverOpen(0);
    host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
    s = core.session(id);
    s->update({{"status", {{"name", "Imm"}, {"level", 40}, {"builder", true}}}});
  }
  // Decodes the latest frame sent on socket 0.
  Json lastRequest() const {
    const auto& sent = host.sockets.at(0).sent;
    return parseJson(std::string(sent.back().first.begin(), sent.back().first.end()));
  }
  // Replies to a request by echoing its id and method with ok and the given events, then advances
  // the fake host so the reply is handled.
  void answer(const Json& request, const Json& events) {
    host.serverMessage(0, dumpJson(Json{{"type", "response"}, {"id", request.at("id")}, {"method", request.at("method")}, {"ok", true},
                                        {"data", {{"events", events}}}}));
    host.advance(0);
  }
  Json lastEdit() const { return eventsOf(host, "worldMapEdit").back(); }

  FakeHost host{true};
  ClientCore core{host, config()};
  std::string id;
  std::shared_ptr<session::GameSession> s;
};

const char* const kRecord =
    R"({"revision":"rev-1","positions":[{"zone":30,"x":2,"y":3}],"hidden":[],"artwork":[]})";

TEST_F(WorldMapEditTest, ReadsTheRecordAndSavesCleanedPositions) {
  ASSERT_EQ(core.intent({{"op", "worldMap.get"}}).value.at("ok"), true);
  Json request = lastRequest();
  EXPECT_EQ(request.at("method"), "Builder.WorldMap.Get");
  answer(request, Json::array({{{"package", "Builder.WorldMap"}, {"data", parseJson(kRecord)}}}));
  EXPECT_EQ(lastEdit().at("action"), "get");
  EXPECT_EQ(lastEdit().at("record").at("revision"), "rev-1");

  // Draft values that the set request must clean.
  Json positions = parseJson(
      R"([{"zone":30,"x":2.345,"y":-300000,"artwork":"castle","artworkLayout":{"mode":"fit","dx":1,"dy":2},"hidden":true,)"
      R"("review":{"loot":true}}])");
  ASSERT_EQ(core.intent({{"op", "worldMap.set"}, {"revision", "rev-1"}, {"positions", positions}}).value.at("ok"), true);
  request = lastRequest();
  EXPECT_EQ(request.at("method"), "Builder.WorldMap.Set");
  // The request rounds x to 2.35, clamps y to -100000, fills in the review flags, and keeps the
  // fit layout's offsets as given.
  EXPECT_EQ(request.at("params"),
            parseJson(R"({"revision":"rev-1","positions":[{"zone":30,"x":2.35,"y":-100000.0,"artwork":"castle",)"
                      R"("artworkLayout":{"mode":"fit","dx":1,"dy":2},)"
                      R"("review":{"revamped":false,"bosses":false,"loot":true,"playtested":false},"hidden":true}]})"));
  // A saved result followed by a fresh record counts as success, reported with kSharedLayoutSaved
  // rather than the engine's own text.
  answer(request, Json::array({{{"package", "Builder.Result"}, {"data", {{"ok", true}, {"message", "Saved."}}}},
                               {{"package", "Builder.WorldMap"}, {"data", parseJson(kRecord)}}}));
  EXPECT_EQ(lastEdit().at("ok"), true);
  EXPECT_EQ(lastEdit().at("message"), kSharedLayoutSaved);
}

TEST_F(WorldMapEditTest, FailuresCarryTheEngineMessageOrTheMissingRecordText) {
  core.intent({{"op", "worldMap.get"}});
  // An ok result with no record counts as the missing-record failure.
  answer(lastRequest(), Json::array({{{"package", "Builder.Result"}, {"data", {{"ok", true}, {"message", ""}}}}}));
  EXPECT_EQ(lastEdit().at("error"), kSharedLayoutMissing);

  core.intent({{"op", "worldMap.set"}, {"revision", "old"}, {"positions", Json::array()}});
  // A refused set carries the engine's message as its error.
  answer(lastRequest(),
         Json::array({{{"package", "Builder.Result"}, {"data", {{"ok", false}, {"message", "The layout changed."}}}}}));
  EXPECT_EQ(lastEdit().at("ok"), false);
  EXPECT_EQ(lastEdit().at("error"), "The layout changed.");
}

TEST_F(WorldMapEditTest, OnlyImplementorsMayAskAndASupersededAnswerIsIgnored) {
  core.intent({{"op", "worldMap.get"}});
  const Json first = lastRequest();
  core.intent({{"op", "worldMap.get"}});
  const Json second = lastRequest();
  // Only the answer to the latest request produces an event; the answer to the first, superseded
  // request adds nothing.
  const auto before = eventsOf(host, "worldMapEdit").size();
  answer(first, Json::array({{{"package", "Builder.WorldMap"}, {"data", parseJson(kRecord)}}}));
  EXPECT_EQ(eventsOf(host, "worldMapEdit").size(), before);
  answer(second, Json::array({{{"package", "Builder.WorldMap"}, {"data", parseJson(kRecord)}}}));
  EXPECT_EQ(eventsOf(host, "worldMapEdit").size(), before + 1);

  // Losing the rights drops the editing session's draft.
  s->update({{"status", {{"name", "Imm"}, {"level", 39}, {"builder", true}}}});
  // Dropping to level 39 emits a drop action, and later get requests are refused with the
  // not-implementor message.
  EXPECT_EQ(lastEdit().at("action"), "drop");
  const Json refused = core.intent({{"op", "worldMap.get"}}).value;
  EXPECT_EQ(refused.at("ok"), false);
  EXPECT_EQ(refused.at("error"), kSharedLayoutNotImplementor);
}

}  // namespace
}  // namespace kestrel::app
