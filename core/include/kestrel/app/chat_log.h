// The chat log: the channel messages every character window hears, gathered into one
// list for the chat panel, with the same message heard by several characters kept once.
// Also the chat tabs and the rule that turns a typed chat line into a game command.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/session/game_session.h"
#include "kestrel/session/listener_set.h"

namespace kestrel::app {

struct ChatTab {
  std::string id;
  std::string label;
  std::vector<std::string> channels;  // empty for "all": every channel
  std::string defaultVerb;
};

// The tabs in display order: all, tells, group, public, room, wiz.
const std::vector<ChatTab>& chatTabs();
const ChatTab* findChatTab(std::string_view id);
// The tab other than "all" that shows a channel, or nothing.
std::optional<std::string> tabOfChannel(std::string_view channel);
// The command a typed chat line sends on a tab: the text as it is when its first word
// (in lower case) is a chat verb, else the tab's default verb, a space and the text.
// Nothing for blank text or an unknown tab.
std::optional<std::string> chatCommand(std::string_view tab, std::string_view text);
// The tab table as the views read it: [{id, label, channels, defaultVerb, placeholder}].
Json chatTabsJson();
// "hh:mm" of a local time in milliseconds.
std::string clockText(double atMs);

class ChatLog {
 public:
  static constexpr std::size_t kMaxEntries = 500;
  static constexpr double kRepeatMs = 1500;      // the same message heard again within this is dropped
  static constexpr std::size_t kRememberMax = 300;  // past this many remembered messages ...
  static constexpr double kForgetMs = 5000;         // ... those older than this are forgotten

  struct Entry {
    std::uint64_t key = 0;  // from 1
    double at = 0;          // local time in milliseconds
    std::string sessionId;  // the window that heard it
    Json line;              // the channel message: channel, line, text, talker, self
  };

  // One message heard by a window at a time; false when it was dropped as a repeat.
  bool hear(const std::string& sessionId, const Json& message, double at);
  // Hears the session's channel messages at the session's clock; the remover stops that.
  session::Remover attach(session::GameSession& s);
  session::Remover onAdd(std::function<void(const Entry&)> listener) { return listeners_.add(std::move(listener)); }

  const std::deque<Entry>& entries() const { return entries_; }
  std::size_t remembered() const { return recent_.size(); }

  // The document of one entry: {key, at, sessionId, line, shown, time, tab}.
  static Json toJson(const Entry& entry);

 private:
  std::deque<Entry> entries_;
  std::map<std::pair<std::string, std::string>, double> recent_;  // (channel, text) -> last heard
  std::uint64_t nextKey_ = 1;
  session::ListenerSet<const Entry&> listeners_;
};

}  // namespace kestrel::app
