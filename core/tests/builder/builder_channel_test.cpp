/*
 * Drives BuilderChannel against a GameSession whose network and timers come from FakeHost. A
 * channel sends one builder request at a time and queues the rest. Its answer is matched by
 * request_id when the game echoes one ("correlated"), or else taken as the next builder package. A
 * time-out without correlation, or disposal mid-request, marks the session in the shared
 * BuilderContext, and every channel on that session then refuses work until it reconnects. Closure
 * fails what is pending and clears the timers, and request ids come from one counter shared by all
 * channels.
 */
#include "kestrel/builder/builder_channel.h"

#include <gtest/gtest.h>

#include "kestrel/session/game_session.h"
#include "kestrel/session/transport.h"
#include "support/fake_host.h"

namespace kestrel::builder {
namespace {

using session::GameSession;
using session::Target;
using testing::FakeHost;

const session::Endpoints kEndpoints{"ws://live/api/v1/session", "ws://dev/api/v1/session"};

// host, context and log are shared by every session and channel a test creates.
class ChannelTest : public ::testing::Test {
 protected:
  // The bridge id in the net-open event must match the id the session passed to its first
  // net_connect call.
  std::shared_ptr<GameSession> openTelnet() {
    auto s = GameSession::create("s1", Target::Telnet,
                                 std::make_shared<session::HostTransportFactory>(host, kEndpoints), &host);
    s->connect();
    host.answer("net_connect", true);
    host.fire("net-open", {bridgeId(0), "", {}});
    return s;
  }
  // Each connect, including a reconnect, is a new net_connect call, so a reopen after one close
  // reads index 1.
  std::string bridgeId(std::size_t n) const {
    return host.invocationsOf("net_connect").at(n)->args.at("id").get<std::string>();
  }
  void closeTelnet(std::size_t n) { host.fire("net-close", {bridgeId(n), "bye", {}}); }
  void reopenTelnet(GameSession& s, std::size_t n) {
    s.connect();
    host.answer("net_connect", true);
    host.fire("net-open", {bridgeId(n), "", {}});
  }

  // A direct session whose engine greeted (its "Client.Options" request is "r1").
  std::shared_ptr<GameSession> openDirect() {
    // Socket 0 belongs to this session. The hello message makes the session send its own request
    // first, ahead of any builder request.
    auto s = GameSession::create("d1", Target::Direct,
                                 std::make_shared<session::HostTransportFactory>(host, kEndpoints), &host);
    s->connect();
    host.serverOpen(0);
    host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
    return s;
  }
  std::vector<Json> sentDirect() const {
    std::vector<Json> out;
    // Each sent frame is parsed as JSON text, including the session's own first request.
    for (const auto& [bytes, isText] : host.sockets.at(0).sent) {
      out.push_back(parseJson(std::string(bytes.begin(), bytes.end())));
    }
    return out;
  }
  // GMCP texts the Telnet session sent through the bridge ("Package {json}").
  std::vector<std::string> sentGmcp() const {
    std::vector<std::string> out;
    for (const auto* inv : host.invocationsOf("net_send")) {
      std::string text;
      for (const auto& b : inv->args.at("bytes")) text.push_back(static_cast<char>(b.get<int>()));
      // Keeps frames longer than five bytes whose third byte is the Telnet GMCP option 201,
      // dropping the three-byte header and the two-byte trailer.
      if (text.size() > 5 && static_cast<unsigned char>(text[2]) == 201) out.push_back(text.substr(3, text.size() - 5));
    }
    return out;
  }

  // Appends "ok " plus the result's JSON, or "failed " plus the error, to log.
  BuilderDone record() {
    return [this](bool ok, const Json& result, const std::string& error) {
      log.push_back(ok ? "ok " + dumpJson(result) : "failed " + error);
    };
  }

