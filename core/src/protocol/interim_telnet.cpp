/*
 * Turns a raw telnet byte stream into text, prompt and echo callbacks through a small state
 * machine. The state and pending text bytes persist across `feed` calls, so a command or multibyte
 * character split between reads is still recognized. Negotiation requests are consumed without a
 * reply and subnegotiations are skipped. Apart from an escaped IAC, only GA, EOR and WILL/WONT
 * ECHO have an effect. `encodeLine` works the other way, doubling IAC and ending lines with CR LF.
 */
#include "kestrel/protocol/interim_telnet.h"

#include "kestrel/text/byte_text.h"

namespace kestrel::protocol {

namespace {
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                       GA = 249, EOR = 239;
constexpr std::uint8_t OPT_ECHO = 1;
}  // namespace

void InterimTelnetReader::feed(const Bytes& bytes) {
  for (std::uint8_t b : bytes) {
    switch (state_) {
      case State::Data:
        if (b == IAC) state_ = State::Iac;
        else if (b != 0) pending_.push_back(b);
        break;
      case State::Iac:
        state_ = State::Data;
        if (b == IAC) {
          pending_.push_back(IAC);
        } else if (b == WILL) {
          state_ = State::Will;
        } else if (b == WONT) {
          state_ = State::Wont;
        } else if (b == DO) {
          state_ = State::Do;
        } else if (b == DONT) {
          state_ = State::Dont;
        } else if (b == SB) {
          state_ = State::Sb;
        } else if (b == GA || b == EOR) {
          // Text before the prompt marker is flushed in full first, so it is delivered before the
          // prompt callback runs.
          flushText(true);
          if (handlers_.prompt) handlers_.prompt();
        }
        break;
      case State::Will:
      case State::Wont: {
        const bool will = state_ == State::Will;
        state_ = State::Data;
        if (b == OPT_ECHO) {
          flushText(true);
          if (handlers_.echo) handlers_.echo(will);
        }
        break;
      }
      case State::Do:
      case State::Dont:
        state_ = State::Data;
        break;
      case State::Sb:
        if (b == IAC) state_ = State::SbIac;
        break;
      case State::SbIac:
        // IAC IAC stays inside; IAC SE ends it and anything else abandons it, both
        // without effect here.
        state_ = b == IAC ? State::Sb : State::Data;
        break;
    }
  }
  // The non-final flush at the end of each chunk can leave bytes the decoder did not consume in
  // `pending_` for the next call.
  flushText(false);
}

void InterimTelnetReader::flushText(bool final) {
  if (pending_.empty()) return;
  text::Decoded decoded = text::decodeUtf8Latin1(pending_.data(), pending_.size(), final);
  // Only the prefix the decoder reports as consumed is removed; later bytes wait for the next
  // flush.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(decoded.consumed));
  if (!decoded.text.empty() && handlers_.text) handlers_.text(decoded.text);
}

Bytes InterimTelnetReader::encodeLine(std::string_view line) {
  Bytes out;
  out.reserve(line.size() + 2);
  for (char c : line) {
    const auto b = static_cast<std::uint8_t>(c);
    out.push_back(b);
    // A literal 255 byte is doubled so that it is not read as IAC.
    if (b == IAC) out.push_back(IAC);
  }
  out.push_back('\r');
  out.push_back('\n');
  return out;
}

}  // namespace kestrel::protocol
