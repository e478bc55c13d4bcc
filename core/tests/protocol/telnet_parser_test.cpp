/*
 * Tests TelnetParser, which decodes Telnet text, answers option negotiation through its send
 * handler, and greets the server over GMCP. It also parses incoming GMCP frames into a package and
 * optional JSON, and encodes outgoing lines and GMCP messages. Recorder builds a parser whose
 * handlers append each call to `events` or each sent byte list to `sent`, so every test compares
 * plain lists.
 */
#include "kestrel/protocol/telnet_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::protocol {
namespace {

using namespace telnet;
using ByteList = std::vector<std::uint8_t>;

// Records every handler call as one readable event, in order.
struct Recorder {
  std::vector<std::string> events;
  std::vector<ByteList> sent;

  TelnetParser make(bool channelsAsData = true) {
    // The last two values reappear in the NAWS reply as the bytes 0,100 and 0,40, the window width
    // and height.
    TelnetOptions options{"Kestrel Moor New Client", "0.2.62", channelsAsData, 100, 40};
    TelnetHandlers h;
    h.text = [this](std::string_view t) { events.push_back("text:" + std::string(t)); };
    h.gmcp = [this](const std::string& p, const std::optional<Json>& d) {
      events.push_back("gmcp:" + p + (d ? " " + dumpJson(*d) : std::string(" <none>")));
    };
    h.prompt = [this] { events.push_back("prompt"); };
    h.echo = [this](bool on) { events.push_back(on ? "echo:on" : "echo:off"); };
    h.send = [this](ByteList b) { sent.push_back(std::move(b)); };
    return TelnetParser(options, h);
  }
};

ByteList bytes(std::string_view s) { return ByteList(s.begin(), s.end()); }

// Frames a GMCP payload without escaping any 255 byte, so callers must pass payloads that contain
// none.
ByteList gmcpFrame(std::string_view payload) {
  ByteList out{IAC, SB, OPT_GMCP};
  for (unsigned char c : payload) out.push_back(c);
  out.push_back(IAC);
  out.push_back(SE);
  return out;
}

TEST(TelnetParser, TextDecodingCases) {
  struct Case {
    const char* name;
    std::vector<ByteList> feeds;
    std::vector<std::string> events;
  };
  // Text events are UTF-8, so a Latin-1 byte such as 255 comes out as C3 BF. A sequence cut off by
  // GA falls back to Latin-1 byte by byte, so E2 82 becomes "â" and U+0082. NUL bytes and unknown
  // IAC commands are dropped.
  const std::vector<Case> cases = {
      {"doubled IAC is the Latin-1 character 255", {{'a', IAC, IAC, 'b'}}, {"text:a\xC3\xBF" "b"}},
      {"three-byte character split over two feeds", {{'x', 0xE2, 0x82}, {0xAC, 'y'}}, {"text:x", "text:\xE2\x82\xAC" "y"}},
      {"stray 233 then space is e-acute", {{233, ' '}}, {"text:\xC3\xA9 "}},
      {"NUL bytes vanish", {{'a', 0, 'b', 0}}, {"text:ab"}},
      {"cut-off sequence before GA falls back to Latin-1", {{'h', 0xE2, 0x82, IAC, GA}}, {"text:h\xC3\xA2\xC2\x82", "prompt"}},
      {"EOR marks a prompt", {bytes("> "), {IAC, EOR}}, {"text:> ", "prompt"}},
      {"unknown command ignored", {{'a', IAC, 241, 'b'}}, {"text:ab"}},
      {"IAC split across feeds", {{'a', IAC}, {IAC, 'b'}}, {"text:a", "text:\xC3\xBF" "b"}},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto parser = r.make();
    for (const auto& f : c.feeds) parser.feed(f);
    EXPECT_EQ(r.events, c.events) << c.name;
  }
}

TEST(TelnetParser, NegotiationReplies) {
  struct Case {
    const char* name;
    ByteList input;
    std::vector<ByteList> replies;
  };
  // WILL EOR and DO TTYPE are accepted, while unknown WILL and DO are refused. WONT and DONT get
  // no reply. DO NAWS is accepted and followed at once by the size report. TTYPE SEND is answered
  // with the client name in upper case.
  const std::vector<Case> cases = {
      {"WILL EOR", {IAC, WILL, OPT_EOR}, {{IAC, DO, OPT_EOR}}},
      {"WILL unknown refused", {IAC, WILL, 3}, {{IAC, DONT, 3}}},
      {"WONT unknown unanswered", {IAC, WONT, 3}, {}},
      {"DO TTYPE", {IAC, DO, OPT_TTYPE}, {{IAC, WILL, OPT_TTYPE}}},
      {"DO NAWS with the size report", {IAC, DO, OPT_NAWS}, {{IAC, WILL, OPT_NAWS}, {255, 250, 31, 0, 100, 0, 40, 255, 240}}},
      {"DO unknown refused", {IAC, DO, 5}, {{IAC, WONT, 5}}},
      {"DONT unanswered", {IAC, DONT, OPT_NAWS}, {}},
      {"TTYPE SEND", {IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE},
       {{IAC, SB, OPT_TTYPE, TTYPE_IS, 'K', 'E', 'S', 'T', 'R', 'E', 'L', ' ', 'M', 'O', 'O', 'R', ' ', 'N', 'E', 'W', ' ',
         'C', 'L', 'I', 'E', 'N', 'T', IAC, SE}}},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto parser = r.make();
    parser.feed(c.input);
    EXPECT_EQ(r.sent, c.replies) << c.name;
    // Negotiation alone produces no text, prompt or echo events.
    EXPECT_TRUE(r.events.empty()) << c.name;
  }
}

TEST(TelnetParser, EchoFlushesTextFirst) {
  Recorder r;
  auto parser = r.make();
  parser.feed(ByteList{'P', 'a', 's', 's', ':', ' ', IAC, WILL, OPT_ECHO, 'x', IAC, WONT, OPT_ECHO});
  EXPECT_EQ(r.events, (std::vector<std::string>{"text:Pass: ", "echo:on", "text:x", "echo:off"}));
  // The server's WILL ECHO is answered with DO, and WONT ECHO with DONT.
  EXPECT_EQ(r.sent, (std::vector<ByteList>{{IAC, DO, OPT_ECHO}, {IAC, DONT, OPT_ECHO}}));
}

TEST(TelnetParser, GmcpGreetingOnceWithChannelsAsData) {
  Recorder r;
  auto parser = r.make(true);
  // WILL GMCP arrives twice, but the greeting frames go out only after the first; the second gets
  // just another DO.
  parser.feed(ByteList{IAC, WILL, OPT_GMCP, IAC, WILL, OPT_GMCP});
  const std::vector<ByteList> expected = {
      {IAC, DO, OPT_GMCP},
      gmcpFrame(R"(Core.Hello {"client":"Kestrel Moor New Client","version":"0.2.62"})"),
      gmcpFrame(R"(Core.Supports.Set ["Char 1","Room 1","Group 1","Comm.Channel 1","Combat 1","Client.Media 1",)"
                R"("Effect 1","Progress 1","KestrelMoor.Media 1"])"),
      gmcpFrame(R"(Client.Options {"channel_text":false})"),
      gmcpFrame(R"(Client.Options {"line_tags":true,"media":true})"),
      {IAC, DO, OPT_GMCP},
  };
  EXPECT_EQ(r.sent, expected);
  EXPECT_TRUE(parser.gmcpOn());
}

TEST(TelnetParser, GmcpGreetingWithoutChannelOptionWhenChannelsStayInText) {
  Recorder r;
  auto parser = r.make(false);
  parser.feed(ByteList{IAC, WILL, OPT_GMCP});
  // DO, Hello and Supports.Set come first, so the fourth frame is the line_tags options, with no
  // channel_text frame.
  ASSERT_EQ(r.sent.size(), 4u);
  EXPECT_EQ(r.sent[3], gmcpFrame(R"(Client.Options {"line_tags":true,"media":true})"));
}

TEST(TelnetParser, GmcpMessages) {
  Recorder r;
  auto parser = r.make();
  ByteList in = bytes("hp");
  for (auto b : gmcpFrame("Char.Vitals {\"hp\":5}")) in.push_back(b);
  for (auto b : gmcpFrame("Core.Ping")) in.push_back(b);
  for (auto b : gmcpFrame("Bad.Body {")) in.push_back(b);  // dropped, flushes nothing
  in.push_back('!');
  parser.feed(in);
  EXPECT_EQ(r.events, (std::vector<std::string>{"text:hp", "gmcp:Char.Vitals {\"hp\":5}", "gmcp:Core.Ping <none>", "text:!"}));
}

TEST(TelnetParser, GmcpBodyKeepsEscapedIacAndUtf8) {
  Recorder r;
  auto parser = r.make();
  ByteList in{IAC, SB, OPT_GMCP};
  for (auto b : bytes("Comm.Channel {\"text\":\"caf\xC3\xA9 ")) in.push_back(b);
  in.push_back(IAC);
  in.push_back(IAC);  // an escaped 255 inside the body
  for (auto b : bytes("\"}")) in.push_back(b);
  in.push_back(IAC);
  in.push_back(SE);
  parser.feed(in);
  ASSERT_EQ(r.events.size(), 1u);
  // The é bytes pass through as UTF-8, while the escaped 255 is decoded as the Latin-1 ÿ (C3 BF).
  EXPECT_EQ(r.events[0], "gmcp:Comm.Channel {\"text\":\"caf\xC3\xA9 \xC3\xBF\"}");
}

TEST(TelnetParser, SubnegotiationSplitAcrossFeedsAndAbandoned) {
  Recorder r;
  auto parser = r.make();
  const ByteList frame = gmcpFrame("Room.Info {\"num\":3001}");
  // One byte per feed shows the parser keeps subnegotiation state between feeds.
  for (auto b : frame) parser.feed(&b, 1);
  // The second frame is left unfinished when IAC is followed by a byte other than SE, and later
  // text is read normally.
  parser.feed(ByteList{IAC, SB, OPT_GMCP, 'X', IAC, 'q', 'o', 'k'});  // IAC q abandons it; the q goes with it
  EXPECT_EQ(r.events, (std::vector<std::string>{"gmcp:Room.Info {\"num\":3001}", "text:ok"}));
}

TEST(TelnetParser, OversizedSubnegotiationIsTruncatedAndDropped) {
  Recorder r;
  auto parser = r.make();
  ByteList in{IAC, SB, OPT_GMCP};
  const std::string head = "Big.Data \"";
  in.insert(in.end(), head.begin(), head.end());
  // The body is 10 bytes longer than kMaxSubnegotiation. The frame is dropped without any event,
  // and the "z" after it is still read as text.
  in.resize(in.size() + kMaxSubnegotiation + 10, 'a');
  in.push_back('"');
  in.push_back(IAC);
  in.push_back(SE);
  in.push_back('z');
  parser.feed(in);
  EXPECT_EQ(r.events, (std::vector<std::string>{"text:z"}));
}

TEST(TelnetParser, SendLineEncoding) {
  struct Case {
    const char* name;
    std::string line;
    ByteList wire;
  };
  // Each character that fits in one byte is sent as that Latin-1 byte, with 255 doubled.
  // Characters above U+00FF become "?", and a character outside the Basic Multilingual Plane
  // becomes two, one for each UTF-16 unit.
  const std::vector<Case> cases = {
      {"plain", "look", {'l', 'o', 'o', 'k', '\r', '\n'}},
      {"y-diaeresis doubled", "\xC3\xBF", {255, 255, '\r', '\n'}},
      {"Latin-1 kept as one byte", "caf\xC3\xA9", {'c', 'a', 'f', 0xE9, '\r', '\n'}},
      {"above U+00FF becomes ?", "\xE2\x82\xAC", {'?', '\r', '\n'}},
      {"astral character is two units", "\xF0\x9F\x98\x80", {'?', '?', '\r', '\n'}},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto parser = r.make();
    parser.sendLine(c.line);
    ASSERT_EQ(r.sent.size(), 1u) << c.name;
    EXPECT_EQ(r.sent[0], c.wire) << c.name;
  }
}

TEST(TelnetParser, SendGmcpWithAndWithoutData) {
  Recorder r;
  auto parser = r.make();
  // Without data, the frame carries only the package name, with no trailing space.
  parser.sendGmcp("Core.Ping", std::nullopt);
  parser.sendGmcp("Client.Options", Json{{"channel_text", true}});
  EXPECT_EQ(r.sent, (std::vector<ByteList>{gmcpFrame("Core.Ping"), gmcpFrame(R"(Client.Options {"channel_text":true})")}));
}

}  // namespace
}  // namespace kestrel::protocol