  FakeHost host{true};
  BuilderContext context;
  std::vector<std::string> log;
};

TEST_F(ChannelTest, CorrelatedAnswersAreMatchedByIdAndLateOnesAreIgnored) {
  auto s = openDirect();
  auto channel = BuilderChannel::create(context, host, s);
  channel->request("Builder.Get", {{"kind", "room"}, {"vnum", 3001}}, dataAnswer("Builder.Data"), record());
  channel->request("Builder.Get", {{"kind", "room"}, {"vnum", 3002}}, dataAnswer("Builder.Data"), record());
  // Only the first goes out; the second waits its turn.
  ASSERT_EQ(sentDirect().size(), 2u);
  EXPECT_EQ(sentDirect().at(1).at("method"), "Builder.Get");
  EXPECT_EQ(sentDirect().at(1).at("params"), (Json{{"kind", "room"}, {"vnum", 3001}}));

  // request_id 1 matches the first request. The channel then sends the queued second request,
  // which gets id 2.
  s->received("Builder.Data", {{"request_id", 1}, {"payload", {{"vnum", 3001}}}});
  EXPECT_TRUE(channel->correlated());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], R"(ok {"vnum":3001})");

  // Id 2 gets no answer within kBuilderAnswerMs, so it fails with the correlated time-out and the
  // session stays usable.
  host.advance(kBuilderAnswerMs);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], std::string("failed ") + kCorrelatedTimeout);

  channel->request("Builder.Get", {{"kind", "room"}, {"vnum", 3003}}, dataAnswer("Builder.Data"), record());
  // Two late answers of the timed-out request, and one without an id, are ignored.
  s->received("Builder.Data", {{"request_id", 2}, {"vnum", 3002}});
  s->received("Builder.Data", {{"request_id", 2}, {"vnum", 3002}});
  s->received("Builder.Data", {{"vnum", 1}});
  EXPECT_EQ(log.size(), 2u);
  s->received("Builder.Data", {{"request_id", 3}, {"vnum", 3003}});
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], R"(ok {"vnum":3003})");
  EXPECT_FALSE(channel->busy());
}

TEST_F(ChannelTest, UncorrelatedTimeOutBlocksEveryChannelOfTheSessionUntilItReconnects) {
  auto s = openTelnet();
  auto channel = BuilderChannel::create(context, host, s);
  auto other = BuilderChannel::create(context, host, s);
  channel->request("Builder.Zones", {}, dataAnswer("Builder.Zones"), record());
  ASSERT_EQ(sentGmcp().size(), 1u);
  // On Telnet the id rides in the GMCP payload.
  EXPECT_EQ(sentGmcp()[0], R"(Builder.Zones {"request_id":1})");
  // The answer echoes no id but is still accepted, which leaves the channel uncorrelated.
  s->received("Builder.Zones", {{"zones", Json::array()}});
  EXPECT_FALSE(channel->correlated());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], R"(ok {"zones":[]})");

  channel->request("Builder.Zones", {}, dataAnswer("Builder.Zones"), record());
  channel->request("Builder.Zones", {}, dataAnswer("Builder.Zones"), record());  // queued before the time-out
  // The timed-out request fails first, then the queued one is refused because the session now
  // needs a reconnect.
  host.advance(kBuilderAnswerMs);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], std::string("failed ") + kUncorrelatedTimeout);
  EXPECT_EQ(log[2], std::string("failed ") + kReconnectBeforeBuilding);

  other->request("Builder.Zones", {}, dataAnswer("Builder.Zones"), record());
  channel->request("Builder.Zones", {}, dataAnswer("Builder.Zones"), record());
  EXPECT_EQ(log.at(3), std::string("failed ") + kReconnectBeforeBuilding);
  EXPECT_EQ(log.at(4), std::string("failed ") + kReconnectBeforeBuilding);
  // The refused requests were never sent, so only the second request went out after the first.
  EXPECT_EQ(sentGmcp().size(), 2u);

  closeTelnet(0);
  reopenTelnet(*s, 1);
  other->request("Builder.Zones", {}, dataAnswer("Builder.Zones"), record());
  s->received("Builder.Zones", {{"zones", Json::array({1})}});
  EXPECT_EQ(log.at(5), R"(ok {"zones":[1]})");
  // Request ids come from one counter for the whole client.
  EXPECT_EQ(sentGmcp().back(), R"(Builder.Zones {"request_id":3})");
}

