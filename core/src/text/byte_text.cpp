#include "kestrel/text/byte_text.h"

#include <algorithm>

namespace kestrel::text {

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Length of the sequence a lead byte announces, 0 when it is no lead byte.
int sequenceLength(std::uint8_t lead) {
  if (lead >= 194 && lead <= 223) return 2;
  if (lead >= 224 && lead <= 239) return 3;
  if (lead >= 240 && lead <= 244) return 4;
  return 0;
}

// Whether `b` may follow `lead` at position `index` (1-based) of the sequence.
bool validFollower(std::uint8_t lead, int index, std::uint8_t b) {
  if (b < 0x80 || b > 0xBF) return false;
  if (index != 1) return true;
  if (lead == 224) return b >= 160;  // no overlong three-byte forms
  if (lead == 237) return b <= 159;  // no surrogates
  if (lead == 240) return b >= 144;  // no overlong four-byte forms
  if (lead == 244) return b <= 143;  // nothing above U+10FFFF
  return true;
}

}  // namespace

Decoded decodeUtf8Latin1(const std::uint8_t* data, std::size_t size, bool final) {
  Decoded out{{}, 0};
  out.text.reserve(size);
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = data[i];
    if (lead < 0x80) {
      // A stretch of ASCII goes over in one piece.
      std::size_t end = i + 1;
      while (end < size && data[end] < 0x80) ++end;
      out.text.append(reinterpret_cast<const char*>(data + i), end - i);
      i = end;
      continue;
    }
    const int len = sequenceLength(lead);
    int valid = 0;  // followers checked so far
    bool ok = len > 0;
    for (int k = 1; ok && k < len; ++k) {
      if (i + k >= size) break;
      if (!validFollower(lead, k, data[i + k])) ok = false;
      else ++valid;
    }
    if (ok && valid == len - 1) {
      char32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (int k = 1; k < len; ++k) cp = (cp << 6) | (data[i + k] & 0x3F);
      appendUtf8(out.text, cp);
      i += static_cast<std::size_t>(len);
      continue;
    }
    if (ok && !final) {
      // A valid beginning that runs past the end: keep it for the next chunk.
      break;
    }
    appendUtf8(out.text, lead);
    ++i;
  }
  out.consumed = i;
  return out;
}

std::string decodeCByteString(std::string_view utf8) {
  std::string out;
  std::string bytes;
  auto flush = [&] {
    if (bytes.empty()) return;
    out += decodeUtf8Latin1(bytes);
    bytes.clear();
  };
  // The input is UTF-8 text; walk its code points.
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::uint8_t c = s[i];
    char32_t cp;
    std::size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) { cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F); len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = 0x100; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = 0x100; len = 4; }
    else { cp = 0x100; len = 1; }
    len = std::min(len, utf8.size() - i);
    if (cp <= 0xFF) {
      bytes.push_back(static_cast<char>(cp));
    } else {
      flush();
      out.append(utf8.substr(i, len));
    }
    i += len;
  }
  flush();
  return out;
}

}  // namespace kestrel::text
