/*
 * Sends an account request over a session's direct engine connection and reports one result
 * through `done`. It refuses at once unless the session is connected with a named character and
 * the direct API is ready. It then takes a snapshot of the session identity; the reply callback
 * holds only a weak reference and accepts the reply only if that identity is unchanged. A
 * successful reply must carry an event in `events` with the expected package and object data.
 */
#include "kestrel/session/account_request.h"

#include <string_view>
#include <utility>

namespace kestrel::session {

namespace {

// Epoch, state, character name and account: what must not change under a request.
Json identityOf(const GameSession& s) {
  const Json& data = *s.data();
  const Json* status = findField(data, "status");
  const Json* epoch = findField(data, "epoch");
  const Json* account = status ? findField(*status, "account") : nullptr;
  // Missing fields become null or an empty string, so a field appearing or disappearing between
  // request and reply also counts as an identity change.
  return Json::array({epoch ? *epoch : Json(), s.state(), status ? stringField(*status, "name") : std::string(),
                      account ? *account : Json()});
}

// Replaces curly single and double quotes and non-breaking spaces with ASCII quotes and spaces by
// matching their UTF-8 byte sequences at each position. All other bytes, including other multibyte
// characters, are copied unchanged, so “look” becomes "look".
std::string plainCommand(const std::string& text) {
  static const std::pair<std::string_view, std::string_view> kReplacements[] = {
      {"\u2018", "'"},  {"\u2019", "'"},  {"\u201A", "'"}, {"\u201B", "'"}, {"\u201C", "\""},
      {"\u201D", "\""}, {"\u201E", "\""}, {"\u201F", "\""}, {"\u00A0", " "}, {"\u202F", " "},
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [from, to] : kReplacements) {
      if (std::string_view(text).substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace

void accountRequest(const std::shared_ptr<GameSession>& session, const std::string& method,
                    const std::string& replyPackage, Json params, RequestDone done) {
  const Json* status = findField(*session->data(), "status");
  // A session that is not connected, has no status, or has an empty character name gets
  // kLogInFirst.
  if (session->state() != "connected" || !status || stringField(*status, "name").empty()) {
    done(false, nullptr, kLogInFirst);
    return;
  }
  if (!session->directApi() || !session->directReady()) {
    done(false, nullptr, kAccountNeedsDirect);
    return;
  }
  // Only the `command` string of an alias update is normalized; other methods and fields are sent
  // as given.
  if (method == "Account.Aliases.Set" && params.is_object()) {
    if (auto it = params.find("command"); it != params.end() && it->is_string()) {
      *it = plainCommand(it->get<std::string>());
    }
  }
  // The callback holds a weak reference, so a pending request does not keep the session alive; an
  // expired session is reported as an identity change.
  std::weak_ptr<GameSession> weak = session;
  Json identity = identityOf(*session);
  session->request(method, params, std::nullopt,
                   [weak, identity = std::move(identity), replyPackage, done = std::move(done)](
                       bool ok, const Json& data, const std::string& error) {
                     if (!ok) {
                       done(false, nullptr, error);
                       return;
                     }
                     auto self = weak.lock();
                     if (!self || identityOf(*self) != identity) {
                       done(false, nullptr, kIdentityChanged);
                       return;
                     }
                     // Only the first event with the reply package counts. If its data is not an
                     // object, the loop stops and the reply is reported incomplete.
                     if (const Json* events = findField(data, "events"); events && events->is_array()) {
                       for (const Json& event : *events) {
                         if (stringField(event, "package") != replyPackage) continue;
                         const Json* reply = findField(event, "data");
                         if (reply && reply->is_object()) {
                           done(true, *reply, {});
                           return;
                         }
                         break;
                       }
                     }
                     done(false, nullptr, kIncompleteAccountReply);
                   });
}

}  // namespace kestrel::session
