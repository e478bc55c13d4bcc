/*
 * Drives one connection's Telnet protocol as a byte-at-a-time state machine. receive() sorts
 * incoming bytes into plain data for the LineAssembler, two-byte commands, three-byte negotiations
 * and subnegotiation payloads. Negotiations update two per-option tables: us_ for options this
 * side performs and him_ for options the peer performs. Both follow the RFC 1143 states, with
 * replies going out through the writer. Completed subnegotiations are parsed for NAWS,
 * TERMINAL-TYPE and GMCP and reported through TelnetEvents. Outgoing text, prompts and GMCP
 * messages are IAC-escaped before they reach the writer.
 */
#include "telnet/telnet_protocol.h"

#include "text/text_util.h"

namespace kestrel::engine::telnet {

// The assembler callbacks capture this and reach the events through this object's events_ member.
TelnetProtocol::TelnetProtocol(Writer writer, TelnetEvents events, std::size_t maxLineBytes)
    : write_(std::move(writer)),
      events_(std::move(events)),
      lines_(
          maxLineBytes,
          [this](std::string line) {
            if (events_.line) events_.line(std::move(line));
          },
          [this] {
            if (events_.lineTooLong) events_.lineTooLong();
          }) {}

// Doubles each byte 255 so the peer reads it as data rather than a command: 'a',255 becomes
// 'a',255,255.
std::string TelnetProtocol::escapeIac(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == cmd::kIac) out.push_back(c);
  }
  return out;
}

void TelnetProtocol::start() {
  // Marking the offers WantYes before sending them makes the peer's DO or WILL count as the
  // answer, so it is not acknowledged a second time.
  us_[opt::kGmcp] = Q::WantYes;
  us_[opt::kEndOfRecord] = Q::WantYes;
  him_[opt::kTerminalType] = Q::WantYes;
  him_[opt::kNaws] = Q::WantYes;
  const unsigned char offers[] = {cmd::kIac, cmd::kWill, opt::kGmcp,         cmd::kIac, cmd::kWill, opt::kEndOfRecord,
                                  cmd::kIac, cmd::kDo,   opt::kTerminalType, cmd::kIac, cmd::kDo,   opt::kNaws};
  write_(std::string(reinterpret_cast<const char*>(offers), sizeof offers));
}

void TelnetProtocol::sendCommand(unsigned char verb, unsigned char option) {
  const char bytes[] = {static_cast<char>(cmd::kIac), static_cast<char>(verb), static_cast<char>(option)};
  write_(std::string(bytes, 3));
}

void TelnetProtocol::receive(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Data:
        // IAC starts a command; every other byte, including CR and LF, goes to the line assembler.
        if (b == cmd::kIac) state_ = State::Iac;
        else lines_.push(b);
        break;
      case State::Iac:
        // The state is reset to Data first, so any command byte not listed ends the sequence; IAC
        // IAC yields one data byte 255.
        state_ = State::Data;
        switch (b) {
          case cmd::kIac: lines_.push(b); break;
          case cmd::kWill: state_ = State::Will; break;
          case cmd::kWont: state_ = State::Wont; break;
          case cmd::kDo: state_ = State::Do; break;
          case cmd::kDont: state_ = State::Dont; break;
          case cmd::kSb:
            // A new subnegotiation drops any earlier payload and overflow mark.
            sb_.clear();
            sbOverflow_ = false;
            state_ = State::Sb;
            break;
          default: break;  // NOP, GA, AYT, ... carry nothing for us
        }
        break;
      case State::Will: negotiate(cmd::kWill, b); state_ = State::Data; break;
      case State::Wont: negotiate(cmd::kWont, b); state_ = State::Data; break;
      case State::Do: negotiate(cmd::kDo, b); state_ = State::Data; break;
      case State::Dont: negotiate(cmd::kDont, b); state_ = State::Data; break;
      case State::Sb:
        if (b == cmd::kIac) {
          state_ = State::SbIac;
        } else if (sb_.size() < kMaxSubnegotiationBytes) {
          sb_.push_back(ch);
        } else {
          sbOverflow_ = true;
        }
        break;
      case State::SbIac:
        if (b == cmd::kIac) {
          if (sb_.size() < kMaxSubnegotiationBytes) sb_.push_back(ch);
          else sbOverflow_ = true;
          state_ = State::Sb;
        } else {
          // An IAC followed by anything other than IAC also ends the subnegotiation; the payload
          // is only used when that byte is SE.
          if (b == cmd::kSe && !sbOverflow_) subnegotiation();
          sb_.clear();
          // shrink_to_fit releases the memory a large payload made the buffer grow to.
          sb_.shrink_to_fit();
          state_ = State::Data;
        }
        break;
    }
  }
}

