// The URL Standard's basic URL parser (no base URL, no state override) and URL
// serializer, with host parsing (IPv4, IPv6, opaque hosts, domains) and a subset of
// UTS #46 processing plus Punycode (RFC 3492) for international domain names.
// Standard library only; no exceptions.
#include "kestrel/text/web_url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::text {
namespace {

// Sentinel returned for reads past either end of the input in parseRecord and parseIpv6, and the
// starting "no candidate yet" minimum in punycodeEncode. It lies above U+10FFFF, so decodeUtf8 can
// never produce it and it cannot be mistaken for a real code point.
constexpr char32_t kEof = 0xFFFFFFFF;
// Written by decodeUtf8 for each invalid sequence. It falls in no run of kMapRuns, because the
// last run ends at 0xFF61, so a domain that held undecodable bytes fails in mapDomain.
constexpr char32_t kReplacement = 0xFFFD;

// ---------------------------------------------------------------------------------------
// Code point helpers

bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
// Only the 52 ASCII letters count. Non-ASCII letters are false, which is what the scheme and
// drive-letter checks need.
bool isAsciiAlpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlphanumeric(char32_t c) { return isAsciiDigit(c) || isAsciiAlpha(c); }
// Accepts both cases. hexValue below returns -1 for exactly the code points this rejects.
bool isAsciiHexDigit(char32_t c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Folds only A-Z. Every other code point, including non-ASCII capitals, comes back unchanged,
// which is why mapDomain uses the tables for those.
char32_t asciiLower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }
// Returns 0-15 for a hex digit and -1 for anything else. parseIpv4Number relies on values up to 15
// to reject digits outside its radix, e.g. 'a' under radix 10 gives 10, which is not below 10.
int hexValue(char32_t c) {
  if (isAsciiDigit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// UTF-8 decoding as the Encoding Standard does it: each maximal invalid subsequence
// becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view bytes) {
  // Reserving the byte count is enough for well-formed input, since each code point takes at least
  // one byte and each invalid byte yields at most one U+FFFD.
  std::u32string out;
  out.reserve(bytes.size());
  // cp collects payload bits, needed and seen count continuation bytes, and lower/upper bound the
  // next continuation byte. The bounds narrow only for the byte right after E0, ED, F0 or F4,
  // which rules out overlong forms, surrogates and values above U+10FFFF.
  char32_t cp = 0;
  int needed = 0;
  int seen = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b <= 0x7F) {
        out.push_back(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // E0 followed by 80-9F would be an overlong three-byte form, and ED followed by A0-BF
        // would encode a surrogate, so the bound is tightened for the first continuation byte
        // only.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        // Same idea for four bytes: F0 followed by 80-8F would be overlong, and F4 followed by
        // 90-BF would exceed U+10FFFF.
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        // Lone continuation bytes, C0, C1 and F5-FF cannot start a sequence; C0 and C1 could only
        // start overlong two-byte forms of ASCII.
        out.push_back(kReplacement);
      }
      continue;
    }
    // Example: E0 80. The 0x80 is below the tightened lower bound A0, so U+FFFD is emitted and,
    // after --i, 0x80 is read again as a lead byte, which yields a second U+FFFD. i is at least 1
    // here because a lead byte came first, so the decrement cannot wrap.
    if (b < lower || b > upper) {
      // Error: emit U+FFFD and process this byte again as the start of a sequence.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out.push_back(kReplacement);
      --i;
      continue;
    }
    // Bounds reset after the first continuation byte, because only that byte is restricted.
    lower = 0x80;
    upper = 0xBF;
    // Example: E2 82 AC. The lead gives cp = 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6)
    // | 0x2C = 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      out.push_back(cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  // A sequence cut off by the end of input, such as a lone C3, adds one U+FFFD.
  if (needed != 0) out.push_back(kReplacement);
  return out;
}

void appendUtf8Bytes(std::string& out, char32_t c) {
  // Writes one to four bytes with no range check, so a surrogate value would be written as three
  // bytes like any other BMP value. Example: U+00E9 gives 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 =
  // 0xA9.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Used by parseHost so that percentDecode can work on bytes. The reserve is only a lower bound,
// since non-ASCII code points take more than one byte.
std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) appendUtf8Bytes(out, c);
  return out;
}

// Only for strings known to be ASCII (percent-encoded output, drive letters).
std::string narrowAscii(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  // static_cast keeps only the low 8 bits of each code point, which is why the input must already
  // be ASCII.
  for (char32_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

// ---------------------------------------------------------------------------------------
// Percent-encoding

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool inEncodeSet(unsigned char b, EncodeSet set) {
  // Bytes outside printable ASCII are in every set, so every byte of a multi-byte UTF-8 sequence
  // is encoded. Each later set adds to the set it recurses into: SpecialQuery and Path extend
  // Query, and Userinfo extends Path. Example: '{' becomes %7B in a path but stays literal in a
  // query or fragment.
  if (b < 0x20 || b > 0x7E) return true;  // the C0 control percent-encode set
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
      return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case EncodeSet::SpecialQuery:
      return inEncodeSet(b, EncodeSet::Query) || b == '\'';
    case EncodeSet::Path:
      return inEncodeSet(b, EncodeSet::Query) || b == '?' || b == '^' || b == '`' || b == '{' ||
             b == '}';
    case EncodeSet::Userinfo:
      // The range '[' to '^' adds '[', backslash, ']' and '^'.
      return inEncodeSet(b, EncodeSet::Path) || b == '/' || b == ':' || b == ';' || b == '=' ||
             b == '@' || (b >= '[' && b <= '^') || b == '|';
  }
  // Reached only for a value that is none of the enumerators; every byte is then encoded.
  return true;
}

void appendPercentEncodedByte(std::string& out, unsigned char b) {
  // Emits uppercase hex, e.g. byte 0x2F becomes "%2F". A '%' already in the input is left literal,
  // so lowercase escapes such as "%2e" can still reach the dot-segment checks, which compare
  // case-insensitively.
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0x0F]);
}

// UTF-8 percent-encodes one code point.
void appendEncoded(std::string& out, char32_t c, EncodeSet set) {
  // An ASCII code point consults the set. Any other code point is fully encoded, e.g. U+00E9
  // becomes "%C3%A9", because its UTF-8 bytes are all above 0x7E.
  if (c < 0x80) {
    const auto b = static_cast<unsigned char>(c);
    if (inEncodeSet(b, set)) {
      appendPercentEncodedByte(out, b);
    } else {
      out.push_back(static_cast<char>(b));
    }
    return;
  }
  std::string bytes;
  appendUtf8Bytes(bytes, c);
  for (char b : bytes) appendPercentEncodedByte(out, static_cast<unsigned char>(b));
}

