/*
 * Keeps the list of character windows, at most kMaxWindows, each tied to a game session opened
 * through SessionOwner, and tracks which window is master and which has the focus. The main.*
 * intents add, replace, close, reconnect and focus windows, and manage saved names and their
 * passwords. Passwords go through the host's credential_get, credential_set and credential_delete
 * calls, whose callbacks check alive_ before touching this object. Session data changes reach
 * sessionChanged through the watch installed on each window. publish emits the "windows" state
 * only when it differs from the last one sent, and is held off while holdPublish_ is nonzero.
 */
#include "kestrel/app/main_window.h"

#include <algorithm>
#include <iterator>

#include "kestrel/settings/client_settings.h"
#include "kestrel/settings/preferences.h"

namespace kestrel::app {

using session::GameSession;
using session::Target;

namespace {

// Messages the player sees, as banners or in the save dialog.
constexpr const char* kPasswordUnreadable = "The password store could not be read. Enter the password yourself.";
// Appended to the character name for the banner shown after forgetting it.
constexpr const char* kForgotten = " was removed from saved characters and this computer's stored passwords.";
constexpr const char* kForgetFailed = "Could not remove the stored password. The saved character was left unchanged.";
constexpr const char* kPasswordSaved =
    "Name saved. Password kept in this computer's credential store, not in settings backups.";
constexpr const char* kPasswordNotSaved = "Could not save the password. You can save the name alone instead.";
constexpr const char* kInvalidName = "Invalid character name.";

// forget deletes the stored password under each of these three targets.
constexpr Target kAllTargets[] = {Target::Direct, Target::Development, Target::Telnet};

// A field that may be absent, null or a text (an empty text counts as absent); false
// when it holds anything else.
bool optionalText(const Json& doc, std::string_view key, std::optional<std::string>& out) {
  // Cleared first, so an absent field or a failure leaves out empty rather than holding the
  // caller's earlier value.
  out.reset();
  const Json* v = findField(doc, key);
  // Absent or null is accepted. {"password": 5} fails, while {"password": ""} passes with out left
  // empty.
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  if (!v->get_ref<const std::string&>().empty()) out = v->get<std::string>();
  return true;
}

// Checks the type only; the value itself is read later with boolField.
bool optionalFlag(const Json& doc, std::string_view key) {
  const Json* v = findField(doc, key);
  return !v || v->is_null() || v->is_boolean();
}

// The answer of "credential_get": the password, or nothing when none is stored.
std::optional<std::string> storedPassword(const Json& result) {
  // An empty text also counts as no stored password.
  if (!result.is_string() || result.get_ref<const std::string&>().empty()) return std::nullopt;
  return result.get<std::string>();
}

Json optionalJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

IntentResult noWindow(const std::string& id) {
  return IntentResult::failure("There is no character window \"" + id + "\".");
}

}  // namespace

MainWindow::MainWindow(Host& host, bool desktop, session::Endpoints endpoints, SettingsService& settings,
                       SessionOwner& sessions)
    : host_(host), desktop_(desktop), endpoints_(std::move(endpoints)), settings_(settings), sessions_(sessions) {
  // With room for kMaxWindows reserved and the list capped at that size, push_back does not
  // reallocate.
  windows_.reserve(kMaxWindows);
  readPreferences();
}

// Unhooks every session watch, so data callbacks stop calling into this object.
MainWindow::~MainWindow() {
  for (Window& w : windows_) {
    if (w.stopWatching) w.stopWatching();
  }
}

// nullopt means the op is not one of these. main.typeAs is handled the same way as main.focus.
std::optional<IntentResult> MainWindow::intent(const std::string& op, const Json& doc) {
  if (op == "main.add") return add(doc);
  if (op == "main.chooseName") return chooseName(doc);
  if (op == "main.chooserMarks") return chooserMarks(doc);
  if (op == "main.forget") return forget(doc);
  if (op == "main.saveName") return saveName(doc);
  if (op == "main.savePassword") return savePassword(doc);
  if (op == "main.reconnect") return reconnect(doc);
  if (op == "main.close") return close(doc);
  if (op == "main.focus" || op == "main.typeAs") return focus(doc);
  if (op == "main.focusPlace") return focusPlace(doc);
  if (op == "main.makeMaster") return makeMaster(doc);
  if (op == "main.state") return IntentResult::success(state());
  return std::nullopt;
}

// ---- the window list ----

IntentResult MainWindow::add(const Json& doc) {
  AddRequest request;
  // All four fields are type-checked before any of them is used.
  if (!optionalText(doc, "loginName", request.loginName) || !optionalText(doc, "password", request.password) ||
      !optionalText(doc, "replace", request.replace) || !optionalFlag(doc, "offerSave")) {
    return IntentResult::failure("The add intent takes texts for loginName, password and replace and a flag for offerSave.");
  }
  if (request.replace && !find(*request.replace)) return noWindow(*request.replace);
  request.offerSave = boolField(doc, "offerSave");
  // savedName records whether the login name is already saved. It later becomes the save offer's
  // passwordKnown flag.
  request.savedName = request.loginName && hasSavedName(settings::loadSavedNames(settings_.store()), *request.loginName);
  const auto id = addOrReplace(std::move(request));
  return IntentResult::success(id ? Json{{"id", *id}} : Json(nullptr));
}

std::optional<std::string> MainWindow::addOrReplace(AddRequest request) {
  Window* old = request.replace ? find(*request.replace) : nullptr;
  // A new window beyond the limit gives nullopt. A replacement is allowed because it reuses the
  // old slot.
  if (!old && windows_.size() >= kMaxWindows) return std::nullopt;
  // A replacement keeps its window's target. A new window uses the request's target, or else the
  // stored current target.
  const Target target = old ? old->target : request.target.value_or(currentTarget());

  std::string id;
  // The old window's watch and auto-login are removed and its session is closed before a new
  // session opens under the same id.
  if (old) {
    id = old->id;
    detach(*old);
    sessions_.closeSession(id);
  } else {
    // Skips ids still held by a session or a window; if "s2" is in use, nextId_ moves on to "s3".
    do {
      id = "s" + std::to_string(nextId_++);
    } while (sessions_.hasSession(id) || find(id));
  }
  auto s = sessions_.openSession(id, target);
  if (!s) return std::nullopt;  // cannot happen: the id was free

  // Holding publish keeps half-built states, such as a window pushed but not yet focused, from
  // being emitted.
  ++holdPublish_;  // one "windows" event for the whole operation
  Window fresh;
  fresh.id = id;
  fresh.target = target;
  fresh.session = s;
  fresh.loginName = request.loginName;
  fresh.offerSave = request.offerSave;
  fresh.savedNameOpened = request.savedName;
  // Auto-login is armed before connect, so it is in place when the session starts.
  sessions_.armAutoLogin(id, request.loginName, std::move(request.password));
  if (old) {
    *old = std::move(fresh);  // same place in the list
  } else {
    windows_.push_back(std::move(fresh));
  }
  // Looked up again so the watch handle is stored on the window in the list, not on the moved-from
  // local.
  watch(*find(id));
  s->connect();
  // The first window becomes master, and every new or replaced window takes the focus.
  if (!master_) master_ = id;
  focus_ = id;
  --holdPublish_;
  // The hold is released first, so sessionChanged may publish. The following publish sends nothing
  // if the state is unchanged.
  sessionChanged(id);
  publish();
  return id;
}

void MainWindow::detach(Window& window) {
  if (window.stopWatching) {
    // The handle is moved out and cleared before it is called, so a second detach does nothing.
    auto stop = std::move(window.stopWatching);
    window.stopWatching = nullptr;
    stop();
  }
  sessions_.disarmAutoLogin(window.id);
}

void MainWindow::watch(Window& window) {
  const std::string id = window.id;
  // Captures the id rather than a Window pointer, because list elements move when other windows
  // are erased.
  window.stopWatching = window.session->onData([this, id] { sessionChanged(id); });
}

void MainWindow::sessionChanged(const std::string& id) {
  Window* w = find(id);
  if (!w || !w->session) return;
  const bool loggedIn = w->session->loggedIn();
  const auto name = characterName(*w->session->data());
  const std::string state = w->session->state();
  // In linked play a follower that logs in hands the keyboard back to the master.
  if (loggedIn && !w->loggedIn && linkedPlay_ && focus_ == id && master_ && *master_ != id) focus_ = master_;
  // Compares against the last seen values, so repeated updates with the same login, name and state
  // publish nothing.
  const bool changed = loggedIn != w->loggedIn || name != w->seenName || state != w->seenState;
  w->loggedIn = loggedIn;
  w->seenName = name;
  w->seenState = state;
  if (changed) publish();

  // The save offer fires once, on the first update that carries a character name; offerSave is
  // cleared before the event.
  if (w->offerSave && name) {
    w->offerSave = false;
    host_.emit(Json{{"type", "saveOffer"},
                    {"window", id},
                    {"name", *name},
                    {"target", session::toString(w->target)},
                    {"passwordKnown", w->savedNameOpened}});
  }
}

IntentResult MainWindow::close(const Json& doc) {
  Window* w = nullptr;
  if (auto failed = needWindow(doc, "window", w)) return std::move(*failed);
  const std::string id = w->id;
  detach(*w);
  sessions_.closeSession(id);
  dropWindow(id);
  return IntentResult::success();
}

// Unlike close, this does not ask SessionOwner to close the session; it only unhooks and drops the
// window.
void MainWindow::sessionRemoved(const std::string& id) {
  Window* w = find(id);
  if (!w) return;
  detach(*w);
  dropWindow(id);
}

void MainWindow::dropWindow(const std::string& id) {
  std::erase_if(windows_, [&](const Window& w) { return w.id == id; });
  const auto remaining = listIds();
  // Master and focus are recomputed by roleAfterClose from the ids that remain.
  master_ = roleAfterClose(master_, id, remaining);
  focus_ = roleAfterClose(focus_, id, remaining);
  publish();
}

IntentResult MainWindow::focus(const Json& doc) {
  Window* w = nullptr;
  if (auto failed = needWindow(doc, "window", w)) return std::move(*failed);
  focus_ = w->id;
  publish();
  return IntentResult::success();
}

IntentResult MainWindow::focusPlace(const Json& doc) {
  const Json* place = findField(doc, "place");
  // The place must be a JSON integer from 1 to kMaxWindows; 2.0 or "2" fails.
  if (!place || !place->is_number_integer() || place->get<std::int64_t>() < 1 ||
      place->get<std::int64_t>() > static_cast<std::int64_t>(kMaxWindows)) {
    return IntentResult::failure("The place must be a whole number from 1 to 4.");
  }
  // Places follow windowOrder, which depends on the master, not on the list order. A place with no
  // window, such as 3 with two windows, succeeds and changes nothing.
  const auto order = windowOrder(listIds(), master_);
  const auto index = static_cast<std::size_t>(place->get<std::int64_t>() - 1);
  if (index < order.size()) {
    focus_ = order[index];
    publish();
  }
  return IntentResult::success();
}

IntentResult MainWindow::makeMaster(const Json& doc) {
  Window* w = nullptr;
  if (auto failed = needWindow(doc, "window", w)) return std::move(*failed);
  master_ = w->id;
  publish();
  return IntentResult::success();
}

// ---- saved characters and their passwords ----

IntentResult MainWindow::chooseName(const Json& doc) {
  const std::string name = stringField(doc, "name");
  if (!settings::isSavedName(Json(name))) return IntentResult::failure(kInvalidName);
  AddRequest request;
  if (!optionalText(doc, "replace", request.replace) || !optionalFlag(doc, "savePassword")) {
    return IntentResult::failure("The choose intent takes a flag for savePassword and a text for replace.");
  }
  if (request.replace && !find(*request.replace)) return noWindow(*request.replace);
  // At the limit with no replace id, the intent succeeds but opens nothing.
  if (!request.replace && windows_.size() >= kMaxWindows) return IntentResult::success();
  const bool savePassword = boolField(doc, "savePassword");
  request.loginName = name;
  request.savedName = true;
  // targetFor gives the replaced window's target, or the current target.
  request.target = targetFor(request.replace);

  // Without a password store nothing can be stored, and the name is saved already.
  if (!desktop_ || savePassword) {
    // With savePassword set, no stored password is looked up and a save offer follows the login.
    request.offerSave = savePassword;
    addOrReplace(std::move(request));
    return IntentResult::success();
  }
  host_.invoke("credential_get", Json{{"name", name}, {"target", session::toString(*request.target)}},
               [this, alive = std::weak_ptr<int>(alive_), request](bool ok, const Json& result,
                                                                   const std::string&) mutable {
                 if (alive.expired()) return;
                 if (!ok) banner(kPasswordUnreadable);
                 // A failed read still opens the window without a password, after a banner. An
                 // empty stored password also counts as none.
                 request.password = ok ? storedPassword(result) : std::nullopt;
                 // When no password was found, a save offer is made after the login.
                 request.offerSave = !request.password;
                 addOrReplace(std::move(request));
               });
  return IntentResult::success();
}

IntentResult MainWindow::chooserMarks(const Json& doc) {
  std::optional<std::string> replace;
  if (!optionalText(doc, "replace", replace)) return IntentResult::failure("The replace field must be a text.");
  if (replace && !find(*replace)) return noWindow(*replace);
  const std::string target(session::toString(targetFor(replace)));
  const Json names = settings::loadSavedNames(settings_.store());

  struct Marks {
    Json event;
    std::size_t remaining;
  };
  // The event starts with every saved name marked false. remaining counts the pending lookups and
  // is 0 in the browser.
  auto marks = std::make_shared<Marks>(Marks{Json{{"type", "chooserMarks"}, {"target", target}, {"stored", Json::object()}},
                                             desktop_ ? names.size() : 0});
  for (const Json& n : names) marks->event["stored"][n.get<std::string>()] = false;
  if (marks->remaining == 0) {
    // Emitted from a zero-delay timer rather than inside the intent call.
    later([this, marks] { host_.emit(marks->event); });
    return IntentResult::success();
  }
  for (const Json& n : names) {
    const std::string name = n.get<std::string>();
    host_.invoke("credential_get", Json{{"name", name}, {"target", target}},
                 [this, alive = std::weak_ptr<int>(alive_), marks, name](bool ok, const Json& result,
                                                                        const std::string&) {
                   // Lookups may finish in any order. The shared Marks counts them down, and the
                   // event goes out once, after the last one.
                   if (ok && storedPassword(result)) marks->event["stored"][name] = true;
                   if (--marks->remaining == 0 && !alive.expired()) host_.emit(marks->event);
                 });
  }
  return IntentResult::success();
}

IntentResult MainWindow::forget(const Json& doc) {
  const std::string name = stringField(doc, "name");
  if (name.empty()) return IntentResult::failure("The forget intent needs a name.");
  // Removes the name from savedNames and shows a banner. It runs directly in the browser, or after
  // every delete succeeds.
  auto removeName = [this, name] {
    settings_.intent("settings.write",
                     Json{{"document", "savedNames"},
                          {"value", withoutSavedName(settings::loadSavedNames(settings_.store()), name)}});
    banner(name + kForgotten);
  };
  if (!desktop_) {
    // The browser keeps no passwords: only the name goes.
    removeName();
    return IntentResult::success();
  }
  struct Deletes {
    std::size_t remaining = std::size(kAllTargets);
    bool allOk = true;
  };
  auto deletes = std::make_shared<Deletes>();
  for (Target target : kAllTargets) {
    host_.invoke("credential_delete", Json{{"name", name}, {"target", session::toString(target)}},
                 [this, alive = std::weak_ptr<int>(alive_), deletes, removeName](bool ok, const Json&,
                                                                                const std::string&) {
                   // A single failed delete, say two successes and one failure, leaves the saved
                   // name in place and shows kForgetFailed.
                   deletes->allOk = deletes->allOk && ok;
                   if (--deletes->remaining != 0 || alive.expired()) return;
                   if (deletes->allOk) {
                     removeName();
                   } else {
                     banner(kForgetFailed);
                   }
                 });
  }
  return IntentResult::success();
}

IntentResult MainWindow::saveName(const Json& doc) {
  const std::string name = stringField(doc, "name");
  if (!settings::isSavedName(Json(name))) return IntentResult::failure(kInvalidName);
  rememberName(name);
  return IntentResult::success();
}

void MainWindow::rememberName(const std::string& name) {
  const Json names = settings::loadSavedNames(settings_.store());
  // A name that is already saved is not written again.
  if (!hasSavedName(names, name)) {
    settings_.intent("settings.write", Json{{"document", "savedNames"}, {"value", withSavedName(names, name)}});
  }
  for (Window& w : windows_) {
    // Windows whose character name matches, ignoring case, get that name as their loginName.
    const auto character = characterName(*w.session->data());
    if (character && equalsIgnoringCase(*character, name)) w.loginName = name;
  }
  publish();
}

IntentResult MainWindow::savePassword(const Json& doc) {
  Window* w = nullptr;
  if (auto failed = needWindow(doc, "window", w)) return std::move(*failed);
  const std::string name = stringField(doc, "name");
  if (!settings::isSavedName(Json(name))) return IntentResult::failure(kInvalidName);
  const Json* password = findField(doc, "password");
  // The password must be a text; an empty text is accepted here.
  if (!password || !password->is_string()) return IntentResult::failure("The save intent needs a password.");
  const std::string id = w->id;
  host_.invoke("credential_set",
               Json{{"name", name}, {"target", session::toString(w->target)}, {"password", *password}},
               [this, alive = std::weak_ptr<int>(alive_), id, name](bool ok, const Json&, const std::string&) {
                 if (alive.expired()) return;
                 if (!ok) {
                   host_.emit(Json{{"type", "saveDone"}, {"window", id}, {"ok", false}, {"error", kPasswordNotSaved}});
                   return;
                 }
                 rememberName(name);
                 banner(kPasswordSaved);
                 host_.emit(Json{{"type", "saveDone"}, {"window", id}, {"ok", true}});
               });
  return IntentResult::success();
}

IntentResult MainWindow::reconnect(const Json& doc) {
  Window* w = nullptr;
  if (auto failed = needWindow(doc, "window", w)) return std::move(*failed);
  // A window whose session is not "closed" is left alone, and the intent still succeeds.
  if (w->session->state() != "closed") return IntentResult::success();
  const std::string id = w->id;
  const std::optional<std::string> name = w->loginName;
  // Goes on only while the window still holds the same, still closed, session.
  auto resume = [this, id, name, weak = std::weak_ptr<GameSession>(w->session)](std::optional<std::string> password) {
    Window* w = find(id);
    auto s = weak.lock();
    if (!w || !s || w->session != s || s->state() != "closed") return;
    sessions_.armAutoLogin(id, name, std::move(password));
    s->connect();
  };
  // In the browser, or for a window with no login name, it reconnects at once with no password.
  if (!desktop_ || !name) {
    resume(std::nullopt);
    return IntentResult::success();
  }
  host_.invoke("credential_get", Json{{"name", *name}, {"target", session::toString(w->target)}},
               [this, alive = std::weak_ptr<int>(alive_), resume](bool ok, const Json& result, const std::string&) {
                 if (alive.expired()) return;
                 if (!ok) banner(kPasswordUnreadable);
                 resume(ok ? storedPassword(result) : std::nullopt);
               });
  return IntentResult::success();
}

// ---- state and events ----

void MainWindow::preferencesChanged() {
  readPreferences();
  publish();
}

void MainWindow::readPreferences() {
  const settings::PreferenceValues values = settings::preferenceValues(settings_.preferences());
  linkedPlay_ = values.linkedPlay;
  linkedNames_ = values.linkedNames;
}

Json MainWindow::state() const {
  Json list = Json::array();
  std::vector<LinkCandidate> candidates;
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    const Window& w = windows_[i];
    const auto name = characterName(*w.session->data());
    list.push_back(Json{{"id", w.id},
                        {"place", i + 1},
                        {"target", session::toString(w.target)},
                        {"gameLabel", gameLabel(w.target, endpoints_.urlFor(w.target), endpoints_)},
                        {"game", gameKey(w.target, endpoints_)},
                        {"displayName", displayName(name, i + 1)},
                        {"loginName", optionalJson(w.loginName)},
                        {"master", master_ == w.id},
                        {"focused", focus_ == w.id},
                        {"state", w.session->state()}});
  }
  // The candidates follow windowOrder, which depends on the master, not the list order.
  const auto order = windowOrder(listIds(), master_);
  for (const std::string& id : order) {
    const Window* w = find(id);
    candidates.push_back(LinkCandidate{id, gameKey(w->target, endpoints_), characterName(*w->session->data())});
  }
  Json linked = nullptr;
  // linked stays null when linkedGroup gives nothing.
  if (auto group = linkedGroup(candidates, focus_, master_, linkedPlay_, linkedNames_)) {
    linked = Json{{"shown", group->shown}, {"members", group->members}};
  }
  return Json{{"type", "windows"},
              {"windows", std::move(list)},
              {"order", order},
              {"master", optionalJson(master_)},
              {"focus", optionalJson(focus_)},
              {"linked", std::move(linked)},
              {"canAdd", windows_.size() < kMaxWindows}};
}

