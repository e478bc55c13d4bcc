/*
 * Keeps a newest-first list of submitted lines and lets the user step through it with older and
 * newer, filtered by the lowercase prefix typed when browsing began. add always ends browsing.
 * older starts or continues browsing and saves the box text, so that newer can restore it after
 * moving past the newest match.
 */
#include "kestrel/session/input_history.h"

#include <algorithm>

#include "kestrel/session/command_text.h"

namespace kestrel::session {

namespace {

std::size_t codePoints(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

bool InputHistory::add(const std::string& text, std::string_view separator) {
  browsing_ = false;
  // Masked commands and lines under 3 code points after trimming are not stored. An immediate
  // repeat of the newest entry is also skipped.
  if (containsMaskedCommand(text, separator) || codePoints(trimText(text)) < 3) return false;
  if (!entries_.empty() && entries_.front() == text) return false;
  entries_.insert(entries_.begin(), text);
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
  return true;
}

bool InputHistory::matches(std::size_t index) const {
  return lowerAscii(entries_[index]).starts_with(prefix_);
}

std::optional<std::string> InputHistory::older(const std::string& boxText, bool keptSelected) {
  std::size_t from = shown_ + 1;
  if (!browsing_) {
    // If the box text was kept selected, browsing matches every entry. It also skips the newest
    // entry when the box already shows it.
    prefix_ = keptSelected ? std::string() : lowerAscii(boxText);
    firstShown_ = keptSelected && !entries_.empty() && entries_.front() == boxText ? 1 : 0;
    from = firstShown_;
  }
  for (std::size_t i = from; i < entries_.size(); ++i) {
    if (!matches(i)) continue;
    if (!browsing_) original_ = boxText;
    browsing_ = true;
    shown_ = i;
    return entries_[i];
  }
  return std::nullopt;
}

std::optional<std::string> InputHistory::newer() {
  if (!browsing_) return std::nullopt;
  // Walks from shown_ - 1 down to firstShown_. When no match is left, browsing ends and the saved
  // box text comes back.
  for (std::size_t i = shown_; i-- > firstShown_;) {
    if (!matches(i)) continue;
    shown_ = i;
    return entries_[i];
  }
  browsing_ = false;
  return original_;
}

std::vector<std::string> InputHistory::recent() const {
  const std::size_t n = std::min(entries_.size(), kRecentCount);
  // Returns the newest n entries in oldest-first order.
  return std::vector<std::string>(entries_.rend() - static_cast<std::ptrdiff_t>(n), entries_.rend());
}

}  // namespace kestrel::session
