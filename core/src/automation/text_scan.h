// Small ASCII text helpers shared by the automation sources. Player text is UTF-8; only
// ASCII letters fold case and only ASCII white space counts as white space, so bytes of
// other characters pass through untouched.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::automation::scan {

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isLetter(char c) { return isLower(c) || (c >= 'A' && c <= 'Z'); }
// A character of a regular-expression word (\w).
inline bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
// A character that "." of a regular expression does not match.
inline bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string toLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

inline std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Index of the first white space at or after `from`, or the text's size.
inline std::size_t nextSpace(std::string_view text, std::size_t from) {
  while (from < text.size() && !isSpace(text[from])) ++from;
  return from;
}

inline std::size_t skipSpaces(std::string_view text, std::size_t from) {
  while (from < text.size() && isSpace(text[from])) ++from;
  return from;
}

}  // namespace kestrel::automation::scan
