/*
 * Checks link targets found in text. validateLink first screens the raw URI for forbidden
 * characters and length. It then accepts either a help link, whose percent-decoded topic must be a
 * short plain phrase, or an http or https address, which parseUrl normalises and which must have a
 * host and no credentials. percentDecode also requires the decoded bytes to be strict UTF-8.
 * Anything else yields nullopt.
 */
#include "kestrel/text/link.h"

#include "kestrel/text/web_url.h"

namespace kestrel::text {

namespace {

// Returns -1 for any non-hex character, so percentDecode can reject the escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) { ++i; continue; }
    // Lead bytes C0, C1 and F5 and above are rejected outright. lo and hi narrow only the second
    // byte: after E0 it must be A0 to BF, so E0 80 80 (an overlong U+0000) fails, and after F4 it
    // must be 80 to 8F, so nothing past U+10FFFF passes.
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
    else return false;
    // A sequence cut off by the end of the text is invalid.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
    }
    i += len;
  }
  return true;
}

// Characters a link may never hold: C0 and C1 controls, space, DEL and backslash.
// Also checks the length in characters.
bool acceptableCharacters(std::string_view uri) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const auto b = static_cast<unsigned char>(uri[i]);
    if (b < 0x20 || b == ' ' || b == 0x7F || b == '\\') return false;
    // C1 controls arrive UTF-8 encoded as C2 80 through C2 9F, so they are caught by the lead byte
    // together with the byte after it.
    if (b == 0xC2 && i + 1 < uri.size()) {
      const auto next = static_cast<unsigned char>(uri[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;  // U+0080-U+009F
    }
    // Counts one character per byte that is not a continuation byte, e.g. "é" (C3 A9) counts once.
    if ((b & 0xC0) != 0x80) ++chars;
  }
  return chars <= kMaxLinkLength;
}

// Only text is folded to lower case, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::optional<std::string> helpTopic(std::string_view encoded) {
  auto topic = percentDecode(encoded);
  if (!topic || topic->empty() || topic->size() > kMaxHelpTopicLength) return std::nullopt;
  // For example, "two words" and "it's-on" pass, while " x" fails on its first character and "x "
  // on its last; "a_b" fails in the loop below.
  if (!isAsciiLetterOrDigit(topic->front()) || topic->back() == ' ') return std::nullopt;
  for (char c : *topic) {
    if (!isAsciiLetterOrDigit(c) && c != ' ' && c != '\'' && c != '-') return std::nullopt;
  }
  return topic;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Rejects a '%' without two bytes after it, e.g. "%4" at the end of the text.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!validUtf8(out)) return std::nullopt;
  return out;
}

std::optional<std::string> normaliseWebAddress(std::string_view uri) {
  auto url = parseUrl(uri);
  if (!url || url->hostname.empty() || url->hasCredentials()) return std::nullopt;
  if (url->scheme != "http" && url->scheme != "https") return std::nullopt;
  // The normalised href, not the input, becomes the link's value.
  return std::move(url->href);
}

std::optional<Hyperlink> validateLink(std::string_view uri) {
  if (uri.empty() || !acceptableCharacters(uri)) return std::nullopt;
  // The help prefix is compared case-sensitively, unlike the web schemes below.
  if (uri.substr(0, kHelpLinkPrefix.size()) == kHelpLinkPrefix) {
    auto topic = helpTopic(uri.substr(kHelpLinkPrefix.size()));
    if (!topic) return std::nullopt;
    return Hyperlink{Hyperlink::Kind::Help, std::move(*topic)};
  }
  if (startsWithNoCase(uri, "http://") || startsWithNoCase(uri, "https://")) {
    auto href = normaliseWebAddress(uri);
    if (!href) return std::nullopt;
    return Hyperlink{Hyperlink::Kind::Web, std::move(*href)};
  }
  return std::nullopt;
}

}  // namespace kestrel::text
