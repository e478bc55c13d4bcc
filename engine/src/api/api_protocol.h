// The engine's JSON interface: the messages it sends, the parsing of what a
// client sends, and the table of request methods.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::engine::game {
class Game;
class Session;
}  // namespace kestrel::engine::game

namespace kestrel::engine::api {

inline constexpr int kVersion = 1;
inline constexpr std::string_view kSessionPath = "/api/v1/session";
inline constexpr std::size_t kMaxInputLineBytes = 4096;

nlohmann::json helloMessage();
nlohmann::json textMessage(std::string_view text);
nlohmann::json promptMessage(std::string_view text, bool password);
nlohmann::json eventMessage(std::string_view package, const nlohmann::json& data);
nlohmann::json errorMessage(std::string_view error);

// Compact JSON; invalid UTF-8 (which should never reach here) becomes U+FFFD.
std::string serialize(const nlohmann::json& message);

struct InputMessage {
  std::string line;
};
struct RequestMessage {
  std::string id;
  std::string method;
  nlohmann::json params;
};
struct BadMessage {
  std::string error;  // sent back as an "error" message
};
using ClientMessage = std::variant<InputMessage, RequestMessage, BadMessage>;

ClientMessage parseClientMessage(std::string_view frame);

// What a request handler may read and change.
struct RequestContext {
  nlohmann::json& clientOptions;
  game::Session* session = nullptr;  // the connection's session, if any
  game::Game* game = nullptr;
};

struct Reply {
  bool ok = true;
  nlohmann::json data = nlohmann::json::object();
  std::string error;
};

class RequestRouter {
 public:
  using Handler = std::function<Reply(const nlohmann::json& params, RequestContext& context)>;

  // The methods every engine answers ("Client.Options").
  static RequestRouter standard();

  void add(std::string method, Handler handler);
  // Answers every method beginning with `prefix` that has no handler of its own.
  void addPrefix(std::string prefix, Handler handler);
  // The "response" message for a request; unknown methods get ok false.
  nlohmann::json handle(const RequestMessage& request, RequestContext& context) const;

 private:
  std::map<std::string, Handler> handlers_;
  std::vector<std::pair<std::string, Handler>> prefixes_;
};

// Adds the methods that read the game: "Account.Get" (needs a character) and
// "Library.Get" (world exports), and the game account's client settings
// ("Account.ClientSettings.Get" / ".Set").
RequestRouter withGameMethods(RequestRouter router);

// "Account.ClientSettings.Get" (no params) or ".Set" (`settings`: text) for the logged-in
// character's game account: the reply carries one "Account.ClientSettings" event with
// `account`, and `settings` and `saved` when some are stored. Also answered over GMCP.
Reply clientSettingsRequest(game::Game& game, game::Session* session, std::string_view method,
                            const nlohmann::json& params);

}  // namespace kestrel::engine::api
