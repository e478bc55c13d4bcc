/*
 * Tests accountRequest, which sends an account method over a greeted direct session and completes
 * a RequestDone callback with the data of one named event from the reply, or with an error. The
 * fixture builds a session on the fake host, opens socket 0, feeds it the engine's hello and sets
 * the character status. Outcome turns each completion into one log line, so a callback that fires
 * twice or never shows up in the comparison.
 */
#include "kestrel/session/account_request.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace kestrel::session {
namespace {

using testing::FakeHost;

// The two endpoint URLs handed to every transport factory here; no test checks which one is used.
const Endpoints kEndpoints{"ws://live/api/v1/session", "ws://dev/api/v1/session"};

struct Outcome {
  std::vector<std::string> log;
  // The returned callback captures this, so the Outcome must outlive the request it is passed to.
  RequestDone done() {
    return [this](bool ok, const Json& data, const std::string& error) {
      log.push_back(ok ? "ok " + dumpJson(data) : "failed " + error);
    };
  }
};

class AccountRequestTest : public ::testing::Test {
 protected:
  // A direct session whose engine greeted ("r1" is its "Client.Options"), with `status`.
  std::shared_ptr<GameSession> greeted(const Json& status) {
    auto s = GameSession::create("s1", Target::Direct, std::make_shared<HostTransportFactory>(host, kEndpoints), &host);
    s->connect();
    host.serverOpen(0);
    host.serverMessage(0, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
    s->update({{"status", status}});
    return s;
  }

  // Reads the newest frame on socket 0 back as JSON; the text flag is not checked.
  Json lastSent() const {
    const auto& [bytes, isText] = host.sockets.at(0).sent.back();
    return parseJson(std::string(bytes.begin(), bytes.end()));
  }

  FakeHost host{true};
};

TEST_F(AccountRequestTest, ReturnsTheReplyEventOrSaysWhyNot) {
  const Json ann = {{"name", "Ann"}, {"account", "a1"}};
  struct Case {
    const char* what;
    std::string response;               // answer to "r2"; empty: none
    std::function<void(GameSession&)> meanwhile;
    std::string outcome;
  };
  // Each reply answers "r2", the id after the greeting's "r1". With two events, the one whose
  // package is "Account.Data" gives {"gold":5}. No events, or non-object data, gives
  // kIncompleteAccountReply. A name change from Ann to Bob before the reply fails with
  // kIdentityChanged even though the reply itself is fine. A reply with ok false passes the
  // server's error through.
  const Case cases[] = {
      {"reply found",
       R"({"type":"response","id":"r2","method":"Account.Get","ok":true,"data":{"events":[)"
       R"({"package":"Account.Other","data":{}},{"package":"Account.Data","data":{"gold":5}}]}})",
       nullptr, R"(ok {"gold":5})"},
      {"reply missing", R"({"type":"response","id":"r2","method":"Account.Get","ok":true,"data":{}})", nullptr,
       std::string("failed ") + kIncompleteAccountReply},
      {"reply not an object",
       R"({"type":"response","id":"r2","method":"Account.Get","ok":true,"data":{"events":[{"package":"Account.Data","data":[1]}]}})",
       nullptr, std::string("failed ") + kIncompleteAccountReply},
      {"character changed",
       R"({"type":"response","id":"r2","method":"Account.Get","ok":true,"data":{"events":[{"package":"Account.Data","data":{}}]}})",
       [](GameSession& s) { s.update({{"status", {{"name", "Bob"}, {"account", "a1"}}}}); },
       std::string("failed ") + kIdentityChanged},
      {"rejected", R"({"type":"response","id":"r2","method":"Account.Get","ok":false,"error":"No account."})", nullptr,
       "failed No account."},
  };
  for (const auto& c : cases) {
    // A fresh host per case, so socket 0 and its sent frames belong to this case's session.
    host = FakeHost(true);
    auto s = greeted(ann);
    Outcome out;
    accountRequest(s, "Account.Get", "Account.Data", Json::object(), out.done());
    if (c.meanwhile) c.meanwhile(*s);
    host.serverMessage(0, c.response);
    EXPECT_EQ(out.log, std::vector<std::string>{c.outcome}) << c.what;
  }
}

// Both refusals come back at once, with no server message: a Telnet target fails with
// kAccountNeedsDirect even with a name in its status, and a direct session with null status fails
// with kLogInFirst.
TEST_F(AccountRequestTest, NeedsALoggedInCharacterOnADirectConnection) {
  Outcome out;
  auto telnet = GameSession::create("s2", Target::Telnet, std::make_shared<HostTransportFactory>(host, kEndpoints));
  telnet->update({{"state", "connected"}, {"status", {{"name", "Ann"}}}});
  accountRequest(telnet, "Account.Get", "Account.Data", Json::object(), out.done());
  auto anonymous = greeted(nullptr);
  accountRequest(anonymous, "Account.Get", "Account.Data", Json::object(), out.done());
  EXPECT_EQ(out.log, (std::vector<std::string>{std::string("failed ") + kAccountNeedsDirect,
                                               std::string("failed ") + kLogInFirst}));
}

// The curly quotes, no-break space and curly apostrophe become ASCII before the params are sent;
// the status here has no account, yet the request still goes out.
TEST_F(AccountRequestTest, AliasCommandsGetPlainQuotesAndSpaces) {
  auto s = greeted({{"name", "Ann"}});
  Outcome out;
  accountRequest(s, "Account.Aliases.Set", "Account.Aliases",
                 {{"name", "hi"}, {"command", "say \u201Chello\u201D\u00A0it\u2019s me"}}, out.done());
  EXPECT_EQ(lastSent().at("params"), (Json{{"name", "hi"}, {"command", "say \"hello\" it's me"}}));
}

}  // namespace
}  // namespace kestrel::session
