// Fuzzes the web link parser.
//
// Invariants: no crash; the serialized URL is printable ASCII; parsing it again succeeds
// and gives the same URL, component by component.
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKM_FUZZ=ON \
//         -DKM_BUILD_SHELL=OFF -DKM_BUILD_ENGINE=OFF
//   cmake --build build/fuzz --target web_url_fuzz && build/fuzz/core/fuzz/web_url_fuzz -max_total_time=60
// or on its own:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Icore/include \
//     core/src/text/web_url.cpp core/fuzz/web_url_fuzz.cpp -o /tmp/web_url_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrel/text/web_url.h"

namespace {

[[noreturn]] void fail() { std::abort(); }

bool isPrintableAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) > 0x7E || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kestrel::text::parseUrl;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto first = parseUrl(input);
  if (!first) return 0;
  if (!isPrintableAscii(first->href)) fail();
  const auto second = parseUrl(first->href);
  if (!second) fail();
  if (second->href != first->href) fail();
  if (second->scheme != first->scheme || second->username != first->username ||
      second->password != first->password || second->hostname != first->hostname ||
      second->port != first->port || second->pathname != first->pathname ||
      second->search != first->search || second->hash != first->hash) {
    fail();
  }
  return 0;
}
