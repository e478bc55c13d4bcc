// The chat log: limits, repeats heard by several windows, tells, the order across
// windows, the tabs and the rule that turns a typed chat line into a command.
#include "kestrel/app/chat_log.h"

#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::FakeHost;

// Every test message is a plain other-speaker line. A repeat counts as the same message only when
// its channel and text match, so changing either field here changes what the repeat tests see.
Json message(const std::string& channel, const std::string& text, const std::string& talker = "Brannoc") {
  return Json{{"channel", channel}, {"line", talker + " says '" + text + "'"}, {"text", text}, {"talker", talker}, {"self", false}};
}

TEST(ChatLog, KeepsTheNewest500WithKeysCountingFromOne) {
  ChatLog log;
  for (int i = 0; i < 503; ++i) EXPECT_TRUE(log.hear("s1", message("gossip", "line " + std::to_string(i)), 1000.0 + i));
  ASSERT_EQ(log.entries().size(), ChatLog::kMaxEntries);
  EXPECT_EQ(log.entries().front().key, 4u);
  EXPECT_EQ(stringField(log.entries().front().line, "text"), "line 3");
  EXPECT_EQ(log.entries().back().key, 503u);
}

TEST(ChatLog, DropsTheSameMessageHeardAgainWithinTheRepeatTimeExceptTells) {
  struct Case {
    const char* name;
    Json first, second;
    const char* secondWindow;
    double gapMs;
    std::size_t entries;
  };
  // The 1499 ms and 1500 ms rows pin the repeat time: a repeat is dropped only while the gap is
  // under 1500 ms. Tells are kept even from the same window with no gap. The gsay row shows that a
  // repeat from the same window is dropped too, not only one from another window.
  const Case cases[] = {
      {"gossip heard by two windows", message("gossip", "hi all"), message("gossip", "hi all"), "s2", 200, 1},
      {"just inside the repeat time", message("gossip", "hi all"), message("gossip", "hi all"), "s2", 1499, 1},
      {"heard again later", message("gossip", "hi all"), message("gossip", "hi all"), "s2", 1500, 2},
      {"the same window twice", message("gsay", "heal me"), message("gsay", "heal me"), "s1", 100, 1},
      {"two identical tells", message("tell", "psst"), message("tell", "psst"), "s1", 0, 2},
      {"a tell heard by two windows", message("tell", "psst"), message("tell", "psst"), "s2", 0, 2},
      {"same text on another channel", message("gossip", "hi"), message("say", "hi"), "s2", 0, 2},
      {"another text on the channel", message("gossip", "hi"), message("gossip", "ho"), "s2", 0, 2},
  };
  // Each case gets a fresh log, so no message remembered from an earlier case can turn a later
  // first message into a repeat.
  for (const Case& c : cases) {
    ChatLog log;
    log.hear("s1", c.first, 10'000);
    log.hear(c.secondWindow, c.second, 10'000 + c.gapMs);
    EXPECT_EQ(log.entries().size(), c.entries) << c.name;
  }
}

// Old messages are pruned only once more than 300 are remembered. At 4000 ms the 300 messages
// heard at 1000 ms are 3000 ms old, so all 301 stay. At 6500 ms they are 5500 ms old and go,
// leaving "recent" and "new".
TEST(ChatLog, ForgetsOldRememberedMessagesOncePastThreeHundred) {
  ChatLog log;
  for (int i = 0; i < 300; ++i) log.hear("s1", message("gossip", "old " + std::to_string(i)), 1000);
  EXPECT_EQ(log.remembered(), 300u);
  log.hear("s1", message("gossip", "recent"), 4000);  // 301 remembered, none older than 5000 ms
  EXPECT_EQ(log.remembered(), 301u);
  log.hear("s1", message("gossip", "new"), 6500);  // the 300 old ones are older than 5000 ms now
  EXPECT_EQ(log.remembered(), 2u);
  // What was forgotten was older than the repeat time anyway: it is heard again.
  EXPECT_TRUE(log.hear("s2", message("gossip", "old 1"), 6600));
  // Only 500 ms after "new" was heard, so it is still a repeat, even though it now comes from the
  // other window.
  EXPECT_FALSE(log.hear("s2", message("gossip", "new"), 7000));
}

// Any channel not in the table has no tab, as "ooc" shows. The "all" tab comes first and gossips
// by default, and the "tells" tab answers with reply.
TEST(ChatLog, TabsOfChannels) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"tell", "tells"},  {"whisper", "tells"}, {"ask", "tells"},   {"gsay", "group"},  {"gossip", "public"},
      {"auction", "public"}, {"congrat", "public"}, {"shout", "public"}, {"yell", "public"}, {"quest", "public"},
      {"say", "room"},    {"wiz", "wiz"},       {"ooc", std::nullopt},
  };
  for (const auto& [channel, tab] : cases) EXPECT_EQ(tabOfChannel(channel), tab) << channel;
  std::vector<std::string> order;
  for (const ChatTab& tab : chatTabs()) order.push_back(tab.id + "/" + tab.label + "/" + tab.defaultVerb);
  EXPECT_EQ(order, (std::vector<std::string>{"all/All/gossip", "tells/Tells/reply", "group/Group/gsay",
                                              "public/Public/gossip", "room/Room/say", "wiz/Wiz/wiz"}));
}

