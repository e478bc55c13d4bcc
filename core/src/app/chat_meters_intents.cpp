// The chat log's, the combat meters' and the gold counter's intents ("chat.*",
// "meters.*", "gold.*") and their events.
#include "kestrel/app/client_core.h"

namespace kestrel::app {

void ClientCore::watchChatAndMeters() {
  gold_.startAt(host_.now());
  chat_.onAdd([this](const ChatLog::Entry& entry) {
    host_.emit(Json{{"type", "chat"}, {"entry", ChatLog::toJson(entry)}});
  });
  // Many hits arrive together: the views hear of them once per turn of the event loop.
  meters_.onChange([this] {
    // The flag holds back further timers until the pending one fires, so a burst of changes yields
    // one "meters" event.
    if (metersNoticeTimer_) return;
    metersNoticeTimer_ = true;
    host_.setTimer(0, [this, alive = std::weak_ptr<int>(alive_)] {
      // The weak pointer expires once alive_ is released, so a timer that fires after the core is
      // gone does nothing.
      if (alive.expired()) return;
      metersNoticeTimer_ = false;
      host_.emit(Json{{"type", "meters"}});
    });
  });
}

std::vector<session::Remover> ClientCore::attachChatAndMeters(session::GameSession& s) {
  // The three removers join the session's entry and run when that session is removed or the core
  // is destroyed.
  return {chat_.attach(s), meters_.attach(s), gold_.attach(s)};
}

IntentResult ClientCore::chatMetersIntent(const std::string& op, const Json& doc) {
  if (op == "chat.entries") {
    Json entries = Json::array();
    for (const ChatLog::Entry& entry : chat_.entries()) entries.push_back(ChatLog::toJson(entry));
    return IntentResult::success(Json{{"entries", std::move(entries)}});
  }
  if (op == "chat.tabs") return IntentResult::success(Json{{"tabs", chatTabsJson()}});
  if (op == "chat.send") {
    const std::string id = stringField(doc, "session");
    std::shared_ptr<session::GameSession> s = session(id);
    if (!s) return IntentResult::failure("There is no session \"" + id + "\".");
    const std::string tab = stringField(doc, "tab");
    if (!findChatTab(tab)) return IntentResult::failure("There is no chat tab \"" + tab + "\".");
    // Text that yields no command, such as blank input, sends nothing, and the intent still
    // succeeds.
    if (auto command = chatCommand(tab, stringField(doc, "text"))) s->send(*command, std::nullopt, session::Typed::Yes);
    return IntentResult::success();
  }
  if (op == "meters.rows") {
    const auto kind = parseMeterKind(stringField(doc, "kind"));
    const auto segment = parseSegmentChoice(stringField(doc, "segment"));
    // An unparseable kind or segment fails the intent before any rows are built.
    if (!kind || !segment) return IntentResult::failure("The meters intent needs a kind and a segment.");
    return IntentResult::success(meters_.rows(*kind, *segment, host_.now()));
  }
  if (op == "meters.all") {
    const double now = host_.now();
    Json all = Json::object();
    for (const char* kind : {"damage", "healing", "taken", "experience"}) {
      for (const char* segment : {"current", "last", "session"}) {
        // This builds twelve row sets keyed "kind:segment", such as "damage:current", all read at
        // the same time. The parse results are dereferenced directly, so these fixed names must
        // always parse.
        all[std::string(kind) + ":" + segment] = meters_.rows(*parseMeterKind(kind), *parseSegmentChoice(segment), now);
      }
    }
    return IntentResult::success(std::move(all));
  }
  if (op == "meters.reset") {
    meters_.reset();
    return IntentResult::success();
  }
  if (op == "gold.read") {
    const std::string account = stringField(doc, "account");
    return IntentResult::success(Json{{"total", gold_.total(account)}, {"perHour", gold_.perHour(account, host_.now())}});
  }
  return IntentResult::failure("Unknown intent \"" + op + "\".");
}

}  // namespace kestrel::app
