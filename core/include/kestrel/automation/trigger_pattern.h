// The text pattern of a line trigger turned into a regular expression: the expression's
// source, how it is matched, which capture slot each of its groups fills, and the literal
// text every matching line holds (for a prefilter that tries many patterns in one pass).
// Nothing here runs an expression; the engine that compiles the sources does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::automation {

// Capture slots %1 to %9; a capture list holds the whole match at index 0 and then these.
constexpr std::size_t kCaptureSlots = 9;

struct TextPattern {
  // The expression's source. It uses only syntax that means the same to a JavaScript
  // RegExp and to PCRE2 in its JavaScript-compatible mode, and expects one line of text
  // without line breaks as its subject.
  std::string source;
  // Whether letters match regardless of case (the expression's "i" flag / PCRE2_CASELESS).
  bool caseless = false;
  // False for an empty pattern or an unknown match kind: such a pattern never matches.
  bool valid = false;
  // True for a "regex" pattern: its groups are the capture slots in order, and a source
  // that does not compile never matches.
  bool asWritten = false;
  // For a translated pattern, the slot (1 to 9) that each group of the source fills, in
  // group order; 0 for a group that fills none (a "*" after every slot is taken).
  std::vector<std::size_t> groupSlots;
  // The group (counted from 1) that is the one-word tail of the pattern, whose trailing
  // quotes, commas, full stops, ! and ? are dropped from the capture; 0 when there is none.
  std::size_t tailGroup = 0;
  // The longest run of literal text that every line matching the pattern contains, in
  // lower case (ASCII letters only) when the pattern is caseless; empty when none is known.
  // When caseless, the run holds no character that case folding could match with one of a
  // different encoding (bytes of non-ASCII characters, and "k" and "s", which fold with the
  // Kelvin sign and the long s), so an ASCII-lower-cased line always contains it.
  std::string requiredLiteral;
};

// Translates a trigger's text pattern of the given match kind ("contains", "starts",
// "exact", "wildcard" or "regex"). "%1" to "%9" are placeholders in every translated kind,
// and "*" in "wildcard" too; everything else is matched literally. A placeholder captures
// as little as possible, except a "%<digit>" at the very end of the pattern, which takes
// one word. "*" fills the lowest slot that no "%<digit>" of the pattern and no earlier "*"
// uses. "starts" and "exact" are anchored at the start of the line, "exact" and a
// "wildcard" ending in "*" at its end; the translated kinds ignore case. A "regex" is used
// as written, case-sensitive. An empty pattern or an unknown kind gives an invalid pattern.
TextPattern translatePattern(std::string_view match, std::string_view pattern);

// The capture list of a match (index 0 the whole matched text, then slots 1 to 9, unfilled
// ones empty) from the texts of the source's groups: groups[0] the whole match, groups[i]
// group i (empty when it took no part). A slot filled by two groups keeps the later one.
std::vector<std::string> slotCaptures(const TextPattern& pattern, const std::vector<std::string>& groups);

}  // namespace kestrel::automation
