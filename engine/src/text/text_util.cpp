/*
 * Decodes raw bytes to UTF-8 with a Latin-1 fallback, cleans player input, and provides ASCII case
 * folding, trimming, word splitting and wrapping. Every decoding path goes through
 * forEachCodePoint. It asks validSequenceLength whether a well-formed sequence starts at each
 * byte, then either decodes that sequence or takes the single byte as a code point. appendUtf8
 * writes each result back out. White space here means only space and tab, and case folding touches
 * only ASCII letters.
 */
#include "text/text_util.h"

#include <algorithm>

namespace kestrel::engine::text {
namespace {

// Writes cp in its shortest UTF-8 form; e.g. U+00E9 (233) is below 0x800, so it becomes 0xC3 0xA9.
// The decoding paths here produce at most U+10FFFF, which the four-byte branch covers.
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

// Length of the valid UTF-8 sequence starting at s[i], or 0 when there is none.
std::size_t validSequenceLength(std::string_view s, std::size_t i) {
  // Lead bytes 194-223, 224-239 and 240-244 announce 2, 3 and 4 bytes; 128-193 (continuation bytes
  // and overlong two-byte leads) and 245-255 start nothing.
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  if (b0 < 0x80) return 1;
  if (b0 >= 194 && b0 <= 223) len = 2;
  else if (b0 >= 224 && b0 <= 239) len = 3;
  else if (b0 >= 240 && b0 <= 244) len = 4;
  else return 0;
  // A sequence cut off by the end of the input counts as invalid, so its lead byte falls back to
  // Latin-1; e.g. "caf" followed by a lone byte 233 decodes to "café".
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 128 || b > 191) return 0;
    // The second byte carries the extra limits: after 224 it must be at least 160 (no overlong
    // three-byte form), after 237 at most 159 (no surrogates), after 240 at least 144 (no overlong
    // four-byte form), and after 244 at most 143 (nothing above U+10FFFF).
    if (k == 1) {
      if (b0 == 224 && b < 160) return 0;
      if (b0 == 237 && b > 159) return 0;
      if (b0 == 240 && b < 144) return 0;
      if (b0 == 244 && b > 143) return 0;
    }
  }
  return len;
}

char32_t decodeSequence(std::string_view s, std::size_t i, std::size_t len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0;
  // Keeps the payload bits of the lead byte (5, 4 or 3, by length), then shifts in six bits from
  // each continuation byte; it is only called with a length that validSequenceLength returned.
  char32_t cp = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

template <typename Fn>
void forEachCodePoint(std::string_view s, Fn&& fn) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = validSequenceLength(s, i);
    // A byte that starts no valid sequence is passed on as the code point of the same number, and
    // the walk moves one byte, so no input byte is lost or skipped.
    if (len == 0) {
      fn(static_cast<char32_t>(static_cast<unsigned char>(s[i])));
      ++i;
    } else {
      fn(decodeSequence(s, i, len));
      i += len;
    }
  }
}

// Covers C0 controls, DEL and the C1 range 0x80-0x9F; a stray byte 0x9B therefore decodes to
// U+009B and is removed too.
bool isControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

bool isSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string decodeUtf8OrLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  forEachCodePoint(bytes, [&](char32_t cp) { appendUtf8(out, cp); });
  return out;
}

std::string stripControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  forEachCodePoint(utf8, [&](char32_t cp) {
    // Tabs become spaces rather than vanishing, so words separated by a tab stay apart; CR, LF and
    // ESC are dropped.
    if (cp == '\t') out.push_back(' ');
    else if (!isControl(cp)) appendUtf8(out, cp);
  });
  return out;
}

// Trimming runs last, after tabs have become spaces and controls are gone, so a trailing CR cannot
// shield white space from trim.
std::string cleanInputLine(std::string_view bytes) { return trim(stripControls(decodeUtf8OrLatin1(bytes))); }

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Returns an empty string for input made only of spaces and tabs.
std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    // The guard skips the empty run left by trailing spaces, so "  a  b  " gives exactly "a" and
    // "b".
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

std::pair<std::string, std::string> splitCommand(std::string_view line) {
  std::string t = trim(line);
  std::size_t i = 0;
  while (i < t.size() && !isSpace(t[i])) ++i;
  // Example: "  LOOK  at sword " trims to "LOOK  at sword", and the first word ends at index 4,
  // giving "look" and "at sword".
  return {toLower(std::string_view(t).substr(0, i)), trim(std::string_view(t).substr(i))};
}

std::string capitalize(std::string_view s) {
  std::string out(s);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

bool isPrefixOf(std::string_view word, std::string_view full) {
  // An empty word, or one longer than full, never matches; "n" matches "North".
  if (word.empty() || word.size() > full.size()) return false;
  return toLower(word) == toLower(full.substr(0, word.size()));
}

std::size_t displayWidth(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string wrap(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  // The condition uses <= and the loop leaves through the break, so text ending in "\n" yields a
  // final empty line: "a\n" gives "a\r\n\r\n", and empty text gives "\r\n".
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    std::size_t lineWidth = 0;
    for (const std::string& word : splitWords(text.substr(start, end - start))) {
      std::size_t w = displayWidth(word);
      // A line breaks only when it already holds a word, so a word wider than width sits alone on
      // its line. Example with width 10: "aa bbb" is 6 wide, and adding "cccc" would make 11, so
      // "cccc" starts the next line.
      if (lineWidth > 0 && lineWidth + 1 + w > width) {
        out += line + "\r\n";
        line.clear();
        lineWidth = 0;
      }
      if (lineWidth > 0) {
        line += ' ';
        ++lineWidth;
      }
      line += word;
      lineWidth += w;
    }
    // Each paragraph emits its last line even when it is empty, so blank paragraphs survive as
    // empty lines.
    out += line + "\r\n";
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace kestrel::engine::text
