/*
 * Keeps the chat log and the chat tabs. Each session's channel messages reach hear through attach.
 * hear drops a repeat of the same channel and text heard within kRepeatMs, except for tells, then
 * appends an entry with a rising key, trims the log to kMaxEntries and notifies listeners. A fixed
 * tab table maps channels to tabs and gives each tab a default verb. chatCommand puts that verb in
 * front of typed text that does not already start with a known chat verb.
 */
#include "kestrel/app/chat_log.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "kestrel/automation/trigger_rules.h"

namespace kestrel::app {

namespace {

const char* const kChatVerbs[] = {"tell", "reply", "gsay", "gossip", "say", "shout", "yell",
                                  "auction", "whisper", "ask", "wiz", "grats", "qsay"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

const std::vector<ChatTab>& chatTabs() {
  static const std::vector<ChatTab> tabs = {
      {"all", "All", {}, "gossip"},
      {"tells", "Tells", {"tell", "whisper", "ask"}, "reply"},
      {"group", "Group", {"gsay"}, "gsay"},
      {"public", "Public", {"gossip", "auction", "congrat", "shout", "yell", "quest"}, "gossip"},
      {"room", "Room", {"say"}, "say"},
      {"wiz", "Wiz", {"wiz"}, "wiz"},
  };
  return tabs;
}

const ChatTab* findChatTab(std::string_view id) {
  for (const ChatTab& tab : chatTabs()) {
    if (tab.id == id) return &tab;
  }
  return nullptr;
}

std::optional<std::string> tabOfChannel(std::string_view channel) {
  for (const ChatTab& tab : chatTabs()) {
    for (const std::string& c : tab.channels) {
      if (c == channel) return tab.id;
    }
  }
  return std::nullopt;
}

std::optional<std::string> chatCommand(std::string_view tabId, std::string_view text) {
  const ChatTab* tab = findChatTab(tabId);
  if (!tab) return std::nullopt;
  // Blank or whitespace-only text produces no command.
  const std::string_view body = trimmed(text);
  if (body.empty()) return std::nullopt;
  std::string first;
  for (char c : body) {
    if (isSpace(c)) break;
    first += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const char* verb : kChatVerbs) {
    // The verb is matched on the lowercased first word, but the text is sent as typed, untrimmed.
    // "Tell bob hi" goes out unchanged, while "hi" in the Group tab becomes "gsay hi".
    if (first == verb) return std::string(text);
  }
  return tab->defaultVerb + " " + std::string(text);
}

Json chatTabsJson() {
  Json tabs = Json::array();
  for (const ChatTab& tab : chatTabs()) {
    tabs.push_back(Json{{"id", tab.id},
                        {"label", tab.label},
                        {"channels", tab.channels},
                        {"defaultVerb", tab.defaultVerb},
                        {"placeholder", tab.defaultVerb + " \xE2\x80\xA6"}});
  }
  return tabs;
}

std::string clockText(double atMs) {
  const auto seconds = static_cast<std::time_t>(std::floor(atMs / 1000));
  std::tm local{};
  // If localtime returns null, the zeroed struct gives "00:00". The modulo limits each field to
  // two digits so the text fits the 8-byte buffer.
  if (const std::tm* t = std::localtime(&seconds)) local = *t;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour % 100, local.tm_min % 100);
  return text;
}

bool ChatLog::hear(const std::string& sessionId, const Json& message, double at) {
  const std::string channel = stringField(message, "channel");
  const std::string text = stringField(message, "text");
  const auto key = std::make_pair(channel, text);
  // Tells are never dropped as repeats, but they still update the remembered time.
  if (channel != "tell") {
    auto seen = recent_.find(key);
    // Several characters in one room hear the same message.
    if (seen != recent_.end() && at - seen->second < kRepeatMs) return false;
  }
  recent_[key] = at;
  // Old keys are pruned only once the map grows past kRememberMax, and then only keys older than
  // kForgetMs. The map can therefore stay above that size.
  if (recent_.size() > kRememberMax) {
    std::erase_if(recent_, [at](const auto& item) { return at - item.second > kForgetMs; });
  }
  // A message that is not an object is logged as an empty object.
  entries_.push_back(Entry{nextKey_++, at, sessionId, message.is_object() ? message : Json::object()});
  while (entries_.size() > kMaxEntries) entries_.pop_front();
  listeners_.call(entries_.back());
  return true;
}

session::Remover ChatLog::attach(session::GameSession& s) {
  session::GameSession* session = &s;
  // The lambda keeps a raw pointer to the session, so the returned remover must run before that
  // session is destroyed.
  return s.onChannel([this, session](const Json& message) { hear(session->id(), message, session->now()); });
}

Json ChatLog::toJson(const Entry& entry) {
  // A channel that belongs to no tab gives a null tab. "shown" is the line with its terminal
  // sequences removed.
  const std::optional<std::string> tab = tabOfChannel(stringField(entry.line, "channel"));
  return Json{{"key", entry.key},
              {"at", entry.at},
              {"sessionId", entry.sessionId},
              {"line", entry.line},
              {"shown", automation::withoutTerminalSequences(stringField(entry.line, "line"))},
              {"time", clockText(entry.at)},
              {"tab", tab ? Json(*tab) : Json(nullptr)}};
}

}  // namespace kestrel::app
