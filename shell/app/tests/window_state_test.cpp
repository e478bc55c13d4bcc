/*
 * Tests how window geometry is kept across runs: the JSON form of a map from window label to
 * WindowState, its file round trip, the tracker that turns toolkit observations into a state, and
 * the plan for placing a window at the next start. The expected text shows WindowState's field
 * order, which every brace initializer below follows: width, height, x, y, prev_x, prev_y,
 * maximized, visible, decorated, fullscreen. The tracker keeps the size and prev_x/prev_y as the
 * normal geometry while a window is maximized, minimized or full-screen. planRestore returns to
 * that geometry and checks it against the monitors.
 */
#include "common/window_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace kestrel::shell::app {
namespace {

TEST(WindowStateFile, WritesFieldsInTheirFixedOrderPrettyPrinted) {
  WindowStateMap states;
  states["main"] = WindowState{1440, 880, 10, -20, 30, 40, false, true, true, false};
  // Output has a two-space indent, no trailing newline, and keys in field order rather than
  // alphabetical, so main's 10 and -20 appear as x and y.
  EXPECT_EQ(serializeWindowStates(states),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1440,\n"
            "    \"height\": 880,\n"
            "    \"x\": 10,\n"
            "    \"y\": -20,\n"
            "    \"prev_x\": 30,\n"
            "    \"prev_y\": 40,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
}

TEST(WindowStateFile, RoundTripsEveryLabelAndExtremeValues) {
  WindowStateMap states;
  states["main"] = WindowState{1440, 880, 0, 0, 0, 0, true, true, true, false};
  states["pop-chat"] = WindowState{260, 200, -1920, 1080, -1900, 1000, false, false, false, true};
  // Widths up to uint32 max and x, y at int32 min and max must survive the round trip, so no field
  // may be narrowed or clamped.
  states["pop-map"] = WindowState{std::numeric_limits<std::uint32_t>::max(), 1,
                                  std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                  -1, 1, false, true, false, false};
  EXPECT_EQ(parseWindowStates(serializeWindowStates(states)), states);
}

TEST(WindowStateFile, SkipsEntriesThatDoNotFit) {
  const auto states = parseWindowStates(R"({
    "main": {"width": 800, "height": 600, "x": 1, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": false, "visible": true, "decorated": true, "fullscreen": false, "extra": 1},
    "pop-missing": {"width": 800, "height": 600},
    "pop-negative-width": {"width": -5, "height": 600, "x": 1, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": false, "visible": true, "decorated": true, "fullscreen": false},
    "pop-huge-x": {"width": 5, "height": 600, "x": 4294967296, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": false, "visible": true, "decorated": true, "fullscreen": false},
    "pop-string-flag": {"width": 5, "height": 600, "x": 1, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": "no", "visible": true, "decorated": true, "fullscreen": false},
    "pop-fraction": {"width": 5.5, "height": 600, "x": 1, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": false, "visible": true, "decorated": true, "fullscreen": false},
    "pop-not-object": 7
  })");
  // Only main survives: the extra key is ignored. Entries that lack fields, have a negative or
  // fractional width, an x of 4294967296 (above int32), a string flag, or a non-object value are
  // each dropped alone.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("main"), (WindowState{800, 600, 1, 2, 3, 4, false, true, true, false}));
  // Empty text, a top-level array, non-JSON and a null entry all give an empty map instead of an
  // error.
  for (const char* text : {"", "[]", "not json", "{\"main\": null}"}) EXPECT_TRUE(parseWindowStates(text).empty()) << text;
}

TEST(WindowStateFile, WritesAndReadsAFileCreatingItsFolder) {
  // The folder is named after the process id and removed first, so a leftover from an earlier run
  // cannot make the first read non-empty, and the write must create the nested folder itself.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("km-window-state-" + std::to_string(::getpid())) / "com.kestrelmoor.newclient";
  std::filesystem::remove_all(folder.parent_path());
  const auto file = folder / std::string(kWindowStateFileName);
  // A missing file reads as an empty map.
  EXPECT_TRUE(readWindowStateFile(file).empty());
  WindowStateMap states;
  states["main"] = WindowState{1000, 700, 5, 6, 5, 6, false, true, true, false};
  // nullopt means the write succeeded.
  ASSERT_EQ(writeWindowStateFile(file, states), std::nullopt);
  EXPECT_EQ(readWindowStateFile(file), states);
  states["pop-a"] = WindowState{300, 200, 1, 1, 1, 1, false, true, true, false};
  // The second write replaces the whole file, now with two labels.
  ASSERT_EQ(writeWindowStateFile(file, states), std::nullopt);
  EXPECT_EQ(readWindowStateFile(file), states);
  // The ".tmp" side file must be gone after both writes.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  std::filesystem::remove_all(folder.parent_path());
}

TEST(WindowStateTracker, KeepsTheNormalGeometryAcrossMaximizeAndMinimize) {
  struct Step {
    WindowObservation seen;
    WindowState expected;
  };
  // Observations are x, y, width, height, maximized, fullscreen, minimized, then two flags that
  // stay true here.
  const Step steps[] = {
      // placed by the system, normal
      {{100, 50, 1440, 880, false, false, false, true, true}, {1440, 880, 100, 50, 100, 50, false, true, true, false}},
      // moved and resized by the user
      {{120, 60, 1200, 800, false, false, false, true, true}, {1200, 800, 120, 60, 120, 60, false, true, true, false}},
      // maximized: position changes, the normal geometry stays
      {{0, 0, 1920, 1050, true, false, false, true, true}, {1200, 800, 0, 0, 120, 60, true, true, true, false}},
      // minimized while maximized: nothing but the flags the toolkit still knows
      {{-32000, -32000, 160, 28, true, false, true, true, true}, {1200, 800, 0, 0, 120, 60, true, true, true, false}},
      // full-screen
      {{0, 0, 1920, 1080, false, true, false, true, true}, {1200, 800, 0, 0, 120, 60, false, true, true, true}},
      // back to normal at the old place
      {{120, 60, 1200, 800, false, false, false, true, true}, {1200, 800, 120, 60, 120, 60, false, true, true, false}},
  };
  // known() is false until the first observe.
  WindowStateTracker tracker;
  EXPECT_FALSE(tracker.known());
  for (const Step& step : steps) {
    tracker.observe(step.seen);
    // While maximized only x and y follow (0,0), and size and prev stay 1200x800 at 120,60.
    // Minimized, the -32000 position and 160x28 size change nothing. Back to normal, x, y and prev
    // all become 120,60.
    EXPECT_EQ(tracker.state(), step.expected);
  }
  EXPECT_TRUE(tracker.known());
}

TEST(WindowStateRestore, ReturnsToTheNormalGeometryAndKeepsWindowsOnScreen) {
  const std::vector<MonitorInfo> monitors = {{"left", 0, 0, 1920, 1080, 1.0}, {"right", 1920, 0, 2560, 1440, 1.0}};
  const struct {
    const char* name;
    WindowState saved;
    std::vector<MonitorInfo> monitors;
    RestorePlan expected;
  } cases[] = {
      {"normal", {1200, 800, 100, 50, 100, 50, false, true, true, false}, monitors,
       {true, 100, 50, true, 1200, 800, false, false}},
      {"maximized goes back to prev", {1200, 800, 0, 0, 120, 60, true, true, true, false}, monitors,
       {true, 120, 60, true, 1200, 800, true, false}},
      {"full-screen", {1200, 800, 1920, 0, 2000, 40, false, true, true, true}, monitors,
       {true, 2000, 40, true, 1200, 800, false, true}},
      {"second monitor", {800, 600, 3000, 500, 3000, 500, false, true, true, false}, monitors,
       {true, 3000, 500, true, 800, 600, false, false}},
      {"off every monitor", {800, 600, 5000, 5000, 5000, 5000, false, true, true, false}, monitors,
       {false, 5000, 5000, true, 800, 600, false, false}},
      {"barely visible corner", {800, 600, 1900, 1060, 1900, 1060, false, true, true, false},
       {{"only", 0, 0, 1920, 1080, 1.0}}, {false, 1900, 1060, true, 800, 600, false, false}},
      {"no monitor known", {800, 600, 5000, 5000, 5000, 5000, false, true, true, false}, {},
       {true, 5000, 5000, true, 800, 600, false, false}},
      {"no size saved", {0, 0, 10, 10, 10, 10, false, true, true, false}, monitors,
       {true, 10, 10, false, 0, 0, false, false}},
  };
  for (const auto& c : cases) {
    // Plans are move, x, y, resize, width, height, maximize, fullscreen, positioned at prev_x,
    // prev_y. At 5000,5000, or with only a 20x20 corner on screen, move is false although x and y
    // are still given. With no monitors known, move stays true. A saved width of 0 turns resize
    // off.
    const RestorePlan plan = planRestore(c.saved, c.monitors);
    EXPECT_EQ(plan.move, c.expected.move) << c.name;
    EXPECT_EQ(plan.x, c.expected.x) << c.name;
    EXPECT_EQ(plan.y, c.expected.y) << c.name;
    EXPECT_EQ(plan.resize, c.expected.resize) << c.name;
    EXPECT_EQ(plan.width, c.expected.width) << c.name;
    EXPECT_EQ(plan.height, c.expected.height) << c.name;
    EXPECT_EQ(plan.maximize, c.expected.maximize) << c.name;
    EXPECT_EQ(plan.fullscreen, c.expected.fullscreen) << c.name;
  }
}

}  // namespace
}  // namespace kestrel::shell::app
