// The main window's pure rules: window order, game labels and games, display names,
// who takes over the master and focus roles, which windows linked play shows as one,
// and the saved-names list edits. No state, no host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/session/target.h"

namespace kestrel::app {

// At most this many character windows exist at once.
inline constexpr std::size_t kMaxWindows = 4;

// Master first, then the other windows in list order. A master that is not in the
// list is ignored.
std::vector<std::string> windowOrder(const std::vector<std::string>& list, const std::optional<std::string>& master);

// The host name of a URL as a browser's URL.hostname gives it ("127.0.0.1", "[::1]",
// "play.example.com"); empty when the URL does not parse or has no host.
std::string urlHostname(std::string_view url);

// 127.0.0.1, ::1 (with or without brackets) and localhost, in any letter case.
bool isLoopbackHost(std::string_view hostname);

// The label of a window's game. Checked in this order: the Telnet target is "Local";
// a URL on the development endpoint's host is "Dev/Test" and one on the live
// endpoint's host "Live Game" (when both endpoints share the host, as they do out of
// the box, the window's own target decides between the two); a loopback host is
// "Local"; anything else is "Game".
std::string gameLabel(session::Target target, std::string_view url, const session::Endpoints& endpoints);

// Two windows are in the same game when this key is equal: the endpoint URL of a
// direct target, "telnet" for the Telnet bridge.
std::string gameKey(session::Target target, const session::Endpoints& endpoints);

// The character's name once logged in, else "Character " and the window's place (1-4).
std::string displayName(const std::optional<std::string>& characterName, std::size_t place);

// The name a snapshot reports for its character: status.name when it is a non-empty
// text, else nothing.
std::optional<std::string> characterName(const Json& snapshot);

// Who holds a role (master or focus) once `closed` is gone: the holder stays unless
// it is the closed window; then the first remaining window, or nobody.
std::optional<std::string> roleAfterClose(const std::optional<std::string>& holder, const std::string& closed,
                                          const std::vector<std::string>& remaining);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Linked play. One window as the grouping sees it.
struct LinkCandidate {
  std::string id;
  std::string game;                          // gameKey
  std::optional<std::string> characterName;  // once logged in
};

struct LinkedGroup {
  std::string shown;
  std::vector<std::string> members;  // in window order

  bool operator==(const LinkedGroup&) const = default;
};

// The windows shown as one: with linked play on, the windows in the focused window's
// game (in window order), only those whose character name is ticked when any name
// is ticked (compared ignoring case), at most 4; two or more make a group, shown as
// the focused window, else the master, else the first member. Nothing otherwise.
// `windowsInOrder` is in window order (master first).
std::optional<LinkedGroup> linkedGroup(const std::vector<LinkCandidate>& windowsInOrder,
                                       const std::optional<std::string>& focus,
                                       const std::optional<std::string>& master, bool linkedPlay,
                                       const std::vector<std::string>& linkedNames);

// Saved names. `names` is the stored list (strings).
// Whether a saved name equals `name` ignoring case.
bool hasSavedName(const Json& names, std::string_view name);
// The list with `name` appended, unless a saved name equals it ignoring case.
Json withSavedName(const Json& names, const std::string& name);
// The list without every name that equals `name` ignoring case.
Json withoutSavedName(const Json& names, std::string_view name);

}  // namespace kestrel::app