void MainWindow::publish() {
  // Does nothing while held; the caller publishes once the hold is released.
  if (holdPublish_ > 0) return;
  Json doc = state();
  // Identical consecutive states are emitted only once.
  if (doc == published_) return;
  published_ = doc;
  host_.emit(doc);
}

void MainWindow::banner(const std::string& text) { host_.emit(Json{{"type", "banner"}, {"text", text}}); }

// Runs the callback on a zero-delay timer; it is dropped if this object is destroyed first.
void MainWindow::later(std::function<void()> run) {
  host_.setTimer(0, [alive = std::weak_ptr<int>(alive_), run = std::move(run)] {
    if (!alive.expired()) run();
  });
}

// ---- lookups ----

Target MainWindow::currentTarget() const {
  // Falls back to Direct when the stored target text does not parse.
  return session::parseTarget(settings::readTarget(settings_.store(), desktop_)).value_or(Target::Direct);
}

// A replace id with no window falls back to the current target.
Target MainWindow::targetFor(const std::optional<std::string>& replace) const {
  if (replace) {
    if (const Window* w = find(*replace)) return w->target;
  }
  return currentTarget();
}

std::vector<std::string> MainWindow::sessionOrder() const {
  std::vector<std::string> ids;
  for (const Window& w : windows_) {
    if (w.session) ids.push_back(w.session->id());
  }
  return ids;
}

std::optional<std::string> MainWindow::masterSession() const {
  const Window* w = master_ ? find(*master_) : nullptr;
  return w && w->session ? std::optional<std::string>(w->session->id()) : std::nullopt;
}

std::optional<std::string> MainWindow::focusedSession() const {
  const Window* w = focus_ ? find(*focus_) : nullptr;
  return w && w->session ? std::optional<std::string>(w->session->id()) : std::nullopt;
}

std::vector<std::string> MainWindow::listIds() const {
  std::vector<std::string> ids;
  for (const Window& w : windows_) ids.push_back(w.id);
  return ids;
}

MainWindow::Window* MainWindow::find(const std::string& id) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == id; });
  return it == windows_.end() ? nullptr : &*it;
}

const MainWindow::Window* MainWindow::find(const std::string& id) const {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == id; });
  return it == windows_.end() ? nullptr : &*it;
}

// For an unknown or missing id, out is set to null and the failure to return is given back.
std::optional<IntentResult> MainWindow::needWindow(const Json& doc, std::string_view key, Window*& out) {
  const std::string id = stringField(doc, key);
  out = find(id);
  if (!out) return noWindow(id);
  return std::nullopt;
}

}  // namespace kestrel::app
