// Variable references (${hp}, ${var.target}), the comparison conditions of aliases and
// triggers, the %-tokens of triggers and the preview of the game's prompt codes. All
// pure functions: the engine supplies the values through a reader.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::automation {

// Gives the value of a variable by its lower-case name ("hp", "var.target"), or nothing
// when it has none.
using VariableReader = std::function<std::optional<std::string>(std::string_view lowerName)>;

// A rewrite applied to text before the variables are read (alias arguments, trigger
// tokens). An empty one leaves the text as it is.
using TextRewrite = std::function<std::string(std::string_view text)>;

// Replaces every ${name} and ${var.name} (any case) by the reader's value for the
// lower-cased name. Nothing when any reference has no value: callers never see a
// partly filled text.
std::optional<std::string> substituteVariables(std::string_view text, const VariableReader& reader);

// A value made fit to put into a command: carriage returns and line feeds become spaces
// and, with a stacking character, every occurrence of it is doubled so that the command
// pipeline reads it as a literal character instead of splitting there.
std::string makeSafe(std::string_view value, std::optional<char> stacking);

// One entry of a `conditions` list. Sides that are missing or not text are read as
// absent, which makes the condition fail.
struct Condition {
  std::optional<std::string> left;
  std::string comparison;
  std::optional<std::string> right;
};
Condition readCondition(const Json& entry);

// Whether one condition holds: each side is pre-rewritten, filled with variables and
// trimmed; "is"/"is-not" compare text ignoring case, the others compare finite numbers.
bool conditionHolds(const Condition& condition, const VariableReader& reader, const TextRewrite& preSubstitution);

// True when `conditions` is absent (null), false when it is not a list, otherwise
// whether every entry holds.
bool conditionsHold(const Json& conditions, const VariableReader& reader, const TextRewrite& preSubstitution = {});

// The number a trimmed text stands for, read as JavaScript's Number() reads it (decimal
// with optional sign, fraction and exponent, or 0x/0o/0b integers); nothing for any
// other text, including empty text and "Infinity".
std::optional<double> readNumber(std::string_view text);

// A number as text, in the shortest form that reads back to the same number, laid out as
// JavaScript's String(number) does: 45 -> "45", 100/3 -> "33.333333333333336",
// 1e21 -> "1e+21", 1e-7 -> "1e-7".
std::string numberText(double value);

// Values of a trigger run for %word tokens: name, hp, ... and the event's extras.
using TokenValues = std::map<std::string, std::string, std::less<>>;

// Replaces %0-%9 by the captures (missing ones empty; one digit only, so %10 is capture 1
// then "0") and %word (a run of lower-case letters) by its value when present; any other
// % stays as written.
std::string substituteTriggerTokens(std::string_view text, const std::vector<std::string>& captures,
                                    const TokenValues& values);

// The prompt text with the game's codes replaced by sample values, as the prompt editor
// previews it in and out of combat.
std::string previewPrompt(std::string_view prompt, bool inCombat);

// A live game value of the character, read from the session's state snapshot: name,
// class, level, remorts, hp, maxhp, hppct, mana, maxmana, manapct, move, maxmove,
// movepct, leader, tank, target. Nothing for any other name or a missing value.
std::optional<std::string> liveVariable(const Json& snapshot, std::string_view name);

// The sixteen live names, in the order the editors list them, with their labels.
struct LiveVariableInfo {
  const char* name;
  const char* label;
};
const std::vector<LiveVariableInfo>& liveVariables();

}  // namespace kestrel::automation
