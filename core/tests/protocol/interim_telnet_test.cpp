/*
 * Tests InterimTelnetReader, which removes Telnet commands from a byte stream and decodes the text
 * as UTF-8, falling back to Latin-1 for bytes that are not UTF-8. It reports text, a prompt on GA
 * or EOR, and echo turning on or off. run feeds the chunks in order to one reader and records each
 * event as a string.
 */
#include "kestrel/protocol/interim_telnet.h"

#include <gtest/gtest.h>

namespace kestrel::protocol {
namespace {

// Telnet command byte values, used to write the test input.
constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, SB = 250, SE = 240, GA = 249, EOR = 239;

// Feeds chunks and records the reader's events as "text:...", "prompt", "echo:on|off".
std::vector<std::string> run(std::initializer_list<std::initializer_list<int>> chunks) {
  std::vector<std::string> events;
  InterimTelnetReader reader({
      [&](const std::string& t) { events.push_back("text:" + t); },
      [&] { events.push_back("prompt"); },
      [&](bool on) { events.push_back(on ? "echo:on" : "echo:off"); },
  });
  for (const auto& chunk : chunks) {
    Bytes bytes;
    for (int b : chunk) bytes.push_back(static_cast<std::uint8_t>(b));
    reader.feed(bytes);
  }
  return events;
}

using Events = std::vector<std::string>;

TEST(InterimTelnetReader, CompletesAUtf8CharacterSplitBetweenChunks) {
  // The incomplete three-byte sequence is held back, so "a" is reported alone and the euro sign
  // comes with the next chunk.
  EXPECT_EQ(run({{'a', 0xE2, 0x82}, {0xAC, 'b'}}), (Events{"text:a", "text:\u20acb"}));
}

TEST(InterimTelnetReader, FallsBackToLatin1ForBytesThatAreNotUtf8) {
  EXPECT_EQ(run({{233, ' ', 'x'}}), (Events{"text:\u00e9 x"}));
}

TEST(InterimTelnetReader, DoubledIacIsTheByte255) {
  // The 255 byte from a doubled IAC is Latin-1 ÿ, reported as its UTF-8 form.
  EXPECT_EQ(run({{'a', IAC, IAC, 'b'}}), (Events{"text:a\u00ffb"}));
}

TEST(InterimTelnetReader, GoAheadAndEndOfRecordFinishThePromptText) {
  EXPECT_EQ(run({{'N', 'a', 'm', 'e', ':', ' ', IAC, GA}}), (Events{"text:Name: ", "prompt"}));
  EXPECT_EQ(run({{'>', IAC, EOR, 'x'}}), (Events{"text:>", "prompt", "text:x"}));
  // A cut-off sequence before the mark is not kept back: it falls back to Latin-1.
  EXPECT_EQ(run({{0xC3}, {IAC, GA}}), (Events{"text:\u00c3", "prompt"}));
}

TEST(InterimTelnetReader, EchoOptionReportsThePasswordPrompt) {
  // WILL and WONT for option 1 (echo) are reported as echo on and off, and the text before each is
  // reported first.
  EXPECT_EQ(run({{'P', 'w', ':', IAC, WILL, 1}, {'x', IAC, WONT, 1}}),
            (Events{"text:Pw:", "echo:on", "text:x", "echo:off"}));
  // The same commands for any other option report nothing.
  EXPECT_EQ(run({{IAC, WILL, 3, IAC, WONT, 3}}), Events{});
}

TEST(InterimTelnetReader, RemovesNegotiationAndSubnegotiationEvenAcrossChunks) {
  // DO and WILL triples are removed. The subnegotiation body, including a doubled IAC inside it,
  // is skipped even as it spans three chunks, and the NUL byte between "c" and "d" is dropped.
  EXPECT_EQ(run({{'a', IAC, DO, 31, IAC, WILL, 201, 'b', IAC, SB, 201, 'C', 'o'},
                 {IAC, IAC, 'x', IAC},
                 {SE, 'c', 0, 'd'}}),
            (Events{"text:ab", "text:cd"}));
}

TEST(InterimTelnetReader, EncodesALineAsUtf8WithCrLf) {
  // Non-ASCII characters are sent as UTF-8, and each line ends in CR LF.
  EXPECT_EQ(InterimTelnetReader::encodeLine("look"), (Bytes{'l', 'o', 'o', 'k', '\r', '\n'}));
  EXPECT_EQ(InterimTelnetReader::encodeLine("\u00e9"), (Bytes{0xC3, 0xA9, '\r', '\n'}));
}

}  // namespace
}  // namespace kestrel::protocol
