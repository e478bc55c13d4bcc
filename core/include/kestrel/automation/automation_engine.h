// The player's automation at work in the game sessions: holds the automation store,
// expands what a session sends (client aliases, requests to the player's other
// character windows) and takes the client's own "#" commands off the queue. One engine
// serves every session of the main window; it sees the sessions only through the
// `Windows` it is given.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/automation/profile_store.h"
#include "kestrel/automation/trigger_matchers.h"
#include "kestrel/automation/variables.h"
#include "kestrel/automation/window_matching.h"
#include "kestrel/base/result.h"
#include "kestrel/session/command_queue.h"
#include "kestrel/session/game_session.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::automation {

inline constexpr std::string_view kNoScriptName = "Use #script <name> [arguments]. Find scripts in Profiles.";
inline constexpr std::size_t kMaxSessionVariable = 2048;
inline constexpr std::string_view kSendingTooFast = "A trigger is sending too fast; some of its commands were dropped.";
// Automation may send at most this many commands per session in any kRateWindowMs.
inline constexpr std::size_t kRateLimit = 20;
inline constexpr double kRateWindowMs = 1000;
inline constexpr double kRateWarningMs = 5000;
inline constexpr double kAutopilotTickMs = 300;
inline constexpr std::string_view kAutopilotNote = "autopilot";
inline constexpr std::string_view kAutopilotOff = "Autopilot is off for every window.";
inline constexpr std::string_view kAutopilotDuplicate =
    "Autopilot is holding for characters signed into both Live Game and Dev/Test. Disconnect one copy to resume.";
inline constexpr std::string_view kAutopilotIdle =
    "Autopilot is holding: nobody has typed for a while. Type anything to resume.";

// The logged-in character of a session, as the engine needs it.
struct Character {
  std::string name;
  std::string className;
};
// The character of a session's snapshot; nothing while no character is logged in.
std::optional<Character> characterOf(const session::GameSession& s);

class AutomationEngine {
 public:
  // What the engine needs of the windows around it.
  struct Windows {
    // A session by id; null when there is none.
    std::function<std::shared_ptr<session::GameSession>(const std::string& id)> session;
    // The sessions "#" words choose from for a session: those of the same game with a
    // logged-in character, in window order, the asking one included.
    std::function<std::vector<WindowDescriptor>(const std::string& id)> candidates;
    // Shows a client banner.
    std::function<void(const std::string& text)> banner;
    // The character windows' sessions in window order, the master's and the selected one's.
    std::function<std::vector<std::string>()> order;
    std::function<std::optional<std::string>()> master;
    std::function<std::optional<std::string>()> focused;
    // The game a session plays: sessions with equal keys play the same game.
    std::function<std::string(const std::string& id)> game;
    // Plays one of the client's alert tones at a volume of 0 to 100.
    std::function<void(const std::string& kind, double volume)> alertTone;
    // The alert volume preference (0 to 100) and the watched-buffs checklists, as they are now.
    std::function<double()> alertVolume;
    std::function<std::vector<std::string>()> watchedBuffs;
    // Calls `callback` once after `ms` milliseconds.
    std::function<void(double ms, std::function<void()> callback)> after;
    // Asks the views to run Lua: the "luaRun" event (lua_runs.h).
    std::function<void(const Json& event)> luaRun;
    // The autopilot idle hold in minutes (0: never hold).
    std::function<double()> autopilotIdle;
    // Told when an autopilot group selection changed.
    std::function<void()> autopilotChanged;
  };

  AutomationEngine(settings::KeyValueStore& storage, Windows windows, IdSource ids = systemIdSource());
  ~AutomationEngine();
  AutomationEngine(const AutomationEngine&) = delete;
  AutomationEngine& operator=(const AutomationEngine&) = delete;

  const AutomationStore& store() const { return store_; }
  const IdSource& ids() const { return ids_; }
  // Makes `next` the store in force and saves it; false when the write failed (the new
  // store stays in force for this session either way).
  bool replace(AutomationStore next);

