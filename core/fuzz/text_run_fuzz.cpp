// Fuzzes the text-run parser and the scrollback behind it.
//
// Invariants: no crash; what is held back stays bounded; every input byte ends up in
// the text of a line, in the held-back sequence or in the parser's markup count; line
// texts are their runs joined, with no empty run and no line feed, carriage return,
// BEL or ESC left in them; a stored line reads back unchanged.
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKM_FUZZ=ON \
//         -DKM_BUILD_SHELL=OFF -DKM_BUILD_ENGINE=OFF
//   cmake --build build/fuzz --target text_run_fuzz && build/fuzz/core/fuzz/text_run_fuzz -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "kestrel/text/scrollback.h"
#include "kestrel/text/text_run_parser.h"

namespace {

using kestrel::text::Line;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void checkLine(const Line& line) {
  std::string joined;
  for (const auto& run : line.runs) {
    check(!run.text.empty(), "empty run");
    joined += run.text;
  }
  check(joined == line.text, "line text is not its runs joined");
  check(line.text.find_first_of("\n\r\x07\x1b") == std::string::npos, "control character left in the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  kestrel::text::TextRunParser parser;
  kestrel::text::Scrollback scrollback;
  std::size_t in = 0, out = 0;
  std::vector<Line> lines;

  auto keep = [&](const Line& line) {
    checkLine(line);
    out += line.text.size();
    scrollback.append(line);
    check(scrollback.lineAt(scrollback.lineEnd() - 1) == line, "stored line reads back differently");
    if (scrollback.size() > 3000) scrollback.dropFront(1500);
  };

  while (input.remaining_bytes() > 0) {
    const auto action = input.ConsumeIntegralInRange<int>(0, 15);
    if (action == 0) {
      if (auto line = parser.breakLine()) keep(*line);
      continue;
    }
    const std::string chunk = input.ConsumeRandomLengthString(4096);
    in += chunk.size();
    lines.clear();
    parser.push(chunk, lines);
    for (const Line& line : lines) keep(line);
    // A held-back sequence is shorter than kMaxHeldOsc characters of at most 4 bytes.
    check(parser.heldBytes() < 4 * kestrel::text::TextRunParser::kMaxHeldOsc, "held-back text unbounded");
    if (auto partial = parser.partial()) checkLine(*partial);
  }
  const std::size_t partial = parser.partial() ? parser.partial()->text.size() : 0;
  check(in == out + partial + parser.heldBytes() + parser.markupBytes(), "input bytes unaccounted for");
  return 0;
}
