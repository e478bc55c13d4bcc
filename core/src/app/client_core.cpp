/*
 * Runs the client core. It owns the game sessions by id, together with the settings, main window,
 * automation, frames and map services. It routes each JSON intent from the views to the handler
 * for its operation and answers with an IntentResult. Session, request and timer callbacks reach
 * the views as events through host_.emit. Each session's listener removers are kept in its entry
 * and run when the session is removed or the core is destroyed. Callback work is deferred with 0
 * ms timers guarded by a weak pointer to alive_, and text notices are batched per session.
 */
#include "kestrel/app/client_core.h"

#include <algorithm>

#include "kestrel/app/tool_window_intents.h"
#include "kestrel/app/window_rules.h"
#include "kestrel/session/account_request.h"
#include "kestrel/session/derived_view.h"
#include "kestrel/session/reference_request.h"
#include "kestrel/settings/frame_settings.h"
#include "kestrel/settings/preferences.h"

namespace kestrel::app {

using session::GameSession;

namespace {

// A non-negative integer field, or nothing.
std::optional<std::uint64_t> countField(const Json& doc, std::string_view key) {
  // An integer counts only when it is non-negative, and a float only when it is a whole number. So
  // 3 and 3.0 give 3, while -1, 2.5, strings and a missing field give nothing.
  const Json* v = findField(doc, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    const auto n = v->get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (d >= 0 && d == static_cast<double>(static_cast<std::uint64_t>(d))) return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

std::optional<CoreConfig> CoreConfig::fromJson(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  CoreConfig config;
  config.desktop = boolField(doc, "desktop");
  // The role defaults to "main". Any role other than "main" or "pop" rejects the whole config.
  config.role = stringField(doc, "role", "main");
  if (config.role != "main" && config.role != "pop") return std::nullopt;
  if (const Json* endpoints = findField(doc, "endpoints")) {
    config.endpoints.direct = stringField(*endpoints, "direct");
    config.endpoints.development = stringField(*endpoints, "development");
  }
  return config;
}

ClientCore::ClientCore(Host& host, CoreConfig config)
    : host_(host),
      config_(std::move(config)),
      transports_(std::make_shared<session::HostTransportFactory>(host, config_.endpoints)),
      settings_(host, config_.desktop),
      mainWindow_(host, config_.desktop, config_.endpoints, settings_, *this),
      automation_(settings_.store(), automationWindows()),
      frames_(host, settings_, framesAccess()),
      map_(host, mapAccess()) {
  // Every settings change is forwarded to the views. A preference change is first applied to all
  // open sessions, and a change to any listed backed-up document also restarts the delayed backup.
  settings_.onChange([this](const std::string& document, const std::string& detail, const Json& value) {
    if (document == "preferences") {
      applyPreferences(value);
      mainWindow_.preferencesChanged();
    }
    static const std::set<std::string> kBackedUp = {"preferences", "theme", "layout", "target", "savedNames", "frames"};
    if (kBackedUp.count(document)) scheduleBackup();
    host_.emit(Json{{"type", "settingsChanged"}, {"document", document}, {"detail", detail}, {"value", value}});
  });
  watchChatAndMeters();
  // The startup offer is worked out once, here. Only a desktop main window whose storage holds no
  // automation store gets one.
  startupOffer_ = config_.desktop && config_.role == "main" && !automation::hasAutomationStore(settings_.store());
}

MapService::Access ClientCore::mapAccess() {
  MapService::Access a;
  a.windows = [this] { return mainWindow_.sessionOrder(); };
  a.focused = [this] { return mainWindow_.focusedSession(); };
  a.master = [this] { return mainWindow_.masterSession(); };
  a.session = [this](const std::string& id) { return session(id); };
  a.address = [this](const GameSession& s) { return config_.endpoints.urlFor(s.target()); };
  a.defaultAddress = config_.endpoints.direct;
  // The switch is on only when storage holds exactly the text "true"; a missing key reads as off.
  a.showHidden = [this] { return host_.storageGet("map.show-hidden-codex.v1").value_or("") == "true"; };
  a.saveRouteAlias = [this](const std::string& id, const std::string& name, const std::vector<std::string>& commands) {
    Result<std::string> saved = automation_.saveRouteAlias(id, name, commands);
    // Only a successful save is announced to the views and backed up.
    if (saved.ok) {
      emitAutomation();
      scheduleBackup();
    }
    return saved;
  };
  return a;
}

automation::AutomationEngine::Windows ClientCore::automationWindows() {
  automation::AutomationEngine::Windows w;
  w.session = [this](const std::string& id) { return session(id); };
  w.candidates = [this](const std::string& id) { return requestCandidates(id); };
  w.banner = [this](const std::string& text) { host_.emit(Json{{"type", "banner"}, {"text", text}}); };
  w.order = [this] { return sessionsInOrder(); };
  w.master = [this] { return mainWindow_.masterSession(); };
  w.focused = [this] { return mainWindow_.focusedSession(); };
  w.game = [this](const std::string& id) {
    const std::shared_ptr<GameSession> s = session(id);
    return s ? gameKey(s->target(), config_.endpoints) : std::string();
  };
  w.alertTone = [this](const std::string& kind, double volume) {
    host_.emit(Json{{"type", "alertTone"}, {"kind", kind}, {"volume", volume}});
  };
  w.alertVolume = [this] { return settings::preferenceValues(settings_.preferences()).alertVolume; };
  w.watchedBuffs = [this] {
    std::vector<std::string> names;
    const Json frames = settings::loadFrameSettings(settings_.store());
    if (const Json* buffs = findField(frames, "buffs")) {
      // Names from "everyone" come before names from "tank", a name in both lists appears twice,
      // and non-string entries are skipped.
      for (const char* list : {"everyone", "tank"}) {
        const Json* listed = findField(*buffs, list);
        if (!listed || !listed->is_array()) continue;
        for (const Json& n : *listed) {
          if (n.is_string()) names.push_back(n.get<std::string>());
        }
      }
    }
    return names;
  };
  // The timer handle is discarded, so these callbacks cannot be cancelled.
  w.after = [this](double ms, std::function<void()> callback) { (void)host_.setTimer(ms, std::move(callback)); };
  w.luaRun = [this](const Json& event) { host_.emit(event); };
  w.autopilotIdle = [this] { return settings::preferenceValues(settings_.preferences()).autopilotIdle; };
  w.autopilotChanged = [this] { emitAutomation(); };
  return w;
}

FramesService::Access ClientCore::framesAccess() {
  FramesService::Access a;
  a.order = [this] { return mainWindow_.sessionOrder(); };
  a.master = [this] { return mainWindow_.masterSession(); };
  a.focused = [this] { return mainWindow_.focusedSession(); };
  a.session = [this](const std::string& id) { return session(id); };
  a.game = [this](const std::string& id) {
    const std::shared_ptr<GameSession> s = session(id);
    return s ? gameKey(s->target(), config_.endpoints) : std::string();
  };
  a.send = [this](const std::string& id, std::vector<std::string> lines) { automation_.sendCommands(id, std::move(lines)); };
  return a;
}

void ClientCore::applyPreferences(const Json& prefs) {
  const settings::PreferenceValues values = settings::preferenceValues(prefs);
  // Each session gets the same values, derived once from the preferences.
  for (auto& [id, entry] : sessions_) applyPreferences(*entry.session, values);
}

void ClientCore::applyPreferences(GameSession& s, const settings::PreferenceValues& values) {
  s.setChannelsInMud(values.channelsInMud);
  // Well-formed by construction: the preferences are normalised.
  (void)setOptions(s, Json{{"separator", values.separator}, {"buildMode", values.buildMode}});
}

ClientCore::~ClientCore() {
  // The pending backup timer is cleared and every session's removers run, so no listener calls
  // into the core after it is destroyed.
  if (backupTimer_) host_.clearTimer(*backupTimer_);
  for (auto& [id, entry] : sessions_) {
    for (auto& remove : entry.removers) remove();
  }
}

std::shared_ptr<GameSession> ClientCore::session(const std::string& id) const {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second.session;
}

IntentResult ClientCore::intentText(std::string_view text) {
  const Json doc = parseJson(text);
  if (doc.is_discarded()) return IntentResult::failure("The intent is not valid JSON.");
  const std::string op = stringField(doc, "op");
  // Only session.gmcp and session.request re-parse the text as ordered JSON. Their payloads are
  // passed on with their key order kept.
  const char* payloadKey = op == "session.gmcp" ? "data" : op == "session.request" ? "params" : nullptr;
  if (!payloadKey) return intent(doc);
  const OrderedJson ordered = parseOrderedJson(text);
  auto payload = ordered.is_object() ? ordered.find(payloadKey) : ordered.end();
  // If the ordered parse gives no object, or the object has no payload key, the intent runs with
  // the unordered document alone.
  return payload == ordered.end() ? intent(doc) : intent(doc, &*payload);
}

IntentResult ClientCore::intent(const Json& doc, const OrderedJson* payload) {
  IntentResult result = runIntent(doc, payload);
  // Text an intent produced (echoes of sent commands) is reported before it returns,
  // so a view that acts sees its own echo without waiting for the next turn.
  if (!textNotices_.empty()) flushTextNotices();
  return result;
}

IntentResult ClientCore::runIntent(const Json& doc, const OrderedJson* payload) {
  const std::string op = stringField(doc, "op");
  if (op.empty()) return IntentResult::failure("The intent has no operation.");
  if (op == "start") return start();
  if (op == "session.create") return createSession(doc);
  // Prefixes are tried in a fixed order. toolWindowIntent sees every operation not claimed above
  // it, so any operation it handles never reaches the handlers further down.
  if (op.rfind("settings.", 0) == 0) {
    if (auto result = settings_.intent(op, doc)) return std::move(*result);
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }
  if (op.starts_with("main.")) {
    if (auto result = mainWindow_.intent(op, doc)) {
      // The map is refreshed after every handled main-window intent, but not after an unhandled
      // one.
      map_.refresh();
      return std::move(*result);
    }
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }
  if (auto result = toolWindowIntent(op, doc)) return std::move(*result);
  if (op.starts_with("automation.")) return automationIntent(op, doc);
  if (op.starts_with("lua.")) return luaIntent(op, doc);
  if (op.starts_with("backup.")) return backupIntent(op, doc);
  if (FramesService::handles(op)) {
    if (auto result = frames_.intent(op, doc)) return std::move(*result);
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }
  if (op.starts_with("chat.") || op.starts_with("meters.") || op.starts_with("gold.")) return chatMetersIntent(op, doc);
  if (MapService::handles(op)) {
    if (auto result = map_.intent(op, doc)) return std::move(*result);
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }
  if (op == "reference.fetch") return fetchReference(doc);
  if (op == "reference.cancel") return cancelReference(doc);
  if (op == "entry.submit") return submitEntry(doc);
  if (op.starts_with("history.")) return historyIntent(op, doc);
  if (isPipelineOp(op)) {
    auto it = sessions_.find(stringField(doc, "session"));
    if (it == sessions_.end()) return IntentResult::failure("There is no session \"" + stringField(doc, "session") + "\".");
    // The extra reference keeps the session alive even if the pipeline intent removes its entry.
    std::shared_ptr<GameSession> keep = it->second.session;  // alive for the whole call
    return pipelineIntent(op, it->second, doc);
  }

  static const char* const kSessionOps[] = {"session.connect", "session.disconnect", "session.remove",
                                            "session.sendInput", "session.snapshot", "session.lines",
                                            "session.request", "session.gmcp",
                                            "session.accountRequest", "session.derived"};
  // Unknown operations fail here, before the session lookup, so they report as unknown rather than
  // as a missing session.
  if (std::find(std::begin(kSessionOps), std::end(kSessionOps), op) == std::end(kSessionOps)) {
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }
  const std::string id = stringField(doc, "session");
  std::shared_ptr<GameSession> s = session(id);  // kept alive for the whole call
  if (!s) return IntentResult::failure("There is no session \"" + id + "\".");

  if (op == "session.connect") {
    s->connect();
  } else if (op == "session.disconnect") {
    s->disconnect();
  } else if (op == "session.remove") {
    mainWindow_.sessionRemoved(id);  // a window on it closes with it
    return removeSession(id);
  } else if (op == "session.sendInput") {
    const Json* line = findField(doc, "line");
    if (!line || !line->is_string()) return IntentResult::failure("The intent has no line to send.");
    s->sendInput(line->get<std::string>());
  } else if (op == "session.snapshot") {
    return IntentResult::success(*s->data());
  } else if (op == "session.lines") {
    return lines(*s, doc);
  } else if (op == "session.request") {
    return request(s, doc, payload);
  } else if (op == "session.accountRequest") {
    return accountRequest(s, doc);
  } else if (op == "session.derived") {
    return IntentResult::success(session::derivedView(*s->data(), s->now()));
  } else if (op == "session.gmcp") {
    const std::string package = stringField(doc, "package");
    if (package.empty()) return IntentResult::failure("The gmcp intent needs a package name.");
    const Json* data = findField(doc, "data");
    // The ordered payload from intentText wins, then the plain "data" field, then a null value.
    s->gmcp(package, payload ? *payload : data ? OrderedJson(*data) : OrderedJson());
  }
  return IntentResult::success();
}

IntentResult ClientCore::start() {
  // A reloaded main window must not inherit bridge connections of the last page.
  if (config_.desktop && config_.role == "main") {
    host_.invoke("net_close_all", Json::object(), [](bool, const Json&, const std::string&) {});
  }
  return IntentResult::success();
}

IntentResult ClientCore::createSession(const Json& doc) {
  const std::string id = stringField(doc, "session");
  // An empty id, an id already in use and an unknown target each fail without creating anything.
  if (id.empty()) return IntentResult::failure("The intent names no session.");
  if (sessions_.count(id)) return IntentResult::failure("The session \"" + id + "\" exists already.");
  const std::string targetName = stringField(doc, "target");
  const auto target = session::parseTarget(targetName);
  if (!target) return IntentResult::failure("Unknown game target \"" + targetName + "\".");
  addSession(id, *target);
  return IntentResult::success();
}

std::shared_ptr<GameSession> ClientCore::addSession(const std::string& id, session::Target target) {
  Entry entry;
  entry.session = GameSession::create(id, target, transports_, &host_);
  GameSession* s = entry.session.get();  // the removers go before the session does
  // Every listener on the session is registered together with a remover in the entry, and
  // removeSession runs them all.
  entry.removers.push_back(s->onData([this, s] { emitSnap(*s); }));
  // Nothing of the text itself is serialised here: the views read what they show.
  entry.removers.push_back(
      s->onLines([this, s](const std::vector<text::Line>& batch) { noteText(*s, batch.size(), false); }));
  entry.removers.push_back(s->onPartial([this, s] { noteText(*s, 0, true); }));
  entry.removers.push_back(s->onGmcp([this, s](const std::string& package, const Json* data) {
    map_.received(s->id(), package);
    host_.emit(Json{{"type", "gmcp"}, {"session", s->id()}, {"package", package}, {"data", data ? *data : Json()}});
  }));
  // Channel, combat and progress messages, each once, under their own event type.
  const auto forward = [this, s](const char* type) {
    // Each call returns a handler that tags the message with the given event type and the session
    // id.
    return [this, s, type](const Json& message) {
      host_.emit(Json{{"type", type}, {"session", s->id()}, {"message", message}});
    };
  };
  entry.removers.push_back(s->onChannel(forward("channel")));
  entry.removers.push_back(s->onCombat(forward("combat")));
  // Combat messages go both to the views and to the frames service, as two separate listeners.
  entry.removers.push_back(s->onCombat([this, s](const Json& message) { frames_.combat(s->id(), message); }));
  entry.removers.push_back(s->onProgress(forward("progress")));
  // Preferences are applied before automation attaches, so the session starts with the current
  // separator and build mode.
  applyPreferences(*s, settings::preferenceValues(settings_.preferences()));
  entry.removers.push_back(automation_.attach(*s));
  // Entries already logged stay when the session goes.
  for (auto& remove : attachChatAndMeters(*s)) entry.removers.push_back(std::move(remove));
  auto created = entry.session;
  sessions_.emplace(id, std::move(entry));
  // Before anything of the new session: a view that held an earlier session under the
  // same id (a replaced window) starts afresh.
  host_.emit(Json{{"type", "sessionCreated"}, {"session", id}});
  // The first snapshot follows sessionCreated, so the views get the new session's data at once.
  emitSnap(*s);
  return created;
}

std::shared_ptr<GameSession> ClientCore::openSession(const std::string& id, session::Target target) {
  // An id already in use gives nullptr and leaves the existing session untouched.
  if (sessions_.count(id)) return nullptr;
  return addSession(id, target);
}

void ClientCore::closeSession(const std::string& id) {
  if (sessions_.count(id)) (void)removeSession(id);  // cannot fail for a known id
}

void ClientCore::armAutoLogin(const std::string& id, std::optional<std::string> name,
                              std::optional<std::string> password) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  it->second.autoLogin.reset();  // the earlier watchers go first
  it->second.autoLogin = std::make_unique<session::AutoLogin>(it->second.session, std::move(name), std::move(password));
}

void ClientCore::disarmAutoLogin(const std::string& id) {
  if (auto it = sessions_.find(id); it != sessions_.end()) it->second.autoLogin.reset();
}

IntentResult ClientCore::removeSession(const std::string& id) {
  auto it = sessions_.find(id);
  // The id must exist, because the iterator is used unchecked. The entry is moved out and erased
  // before its removers run, so lookups made during teardown no longer find it.
  Entry entry = std::move(it->second);
  sessions_.erase(it);
  for (auto& remove : entry.removers) remove();
  entry.autoLogin.reset();
  entry.session->setCommandInterceptor(nullptr);
  histories_.erase(id);
  textNotices_.erase(id);  // a new session under the id starts its own
  // The session disconnects only after its removers have run and its interceptor is cleared, so
  // the core's listeners are already detached.
  entry.session->disconnect();
  map_.sessionRemoved(id);
  host_.emit(Json{{"type", "sessionRemoved"}, {"session", id}});  // the views may forget it
  return IntentResult::success();
}

session::RequestDone ClientCore::requestReporter(const std::shared_ptr<GameSession>& s, Json requestId,
                                                std::shared_ptr<const bool> inIntent) {
  // The raw pointer is only compared, never dereferenced. It tells this session apart from a later
  // one created under the same id.
  const std::string id = s->id();
  GameSession* raw = s.get();
  // The answer is reported only while the session is still the one under its id, and
  // never from inside the intent itself (a refusal is reported on a 0 ms timer).
  return [this, id, raw, requestId = std::move(requestId), inIntent](bool ok, const Json& data,
                                                                     const std::string& error) {
    Json event{{"type", "requestDone"}, {"session", id}, {"requestId", requestId}, {"ok", ok}};
    if (ok) {
      event["data"] = data;
    } else {
      event["error"] = error;
    }
    auto report = [this, alive = std::weak_ptr<int>(alive_), id, raw, event] {
      if (alive.expired()) return;  // the core is gone
      auto it = sessions_.find(id);
      if (it != sessions_.end() && it->second.session.get() == raw) host_.emit(event);
    };
    // An answer that arrives while the request call is still running is deferred to a 0 ms timer;
    // later answers are reported at once.
    if (*inIntent) {
      host_.setTimer(0, report);
    } else {
      report();
    }
  };
}

IntentResult ClientCore::request(const std::shared_ptr<GameSession>& s, const Json& doc, const OrderedJson* ordered) {
  const std::string method = stringField(doc, "method");
  if (method.empty()) return IntentResult::failure("The request intent needs a method.");
  const Json* params = findField(doc, "params");
  if (params && !params->is_object()) return IntentResult::failure("The request params must be an object.");
  auto inIntent = std::make_shared<bool>(true);
  // Ordered params from intentText win over the parsed ones, and missing params send an empty
  // object. A missing requestId is reported as null.
  s->request(method, ordered ? *ordered : params ? OrderedJson(*params) : OrderedJson::object(), std::nullopt,
             requestReporter(s, doc.contains("requestId") ? doc["requestId"] : Json(), inIntent));
  *inIntent = false;
  return IntentResult::success();
}

IntentResult ClientCore::accountRequest(const std::shared_ptr<GameSession>& s, const Json& doc) {
  const std::string method = stringField(doc, "method");
  const std::string reply = stringField(doc, "reply");
  if (method.empty() || reply.empty()) {
    return IntentResult::failure("The account request intent needs a method and a reply package.");
  }
  const Json* params = findField(doc, "params");
  if (params && !params->is_object()) return IntentResult::failure("The request params must be an object.");
  auto inIntent = std::make_shared<bool>(true);
  // Answers are reported the same way as for request, through session::accountRequest with the
  // reply package.
  session::accountRequest(s, method, reply, params ? *params : Json::object(),
                          requestReporter(s, doc.contains("requestId") ? doc["requestId"] : Json(), inIntent));
  *inIntent = false;
  return IntentResult::success();
}

IntentResult ClientCore::fetchReference(const Json& doc) {
  const std::string requestId = stringField(doc, "requestId");
  if (requestId.empty()) return IntentResult::failure("The reference intent needs a request id.");
  // A request id can run only once at a time. Its entry is freed when its answer is reported.
  if (references_.count(requestId)) return IntentResult::failure("The reference request \"" + requestId + "\" is running already.");
  // The endpoint of the named session's game; the live game's when there is none.
  std::string url = config_.endpoints.direct;
  if (auto s = session(stringField(doc, "session"))) {
    // Only a development session switches to the development endpoint. An unknown or missing
    // session uses the direct one.
    if (s->target() == session::Target::Development) url = config_.endpoints.development;
  }
  auto signal = std::make_shared<session::CancelSignal>();
  references_[requestId] = signal;
  auto inIntent = std::make_shared<bool>(true);
  session::fetchReference(
      host_, url, stringField(doc, "file"), signal,
      [this, alive = std::weak_ptr<int>(alive_), requestId, signal, inIntent](const session::ReferenceResult& result) {
        Json event{{"type", "referenceDone"}, {"requestId", requestId}, {"ok", result.ok}};
        if (result.ok) {
          event["content"] = result.content;
        } else {
          event["error"] = result.error;
          event["canceled"] = result.canceled;
        }
        auto report = [this, alive, requestId, signal, event] {
          if (alive.expired()) return;
          auto it = references_.find(requestId);
          // The entry is erased only if it still holds this request's signal.
          if (it != references_.end() && it->second == signal) references_.erase(it);
          host_.emit(event);
        };
        if (*inIntent) {
          host_.setTimer(0, report);
        } else {
          report();
        }
      });
  *inIntent = false;
  return IntentResult::success();
}

IntentResult ClientCore::cancelReference(const Json& doc) {
  auto it = references_.find(stringField(doc, "requestId"));
  // An unknown request id is ignored, and the intent still succeeds.
  if (it != references_.end()) it->second->cancel();
  return IntentResult::success();
}

IntentResult ClientCore::lines(const GameSession& s, const Json& doc) const {
  const bool tail = boolField(doc, "tail");
  const auto from = countField(doc, "from");
  const auto count = countField(doc, "count");
  // Either "from" or "tail" is required, and "count" is always required.
  if ((!from && !tail) || !count) return IntentResult::failure("The lines intent needs a start line and a count.");
  const std::uint64_t lineEnd = s.lineEnd();
  // The newest `count` lines with `tail`, else from `from` on (never before the oldest held).
  const std::uint64_t start = tail ? (lineEnd > *count ? lineEnd - *count : 0) : *from;
  // Worked example with lineEnd 100 and dropped 40. Tail with count 10 gives start 90, first 90
  // and end 100. From 10 with count 5 is clamped to first 40, end 45. A "from" beyond lineEnd
  // gives first 100 and no lines.
  const std::uint64_t first = std::clamp(start, s.dropped(), lineEnd);
  const std::uint64_t end = std::min(lineEnd, first + std::min(*count, lineEnd));
  // "end" reports lineEnd rather than the last line returned, so views know how far the log
  // reaches.
  Json answer{{"first", first}, {"end", lineEnd}, {"dropped", s.dropped()}};
  if (boolField(doc, "textOnly")) {
    Json texts = Json::array();
    for (std::uint64_t n = first; n < end; ++n) texts.push_back(s.lines().lineAt(n).text);
    answer["texts"] = std::move(texts);
  } else {
    Json records = Json::array();
    for (std::uint64_t n = first; n < end; ++n) records.push_back(text::toJson(s.lines().lineAt(n)));
    answer["lines"] = std::move(records);
  }
  if (boolField(doc, "withPartial")) {
    auto partial = s.partial();
    // With withPartial the unfinished line is included, or null when there is none.
    answer["partial"] = partial ? text::toJson(*partial) : Json(nullptr);
  }
  return IntentResult::success(std::move(answer));
}

void ClientCore::noteText(const GameSession& s, std::size_t added, bool partialChanged) {
  // Counts from several batches add up per session until the flush, and a partial change stays
  // noted once seen.
  TextNotice& notice = textNotices_[s.id()];
  notice.added += added;
  notice.partial = notice.partial || partialChanged;
  // Only one 0 ms timer is pending at a time. If intent() flushes first, the timer later finds
  // nothing to report.
  if (textNoticeTimer_) return;
  textNoticeTimer_ = true;
  host_.setTimer(0, [this, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) flushTextNotices();
  });
}

void ClientCore::flushTextNotices() {
  textNoticeTimer_ = false;
  std::map<std::string, TextNotice> notices;
  // Swapping first means notices raised while emitting start a fresh batch instead of changing the
  // map being iterated.
  notices.swap(textNotices_);
  for (const auto& [id, notice] : notices) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) continue;  // gone meanwhile
    const GameSession& s = *it->second.session;
    host_.emit(Json{{"type", "text"},
                    {"session", id},
                    {"end", s.lineEnd()},
                    {"dropped", s.dropped()},
                    {"added", notice.added},
                    {"partial", notice.partial}});
  }
}

void ClientCore::emitSnap(const GameSession& s) {
  host_.emit(Json{{"type", "snap"},
                  {"session", s.id()},
                  {"data", *s.data()},
                  {"derived", session::derivedView(*s.data(), s.now())}});
  // Each snapshot also tells the frames service and the map that the session changed.
  frames_.sessionChanged();
  map_.sessionChanged(s.id());
}

}  // namespace kestrel::app