  // Installs the expander and client-command hooks on a session and starts watching its
  // lines, state and messages for triggers; the returned function stops watching.
  session::Remover attach(session::GameSession& s);

  // Sends a command of automation (triggers, autopilot, scripts) under the rate limit:
  // at most kRateLimit calls per session in any kRateWindowMs, the rest dropped with a
  // banner at most once per kRateWarningMs. Nothing without a connected character.
  void sendCapped(const std::string& sessionId, const std::string& command, std::optional<std::string> note,
                  session::CommandQueue::Validity valid = {});

  // Sends commands one by one through a session's own pipeline as if typed there, a "#wait"
  // pausing the rest; what is left is dropped when that session's connection changes or its
  // character logs out meanwhile.
  void sendCommands(const std::string& sessionId, std::vector<std::string> commands);

  // A key press for the key bindings; true when a binding took it (its commands went to
  // the actor's window as if typed there).
  bool key(const std::string& keyName);
  // Switches every character's Auto switch off; false when nothing was on.
  bool autopilotOff();
  // The lines a trigger can be made from: the session's newest lines of game text that are
  // not echoes, empty or a lone markup tag, trimmed, newest first, each once.
  std::vector<std::string> recentLines(const std::string& sessionId) const;

  // The commands to queue in place of one command of a session (possibly none).
  std::vector<std::string> expand(const std::string& sessionId, const std::string& command);
  // True when the client took a queued command ("#script", "#autogroup") instead of the game.
  bool handleClientCommand(const std::string& sessionId, const std::string& command,
                           const session::CommandQueue::Validity& valid);
  // Sends a command through a session's own pipeline on behalf of automation.
  void sendAs(const std::string& sessionId, const std::string& command, std::optional<std::string> note = std::nullopt,
              session::CommandQueue::Validity valid = {});

  // A session's own value of an automation variable for the current login (set by
  // triggers); values are cut at kMaxSessionVariable characters.
  void setSessionVariable(const std::string& sessionId, const std::string& name, std::string value);
  // Live game values and automation variables of a session, by lower-case name.
  std::optional<std::string> readVariable(const std::string& sessionId, std::string_view lowerName);

  // Saves a walking route as an alias in the character's last active profile; the
  // profile's name, or the message for the player.
  Result<std::string> saveRouteAlias(const std::string& sessionId, const std::string& name,
                                     const std::vector<std::string>& commands);

  // When the player last typed a command (ms, the session clock); 0 before any.
  double lastTyping() const { return lastTyping_; }

  // ---- Lua scripts (lua_runs.cpp)
  // Asks the views to run Lua code for a session's character (nothing without one or for
  // blank code); `values` default to the character's name and vitals.
  void runLua(const std::string& sessionId, const std::string& code, const std::string& scriptName,
              std::vector<std::string> matches, const std::string& args, std::optional<Json> values,
              session::CommandQueue::Validity valid);
  // Runs the character's script of that name (any case), or shows why not.
  void runNamedScript(const std::string& sessionId, const std::string& name, const std::string& args,
                      std::vector<std::string> matches, std::optional<Json> values, session::CommandQueue::Validity valid);
  // What the views report of a run: a command it sends, a text it shows, its end.
  void luaSend(std::uint64_t run, const std::string& command);
  void luaEcho(std::uint64_t run, const std::string& text);
  void luaEnded(std::uint64_t run, const std::string& status, const std::string& message);

