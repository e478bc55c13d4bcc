/*
 * Tests AutoLogin, which watches a Telnet session's incoming text and sends a stored name when the
 * name question appears and a stored password when the game turns echo off. The fixture opens a
 * bridge connection on the fake host and feeds it text through net-data events, and sent() reads
 * back the net_send frames. The helpers always use the newest net_connect id, so after a close and
 * reopen the events reach the new connection.
 */
#include "kestrel/session/auto_login.h"

#include <gtest/gtest.h>

#include "kestrel/session/game_session.h"
#include "support/fake_host.h"

namespace kestrel::session {
namespace {

using testing::bytesOf;
using testing::FakeHost;
using Texts = std::vector<std::string>;

const Endpoints kEndpoints{"ws://live/api/v1/session", "ws://dev/api/v1/session"};

class AutoLoginTest : public ::testing::Test {
 protected:
  AutoLoginTest() {
    s = GameSession::create("s1", Target::Telnet, std::make_shared<HostTransportFactory>(host, kEndpoints), &host);
  }

  void open() {
    s->connect();
    host.answer("net_connect", true);
    host.fire("net-open", {bridgeId(), "", {}});
  }
  std::string bridgeId() const { return host.invocationsOf("net_connect").back()->args.at("id").get<std::string>(); }
  void telnetData(const std::string& text) { host.fire("net-data", {bridgeId(), "", bytesOf(text)}); }
  void echoOff() { telnetData("\xff\xfb\x01"); }  // IAC WILL ECHO: password prompt
  // IAC WONT ECHO: the game echoes again, ending the password prompt.
  void echoOn() { telnetData("\xff\xfc\x01"); }

  Texts sent() const {
    Texts out;
    for (const auto* call : host.invocationsOf("net_send")) {
      const auto bytes = call->args.at("bytes").get<Bytes>();
      // Frames that are empty or start with IAC (255) are Telnet negotiation and are skipped; the
      // rest lose their last two bytes, the CR LF.
      if (!bytes.empty() && bytes[0] != 255) out.emplace_back(bytes.begin(), bytes.end() - 2);
    }
    return out;
  }

  FakeHost host{true};
  std::shared_ptr<GameSession> s;
};

TEST_F(AutoLoginTest, RecognisesTheNameQuestion) {
  // Matching ignores case and any text before the question, and allows trailing spaces, but "?"
  // must directly follow "known".
  EXPECT_TRUE(AutoLogin::asksForName("By what name do you wish to be known? "));
  EXPECT_TRUE(AutoLogin::asksForName("... BY WHAT NAME DO YOU WISH TO BE KNOWN?"));
  EXPECT_FALSE(AutoLogin::asksForName("By what name do you wish to be known"));
  EXPECT_FALSE(AutoLogin::asksForName("By what name do you wish to be known. ?"));
}

TEST_F(AutoLoginTest, AnswersTheNamePromptOnceAsPartialOrFinishedLine) {
  AutoLogin login(s, "Ann", std::nullopt);
  open();
  // A line that ends before the question is complete does not count, so nothing is sent yet.
  telnetData("Welcome!\r\nBy what name do you wish\r\n");
  EXPECT_TRUE(sent().empty());
  telnetData("By what name do you wish to be known? ");  // the partial line
  EXPECT_EQ(sent(), Texts{"Ann"});
  EXPECT_FALSE(login.watchingName());
  // Once answered, the name watcher is off, so a repeat of the question goes unanswered.
  telnetData("\r\nBy what name do you wish to be known?\r\n");
  EXPECT_EQ(sent(), Texts{"Ann"});
}

TEST_F(AutoLoginTest, AnswersANamePromptThatEndsALine) {
  AutoLogin login(s, "Ann", std::nullopt);
  open();
  telnetData("By what name do you wish to be known?\r\n");
  EXPECT_EQ(sent(), Texts{"Ann"});
}

TEST_F(AutoLoginTest, SendsThePasswordRawOnceAtThePrompt) {
  AutoLogin login(s, std::nullopt, "se;cret");
  open();
  // The prompt text alone sends nothing; only echo off does, and the password goes out whole, its
  // ";" not treated as a separator.
  telnetData("Password: ");
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(login.holdsPassword());
  echoOff();
  EXPECT_EQ(sent(), Texts{"se;cret"});
  EXPECT_FALSE(login.watchingPassword());
  EXPECT_FALSE(login.holdsPassword());  // not kept once sent
  echoOn();
  echoOff();
  EXPECT_EQ(sent(), Texts{"se;cret"});
  // The password leaves no echo line in the scrollback.
  for (const auto& line : s->lines()) EXPECT_NE(line.tag, "echo");
}

TEST_F(AutoLoginTest, GivesUpThePasswordWhenLoggedInOrClosed) {
  {
    AutoLogin login(s, std::nullopt, "secret");
    open();
    // A status with a name counts as logged in, which drops the watcher and the password before
    // any echo off arrives.
    s->update({{"status", {{"name", "Ann"}}}});
    EXPECT_FALSE(login.watchingPassword());
    EXPECT_FALSE(login.holdsPassword());
    echoOff();
    EXPECT_TRUE(sent().empty());
  }
  host.fire("net-close", {bridgeId(), "", {}});
  AutoLogin login(s, std::nullopt, "secret");  // armed while closed: waits for the next connection
  // A status update while the connection is still closed does not start the password watcher.
  s->update({{"closeReason", "still closed"}});
  EXPECT_FALSE(login.watchingPassword());
}

TEST_F(AutoLoginTest, ArmedBeforeAReconnectItFiresOnTheNewConnection) {
  open();
  host.fire("net-close", {bridgeId(), "", {}});
  AutoLogin login(s, "Ann", "secret");
  open();
  telnetData("By what name do you wish to be known? ");
  echoOff();
  // The name goes out at the prompt and the password at echo off, both on the new connection.
  EXPECT_EQ(sent(), (Texts{"Ann", "secret"}));
}

TEST_F(AutoLoginTest, DestroyingItStopsBothWatchers) {
  {
    AutoLogin login(s, "Ann", "secret");
  }
  open();
  telnetData("By what name do you wish to be known? ");
  echoOff();
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace kestrel::session