// Decodes one "%XX" at a time, with hex digits of either case. A '%' not followed by two hex
// digits is copied as is, so "%41%zz" becomes "A%zz". The output may hold any byte, including
// invalid UTF-8, which decodeUtf8 later turns into U+FFFD.
std::string percentDecode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // high and low are computed before in[i] is tested for '%', and are -1 when fewer than two
    // bytes follow, which keeps the reads in bounds.
    const int high = i + 2 < in.size() ? hexValue(static_cast<unsigned char>(in[i + 1])) : -1;
    const int low = i + 2 < in.size() ? hexValue(static_cast<unsigned char>(in[i + 2])) : -1;
    if (in[i] == '%' && high >= 0 && low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// International domain names: a subset of UTS #46 processing
//
// The tables below cover the non-ASCII code points listed in web_url.h. They were derived
// from the Unicode Character Database: a code point maps to its NFKC case folding, except
// the UTS #46 deviations U+00DF and U+03C2 (kept as they are in non-transitional
// processing) and U+1E9E (maps to "ss"); letters, marks and symbols that fold to
// themselves are valid; U+04C0 and U+2024-U+2026 are left out, as UTS #46 disallows them;
// mappings to U+0020 are left out, as the host would fail anyway; and a code point is
// kept only if everything it maps or decomposes to is covered. The compositions are all
// canonical compositions of a covered base with a covered mark. Every covered code point
// was checked against a browser engine's host parsing. Code points that are not covered
// make the domain, and so the URL, fail.

enum class MapKind : std::uint8_t {
  Valid,      // stays as it is
  Mark,       // combining mark that stays as it is; arg = canonical combining class
  // arg is signed; e.g. the run 0x00C0-0x00D6 has arg 32, so 0x00C0 becomes 0x00E0.
  Delta,      // maps to code point + arg
  // Example: in the run 0x0100-0x012F, 0x0100 (offset 0) maps to 0x0101 and 0x0101 (offset 1)
  // stays. isValidInLabel accepts exactly the odd offsets.
  Alternate,  // upper/lower pairs: first, first+2, ... map to code point + 1; the others stay
  // arg is the index of a length entry, not of a code point; mapDomain reads that many code points
  // after it.
  Sequence,   // maps to the sequence at kMapSequences[arg]
  Ignored,    // removed
};

// One range [first, last] whose code points share a kind. first and last are 16-bit, so only BMP
// code points can be covered, and findMapRun returns nullptr for anything above U+FFFF. The binary
// search in findMapRun needs runs sorted by range and non-overlapping.
struct MapRun {
  std::uint16_t first;
  std::uint16_t last;
  MapKind kind;
  // Meaning depends on kind: canonical combining class for Mark, signed offset for Delta, index
  // into kMapSequences for Sequence, and 0 otherwise.
  std::int32_t arg;
};

// A canonical pair and its precomposed form. The 16-bit fields limit compositions to the BMP,
// which compose checks before searching.
struct Composition {
  char16_t first;
  char16_t second;
  char16_t composed;
};

// clang-format off
constexpr MapRun kMapRuns[] = {
    {0x00A1, 0x00A7, MapKind::Valid, 0},
    {0x00A9, 0x00A9, MapKind::Valid, 0},
    {0x00AA, 0x00AA, MapKind::Delta, -73},
    {0x00AB, 0x00AC, MapKind::Valid, 0},
    {0x00AD, 0x00AD, MapKind::Ignored, 0},
    {0x00AE, 0x00AE, MapKind::Valid, 0},
    {0x00B0, 0x00B1, MapKind::Valid, 0},
    {0x00B2, 0x00B3, MapKind::Delta, -128},
    {0x00B5, 0x00B5, MapKind::Delta, 775},
    {0x00B6, 0x00B7, MapKind::Valid, 0},
    {0x00B9, 0x00B9, MapKind::Delta, -136},
    {0x00BA, 0x00BA, MapKind::Delta, -75},
    {0x00BB, 0x00BB, MapKind::Valid, 0},
    {0x00BC, 0x00BC, MapKind::Sequence, 0},
    {0x00BD, 0x00BD, MapKind::Sequence, 4},
    {0x00BE, 0x00BE, MapKind::Sequence, 8},
    {0x00BF, 0x00BF, MapKind::Valid, 0},
    {0x00C0, 0x00D6, MapKind::Delta, 32},
    {0x00D7, 0x00D7, MapKind::Valid, 0},
    {0x00D8, 0x00DE, MapKind::Delta, 32},
    {0x00DF, 0x00FF, MapKind::Valid, 0},
    {0x0100, 0x012F, MapKind::Alternate, 0},
    {0x0130, 0x0130, MapKind::Sequence, 12},
    {0x0131, 0x0131, MapKind::Valid, 0},
    {0x0132, 0x0132, MapKind::Sequence, 15},
    {0x0133, 0x0133, MapKind::Sequence, 15},
    {0x0134, 0x0137, MapKind::Alternate, 0},
    {0x0138, 0x0138, MapKind::Valid, 0},
    {0x0139, 0x013E, MapKind::Alternate, 0},
    {0x013F, 0x013F, MapKind::Sequence, 18},
    {0x0140, 0x0140, MapKind::Sequence, 18},
    {0x0141, 0x0148, MapKind::Alternate, 0},
    {0x0149, 0x0149, MapKind::Sequence, 21},
    {0x014A, 0x0177, MapKind::Alternate, 0},
    {0x0178, 0x0178, MapKind::Delta, -121},
    {0x0179, 0x017E, MapKind::Alternate, 0},
    {0x017F, 0x017F, MapKind::Delta, -268},
    {0x0180, 0x0180, MapKind::Valid, 0},
    {0x0181, 0x0181, MapKind::Delta, 210},
    {0x0182, 0x0185, MapKind::Alternate, 0},
    {0x0186, 0x0186, MapKind::Delta, 206},
    {0x0187, 0x0187, MapKind::Delta, 1},
    {0x0188, 0x0188, MapKind::Valid, 0},
    {0x0189, 0x018A, MapKind::Delta, 205},
    {0x018B, 0x018B, MapKind::Delta, 1},
    {0x018C, 0x018D, MapKind::Valid, 0},
    {0x018E, 0x018E, MapKind::Delta, 79},
    {0x018F, 0x018F, MapKind::Delta, 202},
    {0x0190, 0x0190, MapKind::Delta, 203},
    {0x0191, 0x0191, MapKind::Delta, 1},
    {0x0192, 0x0192, MapKind::Valid, 0},
    {0x0193, 0x0193, MapKind::Delta, 205},
    {0x0194, 0x0194, MapKind::Delta, 207},
    {0x0195, 0x0195, MapKind::Valid, 0},
    {0x0196, 0x0196, MapKind::Delta, 211},
    {0x0197, 0x0197, MapKind::Delta, 209},
    {0x0198, 0x0198, MapKind::Delta, 1},
    {0x0199, 0x019B, MapKind::Valid, 0},
    {0x019C, 0x019C, MapKind::Delta, 211},
    {0x019D, 0x019D, MapKind::Delta, 213},
    {0x019E, 0x019E, MapKind::Valid, 0},
    {0x019F, 0x019F, MapKind::Delta, 214},
    {0x01A0, 0x01A5, MapKind::Alternate, 0},
    {0x01A6, 0x01A6, MapKind::Delta, 218},
    {0x01A7, 0x01A7, MapKind::Delta, 1},
    {0x01A8, 0x01A8, MapKind::Valid, 0},
    {0x01A9, 0x01A9, MapKind::Delta, 218},
    {0x01AA, 0x01AB, MapKind::Valid, 0},
    {0x01AC, 0x01AC, MapKind::Delta, 1},
    {0x01AD, 0x01AD, MapKind::Valid, 0},
    {0x01AE, 0x01AE, MapKind::Delta, 218},
    {0x01AF, 0x01AF, MapKind::Delta, 1},
    {0x01B0, 0x01B0, MapKind::Valid, 0},
    {0x01B1, 0x01B2, MapKind::Delta, 217},
    {0x01B3, 0x01B6, MapKind::Alternate, 0},
    {0x01B7, 0x01B7, MapKind::Delta, 219},
    {0x01B8, 0x01B8, MapKind::Delta, 1},
    {0x01B9, 0x01BB, MapKind::Valid, 0},
    {0x01BC, 0x01BC, MapKind::Delta, 1},
    {0x01BD, 0x01C3, MapKind::Valid, 0},
    {0x01C4, 0x01C4, MapKind::Sequence, 24},
    {0x01C5, 0x01C5, MapKind::Sequence, 24},
    {0x01C6, 0x01C6, MapKind::Sequence, 24},
    {0x01C7, 0x01C7, MapKind::Sequence, 27},
    {0x01C8, 0x01C8, MapKind::Sequence, 27},
    {0x01C9, 0x01C9, MapKind::Sequence, 27},
    {0x01CA, 0x01CA, MapKind::Sequence, 30},
    {0x01CB, 0x01CB, MapKind::Sequence, 30},
    {0x01CC, 0x01CC, MapKind::Sequence, 30},
    {0x01CD, 0x01DC, MapKind::Alternate, 0},
    {0x01DD, 0x01DD, MapKind::Valid, 0},
    {0x01DE, 0x01EF, MapKind::Alternate, 0},
    {0x01F0, 0x01F0, MapKind::Valid, 0},
    {0x01F1, 0x01F1, MapKind::Sequence, 33},
    {0x01F2, 0x01F2, MapKind::Sequence, 33},
    {0x01F3, 0x01F3, MapKind::Sequence, 33},
    {0x01F4, 0x01F4, MapKind::Delta, 1},
    {0x01F5, 0x01F5, MapKind::Valid, 0},
    {0x01F6, 0x01F6, MapKind::Delta, -97},
    {0x01F7, 0x01F7, MapKind::Delta, -56},
    {0x01F8, 0x021F, MapKind::Alternate, 0},
    {0x0220, 0x0220, MapKind::Delta, -130},
    {0x0221, 0x0221, MapKind::Valid, 0},
    {0x0222, 0x0233, MapKind::Alternate, 0},
    {0x0234, 0x0239, MapKind::Valid, 0},
    {0x023B, 0x023B, MapKind::Delta, 1},
    {0x023C, 0x023C, MapKind::Valid, 0},
    {0x023D, 0x023D, MapKind::Delta, -163},
    {0x023F, 0x0240, MapKind::Valid, 0},
    {0x0241, 0x0241, MapKind::Delta, 1},
    {0x0242, 0x0242, MapKind::Valid, 0},
    {0x0243, 0x0243, MapKind::Delta, -195},
    {0x0244, 0x0244, MapKind::Delta, 69},
    {0x0245, 0x0245, MapKind::Delta, 71},
    {0x0246, 0x024F, MapKind::Alternate, 0},
    {0x0250, 0x02AF, MapKind::Valid, 0},
    {0x02B0, 0x02B0, MapKind::Delta, -584},
    {0x02B1, 0x02B1, MapKind::Delta, -75},
    {0x02B2, 0x02B2, MapKind::Delta, -584},
    {0x02B3, 0x02B3, MapKind::Delta, -577},
    {0x02B4, 0x02B4, MapKind::Delta, -59},
    {0x02B5, 0x02B5, MapKind::Delta, -58},
    {0x02B6, 0x02B6, MapKind::Delta, -53},
    {0x02B7, 0x02B7, MapKind::Delta, -576},
    {0x02B8, 0x02B8, MapKind::Delta, -575},
    {0x02B9, 0x02D7, MapKind::Valid, 0},
    {0x02DE, 0x02DF, MapKind::Valid, 0},
    {0x02E0, 0x02E0, MapKind::Delta, -125},
    {0x02E1, 0x02E1, MapKind::Delta, -629},
    {0x02E2, 0x02E2, MapKind::Delta, -623},
    {0x02E3, 0x02E3, MapKind::Delta, -619},
    {0x02E4, 0x02E4, MapKind::Delta, -79},
    {0x02E5, 0x02FF, MapKind::Valid, 0},
    {0x0300, 0x0314, MapKind::Mark, 230},
    {0x0315, 0x0315, MapKind::Mark, 232},
    {0x0316, 0x0319, MapKind::Mark, 220},
    {0x031A, 0x031A, MapKind::Mark, 232},
    {0x031B, 0x031B, MapKind::Mark, 216},
    {0x031C, 0x0320, MapKind::Mark, 220},
    {0x0321, 0x0322, MapKind::Mark, 202},
    {0x0323, 0x0326, MapKind::Mark, 220},
    {0x0327, 0x0328, MapKind::Mark, 202},
    {0x0329, 0x0333, MapKind::Mark, 220},
    {0x0334, 0x0338, MapKind::Mark, 1},
    {0x0339, 0x033C, MapKind::Mark, 220},
    {0x033D, 0x033F, MapKind::Mark, 230},
    {0x0340, 0x0341, MapKind::Delta, -64},
    {0x0342, 0x0342, MapKind::Mark, 230},
    {0x0343, 0x0343, MapKind::Delta, -48},
    {0x0344, 0x0344, MapKind::Sequence, 36},
    {0x0345, 0x0345, MapKind::Delta, 116},
    {0x0346, 0x0346, MapKind::Mark, 230},
    {0x0347, 0x0349, MapKind::Mark, 220},
    {0x034A, 0x034C, MapKind::Mark, 230},
    {0x034D, 0x034E, MapKind::Mark, 220},
    {0x034F, 0x034F, MapKind::Ignored, 0},
    {0x0350, 0x0352, MapKind::Mark, 230},
    {0x0353, 0x0356, MapKind::Mark, 220},
    {0x0357, 0x0357, MapKind::Mark, 230},
    {0x0358, 0x0358, MapKind::Mark, 232},
    {0x0359, 0x035A, MapKind::Mark, 220},
    {0x035B, 0x035B, MapKind::Mark, 230},
    {0x035C, 0x035C, MapKind::Mark, 233},
    {0x035D, 0x035E, MapKind::Mark, 234},
    {0x035F, 0x035F, MapKind::Mark, 233},
    {0x0360, 0x0361, MapKind::Mark, 234},
    {0x0362, 0x0362, MapKind::Mark, 233},
    {0x0363, 0x036F, MapKind::Mark, 230},
    {0x0370, 0x0373, MapKind::Alternate, 0},
    {0x0374, 0x0374, MapKind::Delta, -187},
    {0x0375, 0x0375, MapKind::Valid, 0},
    {0x0376, 0x0376, MapKind::Delta, 1},
    {0x0377, 0x0377, MapKind::Valid, 0},
    {0x037B, 0x037D, MapKind::Valid, 0},
    {0x037E, 0x037E, MapKind::Delta, -835},
    {0x037F, 0x037F, MapKind::Delta, 116},
    {0x0386, 0x0386, MapKind::Delta, 38},
    {0x0387, 0x0387, MapKind::Delta, -720},
    {0x0388, 0x038A, MapKind::Delta, 37},
    {0x038C, 0x038C, MapKind::Delta, 64},
    {0x038E, 0x038F, MapKind::Delta, 63},
    {0x0390, 0x0390, MapKind::Valid, 0},
    {0x0391, 0x03A1, MapKind::Delta, 32},
    {0x03A3, 0x03AB, MapKind::Delta, 32},
    {0x03AC, 0x03CE, MapKind::Valid, 0},
    {0x03CF, 0x03CF, MapKind::Delta, 8},
    {0x03D0, 0x03D0, MapKind::Delta, -30},
    {0x03D1, 0x03D1, MapKind::Delta, -25},
    {0x03D2, 0x03D2, MapKind::Delta, -13},
    {0x03D3, 0x03D3, MapKind::Delta, -6},
    {0x03D4, 0x03D4, MapKind::Delta, -9},
    {0x03D5, 0x03D5, MapKind::Delta, -15},
    {0x03D6, 0x03D6, MapKind::Delta, -22},
    {0x03D7, 0x03D7, MapKind::Valid, 0},
    {0x03D8, 0x03EF, MapKind::Alternate, 0},
    {0x03F0, 0x03F0, MapKind::Delta, -54},
    {0x03F1, 0x03F1, MapKind::Delta, -48},
    {0x03F2, 0x03F2, MapKind::Delta, -47},
    {0x03F3, 0x03F3, MapKind::Valid, 0},
    {0x03F4, 0x03F4, MapKind::Delta, -60},
    {0x03F5, 0x03F5, MapKind::Delta, -64},
    {0x03F6, 0x03F6, MapKind::Valid, 0},
    {0x03F7, 0x03F7, MapKind::Delta, 1},
    {0x03F8, 0x03F8, MapKind::Valid, 0},
    {0x03F9, 0x03F9, MapKind::Delta, -54},
    {0x03FA, 0x03FA, MapKind::Delta, 1},
    {0x03FB, 0x03FC, MapKind::Valid, 0},
    {0x03FD, 0x03FF, MapKind::Delta, -130},
    {0x0400, 0x040F, MapKind::Delta, 80},
    {0x0410, 0x042F, MapKind::Delta, 32},
    {0x0430, 0x045F, MapKind::Valid, 0},
    {0x0460, 0x0481, MapKind::Alternate, 0},
    {0x0482, 0x0482, MapKind::Valid, 0},
    {0x0483, 0x0487, MapKind::Mark, 230},
    {0x0488, 0x0489, MapKind::Mark, 0},
    {0x048A, 0x04BF, MapKind::Alternate, 0},
    {0x04C1, 0x04CE, MapKind::Alternate, 0},
    {0x04CF, 0x04CF, MapKind::Valid, 0},
    {0x04D0, 0x052F, MapKind::Alternate, 0},
    {0x1E00, 0x1E95, MapKind::Alternate, 0},
    {0x1E96, 0x1E99, MapKind::Valid, 0},
    {0x1E9A, 0x1E9A, MapKind::Sequence, 39},
    {0x1E9B, 0x1E9B, MapKind::Delta, -58},
    {0x1E9C, 0x1E9D, MapKind::Valid, 0},
    {0x1E9E, 0x1E9E, MapKind::Sequence, 42},
    {0x1E9F, 0x1E9F, MapKind::Valid, 0},
    {0x1EA0, 0x1EFF, MapKind::Alternate, 0},
    {0x1F00, 0x1F07, MapKind::Valid, 0},
    {0x1F08, 0x1F0F, MapKind::Delta, -8},
    {0x1F10, 0x1F15, MapKind::Valid, 0},
    {0x1F18, 0x1F1D, MapKind::Delta, -8},
    {0x1F20, 0x1F27, MapKind::Valid, 0},
    {0x1F28, 0x1F2F, MapKind::Delta, -8},
    {0x1F30, 0x1F37, MapKind::Valid, 0},
    {0x1F38, 0x1F3F, MapKind::Delta, -8},
    {0x1F40, 0x1F45, MapKind::Valid, 0},
    {0x1F48, 0x1F4D, MapKind::Delta, -8},
    {0x1F50, 0x1F57, MapKind::Valid, 0},
    {0x1F59, 0x1F59, MapKind::Delta, -8},
    {0x1F5B, 0x1F5B, MapKind::Delta, -8},
    {0x1F5D, 0x1F5D, MapKind::Delta, -8},
    {0x1F5F, 0x1F5F, MapKind::Delta, -8},
    {0x1F60, 0x1F67, MapKind::Valid, 0},
    {0x1F68, 0x1F6F, MapKind::Delta, -8},
    {0x1F70, 0x1F70, MapKind::Valid, 0},
    {0x1F71, 0x1F71, MapKind::Delta, -7109},
    {0x1F72, 0x1F72, MapKind::Valid, 0},
    {0x1F73, 0x1F73, MapKind::Delta, -7110},
    {0x1F74, 0x1F74, MapKind::Valid, 0},
    {0x1F75, 0x1F75, MapKind::Delta, -7111},
    {0x1F76, 0x1F76, MapKind::Valid, 0},
    {0x1F77, 0x1F77, MapKind::Delta, -7112},
    {0x1F78, 0x1F78, MapKind::Valid, 0},
    {0x1F79, 0x1F79, MapKind::Delta, -7085},
    {0x1F7A, 0x1F7A, MapKind::Valid, 0},
    {0x1F7B, 0x1F7B, MapKind::Delta, -7086},
    {0x1F7C, 0x1F7C, MapKind::Valid, 0},
    {0x1F7D, 0x1F7D, MapKind::Delta, -7087},
    {0x1F80, 0x1F80, MapKind::Sequence, 45},
    {0x1F81, 0x1F81, MapKind::Sequence, 48},
    {0x1F82, 0x1F82, MapKind::Sequence, 51},
    {0x1F83, 0x1F83, MapKind::Sequence, 54},
    {0x1F84, 0x1F84, MapKind::Sequence, 57},
    {0x1F85, 0x1F85, MapKind::Sequence, 60},
    {0x1F86, 0x1F86, MapKind::Sequence, 63},
    {0x1F87, 0x1F87, MapKind::Sequence, 66},
    {0x1F88, 0x1F88, MapKind::Sequence, 45},
    {0x1F89, 0x1F89, MapKind::Sequence, 48},
    {0x1F8A, 0x1F8A, MapKind::Sequence, 51},
    {0x1F8B, 0x1F8B, MapKind::Sequence, 54},
    {0x1F8C, 0x1F8C, MapKind::Sequence, 57},
    {0x1F8D, 0x1F8D, MapKind::Sequence, 60},
    {0x1F8E, 0x1F8E, MapKind::Sequence, 63},
    {0x1F8F, 0x1F8F, MapKind::Sequence, 66},
    {0x1F90, 0x1F90, MapKind::Sequence, 69},
    {0x1F91, 0x1F91, MapKind::Sequence, 72},
    {0x1F92, 0x1F92, MapKind::Sequence, 75},
    {0x1F93, 0x1F93, MapKind::Sequence, 78},
    {0x1F94, 0x1F94, MapKind::Sequence, 81},
    {0x1F95, 0x1F95, MapKind::Sequence, 84},
    {0x1F96, 0x1F96, MapKind::Sequence, 87},
    {0x1F97, 0x1F97, MapKind::Sequence, 90},
    {0x1F98, 0x1F98, MapKind::Sequence, 69},
    {0x1F99, 0x1F99, MapKind::Sequence, 72},
    {0x1F9A, 0x1F9A, MapKind::Sequence, 75},
    {0x1F9B, 0x1F9B, MapKind::Sequence, 78},
    {0x1F9C, 0x1F9C, MapKind::Sequence, 81},
    {0x1F9D, 0x1F9D, MapKind::Sequence, 84},
    {0x1F9E, 0x1F9E, MapKind::Sequence, 87},
    {0x1F9F, 0x1F9F, MapKind::Sequence, 90},
    {0x1FA0, 0x1FA0, MapKind::Sequence, 93},
    {0x1FA1, 0x1FA1, MapKind::Sequence, 96},
    {0x1FA2, 0x1FA2, MapKind::Sequence, 99},
    {0x1FA3, 0x1FA3, MapKind::Sequence, 102},
    {0x1FA4, 0x1FA4, MapKind::Sequence, 105},
    {0x1FA5, 0x1FA5, MapKind::Sequence, 108},
    {0x1FA6, 0x1FA6, MapKind::Sequence, 111},
    {0x1FA7, 0x1FA7, MapKind::Sequence, 114},
    {0x1FA8, 0x1FA8, MapKind::Sequence, 93},
    {0x1FA9, 0x1FA9, MapKind::Sequence, 96},
    {0x1FAA, 0x1FAA, MapKind::Sequence, 99},
    {0x1FAB, 0x1FAB, MapKind::Sequence, 102},
    {0x1FAC, 0x1FAC, MapKind::Sequence, 105},
    {0x1FAD, 0x1FAD, MapKind::Sequence, 108},
    {0x1FAE, 0x1FAE, MapKind::Sequence, 111},
    {0x1FAF, 0x1FAF, MapKind::Sequence, 114},
    {0x1FB0, 0x1FB1, MapKind::Valid, 0},
    {0x1FB2, 0x1FB2, MapKind::Sequence, 117},
    {0x1FB3, 0x1FB3, MapKind::Sequence, 120},
    {0x1FB4, 0x1FB4, MapKind::Sequence, 123},
    {0x1FB6, 0x1FB6, MapKind::Valid, 0},
    {0x1FB7, 0x1FB7, MapKind::Sequence, 126},
    {0x1FB8, 0x1FB9, MapKind::Delta, -8},
    {0x1FBA, 0x1FBA, MapKind::Delta, -74},
    {0x1FBB, 0x1FBB, MapKind::Delta, -7183},
    {0x1FBC, 0x1FBC, MapKind::Sequence, 120},
    {0x1FBE, 0x1FBE, MapKind::Delta, -7173},
    {0x1FC2, 0x1FC2, MapKind::Sequence, 129},
    {0x1FC3, 0x1FC3, MapKind::Sequence, 132},
    {0x1FC4, 0x1FC4, MapKind::Sequence, 135},
    {0x1FC6, 0x1FC6, MapKind::Valid, 0},
    {0x1FC7, 0x1FC7, MapKind::Sequence, 138},
    {0x1FC8, 0x1FC8, MapKind::Delta, -86},
    {0x1FC9, 0x1FC9, MapKind::Delta, -7196},
    {0x1FCA, 0x1FCA, MapKind::Delta, -86},
    {0x1FCB, 0x1FCB, MapKind::Delta, -7197},
    {0x1FCC, 0x1FCC, MapKind::Sequence, 132},
    {0x1FD0, 0x1FD2, MapKind::Valid, 0},
    {0x1FD3, 0x1FD3, MapKind::Delta, -7235},
    {0x1FD6, 0x1FD7, MapKind::Valid, 0},
    {0x1FD8, 0x1FD9, MapKind::Delta, -8},
    {0x1FDA, 0x1FDA, MapKind::Delta, -100},
    {0x1FDB, 0x1FDB, MapKind::Delta, -7212},
    {0x1FE0, 0x1FE2, MapKind::Valid, 0},
    {0x1FE3, 0x1FE3, MapKind::Delta, -7219},
    {0x1FE4, 0x1FE7, MapKind::Valid, 0},
    {0x1FE8, 0x1FE9, MapKind::Delta, -8},
    {0x1FEA, 0x1FEA, MapKind::Delta, -112},
    {0x1FEB, 0x1FEB, MapKind::Delta, -7198},
    {0x1FEC, 0x1FEC, MapKind::Delta, -7},
    {0x1FEF, 0x1FEF, MapKind::Delta, -8079},
    {0x1FF2, 0x1FF2, MapKind::Sequence, 141},
    {0x1FF3, 0x1FF3, MapKind::Sequence, 144},
    {0x1FF4, 0x1FF4, MapKind::Sequence, 147},
    {0x1FF6, 0x1FF6, MapKind::Valid, 0},
    {0x1FF7, 0x1FF7, MapKind::Sequence, 150},
    {0x1FF8, 0x1FF8, MapKind::Delta, -128},
    {0x1FF9, 0x1FF9, MapKind::Delta, -7213},
    {0x1FFA, 0x1FFA, MapKind::Delta, -126},
    {0x1FFB, 0x1FFB, MapKind::Delta, -7213},
    {0x1FFC, 0x1FFC, MapKind::Sequence, 144},
    {0x200B, 0x200B, MapKind::Ignored, 0},
    {0x2010, 0x2010, MapKind::Valid, 0},
    {0x2011, 0x2011, MapKind::Delta, -1},
    {0x2012, 0x2016, MapKind::Valid, 0},
    {0x2018, 0x2023, MapKind::Valid, 0},
    {0x2027, 0x2027, MapKind::Valid, 0},
    {0x2030, 0x2032, MapKind::Valid, 0},
    {0x2033, 0x2033, MapKind::Sequence, 153},
    {0x2034, 0x2034, MapKind::Sequence, 156},
    {0x2035, 0x2035, MapKind::Valid, 0},
    {0x2036, 0x2036, MapKind::Sequence, 160},
    {0x2037, 0x2037, MapKind::Sequence, 163},
    {0x2038, 0x203B, MapKind::Valid, 0},
    {0x203C, 0x203C, MapKind::Sequence, 167},
    {0x203D, 0x203D, MapKind::Valid, 0},
    {0x203F, 0x2046, MapKind::Valid, 0},
    {0x2047, 0x2047, MapKind::Sequence, 170},
    {0x2048, 0x2048, MapKind::Sequence, 173},
    {0x2049, 0x2049, MapKind::Sequence, 176},
    {0x204A, 0x2056, MapKind::Valid, 0},
    {0x2057, 0x2057, MapKind::Sequence, 179},
    {0x2058, 0x205E, MapKind::Valid, 0},
    {0x2060, 0x2060, MapKind::Ignored, 0},
    {0x2126, 0x2126, MapKind::Delta, -7517},
    {0x212A, 0x212A, MapKind::Delta, -8383},
    {0x212B, 0x212B, MapKind::Delta, -8262},
    {0x3002, 0x3002, MapKind::Delta, -12244},
    {0xFB00, 0xFB00, MapKind::Sequence, 184},
    {0xFB01, 0xFB01, MapKind::Sequence, 187},
    {0xFB02, 0xFB02, MapKind::Sequence, 190},
    {0xFB03, 0xFB03, MapKind::Sequence, 193},
    {0xFB04, 0xFB04, MapKind::Sequence, 197},
    {0xFB05, 0xFB05, MapKind::Sequence, 201},
    {0xFB06, 0xFB06, MapKind::Sequence, 201},
    {0xFE00, 0xFE0F, MapKind::Ignored, 0},
    {0xFEFF, 0xFEFF, MapKind::Ignored, 0},
    {0xFF01, 0xFF20, MapKind::Delta, -65248},
    {0xFF21, 0xFF3A, MapKind::Delta, -65216},
    {0xFF3B, 0xFF5E, MapKind::Delta, -65248},
    {0xFF61, 0xFF61, MapKind::Delta, -65331},
};

// Replacement sequences of MapKind::Sequence runs: a length, then the code points.
constexpr char16_t kMapSequences[] = {
    3, 0x0031, 0x2044, 0x0034,  3, 0x0031, 0x2044, 0x0032,  3, 0x0033, 0x2044, 0x0034,
    2, 0x0069, 0x0307,  2, 0x0069, 0x006A,  2, 0x006C, 0x00B7,
    2, 0x02BC, 0x006E,  2, 0x0064, 0x017E,  2, 0x006C, 0x006A,
    2, 0x006E, 0x006A,  2, 0x0064, 0x007A,  2, 0x0308, 0x0301,
    2, 0x0061, 0x02BE,  2, 0x0073, 0x0073,  2, 0x1F00, 0x03B9,
    2, 0x1F01, 0x03B9,  2, 0x1F02, 0x03B9,  2, 0x1F03, 0x03B9,
    2, 0x1F04, 0x03B9,  2, 0x1F05, 0x03B9,  2, 0x1F06, 0x03B9,
    2, 0x1F07, 0x03B9,  2, 0x1F20, 0x03B9,  2, 0x1F21, 0x03B9,
    2, 0x1F22, 0x03B9,  2, 0x1F23, 0x03B9,  2, 0x1F24, 0x03B9,
    2, 0x1F25, 0x03B9,  2, 0x1F26, 0x03B9,  2, 0x1F27, 0x03B9,
    2, 0x1F60, 0x03B9,  2, 0x1F61, 0x03B9,  2, 0x1F62, 0x03B9,
    2, 0x1F63, 0x03B9,  2, 0x1F64, 0x03B9,  2, 0x1F65, 0x03B9,
    2, 0x1F66, 0x03B9,  2, 0x1F67, 0x03B9,  2, 0x1F70, 0x03B9,
    2, 0x03B1, 0x03B9,  2, 0x03AC, 0x03B9,  2, 0x1FB6, 0x03B9,
    2, 0x1F74, 0x03B9,  2, 0x03B7, 0x03B9,  2, 0x03AE, 0x03B9,
    2, 0x1FC6, 0x03B9,  2, 0x1F7C, 0x03B9,  2, 0x03C9, 0x03B9,
    2, 0x03CE, 0x03B9,  2, 0x1FF6, 0x03B9,  2, 0x2032, 0x2032,
    3, 0x2032, 0x2032, 0x2032,  2, 0x2035, 0x2035,  3, 0x2035, 0x2035, 0x2035,
    2, 0x0021, 0x0021,  2, 0x003F, 0x003F,  2, 0x003F, 0x0021,
    2, 0x0021, 0x003F,  4, 0x2032, 0x2032, 0x2032, 0x2032,  2, 0x0066, 0x0066,
    2, 0x0066, 0x0069,  2, 0x0066, 0x006C,  3, 0x0066, 0x0066, 0x0069,
    3, 0x0066, 0x0066, 0x006C,  2, 0x0073, 0x0074,
};

// Canonical compositions {first, second, composed}, sorted by (first, second).
constexpr Composition kCompositions[] = {
    {0x0061, 0x0300, 0x00E0}, {0x0061, 0x0301, 0x00E1}, {0x0061, 0x0302, 0x00E2},
    {0x0061, 0x0303, 0x00E3}, {0x0061, 0x0304, 0x0101}, {0x0061, 0x0306, 0x0103},
    {0x0061, 0x0307, 0x0227}, {0x0061, 0x0308, 0x00E4}, {0x0061, 0x0309, 0x1EA3},
    {0x0061, 0x030A, 0x00E5}, {0x0061, 0x030C, 0x01CE}, {0x0061, 0x030F, 0x0201},
    {0x0061, 0x0311, 0x0203}, {0x0061, 0x0323, 0x1EA1}, {0x0061, 0x0325, 0x1E01},
    {0x0061, 0x0328, 0x0105}, {0x0062, 0x0307, 0x1E03}, {0x0062, 0x0323, 0x1E05},
    {0x0062, 0x0331, 0x1E07}, {0x0063, 0x0301, 0x0107}, {0x0063, 0x0302, 0x0109},
    {0x0063, 0x0307, 0x010B}, {0x0063, 0x030C, 0x010D}, {0x0063, 0x0327, 0x00E7},
    {0x0064, 0x0307, 0x1E0B}, {0x0064, 0x030C, 0x010F}, {0x0064, 0x0323, 0x1E0D},
    {0x0064, 0x0327, 0x1E11}, {0x0064, 0x032D, 0x1E13}, {0x0064, 0x0331, 0x1E0F},
    {0x0065, 0x0300, 0x00E8}, {0x0065, 0x0301, 0x00E9}, {0x0065, 0x0302, 0x00EA},
    {0x0065, 0x0303, 0x1EBD}, {0x0065, 0x0304, 0x0113}, {0x0065, 0x0306, 0x0115},
    {0x0065, 0x0307, 0x0117}, {0x0065, 0x0308, 0x00EB}, {0x0065, 0x0309, 0x1EBB},
    {0x0065, 0x030C, 0x011B}, {0x0065, 0x030F, 0x0205}, {0x0065, 0x0311, 0x0207},
    {0x0065, 0x0323, 0x1EB9}, {0x0065, 0x0327, 0x0229}, {0x0065, 0x0328, 0x0119},
    {0x0065, 0x032D, 0x1E19}, {0x0065, 0x0330, 0x1E1B}, {0x0066, 0x0307, 0x1E1F},
    {0x0067, 0x0301, 0x01F5}, {0x0067, 0x0302, 0x011D}, {0x0067, 0x0304, 0x1E21},
    {0x0067, 0x0306, 0x011F}, {0x0067, 0x0307, 0x0121}, {0x0067, 0x030C, 0x01E7},
    {0x0067, 0x0327, 0x0123}, {0x0068, 0x0302, 0x0125}, {0x0068, 0x0307, 0x1E23},
    {0x0068, 0x0308, 0x1E27}, {0x0068, 0x030C, 0x021F}, {0x0068, 0x0323, 0x1E25},
    {0x0068, 0x0327, 0x1E29}, {0x0068, 0x032E, 0x1E2B}, {0x0068, 0x0331, 0x1E96},
    {0x0069, 0x0300, 0x00EC}, {0x0069, 0x0301, 0x00ED}, {0x0069, 0x0302, 0x00EE},
    {0x0069, 0x0303, 0x0129}, {0x0069, 0x0304, 0x012B}, {0x0069, 0x0306, 0x012D},
    {0x0069, 0x0308, 0x00EF}, {0x0069, 0x0309, 0x1EC9}, {0x0069, 0x030C, 0x01D0},
    {0x0069, 0x030F, 0x0209}, {0x0069, 0x0311, 0x020B}, {0x0069, 0x0323, 0x1ECB},
    {0x0069, 0x0328, 0x012F}, {0x0069, 0x0330, 0x1E2D}, {0x006A, 0x0302, 0x0135},
    {0x006A, 0x030C, 0x01F0}, {0x006B, 0x0301, 0x1E31}, {0x006B, 0x030C, 0x01E9},
    {0x006B, 0x0323, 0x1E33}, {0x006B, 0x0327, 0x0137}, {0x006B, 0x0331, 0x1E35},
    {0x006C, 0x0301, 0x013A}, {0x006C, 0x030C, 0x013E}, {0x006C, 0x0323, 0x1E37},
    {0x006C, 0x0327, 0x013C}, {0x006C, 0x032D, 0x1E3D}, {0x006C, 0x0331, 0x1E3B},
    {0x006D, 0x0301, 0x1E3F}, {0x006D, 0x0307, 0x1E41}, {0x006D, 0x0323, 0x1E43},
    {0x006E, 0x0300, 0x01F9}, {0x006E, 0x0301, 0x0144}, {0x006E, 0x0303, 0x00F1},
    {0x006E, 0x0307, 0x1E45}, {0x006E, 0x030C, 0x0148}, {0x006E, 0x0323, 0x1E47},
    {0x006E, 0x0327, 0x0146}, {0x006E, 0x032D, 0x1E4B}, {0x006E, 0x0331, 0x1E49},
    {0x006F, 0x0300, 0x00F2}, {0x006F, 0x0301, 0x00F3}, {0x006F, 0x0302, 0x00F4},
    {0x006F, 0x0303, 0x00F5}, {0x006F, 0x0304, 0x014D}, {0x006F, 0x0306, 0x014F},
    {0x006F, 0x0307, 0x022F}, {0x006F, 0x0308, 0x00F6}, {0x006F, 0x0309, 0x1ECF},
    {0x006F, 0x030B, 0x0151}, {0x006F, 0x030C, 0x01D2}, {0x006F, 0x030F, 0x020D},
    {0x006F, 0x0311, 0x020F}, {0x006F, 0x031B, 0x01A1}, {0x006F, 0x0323, 0x1ECD},
    {0x006F, 0x0328, 0x01EB}, {0x0070, 0x0301, 0x1E55}, {0x0070, 0x0307, 0x1E57},
    {0x0072, 0x0301, 0x0155}, {0x0072, 0x0307, 0x1E59}, {0x0072, 0x030C, 0x0159},
    {0x0072, 0x030F, 0x0211}, {0x0072, 0x0311, 0x0213}, {0x0072, 0x0323, 0x1E5B},
    {0x0072, 0x0327, 0x0157}, {0x0072, 0x0331, 0x1E5F}, {0x0073, 0x0301, 0x015B},
    {0x0073, 0x0302, 0x015D}, {0x0073, 0x0307, 0x1E61}, {0x0073, 0x030C, 0x0161},
    {0x0073, 0x0323, 0x1E63}, {0x0073, 0x0326, 0x0219}, {0x0073, 0x0327, 0x015F},
    {0x0074, 0x0307, 0x1E6B}, {0x0074, 0x0308, 0x1E97}, {0x0074, 0x030C, 0x0165},
    {0x0074, 0x0323, 0x1E6D}, {0x0074, 0x0326, 0x021B}, {0x0074, 0x0327, 0x0163},
    {0x0074, 0x032D, 0x1E71}, {0x0074, 0x0331, 0x1E6F}, {0x0075, 0x0300, 0x00F9},
    {0x0075, 0x0301, 0x00FA}, {0x0075, 0x0302, 0x00FB}, {0x0075, 0x0303, 0x0169},
    {0x0075, 0x0304, 0x016B}, {0x0075, 0x0306, 0x016D}, {0x0075, 0x0308, 0x00FC},
    {0x0075, 0x0309, 0x1EE7}, {0x0075, 0x030A, 0x016F}, {0x0075, 0x030B, 0x0171},
    {0x0075, 0x030C, 0x01D4}, {0x0075, 0x030F, 0x0215}, {0x0075, 0x0311, 0x0217},
    {0x0075, 0x031B, 0x01B0}, {0x0075, 0x0323, 0x1EE5}, {0x0075, 0x0324, 0x1E73},
    {0x0075, 0x0328, 0x0173}, {0x0075, 0x032D, 0x1E77}, {0x0075, 0x0330, 0x1E75},
    {0x0076, 0x0303, 0x1E7D}, {0x0076, 0x0323, 0x1E7F}, {0x0077, 0x0300, 0x1E81},
    {0x0077, 0x0301, 0x1E83}, {0x0077, 0x0302, 0x0175}, {0x0077, 0x0307, 0x1E87},
    {0x0077, 0x0308, 0x1E85}, {0x0077, 0x030A, 0x1E98}, {0x0077, 0x0323, 0x1E89},
    {0x0078, 0x0307, 0x1E8B}, {0x0078, 0x0308, 0x1E8D}, {0x0079, 0x0300, 0x1EF3},
    {0x0079, 0x0301, 0x00FD}, {0x0079, 0x0302, 0x0177}, {0x0079, 0x0303, 0x1EF9},
    {0x0079, 0x0304, 0x0233}, {0x0079, 0x0307, 0x1E8F}, {0x0079, 0x0308, 0x00FF},
    {0x0079, 0x0309, 0x1EF7}, {0x0079, 0x030A, 0x1E99}, {0x0079, 0x0323, 0x1EF5},
    {0x007A, 0x0301, 0x017A}, {0x007A, 0x0302, 0x1E91}, {0x007A, 0x0307, 0x017C},
    {0x007A, 0x030C, 0x017E}, {0x007A, 0x0323, 0x1E93}, {0x007A, 0x0331, 0x1E95},
    {0x00E2, 0x0300, 0x1EA7}, {0x00E2, 0x0301, 0x1EA5}, {0x00E2, 0x0303, 0x1EAB},
    {0x00E2, 0x0309, 0x1EA9}, {0x00E2, 0x0323, 0x1EAD}, {0x00E4, 0x0304, 0x01DF},
    {0x00E5, 0x0301, 0x01FB}, {0x00E6, 0x0301, 0x01FD}, {0x00E6, 0x0304, 0x01E3},
    {0x00E7, 0x0301, 0x1E09}, {0x00EA, 0x0300, 0x1EC1}, {0x00EA, 0x0301, 0x1EBF},
    {0x00EA, 0x0303, 0x1EC5}, {0x00EA, 0x0309, 0x1EC3}, {0x00EA, 0x0323, 0x1EC7},
    {0x00EF, 0x0301, 0x1E2F}, {0x00F2, 0x031B, 0x1EDD}, {0x00F3, 0x031B, 0x1EDB},
    {0x00F4, 0x0300, 0x1ED3}, {0x00F4, 0x0301, 0x1ED1}, {0x00F4, 0x0303, 0x1ED7},
    {0x00F4, 0x0309, 0x1ED5}, {0x00F4, 0x0323, 0x1ED9}, {0x00F5, 0x0301, 0x1E4D},
    {0x00F5, 0x0304, 0x022D}, {0x00F5, 0x0308, 0x1E4F}, {0x00F5, 0x031B, 0x1EE1},
    {0x00F6, 0x0304, 0x022B}, {0x00F8, 0x0301, 0x01FF}, {0x00F9, 0x031B, 0x1EEB},
    {0x00FA, 0x031B, 0x1EE9}, {0x00FC, 0x0300, 0x01DC}, {0x00FC, 0x0301, 0x01D8},
    {0x00FC, 0x0304, 0x01D6}, {0x00FC, 0x030C, 0x01DA}, {0x0103, 0x0300, 0x1EB1},
    {0x0103, 0x0301, 0x1EAF}, {0x0103, 0x0303, 0x1EB5}, {0x0103, 0x0309, 0x1EB3},
    {0x0103, 0x0323, 0x1EB7}, {0x0107, 0x0327, 0x1E09}, {0x0113, 0x0300, 0x1E15},
    {0x0113, 0x0301, 0x1E17}, {0x0115, 0x0327, 0x1E1D}, {0x014D, 0x0300, 0x1E51},
    {0x014D, 0x0301, 0x1E53}, {0x014D, 0x0328, 0x01ED}, {0x015B, 0x0307, 0x1E65},
    {0x0161, 0x0307, 0x1E67}, {0x0169, 0x0301, 0x1E79}, {0x0169, 0x031B, 0x1EEF},
    {0x016B, 0x0308, 0x1E7B}, {0x01A1, 0x0300, 0x1EDD}, {0x01A1, 0x0301, 0x1EDB},
    {0x01A1, 0x0303, 0x1EE1}, {0x01A1, 0x0309, 0x1EDF}, {0x01A1, 0x0323, 0x1EE3},
    {0x01B0, 0x0300, 0x1EEB}, {0x01B0, 0x0301, 0x1EE9}, {0x01B0, 0x0303, 0x1EEF},
    {0x01B0, 0x0309, 0x1EED}, {0x01B0, 0x0323, 0x1EF1}, {0x01EB, 0x0304, 0x01ED},
    {0x0227, 0x0304, 0x01E1}, {0x0229, 0x0306, 0x1E1D}, {0x022F, 0x0304, 0x0231},
    {0x0292, 0x030C, 0x01EF}, {0x03B1, 0x0300, 0x1F70}, {0x03B1, 0x0301, 0x03AC},
    {0x03B1, 0x0304, 0x1FB1}, {0x03B1, 0x0306, 0x1FB0}, {0x03B1, 0x0313, 0x1F00},
    {0x03B1, 0x0314, 0x1F01}, {0x03B1, 0x0342, 0x1FB6}, {0x03B5, 0x0300, 0x1F72},
    {0x03B5, 0x0301, 0x03AD}, {0x03B5, 0x0313, 0x1F10}, {0x03B5, 0x0314, 0x1F11},
    {0x03B7, 0x0300, 0x1F74}, {0x03B7, 0x0301, 0x03AE}, {0x03B7, 0x0313, 0x1F20},
    {0x03B7, 0x0314, 0x1F21}, {0x03B7, 0x0342, 0x1FC6}, {0x03B9, 0x0300, 0x1F76},
    {0x03B9, 0x0301, 0x03AF}, {0x03B9, 0x0304, 0x1FD1}, {0x03B9, 0x0306, 0x1FD0},
    {0x03B9, 0x0308, 0x03CA}, {0x03B9, 0x0313, 0x1F30}, {0x03B9, 0x0314, 0x1F31},
    {0x03B9, 0x0342, 0x1FD6}, {0x03BF, 0x0300, 0x1F78}, {0x03BF, 0x0301, 0x03CC},
    {0x03BF, 0x0313, 0x1F40}, {0x03BF, 0x0314, 0x1F41}, {0x03C1, 0x0313, 0x1FE4},
    {0x03C1, 0x0314, 0x1FE5}, {0x03C5, 0x0300, 0x1F7A}, {0x03C5, 0x0301, 0x03CD},
    {0x03C5, 0x0304, 0x1FE1}, {0x03C5, 0x0306, 0x1FE0}, {0x03C5, 0x0308, 0x03CB},
    {0x03C5, 0x0313, 0x1F50}, {0x03C5, 0x0314, 0x1F51}, {0x03C5, 0x0342, 0x1FE6},
    {0x03C9, 0x0300, 0x1F7C}, {0x03C9, 0x0301, 0x03CE}, {0x03C9, 0x0313, 0x1F60},
    {0x03C9, 0x0314, 0x1F61}, {0x03C9, 0x0342, 0x1FF6}, {0x03CA, 0x0300, 0x1FD2},
    {0x03CA, 0x0301, 0x0390}, {0x03CA, 0x0342, 0x1FD7}, {0x03CB, 0x0300, 0x1FE2},
    {0x03CB, 0x0301, 0x03B0}, {0x03CB, 0x0342, 0x1FE7}, {0x0430, 0x0306, 0x04D1},
    {0x0430, 0x0308, 0x04D3}, {0x0433, 0x0301, 0x0453}, {0x0435, 0x0300, 0x0450},
    {0x0435, 0x0306, 0x04D7}, {0x0435, 0x0308, 0x0451}, {0x0436, 0x0306, 0x04C2},
    {0x0436, 0x0308, 0x04DD}, {0x0437, 0x0308, 0x04DF}, {0x0438, 0x0300, 0x045D},
    {0x0438, 0x0304, 0x04E3}, {0x0438, 0x0306, 0x0439}, {0x0438, 0x0308, 0x04E5},
    {0x043A, 0x0301, 0x045C}, {0x043E, 0x0308, 0x04E7}, {0x0443, 0x0304, 0x04EF},
    {0x0443, 0x0306, 0x045E}, {0x0443, 0x0308, 0x04F1}, {0x0443, 0x030B, 0x04F3},
    {0x0447, 0x0308, 0x04F5}, {0x044B, 0x0308, 0x04F9}, {0x044D, 0x0308, 0x04ED},
    {0x0456, 0x0308, 0x0457}, {0x0475, 0x030F, 0x0477}, {0x04D9, 0x0308, 0x04DB},
    {0x04E9, 0x0308, 0x04EB}, {0x1E37, 0x0304, 0x1E39}, {0x1E5B, 0x0304, 0x1E5D},
    {0x1E61, 0x0323, 0x1E69}, {0x1E63, 0x0307, 0x1E69}, {0x1EA1, 0x0302, 0x1EAD},
    {0x1EA1, 0x0306, 0x1EB7}, {0x1EB9, 0x0302, 0x1EC7}, {0x1ECD, 0x0302, 0x1ED9},
    {0x1ECD, 0x031B, 0x1EE3}, {0x1ECF, 0x031B, 0x1EDF}, {0x1EE5, 0x031B, 0x1EF1},
    {0x1EE7, 0x031B, 0x1EED}, {0x1F00, 0x0300, 0x1F02}, {0x1F00, 0x0301, 0x1F04},
    {0x1F00, 0x0342, 0x1F06}, {0x1F01, 0x0300, 0x1F03}, {0x1F01, 0x0301, 0x1F05},
    {0x1F01, 0x0342, 0x1F07}, {0x1F10, 0x0300, 0x1F12}, {0x1F10, 0x0301, 0x1F14},
    {0x1F11, 0x0300, 0x1F13}, {0x1F11, 0x0301, 0x1F15}, {0x1F20, 0x0300, 0x1F22},
    {0x1F20, 0x0301, 0x1F24}, {0x1F20, 0x0342, 0x1F26}, {0x1F21, 0x0300, 0x1F23},
    {0x1F21, 0x0301, 0x1F25}, {0x1F21, 0x0342, 0x1F27}, {0x1F30, 0x0300, 0x1F32},
    {0x1F30, 0x0301, 0x1F34}, {0x1F30, 0x0342, 0x1F36}, {0x1F31, 0x0300, 0x1F33},
    {0x1F31, 0x0301, 0x1F35}, {0x1F31, 0x0342, 0x1F37}, {0x1F40, 0x0300, 0x1F42},
    {0x1F40, 0x0301, 0x1F44}, {0x1F41, 0x0300, 0x1F43}, {0x1F41, 0x0301, 0x1F45},
    {0x1F50, 0x0300, 0x1F52}, {0x1F50, 0x0301, 0x1F54}, {0x1F50, 0x0342, 0x1F56},
    {0x1F51, 0x0300, 0x1F53}, {0x1F51, 0x0301, 0x1F55}, {0x1F51, 0x0342, 0x1F57},
    {0x1F60, 0x0300, 0x1F62}, {0x1F60, 0x0301, 0x1F64}, {0x1F60, 0x0342, 0x1F66},
    {0x1F61, 0x0300, 0x1F63}, {0x1F61, 0x0301, 0x1F65}, {0x1F61, 0x0342, 0x1F67},
};
// clang-format on

const MapRun* findMapRun(char32_t c) {
  // Binary search for the first run whose last is not below c. c is covered only if it is also at
  // or above that run's first. Example: 0x00A8 lies between the run ending at 0x00A7 and the one
  // starting at 0x00A9, so the search lands on the latter and returns nullptr.
  const auto* end = std::end(kMapRuns);
  const auto* it = std::lower_bound(std::begin(kMapRuns), end, c,
                                    [](const MapRun& run, char32_t v) { return run.last < v; });
  if (it == end || c < it->first) return nullptr;
  return it;
}

int combiningClass(char32_t c) {
  // ASCII skips the search and is class 0. A non-ASCII code point that is not in a Mark run, or is
  // not covered at all, also counts as a starter.
  if (c < 0x80) return 0;
  const MapRun* run = findMapRun(c);
  return (run != nullptr && run->kind == MapKind::Mark) ? run->arg : 0;
}

bool isCombiningMark(char32_t c) {
  // Same lookup as combiningClass, but it reports every Mark run, so marks recorded with class 0,
  // such as 0x0488-0x0489, are marks here while combiningClass treats them as starters.
  if (c < 0x80) return false;
  const MapRun* run = findMapRun(c);
  return run != nullptr && run->kind == MapKind::Mark;
}

// Whether a code point may appear in a label after mapping (status "valid" or
// "deviation" in UTS #46 terms, within the supported subset). With UseSTD3ASCIIRules
// false every ASCII code point is valid here; the host parser rejects the forbidden ones.
bool isValidInLabel(char32_t c) {
  // A-Z is invalid because labels have already been lowercased by mapDomain. All other ASCII
  // passes and is judged later by the forbidden-code-point check in parseHost.
  if (c < 0x80) return !(c >= 'A' && c <= 'Z');
  const MapRun* run = findMapRun(c);
  if (run == nullptr) return false;
  switch (run->kind) {
    case MapKind::Valid:
    case MapKind::Mark:
      return true;
    // In an Alternate run only odd offsets, the ones mapDomain leaves in place, are valid; an even
    // offset would have been replaced by its neighbor. Delta, Sequence and Ignored code points are
    // rejected by the default branch.
    case MapKind::Alternate:
      return ((c - run->first) & 1) != 0;
    default:
      return false;
  }
}

// The UTS #46 mapping step. Fails on code points outside the supported subset.
bool mapDomain(std::u32string_view in, std::u32string& out) {
  // Appends to out without clearing it; on failure out holds a partial result, which domainToAscii
  // discards. ASCII is only lowercased, so hosts of plain ASCII never consult the tables.
  for (char32_t c : in) {
    if (c < 0x80) {
      out.push_back(asciiLower(c));
      continue;
    }
    const MapRun* run = findMapRun(c);
    if (run == nullptr) return false;
    switch (run->kind) {
      case MapKind::Valid:
      case MapKind::Mark:
        out.push_back(c);
        break;
      case MapKind::Delta:
        // The sum is formed as int32 so that negative offsets subtract.
        out.push_back(static_cast<char32_t>(static_cast<std::int32_t>(c) + run->arg));
        break;
      case MapKind::Alternate:
        // Even offsets step up one, e.g. 0x0100 becomes 0x0101; odd offsets are already the
        // lowercase form.
        out.push_back(((c - run->first) & 1) == 0 ? c + 1 : c);
        break;
      case MapKind::Sequence: {
        // Example: 0x1E9E has arg 42; kMapSequences[42] is the length 2, and the two entries after
        // it, "ss", are appended.
        const auto at = static_cast<std::size_t>(run->arg);
        const std::size_t n = kMapSequences[at];
        for (std::size_t i = 1; i <= n; ++i) out.push_back(kMapSequences[at + i]);
        break;
      }
      case MapKind::Ignored:
        // The code point is dropped, so "a" U+00AD "b" maps to "ab".
        break;
    }
  }
  return true;
}

std::optional<char32_t> compose(char32_t first, char32_t second) {
  // Code points above the BMP cannot appear in the 16-bit table, so they are rejected before the
  // search.
  if (first > 0xFFFF || second > 0xFFFF) return std::nullopt;
  const auto* end = std::end(kCompositions);
  // Compares (first, second) lexicographically, matching the order kCompositions is sorted in.
  // Example: (0x0065, 0x0301) yields 0x00E9.
  const auto* it = std::lower_bound(std::begin(kCompositions), end, std::pair(first, second),
                                    [](const Composition& e, std::pair<char32_t, char32_t> v) {
                                      return std::pair<char32_t, char32_t>(e.first, e.second) < v;
                                    });
  if (it == end || it->first != first || it->second != second) return std::nullopt;
  return it->composed;
}

void appendDecomposed(std::u32string& out, char32_t c) {
  // The range test skips the scan for code points outside 0xC0-0xFFFF, where no composed value in
  // the table lies.
  if (c >= 0xC0 && c <= 0xFFFF) {
    // Linear scan, recursing into the base because the base may itself be composed: 0x1EA5 splits
    // into 0x00E2 + 0x0301, then 0x00E2 splits into 0x0061 + 0x0302. When two entries share a
    // composed value, the first in table order wins, so 0x1E09 becomes 0x0063 0x0327 0x0301 via
    // (0x00E7, 0x0301).
    for (const Composition& e : kCompositions) {
      if (e.composed == c) {
        appendDecomposed(out, e.first);
        out.push_back(e.second);
        return;
      }
    }
  }
  out.push_back(c);
}

// Normalization Form C over the supported subset: canonical decomposition, canonical
// ordering of combining marks, canonical composition.
std::u32string toNfc(std::u32string_view in) {
  // Decomposition can lengthen the text, so the reserve is only a starting size.
  std::u32string d;
  d.reserve(in.size());
  for (char32_t c : in) appendDecomposed(d, c);
  // Insertion sort: each code point moves left past neighbors of higher class and stops at a
  // starter (class 0) or an equal or lower class, so marks of equal class keep their order.
  // Example: a, U+0301 (230), U+0323 (220) becomes a, U+0323, U+0301.
  for (std::size_t i = 1; i < d.size(); ++i) {
    for (std::size_t j = i; j > 0; --j) {
      const int cc = combiningClass(d[j]);
      if (cc == 0 || combiningClass(d[j - 1]) <= cc) break;
      std::swap(d[j], d[j - 1]);
    }
  }
  std::u32string out;
  if (d.empty()) return out;
  out.reserve(d.size());
  out.push_back(d[0]);
  // out[starter] is the most recent starter written. lastClass is the class of the last code point
  // kept after it, 0 when none was kept, or 256 when the text begins with a mark and there is no
  // starter yet, which blocks every composition.
  std::size_t starter = 0;
  int lastClass = combiningClass(d[0]) == 0 ? 0 : 256;
  for (std::size_t i = 1; i < d.size(); ++i) {
    const char32_t c = d[i];
    const int cc = combiningClass(c);
    const std::optional<char32_t> composite =
        lastClass == 256 ? std::nullopt : compose(out[starter], c);
    // c composes with the starter when nothing was kept between them (lastClass 0) or the last
    // kept mark has a lower class than c; an equal or higher class blocks it. Continuing the
    // example: a + U+0323 gives 0x1EA1; U+0301 has no pair with 0x1EA1 in the table and is kept,
    // giving 0x1EA1 0x0301.
    if (composite && (lastClass < cc || lastClass == 0)) {
      out[starter] = *composite;
      // A mark that was absorbed leaves lastClass unchanged, so it does not block the marks after
      // it.
      continue;
    }
    // A class-0 code point becomes the new starter; out.size() is its index before the push.
    if (cc == 0) starter = out.size();
    lastClass = cc;
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Punycode (RFC 3492)

constexpr std::uint32_t kPunyBase = 36;
// The Punycode parameters base 36, tmin 1, tmax 26, skew 38, damp 700, initial bias 72 and initial
// n 0x80. kPunyMaxInt bounds every intermediate value to 32 bits.
constexpr std::uint32_t kPunyTMin = 1;
constexpr std::uint32_t kPunyTMax = 26;
constexpr std::uint32_t kPunySkew = 38;
constexpr std::uint32_t kPunyDamp = 700;
constexpr std::uint32_t kPunyInitialBias = 72;
constexpr std::uint32_t kPunyInitialN = 0x80;
constexpr std::uint32_t kPunyMaxInt = 0xFFFFFFFF;

std::uint32_t punyAdapt(std::uint32_t delta, std::uint32_t numPoints, bool firstTime) {
  // delta is scaled down hard (by damp) after the first encoded code point and by half after later
  // ones, then grown by delta / numPoints. Each loop divides by 35 and adds 36 to k until delta is
  // at most 455, and the last term adds 36 * delta / (delta + 38). Example: delta 124, numPoints
  // 1, first time: 124 / 700 = 0, so the bias becomes 0.
  delta = firstTime ? delta / kPunyDamp : delta / 2;
  delta += delta / numPoints;
  std::uint32_t k = 0;
  while (delta > ((kPunyBase - kPunyTMin) * kPunyTMax) / 2) {
    delta /= kPunyBase - kPunyTMin;
    k += kPunyBase;
  }
  return k + (kPunyBase - kPunyTMin + 1) * delta / (delta + kPunySkew);
}

std::uint32_t punyThreshold(std::uint32_t k, std::uint32_t bias) {
  // Clamps k - bias into [1, 26]. Example with bias 72: k = 36 or 72 gives 1, and k = 108 gives 26
  // because 108 is at least 72 + 26.
  if (k <= bias) return kPunyTMin;
  if (k >= bias + kPunyTMax) return kPunyTMax;
  return k - bias;
}

// 0-25 give 'a'-'z' and 26-35 give '0'-'9'; callers pass values below 36.
char punyDigit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<std::string> punycodeEncode(std::u32string_view input) {
  // Basic (ASCII) code points are copied first in input order, followed by '-' only if there were
  // any; the rest are encoded as deltas in increasing code-point order. Example: "ü" (0xFC) alone
  // gives delta (0xFC - 0x80) * 1 = 124. With bias 72 the digits are 1 + 123 % 35 = 19 ('t'), then
  // q = 3 gives 1 + 2 % 35 = 3 ('d'), then q = 0 is below t = 26 and gives 'a', so the output is
  // "tda".
  std::string out;
  std::size_t basic = 0;
  for (char32_t c : input) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  std::size_t handled = basic;
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kPunyInitialN;
  // delta is 64-bit so each product and increment can be compared with kPunyMaxInt before a 32-bit
  // value would wrap; exceeding it returns nullopt.
  std::uint64_t delta = 0;
  std::uint32_t bias = kPunyInitialBias;
  while (handled < input.size()) {
    // Finds the smallest code point not below n. One exists while handled < input.size(), because
    // every code point below n has already been handled.
    char32_t m = kEof;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    delta += static_cast<std::uint64_t>(m - n) * (handled + 1);
    if (delta > kPunyMaxInt) return std::nullopt;
    n = m;
    for (char32_t c : input) {
      // Every code point below n, already copied or encoded, moves the insertion position one
      // step.
      if (c < n && ++delta > kPunyMaxInt) return std::nullopt;
      if (c != n) continue;
      auto q = static_cast<std::uint32_t>(delta);
      // Variable-length integer: each step emits t + (q - t) mod (36 - t) and carries (q - t) /
      // (36 - t), stopping at the first value below the threshold, which is emitted as the last
      // digit.
      for (std::uint32_t k = kPunyBase;; k += kPunyBase) {
        const std::uint32_t t = punyThreshold(k, bias);
        if (q < t) break;
        out.push_back(punyDigit(t + (q - t) % (kPunyBase - t)));
        q = (q - t) / (kPunyBase - t);
      }
      out.push_back(punyDigit(q));
      // The bias adapts after each encoded code point; firstTime holds only for the first
      // non-basic code point, when handled still equals basic.
      bias = punyAdapt(static_cast<std::uint32_t>(delta), static_cast<std::uint32_t>(handled + 1),
                       handled == basic);
      delta = 0;
      ++handled;
    }
    // Moves past n so that the next round looks for code points strictly above it.
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycodeDecode(std::string_view input) {
  std::u32string out;
  std::size_t pos = 0;
  // Code points before the last '-' are basic and copied as they are. With no '-', or with the
  // only '-' as the first character, the whole input is read as digits, and a leading '-' then
  // fails as a non-digit.
  const std::size_t delimiter = input.rfind('-');
  if (delimiter != std::string_view::npos && delimiter > 0) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      const auto c = static_cast<unsigned char>(input[i]);
      // The basic part must be ASCII; any byte at or above 0x80 fails.
      if (c >= 0x80) return std::nullopt;
      out.push_back(c);
    }
    pos = delimiter + 1;
  }
  std::uint32_t n = kPunyInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kPunyInitialBias;
  // Each pass reads one variable-length integer into i, then splits i into an increase of n (i /
  // length) and an insertion position (i % length). Example: "tda" gives i = 19 + 3 * 35 = 124
  // with length 1, so n = 0x80 + 124 = 0xFC and "ü" is inserted at position 0.
  while (pos < input.size()) {
    const std::uint32_t oldI = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kPunyBase;; k += kPunyBase) {
      // Input that ends in the middle of an integer fails.
      if (pos >= input.size()) return std::nullopt;
      const auto ch = static_cast<unsigned char>(input[pos++]);
      std::uint32_t digit;
      // Digits are read case-insensitively, unlike punycodeDigit's output, which is always
      // lowercase.
      if (ch >= 'a' && ch <= 'z') {
        digit = ch - 'a';
      } else if (ch >= 'A' && ch <= 'Z') {
        digit = ch - 'A';
      } else if (ch >= '0' && ch <= '9') {
        digit = ch - '0' + 26;
      } else {
        return std::nullopt;
      }
      // Overflow is checked before i += digit * w, and before w is multiplied below, so neither
      // can wrap.
      if (digit > (kPunyMaxInt - i) / w) return std::nullopt;
      i += digit * w;
      const std::uint32_t t = punyThreshold(k, bias);
      if (digit < t) break;
      if (w > kPunyMaxInt / (kPunyBase - t)) return std::nullopt;
      w *= kPunyBase - t;
    }
    // length counts the code point about to be inserted.
    const auto length = static_cast<std::uint32_t>(out.size() + 1);
    bias = punyAdapt(i - oldI, length, oldI == 0);
    if (i / length > kPunyMaxInt - n) return std::nullopt;
    n += i / length;
    i %= length;
    // A decoded value must be non-basic and a Unicode scalar value: below 0x80, surrogates and
    // values above U+10FFFF fail.
    if (n < 0x80 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    // The next insertion starts one past the code point just inserted.
    ++i;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Domain to ASCII: UTS #46 ToASCII with CheckHyphens=false, CheckBidi=true,
// CheckJoiners=true, UseSTD3ASCIIRules=false, Transitional_Processing=false,
// VerifyDnsLength=false. Bidi and joiner rules never apply within the supported subset
// (it has no right-to-left letters, viramas or joiners).

bool startsWithXnDashes(std::u32string_view label) {
  // Compares with lowercase "xn" only; the text has been through mapDomain, which lowercases
  // ASCII, so "XN--" is caught too.
  return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// Validity criteria for a label that is already mapped and in NFC (or claims to be).
bool isValidLabel(std::u32string_view label) {
  // Empty labels pass, so "a..b" and a trailing dot survive; only an entirely empty result fails,
  // in domainToAscii.
  if (label.empty()) return true;
  // domainToAscii sends labels that start with "xn--" to its decode branch, so this check bites on
  // decoded labels, whose text must not itself start with "xn--".
  if (startsWithXnDashes(label)) return false;
  // A label may not begin with a combining mark.
  if (isCombiningMark(label[0])) return false;
  for (char32_t c : label) {
    if (!isValidInLabel(c)) return false;
  }
  return true;
}

// Maps and normalizes the whole domain once, then handles each '.'-separated label: "xn--" labels
// are decoded, checked and re-encoded; other labels are checked, then copied if all ASCII or
// Punycode-encoded with an "xn--" prefix. Example: "Bücher.Example" maps to "bücher.example";
// "bcher-" then gets delta 124 * 6 + 1 = 745, giving digits 'k', 'v', 'a', so the result is
// "xn--bcher-kva.example".
std::optional<std::string> domainToAscii(std::u32string_view domain) {
  std::u32string mapped;
  mapped.reserve(domain.size());
  if (!mapDomain(domain, mapped)) return std::nullopt;
  // NFC runs after mapping so that a precomposed letter and its decomposed spelling give the same
  // label, e.g. "u" + U+0308 becomes U+00FC.
  const std::u32string normalized = toNfc(mapped);

  std::string result;
  std::size_t start = 0;
  while (true) {
    std::size_t end = normalized.find(U'.', start);
    if (end == std::u32string::npos) end = normalized.size();
    // The view points into normalized, which lives until the function returns.
    const std::u32string_view label(normalized.data() + start, end - start);
    if (startsWithXnDashes(label)) {
      std::string ascii;
      // Every code point after the prefix must be ASCII to be handed to punycodeDecode as bytes.
      for (char32_t c : label.substr(4)) {
        if (c >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
      }
      const std::optional<std::u32string> decoded = punycodeDecode(ascii);
      // A decoded label fails if it is empty, if it is all ASCII (and so needed no encoding), if
      // it breaks the label rules, or if it is not already in NFC.
      if (!decoded || decoded->empty()) return std::nullopt;
      if (std::all_of(decoded->begin(), decoded->end(), [](char32_t c) { return c < 0x80; })) {
        return std::nullopt;
      }
      if (!isValidLabel(*decoded) || toNfc(*decoded) != *decoded) return std::nullopt;
      // Re-encoded rather than copied, so the emitted label is exactly what punycodeEncode
      // produces for the decoded text.
      const std::optional<std::string> encoded = punycodeEncode(*decoded);
      if (!encoded) return std::nullopt;
      result += "xn--";
      result += *encoded;
    } else {
      if (!isValidLabel(label)) return std::nullopt;
      if (std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; })) {
        result += narrowAscii(label);
      } else {
        const std::optional<std::string> encoded = punycodeEncode(label);
        if (!encoded) return std::nullopt;
        result += "xn--";
        result += *encoded;
      }
    }
    // Separators are kept, including around empty labels, so "a." stays "a.".
    if (end == normalized.size()) break;
    result.push_back('.');
    start = end + 1;
  }
  // An empty result fails, e.g. a host made only of ignored code points such as U+00AD.
  if (result.empty()) return std::nullopt;
  return result;
}

// ---------------------------------------------------------------------------------------
// Hosts

bool isForbiddenHostCodePoint(char32_t c) {
  // NUL is tested separately because the literal becomes a string view whose length stops at the
  // first NUL. The listed characters are tab, LF, CR, space, #, /, :, <, >, ?, @, [, backslash, ],
  // ^ and |.
  return c == 0 ||
         std::u32string_view(U"\t\n\r #/:<>?@[\\]^|").find(c) != std::u32string_view::npos;
}

bool isForbiddenDomainCodePoint(char32_t c) {
  // Adds all C0 controls, '%' and DEL. Example: "a%25b" percent-decodes to "a%b", passes mapping
  // as ASCII, and fails here in parseHost.
  return isForbiddenHostCodePoint(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Parses an IPv4 number; nullopt on failure. Values above 2^32 saturate, which keeps
// every comparison the IPv4 parser makes exact.
std::optional<std::uint64_t> parseIpv4Number(std::string_view input) {
  // An empty part fails. A "0x" or "0X" prefix selects hex, and a leading '0' on a part of two or
  // more characters selects octal: "0x7f" is 127, "017" is 15, "0" is decimal zero and "08" fails
  // since 8 is no octal digit. A bare "0x" parses as 0 because no digits remain to check.
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char ch : input) {
    const int digit = hexValue(static_cast<unsigned char>(ch));
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    // Once the value passes 2^40 it is held there. parseIpv4 only compares against 255 and limits
    // up to 2^32, so the saturated value gives the same answers, and the next multiply by at most
    // 16 stays far inside 64 bits.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

std::vector<std::string_view> splitOnDots(std::string_view s) {
  // Always returns at least one part: "a." gives {"a", ""} and "" gives {""}. The views point into
  // s.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool endsInANumber(std::string_view input) {
  std::vector<std::string_view> parts = splitOnDots(input);
  // A single trailing dot is ignored, so "1.2.3.4." checks "4"; "" and "." both give false.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // The last label counts as a number if it is all decimal digits or parses as an IPv4 number,
  // e.g. "foo.0x1f"; "example.com" does not, since 'c' is no decimal digit. parseHost then
  // requires the whole host to be IPv4, so "foo.0x1f" fails.
  if (!last.empty() &&
      std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return parseIpv4Number(last).has_value();
}

std::optional<std::uint32_t> parseIpv4(std::string_view input) {
  std::vector<std::string_view> parts = splitOnDots(input);
  // Only one trailing empty part is dropped; any other empty part fails in parseIpv4Number, e.g.
  // "1..2".
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const std::optional<std::uint64_t> n = parseIpv4Number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With a single part the shift is 32, which still fits in 64 bits, so "4294967295" is accepted
  // as 255.255.255.255.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serializeIpv4(std::uint32_t address) {
  std::string out;
  // Most significant byte first, each byte in decimal.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

std::optional<std::array<std::uint16_t, 8>> parseIpv6(std::u32string_view input) {
  // Reads up to eight 16-bit pieces of at most four hex digits. compress records the piece index
  // where "::" appeared, and at the end the pieces written after it move to the tail of the array,
  // leaving zeros in the gap. Example: "::1" sets compress to 1, writes 1 into piece 1, then swaps
  // it into piece 7, giving 0:0:0:0:0:0:0:1.
  std::array<std::uint16_t, 8> address{};
  int pieceIndex = 0;
  int compress = -1;
  std::size_t p = 0;
  // Reads past the end return kEof, so lookahead needs no bounds checks.
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : kEof; };
  // A leading ':' must begin "::"; ":1" fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++pieceIndex;
  }
  while (at(p) != kEof) {
    // A ninth piece fails. Since the ':' of "::" also advances pieceIndex, an address using "::"
    // can list at most seven pieces.
    if (pieceIndex == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" fails.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++pieceIndex;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits; a fifth leaves p on a hex digit, which is neither ':' nor the end,
    // so the address fails.
    while (length < 4 && isAsciiHexDigit(at(p))) {
      value = value * 0x10 + static_cast<unsigned>(hexValue(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= static_cast<std::size_t>(length);
      if (pieceIndex > 6) return std::nullopt;
      int numbersSeen = 0;
      while (at(p) != kEof) {
        int ipv4Piece = -1;
        if (numbersSeen > 0) {
          if (at(p) == '.' && numbersSeen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        // Each of the four numbers must start with a digit, so "1..2.3" and a trailing '.' fail.
        if (!isAsciiDigit(at(p))) return std::nullopt;
        while (isAsciiDigit(at(p))) {
          const int number = static_cast<int>(at(p) - '0');
          if (ipv4Piece == -1) {
            ipv4Piece = number;
          } else if (ipv4Piece == 0) {
            return std::nullopt;
          } else {
            ipv4Piece = ipv4Piece * 10 + number;
          }
          if (ipv4Piece > 255) return std::nullopt;
          ++p;
        }
        // The first number of each pair lands in the high byte and the second shifts it up, so 1
        // then 2 gives 0x0102.
        address[pieceIndex] = static_cast<std::uint16_t>(address[pieceIndex] * 0x100 + ipv4Piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
      }
      // Fewer than four numbers fail, e.g. "::1.2.3".
      if (numbersSeen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing ':' fails, e.g. "1:".
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[pieceIndex] = static_cast<std::uint16_t>(value);
    ++pieceIndex;
  }
  if (compress != -1) {
    // swaps counts the pieces written after compress; each is swapped into the highest free slot,
    // last piece first, and the zeros it leaves behind form the gap.
    int swaps = pieceIndex - compress;
    pieceIndex = 7;
    while (pieceIndex != 0 && swaps > 0) {
      std::swap(address[pieceIndex], address[compress + swaps - 1]);
      --pieceIndex;
      --swaps;
    }
  } else if (pieceIndex != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serializeIpv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of zero pieces, if longer than one piece, becomes "::".
  int compress = -1;
  // Starting bestLength at 1 means a lone zero piece is never compressed, and the strict > keeps
  // the first of equally long runs. Example: {1,0,0,2,0,0,0,3} compresses the run at piece 4 and
  // serializes as "[1:0:0:2::3]".
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > bestLength) {
      bestLength = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignoreZero = false;
  for (int i = 0; i < 8; ++i) {
    // ignoreZero skips the zeros after the compressed position, which are exactly the chosen run,
    // since that run ends at the next nonzero piece.
    if (ignoreZero && address[i] == 0) continue;
    ignoreZero = false;
    if (compress == i) {
      // A run at piece 0 needs "::"; otherwise the previous piece already wrote one ':'. The
      // all-zero address becomes "[::]".
      out += i == 0 ? "::" : ":";
      ignoreZero = true;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    // Lowercase hex without leading zeros; shift 0 always prints, so a zero piece shows as "0".
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

std::optional<std::string> parseOpaqueHost(std::u32string_view input) {
  std::string out;
  // Fails on a forbidden host code point; everything else is kept, with C0 controls, DEL and
  // non-ASCII percent-encoded as UTF-8, e.g. "é" becomes "%C3%A9". A literal '%' is left as is.
  for (char32_t c : input) {
    if (isForbiddenHostCodePoint(c)) return std::nullopt;
    appendEncoded(out, c, EncodeSet::C0Control);
  }
  return out;
}

// The host parser; returns the serialized host.
std::optional<std::string> parseHost(std::u32string_view input, bool isOpaque) {
  // Bracketed input is IPv6 and must end with ']'; the brackets are stripped for parseIpv6 and
  // written back by serializeIpv6. "[" alone fails.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parseIpv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serializeIpv6(*address);
  }
  // Non-special schemes get opaque hosts and skip domain processing entirely.
  if (isOpaque) return parseOpaqueHost(input);
  // Percent-decoding works on UTF-8 bytes, so the code points are encoded, decoded, then turned
  // back into code points; bytes that do not form UTF-8 become U+FFFD, which mapDomain rejects.
  // Example: "%41.com" becomes "A.com" and later "a.com".
  const std::u32string domain = decodeUtf8(percentDecode(encodeUtf8(input)));
  std::optional<std::string> ascii = domainToAscii(domain);
  if (!ascii) return std::nullopt;
  for (char c : *ascii) {
    if (isForbiddenDomainCodePoint(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (endsInANumber(*ascii)) {
    const std::optional<std::uint32_t> ipv4 = parseIpv4(*ascii);
    if (!ipv4) return std::nullopt;
    return serializeIpv4(*ipv4);
  }
  return ascii;
}

// ---------------------------------------------------------------------------------------
// URL parsing

bool isSpecialScheme(std::string_view scheme) {
  // Special schemes get authority slashes skipped, backslashes as separators and domain hosts.
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  // Only http, ws, https, wss and ftp have a default; for every other scheme a given port is kept.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Instantiated for the std::u32string host buffer and the std::string path buffer; the cast lets
// either element type reach isAsciiAlpha. Both "c:" and "c|" match.
template <typename Str>
bool isWindowsDriveLetter(const Str& s) {
  return s.size() == 2 && isAsciiAlpha(static_cast<char32_t>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool isNormalizedWindowsDriveLetter(std::string_view s) {
  // Only the ':' form, which is what a first file path segment holds after parseRecord rewrites
  // it.
  return isWindowsDriveLetter(s) && s[1] == ':';
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Folds ASCII letters only; other bytes must match exactly.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (asciiLower(x) != asciiLower(y)) return false;
  }
  return true;
}

bool isSingleDotSegment(std::string_view s) {
  // The path buffer is already percent-encoded but never encodes '.' or '%', so "." and "%2e" in
  // either case are the only spellings of a single dot.
  return s == "." || equalsIgnoringAsciiCase(s, "%2e");
}

bool isDoubleDotSegment(std::string_view s) {
  return s == ".." || equalsIgnoringAsciiCase(s, ".%2e") || equalsIgnoringAsciiCase(s, "%2e.") ||
         equalsIgnoringAsciiCase(s, "%2e%2e");
}

struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialized; nullopt = null host, "" = empty host
  std::optional<std::uint16_t> port;
  // Decides which of opaquePath and path is serialized; an opaque path is one string taken as is,
  // while path holds segments.
  bool hasOpaquePath = false;
  std::string opaquePath;
  // Segments are stored percent-encoded and without slashes; parseUrl joins them, each behind a
  // '/'.
  std::vector<std::string> path;
  // nullopt means absent and "" means present but empty; href keeps the '?' or '#' in the latter
  // case.
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool isSpecial() const { return isSpecialScheme(scheme); }

  void shortenPath() {
    if (scheme == "file" && path.size() == 1 && isNormalizedWindowsDriveLetter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }
};

enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// One pass over the code points, driven by state. A state steps back with --p so that the next
// iteration rereads the same code point in the new state; Authority can step back over its whole
// buffer. The iteration at the end reads kEof, and the loop only goes on past it when a state
// stepped back.
std::optional<UrlRecord> parseRecord(const std::u32string& input) {
  UrlRecord url;
  State state = State::SchemeStart;
  std::u32string buffer;
  // buffer holds raw code points for the scheme, authority, host, port, file host and query; the
  // path segment is instead encoded as it is read.
  std::string pathBuffer;  // the percent-encoded segment being read in the path state
  bool atSignSeen = false;
  bool insideBrackets = false;
  bool passwordTokenSeen = false;
  // Signed because p moves backward, and the rewinds must be able to go below a position without
  // wrapping.
  const auto size = static_cast<std::ptrdiff_t>(input.size());

  for (std::ptrdiff_t p = 0;; ++p) {
    const char32_t c = (p >= 0 && p < size) ? input[static_cast<std::size_t>(p)] : kEof;
    // Looks one code point ahead without moving p.
    const auto remainingStartsWith = [&](char32_t x) {
      return p + 1 < size && input[static_cast<std::size_t>(p + 1)] == x;
    };
    const bool special = url.isSpecial();
    // Marks the code points that end the authority, host and port; backslash counts only for
    // special schemes.
    const bool endsAuthority =
        c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\');

    switch (state) {
      case State::SchemeStart:
        if (!isAsciiAlpha(c)) return std::nullopt;  // no scheme, and there is no base URL
        buffer.push_back(asciiLower(c));
        state = State::Scheme;
        break;

      case State::Scheme:
        if (isAsciiAlphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(asciiLower(c));
        } else if (c == ':') {
          // The scheme was lowercased while buffered, so "HTTP:" gives "http".
          url.scheme = narrowAscii(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.isSpecial()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remainingStartsWith('/')) {
            state = State::PathOrAuthority;
            ++p;
          } else {
            // Everything up to '?' or '#' becomes the opaque path, as in "mailto:x".
            url.hasOpaquePath = true;
            state = State::OpaquePath;
          }
        } else {
          return std::nullopt;  // no scheme, and there is no base URL
        }
        break;

      case State::SpecialAuthoritySlashes:
        // Skips "//" when present; otherwise --p hands the current code point on, and the next
        // state skips any number of '/' or backslashes, so "http:example.com" also reaches the
        // authority.
        if (c == '/' && remainingStartsWith('/')) {
          ++p;
        } else {
          --p;
        }
        state = State::SpecialAuthorityIgnoreSlashes;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          if (atSignSeen) buffer.insert(0, U"%40");
          atSignSeen = true;
          for (char32_t cp : buffer) {
            if (cp == ':' && !passwordTokenSeen) {
              passwordTokenSeen = true;
              continue;
            }
            appendEncoded(passwordTokenSeen ? url.password : url.username, cp, EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (endsAuthority) {
          if (atSignSeen && buffer.empty()) return std::nullopt;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(c);
        }
        break;

      case State::Host:
        if (c == ':' && !insideBrackets) {
          if (buffer.empty()) return std::nullopt;
          url.host = parseHost(buffer, !special);
          if (!url.host) return std::nullopt;
          buffer.clear();
          state = State::Port;
        } else if (endsAuthority) {
          --p;
          if (special && buffer.empty()) return std::nullopt;
          url.host = parseHost(buffer, !special);
          if (!url.host) return std::nullopt;
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') insideBrackets = true;
          if (c == ']') insideBrackets = false;
          buffer.push_back(c);
        }
        break;

      case State::Port:
        if (isAsciiDigit(c)) {
          buffer.push_back(c);
        } else if (endsAuthority) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char32_t d : buffer) {
              port = port * 10 + (d - '0');
              if (port > 65535) return std::nullopt;
            }
            const auto value = static_cast<std::uint16_t>(port);
            url.port = value == defaultPort(url.scheme) ? std::nullopt
                                                        : std::optional<std::uint16_t>(value);
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::File:
        url.scheme = "file";
        // The host is set at once, so a file URL always has a host and its href always contains
        // "//".
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (isWindowsDriveLetter(buffer)) {
            // Kept as the first path segment rather than read as a host.
            pathBuffer = narrowAscii(buffer);
            buffer.clear();
            state = State::Path;
          } else if (buffer.empty()) {
            url.host = "";
            state = State::PathStart;
          } else {
            // File hosts always go through domain parsing, never opaque host parsing.
            std::optional<std::string> host = parseHost(buffer, false);
            if (!host) return std::nullopt;
            // "localhost" is replaced by the empty host.
            if (*host == "localhost") host->clear();
            url.host = std::move(host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::PathStart:
        // A special URL consumes one leading separator. A non-special one may start a query or
        // fragment with no path, and at the end leaves the path empty.
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          if (isDoubleDotSegment(pathBuffer)) {
            url.shortenPath();
            if (!slash) url.path.emplace_back();
          } else if (isSingleDotSegment(pathBuffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            if (url.scheme == "file" && url.path.empty() && isWindowsDriveLetter(pathBuffer)) {
              pathBuffer[1] = ':';
            }
            url.path.push_back(pathBuffer);
          }
          pathBuffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          // Code points are percent-encoded as they arrive, so the dot-segment tests above see
          // "%2e" spellings.
          appendEncoded(pathBuffer, c, EncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded so that the opaque
          // path never ends in a space.
          if (remainingStartsWith('?') || remainingStartsWith('#')) {
            url.opaquePath += "%20";
          } else {
            url.opaquePath.push_back(' ');
          }
        } else if (c != kEof) {
          // Only C0 controls, DEL and non-ASCII are encoded in an opaque path.
          appendEncoded(url.opaquePath, c, EncodeSet::C0Control);
        }
        break;

      case State::Query:
        // The raw query is buffered until '#' or the end, then encoded at once; special schemes
        // add the apostrophe to the set.
        if (c == '#' || c == kEof) {
          const EncodeSet set = special ? EncodeSet::SpecialQuery : EncodeSet::Query;
          for (char32_t cp : buffer) appendEncoded(*url.query, cp, set);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::Fragment:
        // Encoded as it arrives; the end adds nothing.
        if (c != kEof) appendEncoded(*url.fragment, c, EncodeSet::Fragment);
        break;
    }

    if (p >= size) break;
  }
  return url;
}

}  // namespace

std::optional<ParsedUrl> parseUrl(std::string_view utf8Input) {
  // Decodes, trims, parses into a UrlRecord, then builds the ParsedUrl components and the
  // serialized href from it.
  const std::u32string decoded = decodeUtf8(utf8Input);
  // Strip leading and trailing C0 controls and spaces; drop every tab and newline.
  std::size_t begin = 0;
  // Both ends lose every code point up to U+0020, that is C0 controls and space; tab, LF and CR
  // are then removed everywhere in between.
  std::size_t end = decoded.size();
  while (begin < end && decoded[begin] <= 0x20) ++begin;
  while (end > begin && decoded[end - 1] <= 0x20) --end;
  std::u32string input;
  input.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = decoded[i];
    if (c != 0x09 && c != 0x0A && c != 0x0D) input.push_back(c);
  }

  std::optional<UrlRecord> record = parseRecord(input);
  if (!record) return std::nullopt;
  UrlRecord& url = *record;

  ParsedUrl out;
  out.scheme = url.scheme;
  out.username = url.username;
  out.password = url.password;
  // A null host and an empty host both give an empty hostname; only href tells them apart.
  out.hostname = url.host.value_or(std::string());
  out.port = url.port;
  if (url.hasOpaquePath) {
    out.pathname = url.opaquePath;
  } else {
    for (const std::string& segment : url.path) {
      out.pathname.push_back('/');
      out.pathname += segment;
    }
  }
  if (url.query && !url.query->empty()) out.search = "?" + *url.query;
  if (url.fragment && !url.fragment->empty()) out.hash = "#" + *url.fragment;

  std::string& href = out.href;
  href = url.scheme;
  href.push_back(':');
  if (url.host) {
    href += "//";
    // Userinfo and port appear only when there is a host. The username is written whenever either
    // part is non-empty, and ':' only for a non-empty password.
    if (!url.username.empty() || !url.password.empty()) {
      href += url.username;
      if (!url.password.empty()) {
        href.push_back(':');
        href += url.password;
      }
      href.push_back('@');
    }
    href += *url.host;
    if (url.port) {
      href.push_back(':');
      href += std::to_string(*url.port);
    }
  } else if (!url.hasOpaquePath && url.path.size() > 1 && url.path[0].empty()) {
    href += "/.";
  }
  href += out.pathname;
  // Present but empty queries and fragments still get their '?' or '#'.
  if (url.query) {
    href.push_back('?');
    href += *url.query;
  }
  if (url.fragment) {
    href.push_back('#');
    href += *url.fragment;
  }
  return out;
}

}  // namespace kestrel::text
