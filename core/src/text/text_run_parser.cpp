/*
 * Parses a byte stream of text with terminal escape codes into lines of styled runs. push scans
 * each chunk, and plain text collects in buffer_ under the current style_, effect_, ref_ and
 * link_. SGR sequences change the style, and OSC 8, 777, 778 and 779 set a link, tag, entity
 * reference or effect. These flush buffer_ into runs_ before taking effect, so each run keeps the
 * attributes that were current for its text. A newline turns runs_ into a Line, sequences cut off
 * at a chunk's end wait in carry_, markupBytes_ counts bytes consumed as markup, and an unfinished
 * line is cut at kMaxUnfinishedLine bytes.
 */
#include "kestrel/text/text_run_parser.h"

#include <algorithm>
#include <array>

#include "kestrel/text/link.h"

namespace kestrel::text {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

// Bytes that end a stretch of plain text.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>('\n')] = true;
  t[static_cast<unsigned char>('\r')] = true;
  t[static_cast<unsigned char>(kBel)] = true;
  t[static_cast<unsigned char>(kEsc)] = true;
  return t;
}();

// The largest number a reference or effect id may have (exact in a JSON reader that
// uses doubles).
constexpr std::uint64_t kMaxNumber = (std::uint64_t{1} << 53) - 1;

bool isParameter(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }
bool isFinal(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isLower(c) || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool allOf(std::string_view s, bool (*pred)(char)) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

// Digits only (at least one), as a number no larger than kMaxNumber.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps v at most kMaxNumber before the next multiply, so the 64-bit
    // value cannot overflow.
    if (v > kMaxNumber) return std::nullopt;
  }
  return v;
}

// Whether the text holds fewer than `limit` characters (UTF-8 lead bytes counted).
bool fewerCharactersThan(std::string_view s, std::size_t limit) {
  // Characters never outnumber bytes, so a short text passes without counting.
  if (s.size() < limit) return true;
  std::size_t chars = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars >= limit) return false;
  }
  return true;
}

constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The colour of a 256-colour index.
Color color256(int n) {
  // Indices 16 to 231 form a 6×6×6 cube and 232 to 255 a grey ramp. For example, 196 gives c = 180
  // and levels 5, 0, 0, so rgb(255, 0, 0); 232 gives grey 8 and 255 gives grey 238.
  if (n < 16) return Color::palette(static_cast<std::uint8_t>(n));
  if (n < 232) {
    const int c = n - 16;
    return Color::rgb(kCubeLevels[c / 36], kCubeLevels[(c / 6) % 6], kCubeLevels[c % 6]);
  }
  const auto v = static_cast<std::uint8_t>(8 + (n - 232) * 10);
  return Color::rgb(v, v, v);
}

}  // namespace

// Returns only the lines this chunk finished.
std::vector<Line> TextRunParser::push(std::string_view text) {
  std::vector<Line> out;
  push(text, out);
  return out;
}

