/*
 * Builds the JSON messages the engine sends, each with a "type" field, and turns a client's text
 * frame into an input line, a request, or an error to send back. Requests are answered by
 * RequestRouter. Its handle method looks for an exact method first, then tries prefix handlers in
 * the order they were added, checks that params is an object, and wraps the handler's Reply in a
 * "response" message that echoes the id and method.
 */
#include "api/api_protocol.h"

namespace kestrel::engine::api {

using nlohmann::json;

namespace {

json feature(std::string_view status, std::string_view detail) {
  return json{{"status", status}, {"detail", detail}};
}

}  // namespace

json helloMessage() {
  json features = json::object();
  // Each entry reports one area of the game with a status such as "implemented", "partial" or
  // "not-ported" and a short detail for people to read.
  features["login"] = feature("implemented", "Name and password login; a new name creates a character.");
  features["movement"] = feature("implemented", "Ten directions, doors that open and close.");
  features["communication"] = feature("implemented", "say, tell, gossip and group talk, also as channel messages.");
  features["state"] = feature("implemented", "Vitals, status, affects, room, occupants, group, scouting and effects.");
  features["combat"] = feature("implemented", "Fights with rounds, flee, death and experience.");
  features["inspection"] = feature("not-ported", "Items and abilities cannot be inspected.");
  features["builder.access"] = feature("implemented", "Builder grants, revocations and zone owners, for level 39 and up.");
  features["account"] = feature("partial", "Account creation and joining; no bank, vault or stored client settings.");
  return json{{"type", "hello"},
              {"version", kVersion},
              {"capabilities", json::array({"text", "prompt", "event", "request"})},
              {"features", features}};
}

json textMessage(std::string_view text) { return json{{"type", "text"}, {"text", text}}; }

json promptMessage(std::string_view text, bool password) {
  return json{{"type", "prompt"}, {"text", text}, {"password", password}};
}

json eventMessage(std::string_view package, const json& data) {
  return json{{"type", "event"}, {"package", package}, {"data", data}};
}

json errorMessage(std::string_view error) { return json{{"type", "error"}, {"error", error}}; }

std::string serialize(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

ClientMessage parseClientMessage(std::string_view frame) {
  const json doc = json::parse(frame, nullptr, false);
  // Parsing without exceptions turns malformed JSON into a discarded value instead of throwing.
  if (doc.is_discarded()) return BadMessage{"Invalid JSON."};
  if (!doc.is_object()) return BadMessage{"A message must be a JSON object."};
  const auto type = doc.find("type");
  if (type == doc.end() || !type->is_string()) return BadMessage{"A message needs a text \"type\"."};
  const std::string& t = type->get_ref<const std::string&>();
  if (t == "input") {
    const auto line = doc.find("line");
    if (line == doc.end() || !line->is_string()) return BadMessage{"An input message needs a text \"line\"."};
    // The size is checked in bytes before the line is copied: 4096 bytes passes and 4097 is
    // refused.
    if (line->get_ref<const std::string&>().size() > kMaxInputLineBytes)
      return BadMessage{"That input line is too long (at most 4096 bytes)."};
    return InputMessage{line->get<std::string>()};
  }
  if (t == "request") {
    const auto id = doc.find("id");
    const auto method = doc.find("method");
    // A numeric id is refused; ids must be text, and the response echoes them unchanged.
    if (id == doc.end() || !id->is_string() || method == doc.end() || !method->is_string())
      return BadMessage{"A request needs a text \"id\" and a text \"method\"."};
    RequestMessage request{id->get<std::string>(), method->get<std::string>(), json::object()};
    // An absent or null params becomes an empty object; any other non-object value is kept so that
    // handle() refuses it.
    if (const auto params = doc.find("params"); params != doc.end() && !params->is_null()) request.params = *params;
    return request;
  }
  return BadMessage{"Unknown message type \"" + t + "\"."};
}

RequestRouter RequestRouter::standard() {
  RequestRouter router;
  router.add("Client.Options", [](const json& params, RequestContext& context) {
    for (const auto& [key, value] : params.items())
      if (context.clientOptions.size() < 64 || context.clientOptions.contains(key)) context.clientOptions[key] = value;
    return Reply{};
  });
  return router;
}

void RequestRouter::add(std::string method, Handler handler) { handlers_[std::move(method)] = std::move(handler); }

void RequestRouter::addPrefix(std::string prefix, Handler handler) {
  prefixes_.emplace_back(std::move(prefix), std::move(handler));
}

json RequestRouter::handle(const RequestMessage& request, RequestContext& context) const {
  json response{{"type", "response"}, {"id", request.id}, {"method", request.method}};
  Reply reply;
  const Handler* handler = nullptr;
  if (const auto it = handlers_.find(request.method); it != handlers_.end()) handler = &it->second;
  // Runs only when no exact handler matched, and the first matching prefix in the order added
  // wins: with "A." added before "A.B.", the method "A.B.C" goes to the "A." handler.
  for (const auto& [prefix, fallback] : prefixes_)
    if (!handler && request.method.rfind(prefix, 0) == 0) handler = &fallback;
  // An unknown method is reported before params are checked, so it gets "Unknown method." even
  // when its params are malformed.
  if (!handler) {
    reply = Reply{false, json(), "Unknown method."};
  } else if (!request.params.is_object()) {
    reply = Reply{false, json(), "The params of a request must be an object."};
  } else {
    reply = (*handler)(request.params, context);
  }
  response["ok"] = reply.ok;
  // A successful reply carries only "data", and a failed one only "error".
  if (reply.ok) response["data"] = reply.data;
  else response["error"] = reply.error;
  return response;
}

}  // namespace kestrel::engine::api
