#include "kestrel/session/input_history.h"

#include <gtest/gtest.h>

namespace kestrel::session {
namespace {

using Texts = std::vector<std::string>;

TEST(InputHistory, EntryRule) {
  InputHistory history;
  struct Case {
    const char* text;
    bool added;
  };
  const Case cases[] = {
      {"look", true},
      {"look", false},                     // equals the newest
      {"ab", false},                       // too short
      {"  ab \t", false},                  // too short once trimmed
      {"\xc3\xa9\xc3\xa9", false},            // two characters, four bytes
      {"abc", true},
      {"look", true},                      // older duplicates may come back
      {"account create Bob pw", false},    // a masked command
      {"n;set ann passwd x;s", false},
      {"n;;set ann passwd x", true},       // one command "n;set ann passwd x": not masked
  };
  for (const Case& c : cases) EXPECT_EQ(history.add(c.text, ";"), c.added) << c.text;
  EXPECT_EQ(history.entries(), (Texts{"n;;set ann passwd x", "look", "abc", "look"}));
}

TEST(InputHistory, KeepsTheNewest200AndListsTheRecent20OldestFirst) {
  InputHistory history;
  EXPECT_TRUE(history.recent().empty());
  for (int i = 1; i <= 205; ++i) history.add("cmd " + std::to_string(i), ";");
  ASSERT_EQ(history.entries().size(), InputHistory::kMaxEntries);
  EXPECT_EQ(history.entries().front(), "cmd 205");
  EXPECT_EQ(history.entries().back(), "cmd 6");
  const Texts recent = history.recent();
  ASSERT_EQ(recent.size(), InputHistory::kRecentCount);
  EXPECT_EQ(recent.front(), "cmd 186");
  EXPECT_EQ(recent.back(), "cmd 205");
}

TEST(InputHistory, PrefixBrowsing) {
  enum class Key { Up, Down, Edit };
  struct Step {
    Key key;
    const char* box;  // the box text for Up
    bool kept;        // the box holds the kept, selected last command
    std::optional<std::string> shown;
  };
  const std::optional<std::string> none;
  const Step steps[] = {
      // Prefix "s", case-insensitive, older then newer, then back to the box text.
      {Key::Up, "s", false, "sail"},
      {Key::Up, "sail", false, "Say goodbye"},  // the prefix stays what it was
      {Key::Up, "", false, "say hello"},
      {Key::Up, "", false, none},               // nothing older matches
      {Key::Down, "", false, "Say goodbye"},
      {Key::Down, "", false, "sail"},
      {Key::Down, "", false, "s"},              // past the newest: the original text
      {Key::Down, "", false, none},             // browsing ended
      // An edit ends browsing; the next Up starts over with the new text.
      {Key::Up, "l", false, "look"},
      {Key::Edit, "", false, none},
      {Key::Up, "n", false, "north"},
      {Key::Edit, "", false, none},
      {Key::Up, "xyz", false, none},
      {Key::Down, "", false, none},
      // Kept text equal to the newest entry: the whole history, skipping it.
      {Key::Up, "sail", true, "look"},
      {Key::Up, "", false, "Say goodbye"},
      {Key::Down, "", false, "look"},
      {Key::Down, "", false, "sail"},
      // Kept text that is not the newest entry: the whole history from the newest.
      {Key::Up, "north", true, "sail"},
      {Key::Up, "", false, "look"},
  };
  InputHistory history;
  for (const char* text : {"north", "say hello", "Say goodbye", "look", "sail"}) history.add(text, ";");
  int n = 0;
  for (const Step& step : steps) {
    ++n;
    switch (step.key) {
      case Key::Up: EXPECT_EQ(history.older(step.box, step.kept), step.shown) << "step " << n; break;
      case Key::Down: EXPECT_EQ(history.newer(), step.shown) << "step " << n; break;
      case Key::Edit: history.endBrowse(); break;
    }
  }
}

TEST(InputHistory, AddingEndsBrowsing) {
  InputHistory history;
  history.add("north", ";");
  history.add("nod", ";");
  EXPECT_EQ(history.older("n", false), "nod");
  history.add("nap", ";");
  EXPECT_FALSE(history.browsing());
  EXPECT_EQ(history.older("no", false), "nod");
}

}  // namespace
}  // namespace kestrel::session
