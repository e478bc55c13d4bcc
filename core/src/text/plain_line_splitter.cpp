/*
 * Splits a stream of terminal output into plain lines. push takes chunks of any size, drops
 * carriage returns, strips OSC and CSI escape sequences, and returns each line ended by a newline.
 * Text of the line in progress stays in current_ between calls. A sequence cut off at the end of a
 * chunk is held in carry_ and re-read in front of the next chunk. breakLine ends the current line
 * on demand, while partial copies it without ending it.
 */
#include "kestrel/text/plain_line_splitter.h"

namespace kestrel::text {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr std::size_t kMaxControlSequence = 40;
constexpr std::size_t kMaxHeldOsc = 2200;

bool isParameter(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }
bool isFinal(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::vector<Line> PlainLineSplitter::push(std::string_view chunk) {
  // Held bytes go first, so a sequence split across chunks is seen whole.
  std::string input = std::move(carry_);
  carry_.clear();
  input.append(chunk);

  std::vector<Line> finished;
  const std::size_t n = input.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = input[i];
    if (c == '\n') {
      finished.push_back(makeLine(std::move(current_)));
      current_.clear();
      ++i;
    } else if (c == '\r') {
      ++i;
    } else if (c == kEsc && i + 1 < n && input[i + 1] == ']') {
      // Operating-system command: ends at BEL or ESC backslash.
      std::size_t end = i + 2;
      std::size_t after = std::string::npos;
      for (; end < n; ++end) {
        if (input[end] == kBel) { after = end + 1; break; }
        if (input[end] == kEsc && end + 1 < n && input[end + 1] == '\\') { after = end + 2; break; }
      }
      // An unterminated command shorter than kMaxHeldOsc bytes waits for more input; a longer one
      // is dropped together with the rest of this input.
      if (after == std::string::npos) {
        if (n - i < kMaxHeldOsc) carry_ = input.substr(i);
        break;
      }
      i = after;
    } else if (c == kEsc) {
      // Control sequence: ESC '[' parameters final-letter.
      std::size_t j = i + 1;
      bool complete = false;
      bool possible = true;
      // An ESC at the very end of the input stays possible and is held. A byte other than '['
      // after the ESC, or a parameter run reaching kMaxControlSequence bytes, rules the sequence
      // out, and only the ESC is dropped. "\x1b[31m" ends on 'm', so all five bytes are skipped.
      if (j < n) {
        if (input[j] != '[') {
          possible = false;
        } else {
          ++j;
          while (j < n && j - i < kMaxControlSequence && isParameter(input[j])) ++j;
          if (j < n && j - i < kMaxControlSequence) {
            if (isFinal(input[j])) complete = true;
            else possible = false;
          } else if (j - i >= kMaxControlSequence) {
            possible = false;
          }
        }
      }
      if (complete) {
        i = j + 1;
      } else if (possible && n - i < kMaxControlSequence) {
        carry_ = input.substr(i);  // may still grow into a sequence
        break;
      } else {
        ++i;  // drop the ESC alone
      }
    } else {
      current_.push_back(c);
      ++i;
    }
  }
  return finished;
}

std::optional<Line> PlainLineSplitter::breakLine() {
  // An empty line in progress yields nothing, so breakLine never produces a blank line.
  if (current_.empty()) return std::nullopt;
  Line line = makeLine(std::move(current_));
  current_.clear();
  return line;
}

std::optional<Line> PlainLineSplitter::partial() const {
  if (current_.empty()) return std::nullopt;
  return makeLine(current_);
}

}  // namespace kestrel::text
