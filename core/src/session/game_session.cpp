/*
 * Runs one game connection. It opens a transport through a factory and feeds incoming bytes to a
 * telnet parser or an engine message reader, depending on the target. Text becomes styled lines in
 * a trimmed scrollback, and state lives in an immutable JSON snapshot that is replaced on every
 * update. A generation counter is bumped on each connect and each close, and callbacks carrying an
 * older generation are ignored. Outgoing text is split, echoed and queued, while engine requests
 * are numbered "r<n>", timed out and failed together when the connection ends.
 */
#include "kestrel/session/game_session.h"

#include <chrono>

#include "kestrel/app_config.h"
#include "kestrel/platform/host.h"
#include "kestrel/protocol/engine_reader.h"
#include "kestrel/protocol/telnet_parser.h"
#include "kestrel/session/command_text.h"
#include "kestrel/session/game_state.h"
#include "kestrel/text/text_run_parser.h"

namespace kestrel::session {

namespace {

constexpr std::uint8_t kBrightRed = 9;
constexpr std::uint8_t kBrightYellow = 11;
constexpr std::uint8_t kGrey = 8;

Json initialData() {
  return Json{{"state", "idle"},   {"closeReason", ""}, {"passwordPrompt", false},
              {"vitals", nullptr}, {"status", nullptr}, {"room", nullptr},
              {"affects", Json::array()}, {"group", nullptr}, {"mobs", Json::array()}};
}

// The number of a request id "r<n>", or nothing.
std::optional<std::uint64_t> requestNumber(const std::string& id) {
  // Accepts "r" followed by 1 to 20 digits without a leading zero; "r0", "r05" and "r1a" give
  // nothing.
  if (id.size() < 2 || id.size() > 21 || id[0] != 'r' || id[1] == '0') return std::nullopt;
  std::uint64_t n = 0;
  for (std::size_t i = 1; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(id[i] - '0');
  }
  return n;
}

text::Line noticeLine(std::string text) {
  text::Style style;
  style.fg = text::Color::palette(kBrightRed);
  style.bold = true;
  return text::makeLine(std::move(text), style, "echo");
}

}  // namespace

// Waiting and Showing get their own names; No and any other value give "no".
const char* revealRoomName(RevealRoom state) {
  switch (state) {
    case RevealRoom::Waiting: return "waiting";
    case RevealRoom::Showing: return "showing";
    case RevealRoom::No: break;
  }
  return "no";
}

std::shared_ptr<GameSession> GameSession::create(std::string id, Target target,
                                                 std::shared_ptr<TransportFactory> transports, Host* host) {
  // Construction goes through create, so the session is always owned by a shared_ptr, which
  // weak_from_this in connect and request relies on.
  return std::shared_ptr<GameSession>(new GameSession(std::move(id), target, std::move(transports), host));
}

GameSession::GameSession(std::string id, Target target, std::shared_ptr<TransportFactory> transports, Host* host)
    : id_(std::move(id)),
      target_(target),
      transports_(std::move(transports)),
      host_(host),
      data_(std::make_shared<const Json>(initialData())),
      commands_(host) {
  // Readers are made at construction, so runs_ and the parsers exist even before the first
  // connect.
  makeReaders();
}

// Drops outstanding requests and clears their timers without calling their callbacks.
GameSession::~GameSession() { takePending(); }

std::string GameSession::state() const { return stringField(*data_, "state"); }

// Example: reason "timeout" gives "*** Disconnected: timeout ***", and an empty reason gives "***
// Disconnected ***".
text::Line GameSession::disconnectLine(const std::string& reason) {
  std::string text = "*** Disconnected";
  if (!reason.empty()) text += ": " + reason;
  text += " ***";
  return noticeLine(std::move(text));
}

text::Line GameSession::echoLine(const std::string& text, const std::optional<std::string>& note, Typed typed) {
  text::Style echo;
  echo.fg = text::Color::palette(kBrightYellow);
  text::Line line = text::makeLine(text, echo, "echo");
  if (note && !note->empty()) {
    text::Style noteStyle;
    noteStyle.fg = text::Color::palette(kGrey);
    noteStyle.italic = true;
    // The note is added both to the line text and as its own grey italic run, so the text and the
    // runs stay in step.
    std::string label = "   [" + *note + "]";
    line.text += label;
    line.runs.push_back(text::Run{std::move(label), noteStyle, {}, {}, {}});
  }
  line.typed = typed == Typed::Yes;
  return line;
}

void GameSession::makeReaders() {
  runs_ = std::make_unique<text::TextRunParser>();
  // Counting reader sets lets emitPartial see a change even when a fresh parser's partial version
  // repeats an old one.
  ++readersMade_;
  // Every handler belongs to the connection it was made for; a listener that
  // reconnects in the middle of a chunk leaves the rest of that chunk unread.
  const std::uint64_t g = generation_;
  // The channel flag is the inverse of channelsInMud_ and is fixed for this reader set until the
  // next makeReaders.
  protocol::TelnetOptions options{app_config::kProductName, app_config::kVersion, !channelsInMud_, 100, 40};
  protocol::TelnetHandlers handlers;
  handlers.text = [this, g](std::string_view text) {
    if (g == generation_) receiveText(text);
  };
  handlers.gmcp = [this, g](const std::string& package, const std::optional<Json>& data) {
    if (g == generation_) received(package, data ? *data : Json());
  };
  handlers.prompt = [this, g] {
    if (g == generation_) receivePrompt();
  };
  handlers.echo = [this, g](bool on) {
    // Only a real change of echo state updates the snapshot, which spares data listeners an empty
    // publish.
    if (g == generation_ && boolField(*data_, "passwordPrompt") != on) update({{"passwordPrompt", on}});
  };
  handlers.send = [this, g](Bytes bytes) {
    if (g == generation_ && transport_) transport_->send(bytes);
  };
  telnet_ = std::make_shared<protocol::TelnetParser>(std::move(options), std::move(handlers));
  // These handlers check no generation; their reader is fed only from transportData, which does.
  direct_ = std::make_shared<protocol::EngineReader>(protocol::EngineReader::Handlers{
      [this](const Json& features) { receiveHello(features); },
      [this](const std::string& text, const std::optional<Json>& ref) { receiveDirectText(text, ref); },
      [this](const std::string& text, bool password) { receiveDirectPrompt(text, password); },
      [this](const std::string& package, const Json& data) { received(package, data); },
      [this](const Json& message) { receiveResponse(message); },
      [this](const std::string& message) { receiveEngineError(message); },
      [this](const std::string& message) { protocolFailure(message); },
  });
}

void GameSession::connect() {
  const std::string current = state();
  // A second connect while connecting or connected is ignored; idle and closed sessions start
  // anew.
  if (current == "connecting" || current == "connected") return;

  // Bumping the generation first makes every handler of the previous connection inert before
  // anything else runs.
  const std::uint64_t g = ++generation_;
  commands_.clear();
  makeReaders();
  directReady_ = false;
  takePending();  // already failed when the last connection ended
  revealRoom_ = RevealRoom::No;
  disconnectBeforeOpen_.reset();

  // Resets every per-connection field and removes the engine-only ones; "epoch" exposes the new
  // generation to listeners.
  update(
      {{"state", "connecting"},
       {"epoch", g},
       {"closeReason", ""},
       {"passwordPrompt", false},
       {"vitals", nullptr},
       {"status", nullptr},
       {"room", nullptr},
       {"affects", Json::array()},
       {"group", nullptr},
       {"mobs", Json::array()},
       {"activeEffects", Json::object()}},
      {"engineFeatures", "soundtrack", "mediaSettings", "scout", "combatActive"});
  if (generation_ != g) return;  // a data listener changed the course already

  std::weak_ptr<GameSession> weak = weak_from_this();
  TransportHandlers handlers{
      [weak, g] {
        if (auto self = weak.lock()) self->transportOpened(g);
      },
      [weak, g](const Bytes& bytes) {
        if (auto self = weak.lock()) self->transportData(g, bytes);
      },
      [weak, g](const std::string& reason) {
        if (auto self = weak.lock()) self->transportClosed(g, reason);
      },
  };
  std::shared_ptr<Transport> transport = transports_->open(target_, std::move(handlers));
  // A listener woken during open may have reconnected or closed, and the transport just opened is
  // then not kept.
  if (generation_ != g) return;
  transport_ = std::move(transport);
  // A disconnect asked for while open was still running is carried out now that the transport
  // exists.
  if (disconnectBeforeOpen_ == g) transport_->close();
}

void GameSession::disconnect() {
  commands_.clear();
  if (transport_) {
    transport_->close();
  } else if (state() == "connecting") {
    // With no transport yet, the request is remembered by generation, so connect closes the
    // transport once it arrives.
    disconnectBeforeOpen_ = generation_;
  }
}

void GameSession::sendInput(std::string_view line) {
  if (!transport_) return;
  // Direct targets take input only after the engine's greeting, and earlier lines are dropped.
  if (target_ == Target::Telnet) {
    telnet_->sendLine(line);
  } else if (directReady_) {
    transport_->sendText(protocol::EngineReader::inputMessage(std::string(line)));
  }
}

bool GameSession::loggedIn() const {
  const Json* status = findField(*data_, "status");
  // Logged in means the snapshot holds a non-null "status".
  return status && !status->is_null();
}

bool GameSession::passwordPrompt() const { return boolField(*data_, "passwordPrompt"); }

void GameSession::send(std::string_view text, std::optional<std::string> note, Typed typed,
                       CommandQueue::Validity valid) {
  if (state() != "connected") return;
  if (passwordPrompt()) {
    sendInput(text);  // a password: never split, echoed or offered to the hooks
    return;
  }
  const std::uint64_t g = generation_;
  const std::string whole(text);
  // Hooks are copied before the call: they may replace themselves.
  if (auto intercept = commandInterceptor_; intercept && loggedIn() && intercept(whole)) return;

  // A speed-walk alias is kept whole when "*" is the separator, since splitting would cut its body
  // into pieces.
  std::vector<std::string> pieces = loggedIn() && separator_ == "*" && isSpeedWalkAlias(whole)
                                        ? std::vector<std::string>{whole}
                                        : splitCommands(whole, separator_);
  if (auto expand = expander_) {
    std::vector<std::string> expanded;
    for (std::string& piece : pieces) {
      // "#wait" pieces bypass the expander, so expansion never swallows a pause.
      if (waitMilliseconds(piece)) {
        expanded.push_back(std::move(piece));
        continue;
      }
      for (std::string& command : expand(piece)) expanded.push_back(std::move(command));
    }
    pieces = std::move(expanded);
  }

  std::string echo;
  if (pieces.empty()) {
    // Reached only when the expander returned nothing for every piece; the typed text is still
    // echoed, masked.
    echo = maskCommand(whole);
  } else {
    // Each piece is masked on its own and joined by the separator, or by ";" when none is set.
    const std::string joiner = separator_.empty() ? ";" : separator_;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i) echo += joiner;
      echo += maskCommand(pieces[i]);
    }
  }
  addLines({echoLine(echo, note, typed)});
  // Marks that the next room-tagged lines should lose their tag and be shown.
  if (isLookCommand(whole)) revealRoom_ = RevealRoom::Waiting;

  // Checked before each queued command, so a reconnect, a close or the caller's own test cancels
  // the rest of the batch.
  auto stillValid = [this, g, valid = std::move(valid)] {
    return generation_ == g && state() == "connected" && (!valid || valid());
  };
  commands_.enqueue(
      std::move(pieces),
      [this, stillValid](const std::string& command) {
        // The client-command hook may take a command and handle it itself; otherwise the command
        // goes to the server.
        if (auto take = queuedClientCommand_; take && take(command, stillValid)) return;
        sendInput(command);
      },
      stillValid, CommandQueue::Waits::Yes);
}

