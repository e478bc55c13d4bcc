// What the game needs from a player's connection, whatever its protocol.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrel::engine::game {

class Link {
 public:
  virtual ~Link() = default;

  // Game text: UTF-8 with ANSI SGR codes (and OSC marks when lineTags()),
  // lines ending in "\r\n".
  virtual void sendText(std::string_view text) = 0;
  // A prompt; it is a password prompt while password input is on.
  virtual void sendPrompt(std::string_view text) = 0;
  // Password entry starts (input hidden) or ends.
  virtual void setPasswordInput(bool on) = 0;
  // A state package (GMCP message or JSON event); dropped when the client
  // cannot take it.
  virtual void sendPackage(std::string_view package, const nlohmann::json& data) = 0;
  // Sends what is queued, then closes.
  virtual void disconnect() = 0;

  // Columns for word wrapping.
  virtual int width() const = 0;
  // Whether the client asked for line tags (Client.Options "line_tags": true);
  // it then also takes entity references, hyperlinks and effect marks.
  virtual bool lineTags() const = 0;
  // Whether channel lines (tell, gossip, gsay) also go into the game text;
  // false once the client set Client.Options "channel_text": false and takes
  // the Comm.Channel package.
  virtual bool channelText() const = 0;
  // A boolean client option (Client.Options), `fallback` when unset.
  virtual bool option(std::string_view key, bool fallback) const = 0;
  // Output queued but not yet handed to the socket, in bytes.
  virtual std::size_t unsentBytes() const = 0;
  // "telnet 127.0.0.1:40312" or "api 127.0.0.1:40312", for the log.
  virtual std::string peer() const = 0;
};

}  // namespace kestrel::engine::game