  // ---- Autopilot (autopilot_engine.cpp)
  // One pass over the sessions whose character fights with its Auto switch on; it runs
  // by itself every kAutopilotTickMs while some switch is on.
  void tick();
  // The Auto switch of a session's character.
  bool isAuto(const std::string& sessionId) const;
  // Sets a character's Auto switch (by name, any case); false when nothing changed.
  bool setAuto(const std::string& character, bool on);
  // Switches Auto on for the characters that run `profileId` (after a usable rule of it was
  // switched on or edited): logged-in characters whose own profile it is and characters
  // assigned to it; for Everyone every logged-in, assigned or listed character.
  bool armAutopilot(const std::string& profileId);
  // The selected rule group of a session; empty for ungrouped rules only.
  std::string autopilotGroup(const std::string& sessionId) const;
  // The groups a session's character can choose from.
  std::vector<std::string> autopilotGroups(const std::string& sessionId) const;
  // "#autogroup": shows (empty text), clears ("off") or selects a group.
  void changeAutopilotGroup(const std::string& sessionId, const std::string& text);

 private:
  struct LoginValues {
    std::uint64_t generation = 0;
    std::string character;
    std::map<std::string, std::string> values;
  };

  // A line trigger to try, with the profile it came from and its compiled matcher.
  struct TextTrigger {
    const Json* trigger;
    const Profile* profile;
    std::size_t matcher;
  };
  // The line triggers in force for a session, in order, and where each matcher's are.
  struct TextTriggerSet {
    std::vector<TextTrigger> triggers;
    std::vector<std::vector<std::uint32_t>> byMatcher;  // matcher -> positions in `triggers`
    std::vector<std::uint32_t> everyLine;               // positions tried on every line
  };
  // What the engine follows of one attached session.
  struct Watch {
    std::vector<session::Remover> removers;
    bool connected = false;
    bool inBattle = false;
    std::uint64_t generation = 0;
    std::string character;  // lower case; empty while none is logged in
    std::string target;
    std::optional<std::int64_t> room;
    std::uint64_t battleVersion = 0;
    std::optional<std::set<std::string>> effects;  // normalised names, from the second state on
    std::optional<double> health;                  // the last health percentage
    std::deque<double> sends;                      // times of recent automated sends
    // Channel messages already tried as text, with when: the game may show the same line
    // as game text too (it always shows "say"), which must not fire the triggers again.
    std::deque<std::pair<std::string, double>> channelLines;
    // The line triggers in force for this session, kept while the store, the character and
    // the master window stay the same.
    std::shared_ptr<const TextTriggerSet> textTriggers;
    std::uint64_t textTriggersStore = 0;
    std::string textTriggersKey;
  };
  // One firing of a trigger, alive until its last step, a cancellation or a new connection.
  struct Firing {
    Json trigger;
    std::string profileId;
    std::string sessionId;
    std::vector<std::string> captures;
    TokenValues values;
    std::optional<std::uint64_t> line;
    std::uint64_t epoch = 0;
    bool battleBound = false;
    std::uint64_t battleVersion = 0;
    std::optional<std::pair<std::string, std::string>> group;  // (profile id, group)
    std::uint64_t pauseVersion = 0;
    std::size_t step = 0;
  };
  // A trigger to try, with the profile it came from.
  struct TriggerRef {
    const Json* trigger;
    const Profile* profile;
  };

