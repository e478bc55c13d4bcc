/*
 * Implements the client side of a telnet connection. `feed` walks incoming bytes through a state
 * machine that persists between calls, gathering text in `pending_`, gathering subnegotiation
 * bytes in `sb_`, and answering negotiation through `negotiate`. It accepts GMCP, EOR and ECHO
 * from the server, offers TTYPE and NAWS, and refuses other options; turning GMCP on sends a
 * greeting once. Lines, GMCP messages and replies all leave through `send`, after
 * `encodeTelnetText` narrows text to single bytes and IAC is doubled. Text is flushed before
 * prompt, echo and GMCP callbacks, so handlers see events in stream order.
 */
#include "kestrel/protocol/telnet_parser.h"

#include <cctype>

#include "kestrel/protocol/gmcp_modules.h"
#include "kestrel/text/byte_text.h"

namespace kestrel::protocol {

using namespace telnet;

namespace {

void appendEscaped(std::vector<std::uint8_t>& out, std::uint8_t byte) {
  out.push_back(byte);
  if (byte == IAC) out.push_back(IAC);
}

// Reads one code point from UTF-8; malformed bytes count as one unit each.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4. Any
  // other lead byte, or a sequence running past the end, yields U+FFFD after advancing one byte.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // A bad continuation byte also advances only one byte, so the bytes after it are read again as
    // new code points.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace

std::vector<std::uint8_t> encodeTelnetText(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = nextCodePoint(utf8, i);
    if (cp < 256) {
      out.push_back(static_cast<std::uint8_t>(cp));
    } else {
      out.push_back('?');
      if (cp >= 0x10000) out.push_back('?');  // two UTF-16 units
    }
  }
  return out;
}

TelnetParser::TelnetParser(TelnetOptions options, TelnetHandlers handlers)
    : options_(std::move(options)), handlers_(std::move(handlers)) {}

void TelnetParser::feed(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    switch (state_) {
      case State::Data:
        if (byte == IAC) {
          state_ = State::Iac;
        } else if (byte != 0) {
          // Plain text up to the next IAC or NUL goes over in one piece.
          std::size_t end = i + 1;
          while (end < size && data[end] != IAC && data[end] != 0) ++end;
          // Bulk copy. `i` is left on the last copied byte, so the loop's increment lands on the
          // IAC or NUL that stopped the scan.
          pending_.insert(pending_.end(), data + i, data + end);
          i = end - 1;
        }
        break;
      case State::Iac:
        state_ = State::Data;
        switch (byte) {
          case IAC: pending_.push_back(IAC); break;
          case WILL: state_ = State::Will; break;
          case WONT: state_ = State::Wont; break;
          case DO: state_ = State::Do; break;
          case DONT: state_ = State::Dont; break;
          case SB:
            // The buffer is cleared at SB so that each subnegotiation starts empty.
            sb_.clear();
            state_ = State::Sb;
            break;
          case EOR:
          case GA:
            flushText(true);
            if (handlers_.prompt) handlers_.prompt();
            break;
          default: break;
        }
        break;
      case State::Will:
      case State::Wont:
      case State::Do:
      case State::Dont: {
        const State command = state_;
        state_ = State::Data;
        negotiate(command, byte);
        break;
      }
      case State::Sb:
        if (byte == IAC) {
          state_ = State::SbIac;
        } else if (sb_.size() < kMaxSubnegotiation) {
          sb_.push_back(byte);
        }
        break;
      case State::SbIac:
        if (byte == IAC) {
          if (sb_.size() < kMaxSubnegotiation) sb_.push_back(IAC);
          state_ = State::Sb;
        } else {
          state_ = State::Data;
          // Only IAC SE delivers the buffer. Any other byte after IAC abandons it, and `sb_` is
          // cleared either way.
          if (byte == SE) handleSubnegotiation();
          sb_.clear();
        }
        break;
    }
  }
  // A non-final flush can keep bytes the decoder did not consume until the next chunk arrives.
  flushText(false);
}

void TelnetParser::negotiate(State command, std::uint8_t option) {
  switch (command) {
    case State::Will:
      // DO GMCP is answered to every WILL GMCP, but `gmcpOn_` lets the greeting go out only the
      // first time.
      if (option == OPT_GMCP) {
        reply(DO, OPT_GMCP);
        if (!gmcpOn_) {
          gmcpOn_ = true;
          sendGreeting();
        }
      } else if (option == OPT_EOR) {
        reply(DO, OPT_EOR);
      } else if (option == OPT_ECHO) {
        reply(DO, OPT_ECHO);
        flushText(true);
        if (handlers_.echo) handlers_.echo(true);
      } else {
        // Any other offered option is refused with DONT; WONT for options other than ECHO gets no
        // reply.
        reply(DONT, option);
      }
      break;
    case State::Wont:
      if (option == OPT_ECHO) {
        reply(DONT, OPT_ECHO);
        flushText(true);
        if (handlers_.echo) handlers_.echo(false);
      }
      break;
    case State::Do:
      if (option == OPT_TTYPE) {
        reply(WILL, OPT_TTYPE);
      } else if (option == OPT_NAWS) {
        reply(WILL, OPT_NAWS);
        nawsOn_ = true;
        // Accepting NAWS sends the window size at once.
        sendNaws();
      } else {
        reply(WONT, option);
      }
      break;
    default:  // DONT: nothing to answer, and the window-size report stays on
      break;
  }
}

