// Helpers for the engine's tests: temporary folders, an engine running on its
// own thread with ephemeral ports, a raw TCP client and a WebSocket client.
// Every wait has a generous guard so a broken engine fails a test instead of
// hanging it; no test depends on how long anything takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "engine.h"

namespace kestrel::engine::testing {

inline constexpr std::chrono::seconds kGuard{10};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path demoWorldDir();

// An engine on ephemeral loopback ports with cheap password hashing, running
// on its own thread until destroyed.
class EngineHarness {
 public:
  explicit EngineHarness(const std::function<void(EngineConfig&)>& adjust = {});
  ~EngineHarness();

  std::uint16_t telnetPort() const { return telnetPort_; }
  std::uint16_t apiPort() const { return apiPort_; }
  const std::filesystem::path& dataDir() const { return dir_.path(); }

 private:
  TempDir dir_;
  boost::asio::io_context ioc_;
  std::unique_ptr<Engine> engine_;
  std::thread thread_;
  std::uint16_t telnetPort_ = 0;
  std::uint16_t apiPort_ = 0;
};

// A plain blocking TCP client that keeps everything it receives and reads on
// only as far as a test asks.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port, int receiveBufferBytes = 0);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // False when the peer has closed or reset the connection.
  bool send(std::string_view bytes);
  bool sendLine(std::string_view line) { return send(std::string(line) + "\r\n"); }

  // Waits until `needle` has arrived after the read position; returns the
  // bytes from the read position to the end of the needle and moves the read
  // position past it. Records a test failure (and returns "") if it never
  // comes.
  std::string expect(std::string_view needle);
  // Like expect, but returns false instead of failing.
  bool waitFor(std::string_view needle);
  // Reads until the peer closes; returns everything after the read position.
  // Records a failure if the connection stays open.
  std::string readUntilClosed();
  // Closes with a reset instead of an orderly shutdown.
  void resetConnection();

 private:
  bool fill();  // one read with the guard; false on close or time-out

  int fd_ = -1;
  std::string data_;
  std::size_t pos_ = 0;
  bool closed_ = false;
};

// The byte sequences of Telnet commands, for building and matching.
std::string iac(unsigned char verb, unsigned char option);
std::string subnegotiation(unsigned char option, std::string_view payload);

// Answers the engine's opening offers the way the Kestrel client does and
// sends its GMCP greeting; with `clientOptions` also its two Client.Options
// messages (channel_text false; line_tags and media true).
void answerOffers(RawClient& client, bool clientOptions = false);

// Logs a new character in over Telnet; returns after the first game prompt.
void createCharacter(RawClient& client, std::string_view name, std::string_view password);

// A WebSocket client for the JSON interface.
class WsClient {
 public:
  explicit WsClient(std::uint16_t port, std::string target = "/api/v1/session");
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  void send(const nlohmann::json& message);
  void sendRaw(std::string_view frame, bool text = true);
  // The next message; a null json (and a failure) on time-out or close.
  nlohmann::json next();
  // Reads messages until one matches; null (and a failure) if none does.
  nlohmann::json nextWhere(const std::function<bool(const nlohmann::json&)>& match);
  // Skips to the next prompt whose text contains `text`.
  nlohmann::json nextPrompt(std::string_view text);
  // Skips to the next "text" message containing `text`.
  nlohmann::json nextText(std::string_view text);
  void closeAbruptly();
  // Reads until the engine closes the connection; returns the close code it
  // sent, or -1 when it dropped the connection without one. Records a
  // failure if the connection stays open.
  int waitForClose();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sends one HTTP GET and returns the status code (0 on failure).
int httpGetStatus(std::uint16_t port, std::string_view target, bool websocketUpgrade);

// The answer to one plain HTTP GET (status 0 on failure).
struct HttpAnswer {
  int status = 0;
  std::string contentType;
  std::string body;
};
HttpAnswer httpGet(std::uint16_t port, std::string_view target);

}  // namespace kestrel::engine::testing
