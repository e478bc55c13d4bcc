// Finds which of many literal texts occur in a line, in one pass over the line whatever
// their number (an Aho-Corasick automaton over bytes, ASCII letters folded to lower case).
// The trigger engine uses it to pick the few triggers worth a full match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::automation {

class LiteralSearch {
 public:
  LiteralSearch() = default;
  // Builds the automaton. Needles are matched with ASCII letters folded to lower case on
  // both sides; empty needles never match.
  explicit LiteralSearch(const std::vector<std::string>& needles);

  bool empty() const { return outputs_.empty(); }
  // Calls `found(i)` for needle i once or more when the text holds it (in the order the
  // needles end in the text).
  template <typename Found>
  void scan(std::string_view text, Found&& found) const {
    if (classes_ == 0) return;
    std::uint32_t state = 0;
    for (const char c : text) {
      state = next_[state * classes_ + classOf_[static_cast<unsigned char>(c)]];
      for (std::uint32_t o = outputStart_[state]; o < outputStart_[state + 1]; ++o) found(outputs_[o]);
    }
  }

  // States of the automaton, for the benchmarks' figures.
  std::size_t states() const { return outputStart_.empty() ? 0 : outputStart_.size() - 1; }

 private:
  std::uint8_t classOf_[256] = {};
  std::uint32_t classes_ = 0;
  std::vector<std::uint32_t> next_;         // state * classes_ + class -> state
  std::vector<std::uint32_t> outputStart_;  // per state, into outputs_ (one extra at the end)
  std::vector<std::uint32_t> outputs_;      // needle indexes
};

}  // namespace kestrel::automation
