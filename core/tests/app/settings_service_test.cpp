/*
 * Exercises SettingsService through its intent entry point. Reads fall back to defaults when
 * storage is empty, and writes are validated and normalised before they are stored. Each accepted
 * write, and each storage change made by another window, is reported to the change listener. A
 * Fixture builds the service over a FakeHost with the desktop flag set and records each listener
 * call, so tests can check both host storage and notifications. Later cases cover writes the
 * storage refuses, telnet as a desktop-only target, tool-window fitting, pop-out sizes and
 * placement, and how ClientCore relays changes into its sessions.
 */
#include "kestrel/app/settings_service.h"

#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::FakeHost;

// One listener call as the Fixture records it: the document name, the detail that picks an entry
// within it (a pane or slot), and the value after normalisation.
struct Change {
  std::string document;
  std::string detail;
  Json value;
};

// Shared setup for most tests; host is declared before service because members are initialised in
// declaration order and service is built from host.
struct Fixture {
  FakeHost host;
  // The second argument is the desktop flag; TelnetIsATargetOnlyOnTheDesktop shows that false
  // refuses the telnet target.
  SettingsService service{host, true};
  std::vector<Change> changes;

  Fixture() {
    // Registered in the constructor so every change from the first intent onward lands in changes,
    // in call order.
    service.onChange([this](const std::string& d, const std::string& detail, const Json& v) {
      changes.push_back({d, detail, v});
    });
  }
  // Sends op with op also copied into the document. An op the service does not handle yields no
  // value, which fails the test and becomes a failure result, so callers can still read ok and
  // error.
  IntentResult run(const std::string& op, Json doc = Json::object()) {
    doc["op"] = op;
    auto result = service.intent(op, doc);
    EXPECT_TRUE(result.has_value()) << op;
    return result ? *result : IntentResult::failure("not handled");
  }
};

// Each document and the value it reads as before anything is stored; detail names the entry for
// per-pane and per-slot documents.
TEST(SettingsService, ReadsDefaultsFromEmptyStorage) {
  Fixture f;
  struct Case {
    const char* document;
    const char* detail;
    Json expected;
  };
  // popoutGeometry reads as null when nothing is saved for a slot, and savedNames reads as an
  // empty list rather than null.
  const Case cases[] = {
      {"theme", "", "system"},
      {"target", "", "direct"},
      {"mapZoom", "", 1.0},
      {"mapKeepGameFocused", "", true},
      {"mapShowHiddenCodex", "", false},
      {"popoutSize", "chat", 12.5},
      {"popoutGeometry", "slot:1", nullptr},
      {"savedNames", "", Json::array()},
  };
  for (const Case& c : cases) {
    const IntentResult r = f.run("settings.read", {{"document", c.document}, {"detail", c.detail}});
    ASSERT_TRUE(r.ok) << c.document << ": " << r.error;
    EXPECT_EQ(r.value, c.expected) << c.document;
  }
  // preferences reads as a whole object of defaults, checked here only by its separator.
  EXPECT_EQ(f.run("settings.read", {{"document", "preferences"}}).value.at("separator"), ";");
  // An unknown document and an unknown popoutSize detail are refused rather than given a default.
  EXPECT_FALSE(f.run("settings.read", {{"document", "weather"}}).ok);
  EXPECT_FALSE(f.run("settings.read", {{"document", "popoutSize"}, {"detail", "nowhere"}}).ok);
  // Ops outside the settings namespace are not handled at all: the result is an empty optional,
  // not a failure result.
  EXPECT_FALSE(f.service.intent("session.connect", Json::object()).has_value());
}

