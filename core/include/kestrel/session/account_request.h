// Requests of the account tools (account window, settings sync, prompt and alias
// tools): an engine request whose useful answer is one event of the reply.
#pragma once

#include <memory>
#include <string>

#include "kestrel/base/json.h"
#include "kestrel/session/game_session.h"

namespace kestrel::session {

inline constexpr const char* kLogInFirst = "Log a character in first.";
inline constexpr const char* kAccountNeedsDirect = "These account tools need a direct game connection.";
inline constexpr const char* kIdentityChanged = "The character or connection changed. Please try again.";
inline constexpr const char* kIncompleteAccountReply =
    "The server returned an incomplete account reply. It may need an update.";

// Sends `method` with `params` on a connected session with a logged-in character and
// completes `done` with the `data` (an object) of the first answer event named
// `replyPackage`. Fails when nobody is logged in, when the session cannot make
// requests, when the connection, state, character or account changed before the
// answer, and when the answer holds no such event. For "Account.Aliases.Set" a text
// `command` has typographic quotes made plain and no-break spaces made spaces first.
void accountRequest(const std::shared_ptr<GameSession>& session, const std::string& method,
                    const std::string& replyPackage, Json params, RequestDone done);

}  // namespace kestrel::session