void TextRunParser::push(std::string_view chunk, std::vector<Line>& out) {
  std::string joined;
  std::string_view in = chunk;
  // The chunk is copied only when bytes are held over.
  if (!carry_.empty()) {
    joined = std::move(carry_);
    carry_.clear();
    joined.append(chunk);
    in = joined;
  }

  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    while (j < n && !kSpecial[static_cast<unsigned char>(in[j])]) ++j;
    // Plain text up to the next newline, carriage return, BEL or ESC goes to buffer_ in one piece.
    if (j > i) {
      appendText(in.substr(i, j - i), out);
      i = j;
      if (i == n) break;
    }

    const char c = in[i];
    if (c == '\n') {
      flush();
      out.push_back(finishLine());
      ++markupBytes_;
      ++i;
      continue;
    }
    // Carriage returns and stray BELs are dropped but counted as markup.
    if (c == '\r' || c == kBel) {
      ++markupBytes_;
      ++i;
      continue;
    }

    // ESC
    if (i + 1 < n && in[i + 1] == ']') {
      // Operating-system command: ends at the first BEL or ESC backslash.
      std::size_t end = std::string_view::npos;
      std::size_t after = 0;
      for (std::size_t k = i + 2; k < n; ++k) {
        if (in[k] == kBel) {
          end = k;
          after = k + 1;
          break;
        }
        if (in[k] == kEsc && k + 1 < n && in[k + 1] == '\\') {
          end = k;
          after = k + 2;
          break;
        }
      }
      // An unterminated OSC is held while it is shorter than kMaxHeldOsc characters. Otherwise it
      // and the rest of the input are discarded and counted as markup.
      if (end == std::string_view::npos) {
        const std::string_view rest = in.substr(i);
        if (fewerCharactersThan(rest, kMaxHeldOsc)) {
          carry_.assign(rest);
        } else {
          markupBytes_ += rest.size();
        }
        break;
      }
      // The body excludes the leading ESC ] and the terminator.
      applyOsc(in.substr(i + 2, end - (i + 2)));
      markupBytes_ += after - i;
      i = after;
      continue;
    }

    // Control sequence: ESC "[" parameters final-letter, at most kMaxControlSequence long.
    std::size_t k = i + 1;
    bool complete = false;
    bool possible = true;
    // An ESC at the end of the input stays possible and is held. A byte other than '[' after it,
    // or a parameter run reaching kMaxControlSequence bytes from the ESC, rules the sequence out.
    if (k < n) {
      if (in[k] != '[') {
        possible = false;
      } else {
        ++k;
        while (k < n && k - i < kMaxControlSequence && isParameter(in[k])) ++k;
        if (k < n && k - i < kMaxControlSequence) {
          if (isFinal(in[k])) complete = true;
          else possible = false;
        } else if (k - i >= kMaxControlSequence) {
          possible = false;
        }
      }
    }
    if (complete) {
      flush();
      // Any complete sequence flushes buffer_ and is consumed, but only a final 'm' applies SGR.
      // For example, "\x1b[1;31m" adds 7 markup bytes.
      if (in[k] == 'm') applySgr(in.substr(i + 2, k - (i + 2)));
      markupBytes_ += k + 1 - i;
      i = k + 1;
    } else if (possible && n - i < kMaxControlSequence) {
      carry_.assign(in.substr(i));  // may still grow into a sequence
      break;
    } else {
      ++markupBytes_;  // the ESC alone goes; what follows is text
      ++i;
    }
  }
  // Text still in buffer_ becomes a run, so runs_ holds all text received so far, as partial and
  // breakLine see it.
  flush();
}

std::optional<Line> TextRunParser::breakLine() {
  if (runs_.empty()) return std::nullopt;
  return finishLine();
}

// Only runs are copied; buffer_ is always empty once push returns, because push ends with flush.
std::optional<Line> TextRunParser::partial() const {
  if (runs_.empty()) return std::nullopt;
  Line line;
  line.runs = runs_;
  for (const Run& run : runs_) line.text += run.text;
  return line;
}

void TextRunParser::flush() {
  if (buffer_.empty()) return;
  // lineTag_ takes the tag that is current when the line's first run is made.
  if (runs_.empty()) lineTag_ = tag_;
  unfinishedBytes_ += buffer_.size();
  ++partialVersion_;
  runs_.push_back(Run{buffer_, style_, effect_, ref_, link_});
  buffer_.clear();
}

