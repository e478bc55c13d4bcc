// Game text arrives as bytes that are mostly UTF-8 but may hold single Latin-1
// bytes. These helpers decode such bytes into UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::text {

void appendUtf8(std::string& out, char32_t codePoint);

struct Decoded {
  std::string text;       // UTF-8
  std::size_t consumed;   // bytes used; the rest is a cut-off sequence kept for later
};

// Decodes UTF-8 with a per-byte Latin-1 fallback: a complete, valid sequence becomes
// its code point; an invalid lead or continuation byte becomes the character with the
// same number. A valid but cut-off sequence at the very end is left unconsumed unless
// `final` is set, in which case its bytes fall back to Latin-1 as well.
Decoded decodeUtf8Latin1(const std::uint8_t* data, std::size_t size, bool final);

inline std::string decodeUtf8Latin1(std::string_view bytes) {
  return decodeUtf8Latin1(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true).text;
}

// A "c-byte-string": text whose characters U+0000-U+00FF each stand for one byte.
// Runs of such characters are decoded as above; other characters are kept.
std::string decodeCByteString(std::string_view utf8);

}  // namespace kestrel::text
