/*
 * Recognises the client's own commands in typed text (#wait with a duration, #script and
 * #autogroup, each with an optional leading "#<who>", and a bare "#<who> text" request), splits
 * command lists, and expands aliases. collectAliases flattens several profiles' aliases into
 * AliasRef entries, leaving out blank words and paused groups, and expandAliases hands them to an
 * Expansion. Expansion recurses through alias bodies, filling %1 to %9 and %* arguments and then
 * variables. One step counter and one chain of alias words are shared across the whole call, and
 * any failure empties the result and reports one message.
 */
#include "kestrel/automation/alias_expander.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "text_scan.h"

namespace kestrel::automation {

namespace {

using scan::isSpace;

// Only spaces and tabs count, so a run of blanks never swallows a line break.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(std::string_view text, std::size_t from) {
  while (from < text.size() && isBlank(text[from])) ++from;
  return from;
}

bool hasLineBreak(std::string_view text) { return std::any_of(text.begin(), text.end(), scan::isLineBreak); }

// "#<who>" followed by spaces or tabs at the start of a client command: the who and
// where the rest starts, or nothing.
std::optional<std::pair<std::string, std::size_t>> leadingWho(std::string_view text) {
  if (text.size() < 2 || text[0] != '#' || !scan::isLetter(text[1])) return std::nullopt;
  std::size_t end = 2;
  while (end < text.size() && (scan::isWordChar(text[end]) || text[end] == '-')) ++end;
  const std::size_t rest = skipBlanks(text, end);
  // At least one blank must follow the who, so a bare "#ann" or "#ann;look" yields nothing.
  if (rest == end) return std::nullopt;
  // The name drops the '#'. For "#ann  #script go" this gives ("ann", 6), the index of the second
  // '#'.
  return std::make_pair(std::string(text.substr(1, end - 1)), rest);
}

// The free text that ends a client command: after at least one space or tab, up to the
// end, on one line. When only blanks follow, the last of them is the text (as a
// backtracking regular expression reads "[ \t]+(.+)$").
std::optional<std::string> trailingText(std::string_view text) {
  const std::size_t start = skipBlanks(text, 0);
  if (start == 0) return std::nullopt;
  // When the blanks run to the end, start equals the size and the view falls back one character to
  // the last blank, so " \t" yields "\t".
  const std::string_view rest = start < text.size() ? text.substr(start) : text.substr(start - 1);
  // A line break anywhere after the blanks rejects the whole command.
  if (hasLineBreak(rest)) return std::nullopt;
  return std::string(rest);
}

// "#script[ <name>[ <arguments>]]" without the leading who.
std::optional<ScriptCommand> scriptBody(std::string_view text) {
  constexpr std::string_view kKeyword = "#script";
  if (!scan::startsWithIgnoringCase(text, kKeyword)) return std::nullopt;
  const std::string_view rest = text.substr(kKeyword.size());
  ScriptCommand command;
  if (rest.empty()) return command;
  const std::size_t nameStart = skipBlanks(rest, 0);
  const std::size_t nameEnd = scan::nextSpace(rest, nameStart);
  // nameStart == 0 means the keyword runs straight into other text ("#scripted"). An empty name
  // means only blanks followed.
  if (nameStart == 0 || nameEnd == nameStart) return std::nullopt;
  command.name = std::string(rest.substr(nameStart, nameEnd - nameStart));
  if (nameEnd == rest.size()) return command;
  // Everything after the name must be blank-led, single-line text, so "#script heal\nx" fails as a
  // whole.
  auto arguments = trailingText(rest.substr(nameEnd));
  if (!arguments) return std::nullopt;
  command.arguments = std::move(*arguments);
  return command;
}

// "#autogroup[ <group>]" without the leading who.
std::optional<AutogroupCommand> autogroupBody(std::string_view text) {
  constexpr std::string_view kKeyword = "#autogroup";
  if (!scan::startsWithIgnoringCase(text, kKeyword)) return std::nullopt;
  const std::string_view rest = text.substr(kKeyword.size());
  AutogroupCommand command;
  // With nothing after the keyword the group stays empty, while "#autogroup  " yields the group "
  // " through trailingText.
  if (rest.empty()) return command;
  auto group = trailingText(rest);
  if (!group) return std::nullopt;
  command.group = std::move(*group);
  return command;
}

// Tries the command with a leading "#<who>" first, then without one, as the optional
// group of a regular expression would.
template <typename Command, typename Body>
std::optional<Command> withOptionalWho(std::string_view text, Body body) {
  if (const auto who = leadingWho(text)) {
    // If the who parses but the rest is no body, the whole text is tried again without a who. For
    // "#script go", leadingWho takes "script" as the who and "go" fails as a body, so the retry
    // parses name "go" with no who.
    if (auto command = body(text.substr(who->second))) {
      command->who = who->first;
      return command;
    }
  }
  return body(text);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = scan::skipSpaces(text, 0); i < text.size(); i = scan::skipSpaces(text, i)) {
    const std::size_t end = scan::nextSpace(text, i);
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

bool isGroupPaused(const Json& alias, const Json* pausedGroups) {
  if (!pausedGroups || !pausedGroups->is_array()) return false;
  const std::string_view group = scan::trim(stringField(alias, "group"));
  if (group.empty()) return false;
  return std::any_of(pausedGroups->begin(), pausedGroups->end(), [&](const Json& paused) {
    // The trimmed group must equal a string entry exactly, case included. Entries that are not
    // strings are ignored, and a blank group is never paused.
    return paused.is_string() && paused.get_ref<const std::string&>() == group;
  });
}

// One expansion of a typed command, with the step counter it shares throughout.
class Expansion {
 public:
  // All three are held by reference, so the aliases, reader and report must outlive the expansion.
  // A missing reader makes every variable read as absent.
  Expansion(const std::vector<AliasRef>& aliases, const VariableReader& reader, const ExpansionReport& report)
      : aliases_(aliases), reader_(reader), report_(report) {
    // Values put into commands must not break them into lines.
    safeReader_ = [&reader](std::string_view name) -> std::optional<std::string> {
      auto value = reader ? reader(name) : std::nullopt;
      if (value) return makeSafe(*value, std::nullopt);
      return value;
    };
  }

  bool expand(std::string_view command) {
    // steps_ counts every call, alias or not, across the whole expansion, and chain_ measures
    // nesting depth, so both wide and deep bodies are cut off.
    if (++steps_ > kMaxExpansionSteps || chain_.size() > kMaxAliasChain) {
      return fail("That alias expands into too many steps.");
    }
    const std::string_view trimmed = scan::trim(command);
    const std::size_t wordEnd = scan::nextSpace(trimmed, 0);
    const std::string_view candidate = trimmed.substr(0, wordEnd);
    const AliasRef* alias = find(candidate);
    if (!alias) {
      results_.emplace_back(command);
      return true;
    }
    // A word already being expanded, in any case, would recurse forever. The message lists the
    // chain, e.g. "Alias loop: a → b → a".
    if (inChain(candidate)) return fail(loopMessage(candidate));
    // For "hit  rat big" the argument string is "rat big" and the words are "rat" and "big".
    const std::string_view argumentString = scan::trim(trimmed.substr(wordEnd));
    return expandAlias(*alias, candidate, words(argumentString), argumentString);
  }

  std::vector<std::string> take() { return std::move(results_); }

 private:
  bool expandAlias(const AliasRef& alias, std::string_view candidate, const std::vector<std::string_view>& arguments,
                   std::string_view argumentString) {
    const TextRewrite withArguments = [&](std::string_view text) {
      return substituteArguments(text, arguments, argumentString);
    };
    // With no conditions the expansion is used. With conditions that fail, the "otherwise" body is
    // used, which may be empty and then adds nothing. Conditions read the raw reader and see
    // arguments already filled.
    const Json* conditions = findField(*alias.entry, "conditions");
    const bool holds = !conditions || conditionsHold(*conditions, reader_, withArguments);
    const std::string body = stringField(*alias.entry, holds ? "expansion" : "otherwise");
    // The word is a view into text that lives only while this level runs, so it comes off the
    // chain before returning.
    chain_.push_back(candidate);
    for (const std::string& piece : splitCommandList(body)) {
      // Variables are filled after arguments, so text an argument brings in is also read for
      // variables.
      const auto filled = substituteVariables(withArguments(piece), safeReader_);
      if (!filled) return fail("An automation variable in \"" + stringField(*alias.entry, "word") + "\" has no value.");
      const std::string_view next = scan::trim(*filled);
      if (!next.empty() && !expand(next)) return false;
    }
    chain_.pop_back();
    return true;
  }

  const AliasRef* find(std::string_view candidate) const {
    if (candidate.empty()) return nullptr;
    for (const AliasRef& alias : aliases_) {
      // The first match in list order wins, so earlier profiles shadow later ones with the same
      // word.
      if (alias.entry && scan::equalsIgnoringCase(alias.word, candidate)) return &alias;
    }
    return nullptr;
  }

  bool inChain(std::string_view candidate) const {
    return std::any_of(chain_.begin(), chain_.end(),
                       [&](std::string_view word) { return scan::equalsIgnoringCase(word, candidate); });
  }

  std::string loopMessage(std::string_view candidate) const {
    std::string message = "Alias loop: ";
    for (std::string_view word : chain_) message.append(word).append(" \u2192 ");
    return message.append(candidate);
  }

  bool fail(const std::string& message) {
    // take() then returns nothing, so a failed expansion never sends part of its commands.
    results_.clear();
    if (report_) report_(message);
    return false;
  }

  const std::vector<AliasRef>& aliases_;
  const VariableReader& reader_;  // as the game gives them, for conditions
  const ExpansionReport& report_;
  VariableReader safeReader_;
  int steps_ = 0;
  std::vector<std::string_view> chain_;  // candidates being expanded, outermost first
  std::vector<std::string> results_;
};

}  // namespace

// Splits on ';' and line breaks alike, with no escaping. Pieces are trimmed and blank ones
// dropped, so "a; ;b\n" gives "a" and "b".
std::vector<std::string> splitCommandList(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ';' && !scan::isLineBreak(text[i])) continue;
    const std::string_view piece = scan::trim(text.substr(start, i - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = i + 1;
  }
  return out;
}

std::optional<int> parseWait(std::string_view command) {
  constexpr std::string_view kKeyword = "#wait";
  if (!scan::startsWithIgnoringCase(command, kKeyword)) return std::nullopt;
  std::size_t i = kKeyword.size();
  const std::size_t numberStart = scan::skipSpaces(command, i);
  if (numberStart == i) return std::nullopt;
  i = numberStart;
  while (i < command.size() && scan::isDigit(command[i])) ++i;
  if (i == numberStart) return std::nullopt;
  // A fraction needs digits on both sides of the point, so "#wait 5." and "#wait .5" are rejected.
  if (i < command.size() && command[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < command.size() && scan::isDigit(command[i])) ++i;
    if (i == fraction) return std::nullopt;
  }
  const double number = std::strtod(std::string(command.substr(numberStart, i - numberStart)).c_str(), nullptr);
  // The unit is the whole rest after optional spaces. None or "ms" means milliseconds and "s"
  // means seconds, in any case. Anything else, trailing spaces included, rejects the command.
  const std::string_view unit = command.substr(scan::skipSpaces(command, i));
  double ms = number;
  if (scan::equalsIgnoringCase(unit, "s")) {
    ms = number * 1000;
  } else if (!unit.empty() && !scan::equalsIgnoringCase(unit, "ms")) {
    return std::nullopt;
  }
  // Rounds half up and caps while still a double. For example "#wait 1.2345 s" gives 1234.5, then
  // 1235 ms.
  return static_cast<int>(std::min(std::floor(ms + 0.5), static_cast<double>(kMaxWaitMs)));
}

std::optional<ScriptCommand> parseScriptCommand(std::string_view command) {
  return withOptionalWho<ScriptCommand>(command, scriptBody);
}

std::optional<AutogroupCommand> parseAutogroupCommand(std::string_view command) {
  return withOptionalWho<AutogroupCommand>(command, autogroupBody);
}

std::optional<WhoCommand> parseWhoCommand(std::string_view command) {
  // Unlike leadingWho, this trims first and demands non-empty single-line text: "#ann say hi"
  // gives who "ann" and text "say hi". It also reads "#wait 5" as who "wait", so callers rule out
  // client commands first.
  const std::string_view text = scan::trim(command);
  if (text.size() < 2 || text[0] != '#' || !scan::isLetter(text[1])) return std::nullopt;
  std::size_t end = 2;
  while (end < text.size() && (scan::isWordChar(text[end]) || text[end] == '-')) ++end;
  const std::size_t rest = scan::skipSpaces(text, end);
  if (rest == end || rest == text.size() || hasLineBreak(text.substr(rest))) return std::nullopt;
  return WhoCommand{std::string(text.substr(1, end - 1)), std::string(text.substr(rest))};
}

ProfileAliases profileAliases(const Json& profile) {
  const Json* paused = findField(profile, "pausedGroups");
  return ProfileAliases{findField(profile, "aliases"), paused ? findField(*paused, "aliases") : nullptr};
}

// Profile order and alias order are kept, which decides the winner in Expansion::find. Each
// AliasRef points into profile JSON that must stay alive and unchanged while the list is used.
std::vector<AliasRef> collectAliases(const std::vector<ProfileAliases>& profiles) {
  std::vector<AliasRef> out;
  for (const ProfileAliases& profile : profiles) {
    if (!profile.aliases || !profile.aliases->is_array()) continue;
    for (const Json& alias : *profile.aliases) {
      std::string word = scan::toLower(stringField(alias, "word"));
      if (word.empty() || isGroupPaused(alias, profile.pausedGroups)) continue;
      out.push_back(AliasRef{&alias, std::move(word)});
    }
  }
  return out;
}

std::vector<std::string> expandAliases(const std::vector<AliasRef>& aliases, std::string_view command,
                                       const VariableReader& reader, const ExpansionReport& report) {
  // Returns the command unchanged in a one-element list when it is no alias, and an empty list
  // when expansion failed.
  Expansion expansion(aliases, reader, report);
  expansion.expand(command);
  return expansion.take();
}

std::string substituteArguments(std::string_view text, const std::vector<std::string_view>& arguments,
                                std::string_view argumentString) {
  std::string out;
  out.reserve(text.size() + argumentString.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] != '%' || (next != '*' && !scan::isDigit(next))) {
      out += text[i];
      continue;
    }
    // Only one digit is read. %0 and numbers past the argument count vanish, and "%10" is argument
    // 1 followed by "0". With arguments "a b", "say %2 %3 %*" gives "say b  a b".
    const auto index = static_cast<std::size_t>(next - '0');
    if (next == '*') {
      out.append(argumentString);
    } else if (index >= 1 && index <= arguments.size()) {
      out.append(arguments[index - 1]);
    }
    ++i;
  }
  return out;
}

}  // namespace kestrel::automation
