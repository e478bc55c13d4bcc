// The engine's JSON interface (one WebSocket message = one JSON object with a `type`):
// reading the engine's messages, decoding the byte-string marks it puts on texts, and
// encoding the client's "input" and "request" messages.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrel/base/json.h"

namespace kestrel::protocol {

// Protocol failures: each closes the session.
inline constexpr const char* kInvalidJson = "The engine sent invalid JSON.";
inline constexpr const char* kInvalidMessage = "The engine sent an invalid message.";
inline constexpr const char* kUnsupportedVersion = "This engine uses an unsupported API version.";
inline constexpr const char* kUnsupportedMessage = "The engine sent an unsupported message.";

// Request failures: none of them closes the session.
inline constexpr const char* kApiNotConnected = "The direct engine API is not connected.";
inline constexpr const char* kMethodMismatch = "The engine response method did not match the request.";
inline constexpr const char* kRequestRejected = "The engine rejected the request.";
inline constexpr const char* kConnectionClosed = "The connection closed.";
inline constexpr double kRequestTimeoutMs = 8000;
std::string requestTimeoutMessage(const std::string& method);

class EngineReader {
 public:
  struct Handlers {
    std::function<void(const Json& features)> hello;  // the greeting was accepted; features filtered
    // Game text, decoded; `inspectionRef` is a validated item reference that may be
    // attached to the text's line.
    std::function<void(const std::string& text, const std::optional<Json>& inspectionRef)> text;
    std::function<void(const std::string& text, bool password)> prompt;
    // A state event; `data` is decoded and null when the message has none.
    std::function<void(const std::string& package, const Json& data)> event;
    // An answer with a text `id` and a boolean `ok`; decode it with decodeResponseData.
    std::function<void(const Json& message)> response;
    std::function<void(const std::string& message)> engineError;  // the connection stays open
    std::function<void(const std::string& message)> failure;      // protocol failure
  };

  explicit EngineReader(Handlers handlers) : handlers_(std::move(handlers)) {}

  void read(const Bytes& message);

  // The "input" message that carries one command line.
  static std::string inputMessage(const std::string& line);
  // The "request" message: type, id, method, params, in this order.
  static std::string requestMessage(const std::string& id, const std::string& method, const OrderedJson& params);

  // The feature map of a greeting, keeping entries whose status is known.
  static Json filterFeatures(const Json& features);

 private:
  void readText(const Json& msg);

  Handlers handlers_;
};

// A copy of `value` with every text inside it (object keys excepted) decoded as a
// c-byte-string.
Json decodeByteStrings(const Json& value);

// A copy of `data` with the text at each dotted path whose encoding is
// "c-byte-string" decoded. A path walks object keys and list positions; the empty
// path is `data` itself; paths that do not reach a text are skipped.
Json decodeFields(const Json& data, const Json& fieldEncodings);

// The decoded `data` of an "event" message (null when absent).
Json decodeEventData(const Json& message);

// The decoded `data` of an ok "response": all texts for "c-byte-strings"; else the
// `content` by `contentEncodings` (mark removed) when `data` holds that mark; else by
// `fieldEncodings`. Each entry of a list `events` in the result has its `data` decoded
// by its own `fieldEncodings`, and that mark removed.
Json decodeResponseData(const Json& message);

// The item reference of a "text" message when it has one of the accepted shapes:
// "equipment" with an integer `slot` 0-31 and `id`; "inventory", "vault" or "room"
// with `id`; "inventory" or "room" with `ids` (1-10000 ids); "library" with a
// non-negative integer `vnum`. Ids are texts of 1-511 characters. The result holds
// only the fields of its shape.
std::optional<Json> validInspectionRef(const Json& ref);

}  // namespace kestrel::protocol
