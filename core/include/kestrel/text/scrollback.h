// Compact storage for a session's finished lines.
//
// Lines are kept in blocks of kBlockLines. A block holds the texts of its lines back to
// back in one character buffer, one small entry per line (where its text and runs end,
// its tag and flags) and one entry per run (where the run starts in the line's text and
// the id of its style in the shared style table). What few lines and runs carry more
// (effect marks, entity references, links, a style the full table could not take,
// inspection references, highlights, rare tags) keep it in side tables of the block.
// Dropping lines from the front frees whole blocks; nothing else moves.
//
// A line is read back by number and comes out as a full `Line` record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrel/text/line.h"

namespace kestrel::text {

// Interned styles: equal styles share one id. Holds at most kCapacity styles; once
// full, styles not in it get no id (the caller keeps such a style itself).
class StyleTable {
 public:
  static constexpr std::size_t kCapacity = 4096;
  using Id = std::uint16_t;

  std::optional<Id> intern(const Style& style);
  const Style& style(Id id) const { return styles_[id]; }
  std::size_t size() const { return styles_.size(); }
  std::size_t memoryBytes() const;

  // The six fields packed into one number (equal styles, equal keys).
  static std::uint64_t key(const Style& style);

 private:
  std::vector<Style> styles_;
  std::unordered_map<std::uint64_t, Id> ids_;
  std::uint64_t lastKey_ = ~std::uint64_t{0};
  Id lastId_ = 0;
};

class Scrollback {
 public:
  static constexpr std::size_t kBlockLines = 1024;

  Scrollback();
  ~Scrollback();
  Scrollback(Scrollback&&) noexcept;
  Scrollback& operator=(Scrollback&&) noexcept;

  void append(const Line& line);
  // Removes the `count` oldest lines (all of them when there are fewer).
  void dropFront(std::size_t count);

  // Lines held, lines removed from the front so far, and the number after the newest.
  std::size_t size() const { return static_cast<std::size_t>(count_ - skip_); }
  bool empty() const { return size() == 0; }
  std::uint64_t dropped() const { return dropped_; }
  std::uint64_t lineEnd() const { return dropped_ + size(); }

  // By absolute line number, dropped() <= number < lineEnd(); an empty line or text
  // for any other number.
  Line lineAt(std::uint64_t number) const;
  std::string_view textAt(std::uint64_t number) const;
  // Sets or clears the highlight colour of a held line; false when it is not held.
  bool setHighlight(std::uint64_t number, std::optional<std::string> color);

  // By position among the held lines, oldest first.
  Line operator[](std::size_t index) const { return lineAt(dropped_ + index); }
  Line front() const { return (*this)[0]; }
  Line back() const { return (*this)[size() - 1]; }

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Line;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Line;
    const_iterator() = default;
    const_iterator(const Scrollback* s, std::uint64_t n) : s_(s), n_(n) {}
    Line operator*() const { return s_->lineAt(n_); }
    const_iterator& operator++() { ++n_; return *this; }
    const_iterator operator++(int) { auto old = *this; ++n_; return old; }
    bool operator==(const const_iterator& o) const { return n_ == o.n_; }
   private:
    const Scrollback* s_ = nullptr;
    std::uint64_t n_ = 0;
  };
  const_iterator begin() const { return {this, dropped_}; }
  const_iterator end() const { return {this, lineEnd()}; }

  const StyleTable& styles() const { return styles_; }
  // Bytes of memory the scrollback holds: capacities of its buffers and tables.
  std::size_t memoryBytes() const;

 private:
  struct Block;
  struct Position {
    Block* block;
    std::size_t index;  // line within the block
  };
  Position locate(std::uint64_t number) const;
  Block& writableBlock();
  std::uint8_t tagId(const std::optional<std::string>& tag, bool& spilled);

  StyleTable styles_;
  std::vector<std::string> tags_;  // tag id - 1 -> tag
  std::unordered_map<std::string, std::uint8_t> tagIds_;
  std::deque<std::unique_ptr<Block>> blocks_;  // all but the last are full
  std::uint64_t count_ = 0;     // lines in the blocks, including the skipped ones
  std::uint64_t skip_ = 0;      // dropped lines still in the first block
  std::uint64_t dropped_ = 0;
  std::size_t lastBlockText_ = 0;  // text size of the last completed block
};

}  // namespace kestrel::text
