// Lua scripts in the automation engine. The core cannot run Lua itself: it asks the views
// with a "luaRun" event, and they report what the run does with the lua.send, lua.echo and
// lua.ended intents. A run belongs to its character: what it sends or shows counts only
// while the session keeps the connection and the character it started with, and while the
// caller (a trigger's firing) still wants it.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "kestrel/automation/alias_expander.h"
#include "kestrel/automation/automation_engine.h"
#include "text_scan.h"

namespace kestrel::automation {
namespace {

bool connected(const session::GameSession& s) { return s.state() == "connected"; }

// A token value that reads as a number reaches the script as a number.
Json valueOf(const std::string& text) {
  if (text.empty() || scan::trim(text).size() != text.size()) return text;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str() + text.size() && std::isfinite(number)) return number;
  return text;
}

// name, hp, maxhp, mana, maxmana of the character (0 without vitals).
Json characterValues(const Json& snapshot, const std::string& name) {
  Json values{{"name", name}};
  const Json* vitals = findField(snapshot, "vitals");
  for (const char* field : {"hp", "maxhp", "mana", "maxmana"}) {
    const auto n = vitals ? finiteNumberField(*vitals, field) : std::nullopt;
    values[field] = n ? *n : 0.0;
  }
  return values;
}

}  // namespace

bool AutomationEngine::luaRunValid(const LuaRun& r) const {
  const std::shared_ptr<session::GameSession> s = sessionById(r.sessionId);
  if (!s || !connected(*s) || s->generation() != r.epoch) return false;
  const std::optional<Character> c = characterOf(*s);
  return c && scan::toLower(c->name) == r.character && (!r.valid || r.valid());
}

void AutomationEngine::runLua(const std::string& sessionId, const std::string& code, const std::string& scriptName,
                              std::vector<std::string> matches, const std::string& args, std::optional<Json> values,
                              session::CommandQueue::Validity valid) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  const std::optional<Character> c = s && connected(*s) ? characterOf(*s) : std::nullopt;
  if (!c || scan::trim(code).empty() || !windows_.luaRun) return;

  const std::uint64_t id = ++luaRunCount_;
  luaRuns_[id] = LuaRun{sessionId, scriptName, s->generation(), scan::toLower(c->name), std::move(valid)};
  Json shown = Json::object();
  if (values && values->is_object()) {
    for (const auto& [key, value] : values->items()) shown[key] = value.is_string() ? valueOf(value.get<std::string>()) : value;
  } else {
    const session::Snapshot data = s->data();
    shown = characterValues(data ? *data : Json::object(), c->name);
  }
  windows_.luaRun(Json{{"type", "luaRun"},
                       {"run", id},
                       {"script", scriptName},
                       {"code", code},
                       {"matches", std::move(matches)},
                       {"name", c->name},
                       {"values", std::move(shown)},
                       {"args", args}});
}

void AutomationEngine::runNamedScript(const std::string& sessionId, const std::string& name, const std::string& args,
                                      std::vector<std::string> matches, std::optional<Json> values,
                                      session::CommandQueue::Validity valid) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  const std::optional<Character> c = s && connected(*s) ? characterOf(*s) : std::nullopt;
  if (!c) return;
  const auto banner = [this](const std::string& text) {
    if (windows_.banner) windows_.banner(text);
  };
  if (scan::trim(name).empty()) {
    banner(std::string(kNoScriptName));
    return;
  }
  // Everyone's first: a script of the character's own profile replaces one of the same name.
  const std::string wanted = scan::toLower(name);
  const Script* found = nullptr;
  for (const Profile* p : profilesOf(*s)) {
    for (const Script& script : p->scripts) {
      if (scan::toLower(script.name) == wanted) found = &script;
    }
  }
  if (!found) {
    banner("No Lua script \u201c" + name + "\u201d for " + c->name + ".");
    return;
  }
  // The store may change while the run starts; keep what is needed.
  const std::string code = found->code;
  const std::string scriptName = found->name;
  runLua(sessionId, code, scriptName, std::move(matches), args, std::move(values), std::move(valid));
}

void AutomationEngine::luaSend(std::uint64_t run, const std::string& command) {
  const auto it = luaRuns_.find(run);
  if (it == luaRuns_.end() || !luaRunValid(it->second)) return;
  const std::string sessionId = it->second.sessionId;
  const std::string note = "Lua: " + it->second.script;
  session::CommandQueue::Validity valid = [this, alive = std::weak_ptr<bool>(alive_), run = it->second] {
    return alive.lock() && !*run.cancelled && luaRunValid(run);
  };
  const bool before = scriptOutput_;
  scriptOutput_ = true;
  sendCapped(sessionId, command, note, std::move(valid));
  scriptOutput_ = before;
}

void AutomationEngine::luaEcho(std::uint64_t run, const std::string& text) {
  const auto it = luaRuns_.find(run);
  if (it == luaRuns_.end() || !luaRunValid(it->second) || !windows_.banner) return;
  windows_.banner(text);
}

void AutomationEngine::luaEnded(std::uint64_t run, const std::string& status, const std::string& message) {
  const auto it = luaRuns_.find(run);
  if (it == luaRuns_.end()) return;
  const LuaRun ended = std::move(it->second);
  luaRuns_.erase(it);
  if (status != "finished") {
    *ended.cancelled = true;
    // Commands of the run still waiting in the queue are dropped.
    if (const std::shared_ptr<session::GameSession> s = sessionById(ended.sessionId)) s->resumeIfCommandInvalid();
  }
  if (status != "stopped" && !message.empty() && windows_.banner) {
    windows_.banner("Lua " + (ended.script.empty() ? std::string("script") : ended.script) + ": " + message);
  }
}

}  // namespace kestrel::automation
