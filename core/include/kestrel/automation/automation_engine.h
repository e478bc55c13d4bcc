// The player's automation at work in the game sessions: holds the automation store,
// expands what a session sends (client aliases, requests to the player's other
// character windows) and takes the client's own "#" commands off the queue. One engine
// serves every session of the main window; it sees the sessions only through the
// `Windows` it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/automation/profile_store.h"
#include "kestrel/automation/variables.h"
#include "kestrel/automation/window_matching.h"
#include "kestrel/base/result.h"
#include "kestrel/session/command_queue.h"
#include "kestrel/session/game_session.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::automation {

inline constexpr std::string_view kNoScriptName = "Use #script <name> [arguments]. Find scripts in Profiles.";
inline constexpr std::string_view kScriptsNotYet = "Lua scripts cannot run in this version of the client yet.";
inline constexpr std::string_view kAutogroupNotYet = "Autopilot groups cannot be chosen in this version of the client yet.";
inline constexpr std::size_t kMaxSessionVariable = 2048;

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
  };

  AutomationEngine(settings::KeyValueStore& storage, Windows windows, IdSource ids = systemIdSource());

  const AutomationStore& store() const { return store_; }
  const IdSource& ids() const { return ids_; }
  // Makes `next` the store in force and saves it; false when the write failed (the new
  // store stays in force for this session either way).
  bool replace(AutomationStore next);

  // Installs the expander and client-command hooks on a session.
  void attach(session::GameSession& s);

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

 private:
  struct LoginValues {
    std::uint64_t generation = 0;
    std::string character;
    std::map<std::string, std::string> values;
  };

  std::shared_ptr<session::GameSession> sessionById(const std::string& id) const;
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
  int internalSends_ = 0;
  double lastTyping_ = 0;
};

}  // namespace kestrel::automation
