// Cuts the data bytes of a Telnet stream into input lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrel::engine::telnet {

// A line ends at CR LF, LF, CR NUL or a lone CR. Other NUL bytes vanish;
// backspace and DEL remove the last character. A line longer than the limit
// is not delivered: its bytes are dropped as they arrive and `tooLong` is
// called once at its end, so the buffer never grows past the limit.
class LineAssembler {
 public:
  using LineFn = std::function<void(std::string line)>;
  using TooLongFn = std::function<void()>;

  LineAssembler(std::size_t maxLineBytes, LineFn line, TooLongFn tooLong);

  void push(unsigned char byte);
  void feed(std::string_view bytes);
  std::size_t buffered() const { return buffer_.size(); }

 private:
  void finishLine();

  std::size_t max_;
  LineFn line_;
  TooLongFn tooLong_;
  std::string buffer_;
  bool overflow_ = false;
  bool afterCr_ = false;
};

}  // namespace kestrel::engine::telnet