TEST(SettingsService, WritesStoreNormalisedValuesAndTellTheListener) {
  Fixture f;
  // Of the four names only Ann and Cara survive normalisation, so the reply and the stored value
  // both carry the cleaned list.
  const IntentResult r = f.run("settings.write", {{"document", "savedNames"}, {"value", {"Ann", "x", "Bob2", "Cara"}}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, (Json{{"saved", true}, {"value", {"Ann", "Cara"}}}));
  // savedNames is stored under characters.names.v1 as compact JSON text.
  EXPECT_EQ(f.host.storage.at("characters.names.v1"), R"(["Ann","Cara"])");
  // The listener sees exactly one change, and it carries the normalised list rather than the
  // submitted one.
  ASSERT_EQ(f.changes.size(), 1u);
  EXPECT_EQ(f.changes[0].document, "savedNames");
  EXPECT_EQ(f.changes[0].value, (Json{"Ann", "Cara"}));

  // Preferences are merged over the defaults before they are stored.
  const Json prefs = f.run("settings.write", {{"document", "preferences"}, {"value", {{"separator", "*"}}}}).value;
  EXPECT_TRUE(prefs.at("saved"));
  EXPECT_EQ(prefs.at("value").at("separator"), "*");
  // keepInput was not part of the write but comes back from the defaults, which shows the merge.
  EXPECT_TRUE(prefs.at("value").contains("keepInput"));
}

TEST(SettingsService, RefusedValuesAndRefusedWrites) {
  Fixture f;
  struct Case {
    const char* document;
    const char* detail;
    Json value;
  };
  // Each value here is refused: an unknown theme or target, a string where a boolean is needed, a
  // size of 40, the slot:1 geometry, and a tool-window geometry for an unknown detail.
  const Case refused[] = {
      {"theme", "", "neon"},
      {"target", "", "gopher"},
      {"mapKeepGameFocused", "", "yes"},
      {"popoutSize", "chat", 40},
      {"popoutGeometry", "slot:1", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}}},
      {"toolWindowGeometry", "nowhere", {{"x", 0}, {"y", 0}, {"width", 400}}},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(f.run("settings.write", {{"document", c.document}, {"detail", c.detail}, {"value", c.value}}).ok)
        << c.document;
  }
  // A refused write reports nothing to the listener.
  EXPECT_TRUE(f.changes.empty());

}

TEST(SettingsService, AWriteTheStorageRefusesLastsForTheSession) {
  Fixture f;
  // From here FakeHost refuses every storage write, so values can live only in the service's
  // memory.
  f.host.failStorageWrites = true;
  const IntentResult theme = f.run("settings.write", {{"document", "theme"}, {"value", "dark"}});
  ASSERT_TRUE(theme.ok);
  // The write still succeeds, but saved is false, which tells the caller the value will not
  // outlast the session.
  EXPECT_EQ(theme.value, (Json{{"saved", false}, {"value", "dark"}}));
  const IntentResult prefs =
      f.run("settings.write", {{"document", "preferences"}, {"value", {{"separator", "*"}, {"fontSize", 18}}}});
  EXPECT_FALSE(prefs.value.at("saved"));
  EXPECT_EQ(prefs.value.at("value").at("separator"), "*");
  // Both unsaved writes are still reported to the listener, in order.
  ASSERT_EQ(f.changes.size(), 2u);
  EXPECT_EQ(f.changes[0].value, "dark");
  EXPECT_EQ(f.changes[1].value.at("fontSize"), 18);
  // Nothing reached host storage.
  EXPECT_TRUE(f.host.storage.empty());

  // Read again later, the values still hold.
  EXPECT_EQ(f.run("settings.read", {{"document", "theme"}}).value, "dark");
  EXPECT_EQ(f.run("settings.read", {{"document", "preferences"}}).value.at("separator"), "*");

  // Another window that could store its own value wins.
  f.host.storage["theme"] = R"("light")";
  // The notification names the prefixed key while storage holds the bare key; the service rereads
  // storage, and the stored value replaces the in-memory one and is reported.
  f.run("settings.storageChanged", {{"key", "kestrel-moor-new-client:theme"}});
  EXPECT_EQ(f.changes.back().value, "light");
  EXPECT_EQ(f.run("settings.read", {{"document", "theme"}}).value, "light");

  // Once the storage works again, a write is stored and reported as saved.
  f.host.failStorageWrites = false;
  // With storage working again, the same value is written and saved is true.
  EXPECT_TRUE(f.run("settings.write", {{"document", "theme"}, {"value", "dark"}}).value.at("saved"));
}