void TextRunParser::appendText(std::string_view text, std::vector<Line>& out) {
  for (;;) {
    const std::size_t held = unfinishedBytes_ + buffer_.size();
    // For example, with two bytes of room left and text "a" followed by C3 A9, cut starts at 2 and
    // backs off the continuation byte to 1. "a" then ends the line, and the two-byte character
    // starts the next.
    if (held + text.size() <= kMaxUnfinishedLine) {
      buffer_.append(text);
      return;
    }
    // Cut before the character that would pass the limit, never inside one.
    std::size_t cut = kMaxUnfinishedLine - held;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // If cut reaches 0 while text is held, nothing is added this round: the held runs end the line
    // and the text is retried on an empty line. Only on an empty line with no character boundary
    // before the limit are the bytes cut at the limit.
    if (cut == 0 && held == 0) cut = kMaxUnfinishedLine;  // not UTF-8: cut anywhere
    buffer_.append(text.substr(0, cut));
    text.remove_prefix(cut);
    flush();
    // A link goes on across the cut: the game did not end it.
    std::optional<Hyperlink> link = link_;
    out.push_back(finishLine());
    link_ = std::move(link);
  }
}

Line TextRunParser::finishLine() {
  Line line;
  // A line with no runs takes the current tag; otherwise it takes the tag held when its first run
  // was made.
  line.tag = runs_.empty() ? tag_ : std::move(lineTag_);
  std::size_t size = 0;
  for (const Run& run : runs_) size += run.text.size();
  line.text.reserve(size);

  // The line's reference: the one every non-blank run carries, if they all carry one.
  const EntityRef* shared = nullptr;
  bool allShare = true;
  bool markedActive = false;
  for (const Run& run : runs_) {
    line.text += run.text;
    // Blank runs, as isBlankText judges them, neither break nor set the shared reference.
    if (isBlankText(run.text)) continue;
    if (!run.ref) {
      allShare = false;
      continue;
    }
    if (!shared) {
      // Only the first referenced run can set shared, and only if no earlier non-blank run lacked
      // a reference.
      if (allShare) shared = &*run.ref;
    } else if (*run.ref != *shared) {
      allShare = false;
    }
    // If the current reference marked any run of this line, it is reset once the line is finished.
    if (ref_ && *run.ref == *ref_) markedActive = true;
  }
  if (shared && allShare) line.ref = *shared;
  // An entity reference lasts until the end of the first line where it marked text.
  if (markedActive) ref_.reset();

  line.runs = std::move(runs_);
  runs_.clear();
  // The next line starts empty, and an open link does not carry over.
  unfinishedBytes_ = 0;
  ++partialVersion_;
  lineTag_.reset();
  link_.reset();
  return line;
}

void TextRunParser::applySgr(std::string_view params) {
  // Items split at ";", empty ones read as 0; "?" makes an item unknown (-1).
  std::array<int, kMaxControlSequence> items;  // only the first `count` are read
  std::size_t count = 0;
  int value = 0;
  // The loop runs one step past the end so the last item is stored. "1;;4" gives 1, 0, 4, and ""
  // gives a single 0, which resets the style.
  for (std::size_t p = 0; p <= params.size(); ++p) {
    if (p == params.size() || params[p] == ';') {
      if (count < items.size()) items[count++] = value;
      value = 0;
    } else if (value >= 0 && isDigit(params[p])) {
      // Capping at 100000 keeps value from overflowing while leaving it above every code handled
      // below.
      value = std::min(value * 10 + (params[p] - '0'), 100000);
    } else {
      value = -1;
    }
  }

  for (std::size_t i = 0; i < count;) {
    const int item = items[i];
    if (item == 38 || item == 48) {
      Color* target = item == 38 ? &style_.fg : &style_.bg;
      // "38;5;196" sets color256(196), which is red; "48;2;10;20;30" sets the background to
      // rgb(10, 20, 30). An out-of-range value is ignored, but its items are still consumed.
      if (i + 2 < count && items[i + 1] == 5) {
        const int n = items[i + 2];
        if (n >= 0 && n <= 255) *target = color256(n);
        i += 3;
        continue;
      }
      if (i + 4 < count && items[i + 1] == 2) {
        const int r = items[i + 2], g = items[i + 3], b = items[i + 4];
        if (r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255) {
          *target = Color::rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
        }
        i += 5;
        continue;
      }
      // For example, "38;5" sets nothing, and 5 is then read as its own item, which has no effect.
      ++i;  // an incomplete form: the items after it are read on their own
      continue;
    }
    switch (item) {
      case 0: style_ = Style{}; break;
      case 1: style_.bold = true; break;
      case 22: style_.bold = false; break;
      case 3: style_.italic = true; break;
      case 23: style_.italic = false; break;
      case 4: style_.underline = true; break;
      case 24: style_.underline = false; break;
      case 7: style_.inverse = true; break;
      case 27: style_.inverse = false; break;
      case 39: style_.fg = Color::none(); break;
      case 49: style_.bg = Color::none(); break;
      default:
        if (item >= 30 && item <= 37) style_.fg = Color::palette(static_cast<std::uint8_t>(item - 30));
        else if (item >= 40 && item <= 47) style_.bg = Color::palette(static_cast<std::uint8_t>(item - 40));
        else if (item >= 90 && item <= 97) style_.fg = Color::palette(static_cast<std::uint8_t>(item - 90 + 8));
        else if (item >= 100 && item <= 107) style_.bg = Color::palette(static_cast<std::uint8_t>(item - 100 + 8));
        break;
    }
    ++i;
  }
}

