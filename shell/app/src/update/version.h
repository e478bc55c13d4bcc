// Semantic versions (major.minor.patch, an optional pre-release after "-" and
// optional build metadata after "+") and their precedence, as the update
// manifest states them and the running program carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::shell::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> preRelease;  // dot-separated identifiers; empty for a release
  std::string build;                    // ignored by comparisons
};

// Nullopt unless text is a well-formed semantic version: numbers without
// leading zeros, identifiers of ASCII letters, digits and "-", no empty
// identifier. Nothing else is accepted (no "v" prefix, no spaces).
std::optional<Version> parseVersion(std::string_view text);

// Precedence: negative when a comes before b, zero when they rank the same
// (build metadata does not count), positive when a is newer. A pre-release
// ranks before its release; pre-release identifiers compare numerically when
// both are numbers, numbers before words, words by their bytes, and a longer
// list wins when the shorter is its prefix.
int compareVersions(const Version& a, const Version& b);

}  // namespace kestrel::shell::update
