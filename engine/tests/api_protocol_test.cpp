/*
 * Tests for the JSON message layer alone, with no network. Builders for the outgoing hello, text,
 * prompt, event and error messages are checked field by field. parseClientMessage turns a frame
 * into a variant holding an InputMessage, a RequestMessage or a BadMessage, and the BadMessage
 * error text is what the client is shown. RequestRouter answers a request with a response object
 * that repeats its id and method. The RequestContext refers to the caller's options object, so a
 * handler such as Client.Options changes that object in place.
 */
#include "api/api_protocol.h"

#include <gtest/gtest.h>

namespace kestrel::engine::api {
namespace {

using nlohmann::json;

// Every feature must carry one of three statuses and a text detail; "inspection" is pinned as
// not-ported.
TEST(ApiProtocol, HelloAnnouncesVersionOneCapabilitiesAndFeatureStates) {
  const json hello = helloMessage();
  EXPECT_EQ(hello["type"], "hello");
  EXPECT_EQ(hello["version"], 1);
  EXPECT_EQ(hello["capabilities"], json::array({"text", "prompt", "event", "request"}));
  ASSERT_TRUE(hello["features"].is_object());
  ASSERT_FALSE(hello["features"].empty());
  for (const auto& [name, feature] : hello["features"].items()) {
    const std::string status = feature.value("status", "");
    EXPECT_TRUE(status == "implemented" || status == "partial" || status == "not-ported") << name;
    EXPECT_TRUE(feature["detail"].is_string()) << name;
  }
  EXPECT_EQ(hello["features"]["inspection"]["status"], "not-ported");
}

TEST(ApiProtocol, MessagesCarryTheirFields) {
  // Text goes out unchanged, with its CR LF ending kept.
  EXPECT_EQ(textMessage("Hi\r\n"), (json{{"type", "text"}, {"text", "Hi\r\n"}}));
  EXPECT_EQ(promptMessage("Password: ", true), (json{{"type", "prompt"}, {"text", "Password: "}, {"password", true}}));
  EXPECT_EQ(eventMessage("Char.Vitals", {{"hp", 1}}),
            (json{{"type", "event"}, {"package", "Char.Vitals"}, {"data", {{"hp", 1}}}}));
  EXPECT_EQ(errorMessage("Invalid JSON."), (json{{"type", "error"}, {"error", "Invalid JSON."}}));
  // Invalid UTF-8 can never produce an unparsable frame.
  EXPECT_FALSE(json::parse(serialize(textMessage("bad \xFF byte")), nullptr, false).is_discarded());
}

TEST(ApiProtocol, RejectsMalformedClientMessagesWithAReason) {
  struct Case {
    std::string frame;
    std::string error;
  };
  // The cases follow the checks in order: valid JSON, then an object, then a text type, then a
  // known type, then that type's own fields. The long line is kMaxInputLineBytes + 1 bytes, one
  // over the limit the message names. A request needs both id and method as strings, so a numeric
  // id of 1 is refused.
  const Case cases[] = {
      {"{not json", "Invalid JSON."},
      {"[1,2]", "A message must be a JSON object."},
      {R"({"line":"look"})", "A message needs a text \"type\"."},
      {R"({"type":"dance"})", "Unknown message type \"dance\"."},
      {R"({"type":"input"})", "An input message needs a text \"line\"."},
      {R"({"type":"input","line":7})", "An input message needs a text \"line\"."},
      {R"({"type":"input","line":")" + std::string(kMaxInputLineBytes + 1, 'a') + "\"}",
       "That input line is too long (at most 4096 bytes)."},
      {R"({"type":"request","method":"Client.Options"})", "A request needs a text \"id\" and a text \"method\"."},
      {R"({"type":"request","id":1,"method":"Client.Options"})", "A request needs a text \"id\" and a text \"method\"."},
  };
  for (const auto& c : cases) {
    const ClientMessage message = parseClientMessage(c.frame);
    // substr(0, 60) keeps the oversized-line case from filling the failure output.
    ASSERT_TRUE(std::holds_alternative<BadMessage>(message)) << c.frame.substr(0, 60);
    EXPECT_EQ(std::get<BadMessage>(message).error, c.error) << c.frame.substr(0, 60);
  }
}

TEST(ApiProtocol, ParsesInputAndRequests) {
  const ClientMessage input = parseClientMessage(R"({"type":"input","line":"look"})");
  ASSERT_TRUE(std::holds_alternative<InputMessage>(input));
  EXPECT_EQ(std::get<InputMessage>(input).line, "look");

  const ClientMessage bare = parseClientMessage(R"({"type":"request","id":"r1","method":"Account.Get"})");
  ASSERT_TRUE(std::holds_alternative<RequestMessage>(bare));
  EXPECT_EQ(std::get<RequestMessage>(bare).id, "r1");
  EXPECT_EQ(std::get<RequestMessage>(bare).method, "Account.Get");
  // A request with no params gets an empty object.
  EXPECT_EQ(std::get<RequestMessage>(bare).params, json::object());
}

TEST(RequestRouter, AnswersEveryRequestWithItsIdAndMethod) {
  // standard() already knows Client.Options; add registers further methods next to it.
  RequestRouter router = RequestRouter::standard();
  router.add("Test.Echo", [](const json& params, RequestContext&) { return Reply{true, params, ""}; });
  json options = json::object();
  RequestContext context{options};

  // An unknown method still gets a full response with ok false, so the client can match it by id.
  const json unknown = router.handle({"r1", "Nope.Nothing", json::object()}, context);
  EXPECT_EQ(unknown, (json{{"type", "response"}, {"id", "r1"}, {"method", "Nope.Nothing"}, {"ok", false},
                           {"error", "Unknown method."}}));

  // Client.Options copies its params into the context's options and replies with empty data.
  const json clientOptions = router.handle({"r2", "Client.Options", {{"line_tags", true}, {"media", true}}}, context);
  EXPECT_EQ(clientOptions,
            (json{{"type", "response"}, {"id", "r2"}, {"method", "Client.Options"}, {"ok", true}, {"data", json::object()}}));
  EXPECT_EQ(options, (json{{"line_tags", true}, {"media", true}}));

  EXPECT_EQ(router.handle({"r3", "Test.Echo", {{"x", 1}}}, context)["data"], (json{{"x", 1}}));

  // The echo handler would return the array, so the ok false shows the router checks params before
  // any handler runs.
  const json badParams = router.handle({"r4", "Test.Echo", json::array({1})}, context);
  EXPECT_EQ(badParams["ok"], false);
  EXPECT_EQ(badParams["error"], "The params of a request must be an object.");
}

}  // namespace
}  // namespace kestrel::engine::api
