// "#<who>" targeting between character windows: which windows a word names, and the
// command a request of the target's profiles makes of the asked text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::automation {

// A logged-in character window that a "#<who>" word can reach.
struct WindowDescriptor {
  std::string sessionId;
  std::string characterName;
  std::string className;

  bool operator==(const WindowDescriptor&) const = default;
};

// The class a "#" word abbreviates ("cl" -> "cleric", "mu" -> "magic user"), or the word
// itself when it is no abbreviation. The word is expected in lower case.
std::string_view expandClassAbbreviation(std::string_view lowerWord);

// The windows named by who, from the candidates in window order: none for an empty
// word, every window for "all", else at most one: the character of that name, then the
// first of that class (or whose class begins with the word, for 3 letters or more),
// then the first character whose name begins with the word. Case is ignored throughout.
std::vector<WindowDescriptor> matchWindows(std::string_view who, const std::vector<WindowDescriptor>& candidates);

// The command that asking `text` of a character produces, given the request lists of
// its active profiles in lookup order (each a Json list of {name, command}; anything
// else is skipped). When the first word names no request, or the request just sends
// that word, the text is returned unchanged. Otherwise the request's command with $who
// (the remaining words, or the asker when there are none), $me (the asker) and $1-$9
// (the remaining words; $0 and missing ones empty) filled in, trimmed.
std::string expandRequest(std::string_view text, const std::vector<const Json*>& requestLists,
                          std::string_view askerName);
std::string expandRequest(std::string_view text, const Json& requests, std::string_view askerName);

}  // namespace kestrel::automation
