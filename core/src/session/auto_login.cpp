#include "kestrel/session/auto_login.h"

#include "kestrel/base/secret.h"

#include "kestrel/session/command_text.h"
#include "kestrel/session/game_session.h"

namespace kestrel::session {

namespace {

void run(Remover& remover) {
  Remover remove = std::move(remover);  // empty afterwards, so it runs at most once
  remover = nullptr;
  if (remove) remove();
}

}  // namespace

AutoLogin::AutoLogin(const std::shared_ptr<GameSession>& session, std::optional<std::string> name,
                     std::optional<std::string> password)
    : session_(session) {
  if (name) {
    name_ = std::move(*name);
    stopName_.lines = session->onLines([this](const std::vector<text::Line>&) { checkName(); });
    stopName_.partial = session->onPartial([this] { checkName(); });
  }
  if (password) {
    password_ = std::move(*password);
    stopPassword_ = session->onData([this] { checkPassword(); });
  }
}

AutoLogin::~AutoLogin() {
  stopWatchingName();
  run(stopPassword_);
  wipeSecret(password_);
}

bool AutoLogin::asksForName(std::string_view text) {
  return lowerAscii(text).find("by what name do you wish to be known?") != std::string::npos;
}

void AutoLogin::stopWatchingName() {
  run(stopName_.lines);
  run(stopName_.partial);
}

void AutoLogin::checkName() {
  auto session = session_.lock();
  if (!session || !watchingName()) return;
  std::string text;
  if (auto partial = session->partial()) text = partial->text;
  if (session->lineEnd() > session->dropped()) text += session->lines().lineAt(session->lineEnd() - 1).text;
  if (!asksForName(text)) return;
  stopWatchingName();
  const std::string name = name_;  // the call may end this watcher's owner
  session->sendLoginName(name);
}

void AutoLogin::checkPassword() {
  auto session = session_.lock();
  if (!session || !watchingPassword()) return;
  if (session->loggedIn() || session->state() == "closed") {
    run(stopPassword_);  // too late for a password
    wipeSecret(password_);
    return;
  }
  if (!session->passwordPrompt()) return;
  run(stopPassword_);
  // Moved out first: the call may end this watcher's owner, and the password is
  // needed no longer than the call.
  std::string password = std::move(password_);
  wipeSecret(password_);
  session->send(password);
  wipeSecret(password);
}

}  // namespace kestrel::session
