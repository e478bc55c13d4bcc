/*
 * Runs the automation for game sessions. It holds the automation store read from settings storage,
 * and whenever the store is replaced it recompiles matchers and reschedules the autopilot. It
 * turns each command a session sends into the commands that really go out. expand handles client
 * commands, turns "#<who> text" into requests answered by the matching windows' profiles, and
 * expands aliases of the character's active profiles. Commands the engine sends itself go through
 * sendAs, which raises internalSends_ so re-entrant expansion treats them as internal. Per-login
 * variables live in loginValues_ and are dropped when the login changes.
 */
#include "kestrel/automation/automation_engine.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "kestrel/automation/alias_expander.h"
#include "text_scan.h"

namespace kestrel::automation {
namespace {

std::string lower(std::string_view text) { return scan::toLower(text); }
std::string trimmed(std::string_view text) { return std::string(scan::trim(text)); }

// Callers rule these out before "#<who> text" parsing, since "#wait 5" would otherwise read as a
// request to a window "wait".
bool isClientCommand(std::string_view command) {
  return parseWait(command) || parseScriptCommand(command) || parseAutogroupCommand(command);
}

// A profile's alias list and paused alias groups in the shape the alias expander reads.
struct ProfileAliasDoc {
  const Json* aliases;
  Json paused;
};

ProfileAliasDoc aliasDocOf(const Profile& p) {
  Json paused = Json::array();
  if (p.pausedGroups) {
    for (const std::string& g : p.pausedGroups->aliases) paused.push_back(g);
  }
  return ProfileAliasDoc{&p.aliases, std::move(paused)};
}

}  // namespace

std::optional<Character> characterOf(const session::GameSession& s) {
  if (!s.loggedIn()) return std::nullopt;
  const session::Snapshot data = s.data();
  const Json* status = data ? findField(*data, "status") : nullptr;
  if (!status) return std::nullopt;
  return Character{stringField(*status, "name"), stringField(*status, "class")};
}

AutomationEngine::AutomationEngine(settings::KeyValueStore& storage, Windows windows, IdSource ids)
    : storage_(storage), windows_(std::move(windows)), ids_(std::move(ids)), store_(loadAutomationStore(storage_, ids_)) {
  matchers_.compile(store_);
  scheduleAutopilot();
}

// Lets anything holding the same alive_ flag see that the engine is gone.
AutomationEngine::~AutomationEngine() { *alive_ = false; }

bool AutomationEngine::replace(AutomationStore next) {
  raisePauseVersions(store_, next);
  store_ = std::move(next);
  ++storeVersion_;
  matchers_.compile(store_);
  scheduleAutopilot();
  // The new store is in use even when saving fails, and only the return value reports it.
  return saveAutomationStore(storage_, store_);
}

std::shared_ptr<session::GameSession> AutomationEngine::sessionById(const std::string& id) const {
  return windows_.session ? windows_.session(id) : nullptr;
}

std::vector<const Profile*> AutomationEngine::profilesOf(const session::GameSession& s) const {
  const std::optional<Character> c = characterOf(s);
  if (!c) return {};
  return activeProfiles(store_, c->name, c->className);
}

std::vector<std::string> AutomationEngine::expand(const std::string& sessionId, const std::string& command) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  if (!s) return {command};
  // A call made while sendAs is sending is internal: it neither counts as typing nor starts window
  // requests.
  const bool internal = internalSends_ > 0;
  if (!internal) lastTyping_ = s->now();

  // A Lua script's own commands cannot start scripts.
  if (parseScriptCommand(command)) return scriptOutput_ ? std::vector<std::string>{} : std::vector<std::string>{command};
  // Autogroup commands pass through unexpanded, and handleClientCommand acts on them.
  if (parseAutogroupCommand(command)) return {command};
  // Only typed text becomes a window request, and then nothing is sent from this window.
  if (!internal && !isClientCommand(trimmed(command))) {
    if (auto who = parseWhoCommand(command)) {
      sendRequest(sessionId, who->who, who->text);
      return {};
    }
  }

  // Aliases of the active profiles, the own profile's first.
  const std::vector<const Profile*> active = profilesOf(*s);
  std::vector<ProfileAliasDoc> docs;
  docs.reserve(active.size());
  // Active profiles end with the character's own profile, so reversing puts its aliases first and
  // lets them shadow Everyone's.
  for (auto it = active.rbegin(); it != active.rend(); ++it) docs.push_back(aliasDocOf(**it));
  std::vector<ProfileAliases> lists;
  // docs is complete before any pointer into it is taken, so the pointers stay valid while lists
  // is used.
  for (const ProfileAliasDoc& d : docs) lists.push_back(ProfileAliases{d.aliases, &d.paused});
  const std::vector<AliasRef> aliases = collectAliases(lists);