void GameSession::sendLines(const std::vector<std::string>& lines) {
  if (state() != "connected" || lines.empty()) return;
  const std::uint64_t g = generation_;
  // At a password prompt the lines are sent without an echo, and Waits::No sends "#wait" lines as
  // text instead of pausing.
  if (!passwordPrompt()) {
    std::vector<text::Line> echoes;
    for (const std::string& line : lines) echoes.push_back(echoLine(maskCommand(line), std::nullopt, Typed::Yes));
    addLines(std::move(echoes));
  }
  commands_.enqueue(
      lines, [this](const std::string& line) { sendInput(line); },
      [this, g] { return generation_ == g && state() == "connected"; }, CommandQueue::Waits::No);
}

void GameSession::sendLoginName(std::string_view name) {
  // Login names must be 2 to 20 ASCII letters and are sent only before login; anything else is
  // ignored without a message.
  if (state() != "connected" || loggedIn() || name.size() < 2 || name.size() > 20) return;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return;
  }
  sendInput(name);
}

void GameSession::setChannelsInMud(bool flag) {
  if (flag == channelsInMud_) return;
  channelsInMud_ = flag;
  // gmcp drops this unless connected, while the telnet reader picks the flag up at the next
  // makeReaders.
  gmcp("Client.Options", OrderedJson{{"channel_text", flag}});
}

