#include "kestrel/automation/trigger_pattern.h"

#include <utility>

#include "text_scan.h"

namespace kestrel::automation {

namespace {

enum class Kind { Contains, Starts, Exact, Wildcard, Regex, Unknown };

Kind kindOf(std::string_view match) {
  if (match == "contains") return Kind::Contains;
  if (match == "starts") return Kind::Starts;
  if (match == "exact") return Kind::Exact;
  if (match == "wildcard") return Kind::Wildcard;
  if (match == "regex") return Kind::Regex;
  return Kind::Unknown;
}

// Any text, as little as possible ("[\s\S]" is every character to both engines, where "."
// would leave out different line separators).
constexpr std::string_view kLazyGroup = "([\\s\\S]*?)";
constexpr std::string_view kLazySkip = "[\\s\\S]*?";
// One word: a run of characters other than ASCII white space. Spelled out, because "\S"
// and "\v" do not mean the same to both engines.
constexpr std::string_view kWordGroup = "([^\\t\\n\\x0B\\f\\r ]+)";

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool isAlphanumeric(char c) { return scan::isLetter(c) || scan::isDigit(c); }
// Printable ASCII other than letters, digits and space: escaped, these match themselves.
bool isPunctuation(char c) { return c > ' ' && c < 0x7F && !isAlphanumeric(c); }

// A piece of a translated pattern: literal text, or a placeholder filling `slot` (0: none).
struct Part {
  std::string_view literal;
  bool placeholder = false;
  bool star = false;
  std::size_t slot = 0;
};

std::vector<Part> splitPattern(std::string_view pattern, bool starIsPlaceholder) {
  std::vector<Part> parts;
  std::size_t literalStart = 0;
  auto closeLiteral = [&](std::size_t end) {
    if (end > literalStart) parts.push_back({pattern.substr(literalStart, end - literalStart)});
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const bool digit = pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9';
    const bool star = starIsPlaceholder && pattern[i] == '*';
    if (!digit && !star) {
      ++i;
      continue;
    }
    closeLiteral(i);
    Part part{{}, true, star, digit ? static_cast<std::size_t>(pattern[i + 1] - '0') : 0};
    parts.push_back(part);
    i += digit ? 2 : 1;
    literalStart = i;
  }
  closeLiteral(pattern.size());
  return parts;
}

// Each "*" takes the lowest slot that no "%<digit>" of the pattern and no earlier "*" uses.
void numberStars(std::vector<Part>& parts) {
  bool taken[kCaptureSlots + 1] = {};
  for (const Part& part : parts) {
    if (part.placeholder && !part.star) taken[part.slot] = true;
  }
  std::size_t next = 1;
  for (Part& part : parts) {
    if (!part.star) continue;
    while (next <= kCaptureSlots && taken[next]) ++next;
    if (next > kCaptureSlots) continue;
    part.slot = next;
    taken[next] = true;
  }
}

void appendEscaped(std::string& out, std::string_view literal) {
  static constexpr std::string_view kSyntax = "\\^$.|?*+()[]{}";
  for (char c : literal) {
    if (kSyntax.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

// The longest run of `text` that an ASCII-lower-cased line holds whenever a caseless match
// of it does: case folding may pair "k" with the Kelvin sign, "s" with the long s and
// non-ASCII letters with other encodings, so those end a run.
std::string longestCaselessRun(std::string_view text) {
  std::string best;
  std::string run;
  for (char c : text) {
    const char folded = scan::lower(c);
    if (!isAscii(c) || folded == 'k' || folded == 's') {
      if (run.size() > best.size()) best = run;
      run.clear();
    } else {
      run += folded;
    }
  }
  return run.size() > best.size() ? run : best;
}

TextPattern translateLiteralKind(Kind kind, std::string_view pattern) {
  std::vector<Part> parts = splitPattern(pattern, kind == Kind::Wildcard);
  numberStars(parts);

  TextPattern out;
  out.valid = true;
  out.caseless = true;
  // A pattern that begins with a lazy placeholder matches from the start of the line whenever
  // it matches at all (the placeholder takes what comes before), so anchoring it changes no
  // match or capture and spares the engine a fresh attempt at every later position.
  const bool leadingLazy = !parts.empty() && parts.front().placeholder && (parts.front().star || parts.size() > 1);
  if (kind == Kind::Starts || kind == Kind::Exact || leadingLazy) out.source += '^';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    if (!part.placeholder) {
      appendEscaped(out.source, part.literal);
      std::string run = longestCaselessRun(part.literal);
      if (run.size() > out.requiredLiteral.size()) out.requiredLiteral = std::move(run);
      continue;
    }
    if (part.slot == 0) {
      out.source += kLazySkip;
      continue;
    }
    const bool tail = !part.star && i + 1 == parts.size();
    out.source += tail ? kWordGroup : kLazyGroup;
    out.groupSlots.push_back(part.slot);
    if (tail) out.tailGroup = out.groupSlots.size();
  }
  const bool endsWithStar = !parts.empty() && parts.back().star;
  if (kind == Kind::Exact || (kind == Kind::Wildcard && endsWithStar)) out.source += '$';
  return out;
}

// ---- the literal a regular expression written by the player requires ----

// Reads the runs of plain characters at the top level of an expression, outside groups,
// classes and escapes that stand for more than one character, leaving out a character that
// a quantifier makes optional. Anything it cannot vouch for (alternation, flag-setting or
// engine-specific groups, quoting, classes that the engines read differently) gives nothing.
class RequiredLiteralReader {
 public:
  explicit RequiredLiteralReader(std::string_view source) : source_(source) {}

  std::string read() {
    std::size_t i = 0;
    while (i < source_.size()) {
      const char c = source_[i];
      if (c == '|' || c == ')') return {};
      if (c == '\\') {
        i = escape(i);
      } else if (c == '[') {
        endRun();
        i = skipClass(i);
      } else if (c == '(') {
        endRun();
        i = openGroupAllowed(i) ? skipGroup(i) : kGiveUp;
      } else if (c == '*' || c == '+' || c == '?') {
        quantified();
        ++i;
      } else if (c == '{') {
        quantified();
        i = skipBraces(i);
      } else if (c == '.' || c == '^' || c == '$' || c == ']' || c == '}') {
        endRun();
        ++i;
      } else {
        run_ += c;
        ++i;
      }
      if (i == kGiveUp) return {};
    }
    endRun();
    return best_;
  }

 private:
  static constexpr std::size_t kGiveUp = std::string_view::npos;

  void endRun() {
    if (run_.size() > best_.size()) best_ = run_;
    run_.clear();
  }

  // A quantifier applies to the character before it (all bytes of it), which is then not
  // required.
  void quantified() {
    while (!run_.empty() && isContinuationByte(run_.back())) run_.pop_back();
    if (!run_.empty()) run_.pop_back();
    endRun();
  }

  // At a backslash: an escaped punctuation character is literal; a letter or digit escape
  // is a class, an assertion or a character given by code, and ends the run.
  std::size_t escape(std::size_t i) {
    if (i + 1 >= source_.size()) return kGiveUp;
    const char c = source_[i + 1];
    if (isPunctuation(c)) {
      run_ += c;
      return i + 2;
    }
    endRun();
    if (c == 'Q') return kGiveUp;
    std::size_t j = i + 2;
    while (j < source_.size() && isContinuationByte(source_[j])) ++j;
    // Escapes that take a name, a number or a code after them: skip all of it.
    static constexpr std::string_view kWithArgument = "cxuopPkgN0123456789";
    if (kWithArgument.find(c) == std::string_view::npos) return j;
    while (j < source_.size()) {
      const char d = source_[j];
      if (d == '{' || d == '<' || d == '\'') {
        const char close = d == '{' ? '}' : d == '<' ? '>' : '\'';
        const std::size_t end = source_.find(close, j + 1);
        return end == std::string_view::npos ? kGiveUp : end + 1;
      }
      if (!isAlphanumeric(d) && d != '+' && d != '-' && d != '_') break;
      ++j;
    }
    return j;
  }

  // At "[": past the class. A class starting with "]" (empty to one engine, holding "]" to
  // the other) or holding "[" (POSIX names, nested sets) is not read.
  std::size_t skipClass(std::size_t i) const {
    std::size_t j = i + 1;
    if (j < source_.size() && source_[j] == '^') ++j;
    if (j < source_.size() && source_[j] == ']') return kGiveUp;
    for (; j < source_.size(); ++j) {
      const char c = source_[j];
      if (c == '\\') {
        if (j + 1 < source_.size() && source_[j + 1] == 'Q') return kGiveUp;
        ++j;
      } else if (c == '[') {
        return kGiveUp;
      } else if (c == ']') {
        return j + 1;
      }
    }
    return kGiveUp;
  }

  // Plain, non-capturing, named and lookaround groups; not those that set flags, branch
  // resets, conditionals, comments or verbs, which change how the rest is read.
  bool openGroupAllowed(std::size_t i) const {
    const std::string_view rest = source_.substr(i);
    if (rest.starts_with("(*")) return false;
    if (!rest.starts_with("(?")) return true;
    for (std::string_view form : {"(?:", "(?=", "(?!", "(?<=", "(?<!"}) {
      if (rest.starts_with(form)) return true;
    }
    return rest.size() > 3 && rest[2] == '<' && (scan::isLetter(rest[3]) || rest[3] == '_' || rest[3] == '$');
  }

  // At "(": past the matching ")".
  std::size_t skipGroup(std::size_t i) const {
    std::size_t depth = 0;
    for (std::size_t j = i; j < source_.size(); ++j) {
      const char c = source_[j];
      if (c == '\\') {
        if (j + 1 < source_.size() && source_[j + 1] == 'Q') return kGiveUp;
        ++j;
      } else if (c == '[') {
        const std::size_t end = skipClass(j);
        if (end == kGiveUp) return kGiveUp;
        j = end - 1;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return j + 1;
      }
    }
    return kGiveUp;
  }

  // At "{": past a counted quantifier ("{2}", "{1,3}", "{,3}", spaces allowed); otherwise
  // just past the brace, whose following text is then read as written.
  std::size_t skipBraces(std::size_t i) const {
    std::size_t j = i + 1;
    while (j < source_.size() && (scan::isDigit(source_[j]) || source_[j] == ',' || source_[j] == ' ')) ++j;
    return j < source_.size() && source_[j] == '}' ? j + 1 : i + 1;
  }

  std::string_view source_;
  std::string run_;
  std::string best_;
};

// A one-word tail loses its trailing quotes, commas, full stops, ! and ?.
std::string trimTailPunctuation(std::string_view word) {
  static constexpr std::string_view kTrailing = "'\",.!?";
  const std::size_t end = word.find_last_not_of(kTrailing);
  return std::string(word.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

TextPattern translatePattern(std::string_view match, std::string_view pattern) {
  const Kind kind = kindOf(match);
  if (pattern.empty() || kind == Kind::Unknown) return {};
  if (kind != Kind::Regex) return translateLiteralKind(kind, pattern);
  TextPattern out;
  out.source = std::string(pattern);
  out.valid = true;
  out.asWritten = true;
  out.requiredLiteral = RequiredLiteralReader(pattern).read();
  return out;
}

std::vector<std::string> slotCaptures(const TextPattern& pattern, const std::vector<std::string>& groups) {
  std::vector<std::string> captures(kCaptureSlots + 1);
  if (!groups.empty()) captures[0] = groups[0];
  for (std::size_t group = 1; group < groups.size(); ++group) {
    if (pattern.asWritten) {
      if (group <= kCaptureSlots) captures[group] = groups[group];
      continue;
    }
    if (group > pattern.groupSlots.size()) break;
    const std::size_t slot = pattern.groupSlots[group - 1];
    if (slot == 0) continue;
    captures[slot] = group == pattern.tailGroup ? trimTailPunctuation(groups[group]) : groups[group];
  }
  return captures;
}

}  // namespace kestrel::automation
