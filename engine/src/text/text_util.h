// Text helpers: byte decoding, input clean-up, case folding and word wrapping.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::engine::text {

// Decodes bytes as UTF-8; every byte that does not start a complete, valid
// sequence (no overlong forms, no surrogates, nothing above U+10FFFF) stands
// for the Latin-1 character of the same number. The result is valid UTF-8.
std::string decodeUtf8OrLatin1(std::string_view bytes);

// Turns one line of player input (any bytes) into clean UTF-8: decoded as
// above, control characters removed (a tab becomes a space), outer white
// space trimmed.
std::string cleanInputLine(std::string_view bytes);

// Removes ANSI escape characters and other control characters from text that
// a player wrote, so it cannot carry colour codes or terminal commands to
// others. Input must be valid UTF-8.
std::string stripControls(std::string_view utf8);

std::string toLower(std::string_view s);
std::string trim(std::string_view s);

// Splits at runs of spaces.
std::vector<std::string> splitWords(std::string_view s);

// First word (lower case) and the rest with leading spaces removed.
std::pair<std::string, std::string> splitCommand(std::string_view line);

// Upper-cases the first byte when it is an ASCII letter.
std::string capitalize(std::string_view s);

// True when `word` is a non-empty prefix of `full` (ASCII, case-insensitive).
bool isPrefixOf(std::string_view word, std::string_view full);

// Number of code points in valid UTF-8.
std::size_t displayWidth(std::string_view utf8);

// Wraps text into lines of at most `width` code points (longer words stay
// whole). A "\n" in the text starts a new paragraph. Every line of the result
// ends with "\r\n".
std::string wrap(std::string_view text, std::size_t width);

}  // namespace kestrel::engine::text
