// The client core as the views see it: it owns the game sessions, carries out the
// views' intents and reports every change as an event document through the host.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrel/app/chat_log.h"
#include "kestrel/app/combat_meters.h"
#include "kestrel/app/frames_service.h"
#include "kestrel/app/intent_result.h"
#include "kestrel/app/main_window.h"
#include "kestrel/app/map_service.h"
#include "kestrel/app/settings_service.h"
#include "kestrel/automation/automation_engine.h"
#include "kestrel/base/json.h"
#include "kestrel/platform/host.h"
#include "kestrel/session/auto_login.h"
#include "kestrel/session/game_session.h"
#include "kestrel/session/input_history.h"
#include "kestrel/session/reference_request.h"
#include "kestrel/settings/preferences.h"
#include "kestrel/session/target.h"

namespace kestrel::app {

// What the page tells the core when it creates it.
struct CoreConfig {
  bool desktop = false;
  std::string role = "main";  // "main" or "pop"
  session::Endpoints endpoints;

  // Reads {desktop, role, endpoints: {direct, development}}; nothing when malformed.
  static std::optional<CoreConfig> fromJson(const Json& doc);
};


class ClientCore : private SessionOwner {
 public:
  ClientCore(Host& host, CoreConfig config);
  ~ClientCore() override;
  ClientCore(const ClientCore&) = delete;
  ClientCore& operator=(const ClientCore&) = delete;

  // Carries out one intent document {op, ...}. Never throws. `payload` is the
  // document's `data` (session.gmcp) or `params` (session.request) with the key order
  // of the text it came in, when the caller has it.
  IntentResult intent(const Json& doc, const OrderedJson* payload = nullptr);
  // The same for an intent given as JSON text: what goes to the game keeps its keys in
  // the order of the text.
  IntentResult intentText(std::string_view text);

  std::shared_ptr<session::GameSession> session(const std::string& id) const;
  const CoreConfig& config() const { return config_; }
  automation::AutomationEngine& automation() { return automation_; }

  // The editors ("room", "mobile", ...) the views can open. Build mode takes only the
  // commands of these; any other command goes to the game as typed. Empty until the
  // builder editors exist.
  void setOpenableEditors(std::set<std::string> editors) { openableEditors_ = std::move(editors); }

 private:
  struct Entry {
    std::shared_ptr<session::GameSession> session;
    std::vector<session::Remover> removers;
    std::unique_ptr<session::AutoLogin> autoLogin;
  };

  IntentResult runIntent(const Json& doc, const OrderedJson* payload);
  IntentResult start();
  IntentResult createSession(const Json& doc);
  std::shared_ptr<session::GameSession> addSession(const std::string& id, session::Target target);
  IntentResult removeSession(const std::string& id);
  IntentResult lines(const session::GameSession& s, const Json& doc) const;
  // Starts an engine request; its answer is emitted later as a "requestDone" event.
  IntentResult request(const std::shared_ptr<session::GameSession>& s, const Json& doc, const OrderedJson* params);
  // An account tool request; reported as a "requestDone" event like request().
  IntentResult accountRequest(const std::shared_ptr<session::GameSession>& s, const Json& doc);
  // The completion of a request made on behalf of an intent, reported as a
  // "requestDone" event; `inIntent` is true while the intent itself still runs.
  session::RequestDone requestReporter(const std::shared_ptr<session::GameSession>& s, Json requestId,
                                       std::shared_ptr<const bool> inIntent);
  // A reference data file over its own connection, reported as "referenceDone".
  IntentResult fetchReference(const Json& doc);
  IntentResult cancelReference(const Json& doc);

  // The command pipeline's intents (command_intents.cpp).
  static bool isPipelineOp(const std::string& op);
  IntentResult pipelineIntent(const std::string& op, Entry& entry, const Json& doc);
  IntentResult setOptions(session::GameSession& s, const Json& doc);
  // Build mode: the interceptor that opens builder editors instead of sending.
  bool interceptBuildCommand(const session::GameSession& s, const std::string& text);
  IntentResult submitEntry(const Json& doc);
  IntentResult historyIntent(const std::string& op, const Json& doc);

