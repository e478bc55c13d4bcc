/*
 * Fills ${name} references through a reader callback and builds condition checks on that. Each
 * side is rewritten, filled and trimmed, then compared either as case-insensitive text or as
 * numbers read from decimal or 0x/0o/0b literals. Numbers become text through shortestDigits and
 * numberText, which valueText also uses for floats. Separately, it replaces trigger tokens (%0..%9
 * and %word), renders a prompt preview from fixed samples, and answers live variables such as hp
 * or hppct from a JSON snapshot holding status, vitals, group and mobs.
 */
#include "kestrel/automation/variables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text_scan.h"

namespace kestrel::automation {

namespace {

using scan::isDigit;
using scan::isLetter;

// ---- ${...} references ----

// Length of a reference starting at `at` ("${" already checked), or 0 when the text
// there is not a reference.
std::size_t referenceLength(std::string_view text, std::size_t at) {
  // An optional "var." prefix, in any case, is skipped. Next must come a letter, then letters,
  // digits or '_', ending at '}'. For "${var.hp}" this returns 9, and the prefix stays in the name
  // that substituteVariables passes on.
  std::size_t i = at + 2;
  if (scan::startsWithIgnoringCase(text.substr(i), "var.")) i += 4;
  if (i >= text.size() || !isLetter(text[i])) return 0;
  while (i < text.size() && (isLetter(text[i]) || isDigit(text[i]) || text[i] == '_')) ++i;
  if (i >= text.size() || text[i] != '}') return 0;
  return i + 1 - at;
}

// ---- numbers ----

std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(text[i])) ++i;
  return i;
}

bool isDecimalLiteral(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t intStart = i;
  i = skipDigits(text, i);
  std::size_t digits = i - intStart;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fracStart = ++i;
    i = skipDigits(text, i);
    digits += i - fracStart;
  }
  // At least one digit must appear before or after the point, so ".5" and "5." pass but "." and
  // "-" do not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t expStart = i;
    i = skipDigits(text, i);
    // An exponent marker needs digits after its optional sign, so "1e" and "1e+" are rejected.
    if (i == expStart) return false;
  }
  return i == text.size();
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  const char l = scan::lower(c);
  // Any character that is not a hex digit gives 99, which is at least every base, so radixLiteral
  // rejects it.
  return l >= 'a' && l <= 'f' ? l - 'a' + 10 : 99;
}

// 0x1F, 0o17, 0b101: integers in another base, never signed.
std::optional<double> radixLiteral(std::string_view text) {
  // Needs at least one digit after the two-character prefix. A leading sign therefore yields
  // nothing.
  if (text.size() < 3 || text[0] != '0') return std::nullopt;
  const char marker = scan::lower(text[1]);
  const int base = marker == 'x' ? 16 : marker == 'o' ? 8 : marker == 'b' ? 2 : 0;
  if (base == 0) return std::nullopt;
  double value = 0;
  for (char c : text.substr(2)) {
    const int d = digitValue(c);
    if (d >= base) return std::nullopt;
    // Accumulates in a double: "0x1F" gives 1 * 16 + 15 = 31.
    value = value * base + d;
  }
  return value;
}

// Shortest scientific form that reads back as `value`: its significant digits and the
// decimal exponent of the first one.
void shortestDigits(double value, std::string& digits, int& exponent) {
  char buffer[40];
  // Tries 1 to 17 significant digits and keeps the first form that reads back exactly. For 0.1 the
  // first try, "1e-01", already round-trips, giving digits "1" and exponent -1.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  digits.clear();
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p) {
    if (isDigit(*p)) digits += *p;
  }
  // The exponent is the text after 'e'. Trailing mantissa zeros are then dropped, keeping at least
  // one digit.
  exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// ---- values of the snapshot ----

std::optional<std::string> valueText(const Json* value) {
  if (!value) return std::nullopt;
  // Strings come back unchanged and integers in their exact signed or unsigned form. Floats go
  // through numberText, and booleans become "true" or "false".
  if (value->is_string()) return value->get_ref<const std::string&>();
  if (value->is_number_integer()) {
    return value->is_number_unsigned() ? std::to_string(value->get<std::uint64_t>())
                                       : std::to_string(value->get<std::int64_t>());
  }
  if (value->is_number_float()) return numberText(value->get<double>());
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  return std::nullopt;  // null, lists and objects have no text value
}