  const VariableReader reader = [this, &sessionId](std::string_view name) { return readVariable(sessionId, name); };
  const ExpansionReport report = [this](const std::string& message) {
    if (windows_.banner) windows_.banner(message);
  };
  std::vector<std::string> kept;
  for (std::string& result : expandAliases(aliases, command, reader, report)) {
    if (scriptOutput_ && parseScriptCommand(result)) continue;
    if (!internal && !isClientCommand(trimmed(result))) {
      if (auto who = parseWhoCommand(result)) {
        sendRequest(sessionId, who->who, who->text);
        continue;
      }
    }
    kept.push_back(std::move(result));
  }
  return kept;
}

void AutomationEngine::sendRequest(const std::string& sessionId, const std::string& who, const std::string& text) {
  const std::shared_ptr<session::GameSession> asker = sessionById(sessionId);
  const std::optional<Character> askerCharacter = asker ? characterOf(*asker) : std::nullopt;
  const std::vector<WindowDescriptor> candidates = windows_.candidates ? windows_.candidates(sessionId) : std::vector<WindowDescriptor>{};
  const std::vector<WindowDescriptor> matched = matchWindows(who, candidates);
  if (matched.empty()) {
    if (windows_.banner) windows_.banner("No window matches #" + who + ".");
    return;
  }
  for (const WindowDescriptor& w : matched) {
    const std::shared_ptr<session::GameSession> target = sessionById(w.sessionId);
    if (!target) continue;
    // Everyone's requests first, then the window's own profile's.
    std::vector<const Json*> requestLists;
    for (const Profile* p : profilesOf(*target)) requestLists.push_back(&p->requests);
    const std::string command = expandRequest(text, requestLists, askerCharacter ? askerCharacter->name : std::string());
    // Replies go out through sendAs, so they are internal and cannot fan out again. A request that
    // expands to nothing sends nothing.
    if (!command.empty()) sendAs(w.sessionId, command);
  }
}

bool AutomationEngine::handleClientCommand(const std::string& sessionId, const std::string& command,
                                           const session::CommandQueue::Validity& valid) {
  const std::string text = trimmed(command);
  const std::optional<ScriptCommand> script = parseScriptCommand(text);
  const std::optional<AutogroupCommand> autogroup = script ? std::nullopt : parseAutogroupCommand(text);
  // false tells the caller this is no command for the engine.
  if (!script && !autogroup) return false;
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  if (!s || !s->loggedIn()) return false;
  // A command that is no longer valid is consumed without running.
  if (valid && !valid()) return true;

  const auto banner = [this](const std::string& message) {
    if (windows_.banner) windows_.banner(message);
  };
  const std::string who = script ? script->who : autogroup->who;
  std::vector<std::string> targets;
  // No who means this window. Otherwise every window the who matches is used, and a who matching
  // none is reported but still consumed.
  if (who.empty()) {
    targets.push_back(sessionId);
  } else {
    const auto candidates = windows_.candidates ? windows_.candidates(sessionId) : std::vector<WindowDescriptor>{};
    for (const WindowDescriptor& w : matchWindows(who, candidates)) targets.push_back(w.sessionId);
    if (targets.empty()) {
      banner("No window matches #" + who + ".");
      return true;
    }
  }
  for (const std::string& id : targets) {
    const std::shared_ptr<session::GameSession> target = sessionById(id);
    if (!target) continue;
    if (autogroup) {
      changeAutopilotGroup(id, autogroup->group);
      continue;
    }
    runNamedScript(id, script->name, script->arguments, {}, std::nullopt, valid);
  }
  return true;
}

void AutomationEngine::sendAs(const std::string& sessionId, const std::string& command, std::optional<std::string> note,
                              session::CommandQueue::Validity valid) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  if (!s) return;
  // The counter brackets the send, so any expand call made while send runs sees the command as
  // internal. Nested sends stack.
  ++internalSends_;
  s->send(command, std::move(note), session::Typed::No, std::move(valid));
  --internalSends_;
}

