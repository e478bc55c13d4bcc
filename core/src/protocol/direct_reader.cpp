/*
 * Parses one JSON message of the direct protocol from raw bytes and dispatches it by `type` to the
 * handler set. Hello, text, prompt and error messages reach their handlers. Bad or unknown input
 * reaches `failure` with a reason code, and event and response messages are accepted without any
 * call. Text may arrive escaped as a C byte string and is decoded before delivery. The class also
 * builds the outgoing input message and reduces a hello's feature table to known statuses.
 */
#include "kestrel/protocol/direct_reader.h"

#include <string_view>

#include "kestrel/text/byte_text.h"

namespace kestrel::protocol {

namespace {

// True only for an array whose items are all strings; an empty array passes, a missing field does
// not.
bool isTextList(const Json* value) {
  if (!value || !value->is_array()) return false;
  for (const Json& item : *value) {
    if (!item.is_string()) return false;
  }
  return true;
}

std::string messageText(const Json& msg) {
  std::string text = stringField(msg, "text");
  // Only the exact encoding name `c-byte-string` triggers decoding; any other or absent value
  // leaves the text as sent.
  if (stringField(msg, "textEncoding") == "c-byte-string") text = text::decodeCByteString(text);
  return text;
}

}  // namespace

void InterimDirectReader::read(const Bytes& bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const Json msg = parseJson(raw);
  // Unparseable bytes and well-formed non-objects are told apart by distinct failure codes.
  if (msg.is_discarded()) {
    handlers_.failure(kInvalidJson);
    return;
  }
  if (!msg.is_object()) {
    handlers_.failure(kInvalidMessage);
    return;
  }
  const std::string type = stringField(msg, "type");
  if (type == "hello") {
    const Json* version = findField(msg, "version");
    const bool versionOk = version && version->is_number() && *version == 1;
    // A version other than the number 1, or capabilities that are missing or not a list of
    // strings, both give the unsupported-version failure. The capabilities are only checked and
    // never passed on.
    if (!versionOk || !isTextList(findField(msg, "capabilities"))) {
      handlers_.failure(kUnsupportedVersion);
      return;
    }
    const Json* features = findField(msg, "features");
    // A missing `features` field is treated as an empty object, so `hello` always receives an
    // object.
    handlers_.hello(filterFeatures(features ? *features : Json::object()));
  } else if (type == "text") {
    const Json* text = findField(msg, "text");
    if (!text || !text->is_string()) {
      handlers_.failure(kUnsupportedMessage);
      return;
    }
    // `text` is type-checked above and then read again by `messageText`, which applies the
    // optional byte-string decoding.
    handlers_.text(messageText(msg));
  } else if (type == "prompt") {
    const Json* text = findField(msg, "text");
    const Json* password = findField(msg, "password");
    // Prompt text is delivered as sent, without byte-string decoding, and both fields are
    // required.
    if (!text || !text->is_string() || !password || !password->is_boolean()) {
      handlers_.failure(kUnsupportedMessage);
      return;
    }
    handlers_.prompt(text->get<std::string>(), password->get<bool>());
  } else if (type == "error") {
    // When `error` is missing, the fallback text `invalid packet` is reported.
    handlers_.engineError(stringField(msg, "error", "invalid packet"));
  } else if (type == "event" || type == "response") {
    // Handled by the engine interface once it is in place.
  } else {
    handlers_.failure(kUnsupportedMessage);
  }
}

std::string InterimDirectReader::inputMessage(const std::string& line) {
  // Field order matters to readers of the wire format: type first.
  return std::string(R"({"type":"input","line":)") + dumpJson(Json(line)) + "}";
}

// Keeps only entries whose `status` is `implemented`, `partial` or `not-ported`, copying that
// status and a string `detail` and dropping any other field. For example
// {"a":{"status":"partial","x":1},"b":{"status":"done"}} becomes {"a":{"status":"partial"}}. A
// non-object gives an empty object.
Json InterimDirectReader::filterFeatures(const Json& features) {
  Json kept = Json::object();
  if (!features.is_object()) return kept;
  for (auto it = features.begin(); it != features.end(); ++it) {
    const std::string status = stringField(it.value(), "status");
    if (status != "implemented" && status != "partial" && status != "not-ported") continue;
    Json entry = {{"status", status}};
    if (const Json* detail = findField(it.value(), "detail"); detail && detail->is_string()) {
      entry["detail"] = *detail;
    }
    kept[it.key()] = std::move(entry);
  }
  return kept;
}

}  // namespace kestrel::protocol