void GameSession::request(const std::string& method, const OrderedJson& params, std::optional<Json> correlationId,
                          RequestDone done) {
  // Failure is reported through done before this returns.
  if (target_ == Target::Telnet || !directReady_ || state() != "connected") {
    done(false, nullptr, protocol::kApiNotConnected);
    return;
  }
  // Request numbers only grow and are never reused, so a late answer cannot match a newer request.
  const std::uint64_t number = nextApiRequest_++;
  const std::string id = "r" + std::to_string(number);
  PendingRequest pending{method, std::move(correlationId), std::nullopt, std::move(done)};
  if (host_) {
    std::weak_ptr<GameSession> weak = weak_from_this();
    // Without a host no timer is set, and the request waits for an answer or for the connection to
    // end.
    pending.timer = host_->setTimer(protocol::kRequestTimeoutMs, [weak, number] {
      if (auto self = weak.lock()) self->requestTimedOut(number);
    });
  }
  pending_.emplace(number, std::move(pending));
  // Dropped by the transport when the socket is not open: the request then times out.
  if (transport_) transport_->sendText(protocol::EngineReader::requestMessage(id, method, params));
}

void GameSession::gmcp(const std::string& package, const OrderedJson& data) {
  if (state() != "connected") return;
  if (target_ == Target::Telnet) {
    telnet_->sendGmcp(package, data.is_null() ? std::nullopt : std::optional<OrderedJson>(data));
    return;
  }
  OrderedJson params = data.is_object() ? data : OrderedJson::object();
  std::optional<Json> correlation;
  // A numeric request_id is moved out of the params into the correlation, and a non-numeric one is
  // just removed.
  if (auto requestId = params.find("request_id"); requestId != params.end()) {
    if (requestId->is_number()) correlation = Json(*requestId);
    params.erase(requestId);
  }
  std::weak_ptr<GameSession> weak = weak_from_this();
  request(package, params, correlation,
          [weak, package, correlation](bool ok, const Json&, const std::string& error) {
            if (ok) return;
            auto self = weak.lock();
            if (!self) return;
            // A failure comes back as a "<first segment>.Error" message, so "Char.Items.Inventory"
            // fails as "Char.Error" carrying the request id, the method and the error text.
            self->received(package.substr(0, package.find('.')) + ".Error",
                           Json{{"request_id", correlation ? *correlation : Json(nullptr)},
                                {"method", package},
                                {"message", error}});
          });
}