std::optional<std::string> nonEmptyText(const Json* value) {
  auto text = valueText(value);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

const Json* member(const Json& snapshot, std::string_view object, std::string_view key) {
  const Json* outer = findField(snapshot, object);
  return outer ? findField(*outer, key) : nullptr;
}

std::optional<double> finiteNumber(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// value * 100 / maximum, unrounded; nothing unless the maximum is above 0.
std::optional<std::string> percentText(const Json& snapshot, std::string_view valueKey, std::string_view maxKey) {
  const auto value = finiteNumber(member(snapshot, "vitals", valueKey));
  const auto maximum = finiteNumber(member(snapshot, "vitals", maxKey));
  // A missing, non-finite or non-positive maximum gives nothing instead of a division. As an
  // example, 150 of 300 gives "50".
  if (!value || !maximum || *maximum <= 0) return std::nullopt;
  return numberText(*value * 100 / *maximum);
}

// The keyword of the first room occupant marked as the character's target.
std::optional<std::string> targetWord(const Json& snapshot) {
  const Json* mobs = findField(snapshot, "mobs");
  if (!mobs || !mobs->is_array()) return std::nullopt;
  for (const Json& occupant : *mobs) {
    // Stops at the first marked occupant even when its keyword is empty, and then returns nothing.
    if (boolField(occupant, "is_target")) return nonEmptyText(findField(occupant, "target"));
  }
  return std::nullopt;
}

// ---- prompt codes ----

// clang-format off
const char* steadySample(char code) {
  switch (code) {
    case 'h': return "245";   case 'H': return "300";
    case 'm': return "170";   case 'M': return "200";
    case 'X': return "12500"; case 'x': return "450000";
    case 'S': return "Ari";
    case 'g': return "1200";  case 'G': return "5000";
    case 'a': return "-50";   case 'z': return "12pm";
    case 'v': return "80";    case 'V': return "100";
    case '%': return "%";     case '_': return "\n";
    default: return nullptr;
  }
}

const char* combatSample(char code, bool inCombat) {
  switch (code) {
    case 'o': case 'c': return inCombat ? "{Fair(40%)}" : "";
    case 'O': case 'f': return inCombat ? "goblin" : "";
    case 't': return inCombat ? "excellent(81%)" : "12:00";
    case 'T': return inCombat ? "Ari" : "12pm";
    case 's': return inCombat ? "excellent(81%)" : "";
    default: return nullptr;
  }
}
// clang-format on

const char* promptSample(char code, bool inCombat) {
  // Combat-independent samples are tried first. Combat codes then give empty text, or a peacetime
  // value such as "12:00", outside combat.
  if (const char* sample = steadySample(code)) return sample;
  if (const char* sample = combatSample(code, inCombat)) return sample;
  return "";  // a code without a sample, %k among them
}

}  // namespace

std::optional<std::string> substituteVariables(std::string_view text, const VariableReader& reader) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // Each search restarts after the last handled reference or stray "${", so text supplied by the
  // reader is never scanned again.
  for (std::size_t at = text.find("${"); at != std::string_view::npos; at = text.find("${", i)) {
    const std::size_t length = referenceLength(text, at);
    if (length == 0) {  // "${" that starts no reference stays as written
      // Copies up to and including the '$' and searches again from the '{', so "${ x}" passes
      // through unchanged.
      out.append(text.substr(i, at + 1 - i));
      i = at + 1;
      continue;
    }
    out.append(text.substr(i, at - i));
    // The reader gets the name between "${" and "}" in lower case, with any "var." prefix
    // included. A missing reader or an unknown name makes the whole result nothing rather than
    // leaving the reference in place.
    const auto value = reader ? reader(scan::toLower(text.substr(at + 2, length - 3))) : std::nullopt;
    if (!value) return std::nullopt;
    out += *value;
    i = at + length;
  }
  out.append(text.substr(i));
  return out;
}

