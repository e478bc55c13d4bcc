/*
 * Compiles each profile's text triggers into regular expressions, sharing one compiled matcher
 * among all triggers with the same match kind and pattern, and maps each profile and trigger id
 * pair to its matcher. Each matcher with a required literal adds that literal as a needle to one
 * literal search. findCandidates scans a line once and lists the matchers whose needle appears,
 * using a caller-owned Candidates that resets itself after each compile. Matchers without a needle
 * are flagged in always_, which is copied into Candidates instead of being found by the scan;
 * match then runs one regex and maps its groups to capture slots.
 */
#include "kestrel/automation/trigger_matchers.h"

#include <algorithm>

namespace kestrel::automation {
namespace {

// The 0x1f separator keeps pairs such as ("ab","c") and ("a","bc") apart as long as neither id
// holds that byte.
std::string triggerKey(std::string_view profileId, std::string_view triggerId) {
  std::string key(profileId);
  key += '\x1f';
  key += triggerId;
  return key;
}

}  // namespace

void TriggerMatchers::compile(const AutomationStore& store) {
  ++version_;
  compiled_.clear();
  always_.clear();
  needleOwner_.clear();
  byTrigger_.clear();
  std::map<std::string, std::size_t> byPattern;  // match kind + '\0' + pattern
  std::vector<std::string> needles;
  for (const Profile& profile : store.profiles) {
    if (!profile.triggers.is_array()) continue;
    for (const Json& trigger : profile.triggers) {
      const Json* when = findField(trigger, "when");
      if (!when || stringField(*when, "kind") != "text") continue;
      const std::string match = stringField(*when, "match");
      const std::string pattern = stringField(*when, "pattern");
      std::string patternKey = match;
      patternKey += '\0';
      patternKey += pattern;
      auto known = byPattern.find(patternKey);
      if (known == byPattern.end()) {
        TextPattern text = translatePattern(match, pattern);
        std::size_t index = kNone;
        if (text.valid) {
          Regex regex = Regex::compile(text.source, text.caseless);
          if (regex.valid()) {
            index = compiled_.size();
            if (text.requiredLiteral.empty()) {
              always_.push_back(true);
            } else {
              always_.push_back(false);
              needles.push_back(text.requiredLiteral);
              // needleOwner_[i] names the matcher of needles[i], because the two vectors are
              // filled together.
              needleOwner_.push_back(static_cast<std::uint32_t>(index));
            }
            compiled_.push_back(Compiled{std::move(text), std::move(regex)});
          }
        }
        // Failed patterns are cached as kNone too, so each is translated only once and its
        // triggers are left out of byTrigger_.
        known = byPattern.emplace(std::move(patternKey), index).first;
      }
      if (known->second != kNone) byTrigger_[triggerKey(profile.id, stringField(trigger, "id"))] = known->second;
    }
  }
  search_ = LiteralSearch(needles);
}

std::size_t TriggerMatchers::indexOf(std::string_view profileId, std::string_view triggerId) const {
  const auto it = byTrigger_.find(triggerKey(profileId, triggerId));
  return it == byTrigger_.end() ? kNone : it->second;
}

void TriggerMatchers::findCandidates(std::string_view text, Candidates& out) const {
  // A Candidates used before the latest compile is resized and its stamp restarted.
  if (out.version_ != version_) {
    out.marks_.assign(compiled_.size(), 0);
    out.always_ = always_;
    out.stamp_ = 0;
    out.version_ = version_;
  }
  if (++out.stamp_ == 0) {  // the stamp wrapped: old marks could read as new ones
    std::fill(out.marks_.begin(), out.marks_.end(), 0);
    out.stamp_ = 1;
  }
  out.marked_.clear();
  search_.scan(text, [&](std::uint32_t needle) {
    const std::uint32_t matcher = needleOwner_[needle];
    if (out.marks_[matcher] == out.stamp_) return;
    out.marks_[matcher] = out.stamp_;
    out.marked_.push_back(matcher);
  });
}

bool TriggerMatchers::match(std::size_t matcher, std::string_view text, std::vector<std::string>& captures) const {
  // An index past the end returns false and leaves captures as it was.
  if (matcher >= compiled_.size()) return false;
  const Compiled& c = compiled_[matcher];
  if (!c.regex.match(text, groups_)) return false;
  captures = slotCaptures(c.pattern, groups_);
  return true;
}

}  // namespace kestrel::automation
