// Interim reader of the engine's JSON messages (one WebSocket message = one JSON
// object), used until the full engine interface with requests and state events takes
// its place. It understands the greeting, text, prompts and engine errors; state
// events and responses are skipped for now.
#pragma once

#include <functional>
#include <string>

#include "kestrel/base/json.h"

namespace kestrel::protocol {

inline constexpr const char* kInvalidJson = "The engine sent invalid JSON.";
inline constexpr const char* kInvalidMessage = "The engine sent an invalid message.";
inline constexpr const char* kUnsupportedVersion = "This engine uses an unsupported API version.";
inline constexpr const char* kUnsupportedMessage = "The engine sent an unsupported message.";

class InterimDirectReader {
 public:
  struct Handlers {
    std::function<void(const Json& features)> hello;  // the greeting was accepted
    std::function<void(const std::string& text)> text;
    std::function<void(const std::string& text, bool password)> prompt;
    std::function<void(const std::string& message)> engineError;  // the connection stays open
    std::function<void(const std::string& message)> failure;      // protocol failure
  };

  explicit InterimDirectReader(Handlers handlers) : handlers_(std::move(handlers)) {}

  void read(const Bytes& message);

  // The "input" message that carries one command line.
  static std::string inputMessage(const std::string& line);

  // The feature map of a greeting, keeping entries whose status is known.
  static Json filterFeatures(const Json& features);

 private:
  Handlers handlers_;
};

}  // namespace kestrel::protocol
