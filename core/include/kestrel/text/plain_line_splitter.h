// Interim text-to-lines stage: splits decoded game text into unstyled lines, with
// ANSI escape sequences removed. Same interface as the styled run parser that
// replaces it: push text, finish the partial line, read the partial line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/text/line.h"

namespace kestrel::text {

class PlainLineSplitter {
 public:
  // Appends text to the unfinished line; returns the lines finished at line feeds.
  std::vector<Line> push(std::string_view text);

  // Finishes the unfinished line when it holds text; a held-back escape stays.
  std::optional<Line> breakLine();

  // A copy of the unfinished line, or nothing when it holds no text.
  std::optional<Line> partial() const;

  bool hasPartial() const { return !current_.empty() || !carry_.empty(); }

 private:
  std::string current_;  // text of the unfinished line
  std::string carry_;    // incomplete escape sequence from the end of the last chunk
};

}  // namespace kestrel::text
