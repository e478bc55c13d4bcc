#include "kestrel/text/byte_text.h"

#include <gtest/gtest.h>

namespace kestrel::text {
namespace {

std::string decode(std::initializer_list<int> bytes, bool final, std::size_t* consumed = nullptr) {
  std::vector<std::uint8_t> b;
  for (int x : bytes) b.push_back(static_cast<std::uint8_t>(x));
  Decoded d = decodeUtf8Latin1(b.data(), b.size(), final);
  if (consumed) *consumed = d.consumed;
  return d.text;
}

struct DecodeCase {
  const char* name;
  std::initializer_list<int> bytes;
  const char* expected;  // UTF-8
};

TEST(ByteText, DecodesUtf8AndFallsBackToLatin1PerByte) {
  const DecodeCase cases[] = {
      {"two-byte sequence", {0xC3, 0xA9}, "\u00e9"},
      {"four-byte sequence", {0xF0, 0x9F, 0x98, 0x80}, "\U0001F600"},
      {"stray lead byte before a space", {233, 32}, "\u00e9 "},
      {"byte 255 is never a lead byte", {255}, "\u00ff"},
      {"overlong three-byte form", {0xE0, 0x80, 0x80}, "\u00e0\u0080\u0080"},
      {"surrogate", {0xED, 0xA0, 0x80}, "\u00ed\u00a0\u0080"},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, "\u00f4\u0090\u0080\u0080"},
      {"continuation byte alone", {0x80, 0x41}, "\u0080A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes, true), c.expected) << c.name;
  }
}

TEST(ByteText, KeepsACutOffSequenceUnlessFinal) {
  std::size_t consumed = 99;
  EXPECT_EQ(decode({'a', 0xE2, 0x82}, false, &consumed), "a");
  EXPECT_EQ(consumed, 1u);
  EXPECT_EQ(decode({'a', 0xE2, 0x82}, true, &consumed), "a\u00e2\u0082");
  EXPECT_EQ(consumed, 3u);
}

TEST(ByteText, InvalidFollowerIsNotKeptBack) {
  std::size_t consumed = 0;
  EXPECT_EQ(decode({0xE2, 0x41}, false, &consumed), "\u00e2A");
  EXPECT_EQ(consumed, 2u);
}

TEST(ByteText, CByteStringDecodesByteRunsAndKeepsWiderCharacters) {
  EXPECT_EQ(decodeCByteString("\u00c3\u00a9"), "\u00e9");
  EXPECT_EQ(decodeCByteString("\u00c3\u00a9\u6f22\u00e9!"), "\u00e9\u6f22\u00e9!");
}

}  // namespace
}  // namespace kestrel::text
