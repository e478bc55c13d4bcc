/*
 * Decides whether text typed by a builder opens an editor. The first word is lower-cased and
 * matched against the editor commands, and the trimmed rest must fit that command's argument form,
 * or no editor opens. The argument is passed on in its typed case, except for the fixed words
 * "new" and "all".
 */
#include "kestrel/session/build_mode.h"

#include <algorithm>
#include <vector>

#include "kestrel/session/command_text.h"

namespace kestrel::session {

namespace {

constexpr std::int64_t kPlayerEditorLevel = 40;
constexpr std::size_t kMaxNameLength = 20;

bool isNumber(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isName(std::string_view word) {
  return !word.empty() && word.size() <= kMaxNameLength &&
         std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The command word and the trimmed rest of the text.
std::pair<std::string, std::string_view> commandAndRest(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !isBlank(text[end])) ++end;
  // Example: "ZEdit   12" gives {"zedit", "12"}; only the command is lower-cased.
  return {lowerAscii(text.substr(0, end)), trimText(text.substr(end))};
}

}  // namespace

std::optional<EditorOpening> buildModeEditor(std::string_view text, std::optional<std::int64_t> level,
                                             bool builder) {
  // Non-builders never get an editor, whatever they type.
  if (!builder) return std::nullopt;
  const auto [command, rest] = commandAndRest(trimText(text));
  const std::optional<std::string> argument = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
  const std::string lowered = lowerAscii(rest);

  if (command == "set") {
    // Player editing needs a known level of at least 40 and a name of 1 to 20 ASCII letters; a
    // missing level refuses.
    if (level && *level >= kPlayerEditorLevel && isName(rest)) return EditorOpening{"player", argument};
    return std::nullopt;
  }
  if (command == "hedit") return EditorOpening{"help", argument};
  if (command == "trigedit") {
    // An empty rest opens the editor with no argument, while any non-digit argument such as "-5"
    // refuses.
    if (rest.empty() || isNumber(rest)) return EditorOpening{"script", argument};
    return std::nullopt;
  }
  if (command == "assedit") {
    // "new" is matched in any case and passed on in lower case.
    if (lowered == "new") return EditorOpening{"assembly", "new"};
    if (rest.empty() || isNumber(rest)) return EditorOpening{"assembly", argument};
    return std::nullopt;
  }
  if (command == "zedit") {
    if (lowered == "all") return EditorOpening{"zone", "all"};
    if (rest.empty() || isNumber(rest)) return EditorOpening{"zone", argument};
    return std::nullopt;
  }
  static const std::pair<std::string_view, std::string_view> kPrototypeEditors[] = {
      {"redit", "room"}, {"medit", "mobile"}, {"oedit", "object"}};
  for (const auto& [name, editor] : kPrototypeEditors) {
    if (command == name && (rest.empty() || isNumber(rest))) return EditorOpening{std::string(editor), argument};
  }
  return std::nullopt;
}

}  // namespace kestrel::session
