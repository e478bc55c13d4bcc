// The two login steps the client answers itself for a saved character: the name
// prompt and the password prompt. Each watcher fires at most once and then removes
// itself; destroying the AutoLogin removes whatever is still watching.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/session/listener_set.h"

namespace kestrel::session {

class GameSession;

class AutoLogin {
 public:
  // Watches for the name prompt when `name` is given, and for the password prompt
  // when `password` is given.
  AutoLogin(const std::shared_ptr<GameSession>& session, std::optional<std::string> name,
            std::optional<std::string> password);
  ~AutoLogin();
  AutoLogin(const AutoLogin&) = delete;
  AutoLogin& operator=(const AutoLogin&) = delete;

  bool watchingName() const { return static_cast<bool>(stopName_.lines); }
  bool watchingPassword() const { return static_cast<bool>(stopPassword_); }
  // Whether the password is still held; it is wiped once sent or given up.
  bool holdsPassword() const { return !password_.empty(); }

  // Whether the game's text asks for the login name: the partial line's text
  // followed by the last finished line's text holds the question.
  static bool asksForName(std::string_view text);

 private:
  struct NameRemovers {
    Remover lines;
    Remover partial;
  };

  void checkName();
  void checkPassword();
  void stopWatchingName();

  std::weak_ptr<GameSession> session_;
  std::string name_;
  std::string password_;
  NameRemovers stopName_;
  Remover stopPassword_;
};

}  // namespace kestrel::session
