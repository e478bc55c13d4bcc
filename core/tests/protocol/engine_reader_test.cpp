/*
 * Tests EngineReader, which parses one JSON message from the direct engine into callbacks for
 * hello, text with an optional inspection reference, prompt, event, response, error and failure.
 * Its static helpers are also checked: decoding of byte-string fields, validation of inspection
 * references, feature filtering and the text of outgoing messages. readOne records the last
 * callback as a string.
 */
#include "kestrel/protocol/engine_reader.h"

#include <gtest/gtest.h>

namespace kestrel::protocol {
namespace {

std::string readOne(const std::string& message) {
  std::string event;
  EngineReader reader({
      [&](const Json& features) { event = "hello " + dumpJson(features); },
      [&](const std::string& t, const std::optional<Json>& ref) {
        // The reference is added only when the reader passed one.
        event = "text " + t + (ref ? " ref " + dumpJson(*ref) : "");
      },
      [&](const std::string& t, bool password) { event = "prompt " + t + (password ? " password" : ""); },
      [&](const std::string& package, const Json& data) { event = "event " + package + " " + dumpJson(data); },
      [&](const Json& msg) { event = "response " + stringField(msg, "id"); },
      [&](const std::string& m) { event = "error " + m; },
      [&](const std::string& m) { event = "failure " + m; },
  });
  reader.read(Bytes(message.begin(), message.end()));
  return event;
}

TEST(EngineReader, ReadsEachMessage) {
  struct Case {
    const char* message;
    std::string expected;
  };
  const std::string unsupported = std::string("failure ") + kUnsupportedMessage;
  // Valid textSegments replace "text", each segment decoded by its own encoding. If any segment is
  // invalid, the reader falls back to "text" and drops the reference as well. An event without
  // data reports null. A response needs a string id and an "ok" field.
  const Case cases[] = {
      {"{oops", std::string("failure ") + kInvalidJson},
      {"[1,2]", std::string("failure ") + kInvalidMessage},
      {R"({"type":"hello","version":2,"capabilities":[]})", std::string("failure ") + kUnsupportedVersion},
      {R"({"type":"hello","version":1,"capabilities":[3]})", std::string("failure ") + kUnsupportedVersion},
      {R"({"type":"hello","version":1})", std::string("failure ") + kUnsupportedVersion},
      {R"({"type":"hello","version":1,"capabilities":["text"]})", "hello {}"},
      {R"({"type":"text","text":"You see a rat.\n"})", "text You see a rat.\n"},
      {R"({"type":"text","text":"\u00c3\u00a9","textEncoding":"c-byte-string"})", "text \u00e9"},
      {R"({"type":"text","text":"x","textSegments":[{"text":"caf","encoding":"unicode"},)"
       R"({"text":"\u00c3\u00a9","encoding":"c-byte-string"}]})",
       "text caf\u00e9"},
      // Invalid segments fall back to `text`, and so does the reference.
      {R"({"type":"text","text":"plain","textSegments":[{"text":"a","encoding":"utf-16"}],)"
       R"("inspectionRef":{"source":"vault","id":"v1"}})",
       "text plain"},
      {R"({"type":"text","text":"x","textSegments":[{"text":"A sword","encoding":"unicode"}],)"
       R"("inspectionRef":{"source":"equipment","slot":3,"id":"e9","extra":1}})",
       R"(text A sword ref {"id":"e9","slot":3,"source":"equipment"})"},
      {R"({"type":"text","textSegments":[]})", unsupported},
      {R"({"type":"prompt","text":"Password: ","password":true})", "prompt Password:  password"},
      {R"({"type":"prompt","text":"> "})", unsupported},
      {R"({"type":"event","package":"Char.Vitals","data":{"hp":7}})", R"(event Char.Vitals {"hp":7})"},
      {R"({"type":"event","package":"Core.Ping"})", "event Core.Ping null"},
      {R"({"type":"event","data":{}})", unsupported},
      {R"({"type":"response","id":"r1","ok":true})", "response r1"},
      {R"({"type":"response","id":1,"ok":true})", unsupported},
      {R"({"type":"response","id":"r1"})", unsupported},
      {R"({"type":"error","error":"bad packet"})", "error bad packet"},
      {R"({"type":"error"})", "error invalid packet"},
      {R"({"type":"dance"})", unsupported},
      {R"({"text":"no type"})", unsupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readOne(c.message), c.expected) << c.message;
  }
}

TEST(EngineReader, RefusesMessagesNestedTooDeeply) {
  // Builds an event whose data is `depth` nested empty arrays.
  const auto nested = [](std::size_t depth) {
    return R"({"type":"event","package":"Char.Vitals","data":)" + std::string(depth, '[') + std::string(depth, ']') +
           "}";
  };
  // One level below kMaxJsonDepth is read; at kMaxJsonDepth the message is refused as invalid.
  EXPECT_EQ(readOne(nested(kMaxJsonDepth - 1)).rfind("event Char.Vitals", 0), 0u);
  EXPECT_EQ(readOne(nested(kMaxJsonDepth)), std::string("failure ") + kInvalidMessage);
  // Deep enough to overflow any stack if it reached recursive code, and unfinished.
  EXPECT_EQ(readOne(std::string(1'000'000, '[')), std::string("failure ") + kInvalidMessage);
  // Brackets inside strings are text.
  const std::string inText = R"({"type":"text","text":")" + std::string(500, '[') + R"("})";
  EXPECT_EQ(readOne(inText), "text " + std::string(500, '['));
}

TEST(EngineReader, DecodesByteStringMarks) {
  struct Case {
    const char* what;
    Json message;
    Json expected;
    bool response;
  };
  const std::string raw = "\u00c3\u00a9";  // the two bytes of "é" as characters
  const std::string e = "\u00e9";
  // With dataEncoding, every string value is decoded, but keys stay as they are. fieldEncodings
  // paths are dot-separated and use list indices; a path to a missing index or into a string is
  // ignored, and "unicode" leaves the value as it is. In responses, contentEncodings are applied
  // to "content" and then removed, while top-level fieldEncodings are not applied. Each answer
  // event is decoded by its own fieldEncodings, which are then removed.
  const Case cases[] = {
      {"all texts of an event", {{"data", {{raw, {raw, 1}}}}, {"dataEncoding", "c-byte-strings"}},
       {{raw, {e, 1}}}, false},
      {"a field path through a list",
       {{"data", {{"items", {{{"name", raw}}, {{"name", raw}}}}, {"raw", raw}}},
        {"fieldEncodings", {{"items.1.name", "c-byte-string"}, {"items.7.name", "c-byte-string"},
                            {"raw.x", "c-byte-string"}, {"items.0.name", "unicode"}}}},
       {{"items", {{{"name", raw}}, {{"name", e}}}}, {"raw", raw}}, false},
      {"content by contentEncodings, mark removed",
       {{"data", {{"content", {{"title", raw}}}, {"contentEncodings", {{"title", "c-byte-string"}}}, {"other", raw}}},
        {"fieldEncodings", {{"other", "c-byte-string"}}}},
       {{"content", {{"title", e}}}, {"other", raw}}, true},
      {"text content by the empty path",
       {{"data", {{"content", raw}, {"contentEncodings", {{"", "c-byte-string"}}}}}}, {{"content", e}}, true},
      {"answer events by their own fieldEncodings",
       {{"data", {{"events", {{{"package", "A.B"}, {"data", {{"n", raw}}}, {"fieldEncodings", {{"n", "c-byte-string"}}}},
                              {{"package", "A.C"}, {"data", {{"n", raw}}}}}}}}},
       {{"events", {{{"package", "A.B"}, {"data", {{"n", e}}}}, {{"package", "A.C"}, {"data", {{"n", raw}}}}}}}, true},
  };
  for (const auto& c : cases) {
    // The decoders must return a new value and leave their input unchanged, which the second check
    // confirms.
    const Json original = c.message;
    EXPECT_EQ(c.response ? decodeResponseData(c.message) : decodeEventData(c.message), c.expected) << c.what;
    EXPECT_EQ(c.message, original) << c.what;
  }
}

TEST(EngineReader, AcceptsOnlyTheKnownReferenceShapes) {
  const std::string longId(512, 'x');
  struct Case {
    Json ref;
    std::optional<Json> expected;
  };
  // Equipment needs a slot, and 31 is the highest accepted. Vault takes one id, and room takes a
  // non-empty ids list. An id must be non-empty and shorter than 512 characters. Library needs a
  // vnum of 0 or more. Unknown sources and non-objects are refused, and extra keys are dropped
  // from accepted references.
  const Case cases[] = {
      {{{"source", "equipment"}, {"slot", 31}, {"id", "a"}}, Json{{"source", "equipment"}, {"slot", 31}, {"id", "a"}}},
      {{{"source", "equipment"}, {"slot", 32}, {"id", "a"}}, std::nullopt},
      {{{"source", "equipment"}, {"id", "a"}}, std::nullopt},
      {{{"source", "vault"}, {"id", "v"}, {"x", 1}}, Json{{"source", "vault"}, {"id", "v"}}},
      {{{"source", "vault"}, {"ids", {"a"}}}, std::nullopt},
      {{{"source", "room"}, {"ids", {"a", "b"}}}, Json{{"source", "room"}, {"ids", {"a", "b"}}}},
      {{{"source", "inventory"}, {"ids", Json::array()}}, std::nullopt},
      {{{"source", "inventory"}, {"id", ""}}, std::nullopt},
      {{{"source", "inventory"}, {"id", longId}}, std::nullopt},
      {{{"source", "inventory"}, {"id", longId.substr(1)}}, Json{{"source", "inventory"}, {"id", longId.substr(1)}}},
      {{{"source", "library"}, {"vnum", 0}}, Json{{"source", "library"}, {"vnum", 0}}},
      {{{"source", "library"}, {"vnum", -1}}, std::nullopt},
      {{{"source", "shop"}, {"id", "a"}}, std::nullopt},
      {"inventory", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(validInspectionRef(c.ref), c.expected) << c.ref;
}

TEST(EngineReader, KeepsOnlyFeaturesWithAKnownStatus) {
  const Json features = {{"inspection", {{"status", "implemented"}, {"detail", "cards"}}},
                         {"builder.access", {{"status", "partial"}, {"detail", 3}}},
                         {"maps", {{"status", "someday"}}},
                         {"odd", "implemented"}};
  EXPECT_EQ(EngineReader::filterFeatures(features),
            (Json{{"inspection", {{"status", "implemented"}, {"detail", "cards"}}},
                  {"builder.access", {{"status", "partial"}}}}));
}

TEST(EngineReader, OutgoingMessagesNameTheirTypeFirst) {
  EXPECT_EQ(EngineReader::inputMessage("say \"hi\""), R"({"type":"input","line":"say \"hi\""})");
  EXPECT_EQ(EngineReader::requestMessage("r3", "Item.Inspect", {{"id", "a"}}),
            R"({"type":"request","id":"r3","method":"Item.Inspect","params":{"id":"a"}})");
  // Null params are sent as an empty object, not null.
  EXPECT_EQ(EngineReader::requestMessage("r4", "Account.Get", nullptr),
            R"({"type":"request","id":"r4","method":"Account.Get","params":{}})");
}

}  // namespace
}  // namespace kestrel::protocol
