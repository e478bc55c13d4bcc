// Web link parsing: the URL Standard's basic URL parser (without a base URL) and its
// serializer. Used to validate and normalise links found in game text before they are
// shown or opened; for http and https input `href` is what a browser's
// `new URL(input).href` gives.
//
// Supported: every scheme. The special schemes (http, https, ws, wss, ftp, file) get
// hierarchical parsing with host parsing, default-port removal and dot-segment removal;
// other schemes are parsed the standard way too (opaque paths such as "mailto:x@y",
// opaque hosts such as "sc://host/"). Relative references always fail, as there is no
// base URL.
//
// International domain names: ASCII labels, Punycode "xn--" labels and labels made of a
// subset of Unicode are supported. The subset is Latin (Latin-1 Supplement, Extended-A,
// Extended-B and Extended Additional), Greek and Coptic, Cyrillic (with Supplement),
// the combining diacritical marks U+0300-U+036F, full-width ASCII, the ideographic full
// stops and the default-ignorable code points U+00AD, U+034F, U+200B, U+2060,
// U+FE00-U+FE0F and U+FEFF, with the UTS #46 mapping (case folding, compatibility
// mapping), NFC composition and Punycode encoding. A host holding any other non-ASCII
// code point (e.g. CJK, Arabic, Hebrew, symbols, emoji) makes the parse fail, so such a
// link is rejected rather than normalised wrongly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::text {

// The components of a parsed URL, all ASCII. The string members have the values of the
// same-named `URL` object properties in a browser, except that `scheme` carries no ':'.
struct ParsedUrl {
  std::string href;      // the serialized URL
  std::string scheme;    // lower-case, e.g. "https"
  std::string username;  // percent-encoded; empty if none
  std::string password;  // percent-encoded; empty if none
  std::string hostname;  // "example.com", "xn--bcher-kva.de", "127.0.0.1", "[::1]"; empty if
                         // the URL has no host or an empty host (URL.hostname, not URL.host)
  std::optional<std::uint16_t> port;  // absent when not given or equal to the default port
  std::string pathname;  // "/a/b", or the opaque path ("x@y" for "mailto:x@y")
  std::string search;    // "?" followed by the query, or empty if the query is empty/absent
  std::string hash;      // "#" followed by the fragment, or empty if it is empty/absent

  bool hasCredentials() const { return !username.empty() || !password.empty(); }
};

// Parses an absolute URL given as UTF-8 (invalid sequences count as U+FFFD).
// Returns nullopt where the URL Standard's parser returns failure, and also for hosts
// outside the supported set of international domain names described above.
std::optional<ParsedUrl> parseUrl(std::string_view utf8Input);

}  // namespace kestrel::text
