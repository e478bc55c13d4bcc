#include "kestrel/automation/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace kestrel::automation {
namespace {

// The web platform's reading of a pattern: \u and \x escapes as JavaScript writes them, "[]"
// as a class that matches nothing, a back reference to a group that took no part matching
// the empty text, and "$" only at the very end. Lines are UTF-8.
constexpr std::uint32_t kCompileOptions = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                                          PCRE2_DOLLAR_ENDONLY | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF |
                                          PCRE2_NEVER_BACKSLASH_C;

// One match context for every expression: the limits are the same for all.
pcre2_match_context* limits() {
  static pcre2_match_context* context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(c, kRegexMatchLimit);
    pcre2_set_depth_limit(c, kRegexDepthLimit);
    pcre2_set_heap_limit(c, kRegexHeapLimitKiB);
    return c;
  }();
  return context;
}

}  // namespace

struct Regex::Code {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  ~Code() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
};

Regex::Regex() = default;
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

Regex Regex::compile(std::string_view source, bool caseless) {
  Regex out;
  int error = 0;
  PCRE2_SIZE offset = 0;
  const std::uint32_t options = kCompileOptions | (caseless ? PCRE2_CASELESS : 0);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error,
                                   &offset, nullptr);
  if (!code) return out;
  auto compiled = std::make_unique<Code>();
  compiled->code = code;
  compiled->data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!compiled->data) return out;
  std::uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  out.groups_ = captures;
  out.code_ = std::move(compiled);
  return out;
}

int Regex::run(std::string_view subject) const {
  if (!code_) return PCRE2_ERROR_NOMATCH;
  return pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, code_->data,
                     limits());
}

bool Regex::test(std::string_view subject) const { return run(subject) > 0; }

bool Regex::match(std::string_view subject, std::vector<std::string>& groups) const {
  const int found = run(subject);
  if (found <= 0) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(code_->data);
  groups.assign(groups_ + 1, std::string());
  for (std::size_t i = 0; i < static_cast<std::size_t>(found) && i <= groups_; ++i) {
    const PCRE2_SIZE start = ovector[2 * i];
    const PCRE2_SIZE end = ovector[2 * i + 1];
    if (start == PCRE2_UNSET || end < start) continue;
    groups[i].assign(subject.substr(start, end - start));
  }
  return true;
}

}  // namespace kestrel::automation