// A chat verb is matched as a whole first word in any case. "TELL" passes unchanged, but
// "sayonara" does not count as "say". Blank text, or a tab that does not exist, yields no command
// at all.
TEST(ChatLog, ATypedLineIsSentAsItIsAfterAChatVerbElseWithTheTabsVerb) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"room", "hello", "say hello"},
      {"room", "tell Bob hi", "tell Bob hi"},
      {"room", "TELL Bob hi", "TELL Bob hi"},
      {"group", "qsay found it", "qsay found it"},
      {"tells", "thanks", "reply thanks"},
      {"all", "anyone around?", "gossip anyone around?"},
      {"public", "sayonara", "gossip sayonara"},  // a verb only as a whole first word
      {"wiz", "grats", "grats"},
      {"room", "   ", std::nullopt},
      {"room", "", std::nullopt},
      {"nowhere", "hello", std::nullopt},
  };
  for (const auto& [tab, text, command] : cases) EXPECT_EQ(chatCommand(tab, text), command) << tab << " " << text;
}

// Two direct windows, connected and greeted (sockets 0 and 1).
class ChatIntentsTest : public ::testing::Test {
 protected:
  // Windows are created and opened in order, so socket i belongs to window "s(i+1)". Each one gets
  // the engine's version-1 greeting before any test event arrives.
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      const std::string id = "s" + std::to_string(i + 1);
      ASSERT_TRUE(core.intent({{"op", "session.create"}, {"session", id}, {"target", "direct"}}).ok);
      core.intent({{"op", "session.connect"}, {"session", id}});
      host.serverOpen(i);
      host.serverMessage(i, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
    }
  }
  // Wraps channel data in an engine event, the form a game channel message takes on the direct
  // protocol.
  void channel(int socket, const Json& data) {
    host.serverMessage(socket, dumpJson(Json{{"type", "event"}, {"package", "Comm.Channel"}, {"data", data}}));
  }
  // Keeps only "input" messages, so the request sent after the greeting and any other traffic on
  // the socket do not show up as typed lines.
  std::vector<std::string> inputs(int socket) {
    std::vector<std::string> out;
    for (const auto& [bytes, text] : host.sockets[socket].sent) {
      const Json m = parseJson(std::string(bytes.begin(), bytes.end()));
      if (stringField(m, "type") == "input") out.push_back(stringField(m, "line"));
    }
    return out;
  }

  FakeHost host{false};
  ClientCore core{host, CoreConfig{false, "main", {"ws://live/api/v1/session", "ws://dev/api/v1/session"}}};
};