  // The automation intents ("automation.*", automation_intents.cpp) and what they report.
  IntentResult automationIntent(const std::string& op, const Json& doc);
  // The chat log, combat meters and gold counter ("chat.*", "meters.*", "gold.*",
  // chat_meters_intents.cpp): their events, and what every session is attached to.
  IntentResult chatMetersIntent(const std::string& op, const Json& doc);
  void watchChatAndMeters();
  std::vector<session::Remover> attachChatAndMeters(session::GameSession& s);
  // What the side panel's frames need of the windows and sessions.
  FramesService::Access framesAccess();
  // What the map service reads of the windows, sessions and automation store.
  MapService::Access mapAccess();
  // What the views report of Lua runs ("lua.*", lua_intents.cpp).
  IntentResult luaIntent(const std::string& op, const Json& doc);
  // Settings backups, restores and the checks of account sync ("backup.*", backup_intents.cpp).
  IntentResult backupIntent(const std::string& op, const Json& doc);
  // The backup text of the setup now, or the client settings' validation message.
  Result<std::string> backupText();
  // Restores a backup text: storage all or nothing, then everything in memory.
  IntentResult restoreBackupText(const std::string& text);
  // Desktop main window: writes the backup file 1.5 s after the last change of a backed-up
  // document (each change restarts the wait).
  void scheduleBackup();
  // {store, characters}: the automation store and each logged-in character's profile.
  Json automationState() const;
  void emitAutomation();
  // Every session with a logged-in character, in window order (then the others by id).
  std::vector<std::string> sessionsInOrder() const;
  // What the automation engine is given of the windows, settings and host.
  automation::AutomationEngine::Windows automationWindows();
  std::vector<automation::WindowDescriptor> requestCandidates(const std::string& id) const;

  // Copies the preferences a session keeps for itself into every session (and into
  // one new session).
  void applyPreferences(const Json& prefs);
  void applyPreferences(session::GameSession& s, const settings::PreferenceValues& values);

  // The sessions as the main window's model uses them.
  std::shared_ptr<session::GameSession> openSession(const std::string& id, session::Target target) override;
  void closeSession(const std::string& id) override;
  bool hasSession(const std::string& id) const override { return sessions_.count(id) != 0; }
  void armAutoLogin(const std::string& id, std::optional<std::string> name,
                    std::optional<std::string> password) override;
  void disarmAutoLogin(const std::string& id) override;

  void emitSnap(const session::GameSession& s);
  // Game text reaches the views as a notice, not as the lines themselves: a session's
  // new lines and partial-line changes are gathered and reported once per turn of the
  // host's event loop as a "text" event; the views read what they show with
  // "session.lines".
  void noteText(const session::GameSession& s, std::size_t added, bool partialChanged);
  void flushTextNotices();

  Host& host_;
  CoreConfig config_;
  std::shared_ptr<session::HostTransportFactory> transports_;
  std::map<std::string, Entry> sessions_;
  std::map<std::string, session::InputHistory> histories_;  // by the views' history id
  std::set<std::string> openableEditors_;
  std::map<std::string, std::shared_ptr<session::CancelSignal>> references_;  // running, by request id
  SettingsService settings_;
  MainWindow mainWindow_;  // the character windows over the sessions above
  automation::AutomationEngine automation_;
  FramesService frames_;  // the side panel, party and room frames, combat overlay
  MapService map_;        // the map's data source, world load, Library stores and builder gates
  ChatLog chat_;          // every window's channel messages
  CombatMeters meters_;   // every window's fights
  GoldCounter gold_;      // gold per account
  bool metersNoticeTimer_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by deferred reports
  struct TextNotice {
    std::uint64_t added = 0;
    bool partial = false;
  };
  std::map<std::string, TextNotice> textNotices_;  // by session id, not yet reported
  bool textNoticeTimer_ = false;
  std::optional<Host::TimerId> backupTimer_;  // the pending automatic backup
  std::optional<std::string> undoBackup_;     // the setup before the last settings load
  // The desktop main window started without an automation store (a new computer, or cleared
  // storage): it offers the backup file once.
  bool startupOffer_ = false;
};

}  // namespace kestrel::app
