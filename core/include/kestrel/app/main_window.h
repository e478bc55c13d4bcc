// The main window's model: the character windows (at most four, one session each),
// the master and the focus, linked play, the saved characters with their passwords in
// the shell's credential store, and the banners. The views reach it through the
// "main.*" intents and see it through the "windows" event and a few others
// (docs/architecture.md, Intents and Events).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/app/intent_result.h"
#include "kestrel/app/settings_service.h"
#include "kestrel/app/window_rules.h"
#include "kestrel/base/json.h"
#include "kestrel/platform/host.h"
#include "kestrel/session/game_session.h"
#include "kestrel/session/target.h"

namespace kestrel::app {

// What the main window needs from whoever owns the sessions (the client core).
class SessionOwner {
 public:
  virtual ~SessionOwner() = default;
  // A new session under a free id; null when the id is taken.
  virtual std::shared_ptr<session::GameSession> openSession(const std::string& id, session::Target target) = 0;
  // Removes the session: its auto-login goes, it is disconnected and reports nothing more.
  virtual void closeSession(const std::string& id) = 0;
  virtual bool hasSession(const std::string& id) const = 0;
  virtual void armAutoLogin(const std::string& id, std::optional<std::string> name,
                            std::optional<std::string> password) = 0;
  virtual void disarmAutoLogin(const std::string& id) = 0;
};

class MainWindow {
 public:
  MainWindow(Host& host, bool desktop, session::Endpoints endpoints, SettingsService& settings, SessionOwner& sessions);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Carries out a "main.*" intent; nothing for an unknown operation.
  std::optional<IntentResult> intent(const std::string& op, const Json& doc);

  // The document of the "windows" event.
  Json state() const;
  // The sessions of the character windows, in window order.
  std::vector<std::string> sessionOrder() const;
  // The master window's and the selected window's session, when there are such windows.
  std::optional<std::string> masterSession() const;
  std::optional<std::string> focusedSession() const;

  // The preferences changed (linked play may have changed with them).
  void preferencesChanged();
  // A session was removed by a "session.remove" intent; a window on it is gone too.
  void sessionRemoved(const std::string& id);

 private:
  struct Window {
    std::string id;
    session::Target target = session::Target::Direct;
    std::shared_ptr<session::GameSession> session;
    std::optional<std::string> loginName;
    session::Remover stopWatching;
    bool offerSave = false;        // the save offer waits for the character's name
    bool savedNameOpened = false;  // opened for a saved name: the offer asks for the password at once
    // As last seen, to notice a login and changes the "windows" event shows.
    bool loggedIn = false;
    std::optional<std::string> seenName;
    std::string seenState;
  };

  // What "add or replace" is given.
  struct AddRequest {
    std::optional<std::string> loginName;
    std::optional<std::string> password;
    bool offerSave = false;
    bool savedName = false;
    std::optional<std::string> replace;
    std::optional<session::Target> target;  // the target a password was read for
  };

  IntentResult add(const Json& doc);
  IntentResult chooseName(const Json& doc);
  IntentResult chooserMarks(const Json& doc);
  IntentResult forget(const Json& doc);
  IntentResult saveName(const Json& doc);
  IntentResult savePassword(const Json& doc);
  IntentResult reconnect(const Json& doc);
  IntentResult close(const Json& doc);
  IntentResult focus(const Json& doc);
  IntentResult focusPlace(const Json& doc);
  IntentResult makeMaster(const Json& doc);

  // The add-or-replace operation; the new window's id, or nothing at the window limit.
  std::optional<std::string> addOrReplace(AddRequest request);
  // Takes a window's session away: auto-login, observers, connection.
  void detach(Window& window);
  void watch(Window& window);
  void sessionChanged(const std::string& id);
  void dropWindow(const std::string& id);
  // Adds a name to the saved names and makes it the login name of its windows.
  void rememberName(const std::string& name);

  void readPreferences();
  session::Target currentTarget() const;
  // The target a new window, or the replacement of `replace`, would use.
  session::Target targetFor(const std::optional<std::string>& replace) const;
  std::vector<std::string> listIds() const;
  Window* find(const std::string& id);
  const Window* find(const std::string& id) const;
  // A "window" (or other named) field that names an existing window, or the failure.
  std::optional<IntentResult> needWindow(const Json& doc, std::string_view key, Window*& out);

  void banner(const std::string& text);
  // Emits the "windows" event when the document differs from the last one emitted;
  // nothing while an operation holds it back.
  void publish();
  // Runs a completion later, from a timer, unless the main window is gone by then.
  void later(std::function<void()> run);

  Host& host_;
  bool desktop_;
  session::Endpoints endpoints_;
  SettingsService& settings_;
  SessionOwner& sessions_;
  std::vector<Window> windows_;  // list order
  std::optional<std::string> master_;
  std::optional<std::string> focus_;
  bool linkedPlay_ = false;
  std::vector<std::string> linkedNames_;
  std::uint64_t nextId_ = 1;  // window ids "s1", "s2", ... are never reused
  int holdPublish_ = 0;
  Json published_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by completions
};

}  // namespace kestrel::app
