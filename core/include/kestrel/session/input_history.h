// The command box's input history, newest first, with prefix browsing: Up shows
// older entries that start with what was in the box, Down newer ones, and Down past
// the newest match gives back the text the box held before browsing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::session {

class InputHistory {
 public:
  static constexpr std::size_t kMaxEntries = 200;
  static constexpr std::size_t kRecentCount = 20;

  // Puts the text first unless it contains a masked command (split with
  // `separator`), is shorter than 3 characters once trimmed, or equals the newest
  // entry. Ends browsing. True when added.
  bool add(const std::string& text, std::string_view separator);

  // Up: the next older match. When browsing starts, the box text is the search
  // prefix (case-insensitive); when the box holds the kept, selected text of the last
  // command, the whole history is browsed from the newest entry, skipping it when it
  // equals the kept text. Nothing when there is no older match.
  std::optional<std::string> older(const std::string& boxText, bool keptSelected);
  // Down: the next newer match, or, past the newest, the text the box held before
  // browsing (which ends browsing). Nothing when not browsing.
  std::optional<std::string> newer();
  // Any edit of the box ends browsing.
  void endBrowse() { browsing_ = false; }
  bool browsing() const { return browsing_; }

  // The kRecentCount newest entries, oldest of them first.
  std::vector<std::string> recent() const;
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  bool matches(std::size_t index) const;

  std::vector<std::string> entries_;  // newest first
  bool browsing_ = false;
  std::string prefix_;    // lower case
  std::string original_;  // the box text before browsing
  std::size_t shown_ = 0;      // index of the entry on show
  std::size_t firstShown_ = 0; // the newest index browsing may show
};

}  // namespace kestrel::session
