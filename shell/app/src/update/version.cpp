/*
 * Parses semantic version strings and ranks them by precedence. parseVersion removes build
 * metadata after the first '+' and then the pre-release after the first '-' in what remains. The
 * remaining text must be exactly three numbers without leading zeros. compareVersions compares the
 * three numbers, then the pre-release identifiers through compareIdentifier, and never looks at
 * build metadata.
 */
#include "version.h"

#include <algorithm>
#include <charconv>

namespace kestrel::shell::update {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool allDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isDigit); }

std::optional<std::uint64_t> number(std::string_view text) {
  // Leading zeros are refused ("0" itself passes). from_chars then rejects values above 2^64-1,
  // for example "18446744073709551616".
  if (!allDigits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    // Empty parts are kept: "1..2" gives {"1", "", "2"} and "" gives {""}. This lets callers
    // reject empty identifiers.
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool identifiersValid(std::string_view text, bool numbersStrict) {
  for (std::string_view part : split(text, '.')) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), isIdentifierChar)) return false;
    // Only pre-release numbers may not start with 0: "01" fails, while "0a" and build "001" pass.
    if (numbersStrict && allDigits(part) && part.size() > 1 && part[0] == '0') return false;
  }
  return true;
}

int compareIdentifier(const std::string& a, const std::string& b) {
  const bool aNumber = allDigits(a);
  const bool bNumber = allDigits(b);
  if (aNumber && bNumber) {
    // With no leading zeros, a longer digit string is the larger number. Example: "9" vs "10"
    // gives -1 from the length check, with no overflow for any length.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // no leading zeros
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  // A numeric identifier ranks before an alphanumeric one: "1" < "alpha".
  if (aNumber != bNumber) return aNumber ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order == 0 ? 0 : 1);
}

template <typename T>
int compareNumbers(T a, T b) {
  return a < b ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::optional<Version> parseVersion(std::string_view text) {
  Version version;
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!identifiersValid(build, false)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first '-' splits, so hyphens inside the pre-release stay in it: "1.0.0-rc-1" has the
  // single identifier "rc-1".
  if (const std::size_t minus = text.find('-'); minus != std::string_view::npos) {
    const std::string_view pre = text.substr(minus + 1);
    if (!identifiersValid(pre, true)) return std::nullopt;
    for (std::string_view part : split(pre, '.')) version.preRelease.emplace_back(part);
    text = text.substr(0, minus);
  }
  const std::vector<std::string_view> core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]);
  const auto minor = number(core[1]);
  const auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compareVersions(const Version& a, const Version& b) {
  if (const int c = compareNumbers(a.major, b.major)) return c;
  if (const int c = compareNumbers(a.minor, b.minor)) return c;
  if (const int c = compareNumbers(a.patch, b.patch)) return c;
  if (a.preRelease.empty() || b.preRelease.empty()) {
    // Compares the "has no pre-release" flags as bools. Example: a 1.0.0 and b 1.0.0-rc.1 give
    // (true, false), which is positive, so the release is newer. Both empty gives 0.
    return compareNumbers(a.preRelease.empty(), b.preRelease.empty());
  }
  const std::size_t common = std::min(a.preRelease.size(), b.preRelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const int c = compareIdentifier(a.preRelease[i], b.preRelease[i])) return c;
  }
  // All shared identifiers are equal, so the longer list ranks later: "alpha" < "alpha.1".
  return compareNumbers(a.preRelease.size(), b.preRelease.size());
}

}  // namespace kestrel::shell::update
