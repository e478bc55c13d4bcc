// One character's connection to one game: transport, protocol reader, scrollback,
// command queue and the state snapshot that views and automation observe.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/session/command_queue.h"
#include "kestrel/session/listener_set.h"
#include "kestrel/session/target.h"
#include "kestrel/session/transport.h"
#include "kestrel/text/line.h"
#include "kestrel/text/scrollback.h"

namespace kestrel {
class Host;
}

namespace kestrel::protocol {
class TelnetParser;
class EngineReader;
}  // namespace kestrel::protocol

namespace kestrel::text {
class TextRunParser;
}

namespace kestrel::session {

// Room-description reveal after a typed look: "waiting" for the room lines, "showing"
// them without their tag, or "no".
enum class RevealRoom : std::uint8_t { No, Waiting, Showing };
const char* revealRoomName(RevealRoom state);

// Whether sent text is the player's own typing (its echo is marked typed).
enum class Typed : bool { No, Yes };

// The state snapshot: a JSON object that is never modified once published. Every
// change publishes a new one, so observers can tell a change by identity.
using Snapshot = std::shared_ptr<const Json>;

// Completion of an engine request: ok with the answer's decoded data, or failed with
// a message. Called exactly once unless the session goes away or reconnects first.
using RequestDone = std::function<void(bool ok, const Json& data, const std::string& error)>;

class GameSession : public std::enable_shared_from_this<GameSession> {
 public:
  static constexpr std::size_t MAX_LINES = 200000;
  // Trimming waits until this many lines more than MAX_LINES have collected.
  static constexpr std::size_t TRIM_SLACK = 2000;

  // `host` gives the timers of engine requests and "#wait" pauses; without one,
  // requests never time out and pauses are skipped.
  static std::shared_ptr<GameSession> create(std::string id, Target target,
                                             std::shared_ptr<TransportFactory> transports,
                                             Host* host = nullptr);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  const std::string& id() const { return id_; }
  Target target() const { return target_; }
  bool directApi() const { return isDirectApi(target_); }

  Snapshot data() const { return data_; }
  std::string state() const;

  // The scrollback: finished lines by absolute number, from dropped() to lineEnd().
  const text::Scrollback& lines() const { return lines_; }
  std::uint64_t dropped() const { return lines_.dropped(); }
  // Absolute number of the line after the newest one (dropped + lines held).
  std::uint64_t lineEnd() const { return lines_.lineEnd(); }

  // Sets or clears the highlight colour text of a held line (triggers); false when
  // the line is not held.
  bool setHighlight(std::uint64_t number, std::optional<std::string> color) {
    return lines_.setHighlight(number, std::move(color));
  }

  RevealRoom revealRoom() const { return revealRoom_; }
  // The command pipeline sets "waiting" when the user types a look command.
  void setRevealRoom(RevealRoom state) { revealRoom_ = state; }

  std::uint64_t generation() const { return generation_; }
  bool directReady() const { return directReady_; }
  CommandQueue& commands() { return commands_; }
  bool queuedCommands() const { return commands_.busy(); }
  bool channelsInMud() const { return channelsInMud_; }
  // A character is logged in while the snapshot has a `status`.
  bool loggedIn() const;
  bool passwordPrompt() const;

  // Hooks of the command pipeline; an empty hook is skipped.
  // Sees the whole text before any splitting, only while logged in; true consumes it.
  using CommandInterceptor = std::function<bool(const std::string& text)>;
  // The commands to send in place of one command (aliases), possibly none.
  using Expander = std::function<std::vector<std::string>(const std::string& command)>;
  // Offered each command when the queue reaches it; true when it took the command.
  using QueuedClientCommand = std::function<bool(const std::string& command, const CommandQueue::Validity& valid)>;

  void setCommandInterceptor(CommandInterceptor hook) { commandInterceptor_ = std::move(hook); }
  void setExpander(Expander hook) { expander_ = std::move(hook); }
  void setQueuedClientCommand(QueuedClientCommand hook) { queuedClientCommand_ = std::move(hook); }

