/*
 * Feeds chunks of bytes into a LineAssembler and records what it reports: each finished line goes
 * to the first callback, and each line over the length limit goes to the second as a "<too long>"
 * marker. The table test covers the line-end forms, erasing and NUL handling. The second test
 * covers the limit, including that the buffer stays bounded while an overlong line keeps arriving.
 */
#include "telnet/line_assembler.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel::engine::telnet {
namespace {

struct Collected {
  std::vector<std::string> events;  // lines, and "<too long>" markers
};

// A fresh assembler is built for each call, so cases share no buffered bytes. An unfinished last
// line is never reported, which is why "abc" alone gives no events.
std::vector<std::string> run(const std::vector<std::string>& chunks, std::size_t max = 16) {
  Collected c;
  LineAssembler a(
      max, [&](std::string line) { c.events.push_back(line); }, [&] { c.events.push_back("<too long>"); });
  for (const auto& chunk : chunks) a.feed(chunk);
  return c.events;
}

TEST(LineAssembler, EndsLinesAtEveryLineEndConvention) {
  struct Case {
    const char* label;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF", {"look\r\nsay hi\r\n"}, {"look", "say hi"}},
      {"LF alone", {"a\nb\n"}, {"a", "b"}},
      {"CR NUL", {std::string("a\r\0b\r\0", 6)}, {"a", "b"}},
      {"lone CR", {"a\rb\r"}, {"a", "b"}},
      {"CR LF split over reads", {"a\r", "\nb\n"}, {"a", "b"}},
      {"empty lines count", {"\r\n\r\n"}, {"", ""}},
      {"unfinished line waits", {"abc"}, {}},
      {"NUL inside a line vanishes", {std::string("a\0b\n", 4)}, {"ab"}},
      {"backspace and DEL erase", {"lok\x08ok\n", "ab\x7f\n"}, {"look", "a"}},
      {"erasing removes a whole UTF-8 character", {"x\xC3\xA9\x7f\n"}, {"x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.chunks), c.lines) << c.label;
}

TEST(LineAssembler, DropsALineLongerThanTheLimitAndCarriesOn) {
  // Exactly 16 characters still fit the default limit of 16, while 17 are reported as too long.
  // The following "ok" line then comes through normally.
  EXPECT_EQ(run({std::string(16, 'x') + "\n"}), std::vector<std::string>{std::string(16, 'x')});
  EXPECT_EQ(run({std::string(17, 'x') + "\nok\n"}), (std::vector<std::string>{"<too long>", "ok"}));
  // A very long line arriving in pieces never makes the buffer grow past the limit.
  Collected c;
  LineAssembler a(
      16, [&](std::string line) { c.events.push_back(line); }, [&] { c.events.push_back("<too long>"); });
  for (int i = 0; i < 1000; ++i) {
    a.feed(std::string(100, 'y'));
    ASSERT_LE(a.buffered(), 16u);
  }
  a.feed("\r\n");
  EXPECT_EQ(c.events, std::vector<std::string>{"<too long>"});
}

}  // namespace
}  // namespace kestrel::engine::telnet
