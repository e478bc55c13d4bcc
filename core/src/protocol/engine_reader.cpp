/*
 * Reads engine-protocol messages: raw bytes are screened for excessive nesting, parsed as JSON,
 * validated per `type` and passed to handlers. Text, event and response payloads are decoded from
 * C byte-string escapes where the message asks for it. There are three decoding forms: the whole
 * tree through `decodeByteStrings`, dotted paths listed in `fieldEncodings` through `decodeFields`
 * and `textAt`, and, for text, concatenated `textSegments`. Text may carry an inspection
 * reference, which `validInspectionRef` rebuilds from checked fields. The class also serializes
 * outgoing input and request messages.
 */
#include "kestrel/protocol/engine_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kestrel/text/byte_text.h"

namespace kestrel::protocol {

namespace {

constexpr const char* kByteString = "c-byte-string";

bool isTextList(const Json* value) {
  if (!value || !value->is_array()) return false;
  for (const Json& item : *value) {
    if (!item.is_string()) return false;
  }
  return true;
}

bool isText(const Json* value) { return value && value->is_string(); }

// The text of valid `textSegments`, or nothing when they are absent or invalid.
std::optional<std::string> segmentsText(const Json& msg) {
  const Json* segments = findField(msg, "textSegments");
  if (!segments || !segments->is_array()) return std::nullopt;
  std::string out;
  // Each segment must carry string text and an encoding of `unicode` or `c-byte-string`. One bad
  // segment discards the whole list, so `readText` falls back to the plain `text` field. An empty
  // array is valid and yields an empty string.
  for (const Json& segment : *segments) {
    const Json* text = findField(segment, "text");
    if (!isText(text)) return std::nullopt;
    const std::string encoding = stringField(segment, "encoding");
    if (encoding == "unicode") {
      out += text->get<std::string>();
    } else if (encoding == kByteString) {
      out += text::decodeCByteString(text->get<std::string>());
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Number of code points of UTF-8 text.
std::size_t codePoints(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) {
    // Counts every byte that is not a continuation byte (10xxxxxx); for example "é", bytes C3 A9,
    // counts as 1. Sequences are not validated, so each stray lead byte counts as one.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

bool validId(const Json* id) {
  if (!isText(id)) return false;
  const std::size_t n = codePoints(id->get<std::string>());
  // An id must hold 1 to 511 code points; its byte length may be up to four times that.
  return n >= 1 && n <= 511;
}

// A non-negative integer at most `max`.
bool validCount(const Json* value, std::uint64_t max) {
  if (!value) return false;
  // Unsigned and signed JSON integers are checked separately; floats such as 3.0 and negative
  // integers fail.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>() <= max;
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    return n >= 0 && static_cast<std::uint64_t>(n) <= max;
  }
  return false;
}

// Walks one dotted path; null when it does not reach a text.
Json* textAt(Json& root, const std::string& path) {
  Json* at = &root;
  if (!path.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t dot = path.find('.', start);
      // Each part runs to the next dot or to the end. Two dots in a row give an empty part, which
      // only an empty object key can match.
      const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      if (at->is_object()) {
        auto it = at->find(part);
        if (it == at->end()) return nullptr;
        at = &*it;
      } else if (at->is_array()) {
        // An array step needs 1 to 9 decimal digits, which keeps the accumulated index below 10^9.
        // A leading zero is accepted, so `items.02` means index 2.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) {
          return nullptr;
        }
        std::size_t index = 0;
        for (char c : part) index = index * 10 + static_cast<std::size_t>(c - '0');
        if (index >= at->size()) return nullptr;
        at = &(*at)[index];
      } else {
        return nullptr;
      }
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
  }
  // An empty path names the root itself. Only a string target is returned, so a path ending at an
  // object or number decodes nothing.
  return at->is_string() ? at : nullptr;
}

void decodeInPlace(Json& value) {
  if (value.is_string()) {
    // Strings are replaced by their decoded form and containers are walked recursively. Numbers,
    // booleans and null stay as they are.
    value = text::decodeCByteString(value.get_ref<const std::string&>());
  } else if (value.is_object() || value.is_array()) {
    for (auto& item : value) decodeInPlace(item);
  }
}

// Decodes the `data` of an event-like object (event message or answer event).
Json decodeDataOf(const Json& holder, bool allowAll) {
  const Json* data = findField(holder, "data");
  // A missing `data` yields JSON null. The whole-tree `dataEncoding` switch counts only when
  // `allowAll` is set, so events nested in a response rely on `fieldEncodings` alone. A holder
  // with neither gets its data back unchanged.
  if (!data) return nullptr;
  if (allowAll && stringField(holder, "dataEncoding") == "c-byte-strings") return decodeByteStrings(*data);
  if (const Json* fields = findField(holder, "fieldEncodings")) return decodeFields(*data, *fields);
  return *data;
}

}  // namespace

// Example: method `Foo.Bar` gives "The engine did not answer Foo.Bar."
std::string requestTimeoutMessage(const std::string& method) { return "The engine did not answer " + method + "."; }

void EngineReader::read(const Bytes& bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (nestedTooDeeply(raw)) {  // valid or not, never handed to recursive code
    handlers_.failure(kInvalidMessage);
    return;
  }
  const Json msg = parseJson(raw);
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
    // Same acceptance rule as InterimDirectReader::read: a numeric version equal to 1 and a
    // capability list of strings.
    const bool versionOk = version && version->is_number() && *version == 1;
    if (!versionOk || !isTextList(findField(msg, "capabilities"))) {
      handlers_.failure(kUnsupportedVersion);
      return;
    }
    const Json* features = findField(msg, "features");
    handlers_.hello(filterFeatures(features ? *features : Json::object()));
  } else if (type == "text") {
    readText(msg);
  } else if (type == "prompt") {
    const Json* text = findField(msg, "text");
    const Json* password = findField(msg, "password");
    if (!isText(text) || !password || !password->is_boolean()) {
      handlers_.failure(kUnsupportedMessage);
      return;
    }
    handlers_.prompt(text->get<std::string>(), password->get<bool>());
  } else if (type == "event") {
    const Json* package = findField(msg, "package");
    if (!isText(package)) {
      handlers_.failure(kUnsupportedMessage);
      return;
    }
    // An event needs only a string `package`; its data, which may be null, is decoded before the
    // handler sees it.
    handlers_.event(package->get<std::string>(), decodeEventData(msg));
  } else if (type == "response") {
    const Json* ok = findField(msg, "ok");
    // Only a string `id` and a boolean `ok` are required. The whole message then goes to the
    // handler as parsed, with its data not decoded.
    if (!isText(findField(msg, "id")) || !ok || !ok->is_boolean()) {
      handlers_.failure(kUnsupportedMessage);
      return;
    }
    handlers_.response(msg);
  } else if (type == "error") {
    handlers_.engineError(stringField(msg, "error", "invalid packet"));
  } else {
    handlers_.failure(kUnsupportedMessage);
  }
}

// The text source is chosen in this order: valid `textSegments` first, then the `text` field
// decoded when `textEncoding` is `c-byte-string`, then `text` as sent. The `text` field must be a
// string even when the segments supply the result. An invalid `inspectionRef` only leaves `ref`
// empty and does not fail the message.
void EngineReader::readText(const Json& msg) {
  const Json* text = findField(msg, "text");
  if (!isText(text)) {
    handlers_.failure(kUnsupportedMessage);
    return;
  }
  std::optional<Json> ref;
  std::optional<std::string> built = segmentsText(msg);
  if (built) {
    // A reference is considered only for text given in valid segments.
    if (const Json* candidate = findField(msg, "inspectionRef")) ref = validInspectionRef(*candidate);
  } else if (stringField(msg, "textEncoding") == kByteString) {
    built = text::decodeCByteString(text->get<std::string>());
  } else {
    built = text->get<std::string>();
  }
  handlers_.text(*built, ref);
}

std::string EngineReader::inputMessage(const std::string& line) {
  // Field order matters to readers of the wire format: type first.
  return std::string(R"({"type":"input","line":)") + dumpJson(Json(line)) + "}";
}

// Fields are written in the order type, id, method, params. A `params` value that is not an
// object, such as an array or null, is sent as "params":{}.
std::string EngineReader::requestMessage(const std::string& id, const std::string& method, const OrderedJson& params) {
  return std::string(R"({"type":"request","id":)") + dumpJson(Json(id)) + R"(,"method":)" + dumpJson(Json(method)) +
         R"(,"params":)" + (params.is_object() ? dumpJson(params) : std::string("{}")) + "}";
}

Json EngineReader::filterFeatures(const Json& features) {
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

// Decodes a copy, so the caller's value stays encoded.
Json decodeByteStrings(const Json& value) {
  Json copy = value;
  decodeInPlace(copy);
  return copy;
}

Json decodeFields(const Json& data, const Json& fieldEncodings) {
  Json copy = data;
  if (!fieldEncodings.is_object()) return copy;
  for (auto it = fieldEncodings.begin(); it != fieldEncodings.end(); ++it) {
    // Only keys mapped to exactly `c-byte-string` take effect. Each key is a dotted path, so
    // {"room.name":"c-byte-string"} decodes data.room.name. A path that misses or ends at a
    // non-string is ignored.
    if (!it.value().is_string() || it.value().get_ref<const std::string&>() != kByteString) continue;
    if (Json* text = textAt(copy, it.key())) decodeInPlace(*text);
  }
  return copy;
}

Json decodeEventData(const Json& message) { return decodeDataOf(message, true); }

Json decodeResponseData(const Json& message) {
  const Json* data = findField(message, "data");
  if (!data) return nullptr;
  Json result;
  const Json* content = findField(*data, "contentEncodings");
  // Response data is decoded by the first rule that applies: whole-tree `dataEncoding`; then
  // `contentEncodings` inside `data`, applied to its `content` member and removed from the result;
  // then top-level `fieldEncodings`.
  if (stringField(message, "dataEncoding") == "c-byte-strings") {
    result = decodeByteStrings(*data);
  } else if (content) {
    result = *data;
    result.erase("contentEncodings");
    if (auto it = result.find("content"); it != result.end()) *it = decodeFields(*it, *content);
  } else if (const Json* fields = findField(message, "fieldEncodings")) {
    result = decodeFields(*data, *fields);
  } else {
    result = *data;
  }
  // Each object in `events` that carries `fieldEncodings` has its `data` decoded along those
  // paths, and the key is removed. An event without `data` still loses the key.
  if (auto events = result.is_object() ? result.find("events") : result.end();
      result.is_object() && events != result.end() && events->is_array()) {
    for (Json& event : *events) {
      if (!event.is_object() || !event.contains("fieldEncodings")) continue;
      if (event.contains("data")) event["data"] = decodeDataOf(event, false);
      event.erase("fieldEncodings");
    }
  }
  return result;
}

// Rebuilds a reference from only the fields its source allows, so extra keys never pass through.
// `equipment` needs a slot from 0 to 31 and an id; `inventory` and `room` take an id or else 1 to
// 10000 ids; `vault` takes an id only; `library` needs a non-negative integer vnum. Any other
// source or failed check gives nothing.
std::optional<Json> validInspectionRef(const Json& ref) {
  const std::string source = stringField(ref, "source");
  const Json* id = findField(ref, "id");
  if (source == "equipment") {
    const Json* slot = findField(ref, "slot");
    if (validCount(slot, 31) && validId(id)) return Json{{"source", source}, {"slot", *slot}, {"id", *id}};
    return std::nullopt;
  }
  if (source == "inventory" || source == "vault" || source == "room") {
    // A valid single id wins; `ids` is read only when `id` is absent or invalid.
    if (validId(id)) return Json{{"source", source}, {"id", *id}};
    if (source == "vault") return std::nullopt;
    const Json* ids = findField(ref, "ids");
    if (!ids || !ids->is_array() || ids->empty() || ids->size() > 10000) return std::nullopt;
    for (const Json& each : *ids) {
      if (!validId(&each)) return std::nullopt;
    }
    return Json{{"source", source}, {"ids", *ids}};
  }
  if (source == "library") {
    const Json* vnum = findField(ref, "vnum");
    if (validCount(vnum, UINT64_MAX)) return Json{{"source", source}, {"vnum", *vnum}};
  }
  return std::nullopt;
}

}  // namespace kestrel::protocol
