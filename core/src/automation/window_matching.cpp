/*
 * Decides which character windows a word addresses, and expands request shortcuts typed as a word
 * plus arguments. matchWindows returns every candidate for "all" and otherwise at most one, trying
 * an exact character name, then a class after abbreviation expansion, then a name prefix.
 * expandRequest splits text into words and looks the first word up in request lists. It then fills
 * the command's $who, $me and $<digit> placeholders from the remaining words.
 */
#include "kestrel/automation/window_matching.h"

#include <algorithm>

#include "text_scan.h"

namespace kestrel::automation {

namespace {

struct Abbreviation {
  std::string_view word;
  std::string_view className;
};

// clang-format off
constexpr Abbreviation kAbbreviations[] = {
    {"mu", "magic user"}, {"mage", "magic user"}, {"cl", "cleric"}, {"th", "thief"}, {"war", "warrior"},
    {"pal", "paladin"}, {"apal", "antipaladin"}, {"ap", "antipaladin"}, {"anti", "antipaladin"},
    {"nin", "ninja"}, {"mk", "monk"}, {"dr", "druid"}, {"dru", "druid"}, {"ran", "druid"}, {"ranger", "druid"},
};
// clang-format on

// Class names compare in lower case without white space, "mage" being "magicuser".
std::string normaliseClass(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (!scan::isSpace(c)) out += scan::lower(c);
  }
  // Catches "Mage" written in a window's class name, which expandClassAbbreviation never sees.
  return out == "mage" ? "magicuser" : out;
}

std::vector<WindowDescriptor> firstWhere(const std::vector<WindowDescriptor>& candidates, auto predicate) {
  const auto found = std::find_if(candidates.begin(), candidates.end(), predicate);
  if (found == candidates.end()) return {};
  // Returns at most one window, the first in candidate order.
  return {*found};
}

std::vector<WindowDescriptor> classMatch(std::string_view who, const std::vector<WindowDescriptor>& candidates) {
  const std::string wanted = normaliseClass(expandClassAbbreviation(who));
  if (wanted.empty()) return {};
  auto exact = firstWhere(candidates, [&](const WindowDescriptor& w) { return normaliseClass(w.className) == wanted; });
  // A prefix such as "pri" is tried only when exact matching fails and the word has three or more
  // characters. Shorter words must match exactly.
  if (!exact.empty() || wanted.size() < 3) return exact;
  return firstWhere(candidates,
                    [&](const WindowDescriptor& w) { return normaliseClass(w.className).starts_with(wanted); });
}

// ---- requests ----

// The first request whose name is the word, or null.
const Json* findRequest(std::string_view word, const std::vector<const Json*>& requestLists) {
  // Lists are searched in order, so a request in an earlier list shadows a same-named one later.
  // Null and non-list entries are skipped.
  for (const Json* list : requestLists) {
    if (!list || !list->is_array()) continue;
    for (const Json& request : *list) {
      const std::string name = stringField(request, "name");
      if (!name.empty() && scan::equalsIgnoringCase(name, word)) return &request;
    }
  }
  return nullptr;
}

std::string joinWords(const std::vector<std::string_view>& words) {
  std::string out;
  for (std::string_view word : words) {
    if (!out.empty()) out += ' ';
    out.append(word);
  }
  return out;
}

// Fills $who, $me and $<digit> in one pass, so text put in is never read again.
std::string fillRequest(std::string_view command, const std::vector<std::string_view>& words,
                        std::string_view askerName) {
  const std::string who = words.empty() ? std::string(askerName) : joinWords(words);
  std::string out;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const std::string_view rest = command.substr(i);
    // $who must end at a non-word character, so a longer placeholder is not cut. It takes all
    // remaining words joined by spaces, or the asker's name when none remain.
    if (rest.starts_with("$who") && (rest.size() == 4 || !scan::isWordChar(rest[4]))) {
      out += who;
      i += 3;
    } else if (rest.starts_with("$me")) {
      out.append(askerName);
      i += 2;
    } else if (rest.size() > 1 && rest[0] == '$' && scan::isDigit(rest[1])) {
      const auto index = static_cast<std::size_t>(rest[1] - '0');
      // $1 is the first word after the request name. $0 and numbers past the last word are
      // dropped.
      if (index >= 1 && index <= words.size()) out.append(words[index - 1]);
      i += 1;
    } else {
      out += command[i];
    }
  }
  return std::string(scan::trim(out));
}

}  // namespace

// Expects a lower-case word. An unlisted word comes back unchanged, so callers then compare it as
// a class name itself.
std::string_view expandClassAbbreviation(std::string_view lowerWord) {
  for (const Abbreviation& abbreviation : kAbbreviations) {
    if (abbreviation.word == lowerWord) return abbreviation.className;
  }
  return lowerWord;
}

std::vector<WindowDescriptor> matchWindows(std::string_view who, const std::vector<WindowDescriptor>& candidates) {
  const std::string word = scan::toLower(who);
  if (word.empty()) return {};
  if (word == "all") return candidates;
  auto named = firstWhere(candidates,
                          [&](const WindowDescriptor& w) { return scan::equalsIgnoringCase(w.characterName, word); });
  if (!named.empty()) return named;
  auto ofClass = classMatch(word, candidates);
  if (!ofClass.empty()) return ofClass;
  return firstWhere(candidates,
                    [&](const WindowDescriptor& w) { return scan::startsWithIgnoringCase(w.characterName, word); });
}

std::string expandRequest(std::string_view text, const std::vector<const Json*>& requestLists,
                          std::string_view askerName) {
  std::vector<std::string_view> words;
  for (std::size_t i = scan::skipSpaces(text, 0); i < text.size(); i = scan::skipSpaces(text, i)) {
    const std::size_t end = scan::nextSpace(text, i);
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  if (words.empty()) return std::string(text);
  const std::string_view first = words.front();
  const Json* request = findRequest(first, requestLists);
  // An unknown first word leaves the text exactly as typed.
  const std::string command = request ? stringField(*request, "command") : std::string();
  // A request that only sends its own name changes nothing ("#all stand").
  if (!request || scan::equalsIgnoringCase(scan::trim(command), first)) return std::string(text);
  words.erase(words.begin());
  // With a request "heal" whose command is "cast heal $who", the text "heal ari" becomes "cast
  // heal ari". "heal" alone uses the asker's name.
  return fillRequest(command, words, askerName);
}

std::string expandRequest(std::string_view text, const Json& requests, std::string_view askerName) {
  // Wraps a single request list for the overload that searches several.
  return expandRequest(text, std::vector<const Json*>{&requests}, askerName);
}

}  // namespace kestrel::automation