// A browser service refuses to write telnet and also ignores a telnet value already in storage,
// reading the direct default; a desktop service over the same storage reads telnet back.
TEST(SettingsService, TelnetIsATargetOnlyOnTheDesktop) {
  FakeHost host;
  SettingsService browser(host, false);
  EXPECT_FALSE(browser.intent("settings.write", {{"document", "target"}, {"value", "telnet"}})->ok);
  host.storage["target"] = R"("telnet")";
  EXPECT_EQ(browser.intent("settings.read", {{"document", "target"}})->value, "direct");
  SettingsService desktop(host, true);
  EXPECT_EQ(desktop.intent("settings.read", {{"document", "target"}})->value, "telnet");
}

// The geometry is stored without a viewport, but reading it needs one.
TEST(SettingsService, ToolWindowsAreFittedToTheViewportTheyAskWith) {
  Fixture f;
  ASSERT_TRUE(f.run("settings.write", {{"document", "toolWindowGeometry"},
                                       {"detail", "settings"},
                                       {"value", {{"x", 900}, {"y", 10}, {"width", 700}}}})
                  .ok);
  // A window 700 wide at x 900 cannot stay there in a viewport 720 wide, so the read moves or
  // narrows it until its right edge is at most 712, which leaves 8 on that side.
  const IntentResult r = f.run("settings.read", {{"document", "toolWindowGeometry"},
                                                 {"detail", "settings"},
                                                 {"viewport", {{"width", 720}, {"height", 480}}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_LE(r.value.at("x").get<double>() + r.value.at("width").get<double>(), 712);
  // Without a viewport the read is refused.
  EXPECT_FALSE(f.run("settings.read", {{"document", "toolWindowGeometry"}, {"detail", "settings"}}).ok);
}

TEST(SettingsService, ChangesFromOtherWindowsAreReadAgain) {
  Fixture f;
  // Storage is filled directly, as another window would do, before the notifications arrive.
  f.host.storage["map.zoom.v1"] = "2";
  f.host.storage["prefs.v1"] = R"({"separator":"*"})";
  f.run("settings.storageChanged", {{"key", "kestrel-moor-new-client:map.zoom.v1"}});
  // Only keys that carry the client's prefix and name a known settings key produce a change, so
  // the two middle notifications are ignored and two changes remain.
  f.run("settings.storageChanged", {{"key", "map.zoom.v1"}});                      // not this client's key
  f.run("settings.storageChanged", {{"key", "kestrel-moor-new-client:unrelated"}});  // not a settings key
  f.run("settings.storageChanged", {{"key", "kestrel-moor-new-client:prefs.v1"}});
  ASSERT_EQ(f.changes.size(), 2u);
  EXPECT_EQ(f.changes[0].document, "mapZoom");
  // The stored text 2 is parsed into the number 2.0.
  EXPECT_EQ(f.changes[0].value, 2.0);
  // Under the name the views read it by, with the other window's value.
  EXPECT_EQ(f.changes[1].document, "preferences");
  EXPECT_EQ(f.changes[1].value.at("separator"), "*");
}

TEST(SettingsService, TheCoreReportsChangesAndCopiesPreferencesIntoSessions) {
  FakeHost host;
  ClientCore core(host, CoreConfig{true, "main", {"ws://live", "ws://dev"}});
  core.intent({{"op", "session.create"}, {"session", "s1"}, {"target", "direct"}});
  ASSERT_TRUE(core.intent({{"op", "settings.write"}, {"document", "preferences"}, {"value", {{"channelsInMud", true}}}}).ok);
  // A preferences write is pushed at once into a session that already exists.
  EXPECT_TRUE(core.session("s1")->channelsInMud());
  // The core also forwards the change to the host as a settingsChanged event carrying the document
  // and the value.
  const Json& last = host.emitted.back();
  EXPECT_EQ(last.at("type"), "settingsChanged");
  EXPECT_EQ(last.at("document"), "preferences");
  EXPECT_TRUE(last.at("value").at("channelsInMud"));

  // A session created afterwards starts from the current preferences: channelsInMud from the
  // write, and the separator still at its default.
  core.intent({{"op", "session.create"}, {"session", "s2"}, {"target", "direct"}});
  EXPECT_TRUE(core.session("s2")->channelsInMud());
  EXPECT_EQ(core.session("s2")->separator(), ";");
  // A later write reaches both sessions.
  core.intent({{"op", "settings.write"}, {"document", "preferences"}, {"value", {{"separator", "*"}}}});
  EXPECT_EQ(core.session("s1")->separator(), "*");
  EXPECT_EQ(core.session("s2")->separator(), "*");
  // An unknown settings op comes back from the core as a failed result, not as an unhandled one.
  EXPECT_FALSE(core.intent({{"op", "settings.frobnicate"}}).ok);
}

}  // namespace
}  // namespace kestrel::app

namespace kestrel::app {
namespace {

TEST(ToolWindowIntents, FitMoveAndResizeKeepTheWindowInside) {
  FakeHost host;
  ClientCore core(host, CoreConfig{true, "main", {"ws://live", "ws://dev"}});
  // A 1200 by 800 viewport shared by every step.
  const Json viewport{{"width", 1200}, {"height", 800}};
  // Runs an intent through the core, fails the test on a refused result, and returns only the
  // value.
  const auto run = [&](Json doc) {
    const IntentResult r = core.intent(doc);
    EXPECT_TRUE(r.ok) << doc << ": " << r.error;
    return r.value;
  };
  // An empty geometry gets a default 800 wide, centred at x 200 ((1200 - 800) / 2), with y 48.
  EXPECT_EQ(run({{"op", "toolWindow.fit"}, {"geometry", Json::object()}, {"viewport", viewport}}),
            (Json{{"x", 200}, {"y", 48}, {"width", 800}}));
  // Width 100 grows to the 420 minimum and x 0 moves in to the 8 margin; a shown height of 300 at
  // y 700 would end at 1000, so y becomes 800 - 8 - 300 = 492.
  EXPECT_EQ(run({{"op", "toolWindow.fit"},
                 {"geometry", {{"x", 0}, {"y", 700}, {"width", 100}}},
                 {"viewport", viewport},
                 {"min", {{"width", 420}, {"height", 100}}},
                 {"shownHeight", 300}}),
            (Json{{"x", 8}, {"y", 492}, {"width", 420}}));
  const Json start{{"x", 100}, {"y", 100}, {"width", 400}};
  // Moving 500 left would put x at -400, so it stops at the 8 margin; dy 20 moves y from 100 to
  // 120.
  EXPECT_EQ(run({{"op", "toolWindow.move"}, {"start", start}, {"dx", -500}, {"dy", 20}, {"viewport", viewport}}),
            (Json{{"x", 8}, {"y", 120}, {"width", 400}}));
  // A resize keeps x and y and adds dx and dy to the width and startHeight, giving 410 and 310,
  // and the result gains a height.
  EXPECT_EQ(run({{"op", "toolWindow.resize"},
                 {"start", start},
                 {"startHeight", 300},
                 {"dx", 10},
                 {"dy", 10},
                 {"viewport", viewport}}),
            (Json{{"x", 100}, {"y", 100}, {"width", 410}, {"height", 310}}));
  // Stored geometry is read with the window's own minimum.
  ASSERT_TRUE(core.intent({{"op", "settings.write"},
                           {"document", "toolWindowGeometry"},
                           {"detail", "profiles"},
                           {"value", {{"x", 10}, {"y", 10}, {"width", 300}}}})
                  .ok);
  // The stored width of 300 is raised to the minimum width of 500 passed with the read.
  EXPECT_EQ(run({{"op", "settings.read"},
                 {"document", "toolWindowGeometry"},
                 {"detail", "profiles"},
                 {"viewport", viewport},
                 {"min", {{"width", 500}, {"height", 200}}}}),
            (Json{{"x", 10}, {"y", 10}, {"width", 500}}));

  // Each bad request lacks a field it needs (geometry and viewport, dx and dy, or startHeight) or
  // names an unknown op.
  for (const Json& bad : {Json{{"op", "toolWindow.fit"}},
                          Json{{"op", "toolWindow.move"}, {"start", start}, {"viewport", viewport}},
                          Json{{"op", "toolWindow.resize"}, {"start", start}, {"dx", 1}, {"dy", 1}, {"viewport", viewport}},
                          Json{{"op", "toolWindow.spin"}, {"viewport", viewport}}}) {
    EXPECT_FALSE(core.intent(bad).ok) << bad;
  }
}

}  // namespace
TEST(SettingsService, PopOutTextSizeStepsFromTheNearestSizeAndIsStored) {
  Fixture f;
  struct Case {
    double stored;
    int direction;
    double expected;
  };
  // Stored 12.5 steps to 13 up or 12 down, 12.7 steps up to 13, and 17.5 steps up to 20; 32 up and
  // 10 down stay where they are.
  const Case cases[] = {{12.5, 1, 13}, {12.5, -1, 12}, {12.7, 1, 13}, {17.5, 1, 20}, {32, 1, 32}, {10, -1, 10}};
  for (const Case& c : cases) {
    ASSERT_TRUE(f.run("settings.write", {{"document", "popoutSize"}, {"detail", "pane"}, {"value", c.stored}}).ok);
    const IntentResult r = f.run("settings.stepPopoutSize", {{"detail", "pane"}, {"direction", c.direction}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.at("value"), c.expected) << c.stored << " " << c.direction;
    // The stepped size is also stored, so the next read returns it.
    EXPECT_EQ(f.run("settings.read", {{"document", "popoutSize"}, {"detail", "pane"}}).value, c.expected);
  }
  // An unknown detail and a missing direction are both refused.
  EXPECT_FALSE(f.run("settings.stepPopoutSize", {{"detail", "nowhere"}, {"direction", 1}}).ok);
  EXPECT_FALSE(f.run("settings.stepPopoutSize", {{"detail", "pane"}}).ok);
}

TEST(SettingsService, APopOutOpensAtItsSavedPlaceOnlyWhenItsCentreIsOnAMonitor) {
  Fixture f;
  // One 1920 by 1080 monitor at the origin.
  const Json monitors = Json::array({{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}});
  const Json saved = {{"x", 1700}, {"y", 100}, {"width", 400}, {"height", 300}};  // centre 1900, 250
  // With nothing saved, the placement is null.
  EXPECT_EQ(f.run("settings.popoutPlacement", {{"detail", "chat"}, {"monitors", monitors}}).value, nullptr);
  ASSERT_TRUE(f.run("settings.write", {{"document", "popoutGeometry"}, {"detail", "chat"}, {"value", saved}}).ok);
  // The centre x of 1700 + 400 / 2 = 1900 lies on the monitor, so the saved geometry is returned
  // unchanged.
  EXPECT_EQ(f.run("settings.popoutPlacement", {{"detail", "chat"}, {"monitors", monitors}}).value, saved);
  const Json off = {{"x", 1800}, {"y", 100}, {"width", 400}, {"height", 300}};  // centre 2000: off screen
  ASSERT_TRUE(f.run("settings.write", {{"document", "popoutGeometry"}, {"detail", "chat"}, {"value", off}}).ok);
  // The centre x of 2000 lies past 1920, so no placement is offered.
  EXPECT_EQ(f.run("settings.popoutPlacement", {{"detail", "chat"}, {"monitors", monitors}}).value, nullptr);
}

}  // namespace kestrel::app
