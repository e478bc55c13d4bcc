// Hyperlink targets found in game text (OSC 8 links, addresses in plain text): which
// are allowed, and in what form they are kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrel/text/line.h"

namespace kestrel::text {

inline constexpr std::string_view kHelpLinkPrefix = "kestrelmoor://help/";
inline constexpr std::size_t kMaxLinkLength = 2048;  // characters
inline constexpr std::size_t kMaxHelpTopicLength = 80;

// A help link ("kestrelmoor://help/" + percent-encoded topic) or an http(s) address
// with a host and without credentials, normalised. Nothing for anything else: empty,
// longer than 2048 characters, holding a control character, space, DEL or backslash,
// or a help topic that is not 1-80 letters, digits, spaces, apostrophes and hyphens
// beginning with a letter or digit and not ending in a space.
std::optional<Hyperlink> validateLink(std::string_view uri);

// The normalised form of an http(s) address as the URL parser serialises it, or
// nothing when it does not parse, has no host or carries a user name or password.
// Does not apply the checks of validateLink.
std::optional<std::string> normaliseWebAddress(std::string_view uri);

// Decodes %XX escapes; nothing when a "%" is not followed by two hex digits or the
// decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace kestrel::text
