/*
 * Text helpers for typed commands. They lower-case and trim ASCII text, split input into lines and
 * separator-delimited pieces, and parse "#wait" pauses into milliseconds. They also recognise
 * commands whose arguments must be hidden in echoes, speed-walk aliases and look commands.
 * Whitespace means the six ASCII blank characters throughout, independent of locale.
 */
#include "kestrel/session/command_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kestrel::session {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Whether `word` (already lower case, not empty) begins `full`.
bool prefixOf(std::string_view word, std::string_view full) { return !word.empty() && startsWith(full, word); }

// Leading, trailing and repeated blanks yield no empty words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool isDirectionPiece(std::string_view piece) {
  static constexpr std::array<std::string_view, 10> kShort = {"n", "e", "s", "w", "u", "d", "ne", "se", "sw", "nw"};
  static constexpr std::array<std::string_view, 10> kFull = {"north", "east",      "south",     "west",      "up",
                                                             "down",  "northeast", "southeast", "southwest", "northwest"};
  // Abbreviations stand alone, while full names count only after "open ": "open north" passes, but
  // "north" and "open n" do not.
  if (std::find(kShort.begin(), kShort.end(), piece) != kShort.end()) return true;
  constexpr std::string_view kOpen = "open ";
  return startsWith(piece, kOpen) &&
         std::find(kFull.begin(), kFull.end(), piece.substr(kOpen.size())) != kFull.end();
}

}  // namespace

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimText(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Splits on LF and drops one CR before each LF; the text after the last LF is always added, so
// "a\r\nb\n" gives {"a", "b", ""} and empty text gives {""}.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) break;
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(lf + 1);
  }
  lines.emplace_back(text);
  return lines;
}

std::vector<std::string> splitAtSeparator(std::string_view text, std::string_view separator) {
  // Without a separator, or when it never occurs, the whole text comes back untrimmed as one
  // piece.
  if (separator.empty() || text.find(separator) == std::string_view::npos) return {std::string(text)};
  std::vector<std::string> raw(1);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, separator.size()) != separator) {
      raw.back() += text[i++];
    } else if (text.substr(i + separator.size(), separator.size()) == separator) {
      raw.back() += separator;  // written twice: the separator itself
      i += 2 * separator.size();
    } else {
      raw.emplace_back();
      i += separator.size();
    }
  }
  std::vector<std::string> pieces;
  for (const std::string& piece : raw) {
    const std::string_view trimmed = trimText(piece);
    if (!trimmed.empty()) pieces.emplace_back(trimmed);
  }
  // Pieces are trimmed and blank ones dropped; if every piece was blank the result is one empty
  // string, so it is never empty.
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}

std::vector<std::string> splitCommands(std::string_view text, std::string_view separator) {
  std::vector<std::string> commands;
  for (const std::string& line : splitLines(text)) {
    for (std::string& piece : splitAtSeparator(line, separator)) commands.push_back(std::move(piece));
  }
  return commands;
}

std::optional<std::uint32_t> waitMilliseconds(std::string_view command) {
  std::string_view rest = trimText(command);
  constexpr std::string_view kWait = "#wait";
  // Requires "#wait" in any case followed by more text, and the next character must be blank, so
  // "#wait5" is refused.
  if (rest.size() <= kWait.size() || lowerAscii(rest.substr(0, kWait.size())) != kWait) return std::nullopt;
  rest.remove_prefix(kWait.size());
  if (!isSpace(rest.front())) return std::nullopt;
  while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);

  std::size_t n = 0;
  while (n < rest.size() && isDigit(rest[n])) ++n;
  if (n == 0) return std::nullopt;
  // A fraction needs at least one digit after the dot: "1." is refused and "1.5" accepted.
  if (n < rest.size() && rest[n] == '.') {
    std::size_t fraction = n + 1;
    while (fraction < rest.size() && isDigit(rest[fraction])) ++fraction;
    if (fraction == n + 1) return std::nullopt;
    n = fraction;
  }
  const std::string number(rest.substr(0, n));
  rest.remove_prefix(n);
  while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
  const std::string unit = lowerAscii(rest);
  // No unit means milliseconds; only "ms" or "s", in any case, is accepted.
  if (!unit.empty() && unit != "ms" && unit != "s") return std::nullopt;

  double ms = std::strtod(number.c_str(), nullptr);
  if (unit == "s") ms *= 1000;
  // Rounded half up and capped at kMaxWaitMs: "#wait 1.5 ms" gives 2, and "#wait 2.5s" gives 2500.
  ms = std::floor(ms + 0.5);
  return static_cast<std::uint32_t>(std::min(ms, static_cast<double>(kMaxWaitMs)));
}