void GameSession::received(const std::string& package, const Json& data) {
  // The game state model applies the message to the snapshot (one update at most),
  // then the message listeners and the gmcp listeners see it.
  PackageOutcome outcome = applyPackage(*data_, package, data, [this] { return now(); });
  // Publishes only when the package changed the state.
  if (outcome.snapshot) publish(std::make_shared<const Json>(std::move(*outcome.snapshot)));
  switch (outcome.listener) {
    case MessageListener::Channel: channelListeners_.call(outcome.message); break;
    case MessageListener::Combat: combatListeners_.call(outcome.message); break;
    case MessageListener::Progress: progressListeners_.call(outcome.message); break;
    case MessageListener::None: break;
  }
  if (!outcome.toGmcp) return;
  if (outcome.gmcpData) {
    // Listeners get the model's rewritten data when it supplied some, otherwise the original data,
    // with null passed as a null pointer.
    gmcpListeners_.call(package, &*outcome.gmcpData);
  } else {
    gmcpListeners_.call(package, data.is_null() ? nullptr : &data);
  }
}

double GameSession::now() const {
  // Without a host, falls back to wall-clock milliseconds since the epoch.
  if (host_) return host_->now();
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void GameSession::publish(Snapshot next) {
  data_ = std::move(next);
  // Every publish notifies the data listeners, even when the content did not change.
  dataListeners_.call();
}

void GameSession::requestTimedOut(std::uint64_t number) {
  auto it = pending_.find(number);
  if (it == pending_.end()) return;
  // The request is moved out and erased before done runs, so a callback that requests or
  // reconnects cannot meet this request again.
  PendingRequest request = std::move(it->second);
  pending_.erase(it);
  request.done(false, nullptr, protocol::requestTimeoutMessage(request.method));
}

std::map<std::uint64_t, GameSession::PendingRequest> GameSession::takePending() {
  std::map<std::uint64_t, PendingRequest> taken;
  // Swapping empties pending_ before any timer is cleared or callback runs, so requests made by
  // the callbacks are not swept up.
  taken.swap(pending_);
  if (host_) {
    for (auto& [number, request] : taken) {
      if (request.timer) host_->clearTimer(*request.timer);
    }
  }
  return taken;
}

void GameSession::failPending(const std::string& message) {
  // Every pending request fails with the same message.
  for (auto& [number, request] : takePending()) request.done(false, nullptr, message);
}

std::optional<text::Line> GameSession::partial() const { return runs_->partial(); }

void GameSession::update(const Json& fields, std::initializer_list<std::string_view> remove) {
  // Copy-on-write keeps the old snapshot unchanged for anyone still holding it, and removed keys
  // that are absent are ignored.
  auto next = std::make_shared<Json>(*data_);
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) (*next)[it.key()] = it.value();
  }
  for (std::string_view key : remove) {
    auto it = next->find(key);
    if (it != next->end()) next->erase(it);
  }
  publish(std::move(next));
}

