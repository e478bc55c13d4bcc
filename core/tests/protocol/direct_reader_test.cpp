/*
 * Tests InterimDirectReader, which parses one JSON message from the direct engine and reports it
 * through one of five callbacks: hello with filtered features, text, prompt, error and failure.
 * readOne records the last callback as a string, so an empty result means no callback ran.
 */
#include "kestrel/protocol/direct_reader.h"

#include <gtest/gtest.h>

namespace kestrel::protocol {
namespace {

std::string readOne(const std::string& message) {
  std::string event;
  InterimDirectReader reader({
      [&](const Json& features) { event = "hello " + dumpJson(features); },
      [&](const std::string& t) { event = "text " + t; },
      [&](const std::string& t, bool password) { event = "prompt " + t + (password ? " password" : ""); },
      [&](const std::string& m) { event = "error " + m; },
      [&](const std::string& m) { event = "failure " + m; },
  });
  reader.read(Bytes(message.begin(), message.end()));
  return event;
}

TEST(InterimDirectReader, ReadsEachMessage) {
  struct Case {
    const char* message;
    std::string expected;
  };
  // A hello needs version 1 and a capabilities array of strings. Text needs "text", and text
  // marked c-byte-string is decoded by taking each character as one byte. A prompt needs the
  // password flag. An error without "error" reports "invalid packet". An event is read but
  // reported through no callback.
  const Case cases[] = {
      {"{oops", std::string("failure ") + kInvalidJson},
      {"[1,2]", std::string("failure ") + kInvalidMessage},
      {R"({"type":"hello","version":2,"capabilities":[]})", std::string("failure ") + kUnsupportedVersion},
      {R"({"type":"hello","version":1,"capabilities":[3]})", std::string("failure ") + kUnsupportedVersion},
      {R"({"type":"hello","version":1})", std::string("failure ") + kUnsupportedVersion},
      {R"({"type":"hello","version":1,"capabilities":["text"]})", "hello {}"},
      {R"({"type":"text","text":"You see a rat.\n"})", "text You see a rat.\n"},
      {R"({"type":"text","text":"\u00c3\u00a9","textEncoding":"c-byte-string"})", "text \u00e9"},
      {R"({"type":"text"})", std::string("failure ") + kUnsupportedMessage},
      {R"({"type":"prompt","text":"Password: ","password":true})", "prompt Password:  password"},
      {R"({"type":"prompt","text":"> "})", std::string("failure ") + kUnsupportedMessage},
      {R"({"type":"error","error":"bad packet"})", "error bad packet"},
      {R"({"type":"error"})", "error invalid packet"},
      {R"({"type":"event","package":"Char.Vitals"})", ""},
      {R"({"type":"dance"})", std::string("failure ") + kUnsupportedMessage},
      {R"({"text":"no type"})", std::string("failure ") + kUnsupportedMessage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readOne(c.message), c.expected) << c.message;
  }
}

TEST(InterimDirectReader, KeepsOnlyFeaturesWithAKnownStatus) {
  const Json features = {{"inspection", {{"status", "implemented"}, {"detail", "cards"}}},
                         {"builder.access", {{"status", "partial"}, {"detail", 3}}},
                         {"maps", {{"status", "someday"}}},
                         {"odd", "implemented"}};
  // Entries whose status is unknown, or whose value is not an object, are dropped, and so is a
  // detail that is not a string.
  EXPECT_EQ(InterimDirectReader::filterFeatures(features),
            (Json{{"inspection", {{"status", "implemented"}, {"detail", "cards"}}},
                  {"builder.access", {{"status", "partial"}}}}));
}

TEST(InterimDirectReader, InputMessageNamesItsTypeFirst) {
  // The serialized message puts "type" before "line", and quotes inside the line are escaped.
  EXPECT_EQ(InterimDirectReader::inputMessage("say \"hi\""), R"({"type":"input","line":"say \"hi\""})");
}

}  // namespace
}  // namespace kestrel::protocol