// The second "hi all" arrives 300 ms later from s2, inside the repeat time, so it is dropped and
// uses no key. That is why the group line gets key 3 and not 4.
TEST_F(ChatIntentsTest, MessagesOfSeveralWindowsLandOnceInTheOrderHeard) {
  channel(0, message("gossip", "hi all"));
  host.advance(300);
  channel(1, message("gossip", "hi all"));  // the other character in the room
  channel(1, message("tell", "psst", "Ysolde"));
  host.advance(100);
  // A line spoken by the player: the expected "shown" text below has the colour escape codes
  // removed from the raw line.
  channel(0, Json{{"channel", "gsay"}, {"line", "\x1b[32mYou group-say 'go'\x1b[0m"}, {"text", "go"}, {"self", true}});
  const IntentResult r = core.intent({{"op", "chat.entries"}});
  ASSERT_TRUE(r.ok);
  const Json& entries = r.value.at("entries");
  ASSERT_EQ(entries.size(), 3u);
  std::vector<std::string> seen;
  for (const Json& e : entries) seen.push_back(e.at("sessionId").get<std::string>() + ":" + e.at("line").at("text").get<std::string>());
  EXPECT_EQ(seen, (std::vector<std::string>{"s1:hi all", "s2:psst", "s1:go"}));
  EXPECT_EQ(entries[1].at("tab"), "tells");
  EXPECT_EQ(entries[2].at("shown"), "You group-say 'go'");
  EXPECT_EQ(entries[0].at("key"), 1);
  EXPECT_EQ(entries[2].at("key"), 3);
  // The test fixes only the length of the time text: five characters.
  EXPECT_EQ(entries[0].at("time").get<std::string>().size(), 5u);
  // One "chat" event per entry, carrying the same document.
  std::vector<Json> events;
  // Chat events are filtered out of everything the core emitted, in emission order, so each one
  // can be matched with its entry by index.
  for (const Json& e : host.emitted) {
    if (e.at("type") == "chat") events.push_back(e.at("entry"));
  }
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], entries[1]);
}

TEST_F(ChatIntentsTest, EntriesStayWhenTheirWindowCloses) {
  // The entry was heard through s2, which is then removed; the log still returns it.
  channel(1, message("say", "bye"));
  ASSERT_TRUE(core.intent({{"op", "session.remove"}, {"session", "s2"}}).ok);
  EXPECT_EQ(core.intent({{"op", "chat.entries"}}).value.at("entries").size(), 1u);
}

TEST_F(ChatIntentsTest, SendingOnATabGoesThroughTheWindowsCommandPipeline) {
  // Gives s2 a character name before anything is sent on its tabs.
  core.session("s2")->received("Char.Status", Json{{"name", "Ann"}});
  ASSERT_TRUE(core.intent({{"op", "chat.send"}, {"session", "s2"}, {"tab", "room"}, {"text", "hello"}}).ok);
  ASSERT_TRUE(core.intent({{"op", "chat.send"}, {"session", "s2"}, {"tab", "tells"}, {"text", "tell Bob hi"}}).ok);
  // Whitespace-only text is accepted as an intent but sends nothing, as the inputs check below
  // confirms.
  ASSERT_TRUE(core.intent({{"op", "chat.send"}, {"session", "s2"}, {"tab", "room"}, {"text", "  "}}).ok);
  EXPECT_EQ(inputs(1), (std::vector<std::string>{"say hello", "tell Bob hi"}));
  EXPECT_TRUE(inputs(0).empty());
  // An unknown window and an unknown tab are both refused outright, rather than being accepted and
  // silently ignored.
  EXPECT_FALSE(core.intent({{"op", "chat.send"}, {"session", "s9"}, {"tab", "room"}, {"text", "hi"}}).ok);
  EXPECT_FALSE(core.intent({{"op", "chat.send"}, {"session", "s1"}, {"tab", "attic"}, {"text", "hi"}}).ok);
}

}  // namespace
}  // namespace kestrel::app
