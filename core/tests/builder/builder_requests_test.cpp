/*
 * Tests paged builder reads and the refusal texts for requests that need the direct engine API.
 * The fixture opens a Telnet session through a fake host and creates a builder channel on it.
 * readAll starts readPages for a request kind and then feeds one page at a time under that kind's
 * first answer package, until readPages calls back with rows or an error.
 */
#include "kestrel/builder/builder_requests.h"

#include <gtest/gtest.h>

#include "kestrel/session/game_session.h"
#include "kestrel/session/transport.h"
#include "support/fake_host.h"

namespace kestrel::builder {
namespace {

using session::GameSession;
using testing::FakeHost;

const session::Endpoints kEndpoints{"ws://live/api/v1/session", "ws://dev/api/v1/session"};

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session must be open before the channel is made. So connect is answered, and net-open is
    // fired with the id taken from the first net_connect call.
    s = GameSession::create("s1", session::Target::Telnet,
                            std::make_shared<session::HostTransportFactory>(host, kEndpoints), &host);
    s->connect();
    host.answer("net_connect", true);
    host.fire("net-open", {host.invocationsOf("net_connect").at(0)->args.at("id").get<std::string>(), "", {}});
    channel = BuilderChannel::create(context, host, s);
  }
  // Answers every page with one row; `more` until page `last`.
  std::string readAll(const RequestKind& kind, int last) {
    std::string outcome;
    readPages(*channel, kind, OrderedJson::object(), [&](bool ok, const Json& rows, const std::string& error) {
      outcome = ok ? "rows " + std::to_string(rows.size()) : "failed " + error;
    });
    // The 2000-page cap stops the loop for a kind that never reports; a non-empty outcome ends it
    // early.
    for (int page = 0; outcome.empty() && page < 2000; ++page) {
      // Each page carries one row, and "more" stays true while page < last. For example, last = 2
      // gives pages 0, 1 and 2, and so 3 rows.
      s->received(std::string(kind.answers.front()), {{"rows", {{page, "row"}}}, {"more", page < last}});
    }
    return outcome;
  }
  FakeHost host{true};
  BuilderContext context;
  std::shared_ptr<GameSession> s;
  std::shared_ptr<BuilderChannel> channel;
};

TEST_F(PagesTest, PagedListsStopAtTheirLimitsWithTheirTexts) {
  EXPECT_EQ(readAll(*requestKind("zone overview"), 2), "rows 3");
  // Zone overview fails with its own text once the page limit is passed.
  EXPECT_EQ(readAll(*requestKind("zone overview"), 100), "failed The zone list was too long to finish loading.");
  // The "list" kind stops at 200 rows and still reports success.
  EXPECT_EQ(readAll(*requestKind("list"), 500), "rows 200");  // stops without an error
  // The script error log fails at 11 pages, while 10 pages (last = 9) still succeed.
  EXPECT_EQ(readAll(*requestKind("script error log"), 10), "failed The game script error log did not finish loading.");
  EXPECT_EQ(readAll(*requestKind("script error log"), 9), "rows 10");
}

TEST(DirectOnlyRequests, RefusalTextsByPackage) {
  EXPECT_EQ(directOnlyRefusal("Builder.Codex.File"), "The builder Library needs the direct engine API.");
  EXPECT_EQ(directOnlyRefusal("Builder.Zone.Map.Set"), "World map info needs the direct engine API.");
  EXPECT_EQ(directOnlyRefusal("Builder.Batch"), "Atomic changes require the direct engine API.");
  EXPECT_EQ(directOnlyRefusal("Builder.Get"), "");
  // "Builder.Zone.Mapx" gets no refusal, so the match on package names is exact, not a prefix.
  EXPECT_EQ(directOnlyRefusal("Builder.Zone.Mapx"), "");
}

}  // namespace
}  // namespace kestrel::builder