bool isMaskedCommand(std::string_view command) {
  const auto w = words(command);
  // Masking needs at least four words, so the hidden part is always the fourth word onward.
  if (w.size() < 4) return false;
  const std::string first = lowerAscii(w[0]);
  const std::string second = lowerAscii(w[1]);
  const std::string third = lowerAscii(w[2]);
  // Words match as prefixes of the keywords, so "acc cr name pass" is masked like "account
  // create".
  if (prefixOf(first, "account") && (prefixOf(second, "create") || prefixOf(second, "join"))) return true;
  // "set" needs at least "se"; the third word may abbreviate "passwd", but "password" must be
  // written out, as in "se bob pass x".
  return first.size() >= 2 && prefixOf(first, "set") && (prefixOf(third, "passwd") || third == "password");
}

std::string maskCommand(std::string_view command) {
  if (!isMaskedCommand(command)) return std::string(command);
  std::size_t lead = 0;
  while (lead < command.size() && isSpace(command[lead])) ++lead;
  const auto w = words(command);
  // Keeps the leading blanks and the first three words joined by single spaces, and replaces
  // everything after them with "[hidden]".
  std::string out(command.substr(0, lead));
  out += w[0];
  out += ' ';
  out += w[1];
  out += ' ';
  out += w[2];
  out += " [hidden]";
  return out;
}

bool containsMaskedCommand(std::string_view text, std::string_view separator) {
  const auto commands = splitCommands(text, separator);
  return std::any_of(commands.begin(), commands.end(), [](const std::string& c) { return isMaskedCommand(c); });
}

bool isSpeedWalkAlias(std::string_view text) {
  std::string_view rest = trimText(text);
  constexpr std::string_view kAlias = "alias";
  // "alias" is matched case-sensitively, then blanks, a name free of blanks and "*", more blanks
  // and a non-empty body.
  if (!startsWith(rest, kAlias)) return false;
  rest.remove_prefix(kAlias.size());
  const auto blanks = [](std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && (s[n] == ' ' || s[n] == '\t')) ++n;
    s.remove_prefix(n);
    return n > 0;
  };
  if (!blanks(rest)) return false;
  std::size_t name = 0;
  while (name < rest.size() && !isSpace(rest[name]) && rest[name] != '*') ++name;
  if (name == 0) return false;
  rest.remove_prefix(name);
  if (!blanks(rest) || rest.empty()) return false;

  std::size_t pieces = 0;
  for (;;) {
    const std::size_t star = rest.find('*');
    // Each "*"-separated piece, trimmed and lowered, must be a direction; the last piece runs to
    // the end because substr with npos takes the rest. Example: "alias go n*open east*se" has
    // three pieces.
    if (!isDirectionPiece(lowerAscii(trimText(rest.substr(0, star))))) return false;
    ++pieces;
    if (star == std::string_view::npos) break;
    rest.remove_prefix(star + 1);
  }
  // A single direction is not a speed walk.
  return pieces >= 2;
}

bool isLookCommand(std::string_view text) {
  const std::string word = lowerAscii(trimText(text));
  // The whole trimmed text must be a prefix of "look", so "l" and "LO" count while "look at" and
  // empty text do not.
  return prefixOf(word, "look");
}

}  // namespace kestrel::session
