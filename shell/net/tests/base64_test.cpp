/*
 * Checks the base64 helpers against fixed encodings and round trips. Inputs of 0 to 4 bytes cover
 * every padding length: 1 and 4 bytes give two '=', 2 bytes give one, and 3 bytes give none. All
 * 256 byte values also make a full round trip. Finally, texts with short padding, a stray
 * character or padding in the middle must decode to an empty result.
 */
#include "kestrel/shell/net/base64.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kestrel::shell::net {
namespace {

TEST(Base64, EncodesAndDecodesEveryByteAndEveryPadding) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(base64Encode(data, c.bytes.size()), c.text);
    EXPECT_EQ(base64Decode(c.text), std::vector<std::uint8_t>(data, data + c.bytes.size())) << c.text;
  }
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(base64Decode(base64Encode(all.data(), all.size())), all);
  // Each of these texts must make base64Decode return a value that tests false, so malformed input
  // is rejected rather than partly decoded.
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg=="}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

}  // namespace
}  // namespace kestrel::shell::net