TEST_F(ChannelTest, BuilderErrorFailsTheActiveRequestAndTheQueueGoesOn) {
  auto s = openTelnet();
  auto channel = BuilderChannel::create(context, host, s);
  for (int i = 0; i < 3; ++i) channel->request("Builder.Uses", {}, dataAnswer("Builder.Uses"), record());
  // Each error or failed result ends the active request and lets the next queued one proceed. A
  // Builder.Error without a message reports kUnsupportedFeature.
  s->received("Builder.Error", {{"message", "No such room."}});
  s->received("Builder.Error", nullptr);
  s->received("Builder.Result", {{"ok", false}, {"message", "You may not build here."}});
  EXPECT_EQ(log, (std::vector<std::string>{"failed No such room.", std::string("failed ") + kUnsupportedFeature,
                                           "failed You may not build here."}));
}

TEST_F(ChannelTest, AnswerTestRunsOverEveryAnswerCollected) {
  auto s = openTelnet();
  auto channel = BuilderChannel::create(context, host, s);
  AnswerTest both = [](const std::vector<Answer>& answers) {
    // The test sees every builder package collected so far and waits until it has two.
    if (answers.size() < 2) return Verdict::wait();
    return Verdict::done(Json{answers[0].package, answers[1].package});
  };
  channel->request("Builder.Set", {}, both, record());
  s->received("Builder.Result", {{"ok", true}});
  // Non-builder packages are never collected and so never reach the test.
  s->received("Room.Info", {{"num", 1}});  // not a builder package
  EXPECT_TRUE(log.empty());
  s->received("Builder.Data", {{"vnum", 1}});
  EXPECT_EQ(log, (std::vector<std::string>{R"(ok ["Builder.Result","Builder.Data"])"}));
}

TEST_F(ChannelTest, ClosureFailsTheRequestInFlightAndQueuedOnesNeedAReconnect) {
  auto s = openTelnet();
  auto channel = BuilderChannel::create(context, host, s);
  channel->request("Builder.Get", {}, dataAnswer("Builder.Data"), record());
  channel->request("Builder.Get", {}, dataAnswer("Builder.Data"), record());
  closeTelnet(0);
  // The request in flight fails as closed and the queued one needs a reconnect. No answer timer is
  // left behind.
  EXPECT_EQ(log, (std::vector<std::string>{std::string("failed ") + kConnectionClosed,
                                           std::string("failed ") + kReconnectBeforeBuilding}));
  EXPECT_EQ(host.pendingTimers(), 0u);
  reopenTelnet(*s, 1);
  channel->request("Builder.Get", {}, dataAnswer("Builder.Data"), record());
  s->received("Builder.Data", {{"vnum", 5}});
  EXPECT_EQ(log.back(), R"(ok {"vnum":5})");
}

TEST_F(ChannelTest, DisposingAnUncorrelatedChannelMidRequestMarksTheSession) {
  auto s = openTelnet();
  auto channel = BuilderChannel::create(context, host, s);
  channel->request("Builder.Get", {}, dataAnswer("Builder.Data"), record());
  channel->dispose();
  // The request was in flight on an uncorrelated session, so dispose marks the session in the
  // shared context, and a new channel is refused.
  EXPECT_TRUE(context.needsReconnect(*s));
  EXPECT_EQ(host.pendingTimers(), 0u);
  auto next = BuilderChannel::create(context, host, s);
  next->request("Builder.Get", {}, dataAnswer("Builder.Data"), record());
  EXPECT_EQ(log.back(), std::string("failed ") + kReconnectBeforeBuilding);
}

TEST_F(ChannelTest, DisposingACorrelatedChannelLeavesTheSessionUsable) {
  auto s = openDirect();
  auto channel = BuilderChannel::create(context, host, s);
  channel->request("Builder.Get", {}, dataAnswer("Builder.Data"), record());
  s->received("Builder.Data", {{"request_id", 1}});
  channel->request("Builder.Get", {}, dataAnswer("Builder.Data"), record());
  // The channel is dropped with a request in flight, but answers here are matched by id, so the
  // session is not marked.
  channel.reset();
  EXPECT_FALSE(context.needsReconnect(*s));
}

}  // namespace
}  // namespace kestrel::builder
