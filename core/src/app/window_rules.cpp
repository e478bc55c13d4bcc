/*
 * Pure helpers for a set of game windows. They order windows with the master first, label and key
 * the game a window plays, and name its character. They also pick who takes over a role when a
 * window closes, decide which windows act together in linked play, and keep a saved-name list in
 * which names match regardless of case. Case-insensitive comparison folds ASCII letters only.
 */
#include "kestrel/app/window_rules.h"

#include <algorithm>

#include "kestrel/text/web_url.h"

namespace kestrel::app {

namespace {

// Only A to Z are folded; other bytes, UTF-8 sequences included, compare as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Example: list [a, b, c] with master c gives [c, a, b], and a master not in the list leaves the
// order unchanged. The loop skips every copy of the master id, so at most one copy is kept.
std::vector<std::string> windowOrder(const std::vector<std::string>& list, const std::optional<std::string>& master) {
  std::vector<std::string> order;
  order.reserve(list.size());
  if (master && contains(list, *master)) order.push_back(*master);
  for (const std::string& id : list) {
    if (!master || id != *master) order.push_back(id);
  }
  return order;
}

std::string urlHostname(std::string_view url) {
  auto parsed = text::parseUrl(url);
  // An unparsable URL gives an empty hostname.
  return parsed ? parsed->hostname : std::string();
}

bool isLoopbackHost(std::string_view hostname) {
  return hostname == "127.0.0.1" || hostname == "[::1]" || hostname == "::1" ||
         equalsIgnoringCase(hostname, "localhost");
}

// Telnet is always "Local". Otherwise the URL's host is compared with the development and direct
// endpoints, and when both share one host the target breaks the tie. An empty or unmatched host
// falls to the loopback test, and anything else is "Game".
std::string gameLabel(session::Target target, std::string_view url, const session::Endpoints& endpoints) {
  if (target == session::Target::Telnet) return "Local";
  const std::string host = urlHostname(url);
  if (!host.empty()) {
    const bool development = host == urlHostname(endpoints.development);
    const bool live = host == urlHostname(endpoints.direct);
    if (development && live) return target == session::Target::Development ? "Dev/Test" : "Live Game";
    if (development) return "Dev/Test";
    if (live) return "Live Game";
  }
  if (isLoopbackHost(host)) return "Local";
  return "Game";
}

std::string gameKey(session::Target target, const session::Endpoints& endpoints) {
  if (target == session::Target::Telnet) return "telnet";
  // A non-telnet target is keyed by what endpoints.urlFor returns for it.
  return endpoints.urlFor(target);
}

std::string displayName(const std::optional<std::string>& characterName, std::size_t place) {
  if (characterName) return *characterName;
  // place is used as given, so 2 gives "Character 2".
  return "Character " + std::to_string(place);
}

std::optional<std::string> characterName(const Json& snapshot) {
  const Json* status = findField(snapshot, "status");
  // A missing or null status and an empty name all mean no name.
  if (!status || status->is_null()) return std::nullopt;
  std::string name = stringField(*status, "name");
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> roleAfterClose(const std::optional<std::string>& holder, const std::string& closed,
                                          const std::vector<std::string>& remaining) {
  // The holder keeps the role unless it was the closed window; then the first remaining id takes
  // it, or nobody when none remain.
  if (holder && *holder != closed) return holder;
  if (remaining.empty()) return std::nullopt;
  return remaining.front();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// Linked play groups the focused window with others on the same game. With no linkedNames every
// such window joins; otherwise only windows whose character name matches one of the names,
// ignoring case. Members keep windowsInOrder's order and stop at kMaxWindows, and fewer than two
// means no group. The focused window itself is left out when its character is not ticked.
std::optional<LinkedGroup> linkedGroup(const std::vector<LinkCandidate>& windowsInOrder,
                                       const std::optional<std::string>& focus,
                                       const std::optional<std::string>& master, bool linkedPlay,
                                       const std::vector<std::string>& linkedNames) {
  if (!linkedPlay || !focus) return std::nullopt;
  auto focused = std::find_if(windowsInOrder.begin(), windowsInOrder.end(),
                              [&](const LinkCandidate& w) { return w.id == *focus; });
  if (focused == windowsInOrder.end()) return std::nullopt;
  const std::string game = focused->game;

  auto ticked = [&](const LinkCandidate& w) {
    if (linkedNames.empty()) return true;
    if (!w.characterName) return false;
    return std::any_of(linkedNames.begin(), linkedNames.end(),
                       [&](const std::string& n) { return equalsIgnoringCase(n, *w.characterName); });
  };
  LinkedGroup group;
  for (const LinkCandidate& w : windowsInOrder) {
    if (group.members.size() == kMaxWindows) break;
    if (w.game == game && ticked(w)) group.members.push_back(w.id);
  }
  if (group.members.size() < 2) return std::nullopt;
  // The shown window is the focus if it joined, else the master if it joined, else the first
  // member.
  if (contains(group.members, *focus)) {
    group.shown = *focus;
  } else if (master && contains(group.members, *master)) {
    group.shown = *master;
  } else {
    group.shown = group.members.front();
  }
  return group;
}

bool hasSavedName(const Json& names, std::string_view name) {
  // Anything but an array counts as an empty list.
  if (!names.is_array()) return false;
  return std::any_of(names.begin(), names.end(), [&](const Json& n) {
    return n.is_string() && equalsIgnoringCase(n.get_ref<const std::string&>(), name);
  });
}

Json withSavedName(const Json& names, const std::string& name) {
  Json out = names.is_array() ? names : Json::array();
  // A non-array input starts a new list, and a name already present in any case is not added
  // again.
  if (!hasSavedName(out, name)) out.push_back(name);
  return out;
}

Json withoutSavedName(const Json& names, std::string_view name) {
  Json out = Json::array();
  if (!names.is_array()) return out;
  // Removes every case-insensitive match and keeps non-string entries untouched.
  for (const Json& n : names) {
    if (!(n.is_string() && equalsIgnoringCase(n.get_ref<const std::string&>(), name))) out.push_back(n);
  }
  return out;
}

}  // namespace kestrel::app