void TextRunParser::applyOsc(std::string_view body) {
  if (startsWith(body, "8;")) {
    // "8;" parameters ";" URI
    const std::string_view rest = body.substr(2);
    // Parameters before the next ';' are ignored. A missing ';' or a URI that validateLink rejects
    // both leave no link, since link_ is reset first.
    const std::size_t semi = rest.find(';');
    flush();
    link_.reset();
    if (semi != std::string_view::npos) link_ = validateLink(rest.substr(semi + 1));
    return;
  }

  if (startsWith(body, "778;")) {
    const std::string_view rest = body.substr(4);
    const std::size_t eq = rest.find('=');
    // Form "778;kind=value". kind must be non-empty lowercase letters. value is either a number up
    // to kMaxNumber or, for kind "player", 1 to 20 letters kept as a name with id 0. Anything else
    // leaves ref_ unchanged and flushes nothing.
    if (eq == std::string_view::npos || eq == 0) return;
    const std::string_view kind = rest.substr(0, eq);
    const std::string_view value = rest.substr(eq + 1);
    if (!allOf(kind, isLower)) return;
    if (auto vnum = number(value)) {
      flush();
      ref_ = EntityRef{std::string(kind), *vnum, std::nullopt};
    } else if (kind == "player" && !value.empty() && value.size() <= 20 && allOf(value, isLetter)) {
      flush();
      ref_ = EntityRef{"player", 0, std::string(value)};
    }
    return;
  }

  if (startsWith(body, "779;")) {
    std::string_view rest = body.substr(4);
    char kind = 0;
    // Form "779;id" with an optional ";r" or ";g" suffix giving the kind. id 0 clears the effect;
    // "779;12;g" sets effect 12 with kind 'g'.
    if (rest.size() >= 2 && rest[rest.size() - 2] == ';' && (rest.back() == 'r' || rest.back() == 'g')) {
      kind = rest.back();
      rest.remove_suffix(2);
    }
    const auto id = number(rest);
    if (!id) return;
    flush();
    if (*id == 0) effect_.reset();
    else effect_ = EffectMark{*id, kind};
    return;
  }

  if (startsWith(body, "777;")) {
    const std::string_view rest = body.substr(4);
    // Form "777;tag;1" starts a tag and "777;tag;0" ends it. The tag is lowercase letters, and the
    // size check ensures it has at least one.
    if (rest.size() < 3 || rest[rest.size() - 2] != ';') return;
    const char onOff = rest.back();
    const std::string_view tag = rest.substr(0, rest.size() - 2);
    if ((onOff != '1' && onOff != '0') || !allOf(tag, isLower)) return;
    flush();
    if (onOff == '1') {
      tag_ = std::string(tag);
      // A tag started before any run also becomes the line's tag.
      if (runs_.empty()) lineTag_ = tag_;
    } else {
      tag_.reset();
    }
  }
}

}  // namespace kestrel::text