  // The command stacking text, ";" by default; empty turns splitting off.
  const std::string& separator() const { return separator_; }
  void setSeparator(std::string separator) { separator_ = std::move(separator); }

  // Opens a new connection; does nothing while "connecting" or "connected".
  void connect();
  // Clears the command queue and asks the transport to close. The state changes
  // only when the transport reports the closure.
  void disconnect();

  // One raw line on the target's protocol: a Telnet line, or an "input" message once
  // the engine's greeting was accepted.
  void sendInput(std::string_view line);

  // Typed or generated command text through the whole pipeline, only while
  // "connected": at a password prompt the text goes out raw and unechoed; otherwise
  // interception, splitting, expansion, one echo line (with the optional note, marked
  // typed when `typed`), the look reveal, and the queue. `valid` lets the caller
  // cancel commands that are still queued.
  void send(std::string_view text, std::optional<std::string> note = std::nullopt, Typed typed = Typed::No,
            CommandQueue::Validity valid = {});
  // One command per line, no interception, splitting, expansion or client commands;
  // "#wait" lines go to the game as text. Each line is echoed unless at a password
  // prompt.
  void sendLines(const std::vector<std::string>& lines);
  // The login name as raw input, when connected, not logged in and the name is 2 to
  // 20 ASCII letters.
  void sendLoginName(std::string_view name);
  // Ends a pause whose batch is no longer valid (see CommandQueue).
  void resumeIfCommandInvalid() { commands_.resumeIfInvalid(); }

  // Remembers whether channel messages stay in the game text; when the flag changes
  // on a connected session, tells the game with "Client.Options" {channel_text}.
  void setChannelsInMud(bool flag);

  // An engine request (direct targets only): sends {type: "request", id, method,
  // params} with ids "r1", "r2", ... and completes `done` with the decoded answer.
  // Fails at once with "The direct engine API is not connected." on the Telnet
  // target, before the greeting or when not "connected"; fails after 8000 ms without
  // an answer, at closure and at a protocol failure. Events of the answer are
  // delivered through received() before `done` runs, with `request_id` set to
  // `correlationId` (when given) in every object data.
  void request(const std::string& method, const OrderedJson& params, std::optional<Json> correlationId,
               RequestDone done);
  std::size_t pendingRequests() const { return pending_.size(); }

  // A GMCP-style message on either protocol; nothing unless "connected". Telnet sends
  // it as GMCP (null data: no body). The direct targets make it a request whose params
  // are `data` without `request_id` and whose correlation id is a numeric
  // `request_id`; a failure is delivered as "<first name part>.Error" with
  // {request_id, method, message}.
  // Keys go out in the order `data` has them.
  void gmcp(const std::string& package, const OrderedJson& data = OrderedJson());

  // The single entry point of engine events and GMCP messages (data null when the
  // message has no body): applies the package to the snapshot (game_state.h, one
  // update at most), then calls the channel, combat or progress listeners with their
  // message, then the gmcp listeners (every package except invalid media play and
  // stop orders; those get the validated order as data).
  void received(const std::string& package, const Json& data);

  // The local clock in milliseconds since the Unix epoch: the host's, else the
  // system clock.
  double now() const;

  // The unfinished last line, if any.
  std::optional<text::Line> partial() const;

  // Publishes a new snapshot with `fields` merged in and `remove` taken out, then
  // calls every data listener.
  void update(const Json& fields, std::initializer_list<std::string_view> remove = {});
  // Appends finished lines and calls every lines listener with the batch. While a
  // room reveal is under way, room lines lose their tag first. Once more than
  // MAX_LINES + TRIM_SLACK lines are held, the oldest go so that MAX_LINES remain.
  // A batch added from inside a lines listener is queued and appended after the
  // current one, in order.
  void addLines(std::vector<text::Line> batch);
  // Calls the partial listeners when the unfinished line changed since they last heard.
  void emitPartial();