void GameSession::addLines(std::vector<text::Line> batch) {
  // Lines added by a listener during delivery are queued and delivered after the current batch,
  // which keeps their order.
  if (addingLines_) {
    queuedBatches_.push_back(std::move(batch));
    return;
  }
  struct Guard {
    GameSession& s;
    ~Guard() {
      s.addingLines_ = false;
      // Also runs if a listener throws, in which case any queued batches are dropped.
      s.queuedBatches_.clear();
    }
  } guard{*this};
  addingLines_ = true;

  std::vector<text::Line> current = std::move(batch);
  for (;;) {
    revealRoomLines(current);
    for (const text::Line& line : current) lines_.append(line);
    // Trimming waits until TRIM_SLACK extra lines pile up and then cuts back to MAX_LINES, so not
    // every append shifts the buffer.
    if (lines_.size() > MAX_LINES + TRIM_SLACK) lines_.dropFront(lines_.size() - MAX_LINES);
    linesListeners_.call(current);
    if (queuedBatches_.empty()) break;
    current = std::move(queuedBatches_.front());
    queuedBatches_.pop_front();
  }
}

void GameSession::revealRoomLines(std::vector<text::Line>& batch) {
  for (text::Line& line : batch) {
    // While Waiting, lines pass untouched until a room-tagged one. That line and the room lines
    // after it lose their tag, and the first other line ends the reveal.
    if (revealRoom_ == RevealRoom::No) return;
    if (line.tag == "room") {
      line.tag.reset();
      revealRoom_ = RevealRoom::Showing;
    } else if (revealRoom_ == RevealRoom::Showing) {
      revealRoom_ = RevealRoom::No;
    }
  }
}

