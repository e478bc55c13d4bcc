// Telnet for the local game: separates the received byte stream into text, GMCP
// messages, prompt marks and echo changes, answers option negotiation and encodes
// outgoing command lines and GMCP messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::protocol {

namespace telnet {
inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t GA = 249;
inline constexpr std::uint8_t SE = 240;
inline constexpr std::uint8_t EOR = 239;
inline constexpr std::uint8_t OPT_ECHO = 1;
inline constexpr std::uint8_t OPT_TTYPE = 24;
inline constexpr std::uint8_t OPT_EOR = 25;
inline constexpr std::uint8_t OPT_NAWS = 31;
inline constexpr std::uint8_t OPT_GMCP = 201;
inline constexpr std::uint8_t TTYPE_IS = 0;
inline constexpr std::uint8_t TTYPE_SEND = 1;
inline constexpr std::size_t kMaxSubnegotiation = 1u << 20;
}  // namespace telnet

struct TelnetOptions {
  std::string clientName;
  std::string clientVersion;
  bool channelsAsData = true;
  int width = 100;
  int height = 40;
};

struct TelnetHandlers {
  std::function<void(std::string_view utf8)> text;
  std::function<void(const std::string& package, const std::optional<Json>& data)> gmcp;
  std::function<void()> prompt;
  std::function<void(bool on)> echo;
  std::function<void(std::vector<std::uint8_t> bytes)> send;
};

// Each UTF-16 code unit of the text as one byte: below 256 as itself, anything else
// as "?". The game reads Latin-1, never UTF-8.
std::vector<std::uint8_t> encodeTelnetText(std::string_view utf8);

class TelnetParser {
 public:
  TelnetParser(TelnetOptions options, TelnetHandlers handlers);

  void feed(const std::uint8_t* data, std::size_t size);
  void feed(const std::vector<std::uint8_t>& bytes) { feed(bytes.data(), bytes.size()); }

  void sendLine(std::string_view utf8);
  void sendGmcp(std::string_view package, const std::optional<OrderedJson>& data);

  bool gmcpOn() const { return gmcpOn_; }
  bool nawsOn() const { return nawsOn_; }

 private:
  enum class State : std::uint8_t { Data, Iac, Will, Wont, Do, Dont, Sb, SbIac };

  void negotiate(State command, std::uint8_t option);
  void handleSubnegotiation();
  void sendGreeting();
  void sendNaws();
  void sendGmcpPayload(std::string_view payload);
  void reply(std::uint8_t command, std::uint8_t option);
  void flushText(bool final);
  void send(std::vector<std::uint8_t> bytes);

  TelnetOptions options_;
  TelnetHandlers handlers_;
  State state_ = State::Data;
  std::vector<std::uint8_t> sb_;
  std::vector<std::uint8_t> pending_;
  bool gmcpOn_ = false;
  bool nawsOn_ = false;
};

}  // namespace kestrel::protocol
