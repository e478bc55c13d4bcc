/*
 * Sends builder requests over one game session's GMCP link one at a time. Requests wait in a
 * queue, and pump sends the next one with a fresh request_id and an answer timer. Incoming
 * Builder.* messages are collected as answers until the request's AnswerTest returns done or fail.
 * A generation counter, bumped on disconnect or on an uncorrelated timeout, fails everything
 * queued earlier. BuilderContext blocks a marked session while its epoch and session object stay
 * the same. Channels are made through create, and dispose unhooks the listeners and fails every
 * pending callback.
 */
#include "kestrel/builder/builder_channel.h"

#include "kestrel/session/game_session.h"

namespace kestrel::builder {

// A missing or non-integer epoch reads as 0.
std::int64_t sessionEpoch(const session::GameSession& s) {
  const Json* epoch = findField(*s.data(), "epoch");
  return epoch && epoch->is_number_integer() ? epoch->get<std::int64_t>() : 0;
}

bool sessionConnected(const session::GameSession& s) { return s.state() == "connected"; }

// The session pointer is stored with the epoch, so a different session object with the same id is
// not blocked by this mark.
void BuilderContext::markReconnect(const session::GameSession& s) {
  marks_[s.id()] = Mark{sessionEpoch(s), &s};
}

bool BuilderContext::needsReconnect(const session::GameSession& s) const {
  auto it = marks_.find(s.id());
  if (it == marks_.end() || !sessionConnected(s)) return false;
  return it->second.epoch == sessionEpoch(s) && it->second.session == &s;
}

// Failure answers are checked across all answers first, so a result message wins even if a data
// answer also arrived. An empty resultPackage disables that check, and a null accept takes any
// answer with the data package. Example: answers [Builder.Codex.File, Builder.Result{message:"x"}]
// fail with "x".
AnswerTest dataAnswer(std::string dataPackage, std::string resultPackage, std::function<bool(const Json&)> accept) {
  return [dataPackage = std::move(dataPackage), resultPackage = std::move(resultPackage),
          accept = std::move(accept)](const std::vector<Answer>& answers) {
    for (const auto& a : answers) {
      if (!resultPackage.empty() && a.package == resultPackage) {
        return Verdict::fail(stringField(a.data, "message", kGameDidNotAnswer));
      }
    }
    for (const auto& a : answers) {
      if (a.package == dataPackage && (!accept || accept(a.data))) return Verdict::done(a.data);
    }
    return Verdict::wait();
  };
}

std::shared_ptr<BuilderChannel> BuilderChannel::create(BuilderContext& context, Host& host,
                                                       std::shared_ptr<session::GameSession> session) {
  std::shared_ptr<BuilderChannel> channel(new BuilderChannel(context, host, std::move(session)));
  // attach uses weak_from_this, which only works once a shared_ptr owns the channel, so it cannot
  // run in the constructor.
  channel->attach();
  return channel;
}

BuilderChannel::BuilderChannel(BuilderContext& context, Host& host, std::shared_ptr<session::GameSession> session)
    : context_(context), host_(host), session_(std::move(session)) {}

BuilderChannel::~BuilderChannel() { dispose(); }

void BuilderChannel::attach() {
  // Seeds the edge detection in sessionChanged. The listeners hold only weak pointers, so the
  // session does not keep the channel alive.
  wasConnected_ = sessionConnected(*session_);
  std::weak_ptr<BuilderChannel> weak = weak_from_this();
  dataListener_ = session_->onData([weak] {
    if (auto self = weak.lock()) self->sessionChanged();
  });
  gmcpListener_ = session_->onGmcp([weak](const std::string& package, const Json* data) {
    if (auto self = weak.lock()) self->received(package, data);
  });
}

void BuilderChannel::request(std::string package, OrderedJson params, AnswerTest test, BuilderDone done) {
  // Non-object params become an empty object, so pump can add request_id.
  if (!params.is_object()) params = OrderedJson::object();
  // The request is stamped with the current generation. If the connection drops before it is sent,
  // pump fails it.
  queue_.push_back(Pending{std::move(package), std::move(params), std::move(test), std::move(done), generation_});
  pump();
}

void BuilderChannel::pump() {
  // Re-entrancy guard. A done callback or a synchronous answer may call pump again; the outer loop
  // picks up whatever that call queued.
  if (pumping_) return;
  pumping_ = true;
  while (!active_ && !queue_.empty()) {
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    // A refused request fails with kReconnectBeforeBuilding, and the loop moves on to the next
    // one.
    if (disposed_ || context_.needsReconnect(*session_) || next.generation != generation_ ||
        !sessionConnected(*session_)) {
      if (next.done) next.done(false, nullptr, kReconnectBeforeBuilding);
      continue;
    }
    const std::int64_t id = context_.nextRequestId();
    // The stored request keeps its params without request_id.
    OrderedJson params = next.params;
    params["request_id"] = id;
    const std::string package = next.package;
    // active_ is set before sending, so an answer delivered during gmcp finds it.
    active_ = Active{std::move(next), id, {}, std::nullopt};
    std::weak_ptr<BuilderChannel> weak = weak_from_this();
    active_->timer = host_.setTimer(kBuilderAnswerMs, [weak, id] {
      if (auto self = weak.lock()) self->timedOut(id);
    });
    // Holds the channel alive across the send, even if a callback run by the send drops the last
    // outside reference.
    auto keep = shared_from_this();
    session_->gmcp(package, params);
  }
  pumping_ = false;
}

void BuilderChannel::received(const std::string& package, const Json* data) {
  // Only Builder.* packages count, and nothing is handled after dispose.
  if (disposed_ || package.rfind("Builder.", 0) != 0) return;
  const Json* id = data ? findField(*data, "request_id") : nullptr;
  Json content = data ? *data : Json();
  // After the first message with a numeric request_id, the channel ignores untagged messages.
  // Until then, untagged messages are taken as answers to the active request.
  if (id && id->is_number()) {
    correlated_ = true;
    if (!active_ || !id->is_number_integer() || id->get<std::int64_t>() != active_->id) return;
    // A payload member is unwrapped as the answer. Otherwise the id is removed, so tests see only
    // the engine's data.
    if (const Json* payload = findField(*data, "payload")) {
      content = *payload;
    } else {
      content.erase("request_id");
    }
  } else if (correlated_ || !active_) {
    return;
  }
  // Builder.Error ends the active request at once without consulting the test.
  if (package == "Builder.Error") {
    finish(false, nullptr, stringField(content, "message", kUnsupportedFeature));
    return;
  }
  active_->answers.push_back(Answer{package, std::move(content)});
  // A request without a test completes on its first message with a null result.
  Verdict verdict = active_->request.test ? active_->request.test(active_->answers) : Verdict::done(nullptr);
  if (verdict.kind == Verdict::Kind::Done) {
    finish(true, verdict.result, {});
  } else if (verdict.kind == Verdict::Kind::Fail) {
    finish(false, nullptr, verdict.error);
  }
}

void BuilderChannel::timedOut(std::int64_t id) {
  // A timer from an earlier request id is ignored.
  if (!active_ || active_->id != id) return;
  active_->timer.reset();
  // An uncorrelated late answer could not be told apart from the next request's answer. So the
  // session is marked for reconnect and the generation bumped, failing everything queued.
  if (!correlated_) {
    context_.markReconnect(*session_);
    ++generation_;
    finish(false, nullptr, kUncorrelatedTimeout);
  } else {
    finish(false, nullptr, kCorrelatedTimeout);
  }
}

void BuilderChannel::sessionChanged() {
  const bool connected = sessionConnected(*session_);
  // Only a connected-to-disconnected transition counts. Reconnecting changes nothing here.
  const bool left = wasConnected_ && !connected;
  wasConnected_ = connected;
  if (!left) return;
  ++generation_;
  if (active_) finish(false, nullptr, kConnectionClosed);
}

void BuilderChannel::finish(bool ok, const Json& result, const std::string& error) {
  if (!active_) return;
  // active_ is cleared before the callback, so done may issue a new request, and the pump below
  // sends it.
  Active ended = std::move(*active_);
  active_.reset();
  if (ended.timer) host_.clearTimer(*ended.timer);
  // shared_from_this is skipped once disposed, since dispose also runs from the destructor.
  auto keep = disposed_ ? nullptr : shared_from_this();
  if (ended.request.done) ended.request.done(ok, result, error);
  pump();
}

void BuilderChannel::dispose() {
  // Callbacks are gathered and called only after the state is cleared. Any request they make then
  // fails at once in pump, because disposed_ is set.
  if (disposed_) return;
  disposed_ = true;
  if (dataListener_) dataListener_();
  if (gmcpListener_) gmcpListener_();
  std::vector<BuilderDone> failed;
  if (active_) {
    // An unanswered uncorrelated request could still be answered later, so the session is marked
    // for reconnect.
    if (!correlated_ && sessionConnected(*session_)) context_.markReconnect(*session_);
    if (active_->timer) host_.clearTimer(*active_->timer);
    failed.push_back(std::move(active_->request.done));
    active_.reset();
  }
  for (auto& p : queue_) failed.push_back(std::move(p.done));
  queue_.clear();
  for (auto& done : failed) {
    if (done) done(false, nullptr, kReconnectBeforeBuilding);
  }
}

}  // namespace kestrel::builder
