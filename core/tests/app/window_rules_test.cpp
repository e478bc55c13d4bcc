// The main window's pure rules: order, labels, roles, linked play and saved names.
#include "kestrel/app/window_rules.h"

#include <gtest/gtest.h>

namespace kestrel::app {
namespace {

using Ids = std::vector<std::string>;
using session::Target;

// windowOrder moves the master to the front and keeps the rest in list order; without a master, or
// with one that is not in the list, the list comes back unchanged.
TEST(WindowRules, WindowOrderPutsTheMasterFirst) {
  struct Case {
    Ids list;
    std::optional<std::string> master;
    Ids order;
  };
  const Case cases[] = {
      {{}, std::nullopt, {}},
      {{"s1", "s2", "s3"}, "s1", {"s1", "s2", "s3"}},
      {{"s1", "s2", "s3"}, "s3", {"s3", "s1", "s2"}},
      {{"s4", "s2", "s7", "s5"}, "s7", {"s7", "s4", "s2", "s5"}},
      {{"s1", "s2"}, std::nullopt, {"s1", "s2"}},
      {{"s1", "s2"}, "s9", {"s1", "s2"}},  // a master that is gone counts for nothing
  };
  for (const Case& c : cases) EXPECT_EQ(windowOrder(c.list, c.master), c.order) << c.master.value_or("-");
}

TEST(WindowRules, GameLabelsFollowTheTargetAndTheEndpointHosts) {
  // The two endpoints are on different hosts, so the URL's host alone can pick the label.
  const session::Endpoints distinct{"wss://play.kestrel.example/api/v1/session", "ws://dev.kestrel.example:4401/api"};
  const session::Endpoints shared{"ws://127.0.0.1:4401/api/v1/session", "ws://127.0.0.1:4401/api/v1/session"};
  // Endpoints that yield no usable host, used for the fallback label.
  const session::Endpoints unusable{"", "not a url"};
  struct Case {
    Target target;
    std::string url;
    const session::Endpoints* endpoints;
    std::string label;
  };
  // In both telnet cases the label is Local whatever the URL. For the other targets the URL's host
  // is compared with each endpoint's host, ignoring case as the PLAY case shows. A loopback host
  // that matches neither endpoint gives Local, and any other host gives Game.
  const Case cases[] = {
      {Target::Telnet, "", &distinct, "Local"},
      {Target::Telnet, "ws://dev.kestrel.example:4401/api", &distinct, "Local"},
      {Target::Direct, distinct.direct, &distinct, "Live Game"},
      {Target::Development, distinct.development, &distinct, "Dev/Test"},
      // The host decides, not the port, path or target.
      {Target::Direct, "ws://dev.kestrel.example/other", &distinct, "Dev/Test"},
      {Target::Development, "wss://PLAY.kestrel.example:9/x", &distinct, "Live Game"},
      // Both endpoints on one host (as shipped): the window's target tells them apart.
      {Target::Direct, shared.direct, &shared, "Live Game"},
      {Target::Development, shared.development, &shared, "Dev/Test"},
      // Neither endpoint's host.
      {Target::Direct, "ws://localhost:4401/api", &distinct, "Local"},
      {Target::Direct, "ws://[::1]:4401/api", &distinct, "Local"},
      {Target::Direct, "ws://127.0.0.1/api", &distinct, "Local"},
      {Target::Direct, "wss://elsewhere.example/api", &distinct, "Game"},
      {Target::Direct, "", &unusable, "Game"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gameLabel(c.target, c.url, *c.endpoints), c.label) << session::toString(c.target) << " " << c.url;
  }
}

TEST(WindowRules, LoopbackHosts) {
  // Only exact loopback names pass: localhost in any case, and ::1 with or without brackets;
  // another 127 address, or a name that only starts with localhost, does not.
  for (const char* host : {"127.0.0.1", "::1", "[::1]", "localhost", "LocalHost"}) EXPECT_TRUE(isLoopbackHost(host)) << host;
  for (const char* host : {"", "127.0.0.2", "localhost.example", "0.0.0.0"}) EXPECT_FALSE(isLoopbackHost(host)) << host;
}

TEST(WindowRules, GamesAreTheEndpointUrls) {
  const session::Endpoints shared{"ws://127.0.0.1:4401/api", "ws://127.0.0.1:4401/api"};
  const session::Endpoints distinct{"ws://live/api", "ws://dev/api"};
  // Targets that share one endpoint URL are the same game, distinct URLs are different games, and
  // telnet has one key regardless of the endpoints.
  EXPECT_EQ(gameKey(Target::Direct, shared), gameKey(Target::Development, shared));
  EXPECT_NE(gameKey(Target::Direct, distinct), gameKey(Target::Development, distinct));
  EXPECT_NE(gameKey(Target::Telnet, distinct), gameKey(Target::Direct, distinct));
  EXPECT_EQ(gameKey(Target::Telnet, shared), gameKey(Target::Telnet, distinct));
}

TEST(WindowRules, DisplayNameAndCharacterName) {
  // Without a character name, the label falls back to Character followed by the window's number.
  EXPECT_EQ(displayName(std::nullopt, 3), "Character 3");
  EXPECT_EQ(displayName("Ann", 1), "Ann");
  struct Case {
    Json snapshot;
    std::optional<std::string> name;
  };
  // A name comes only from status.name when it is a non-empty string; a missing or null status, a
  // missing name, an empty string or a number all give none.
  const Case cases[] = {
      {Json{{"state", "connected"}}, std::nullopt},
      {Json{{"status", nullptr}}, std::nullopt},
      {Json{{"status", {{"level", 3}}}}, std::nullopt},
      {Json{{"status", {{"name", ""}}}}, std::nullopt},
      {Json{{"status", {{"name", 7}}}}, std::nullopt},
      {Json{{"status", {{"name", "Ann"}}}}, "Ann"},
  };
  for (const Case& c : cases) EXPECT_EQ(characterName(c.snapshot), c.name) << c.snapshot;
}

TEST(WindowRules, AClosedRoleHolderHandsTheRoleToTheFirstRemainingWindow) {
  struct Case {
    std::optional<std::string> holder;
    std::string closed;
    Ids remaining;
    std::optional<std::string> next;
  };
  // The role moves only when its holder closes, and it goes to the first remaining window; with no
  // windows left there is no holder, and with no holder the first window takes it.
  const Case cases[] = {
      {"s1", "s1", {"s2", "s3"}, "s2"},
      {"s2", "s2", {"s1", "s3"}, "s1"},
      {"s3", "s1", {"s2", "s3"}, "s3"},  // someone else closed: the holder stays
      {"s1", "s1", {}, std::nullopt},
      {std::nullopt, "s1", {"s2"}, "s2"},
  };
  for (const Case& c : cases) EXPECT_EQ(roleAfterClose(c.holder, c.closed, c.remaining), c.next) << c.closed;
}

TEST(WindowRules, LinkedPlayGroupsTheFocusedWindowsGame) {
  // In window order; games "A" and "B".
  const std::vector<LinkCandidate> windows = {
      {"s1", "A", "Ann"}, {"s2", "B", "Bob"}, {"s3", "A", std::nullopt}, {"s4", "A", "Cid"}};
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    std::optional<std::string> focus;
    std::optional<std::string> master;
    bool linkedPlay;
    Names ticked;
    std::optional<LinkedGroup> group;
  };
  // Focus picks the game. The group is every window of that game in window order, or, when names
  // are ticked, only those windows whose names match ignoring case. Fewer than two members is no
  // group. The shown window is the focused one if it is a member, else the master if it is, else
  // the first member.
  const Case cases[] = {
      {"linked play off", "s1", "s1", false, {}, std::nullopt},
      {"no focus", std::nullopt, "s1", true, {}, std::nullopt},
      {"every window of the game", "s3", "s1", true, {}, LinkedGroup{"s3", {"s1", "s3", "s4"}}},
      {"alone in its game", "s2", "s1", true, {}, std::nullopt},
      {"ticked names only", "s1", "s1", true, {"cid", "ANN"}, LinkedGroup{"s1", {"s1", "s4"}}},
      {"one ticked name is no group", "s1", "s1", true, {"Ann", "Bob"}, std::nullopt},
      {"focused window not ticked: the master", "s3", "s4", true, {"Ann", "Cid"}, LinkedGroup{"s4", {"s1", "s4"}}},
      {"neither ticked: the first", "s3", "s2", true, {"Ann", "Cid"}, LinkedGroup{"s1", {"s1", "s4"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkedGroup(windows, c.focus, c.master, c.linkedPlay, c.ticked), c.group) << c.what;
  }
}

TEST(WindowRules, LinkedPlayTakesAtMostFourWindows) {
  std::vector<LinkCandidate> windows;
  for (int i = 1; i <= 5; ++i) windows.push_back({"s" + std::to_string(i), "A", std::nullopt});
  // Five windows of one game with s5 focused: only the first four in order are taken, so s5 falls
  // out, and the master s1 is shown.
  const auto group = linkedGroup(windows, "s5", "s1", true, {});
  ASSERT_TRUE(group);
  EXPECT_EQ(group->members, (Ids{"s1", "s2", "s3", "s4"}));
  EXPECT_EQ(group->shown, "s1");
}

TEST(WindowRules, SavedNamesCompareIgnoringCase) {
  const Json names = Json::array({"Ann", "Bob"});
  struct Case {
    std::string name;
    Json added;
    Json removed;
  };
  // Adding a name already present in any case leaves the list unchanged, adding a new name appends
  // it, and removing drops the match whatever its case.
  const Case cases[] = {
      {"ann", names, Json::array({"Bob"})},
      {"BOB", names, Json::array({"Ann"})},
      {"Cid", Json::array({"Ann", "Bob", "Cid"}), names},
  };
  for (const Case& c : cases) {
    // hasSavedName is true exactly when adding the name would change nothing.
    EXPECT_EQ(hasSavedName(names, c.name), c.added == names) << c.name;
    EXPECT_EQ(withSavedName(names, c.name), c.added) << c.name;
    EXPECT_EQ(withoutSavedName(names, c.name), c.removed) << c.name;
  }
  // Removal takes every case-insensitive match, not only the first.
  EXPECT_EQ(withoutSavedName(Json::array({"Ann", "ANN", "Bob"}), "aNn"), Json::array({"Bob"}));
}

}  // namespace
}  // namespace kestrel::app