AutomationEngine::LoginValues* AutomationEngine::loginValues(const session::GameSession& s) {
  const std::optional<Character> c = characterOf(s);
  auto it = loginValues_.find(s.id());
  // Values belong to a connected login. Once the character is gone or the state is not
  // "connected", they are erased and nothing is returned.
  if (!c || s.state() != "connected") {
    // Logged out or disconnected: the login's values end with it.
    if (it != loginValues_.end()) loginValues_.erase(it);
    return nullptr;
  }
  // A new generation or a different character starts an empty set, so values never carry across
  // logins.
  if (it == loginValues_.end() || it->second.generation != s.generation() || it->second.character != lower(c->name)) {
    LoginValues fresh{s.generation(), lower(c->name), {}};
    it = loginValues_.insert_or_assign(s.id(), std::move(fresh)).first;
  }
  return &it->second;
}

void AutomationEngine::setSessionVariable(const std::string& sessionId, const std::string& name, std::string value) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  if (!s) return;
  LoginValues* values = loginValues(*s);
  if (!values) return;
  // Values are cut to kMaxSessionVariable bytes. Names are stored lower-cased, so lookups ignore
  // case.
  if (value.size() > kMaxSessionVariable) value.resize(kMaxSessionVariable);
  values->values[lower(name)] = std::move(value);
}

std::optional<std::string> AutomationEngine::readVariable(const std::string& sessionId, std::string_view lowerName) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  if (!s) return std::nullopt;
  constexpr std::string_view kVar = "var.";
  // Names without the "var." prefix read live values from the session's snapshot.
  if (!lowerName.starts_with(kVar)) {
    const session::Snapshot data = s->data();
    return data ? liveVariable(*data, lowerName) : std::nullopt;
  }
  const std::string name = lower(lowerName.substr(kVar.size()));
  if (LoginValues* own = loginValues(*s)) {
    if (auto it = own->values.find(name); it != own->values.end()) return it->second;
  }
  // Starting values: the own profile's before Everyone's.
  const std::vector<const Profile*> active = profilesOf(*s);
  // Reversed so the own profile's starting value is found before Everyone's. The first
  // case-insensitive match wins.
  for (auto p = active.rbegin(); p != active.rend(); ++p) {
    for (const Variable& v : (*p)->variables) {
      if (lower(v.name) == name) return v.value;
    }
  }
  return std::nullopt;
}

Result<std::string> AutomationEngine::saveRouteAlias(const std::string& sessionId, const std::string& name,
                                                     const std::vector<std::string>& commands) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  const std::optional<Character> c = s ? characterOf(*s) : std::nullopt;
  if (!c) return Result<std::string>::failure("Log a character in before saving a route.");
  const std::string word = trimmed(name);
  // The word must be 1 to 63 characters, each a letter or digit as std::isalnum sees it, '_' or
  // '-'. The cast keeps std::isalnum defined for bytes above 127.
  const bool nameOk = !word.empty() && word.size() <= 63 && std::all_of(word.begin(), word.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-';
  });
  if (!nameOk) return Result<std::string>::failure("Use 1\u201363 letters, numbers, underscores or hyphens for the alias name.");
  if (commands.empty()) return Result<std::string>::failure("Choose a destination first.");

  const std::vector<const Profile*> active = activeProfiles(store_, c->name, c->className);
  // A word any active profile already uses, ignoring case, is refused.
  for (const Profile* p : active) {
    if (!p->aliases.is_array()) continue;
    for (const Json& alias : p->aliases) {
      if (alias.is_object() && lower(stringField(alias, "word")) == lower(word)) {
        return Result<std::string>::failure("The alias \"" + word +
                                            "\" already exists in an active profile. Choose a different name.");
      }
    }
  }
  if (active.empty()) return Result<std::string>::failure("No active profile is available to save this alias.");

  AutomationStore next = store_;
  // The alias goes into the last active profile, the character's own, on a copy of the store.
  Profile* target = findProfile(next, active.back()->id);
  if (!target) return Result<std::string>::failure("No active profile is available to save this alias.");
  std::string joined;
  // The commands are joined with ';', which splitCommandList splits again at expansion, so {"n",
  // "e"} becomes "n;e".
  for (const std::string& command : commands) joined += (joined.empty() ? "" : ";") + command;
  if (!target->aliases.is_array()) target->aliases = Json::array();
  target->aliases.push_back(Json{{"id", newEditorItemId(ids_)}, {"word", word}, {"expansion", joined}});
  // Unlike other edits, a route alias that could not be written is not kept.
  if (!saveAutomationStore(storage_, next)) {
    return Result<std::string>::failure("Could not save the alias. Client storage is unavailable.");
  }
  const std::string profileName = target->name;
  // The name is read before the move, since target points into next.
  store_ = std::move(next);
  return Result<std::string>::success(profileName);
}

}  // namespace kestrel::automation
