// Turns decoded game text into styled line records. Follows SGR colour sequences and
// the game's operating-system commands: OSC 8 hyperlinks, OSC 777 line tags, OSC 778
// entity references and OSC 779 effect marks. Text arrives in chunks of any size; an
// escape sequence cut off at the end of a chunk is held back and completed by the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/text/line.h"

namespace kestrel::text {

class TextRunParser {
 public:
  // A control sequence (ESC "[" parameters final-letter) is at most this many
  // characters long, ESC included; a cut-off one is held back while shorter.
  static constexpr std::size_t kMaxControlSequence = 40;
  // An unterminated operating-system command is held back while it is shorter than
  // this many characters; a longer one is discarded with the rest of its chunk.
  static constexpr std::size_t kMaxHeldOsc = 2200;

  // An unfinished line is finished as a line of its own once its text reaches this
  // many bytes (cut at a character boundary), as terminals wrap and as the game does
  // for its own lines: a stream without line feeds must not grow one line forever.
  static constexpr std::size_t kMaxUnfinishedLine = 16384;

  // Appends text to the unfinished line; returns the lines finished at line feeds.
  std::vector<Line> push(std::string_view text);
  // The same, appending the finished lines to `out`.
  void push(std::string_view text, std::vector<Line>& out);

  // Finishes the unfinished line when it has runs. A held-back sequence stays held.
  std::optional<Line> breakLine();

  // A copy of the unfinished line's runs and text (no tag), or nothing without runs.
  std::optional<Line> partial() const;

  bool hasPartial() const { return !runs_.empty() || !carry_.empty(); }
  // Changes whenever the unfinished line does (text added, line finished), so that a
  // reader can tell whether there is anything new to show.
  std::uint64_t partialVersion() const { return partialVersion_; }

  // State that carries from line to line (for inspection and tests).
  const Style& style() const { return style_; }
  const std::optional<std::string>& tag() const { return tag_; }
  const std::optional<EntityRef>& ref() const { return ref_; }
  const std::optional<EffectMark>& effect() const { return effect_; }
  const std::optional<Hyperlink>& link() const { return link_; }

  // Accounting of the input: every byte pushed so far is in the text of a line handed
  // out, in the unfinished line, in the held-back sequence, or counted here as markup
  // (escape sequences, operating-system commands, line feeds, carriage returns, BEL,
  // dropped ESC characters and discarded unterminated commands).
  std::uint64_t markupBytes() const { return markupBytes_; }
  std::size_t heldBytes() const { return carry_.size(); }

 private:
  void flush();
  Line finishLine();
  // Adds plain text to the unfinished line, finishing lines that reach the limit.
  void appendText(std::string_view text, std::vector<Line>& out);
  void applySgr(std::string_view params);
  void applyOsc(std::string_view body);

  Style style_;
  std::optional<std::string> tag_;      // active tag
  std::optional<std::string> lineTag_;  // tag of the unfinished line
  std::optional<EntityRef> ref_;
  std::optional<EffectMark> effect_;
  std::optional<Hyperlink> link_;
  std::vector<Run> runs_;   // runs of the unfinished line
  std::string buffer_;      // text not yet made into a run (only inside push)
  std::string carry_;       // incomplete escape sequence from the end of the last chunk
  std::size_t unfinishedBytes_ = 0;  // text bytes in runs_
  std::uint64_t partialVersion_ = 0;
  std::uint64_t markupBytes_ = 0;
};

}  // namespace kestrel::text
