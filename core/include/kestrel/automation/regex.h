// Regular expressions as players write them for triggers: PCRE2 set up to read and match
// patterns the way the web platform's RegExp does, with limits so that no pattern can hold
// the client up.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::automation {

// How much work one match may do before it counts as no match. Patterns that backtrack
// without end on a long line ("(a+)+b") stop here instead of hanging the client.
inline constexpr std::uint32_t kRegexMatchLimit = 200'000;
inline constexpr std::uint32_t kRegexDepthLimit = 10'000;
inline constexpr std::uint32_t kRegexHeapLimitKiB = 4096;

class Regex {
 public:
  // Compiles `source`; an expression that does not compile gives an invalid Regex, which
  // never matches. With `caseless`, letters match regardless of case.
  static Regex compile(std::string_view source, bool caseless);

  Regex();
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool valid() const { return code_ != nullptr; }
  // The number of capturing groups.
  std::size_t groupCount() const { return groups_; }

  // The first match in `subject`: fills `groups` with the whole match at index 0 and then
  // every capturing group (empty when it took no part) and returns true. False when there
  // is no match, the expression is invalid, or the match hit a limit.
  bool match(std::string_view subject, std::vector<std::string>& groups) const;
  // Whether `subject` holds a match, without reading the groups.
  bool test(std::string_view subject) const;

 private:
  struct Code;
  int run(std::string_view subject) const;

  std::unique_ptr<Code> code_;
  std::size_t groups_ = 0;
};

}  // namespace kestrel::automation