  std::shared_ptr<session::GameSession> sessionById(const std::string& id) const;
  // Every trigger a session's events are tried on, in order: the active profiles' triggers,
  // leaving out paused groups.
  std::vector<TriggerRef> triggersOf(const session::GameSession& s) const;
  bool inScope(const Json& trigger, const session::GameSession& s) const;
  void onLines(session::GameSession& s, const std::vector<text::Line>& batch);
  void onChannel(session::GameSession& s, const Json& message);
  // Whether a game line is a channel message the text triggers already saw (and forgets it).
  bool shownAsChannel(const session::GameSession& s, std::string_view text);
  static constexpr double kChannelLineMs = 2000;
  static constexpr std::size_t kMaxChannelLines = 16;
  void onState(session::GameSession& s);
  // The enabled line triggers in scope for a session, with their matchers.
  std::shared_ptr<const TextTriggerSet> textTriggersOf(const session::GameSession& s);
  void tryTextTriggers(session::GameSession& s, const TextTriggerSet& triggers, std::string_view text,
                       std::optional<std::uint64_t> line);
  void run(const TriggerRef& ref, session::GameSession& s, std::vector<std::string> captures, TokenValues extras,
           std::optional<std::uint64_t> line);
  bool firingValid(const Firing& f) const;
  void runSteps(std::shared_ptr<Firing> f);
  void runStep(const std::shared_ptr<Firing>& f, session::GameSession& s, const Json& step);
  // The session a step or key binding acts through, on the game of `from`; empty for none.
  std::string actorSession(const std::string& actor, const std::string& from) const;
  void raiseBattleVersion(Watch& w);
  void raisePauseVersions(const AutomationStore& before, const AutomationStore& after);
  // Sends the commands of a list one by one, pausing the rest at a "#wait".
  void runCommandList(std::vector<std::string> commands, std::size_t from,
                      std::function<void(const std::string&)> send, std::function<bool()> valid);

  // The autopilot's state of one session.
  struct Pilot {
    std::optional<double> nextCheck;  // none: check at once
    std::string group;                // selected group; empty for ungrouped rules only
    std::string identity;             // connection, character and profiles it was chosen under
    std::uint64_t groupVersion = 0;   // raised by every change of the selection
    bool envenomPending = false;
    std::uint64_t envenomGeneration = 0;
  };
  Pilot& pilotOf(const session::GameSession& s);
  std::string pilotIdentity(const session::GameSession& s) const;
  void scheduleAutopilot();
  bool anyAuto() const;
  bool duplicated(const session::GameSession& s, const std::string& character) const;
  void fireRule(session::GameSession& s, const Json& rule, const std::string& profileId);
  bool envenomPossible(const session::GameSession& s) const;
  void envenom(const std::string& sessionId, const session::CommandQueue::Validity& valid);

  // A Lua run the views are carrying out. `cancelled` is set when it ends other than by
  // finishing; commands it queued are then dropped.
  struct LuaRun {
    std::string sessionId;
    std::string script;
    std::uint64_t epoch = 0;
    std::string character;  // lower case
    session::CommandQueue::Validity valid;
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
  };
  bool luaRunValid(const LuaRun& r) const;

  std::vector<const Profile*> profilesOf(const session::GameSession& s) const;
  // The session's own values, or null when they belong to an earlier login.
  LoginValues* loginValues(const session::GameSession& s);
  // Sends a "#<who> <text>" request to the windows it names; nothing for the asking window.
  void sendRequest(const std::string& sessionId, const std::string& who, const std::string& text);

  settings::KeyValueStore& storage_;
  Windows windows_;
  IdSource ids_;
  AutomationStore store_;
  std::map<std::string, LoginValues> loginValues_;  // by session id
  std::map<std::string, Watch> watches_;             // by session id
  std::map<std::pair<std::string, std::string>, std::uint64_t> pauseVersions_;
  double lastRateWarning_ = -1e18;
  TriggerMatchers matchers_;
  std::uint64_t storeVersion_ = 1;  // counts store changes
  TriggerMatchers::Candidates candidates_;
  std::vector<std::string> captures_;
  std::vector<std::uint32_t> positions_;
  // Tells timers that outlive the engine not to call back.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int internalSends_ = 0;
  std::map<std::uint64_t, LuaRun> luaRuns_;  // by run id
  std::uint64_t luaRunCount_ = 0;
  bool scriptOutput_ = false;  // a Lua script's command is being sent
  double lastTyping_ = 0;
  std::map<std::string, Pilot> pilots_;  // by session id
  bool autopilotTicking_ = false;
  bool duplicateWarning_ = false;
  std::optional<double> idleWarnedFor_;  // the typing time the idle warning was shown for
  double idleSince_ = 0;                 // when the idle clock started without any typing
};

}  // namespace kestrel::automation