void GameSession::emitPartial() {
  // Listeners hear of the unfinished line only when it changed: a chunk that only
  // finished lines or carried markup has nothing new to show.
  const std::pair<std::uint64_t, std::uint64_t> current{readersMade_, runs_->partialVersion()};
  if (current == partialNotified_) return;
  partialNotified_ = current;
  partialListeners_.call();
}

void GameSession::removeAllListeners() {
  dataListeners_.clear();
  linesListeners_.clear();
  partialListeners_.clear();
  channelListeners_.clear();
  combatListeners_.clear();
  progressListeners_.clear();
  gmcpListeners_.clear();
}

void GameSession::transportOpened(std::uint64_t g) {
  if (g != generation_) return;
  // The direct targets become "connected" with the engine's greeting instead.
  if (target_ == Target::Telnet) update({{"state", "connected"}});
}

void GameSession::transportData(std::uint64_t g, const Bytes& bytes) {
  if (g != generation_) return;
  if (target_ == Target::Telnet) {
    auto reader = telnet_;  // stays alive even if a listener reconnects meanwhile
    reader->feed(bytes);
  } else {
    auto reader = direct_;
    reader->read(bytes);
  }
}

void GameSession::transportClosed(std::uint64_t g, const std::string& reason) {
  if (g != generation_) return;
  // Bumping the generation first makes further events from this transport and the queued commands'
  // validity checks fail.
  ++generation_;
  commands_.clear();
  transport_.reset();
  directReady_ = false;
  // Callbacks run after the transport is cleared and directReady_ is reset, so any request they
  // make fails at once as not connected.
  failPending(protocol::kConnectionClosed);

  std::vector<text::Line> batch;
  // The unfinished line is closed first so the notice starts on its own line.
  if (auto last = runs_->breakLine()) batch.push_back(std::move(*last));
  batch.push_back(disconnectLine(reason));
  addLines(std::move(batch));
  emitPartial();
  // "closed" lets connect run again; soundtrack, mediaSettings and scout are removed, while
  // engineFeatures stays.
  update({{"state", "closed"}, {"closeReason", reason}, {"passwordPrompt", false}},
         {"soundtrack", "mediaSettings", "scout"});
}

void GameSession::protocolFailure(const std::string& message) {
  // The transport is taken out first, so by the time it is closed the generation has moved on and
  // its close callback does nothing.
  std::shared_ptr<Transport> transport = std::move(transport_);
  transport_.reset();
  directReady_ = false;
  ++generation_;
  commands_.clear();
  failPending(message);
  if (transport) transport->close();
  update({{"state", "closed"}, {"closeReason", message}}, {"soundtrack", "mediaSettings", "scout"});
}

void GameSession::receiveText(std::string_view text) {
  // Finished lines are added, while the unfinished rest stays in the run parser.
  std::vector<text::Line> finished = runs_->push(text);
  if (!finished.empty()) addLines(std::move(finished));
  emitPartial();
}

void GameSession::receivePrompt() {
  // A prompt ends the unfinished line, so it is added as a whole line.
  if (auto line = runs_->breakLine()) addLines({std::move(*line)});
  emitPartial();
}