std::string makeSafe(std::string_view value, std::optional<char> stacking) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    // Line breaks become spaces so a value cannot split into extra lines. The stacking character,
    // when given, is doubled, so with ';' the text "a;b" becomes "a;;b".
    if (c == '\r' || c == '\n') {
      out += ' ';
      continue;
    }
    out += c;
    if (stacking && c == *stacking) out += c;
  }
  return out;
}

Condition readCondition(const Json& entry) {
  Condition condition;
  // A side is set only when its field is a string. Otherwise it stays empty, and the condition
  // later fails.
  if (const Json* left = findField(entry, "left"); left && left->is_string()) condition.left = left->get<std::string>();
  if (const Json* right = findField(entry, "right"); right && right->is_string()) {
    condition.right = right->get<std::string>();
  }
  condition.comparison = stringField(entry, "comparison");
  return condition;
}

namespace {

// One side of a condition as it is compared, or nothing when the side fails.
std::optional<std::string> sideText(const std::optional<std::string>& side, const VariableReader& reader,
                                    const TextRewrite& preSubstitution) {
  // An absent or blank side fails. Otherwise preSubstitution runs before ${...} references are
  // filled, and the filled text is trimmed.
  if (!side || scan::trim(*side).empty()) return std::nullopt;
  const std::string rewritten = preSubstitution ? preSubstitution(*side) : *side;
  const auto filled = substituteVariables(rewritten, reader);
  if (!filled) return std::nullopt;
  return std::string(scan::trim(*filled));
}

bool compareNumbers(std::string_view comparison, double left, double right) {
  if (comparison == "below") return left < right;
  if (comparison == "at-most") return left <= right;
  if (comparison == "above") return left > right;
  if (comparison == "at-least") return left >= right;
  // An unknown comparison word makes the condition false.
  return false;
}

}  // namespace

bool conditionHolds(const Condition& condition, const VariableReader& reader, const TextRewrite& preSubstitution) {
  const auto left = sideText(condition.left, reader, preSubstitution);
  const auto right = sideText(condition.right, reader, preSubstitution);
  if (!left || !right) return false;
  // "is" and "is-not" compare text ignoring case. Every other comparison needs both sides to read
  // as finite numbers. A failed side makes even "is-not" false.
  if (condition.comparison == "is") return scan::equalsIgnoringCase(*left, *right);
  if (condition.comparison == "is-not") return !scan::equalsIgnoringCase(*left, *right);
  const auto leftNumber = readNumber(*left);
  const auto rightNumber = readNumber(*right);
  if (!leftNumber || !rightNumber) return false;
  return compareNumbers(condition.comparison, *leftNumber, *rightNumber);
}

bool conditionsHold(const Json& conditions, const VariableReader& reader, const TextRewrite& preSubstitution) {
  // A null value means no conditions, so the check passes, and an empty list passes too. Any other
  // non-list fails, and in a list every entry must hold.
  if (conditions.is_null()) return true;
  if (!conditions.is_array()) return false;
  for (const Json& entry : conditions) {
    if (!conditionHolds(readCondition(entry), reader, preSubstitution)) return false;
  }
  return true;
}

std::optional<double> readNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Radix forms are tried before decimal ones. Results that are not finite, such as "1e999"
  // overflowing, are rejected.
  std::optional<double> value = radixLiteral(text);
  if (!value && isDecimalLiteral(text)) value = std::strtod(std::string(text).c_str(), nullptr);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string numberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return "0";  // also -0, as JavaScript writes it
  std::string digits;
  int exponent = 0;
  shortestDigits(value, digits, exponent);
  const std::string sign = value < 0 ? "-" : "";
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // where the decimal point goes, counted from the first digit
  // The form depends on n, where the point falls. 123 (digits "123", n 3) stays plain, 1234.5 (n
  // 4) becomes "1234.5", and 0.000001 (n -5) becomes "0.000001". 1e21 (n 22) and 1e-7 (n -6)
  // switch to exponent form, as "1e+21" and "1e-7".
  if (k <= n && n <= 21) return sign + digits + std::string(n - k, '0');
  if (0 < n && n <= 21) return sign + digits.substr(0, n) + "." + digits.substr(n);
  if (-6 < n && n <= 0) return sign + "0." + std::string(-n, '0') + digits;
  const std::string mantissa = k == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  return sign + mantissa + "e" + (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
}

