// The compiled text matchers of every line trigger in the automation store, built once per
// store change, and the one-pass prefilter that picks a line's candidate triggers: a line
// can only match a pattern when it holds the pattern's required literal text, so one scan
// for all those texts at once leaves only a few patterns to run in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/automation/literal_search.h"
#include "kestrel/automation/profile_store.h"
#include "kestrel/automation/regex.h"
#include "kestrel/automation/trigger_pattern.h"

namespace kestrel::automation {

class TriggerMatchers {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Which matchers a line may match; reused from line to line.
  class Candidates {
   public:
    bool has(std::size_t matcher) const { return always_[matcher] || marks_[matcher] == stamp_; }
    // The matchers whose required literal the last line held, each once (not those
    // tried on every line).
    const std::vector<std::uint32_t>& marked() const { return marked_; }

   private:
    friend class TriggerMatchers;
    std::vector<std::uint32_t> marks_;
    std::vector<std::uint32_t> marked_;
    std::vector<bool> always_;
    std::uint32_t stamp_ = 0;
    std::uint64_t version_ = 0;  // the compilation the marks belong to
  };

  // Compiles the text trigger patterns of every profile (equal patterns once).
  void compile(const AutomationStore& store);

  // The matcher of a trigger of a profile; kNone when the trigger is no text trigger or
  // its pattern never matches (empty, unknown kind, an expression that does not compile).
  std::size_t indexOf(std::string_view profileId, std::string_view triggerId) const;
  std::size_t size() const { return compiled_.size(); }
  // Whether a matcher has no required literal, so that every line is a candidate.
  bool triedOnEveryLine(std::size_t matcher) const { return always_[matcher]; }

  // Marks the matchers whose required literal the text holds, and those without one.
  void findCandidates(std::string_view text, Candidates& out) const;
  // Runs one matcher in full: the capture list (index 0 the whole match, then slots 1 to
  // 9, unfilled ones empty), or false when the line does not match.
  bool match(std::size_t matcher, std::string_view text, std::vector<std::string>& captures) const;

 private:
  struct Compiled {
    TextPattern pattern;
    Regex regex;
  };
  std::vector<Compiled> compiled_;
  std::vector<bool> always_;  // matchers with no required literal: tried on every line
  std::vector<std::uint32_t> needleOwner_;
  LiteralSearch search_;
  std::map<std::string, std::size_t, std::less<>> byTrigger_;  // profile id + '\x1f' + trigger id
  std::uint64_t version_ = 0;  // counts compilations
  mutable std::vector<std::string> groups_;
};

}  // namespace kestrel::automation