void GameSession::receiveDirectText(std::string_view text, const std::optional<Json>& inspectionRef) {
  const bool partialBefore = runs_->hasPartial();
  std::vector<text::Line> finished = runs_->push(text);
  // An item reference belongs to a message that is exactly one whole, non-blank line.
  if (inspectionRef && !partialBefore && finished.size() == 1 && !runs_->hasPartial() &&
      !text::isBlankText(finished.front().text)) {
    finished.front().inspectionRef = *inspectionRef;
  }
  if (!finished.empty()) addLines(std::move(finished));
  emitPartial();
}

void GameSession::receiveDirectPrompt(const std::string& text, bool password) {
  const Json* status = findField(*data_, "status");
  // Counts as a game prompt only when logged in, not for a password, and when no text was pending
  // before it.
  const bool gamePrompt = status && !status->is_null() && !password && !runs_->hasPartial();
  runs_->push(text);  // lines the prompt text finishes are not kept
  if (auto line = runs_->breakLine()) {
    line->gamePrompt = gamePrompt;
    addLines({std::move(*line)});
  }
  if (boolField(*data_, "passwordPrompt") != password) update({{"passwordPrompt", password}});
  emitPartial();
}

void GameSession::receiveHello(const Json& features) {
  // The greeting marks the direct connection ready, so input and requests flow from here on.
  directReady_ = true;
  update({{"state", "connected"}, {"closeReason", ""}, {"engineFeatures", features}});
  const Json* inspectionFeature = findField(features, "inspection");
  const bool inspection = inspectionFeature && stringField(*inspectionFeature, "status") == "implemented";
  // The callback ignores the outcome, and inspect_refs is asked for only when the engine reports
  // inspection as "implemented".
  request("Client.Options",
          OrderedJson{{"line_tags", true}, {"media", true}, {"channel_text", channelsInMud_}, {"inspect_refs", inspection}},
          std::nullopt, [](bool, const Json&, const std::string&) {});
}

void GameSession::receiveResponse(const Json& message) {
  const auto number = requestNumber(stringField(message, "id"));
  // Ids not of the form "r<n>" are ignored.
  if (!number) return;
  auto it = pending_.find(*number);
  if (it == pending_.end()) return;  // late or unknown
  PendingRequest request = std::move(it->second);
  pending_.erase(it);
  if (host_ && request.timer) host_->clearTimer(*request.timer);

  const Json* method = findField(message, "method");
  // An answer naming another method fails the request instead of being delivered.
  if (!method || !method->is_string() || method->get_ref<const std::string&>() != request.method) {
    request.done(false, nullptr, protocol::kMethodMismatch);
    return;
  }
  if (!boolField(message, "ok")) {
    request.done(false, nullptr, stringField(message, "error", protocol::kRequestRejected));
    return;
  }
  const Json result = protocol::decodeResponseData(message);
  if (const Json* events = findField(result, "events"); events && events->is_array()) {
    for (const Json& event : *events) {
      const Json* package = findField(event, "package");
      if (!package || !package->is_string()) continue;
      const Json* data = findField(event, "data");
      Json delivered = data ? *data : Json();
      // Events carried in a response are replayed as incoming messages, tagged with the
      // correlation id when their data is an object.
      if (request.correlationId && delivered.is_object()) delivered["request_id"] = *request.correlationId;
      received(package->get<std::string>(), delivered);
    }
  }
  // done runs after every carried event, so it sees the state they produced.
  request.done(true, result, {});
}

void GameSession::receiveEngineError(const std::string& message) {
  std::vector<text::Line> batch;
  if (auto last = runs_->breakLine()) batch.push_back(std::move(*last));
  // The error is shown as a red notice line, and the connection stays open.
  batch.push_back(noticeLine("*** Engine error: " + message + " ***"));
  addLines(std::move(batch));
  emitPartial();
}

}  // namespace kestrel::session