std::string substituteTriggerTokens(std::string_view text, const std::vector<std::string>& captures,
                                    const TokenValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A '%' at the very end is copied as it is.
    if (text[i] != '%' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const char next = text[i + 1];
    if (isDigit(next)) {
      // A digit selects a capture, with %0 being the first. A digit that has no such capture is
      // dropped together with its '%'.
      const auto index = static_cast<std::size_t>(next - '0');
      if (index < captures.size()) out += captures[index];
      i += 2;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && scan::isLower(text[end])) ++end;
    // The whole run of lower-case letters is the key, so "%hpx" looks up "hpx", not "hp". An
    // unknown key keeps the '%', and the letters then copy as plain text.
    const auto found = end > i + 1 ? values.find(text.substr(i + 1, end - i - 1)) : values.end();
    if (found != values.end()) {
      out += found->second;
      i = end;
    } else {
      out += text[i++];  // kept as written, letters included
    }
  }
  return out;
}

std::string previewPrompt(std::string_view prompt, bool inCombat) {
  std::string out;
  out.reserve(prompt.size() * 2);
  std::size_t i = 0;
  while (i < prompt.size()) {
    if (prompt[i] != '%') {
      out += prompt[i++];
      continue;
    }
    const std::string_view rest = prompt.substr(i + 1);
    if (rest.empty()) break;  // a lone % at the end has no sample
    // The two-letter codes %Av and %Ts are tested before single-character ones, since 'A' and 'T'
    // would otherwise be taken alone.
    if (rest.starts_with("Av")) {
      out += "-50";
      i += 3;
    } else if (rest.starts_with("Ts")) {
      out += "[Def]";
      i += 3;
    } else if (scan::isWordChar(rest[0]) || rest[0] == '%') {
      out += promptSample(rest[0], inCombat);
      i += 2;
    } else {
      out += prompt[i++];  // not a code
    }
  }
  return out;
}

std::optional<std::string> liveVariable(const Json& snapshot, std::string_view name) {
  if (name == "name" || name == "class" || name == "level" || name == "remorts") {
    // Answers come from the snapshot's status and vitals objects. The move names map to the "mv"
    // fields, and the percentages are computed rather than read.
    return valueText(member(snapshot, "status", name));
  }
  if (name == "hp" || name == "maxhp" || name == "mana" || name == "maxmana") {
    return valueText(member(snapshot, "vitals", name));
  }
  if (name == "move") return valueText(member(snapshot, "vitals", "mv"));
  if (name == "maxmove") return valueText(member(snapshot, "vitals", "maxmv"));
  if (name == "hppct") return percentText(snapshot, "hp", "maxhp");
  if (name == "manapct") return percentText(snapshot, "mana", "maxmana");
  if (name == "movepct") return percentText(snapshot, "mv", "maxmv");
  // Leader and tank give nothing when blank, while a blank status field still gives an empty
  // string.
  if (name == "leader" || name == "tank") return nonEmptyText(member(snapshot, "group", name));
  if (name == "target") return targetWord(snapshot);
  return std::nullopt;
}

const std::vector<LiveVariableInfo>& liveVariables() {
  // Each listed name is one that liveVariable answers, paired with a label for display.
  static const std::vector<LiveVariableInfo> kLive{
      {"name", "Character name"},  {"class", "Class"},         {"level", "Level"},
      {"remorts", "Remorts"},      {"hp", "Health"},           {"maxhp", "Maximum health"},
      {"hppct", "Health %"},       {"mana", "Mana"},           {"maxmana", "Maximum mana"},
      {"manapct", "Mana %"},       {"move", "Movement"},       {"maxmove", "Maximum movement"},
      {"movepct", "Movement %"},   {"leader", "Party leader"}, {"tank", "Party tank"},
      {"target", "Combat target"},
  };
  return kLive;
}

}  // namespace kestrel::automation
