/*
 * Serves map, Library and builder intents for a host by reading live game sessions and loading
 * world and Library data through fetchers. A data-source key is derived from the chosen source
 * session; refresh() drops the current world load and the source Library store whenever that key
 * changes. startLoad() runs an asynchronous chain: an optional cache read, then meta.json, then
 * world.json, then meta.json again to confirm the build number. Library stores load through a
 * LibraryLoader that uses the store as its fetch and cache port, and character walks run on host
 * timers. Every delayed callback checks the alive_ weak pointer, a cancel signal or a token before
 * it touches state, and results reach the client as events emitted on the host.
 */
#include "kestrel/app/map_service.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrel/world/library.h"
#include "kestrel/world/library_loader.h"
#include "kestrel/world/direction.h"
#include "kestrel/world/route.h"
#include "kestrel/world/walk.h"
#include "kestrel/world/world_info.h"

namespace kestrel::app {

using builder::sessionConnected;
using builder::sessionEpoch;
using session::GameSession;

namespace {

// This is 2^53 - 1, the largest integer below which every whole number fits exactly in a double;
// builtOf rejects anything larger so that the cast to int64 keeps the exact value.
constexpr double kMaxSafeInteger = 9007199254740991.0;

// A non-negative safe integer `built` of a meta.json text.
std::optional<std::int64_t> builtOf(const std::string& text) {
  // A document that fails to parse, or has no numeric "built", gives nullopt. For example, 42
  // gives 42, while 12.5, -1 and NaN all give nullopt.
  const Json meta = parseJson(text);
  const Json* built = meta.is_discarded() ? nullptr : findField(meta, "built");
  if (!built || !built->is_number()) return std::nullopt;
  const double d = built->get<double>();
  if (!std::isfinite(d) || std::floor(d) != d || d < 0 || d > kMaxSafeInteger) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// Accepts any finite whole number and applies no sign or range limit, unlike builtOf. For example,
// -1 gives -1 and 3.0 gives 3, while the string "3" and 3.5 give nullopt.
std::optional<std::int64_t> intField(const Json& doc, std::string_view key) {
  const Json* v = findField(doc, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// Tries the "room" object first and then "roomInfo", and within each tries "num", "vnum" and "id";
// the first integer found wins. A room object that holds none of these falls through to the next
// key.
std::optional<world::RoomNumber> roomOf(const GameSession& s) {
  const Json& data = *s.data();
  for (const char* key : {"room", "roomInfo"}) {
    const Json* room = findField(data, key);
    if (!room) continue;
    for (const char* field : {"num", "vnum", "id"}) {
      if (auto n = intField(*room, field)) return *n;
    }
  }
  return std::nullopt;
}

// Gives an empty string when status or its name is absent; routeCommands and mapGoto treat an
// empty name as no logged-in character.
std::string characterName(const GameSession& s) {
  const Json* status = findField(*s.data(), "status");
  return status ? stringField(*status, "name") : std::string();
}

}  // namespace

// The shared world load of one data-source key (and private or public export).
struct MapService::Load {
  // The key_ value when the load began; mapLoad compares it with the current key to decide whether
  // a reload is needed.
  std::string key;
  bool isPrivate = false;
  bool showHidden = false;
  // startLoad sets this to "ready" or "error"; mapDataDoc reports it unchanged, and world() hands
  // out the model only when it reads "ready".
  std::string status = "loading";
  std::string error;
  world::WorldModelPtr model;
  std::unique_ptr<builder::ExportFetcher> fetcher;
  // Each Load has its own signal, and startLoad's current() compares it by identity, so callbacks
  // from an older load find a different signal and stop.
  std::shared_ptr<session::CancelSignal> signal = std::make_shared<session::CancelSignal>();
  // Filled from the "world" cache before any network fetch, so that the offline fallback can
  // rebuild the map from it when meta.json fails.
  std::optional<Json> saved;  // the saved "world" entry
  // built and worldText hold the values of a successful network load only until finishWith has
  // written the cache entry; worldText is then cleared.
  std::int64_t built = 0;
  std::string worldText;
};

// One Library store: the focused data source's ("source") or the public one.
struct MapService::LibraryStore : world::LibraryFetchPort {
  // Either "source" or "public". startLibrary chooses the fetcher by this name, and emitLibrary
  // sends it as the event's "store".
  std::string name;
  world::LibraryStatus status = world::LibraryStatus::Idle;
  std::optional<world::LibraryProvenance> provenance;
  bool isPrivate = false;
  std::string error;
  std::shared_ptr<const world::LibrarySnapshot> snapshot;
  std::unique_ptr<builder::ExportFetcher> fetcher;
  // Replaced on every startLibrary; the loader callback ignores results whose captured signal no
  // longer matches this one.
  std::shared_ptr<session::CancelSignal> signal;
  std::unique_ptr<world::LibraryLoader> loader;
  // Set by the constructor and by refresh; cacheGet and cachePut dereference it without a check.
  Host* host = nullptr;

  // This is the fetch side of the loader's port. With no fetcher the callback runs at once with
  // failure and empty text. Otherwise the store's signal goes along, so cancel() can abort the
  // request.
  void fetch(const std::string& fileName, FetchDone done) override {
    if (!fetcher) {
      done(false, {}, "The Library is not connected.");
      return;
    }
    fetcher->fetch(fileName, signal, [done = std::move(done)](bool ok, const std::string& text, const std::string& error) {
      done(ok, text, error);
    });
  }
  // Reads the "codex" cache slot. A missing entry and an unparsable one both reach the loader as
  // nullopt.
  void cacheGet(std::function<void(std::optional<Json>)> done) override {
    host->cacheGet("codex", [done = std::move(done)](std::optional<std::string> text) {
      if (!text) return done(std::nullopt);
      Json entry = parseJson(*text);
      if (entry.is_discarded()) return done(std::nullopt);
      done(std::move(entry));
    });
  }
  void cachePut(const Json& entry) override { host->cachePut("codex", dumpJson(entry)); }
  // Aborts the in-flight fetch and the loader but leaves the snapshot and the status as they were;
  // startLibrary resets the loader afterwards.
  void cancel() {
    if (signal) signal->cancel();
    if (loader) loader->cancel();
  }
};

// A character's walk over a port bound to its session and the host's timers.
struct MapService::Walking : world::WalkPort {
  // Used to reach the host's timers and emit, and to schedule mapState events.
  MapService* owner = nullptr;
  std::shared_ptr<GameSession> session;
  std::unique_ptr<world::Walk> walk;
  // The one pending host timer, if any; setTimer clears the old timer before it sets a new one.
  std::optional<Host::TimerId> timer;
  // Called to remove the session's onData subscription; calling it more than once is prevented by
  // the owner nulling it in its destructor.
  session::Remover listener;
  // A copy of the owner's alive_ pointer, so timer callbacks can tell whether the MapService still
  // exists.
  std::weak_ptr<int> alive;
  // Set by finish(); after that, state changes are not forwarded to the walk and stop() is not
  // called on it.
  bool done = false;

  // Reads the session's current data on each call, so the walk always sees the latest room.
  std::optional<world::RoomNumber> currentRoom() const override { return roomOf(*session); }
  bool connected() const override { return sessionConnected(*session); }
  // Finds the direction index whose short name matches. It then looks up the full direction name
  // among the room's doors and falls back to the short name as the key. An unknown direction, or a
  // room with no doors, gives an empty string.
  std::string doorState(std::string_view shortDirection) const override {
    const Json* room = findField(*session->data(), "room");
    const Json* doors = room ? findField(*room, "doors") : nullptr;
    if (!doors) return {};
    for (int dir = 0; dir < world::kDirectionCount; ++dir) {
      if (world::directionShort(dir) != shortDirection) continue;
      std::string state = stringField(*doors, world::fullDirection(dir));
      if (state.empty()) state = stringField(*doors, shortDirection);
      return state;
    }
    return {};
  }
  void send(const std::string& command) override { session->send(command); }
  // The callback captures a raw pointer together with the alive weak pointer, and returns early
  // once the service is gone. It resets timer before it calls onTimer so that the walk can
  // schedule the next step from inside the callback.
  void setTimer(int ms) override {
    clearTimer();
    Walking* self = this;
    std::weak_ptr<int> a = alive;
    timer = owner->host_.setTimer(ms, [self, a] {
      if (a.expired()) return;
      self->timer.reset();
      if (self->walk) self->walk->onTimer();
    });
  }
  // Safe to call with no timer pending; it only clears a timer it still holds.
  void clearTimer() override {
    if (timer) owner->host_.clearTimer(*timer);
    timer.reset();
  }
  // Marks the walk done, cancels its timer and emits a mapWalk event with the message. The Walking
  // entry stays in walks_ until it is replaced, stopped or its session is removed, and characterOf
  // skips entries that are done.
  void finish(const std::string& message) override {
    done = true;
    clearTimer();
    owner->host_.emit(Json{{"type", "mapWalk"}, {"window", session->id()}, {"name", characterName(*session)},
                           {"message", message}});
    owner->noteMapState();
  }
  // Unsubscribes from session data and clears the timer; this relies on owner still being valid,
  // since clearTimer goes through owner->host_.
  ~Walking() override {
    if (listener) listener();
    clearTimer();
  }
};

// Both Library stores exist from construction on; refresh later rebuilds only the source store, in
// the same way.
MapService::MapService(Host& host, Access access) : host_(host), access_(std::move(access)) {
  sourceLibrary_ = std::make_unique<LibraryStore>();
  sourceLibrary_->name = "source";
  sourceLibrary_->host = &host_;
  publicLibrary_ = std::make_unique<LibraryStore>();
  publicLibrary_->name = "public";
  publicLibrary_->host = &host_;
}

// Listeners are called and nulled first, so that each Walking destructor does not call them again
// while it clears its timer. The load and both Library stores are then canceled so that in-flight
// fetches stop.
MapService::~MapService() {
  for (auto& [id, w] : walks_) {
    if (w->listener) w->listener();
    w->listener = nullptr;
  }
  walks_.clear();
  if (load_) load_->signal->cancel();
  sourceLibrary_->cancel();
  publicLibrary_->cancel();
}

// A prefix test only; whether an op is actually known is decided later by intent(), which returns
// nullopt for unknown ones.
bool MapService::handles(const std::string& op) {
  return op.starts_with("map.") || op.starts_with("library.") || op.starts_with("builder.") ||
         WorldMapEdit::handles(op);
}

// Picks the session in this order: focused window, then master, then the first listed window. Each
// access callback may be unset, and with no id or no session callback the result is null.
std::shared_ptr<GameSession> MapService::sourceSession() const {
  std::optional<std::string> id = access_.focused ? access_.focused() : std::nullopt;
  if (!id && access_.master) id = access_.master();
  if (!id && access_.windows) {
    auto all = access_.windows();
    if (!all.empty()) id = all.front();
  }
  return id && access_.session ? access_.session(*id) : nullptr;
}

// A session gets a private key only if it passes the builder gate and supports request operations.
// For example, window "w1" at epoch 3 gives "builder:w1:3", so a new epoch changes the key. A
// non-default address is appended, so the public key at address "a" becomes "public:a".
std::string MapService::computeKey() const {
  auto s = sourceSession();
  if (!s) return "public";
  const auto gates = builder::gatesOf(*s);
  std::string key = gates.builder && builder::hasRequestOperation(*s)
                        ? "builder:" + s->id() + ":" + std::to_string(sessionEpoch(*s))
                        : std::string("public");
  const std::string address = access_.address ? access_.address(*s) : std::string();
  if (!address.empty() && address != access_.defaultAddress) key += ":" + address;
  return key;
}

// A private source is derived from the key alone, so it always agrees with the last computeKey
// stored in key_.
bool MapService::privateSource() const { return key_.rfind("builder:", 0) == 0; }

// The address falls back to the default when the session has none. A private fetcher's predicate
// stays true only while the service is alive and the key is the one it was built for. A public
// fetcher is told whether it points at the default address.
std::unique_ptr<builder::ExportFetcher> MapService::makeFetcher() {
  auto s = sourceSession();
  std::string address = s && access_.address ? access_.address(*s) : std::string();
  if (address.empty()) address = access_.defaultAddress;
  if (privateSource() && s) {
    const std::string key = key_;
    std::weak_ptr<int> alive = alive_;
    return std::make_unique<builder::PrivateFetcher>(host_, exports_, s, address, [this, alive, key] {
      return !alive.expired() && computeKey() == key;
    });
  }
  return std::make_unique<builder::PublicFetcher>(host_, address, address == access_.defaultAddress);
}

// Does nothing when the key is unchanged. Otherwise it cancels and drops the world load and
// replaces the source Library store; the public store is kept. It does not start a new load, which
// waits for mapLoad or another caller.
void MapService::refresh() {
  const std::string next = computeKey();
  if (next == key_) return;
  key_ = next;
  if (load_) load_->signal->cancel();
  load_.reset();
  sourceLibrary_->cancel();
  sourceLibrary_ = std::make_unique<LibraryStore>();
  sourceLibrary_->name = "source";
  sourceLibrary_->host = &host_;
  host_.emit(Json{{"type", "mapSource"}, {"key", key_}});
}

// refresh runs first because a session change can alter the key. The displayed fields are
// serialized and compared with the last text kept for the window, so a mapState event is scheduled
// only when something visible changed. A room without a number shows as -1.
void MapService::sessionChanged(const std::string& id) {
  refresh();
  auto s = access_.session ? access_.session(id) : nullptr;
  if (!s) return;
  layoutEdit_.sessionChanged(*s);
  const Json& d = *s->data();
  const Json* room = findField(d, "room");
  const Json* status = findField(d, "status");
  Json shown{{"state", s->state()},
             {"room", room ? Json(roomOf(*s).value_or(-1)) : Json()},
             {"doors", room && findField(*room, "doors") ? *findField(*room, "doors") : Json()},
             {"scout", findField(d, "scout") ? *findField(d, "scout") : Json()},
             {"death", findField(d, "lastDeathRoom") ? *findField(d, "lastDeathRoom") : Json()},
             {"name", status ? stringField(*status, "name") : std::string()},
             {"level", status && findField(*status, "level") ? *findField(*status, "level") : Json()}};
  std::string text = dumpJson(shown);
  auto& seen = shown_[id];
  if (seen != text) {
    seen = std::move(text);
    noteMapState();
  }
}

// The walk is moved out of walks_ before stop(), so the Walking object lives through stop and is
// destroyed at the end of the block.
void MapService::sessionRemoved(const std::string& id) {
  shown_.erase(id);
  if (auto it = walks_.find(id); it != walks_.end()) {
    auto w = std::move(it->second);
    walks_.erase(it);
    if (w->walk && !w->done) w->walk->stop();
  }
  refresh();
  noteMapState();
}

// Coalesces calls. Any number of calls before the zero-delay timer fires produce a single mapState
// event, and the flag is cleared only when that timer runs.
void MapService::noteMapState() {
  if (mapStatePending_) return;
  mapStatePending_ = true;
  std::weak_ptr<int> alive = alive_;
  host_.setTimer(0, [this, alive] {
    if (alive.expired()) return;
    mapStatePending_ = false;
    host_.emit(Json{{"type", "mapState"}});
  });
}

// Lists only logged-in characters from the window list. Door states are keyed by short direction
// name but read through full names only. Missing scout numbers default to 0.
world::MapSessionView MapService::sessionView(const std::shared_ptr<GameSession>& selected) const {
  world::MapSessionView view;
  view.now = host_.now();
  for (const auto& id : access_.windows ? access_.windows() : std::vector<std::string>{}) {
    auto s = access_.session(id);
    if (!s || !s->loggedIn()) continue;
    world::MapCharacter c;
    c.window = id;
    c.name = characterName(*s);
    c.room = roomOf(*s);
    c.connected = sessionConnected(*s);
    const Json* status = findField(*s->data(), "status");
    const auto level = status ? intField(*status, "level") : std::nullopt;
    // The same level-31 threshold gates mapGoto.
    c.immortal = level && *level >= 31;
    // Set before the push, so it equals the character's index in view.characters.
    if (selected && s == selected) view.selected = view.characters.size();
    view.characters.push_back(std::move(c));
  }
  if (!selected) return view;
  const Json& d = *selected->data();
  if (const Json* room = findField(d, "room")) {
    if (const Json* doors = findField(*room, "doors"); doors && doors->is_object()) {
      for (int dir = 0; dir < world::kDirectionCount; ++dir) {
        std::string state = stringField(*doors, world::fullDirection(dir));
        if (!state.empty()) view.doors[std::string(world::directionShort(dir))] = state;
      }
    }
  }
  if (const Json* scout = findField(d, "scout"); scout && scout->is_object()) {
    world::ScoutReport r;
    r.active = boolField(*scout, "active");
    r.origin = intField(*scout, "origin").value_or(0);
    r.receivedAt = finiteNumberField(*scout, "receivedAt").value_or(0);
    r.source = stringField(*scout, "source");
    if (const Json* rooms = findField(*scout, "rooms"); rooms && rooms->is_array()) {
      for (const Json& room : *rooms) {
        r.rooms.push_back(world::ScoutRoom{intField(room, "num").value_or(0),
                                           static_cast<int>(intField(room, "aggressive").value_or(0)),
                                           static_cast<int>(intField(room, "passive").value_or(0))});
      }
    }
    view.scout = std::move(r);
  }
  if (const Json* status = findField(d, "status")) {
    const Json* monk = findField(*status, "monk");
    // The companion check tests only that the field is present, not its value.
    view.druidWithMonk = stringField(*status, "class") == "druid" && monk && findField(*monk, "companion");
  }
  if (auto death = intField(d, "lastDeathRoom")) view.lastDeathRoom = *death;
  return view;
}

// A missing zone or floor defaults to 0, and a missing picked room leaves picked unset.
IntentResult MapService::zoneView(const Json& doc) {
  auto model = world();
  if (!model) return IntentResult::failure("The map is not loaded.");
  world::ZoneViewRequest request;
  request.zone = static_cast<int>(intField(doc, "zone").value_or(0));
  request.floor = static_cast<int>(intField(doc, "floor").value_or(0));
  request.mini = boolField(doc, "mini");
  if (auto picked = intField(doc, "picked")) request.picked = *picked;
  request.route = boolField(doc, "route");
  if (const Json* h = findField(doc, "highlighted"); h && h->is_array()) {
    for (const Json& v : *h) {
      // Only JSON integers are kept. For example, [5, "6", 7.5] yields [5], which is stricter than
      // intField, which accepts 3.0.
      if (v.is_number_integer()) request.highlighted.push_back(v.get<world::RoomNumber>());
    }
  }
  return IntentResult::success(world::zoneView(*model, request, sessionView(characterOf(doc))));
}

// A null result from roomDetails means the number is not a room in the loaded model, and it is
// reported as a failure.
IntentResult MapService::roomDetails(const Json& doc) {
  auto model = world();
  if (!model) return IntentResult::failure("The map is not loaded.");
  const auto room = intField(doc, "room");
  if (!room) return IntentResult::failure("Name a room by its number.");
  Json details = world::roomDetails(*model, *room, sessionView(characterOf(doc)));
  if (details.is_null()) return IntentResult::failure("That room is not on the map.");
  return IntentResult::success(std::move(details));
}

// User-facing problems return success with ok false, and are checked in order: map, character,
// destination, route. A character with no known room gets the no-route message.
IntentResult MapService::walk(const Json& doc) {
  auto model = world();
  auto s = characterOf(doc);
  const auto to = intField(doc, "to");
  if (!model) return IntentResult::success(Json{{"ok", false}, {"error", "The map is not loaded."}});
  if (!s || !s->loggedIn() || !sessionConnected(*s)) {
    return IntentResult::success(Json{{"ok", false}, {"error", "Log a character in to walk here."}});
  }
  if (!to) return IntentResult::success(Json{{"ok", false}, {"error", "Choose a destination first."}});
  const auto from = roomOf(*s);
  auto route = from ? world::findRoute(*model, *from, *to) : std::nullopt;
  if (!route) {
    return IntentResult::success(
        Json{{"ok", false}, {"error", "No safe walking route from " + characterName(*s) + "'s room."}});
  }
  // One walk per character: a new one stops the first.
  if (auto it = walks_.find(s->id()); it != walks_.end()) {
    auto old = std::move(it->second);
    walks_.erase(it);
    if (old->walk && !old->done) old->walk->stop();
  }
  // The listener and timer callbacks capture raw; this is sound only because ~Walking removes the
  // listener and clears the timer before the object goes.
  auto w = std::make_unique<Walking>();
  w->owner = this;
  w->session = s;
  w->alive = alive_;
  Walking* raw = w.get();
  w->walk = std::make_unique<world::Walk>(*route, *raw);
  w->listener = s->onData([raw] {
    if (raw->walk && !raw->done) raw->walk->onStateChanged();
  });
  // Stored before start(), so a walk that finishes during start stays findable in walks_, marked
  // done.
  walks_[s->id()] = std::move(w);
  raw->walk->start(*model);
  noteMapState();
  return IntentResult::success(Json{{"ok", true}});
}

// Always answers ok, even with no character or no walk, so repeated stops are harmless.
IntentResult MapService::stopWalk(const Json& doc) {
  auto s = characterOf(doc);
  if (!s) return IntentResult::success(Json{{"ok", true}});
  if (auto it = walks_.find(s->id()); it != walks_.end()) {
    auto w = std::move(it->second);
    walks_.erase(it);
    if (w->walk && !w->done) w->walk->stop();
  }
  return IntentResult::success(Json{{"ok", true}});
}

// Reloads only when a world load exists; the window id plays no part.
void MapService::received(const std::string& id, const std::string& package) {
  if (package != "WorldMap.Changed" || !load_) return;  // nothing loaded: the next view loads afresh anyway
  (void)id;
  startLoad();
}

// Null while loading or after an error, which the intents report as "The map is not loaded."
world::WorldModelPtr MapService::world() const { return load_ && load_->status == "ready" ? load_->model : nullptr; }

// Replaces any current load with a new Load and its own signal, then starts the fetch chain. All
// the stages are lambdas that share current(), so whichever Load is current decides who may write.
void MapService::startLoad() {
  if (load_) load_->signal->cancel();
  load_ = std::make_unique<Load>();
  Load* load = load_.get();
  load->key = key_;
  load->isPrivate = privateSource();
  // Hidden zones are shown only for a private source whose access callback exists and returns
  // true.
  load->showHidden = load->isPrivate && access_.showHidden && access_.showHidden();
  load->fetcher = makeFetcher();
  // Private loads never read or write the "world" cache; public loads use it only when the fetcher
  // reports itself cacheable.
  const bool useCache = !load->isPrivate && load->fetcher->cacheable();
  std::weak_ptr<int> alive = alive_;
  auto signal = load->signal;
  // Each step checks that this load is still the current one.
  auto current = [this, alive, signal]() -> Load* {
    // Fails once the service is gone, the signal is canceled, load_ was reset by refresh, or a
    // newer startLoad replaced load_ with a different signal.
    if (alive.expired() || signal->canceled() || !load_ || load_->signal != signal) return nullptr;
    return load_.get();
  };
  auto fail = [this, current](const std::string& error) {
    Load* l = current();
    if (!l) return;
    l->status = "error";
    l->error = error;
    emitMapData();
  };
  // Only fresh network loads pass save=true. The cache text is built by concatenation and embeds
  // worldText unparsed; built 42 gives {"built":42,"raw":<world text>}.
  auto finishWith = [this, current, useCache](world::WorldModelPtr model, bool save) {
    Load* l = current();
    if (!l) return;
    l->model = std::move(model);
    l->status = "ready";
    if (save && useCache) {
      host_.cachePut("world", "{\"built\":" + std::to_string(l->built) + ",\"raw\":" + l->worldText + "}");
    }
    l->worldText.clear();
    emitMapData();
  };
  // The fallback used when meta.json cannot be fetched or read. It rebuilds from the saved entry's
  // "raw" and "built" and never rewrites the cache; any missing piece or failed build reports the
  // original error.
  auto offline = [current, fail, finishWith](const std::string& error) {
    Load* l = current();
    if (!l) return;
    if (!l->saved) return fail(error);
    const Json* raw = findField(*l->saved, "raw");
    const auto built = intField(*l->saved, "built");
    if (!raw || !built) return fail(error);
    world::WorldModel::Options options{*built, l->showHidden, true, true};
    auto model = world::WorldModel::fromDocument(*raw, dumpJson(*raw), options);
    if (!model.ok) return fail(error);
    finishWith(model.value, false);
  };
  // meta.json is fetched a second time after world.json arrives. If the first read gave 42 and the
  // second gives 43, the world changed mid-download and the load fails rather than pairing the
  // text with the wrong build.
  auto afterWorld = [current, fail, finishWith](const std::string& worldText, std::int64_t built) {
    Load* l = current();
    if (!l) return;
    l->fetcher->fetch("meta.json", l->signal,
                      [current, fail, finishWith, worldText, built](bool ok, const std::string& text, const std::string& error) {
                        Load* l = current();
                        if (!l) return;
                        if (!ok) return fail(error);
                        auto again = builtOf(text);
                        if (!again) return fail(kMapRevisionInvalid);
                        if (*again != built) return fail(kWorldChangedWhileLoading);
                        world::WorldModel::Options options{built, l->showHidden, l->fetcher->cacheable() && !l->isPrivate,
                                                           false};
                        auto model = world::WorldModel::load(worldText, options);
                        if (!model.ok) return fail(model.error);
                        l->built = built;
                        l->worldText = worldText;
                        finishWith(model.value, true);
                      });
  };
  // Only the first meta.json falls back to offline. A failed world.json fetch, or a failed second
  // meta.json, goes straight to fail.
  auto afterMeta = [current, fail, offline, afterWorld](bool ok, const std::string& text, const std::string& error) {
    Load* l = current();
    if (!l) return;
    if (!ok) return offline(error);
    auto built = builtOf(text);
    if (!built) return offline(kMapRevisionInvalid);
    l->fetcher->fetch("world.json", l->signal,
                      [current, fail, afterWorld, b = *built](bool ok, const std::string& text, const std::string& error) {
                        if (!current()) return;
                        if (!ok) return fail(error);
                        afterWorld(text, b);
                      });
  };
  auto fetchMeta = [current, afterMeta] {
    Load* l = current();
    if (!l) return;
    l->fetcher->fetch("meta.json", l->signal, afterMeta);
  };
  // Emits the loading state before any asynchronous step, so the client sees the reload start.
  emitMapData();
  // Reading the cache first makes the saved entry available before the first network answer, which
  // the offline fallback needs.
  if (useCache) {
    host_.cacheGet("world", [current, fetchMeta](std::optional<std::string> text) {
      Load* l = current();
      if (!l) return;
      if (text) {
        Json saved = parseJson(*text);
        if (!saved.is_discarded() && saved.is_object()) l->saved = std::move(saved);
      }
      fetchMeta();
    });
  } else {
    fetchMeta();
  }
}

// Starts from defaults, so a missing or unfinished load still yields a complete document whose
// status is "loading" or "error".
Json MapService::mapDataDoc() const {
  Json doc{{"type", "mapData"}, {"key", key_}, {"offline", false}, {"revision", ""}, {"layoutKey", nullptr},
           {"showHidden", false}, {"deathtrapDataMissing", false}, {"zones", Json::array()}};
  if (!load_) {
    doc["status"] = "loading";
    return doc;
  }
  doc["status"] = load_->status;
  doc["showHidden"] = load_->showHidden;
  if (load_->status == "error") doc["error"] = load_->error;
  const auto& model = load_->model;
  if (load_->status != "ready" || !model) return doc;
  doc["offline"] = model->offline();
  if (model->offline()) doc["offlineNotice"] = kOfflineMapNotice;
  // The revision is the model's content revision, or the built number as text when that revision
  // is empty.
  const std::string revision =
      model->contentRevision().empty() ? std::to_string(model->built()) : model->contentRevision();
  doc["revision"] = revision;
  // Private sources get no layout key; a public revision "42" gives "world-layout:" +
  // kLayoutVersion + ":42".
  if (!load_->isPrivate) doc["layoutKey"] = "world-layout:" + std::to_string(kLayoutVersion) + ":" + revision;
  bool missing = false;
  // Set as soon as any room's deathtrap value tests false.
  for (const auto& room : model->rooms()) {
    if (!room.deathtrap) {
      missing = true;
      break;
    }
  }
  doc["deathtrapDataMissing"] = missing;
  Json zones = Json::array();
  for (const auto& zone : model->zones()) {
    const world::ZoneInfo* info = zone.info ? &*zone.info : nullptr;
    const std::size_t rooms = model->roomsOfZone(zone.index).size();
    const std::string label = world::levelLabel(info);
    Json z{{"index", zone.index}, {"vnum", zone.vnum}, {"name", zone.name}, {"floors", zone.floors},
           {"rooms", rooms}, {"info", info ? world::zoneInfoToJson(*info) : Json()},
           {"band", std::string(world::levelBand(info))}, {"levelLabel", label}};
    const bool hasLevels = info && (info->town || info->averageLevel);
    // Without a town or average level, the label counts rooms, so 1 gives "1 room" and 12 gives
    // "12 rooms".
    z["subLabel"] = hasLevels ? label : std::to_string(rooms) + (rooms == 1 ? " room" : " rooms");
    if (info && info->forge) z["forgeLine"] = world::forgeLine(*info->forge);
    zones.push_back(std::move(z));
  }
  doc["zones"] = std::move(zones);
  return doc;
}

void MapService::emitMapData() { host_.emit(mapDataDoc()); }

// A new load starts when asked for a fresh one, when none exists, after an error, or when the key
// moved since the load began; otherwise the current state is just re-emitted.
IntentResult MapService::mapLoad(const Json& doc) {
  refresh();
  const bool fresh = boolField(doc, "fresh");
  if (fresh || !load_ || load_->status == "error" || load_->key != key_) {
    startLoad();
  } else {
    emitMapData();
  }
  return IntentResult::success(Json{{"ok", true}});
}

IntentResult MapService::worldSource() {
  auto model = world();
  if (!model) return IntentResult::failure("The map is not loaded.");
  const std::string revision =
      model->contentRevision().empty() ? std::to_string(model->built()) : model->contentRevision();
  return IntentResult::success(Json{{"text", model->text()}, {"showHidden", model->showHidden()}, {"revision", revision}});
}

// Gives an empty list rather than a failure while the map is not loaded; each entry is [vnum,
// zone, floor].
IntentResult MapService::worldRooms() {
  auto model = world();
  Json rooms = Json::array();
  if (model) {
    for (const auto& room : model->rooms()) rooms.push_back(Json::array({room.vnum, room.zone, room.floor}));
  }
  return IntentResult::success(Json{{"rooms", std::move(rooms)}});
}

// The status name is taken from kStatus by the enum's integer value.
void MapService::emitLibrary(const LibraryStore& store) {
  world::LibraryStatusInput input{store.status, store.snapshot != nullptr, store.provenance, store.isPrivate, store.error};
  static const char* const kStatus[] = {"idle", "loading", "ready", "error", "canceled"};
  Json doc{{"type", "library"},
           {"store", store.name},
           {"status", kStatus[static_cast<int>(store.status)]},
           {"private", store.isPrivate},
           {"statusText", world::libraryStatusText(input)}};
  if (store.provenance) {
    doc["provenance"] = *store.provenance == world::LibraryProvenance::Connected ? "connected" : "offline-cache";
  }
  if (store.snapshot) doc["built"] = store.snapshot->built;
  host_.emit(doc);
}

// The public store always fetches from the default address, while the source store follows
// makeFetcher. A fresh signal is made so that the old loader's late callbacks fail the signal
// check. The loading state is emitted before the loader starts.
void MapService::startLibrary(LibraryStore& store, bool fresh) {
  store.cancel();
  store.loader.reset();
  const bool publicStore = store.name == "public";
  store.isPrivate = !publicStore && privateSource();
  if (publicStore) {
    std::string address = access_.defaultAddress;
    store.fetcher = std::make_unique<builder::PublicFetcher>(host_, address, true);
  } else {
    store.fetcher = makeFetcher();
  }
  store.signal = std::make_shared<session::CancelSignal>();
  store.status = world::LibraryStatus::Loading;
  store.error.clear();
  const bool usesCache = !store.isPrivate && store.fetcher->cacheable();
  std::weak_ptr<int> alive = alive_;
  LibraryStore* target = &store;
  auto signal = store.signal;
  store.loader = std::make_unique<world::LibraryLoader>(
      store, fresh, usesCache, [this, alive, target, signal](Result<world::LibraryLoad> result) {
        // Drops results after service destruction, after cancel(), or after a newer startLibrary
        // replaced the store's signal.
        if (alive.expired() || signal->canceled() || target->signal != signal) return;
        if (result.ok) {
          target->snapshot = result.value.snapshot;
          target->provenance = result.value.provenance;
          target->status = world::LibraryStatus::Ready;
          // A successful load may carry a warning, which is kept in error while the status is
          // Ready.
          target->error = result.value.warning;
        } else {
          target->status = result.error == world::kLibraryCanceled ? world::LibraryStatus::Canceled
                                                                   : world::LibraryStatus::Error;
          target->error = result.error;
        }
        emitLibrary(*target);
      });
  emitLibrary(store);
  store.loader->start();
}

// A store that is loading or ready is only re-emitted unless fresh is asked for; idle, error and
// canceled stores restart.
IntentResult MapService::libraryLoad(const Json& doc) {
  refresh();
  LibraryStore& store = boolField(doc, "public") ? *publicLibrary_ : *sourceLibrary_;
  const bool fresh = boolField(doc, "fresh");
  if (fresh || store.status == world::LibraryStatus::Idle || store.status == world::LibraryStatus::Error ||
      store.status == world::LibraryStatus::Canceled) {
    startLibrary(store, fresh);
  } else {
    emitLibrary(store);
  }
  return IntentResult::success(Json{{"ok", true}});
}

// zoneOfRoom reads the world model, not the Library, and answers null zone and floor instead of
// failing when the room is unknown.
IntentResult MapService::librarySearch(const std::string& op, const Json& doc) {
  if (op == "library.zoneOfRoom") {
    auto model = world();
    const auto room = intField(doc, "room");
    const world::Room* r = model && room ? model->room(*room) : nullptr;
    if (!r) return IntentResult::success(Json{{"zone", nullptr}, {"floor", nullptr}});
    return IntentResult::success(Json{{"zone", r->zone}, {"floor", r->floor}});
  }
  const LibraryStore& store = stringField(doc, "store") == "public" ? *publicLibrary_ : *sourceLibrary_;
  if (!store.snapshot) return IntentResult::failure("The Library is not loaded.");
  const auto& snapshot = *store.snapshot;
  // Narrows intField's int64 result to int for the filter fields.
  auto optInt = [&doc](std::string_view key) -> std::optional<int> {
    auto v = intField(doc, key);
    return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
  };
  if (op == "library.items") {
    world::ItemFilters f;
    f.text = stringField(doc, "text");
    f.slot = stringField(doc, "slot");
    f.type = stringField(doc, "type");
    f.maxLevel = optInt("maxLevel");
    f.cls = stringField(doc, "cls");
    f.stat = stringField(doc, "stat");
    f.zone = optInt("zone");
    return IntentResult::success(world::itemSearchJson(snapshot, f));
  }
  if (op == "library.mobs") {
    world::CreatureFilters f;
    f.text = stringField(doc, "text");
    f.minLevel = optInt("minLevel");
    f.maxLevel = optInt("maxLevel");
    f.zone = optInt("zone");
    return IntentResult::success(world::creatureSearchJson(snapshot, f));
  }
  const auto vnum = optInt("vnum");
  if (op == "library.item" || op == "library.mob") {
    if (!vnum) return IntentResult::failure("Name an entry by its number.");
    Json detail = op == "library.item" ? world::itemDetailJson(snapshot, *vnum, optInt("zone"))
                                       : world::creatureDetailJson(snapshot, *vnum, optInt("zone"));
    if (detail.is_null()) return IntentResult::failure("That entry is not in the Library.");
    return IntentResult::success(std::move(detail));
  }
  if (op == "library.choices") return IntentResult::success(world::libraryChoicesJson(snapshot));
  if (op == "library.places") {
    const auto zone = optInt("zone");
    if (!zone) return IntentResult::failure("Name a zone by its number.");
    return IntentResult::success(world::placesJson(snapshot, *zone));
  }
  // Reached for any library op not matched above.
  return IntentResult::failure("Unknown intent \"" + op + "\".");
}

// Uses the explicit window when one is given, with no fallback if it has no session. Next comes
// the first walk in walks_ that is not done, then the focused window, even if that has no session,
// and finally sourceSession().
std::shared_ptr<GameSession> MapService::characterOf(const Json& doc) const {
  const std::string window = stringField(doc, "window");
  if (!window.empty()) return access_.session ? access_.session(window) : nullptr;
  for (const auto& [id, w] : walks_) {
    if (!w->done) return w->session;  // the walking character
  }
  if (access_.focused) {
    if (auto id = access_.focused()) return access_.session(*id);
  }
  return sourceSession();
}

IntentResult MapService::builderGates(const Json& doc) {
  auto s = characterOf(doc);
  Json out{{"builder", false}, {"travel", false}, {"access", false}, {"implementor", false}};
  if (!s) {
    out["accessText"] = builder::kAccessNotGated;
    return IntentResult::success(out);
  }
  const auto g = builder::gatesOf(*s);
  // The implementor flag comes from the gates' sharedMap value.
  out = Json{{"builder", g.builder}, {"travel", g.travel}, {"access", g.access}, {"implementor", g.sharedMap}};
  if (!g.access) out["accessText"] = g.accessText;
  return IntentResult::success(out);
}

// Rejects a caller without the travel gate, any kind other than room or mob, and a missing vnum. A
// zone is sent only when it is 0 or more. The immediate answer only confirms that the request was
// sent.
IntentResult MapService::builderTravel(const Json& doc) {
  auto s = characterOf(doc);
  if (!s || !builder::gatesOf(*s).travel) {
    return IntentResult::success(Json{{"ok", false}, {"message", builder::kTravelNotGated}});
  }
  const std::string kind = stringField(doc, "kind");
  const auto vnum = intField(doc, "vnum");
  if ((kind != "room" && kind != "mob") || !vnum) return IntentResult::failure("Name a room or creature to travel to.");
  OrderedJson params{{"kind", kind}, {"vnum", *vnum}};
  if (auto zone = intField(doc, "zone"); zone && *zone >= 0) params["zone"] = *zone;
  // The answer comes later as a "builderTravel" event.
  std::weak_ptr<int> alive = alive_;
  const std::string window = s->id();
  s->request("Builder.Travel", params, std::nullopt,
             [this, alive, window](bool ok, const Json& data, const std::string& error) {
               if (alive.expired()) return;
               auto result = builder::readTravelAnswer(ok, data, error);
               host_.emit(Json{{"type", "builderTravel"},
                               {"window", window},
                               {"ok", result.ok},
                               {"message", result.ok ? result.value : result.error}});
             });
  return IntentResult::success(Json{{"ok", true}, {"message", ""}});
}

// Checks in order: a loaded map, a connected and named character, a known current room, a route,
// and commands for it. An empty command list means the character already stands at the
// destination.
Result<std::vector<std::string>> MapService::routeCommands(const GameSession& s, world::RoomNumber to) const {
  using R = Result<std::vector<std::string>>;
  auto model = world();
  if (!model) return R::failure("The map is not loaded.");
  const auto from = roomOf(s);
  const std::string name = characterName(s);
  if (!sessionConnected(s) || name.empty()) return R::failure("Log a character in to walk here.");
  if (!from) return R::failure("No safe walking route from " + name + "'s room.");
  auto route = world::findRoute(*model, *from, to);
  if (!route) return R::failure("No safe walking route from " + name + "'s room.");
  auto commands = world::walkCommands(*model, *from, *route);
  if (!commands) return R::failure("No safe walking route from " + name + "'s room.");
  if (commands->empty()) return R::failure(name + " is here.");
  return R::success(std::move(*commands));
}

// Joins the commands with "*", so ["n","e"] gives "n*e", a count of 2 and "Copied 2 commands."
IntentResult MapService::copyRoute(const Json& doc) {
  auto s = characterOf(doc);
  const auto to = intField(doc, "to");
  if (!s || !to) return IntentResult::failure("Log a character in to walk here.");
  auto commands = routeCommands(*s, *to);
  if (!commands.ok) return IntentResult::failure(commands.error);
  std::string text;
  for (const auto& c : commands.value) text += (text.empty() ? "" : "*") + c;
  const auto count = commands.value.size();
  return IntentResult::success(Json{{"text", text}, {"count", count},
                                    {"message", "Copied " + std::to_string(count) + " command" + (count == 1 ? "" : "s") + "."}});
}

// The trimmed name appears only in the reply message; saveRouteAlias receives the name as given.
IntentResult MapService::saveRoute(const Json& doc) {
  auto s = characterOf(doc);
  const auto to = intField(doc, "to");
  if (!s) return IntentResult::success(Json{{"ok", false}, {"message", "The character window is unavailable."}});
  if (!to) return IntentResult::success(Json{{"ok", false}, {"message", "Choose a destination first."}});
  auto commands = routeCommands(*s, *to);
  if (!commands.ok) return IntentResult::success(Json{{"ok", false}, {"message", commands.error}});
  if (!access_.saveRouteAlias) return IntentResult::failure("Route aliases are not available.");
  const std::string name = stringField(doc, "name");
  const auto first = name.find_first_not_of(" \t\r\n");
  const std::string trimmedName =
      first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  auto saved = access_.saveRouteAlias(s->id(), name, commands.value);
  if (!saved.ok) return IntentResult::success(Json{{"ok", false}, {"message", saved.error}});
  return IntentResult::success(
      Json{{"ok", true}, {"message", "Saved \"" + trimmedName + "\" in the " + saved.value + " profile."}});
}

// Requires a connected, named character at level 31 or more, then sends the goto command directly.
IntentResult MapService::mapGoto(const Json& doc) {
  auto s = characterOf(doc);
  const auto room = intField(doc, "room");
  if (!room) return IntentResult::failure("Name a room by its number.");
  if (!s || !sessionConnected(*s) || characterName(*s).empty()) {
    return IntentResult::success(Json{{"ok", false}, {"error", "Log a character in to walk here."}});
  }
  const Json* status = findField(*s->data(), "status");
  const auto level = status ? intField(*status, "level") : std::nullopt;
  if (!level || *level < 31) {
    return IntentResult::success(Json{{"ok", false}, {"error", "Only immortals can go to a room directly."}});
  }
  s->send("goto " + std::to_string(*room));
  return IntentResult::success(Json{{"ok", true}});
}

// Builder access administration answers later as "builderAccess" events:
// {window, ok, rows?, zones?, notice?, error?, locked}.
void MapService::loadAccessList(const std::shared_ptr<GameSession>& s, std::uint64_t token, std::string notice) {
  // Each answer carries the token it was started with and is dropped if a newer list or change
  // request has raised accessToken_ since. A failed reload after a change with a notice sets
  // accessLocked_, which blocks further changes until a list load succeeds.
  std::weak_ptr<int> alive = alive_;
  const std::string window = s->id();
  accessBusy_ = true;
  s->request("Builder.Access.List", OrderedJson::object(), std::nullopt,
             [this, alive, token, window, notice](bool ok, const Json& data, const std::string& error) {
               if (alive.expired() || token != accessToken_) return;
               accessBusy_ = false;
               Json event{{"type", "builderAccess"}, {"window", window}};
               auto list = ok ? builder::readAccessList(data) : Result<Json>::failure(error);
               if (list.ok) {
                 accessLocked_ = false;
                 event["ok"] = true;
                 event["rows"] = builder::accessRowsForView(list.value.at("rows"));
                 event["zones"] = list.value.at("zones");
                 if (!notice.empty()) event["notice"] = notice;
                 if (list.value.at("rows").empty()) event["emptyText"] = builder::kNoMatchingPermissions;
               } else if (!notice.empty()) {
                 // The change went through but the list could not be read back.
                 accessLocked_ = true;
                 event["ok"] = false;
                 event["error"] = builder::kAccessRefreshFailed;
               } else {
                 event["ok"] = false;
                 event["error"] = list.error;
               }
               event["locked"] = accessLocked_;
               if (accessLocked_) event["lockedText"] = builder::kAccessLocked;
               host_.emit(event);
             });
}

// Starting a list takes a new token, so the answer of any pending list or change request is
// dropped when it arrives.
IntentResult MapService::accessList(const Json& doc) {
  auto s = characterOf(doc);
  if (!s || !builder::gatesOf(*s).access) {
    return IntentResult::success(Json{{"ok", false}, {"error", s ? builder::gatesOf(*s).accessText : builder::kAccessNotGated}});
  }
  loadAccessList(s, ++accessToken_, {});
  return IntentResult::success(Json{{"ok", true}, {"locked", accessLocked_}});
}

// Refuses a change while locked or while another access request is busy. The parameters are sent
// in a fixed key order with name first. On success the list is reloaded under the same token, with
// the change's text as its notice.
IntentResult MapService::accessChange(const Json& doc) {
  auto s = characterOf(doc);
  if (!s || !builder::gatesOf(*s).access) {
    return IntentResult::success(Json{{"ok", false}, {"error", s ? builder::gatesOf(*s).accessText : builder::kAccessNotGated}});
  }
  if (accessLocked_) return IntentResult::success(Json{{"ok", false}, {"error", builder::kAccessLocked}, {"locked", true}});
  if (accessBusy_) return IntentResult::success(Json{{"ok", false}, {"error", "Wait for the current access request to finish."}});
  const std::string change = stringField(doc, "change");
  const Json* scope = findField(doc, change == "owner" ? "zone" : "scope");
  auto params = builder::accessChangeParams(change, stringField(doc, "name"), scope ? *scope : Json());
  if (!params.ok) return IntentResult::success(Json{{"ok", false}, {"error", params.error}});
  const std::uint64_t token = ++accessToken_;
  std::weak_ptr<int> alive = alive_;
  accessBusy_ = true;
  OrderedJson ordered;
  if (change != "owner") {
    ordered = OrderedJson{{"name", params.value.at("name")}, {"scope", params.value.at("scope")}};
  } else {
    ordered = OrderedJson{{"name", params.value.at("name")}, {"zone", params.value.at("zone")}};
  }
  s->request(builder::accessChangePackage(change), ordered, std::nullopt,
             [this, alive, token, s](bool ok, const Json& data, const std::string& error) {
               if (alive.expired() || token != accessToken_) return;
               accessBusy_ = false;
               auto result = ok ? builder::readAccessChange(data) : Result<std::string>::failure(error);
               if (!result.ok) {
                 host_.emit(Json{{"type", "builderAccess"}, {"window", s->id()}, {"ok", false}, {"error", result.error},
                                 {"locked", accessLocked_}});
                 return;
               }
               loadAccessList(s, accessToken_, result.value);
             });
  return IntentResult::success(Json{{"ok", true}, {"locked", false}});
}

// The order of checks matters: library.load is matched before the catch-all library prefix, and
// WorldMapEdit ops come last. Any other op gives nullopt.
std::optional<IntentResult> MapService::intent(const std::string& op, const Json& doc) {
  if (op == "map.load") return mapLoad(doc);
  if (op == "map.worldSource") return worldSource();
  if (op == "map.worldRooms") return worldRooms();
  if (op == "map.copyRoute") return copyRoute(doc);
  if (op == "map.saveRoute") return saveRoute(doc);
  if (op == "map.goto") return mapGoto(doc);
  if (op == "map.zoneView") return zoneView(doc);
  if (op == "map.room") return roomDetails(doc);
  if (op == "map.walk") return walk(doc);
  if (op == "map.stopWalk") return stopWalk(doc);
  // Saves the setting, then always reloads the map, even when the key is unchanged, so the new
  // hidden-zone choice applies.
  if (op == "map.showHidden") {
    // The builder's choice is kept in storage; the map reloads with or without hidden zones.
    const bool on = boolField(doc, "on");
    if (!host_.storageSet("map.show-hidden-codex.v1", on ? "true" : "false")) {
      return IntentResult::failure("The setting could not be saved.");
    }
    refresh();
    startLoad();
    return IntentResult::success(Json{{"ok", true}, {"on", on}});
  }
  if (op == "builder.access.list") return accessList(doc);
  if (op == "builder.access.change") return accessChange(doc);
  if (op == "library.load") return libraryLoad(doc);
  if (op.starts_with("library.")) return librarySearch(op, doc);
  if (op == "builder.gates") return builderGates(doc);
  if (op == "builder.travel") return builderTravel(doc);
  if (WorldMapEdit::handles(op)) return layoutEdit_.intent(op, doc, characterOf(doc));
  return std::nullopt;
}

}  // namespace kestrel::app
