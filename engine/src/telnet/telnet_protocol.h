// The server side of the Telnet protocol for one connection: option
// negotiation (GMCP, END-OF-RECORD and ECHO offered; TERMINAL-TYPE and NAWS
// asked for), subnegotiations, input framing and output encoding. It does no
// I/O: bytes come in through receive() and leave through the writer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "telnet/line_assembler.h"

namespace kestrel::engine::telnet {

namespace cmd {
inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kGa = 249;
inline constexpr unsigned char kSe = 240;
inline constexpr unsigned char kEor = 239;
}  // namespace cmd

namespace opt {
inline constexpr unsigned char kEcho = 1;
inline constexpr unsigned char kTerminalType = 24;
inline constexpr unsigned char kEndOfRecord = 25;
inline constexpr unsigned char kNaws = 31;
inline constexpr unsigned char kGmcp = 201;
}  // namespace opt

inline constexpr unsigned char kTtypeIs = 0;
inline constexpr unsigned char kTtypeSend = 1;

struct TelnetEvents {
  std::function<void(std::string line)> line;  // raw bytes of one input line, without the line end
  std::function<void()> lineTooLong;
  std::function<void(const std::string& package, const nlohmann::json& data)> gmcp;  // data is null when absent
  std::function<void(int width, int height)> windowSize;
  std::function<void(const std::string& type)> terminalType;
};

class TelnetProtocol {
 public:
  using Writer = std::function<void(std::string bytes)>;

  static constexpr std::size_t kMaxLineBytes = 4096;
  static constexpr std::size_t kMaxSubnegotiationBytes = 65536;

  TelnetProtocol(Writer writer, TelnetEvents events, std::size_t maxLineBytes = kMaxLineBytes);

  // Sends the opening offers: WILL GMCP, WILL EOR, DO TTYPE, DO NAWS.
  void start();
  void receive(std::string_view bytes);

  // Text is sent as UTF-8 with every byte 255 doubled.
  void sendText(std::string_view text);
  // The text followed by IAC EOR when the client agreed to END-OF-RECORD, else IAC GA.
  void sendPrompt(std::string_view text);
  // WILL ECHO (the server echoes, so the client hides input) or WONT ECHO.
  void setServerEcho(bool on);
  // IAC SB GMCP "<package> <json>" IAC SE; nothing when GMCP is not enabled.
  bool sendGmcp(std::string_view package, const nlohmann::json* data);

  bool gmcpEnabled() const { return us_[opt::kGmcp] == Q::Yes; }
  bool eorEnabled() const { return us_[opt::kEndOfRecord] == Q::Yes; }
  bool serverEcho() const { return serverEcho_; }
  bool nawsEnabled() const { return him_[opt::kNaws] == Q::Yes; }
  bool terminalTypeEnabled() const { return him_[opt::kTerminalType] == Q::Yes; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& terminalType() const { return terminalType_; }
  std::size_t bufferedInput() const { return lines_.buffered() + sb_.size(); }

  static std::string escapeIac(std::string_view bytes);

 private:
  // Option state after RFC 1143, without the queue bits.
  enum class Q : std::uint8_t { No, Yes, WantNo, WantYes };
  enum class State : std::uint8_t { Data, Iac, Will, Wont, Do, Dont, Sb, SbIac };

  void negotiate(unsigned char verb, unsigned char option);
  void onWill(unsigned char option);
  void onWont(unsigned char option);
  void onDo(unsigned char option);
  void onDont(unsigned char option);
  void onEchoReply(bool agreed);
  void himEnabled(unsigned char option);
  void subnegotiation();
  void sendCommand(unsigned char verb, unsigned char option);

  Writer write_;
  TelnetEvents events_;
  LineAssembler lines_;
  State state_ = State::Data;
  std::string sb_;
  bool sbOverflow_ = false;
  std::array<Q, 256> us_{};
  std::array<Q, 256> him_{};
  bool serverEcho_ = false;
  int echoRepliesPending_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string terminalType_;
};

}  // namespace kestrel::engine::telnet
