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
// Deliberate differences from Node.js 20 (whose parser predates 2025 changes to the URL
// Standard): "^" in a path is percent-encoded (as Chrome and Firefox do); in an opaque
// path a space right before "?" or "#" becomes "%20"; and a non-special URL whose path
// ends in ".." keeps a "/" ("sc://h/a/.." gives "sc://h/"), as the Standard says.
//
// International domain names: a domain goes through UTS #46 processing (mapping, NFC,
// Punycode per RFC 3492, validity checks) as the URL Standard's "domain to ASCII" asks,
// for ASCII, for "xn--" labels and for this subset of Unicode:
//   U+00A0-U+024F  Latin-1 Supplement, Latin Extended-A and -B
//   U+0250-U+02FF  IPA Extensions, Spacing Modifier Letters
//   U+0300-U+036F  Combining Diacritical Marks
//   U+0370-U+052F  Greek and Coptic, Cyrillic, Cyrillic Supplement
//   U+1E00-U+1FFF  Latin Extended Additional (Vietnamese), Greek Extended
//   U+2010-U+205E  General Punctuation (dashes, quotes, primes, ...)
//   U+2126, U+212A, U+212B (Ohm, Kelvin, Angstrom signs), U+FB00-U+FB06 (ligatures)
//   U+FF01-U+FF5E  full-width ASCII; U+3002, U+FF0E, U+FF61 (full stops)
//   U+00AD, U+034F, U+200B, U+2060, U+FE00-U+FE0F, U+FEFF (removed)
// Upper case maps to lower case, compatibility forms to their plain forms, U+00DF (ß)
// and U+03C2 (ς) are kept, U+1E9E (ẞ) maps to "ss". A host holding any other non-ASCII
// code point (CJK, Arabic, Hebrew, emoji, ...), including inside an "xn--" label, makes
// the parse fail: such a link is rejected rather than normalised wrongly. "xn--" labels
// that decode to nothing or to ASCII only (e.g. "xn--abc-") fail, as current UTS #46
// requires.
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
  std::string pathname;               // "/a/b", or the opaque path ("x@y" for "mailto:x@y")
  std::string search;  // "?" followed by the query, or empty if the query is empty/absent
  std::string hash;    // "#" followed by the fragment, or empty if it is empty/absent

  bool hasCredentials() const { return !username.empty() || !password.empty(); }
};

// Parses an absolute URL given as UTF-8 (invalid sequences count as U+FFFD).
// Returns nullopt where the URL Standard's parser returns failure, and also for hosts
// outside the supported set of international domain names described above.
std::optional<ParsedUrl> parseUrl(std::string_view utf8Input);

}  // namespace kestrel::text