void TelnetParser::handleSubnegotiation() {
  if (sb_.empty()) return;
  const std::uint8_t option = sb_[0];
  if (option == OPT_TTYPE) {
    // Answers only a TTYPE SEND request, with the client name encoded, upper-cased byte by byte
    // and escaped; a name `abc` goes out as IAC SB TTYPE IS "ABC" IAC SE.
    if (sb_.size() >= 2 && sb_[1] == TTYPE_SEND) {
      std::vector<std::uint8_t> out{IAC, SB, OPT_TTYPE, TTYPE_IS};
      for (const std::uint8_t b : encodeTelnetText(options_.clientName)) {
        appendEscaped(out, static_cast<std::uint8_t>(std::toupper(b)));
      }
      out.push_back(IAC);
      out.push_back(SE);
      send(std::move(out));
    }
    return;
  }
  if (option != OPT_GMCP) return;

  // The first byte is the option; the rest is decoded with the same decoder as text, with `final`
  // set.
  const std::string message = text::decodeUtf8Latin1(sb_.data() + 1, sb_.size() - 1, true).text;
  // The package is everything before the first space, and the rest is JSON. `Core.Ping` alone
  // gives no data, while `Char.Vitals {"hp":5}` gives package `Char.Vitals` with an object.
  const std::size_t space = message.find(' ');
  std::optional<Json> data;
  std::string package;
  if (space == std::string::npos) {
    package = message;
  } else {
    package = message.substr(0, space);
    Json parsed = parseJson(std::string_view(message).substr(space + 1));
    if (parsed.is_discarded()) return;  // malformed body: the whole message is dropped
    data = std::move(parsed);
  }
  flushText(true);
  if (handlers_.gmcp) handlers_.gmcp(package, data);
}

void TelnetParser::sendGreeting() {
  const std::string name = dumpJson(Json(options_.clientName));
  const std::string version = dumpJson(Json(options_.clientVersion));
  sendGmcpPayload("Core.Hello {\"client\":" + name + ",\"version\":" + version + "}");
  sendGmcpPayload("Core.Supports.Set " + gmcpModulesJson());
  // The greeting order is fixed: Hello, Supports.Set, the optional channel_text option, then the
  // line_tags and media options.
  if (options_.channelsAsData) sendGmcpPayload("Client.Options {\"channel_text\":false}");
  sendGmcpPayload("Client.Options {\"line_tags\":true,\"media\":true}");
}

void TelnetParser::sendNaws() {
  std::vector<std::uint8_t> out{IAC, SB, OPT_NAWS};
  // Width and height go out as 16-bit big-endian pairs with each byte escaped; width 300 is sent
  // as 01 2C, and a 255 byte is sent twice.
  appendEscaped(out, static_cast<std::uint8_t>((options_.width >> 8) & 0xFF));
  appendEscaped(out, static_cast<std::uint8_t>(options_.width & 0xFF));
  appendEscaped(out, static_cast<std::uint8_t>((options_.height >> 8) & 0xFF));
  appendEscaped(out, static_cast<std::uint8_t>(options_.height & 0xFF));
  out.push_back(IAC);
  out.push_back(SE);
  send(std::move(out));
}

void TelnetParser::sendLine(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8.size() + 2);
  for (const std::uint8_t b : encodeTelnetText(utf8)) appendEscaped(out, b);
  out.push_back('\r');
  out.push_back('\n');
  send(std::move(out));
}

void TelnetParser::sendGmcp(std::string_view package, const std::optional<OrderedJson>& data) {
  std::string payload(package);
  if (data) {
    payload += ' ';
    // A single space separates package and JSON. Without data the payload is the package name
    // alone, which handleSubnegotiation reads back the same way.
    payload += dumpJson(*data);
  }
  sendGmcpPayload(payload);
}

void TelnetParser::sendGmcpPayload(std::string_view payload) {
  std::vector<std::uint8_t> out{IAC, SB, OPT_GMCP};
  for (const std::uint8_t b : encodeTelnetText(payload)) appendEscaped(out, b);
  out.push_back(IAC);
  out.push_back(SE);
  send(std::move(out));
}

void TelnetParser::reply(std::uint8_t command, std::uint8_t option) {
  send({IAC, command, option});
}

void TelnetParser::flushText(bool final) {
  if (pending_.empty()) return;
  text::Decoded decoded = text::decodeUtf8Latin1(pending_.data(), pending_.size(), final);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(decoded.consumed));
  if (!decoded.text.empty() && handlers_.text) handlers_.text(decoded.text);
}

void TelnetParser::send(std::vector<std::uint8_t> bytes) {
  // With no send handler, outgoing bytes are discarded.
  if (handlers_.send) handlers_.send(std::move(bytes));
}

}  // namespace kestrel::protocol
