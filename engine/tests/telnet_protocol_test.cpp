/*
 * Unit tests for the Telnet option layer, with no network involved. A TelnetProtocol is built with
 * a send callback that appends outgoing bytes to sent_, and with event callbacks that record
 * decoded lines, GMCP messages, window sizes and terminal types into vectors. Each test feeds raw
 * bytes through receive() and compares what was sent and what was recorded. takeSent() empties the
 * capture, so each check sees only the bytes produced since the previous one. Most tests call
 * start() first and throw away its offers so that later replies can be checked on their own.
 */
#include "telnet/telnet_protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel::engine::telnet {
namespace {

// Builds a byte string from integers so that command bytes above 127 can be written as numbers;
// each value is narrowed to char, so 255 becomes the byte 0xFF.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Standard Telnet command codes. Option numbers are written inline in the tests: 201 GMCP, 25 EOR,
// 24 terminal type, 31 window size (NAWS) and 1 echo.
constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240, GA = 249, EOR = 239;

class TelnetProtocolTest : public ::testing::Test {
 protected:
  // The send callback and the event callbacks only capture this; they reach sent_ and the vectors,
  // which are constructed after protocol_, only when the protocol calls them later during a test.
  TelnetProtocolTest()
      : protocol_([this](std::string b) { sent_ += b; }, events()) {}

  TelnetEvents events() {
    TelnetEvents ev;
    ev.line = [this](std::string line) { lines_.push_back(line); };
    ev.lineTooLong = [this] { lines_.push_back("<too long>"); };
    ev.gmcp = [this](const std::string& package, const nlohmann::json& data) { gmcp_.emplace_back(package, data); };
    ev.windowSize = [this](int w, int h) { sizes_.emplace_back(w, h); };
    ev.terminalType = [this](const std::string& t) { types_.push_back(t); };
    return ev;
  }

  // What the protocol sent since the last call.
  std::string takeSent() {
    // Swapping leaves sent_ empty, so the next call returns only output produced after this one.
    std::string out;
    out.swap(sent_);
    return out;
  }