void TelnetProtocol::negotiate(unsigned char verb, unsigned char option) {
  switch (verb) {
    case cmd::kWill: onWill(option); break;
    case cmd::kWont: onWont(option); break;
    case cmd::kDo: onDo(option); break;
    case cmd::kDont: onDont(option); break;
  }
}

void TelnetProtocol::onWill(unsigned char option) {
  // Only TERMINAL-TYPE and NAWS are accepted from the peer; a WILL for any other option gets DONT.
  const bool wanted = option == opt::kTerminalType || option == opt::kNaws;
  switch (him_[option]) {
    case Q::No:
      if (wanted) {
        him_[option] = Q::Yes;
        sendCommand(cmd::kDo, option);
        himEnabled(option);
      } else {
        sendCommand(cmd::kDont, option);
      }
      break;
    // WantYes means the DO from start() is being answered, so no reply is sent.
    case Q::WantYes:
      him_[option] = Q::Yes;
      himEnabled(option);
      break;
    case Q::WantNo: him_[option] = Q::No; break;
    case Q::Yes: break;
  }
}

void TelnetProtocol::onWont(unsigned char option) {
  switch (him_[option]) {
    // The peer turned an enabled option off; DONT acknowledges it.
    case Q::Yes:
      him_[option] = Q::No;
      sendCommand(cmd::kDont, option);
      break;
    case Q::WantYes:
    case Q::WantNo: him_[option] = Q::No; break;
    case Q::No: break;
  }
}

void TelnetProtocol::onDo(unsigned char option) {
  // ECHO bypasses us_; its state lives in serverEcho_ and the count of pending replies.
  if (option == opt::kEcho) return onEchoReply(true);
  const bool offered = option == opt::kGmcp || option == opt::kEndOfRecord;
  switch (us_[option]) {
    case Q::No:
      if (offered) {
        us_[option] = Q::Yes;
        sendCommand(cmd::kWill, option);
      } else {
        sendCommand(cmd::kWont, option);
      }
      break;
    // The answer to a WILL sent by start(), so it is accepted without a reply.
    case Q::WantYes: us_[option] = Q::Yes; break;
    case Q::WantNo: us_[option] = Q::No; break;
    case Q::Yes: break;
  }
}

void TelnetProtocol::onDont(unsigned char option) {
  if (option == opt::kEcho) return onEchoReply(false);
  switch (us_[option]) {
    case Q::Yes:
      us_[option] = Q::No;
      sendCommand(cmd::kWont, option);
      break;
    case Q::WantYes:
    case Q::WantNo: us_[option] = Q::No; break;
    case Q::No: break;
  }
}

// ECHO is switched by the server around password entry; the client's DO and
// DONT normally only acknowledge that. A request the client starts itself is
// answered with the current state.
void TelnetProtocol::onEchoReply(bool agreed) {
  // Each change made by setServerEcho() adds one expected DO or DONT, which is consumed here
  // without further action.
  if (echoRepliesPending_ > 0) {
    --echoRepliesPending_;
    return;
  }
  // An unasked DO ECHO while not echoing is refused with WONT; an unasked DONT while echoing turns
  // echo off and confirms with WONT. Other combinations already match and get no reply.
  if (agreed && !serverEcho_) {
    sendCommand(cmd::kWont, opt::kEcho);
  } else if (!agreed && serverEcho_) {
    serverEcho_ = false;
    sendCommand(cmd::kWont, opt::kEcho);
  }
}

