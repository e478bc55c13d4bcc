// Fuzzes the Telnet parser.
//
// Invariants: no crash; the text handed on is at most twice the bytes received (a byte
// that falls back to Latin-1 becomes two UTF-8 bytes); what the parser sends back is
// bounded by a small multiple of what it received, plus the greeting.
//
//   cmake --build build/fuzz --target telnet_fuzz && build/fuzz/core/fuzz/telnet_fuzz -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "kestrel/protocol/telnet_parser.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::size_t textOut = 0, sent = 0, marks = 0;
  kestrel::protocol::TelnetParser parser(
      {"Kestrel Moor New Client", "0.0.0", input.ConsumeBool(), 100, 40},
      kestrel::protocol::TelnetHandlers{
          [&](std::string_view text) {
            check(!text.empty(), "empty text event");
            textOut += text.size();
          },
          [&](const std::string&, const std::optional<kestrel::Json>&) { ++marks; },
          [&] { ++marks; },
          [&](bool) { ++marks; },
          [&](std::vector<std::uint8_t> bytes) { sent += bytes.size(); },
      });

  std::size_t in = 0;
  while (input.remaining_bytes() > 0) {
    const std::vector<std::uint8_t> chunk = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 512));
    in += chunk.size();
    parser.feed(chunk);
    check(textOut <= 2 * in, "more text out than the bytes allow");
    check(sent <= 8 * in + 1024, "unbounded replies");
    check(marks <= in, "more events than bytes");
  }
  if (input.remaining_bytes() == 0 && in > 0) parser.sendLine("look");
  return 0;
}
