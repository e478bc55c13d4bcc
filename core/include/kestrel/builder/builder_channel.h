// The builder request channel: Builder.* packages sent through one character's game
// session, one request at a time, with request ids, an 8000 ms answer limit and the
// failure texts the build tools show in their status lines.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/platform/host.h"
#include "kestrel/session/listener_set.h"

namespace kestrel::session {
class GameSession;
}

namespace kestrel::builder {

inline constexpr double kBuilderAnswerMs = 8000;

inline constexpr const char* kReconnectBeforeBuilding = "Reconnect the character before building.";
inline constexpr const char* kUnsupportedFeature = "The engine does not support this builder feature.";
inline constexpr const char* kUncorrelatedTimeout =
    "The game did not answer. Reconnect this character before building; your draft is kept.";
inline constexpr const char* kCorrelatedTimeout = "The game did not answer. Please try again; your draft is kept.";
inline constexpr const char* kConnectionClosed =
    "The connection closed. Your draft is kept; reconnect before building.";
inline constexpr const char* kGameDidNotAnswer = "The game did not answer.";

// One taken answer package; `data` is its content (the `payload` of a correlated answer).
struct Answer {
  std::string package;
  Json data;
};

// What an answer test decided over the answers collected so far.
struct Verdict {
  enum class Kind : std::uint8_t { Wait, Done, Fail };
  Kind kind = Kind::Wait;
  Json result;
  std::string error;

  static Verdict wait() { return {}; }
  static Verdict done(Json result) { return {Kind::Done, std::move(result), {}}; }
  static Verdict fail(std::string error) { return {Kind::Fail, nullptr, std::move(error)}; }
};

using AnswerTest = std::function<Verdict(const std::vector<Answer>&)>;
// Completion of a builder request: exactly once, ok with the test's result or failed with a text.
using BuilderDone = std::function<void(bool ok, const Json& result, const std::string& error)>;

// Client-wide builder state: the request id counter (from 1) and each session's
// reconnect mark. A mark holds while its session stays in the connection it was set in.
class BuilderContext {
 public:
  std::int64_t nextRequestId() { return ++lastRequestId_; }
  void markReconnect(const session::GameSession& s);
  bool needsReconnect(const session::GameSession& s) const;

 private:
  std::int64_t lastRequestId_ = 0;
  struct Mark {
    std::int64_t epoch = 0;
    const session::GameSession* session = nullptr;
  };
  // session id -> the session object and the snapshot epoch it was marked in
  std::map<std::string, Mark> marks_;
};

// The session's snapshot epoch (0 when unset).
std::int64_t sessionEpoch(const session::GameSession& s);
bool sessionConnected(const session::GameSession& s);

// Common answer tests.
// Fails with the first answer named `resultPackage` (its message), else done with the
// first `dataPackage` that `accept` takes (all when no filter).
AnswerTest dataAnswer(std::string dataPackage, std::string resultPackage = "Builder.Result",
                      std::function<bool(const Json&)> accept = {});

class BuilderChannel : public std::enable_shared_from_this<BuilderChannel> {
 public:
  static std::shared_ptr<BuilderChannel> create(BuilderContext& context, Host& host,
                                                std::shared_ptr<session::GameSession> session);
  ~BuilderChannel();
  BuilderChannel(const BuilderChannel&) = delete;
  BuilderChannel& operator=(const BuilderChannel&) = delete;

  // Queues a request; `params` get the `request_id` when it is sent.
  void request(std::string package, OrderedJson params, AnswerTest test, BuilderDone done);

  // Fails every queued request, ends the one in flight and stops listening. On an
  // uncorrelated channel of a connected session, a request in flight marks the session.
  void dispose();

  bool correlated() const { return correlated_; }
  bool disposed() const { return disposed_; }
  std::uint64_t generation() const { return generation_; }
  bool busy() const { return active_.has_value(); }
  std::size_t queued() const { return queue_.size(); }
  const std::shared_ptr<session::GameSession>& session() const { return session_; }

 private:
  BuilderChannel(BuilderContext& context, Host& host, std::shared_ptr<session::GameSession> session);
  void attach();

  struct Pending {
    std::string package;
    OrderedJson params;
    AnswerTest test;
    BuilderDone done;
    std::uint64_t generation = 0;
  };
  struct Active {
    Pending request;
    std::int64_t id = 0;
    std::vector<Answer> answers;
    std::optional<Host::TimerId> timer;
  };

  void pump();
  void received(const std::string& package, const Json* data);
  void timedOut(std::int64_t id);
  void sessionChanged();
  // Ends the active request (clearing its timer) and reports it, then runs the next.
  void finish(bool ok, const Json& result, const std::string& error);

  BuilderContext& context_;
  Host& host_;
  std::shared_ptr<session::GameSession> session_;
  std::deque<Pending> queue_;
  std::optional<Active> active_;
  bool correlated_ = false;
  bool disposed_ = false;
  bool wasConnected_ = false;
  bool pumping_ = false;
  std::uint64_t generation_ = 0;
  session::Remover dataListener_;
  session::Remover gmcpListener_;
};

}  // namespace kestrel::builder
