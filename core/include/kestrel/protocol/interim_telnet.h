// Interim reader of the Telnet byte stream, used until the full Telnet parser with
// option negotiation and GMCP takes its place. It answers nothing: commands,
// negotiation and subnegotiation are removed from the stream; GA and EOR mark the end
// of a prompt; WILL ECHO / WONT ECHO report the password prompt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kestrel/base/json.h"

namespace kestrel::protocol {

class InterimTelnetReader {
 public:
  struct Handlers {
    std::function<void(const std::string& text)> text;  // decoded UTF-8 text
    std::function<void()> prompt;                        // IAC GA or IAC EOR
    std::function<void(bool on)> echo;                   // true: the server hides input
  };

  explicit InterimTelnetReader(Handlers handlers) : handlers_(std::move(handlers)) {}

  // Runs the bytes through the reader. Text is decoded as UTF-8 with a Latin-1
  // fallback; a UTF-8 sequence cut off at the end waits for the next chunk.
  void feed(const Bytes& bytes);

  // One command line for the wire: UTF-8, every byte 255 doubled, CR LF appended.
  static Bytes encodeLine(std::string_view line);

 private:
  enum class State : std::uint8_t { Data, Iac, Will, Wont, Do, Dont, Sb, SbIac };

  void flushText(bool final);

  Handlers handlers_;
  State state_ = State::Data;
  Bytes pending_;
};

}  // namespace kestrel::protocol
