// Pure text rules of the command pipeline: splitting typed text into commands,
// "#wait" pauses, masking of password commands and the few commands the pipeline
// handles in its own way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::session {

// The longest pause a "#wait" may ask for.
inline constexpr std::uint32_t kMaxWaitMs = 60000;

// Removes ASCII white space at both ends.
std::string_view trimText(std::string_view text);

// Splits at LF, dropping the CR of a CR LF; a text without LF is one line.
std::vector<std::string> splitLines(std::string_view text);

// Splits one line at the separator. Without a separator in the text (or with an
// empty separator) the text comes back unchanged, untrimmed. Otherwise a doubled
// separator stands for itself, pieces are trimmed and empty ones dropped, and when
// none remain the result is one empty command.
std::vector<std::string> splitAtSeparator(std::string_view text, std::string_view separator);

// splitLines, then splitAtSeparator on every line.
std::vector<std::string> splitCommands(std::string_view text, std::string_view separator);

// The pause of a "#wait <n>[ms|s]" command in milliseconds (rounded, at most
// kMaxWaitMs), or nothing when the command is not a wait.
std::optional<std::uint32_t> waitMilliseconds(std::string_view command);

// Whether the command carries a password: "account create|join ..." or
// "set <who> passwd ..." with at least four words (prefixes allowed).
bool isMaskedCommand(std::string_view command);
// The command as it may be shown: masked commands keep their leading white space
// and first three words, followed by " [hidden]"; others are unchanged.
std::string maskCommand(std::string_view command);
// Whether any command of the text (split at lines and the separator) is masked.
bool containsMaskedCommand(std::string_view text, std::string_view separator);

// Whether the text defines a speed-walk alias ("alias <name> n*e*open north") that
// must stay one command although "*" is the separator.
bool isSpeedWalkAlias(std::string_view text);

// "l", "lo", "loo" or "look" in any case, surrounding white space allowed.
bool isLookCommand(std::string_view text);

// ASCII lower case.
std::string lowerAscii(std::string_view text);

}  // namespace kestrel::session