  TelnetProtocol protocol_;
  std::string sent_;
  std::vector<std::string> lines_;
  std::vector<std::pair<std::string, nlohmann::json>> gmcp_;
  std::vector<std::pair<int, int>> sizes_;
  std::vector<std::string> types_;
};

// The expected bytes fix the order: WILL GMCP, WILL EOR, DO terminal type, DO NAWS.
TEST_F(TelnetProtocolTest, StartOffersGmcpAndEorAndAsksForTerminalTypeAndWindowSize) {
  protocol_.start();
  EXPECT_EQ(takeSent(), bytes({IAC, WILL, 201, IAC, WILL, 25, IAC, DO, 24, IAC, DO, 31}));
}

TEST_F(TelnetProtocolTest, AnswersEachNegotiationOnce) {
  protocol_.start();
  takeSent();
  struct Case {
    const char* label;
    std::string received;
    std::string reply;
  };
  // The rows run in sequence against one protocol, so state carries over. Agreeing to something
  // the server already offered or asked for gets no reply, which is why the repeated DO GMCP is
  // silent. An unknown option is refused with the opposite verb (WILL gets DONT, DO gets WONT). A
  // WONT for something never offered is ignored. WILL 24 is answered with a subnegotiation SB 24 1
  // that asks for the type.
  const Case cases[] = {
      {"client agrees to GMCP", bytes({IAC, DO, 201}), ""},
      {"repeated DO GMCP", bytes({IAC, DO, 201}), ""},
      {"client agrees to EOR", bytes({IAC, DO, 25}), ""},
      {"client will send its terminal type", bytes({IAC, WILL, 24}), bytes({IAC, SB, 24, 1, IAC, SE})},
      {"client will report its size", bytes({IAC, WILL, 31}), ""},
      {"unknown option offered", bytes({IAC, WILL, 3}), bytes({IAC, DONT, 3})},
      {"unknown option asked for", bytes({IAC, DO, 3}), bytes({IAC, WONT, 3})},
      {"refusal of something never offered", bytes({IAC, WONT, 3}), ""},
      {"unasked ECHO request", bytes({IAC, DO, 1}), bytes({IAC, WONT, 1})},
      {"client turns GMCP off", bytes({IAC, DONT, 201}), bytes({IAC, WONT, 201})},
  };
  for (const auto& c : cases) {
    protocol_.receive(c.received);
    EXPECT_EQ(takeSent(), c.reply) << c.label;
  }
  // The final DONT GMCP row switched GMCP off, while the other three agreements still hold.
  EXPECT_FALSE(protocol_.gmcpEnabled());
  EXPECT_TRUE(protocol_.eorEnabled());
  EXPECT_TRUE(protocol_.terminalTypeEnabled());
  EXPECT_TRUE(protocol_.nawsEnabled());
}

TEST_F(TelnetProtocolTest, RefusedOffersStayOff) {
  protocol_.start();
  protocol_.receive(bytes({IAC, DONT, 201, IAC, DONT, 25, IAC, WONT, 24, IAC, WONT, 31}));
  takeSent();
  EXPECT_FALSE(protocol_.gmcpEnabled());
  EXPECT_FALSE(protocol_.eorEnabled());
  // With GMCP refused, sendGmcp returns false and writes nothing, even when data is null.
  EXPECT_FALSE(protocol_.sendGmcp("Char.Vitals", nullptr));
  EXPECT_EQ(takeSent(), "");
}

// A prompt ends with IAC GA until the client sends DO EOR; from then on it ends with IAC EOR.
TEST_F(TelnetProtocolTest, PromptsEndWithGaUntilTheClientAgreesToEor) {
  protocol_.start();
  takeSent();
  protocol_.sendPrompt("> ");
  EXPECT_EQ(takeSent(), "> " + bytes({IAC, GA}));
  protocol_.receive(bytes({IAC, DO, 25}));
  protocol_.sendPrompt("> ");
  EXPECT_EQ(takeSent(), "> " + bytes({IAC, EOR}));
}

// No start() here: setServerEcho sends WILL or WONT ECHO only when the setting changes, and the
// client's DO or DONT reply neither changes the state nor draws an answer.
TEST_F(TelnetProtocolTest, EchoIsSwitchedByTheServerAndTheClientRepliesAreOnlyAcknowledged) {
  protocol_.setServerEcho(true);
  EXPECT_EQ(takeSent(), bytes({IAC, WILL, 1}));
  protocol_.setServerEcho(true);
  EXPECT_EQ(takeSent(), "");
  protocol_.receive(bytes({IAC, DO, 1}));
  EXPECT_EQ(takeSent(), "");
  protocol_.setServerEcho(false);
  EXPECT_EQ(takeSent(), bytes({IAC, WONT, 1}));
  protocol_.receive(bytes({IAC, DONT, 1}));
  EXPECT_EQ(takeSent(), "");
  EXPECT_FALSE(protocol_.serverEcho());
}

TEST_F(TelnetProtocolTest, ReadsWindowSizeAndTerminalType) {
  protocol_.start();
  // The NAWS payload is two 16-bit big-endian numbers: bytes 0,100 give width 100 and 0,40 give
  // height 40.
  protocol_.receive(bytes({IAC, WILL, 31, IAC, SB, 31, 0, 100, 0, 40, IAC, SE}));
  // A width of 255 arrives with its byte doubled.
  protocol_.receive(bytes({IAC, SB, 31, 0, 255, 255, 1, 0, IAC, SE}));
  // The terminal type payload starts with the byte 0 before the name, and the callback receives
  // only the name.
  protocol_.receive(bytes({IAC, WILL, 24}) + bytes({IAC, SB, 24, 0}) + "KESTREL MOOR NEW CLIENT" + bytes({IAC, SE}));
  // In the second report the width bytes 0, 255 255 unescape to 0x00FF = 255, and the height bytes
  // 1, 0 give 1×256 + 0 = 256.
  EXPECT_EQ(sizes_, (std::vector<std::pair<int, int>>{{100, 40}, {255, 256}}));
  // width() keeps the most recent report.
  EXPECT_EQ(protocol_.width(), 255);
  EXPECT_EQ(types_, std::vector<std::string>{"KESTREL MOOR NEW CLIENT"});
}

TEST_F(TelnetProtocolTest, ParsesGmcpMessagesFromTheClient) {
  // A GMCP payload is a package name, a space, then a JSON body.
  const std::string hello = R"(Core.Hello {"client":"Kestrel Moor New Client","version":"0.2.62"})";
  // The subnegotiation must be buffered across receive() calls until IAC SE arrives.
  protocol_.receive(bytes({IAC, SB, 201}) + hello.substr(0, 20));  // split over two reads
  protocol_.receive(hello.substr(20) + bytes({IAC, SE}));
  // A package with no JSON body is delivered with null data.
  protocol_.receive(bytes({IAC, SB, 201}) + "Core.Ping" + bytes({IAC, SE}));
  protocol_.receive(bytes({IAC, SB, 201}) + "Client.Options {" + bytes({IAC, SE}));  // broken JSON: dropped
  // Only two events arrive: the message with unparsable JSON produces no gmcp callback at all.
  ASSERT_EQ(gmcp_.size(), 2u);
  EXPECT_EQ(gmcp_[0].first, "Core.Hello");
  EXPECT_EQ(gmcp_[0].second["client"], "Kestrel Moor New Client");
  EXPECT_EQ(gmcp_[1].first, "Core.Ping");
  EXPECT_TRUE(gmcp_[1].second.is_null());
}

// Before DO GMCP, sendGmcp returns false. Afterwards it writes IAC SB 201, the package, a space,
// the compact JSON dump and IAC SE.
TEST_F(TelnetProtocolTest, SendsGmcpOnlyOnceEnabledWithIacDoubled) {
  protocol_.start();
  const nlohmann::json data = {{"hp", 20}};
  takeSent();
  EXPECT_FALSE(protocol_.sendGmcp("Char.Vitals", &data));
  protocol_.receive(bytes({IAC, DO, 201}));
  EXPECT_TRUE(protocol_.sendGmcp("Char.Vitals", &data));
  EXPECT_EQ(takeSent(), bytes({IAC, SB, 201}) + R"(Char.Vitals {"hp":20})" + bytes({IAC, SE}));
}

TEST_F(TelnetProtocolTest, DoubledIacIsOneDataByteInBothDirections) {
  // Inbound IAC IAC becomes one 0xFF byte in the line, the other bytes pass through unchanged, and
  // the CR LF that ends the line is not part of it.
  protocol_.receive("say \xC3" + bytes({IAC, IAC}) + "!\r\n");
  EXPECT_EQ(lines_, std::vector<std::string>{"say \xC3\xFF!"});
  protocol_.sendText("a\xFF" "b");
  EXPECT_EQ(takeSent(), "a\xFF\xFF" "b");
  // Prompt text is escaped too: the single 0xFF becomes IAC IAC, and IAC GA then marks the end.
  protocol_.sendPrompt("\xFF");
  EXPECT_EQ(takeSent(), bytes({IAC, IAC, IAC, GA}));
}

TEST_F(TelnetProtocolTest, CommandsInsideTextDoNotBreakTheLine) {
  // The NOP (IAC 241) and the DO EOR negotiation are removed from the middle of "look" without
  // splitting it; the reply to DO EOR goes to sent_, not to lines_.
  protocol_.receive("lo" + bytes({IAC, 241}) + "ok" + bytes({IAC, DO, 25}) + "\r\n");  // NOP, then a negotiation
  EXPECT_EQ(lines_, std::vector<std::string>{"look"});
}

TEST_F(TelnetProtocolTest, AbandonsBrokenOrOversizedSubnegotiations) {
  // IAC followed by something other than SE or IAC inside SB: dropped.
  protocol_.receive(bytes({IAC, SB, 31, 0, 80, 0, 24, IAC, 1}) + "x\r\n");
  // After the malformed IAC inside SB, the subnegotiation is dropped, yet the following "x\r\n" is
  // still read as a line.
  EXPECT_TRUE(sizes_.empty());
  // Larger than the limit: dropped, and the stream carries on.
  protocol_.receive(bytes({IAC, SB, 201}) + "Core.Hello \"" +
                    std::string(TelnetProtocol::kMaxSubnegotiationBytes, 'a') + "\"" + bytes({IAC, SE}) + "ok\r\n");
  // The payload exceeds kMaxSubnegotiationBytes by the package name and quotes, so it is
  // discarded, while the "ok" line after IAC SE still arrives.
  EXPECT_TRUE(gmcp_.empty());
  EXPECT_EQ(lines_, (std::vector<std::string>{"x", "ok"}));
}

TEST_F(TelnetProtocolTest, ReportsOverlongLines) {
  // One byte over kMaxLineBytes raises lineTooLong once instead of delivering the line, and the
  // next line is read normally.
  protocol_.receive(std::string(TelnetProtocol::kMaxLineBytes + 1, 'a') + "\r\nlook\r\n");
  EXPECT_EQ(lines_, (std::vector<std::string>{"<too long>", "look"}));
}

}  // namespace
}  // namespace kestrel::engine::telnet