void TelnetProtocol::setServerEcho(bool on) {
  // Does nothing when the state is unchanged, so repeated calls send nothing and add no pending
  // reply.
  if (serverEcho_ == on) return;
  serverEcho_ = on;
  ++echoRepliesPending_;
  sendCommand(on ? cmd::kWill : cmd::kWont, opt::kEcho);
}

void TelnetProtocol::himEnabled(unsigned char option) {
  if (option == opt::kTerminalType) {
    // IAC SB TTYPE SEND IAC SE asks the client for its terminal type as soon as it agrees to the
    // option.
    const unsigned char send[] = {cmd::kIac, cmd::kSb, opt::kTerminalType, kTtypeSend, cmd::kIac, cmd::kSe};
    write_(std::string(reinterpret_cast<const char*>(send), sizeof send));
  }
}

void TelnetProtocol::subnegotiation() {
  // sb_[0] is the option byte and the rest is its payload; an empty subnegotiation is ignored.
  if (sb_.empty()) return;
  const auto option = static_cast<unsigned char>(sb_[0]);
  const std::string_view payload = std::string_view(sb_).substr(1);
  if (option == opt::kNaws) {
    if (payload.size() != 4) return;
    const auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(payload[i])); };
    // NAWS carries two 16-bit big-endian numbers: bytes 0,80,0,24 give width 80 and height 24.
    width_ = byte(0) * 256 + byte(1);
    height_ = byte(2) * 256 + byte(3);
    if (events_.windowSize) events_.windowSize(width_, height_);
  } else if (option == opt::kTerminalType) {
    // Only the IS form is accepted; the name is decoded, stripped of control characters and cut to
    // 64 bytes.
    if (payload.empty() || static_cast<unsigned char>(payload[0]) != kTtypeIs) return;
    std::string type = text::stripControls(text::decodeUtf8OrLatin1(payload.substr(1)));
    if (type.size() > 64) type.resize(64);
    terminalType_ = type;
    if (events_.terminalType) events_.terminalType(terminalType_);
  } else if (option == opt::kGmcp) {
    const std::string message = text::decodeUtf8OrLatin1(payload);
    // The message is a package name, optionally followed by a space and JSON; without a space,
    // data stays null.
    const std::size_t space = message.find(' ');
    const std::string package = message.substr(0, space);
    if (package.empty() || package.size() > 128) return;
    nlohmann::json data;
    if (space != std::string::npos) {
      // With exceptions off, parse returns a discarded value on bad JSON, and the message is
      // dropped.
      data = nlohmann::json::parse(message.substr(space + 1), nullptr, false);
      if (data.is_discarded()) return;
    }
    if (events_.gmcp) events_.gmcp(package, data);
  }
}

void TelnetProtocol::sendText(std::string_view text) {
  if (!text.empty()) write_(escapeIac(text));
}

void TelnetProtocol::sendPrompt(std::string_view text) {
  std::string out = escapeIac(text);
  out.push_back(static_cast<char>(cmd::kIac));
  // The prompt ends with EOR once the client has agreed to it, otherwise with GA.
  out.push_back(static_cast<char>(eorEnabled() ? cmd::kEor : cmd::kGa));
  write_(std::move(out));
}

bool TelnetProtocol::sendGmcp(std::string_view package, const nlohmann::json* data) {
  if (!gmcpEnabled()) return false;
  std::string payload(package);
  if (data && !data->is_null()) {
    payload += ' ';
    // The replace handler puts a replacement character in place of invalid UTF-8 in strings
    // instead of throwing.
    payload += data->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  std::string out;
  out.push_back(static_cast<char>(cmd::kIac));
  out.push_back(static_cast<char>(cmd::kSb));
  out.push_back(static_cast<char>(opt::kGmcp));
  // Only the payload is escaped; the framing IAC bytes around it must stay single.
  out += escapeIac(payload);
  out.push_back(static_cast<char>(cmd::kIac));
  out.push_back(static_cast<char>(cmd::kSe));
  write_(std::move(out));
  return true;
}

}  // namespace kestrel::engine::telnet
