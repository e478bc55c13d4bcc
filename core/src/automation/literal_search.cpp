#include "kestrel/automation/literal_search.h"

#include <cstddef>

#include "text_scan.h"

namespace kestrel::automation {

LiteralSearch::LiteralSearch(const std::vector<std::string>& needles) {
  // Byte classes: one per distinct (folded) byte of the needles, 0 for every other byte.
  // Folding leaves at most 230 distinct bytes, so the classes fit a byte.
  std::uint32_t classes = 1;
  for (const std::string& needle : needles) {
    for (const char c : needle) {
      const auto folded = static_cast<unsigned char>(scan::lower(c));
      if (classOf_[folded] == 0) classOf_[folded] = static_cast<std::uint8_t>(classes++);
    }
  }
  for (int c = 'A'; c <= 'Z'; ++c) classOf_[c] = classOf_[c - 'A' + 'a'];
  classes_ = classes;

  // The trie; 0 is the root, and an edge to 0 is no edge while building.
  next_.assign(classes_, 0);
  std::vector<std::vector<std::uint32_t>> out(1);
  for (std::size_t n = 0; n < needles.size(); ++n) {
    if (needles[n].empty()) continue;
    std::uint32_t state = 0;
    for (const char c : needles[n]) {
      const std::uint32_t cls = classOf_[static_cast<unsigned char>(c)];
      std::uint32_t child = next_[state * classes_ + cls];
      if (child == 0) {
        child = static_cast<std::uint32_t>(out.size());
        out.emplace_back();
        next_.resize(next_.size() + classes_, 0);
        next_[state * classes_ + cls] = child;
      }
      state = child;
    }
    out[state].push_back(static_cast<std::uint32_t>(n));
  }

  // Breadth first: each state's failure link is the longest proper suffix in the trie;
  // missing edges take the failure state's, so scanning never follows links.
  std::vector<std::uint32_t> fail(out.size(), 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(out.size());
  for (std::uint32_t cls = 0; cls < classes_; ++cls) {
    if (const std::uint32_t child = next_[cls]; child != 0) queue.push_back(child);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t state = queue[head];
    const std::uint32_t f = fail[state];
    out[state].insert(out[state].end(), out[f].begin(), out[f].end());
    for (std::uint32_t cls = 0; cls < classes_; ++cls) {
      std::uint32_t& edge = next_[state * classes_ + cls];
      const std::uint32_t viaFail = next_[f * classes_ + cls];
      if (edge != 0) {
        fail[edge] = viaFail;
        queue.push_back(edge);
      } else {
        edge = viaFail;
      }
    }
  }

  outputStart_.reserve(out.size() + 1);
  for (const auto& list : out) {
    outputStart_.push_back(static_cast<std::uint32_t>(outputs_.size()));
    outputs_.insert(outputs_.end(), list.begin(), list.end());
  }
  outputStart_.push_back(static_cast<std::uint32_t>(outputs_.size()));
}

}  // namespace kestrel::automation