  Remover onData(std::function<void()> listener) { return dataListeners_.add(std::move(listener)); }
  Remover onLines(std::function<void(const std::vector<text::Line>&)> listener) {
    return linesListeners_.add(std::move(listener));
  }
  Remover onPartial(std::function<void()> listener) { return partialListeners_.add(std::move(listener)); }
  Remover onChannel(std::function<void(const Json&)> listener) { return channelListeners_.add(std::move(listener)); }
  Remover onCombat(std::function<void(const Json&)> listener) { return combatListeners_.add(std::move(listener)); }
  Remover onProgress(std::function<void(const Json&)> listener) { return progressListeners_.add(std::move(listener)); }
  // Package name and data (null pointer when the message has no body).
  Remover onGmcp(std::function<void(const std::string&, const Json*)> listener) {
    return gmcpListeners_.add(std::move(listener));
  }
  // Drops every listener of every set.
  void removeAllListeners();

  // The echo line the session writes at a closure.
  static text::Line disconnectLine(const std::string& reason);
  // The echo of sent commands: bright yellow text, then "   [note]" in grey italics.
  static text::Line echoLine(const std::string& text, const std::optional<std::string>& note, Typed typed);

 private:
  GameSession(std::string id, Target target, std::shared_ptr<TransportFactory> transports, Host* host);

  struct PendingRequest {
    std::string method;
    std::optional<Json> correlationId;
    std::optional<std::uint32_t> timer;
    RequestDone done;
  };

  // Transport reports, each guarded by the generation it was opened for.
  void transportOpened(std::uint64_t generation);
  void transportData(std::uint64_t generation, const Bytes& bytes);
  void transportClosed(std::uint64_t generation, const std::string& reason);
  void protocolFailure(const std::string& message);

  // Protocol readers' reports.
  void receiveText(std::string_view text);
  void receivePrompt();
  // An engine "text" message; `inspectionRef` is an already validated item reference.
  void receiveDirectText(std::string_view text, const std::optional<Json>& inspectionRef);
  void receiveDirectPrompt(const std::string& text, bool password);
  void revealRoomLines(std::vector<text::Line>& batch);
  void receiveHello(const Json& features);
  void receiveEngineError(const std::string& message);
  void receiveResponse(const Json& message);

  void requestTimedOut(std::uint64_t number);
  // Takes every pending request out of the map and stops its timer.
  std::map<std::uint64_t, PendingRequest> takePending();
  void failPending(const std::string& message);

  void makeReaders();
  // Makes `next` the snapshot and calls every data listener.
  void publish(Snapshot next);

  std::string id_;
  Target target_;
  std::shared_ptr<TransportFactory> transports_;
  Host* host_ = nullptr;
  Snapshot data_;
  text::Scrollback lines_;
  RevealRoom revealRoom_ = RevealRoom::No;
  std::shared_ptr<Transport> transport_;
  std::uint64_t generation_ = 0;
  bool directReady_ = false;
  bool channelsInMud_ = false;
  CommandQueue commands_;
  std::string separator_ = ";";
  CommandInterceptor commandInterceptor_;
  Expander expander_;
  QueuedClientCommand queuedClientCommand_;

  std::shared_ptr<protocol::TelnetParser> telnet_;
  std::shared_ptr<protocol::EngineReader> direct_;
  std::map<std::uint64_t, PendingRequest> pending_;  // by request number
  std::uint64_t nextApiRequest_ = 1;                 // never reset
  std::unique_ptr<text::TextRunParser> runs_;
  std::uint64_t readersMade_ = 0;
  // (readers, partial version) the partial listeners last heard of.
  std::pair<std::uint64_t, std::uint64_t> partialNotified_{0, 0};

  // Generation whose disconnect() came before its transport existed.
  std::optional<std::uint64_t> disconnectBeforeOpen_;
  bool addingLines_ = false;
  std::deque<std::vector<text::Line>> queuedBatches_;

  ListenerSet<> dataListeners_;
  ListenerSet<const std::vector<text::Line>&> linesListeners_;
  ListenerSet<> partialListeners_;
  ListenerSet<const Json&> channelListeners_;
  ListenerSet<const Json&> combatListeners_;
  ListenerSet<const Json&> progressListeners_;
  ListenerSet<const std::string&, const Json*> gmcpListeners_;
};

}  // namespace kestrel::session
