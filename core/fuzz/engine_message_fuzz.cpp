// Fuzzes the engine message reader and the byte-string decoding behind it.
//
// Invariants: no crash and no stack exhaustion, however deeply a message nests; every
// message gives exactly one report; whatever the reader hands on can be copied,
// decoded again and written out.
//
//   cmake --build build/fuzz --target engine_message_fuzz && build/fuzz/core/fuzz/engine_message_fuzz -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "kestrel/protocol/engine_reader.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Copies and writes out a value handed on, as the session and the views do.
void use(const kestrel::Json& value) {
  const kestrel::Json copy = value;
  check(copy == value, "a copy differs");
  (void)kestrel::dumpJson(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel;
  FuzzedDataProvider input(data, size);
  int reports = 0;
  protocol::EngineReader reader({
      [&](const Json& features) {
        ++reports;
        use(features);
      },
      [&](const std::string&, const std::optional<Json>& ref) {
        ++reports;
        if (ref) use(*ref);
      },
      [&](const std::string&, bool) { ++reports; },
      [&](const std::string&, const Json& eventData) {
        ++reports;
        use(eventData);
      },
      [&](const Json& message) {
        ++reports;
        use(protocol::decodeResponseData(message));
      },
      [&](const std::string&) { ++reports; },
      [&](const std::string&) { ++reports; },
  });

  while (input.remaining_bytes() > 0) {
    const std::string message = input.ConsumeRandomLengthString(1 << 16);
    reports = 0;
    reader.read(Bytes(message.begin(), message.end()));
    check(reports == 1, "a message gave no report or several");
  }
  return 0;
}
