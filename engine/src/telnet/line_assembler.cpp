/*
 * Splits the byte stream into lines. feed() passes each byte to push(), which edits the buffer;
 * finishLine() hands the finished buffer to the line callback or, after an overflow, calls the
 * too-long callback instead.
 */
#include "telnet/line_assembler.h"

namespace kestrel::engine::telnet {

LineAssembler::LineAssembler(std::size_t maxLineBytes, LineFn line, TooLongFn tooLong)
    : max_(maxLineBytes), line_(std::move(line)), tooLong_(std::move(tooLong)) {}

void LineAssembler::feed(std::string_view bytes) {
  for (char c : bytes) push(static_cast<unsigned char>(c));
}

void LineAssembler::push(unsigned char byte) {
  // afterCr_ is cleared first so only the byte directly after a CR sees it. CR LF therefore gives
  // one line, and CR CR gives two, the second empty.
  const bool afterCr = afterCr_;
  afterCr_ = false;
  switch (byte) {
    case '\r':
      finishLine();
      afterCr_ = true;
      return;
    case '\n':
      if (!afterCr) finishLine();
      return;
    // A NUL after CR also lands here, which is how CR NUL ends just one line.
    case '\0':
      return;
    case 8:
    case 127:
      if (!overflow_) {
        // Remove one whole UTF-8 character: continuation bytes, then the lead byte.
        while (!buffer_.empty() && (static_cast<unsigned char>(buffer_.back()) & 0xC0) == 0x80) buffer_.pop_back();
        if (!buffer_.empty()) buffer_.pop_back();
      }
      return;
    default:
      if (overflow_) return;
      // On reaching max_ the partial line is freed, and later bytes are ignored until the line end
      // resets overflow_.
      if (buffer_.size() >= max_) {
        overflow_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
        return;
      }
      buffer_.push_back(static_cast<char>(byte));
  }
}

void LineAssembler::finishLine() {
  if (overflow_) {
    overflow_ = false;
    if (tooLong_) tooLong_();
    return;
  }
  std::string line;
  // Swapping leaves buffer_ empty for the next line without copying the text.
  line.swap(buffer_);
  if (line_) line_(std::move(line));
}

}  // namespace kestrel::engine::telnet
