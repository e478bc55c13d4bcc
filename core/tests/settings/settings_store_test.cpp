/*
 * Checks the settings layer against an in-memory key-value store. Each reader falls back to its
 * default when a key is missing or holds unparseable text. Normalisers repair stored documents
 * field by field, and writers go through the same store. The readEverything helper gathers the
 * start-up reads so that one comparison covers them all. Later tests feed single stored values and
 * compare the results with expected JSON, covering the clamping and stepping rules for map zoom,
 * popout sizes and tool-window geometry, the one-time frame-settings migrations, and how a changed
 * storage key maps to the document to reload.
 */
#include <gtest/gtest.h>

#include "kestrel/settings/changes.h"
#include "kestrel/settings/client_settings.h"
#include "kestrel/settings/frame_settings.h"
#include "kestrel/settings/preferences.h"
#include "kestrel/settings/storage_keys.h"
#include "kestrel/settings/window_geometry.h"

namespace kestrel::settings {
namespace {

// Parses literal text, so expected values and stored inputs read as the JSON they stand for.
Json J(const char* text) { return Json::parse(text); }

// Everything the client reads at start, from one store.
Json readEverything(KeyValueStore& store, bool desktop) {
  // Builds one JSON object so that a whole store can be compared in a single assertion. The
  // fallback arguments passed here are what the defaults test expects back: true and false for the
  // flags, 12.5 for the pane and a 1200 by 800 viewport for the tool window.
  return Json{{"prefs", loadPreferences(store)},
              {"theme", readTheme(store)},
              {"target", readTarget(store, desktop)},
              {"layout", loadLayout(store)},
              {"zoom", readMapZoom(store)},
              {"keepFocused", readFlag(store, keys::kMapKeepGameFocused, true)},
              {"pinned", readFlag(store, keys::kRoomMapPinned, true)},
              {"hidden", readFlag(store, keys::kMapShowHiddenCodex, false)},
              {"paneSize", readPopoutSize(store, "pane", 12.5)},
              {"names", loadSavedNames(store)},
              {"frames", loadFrameSettings(store)},
              {"popout", readPopoutGeometry(store, "chat").has_value()},
              {"tool", toJson(readToolWindowGeometry(store, "settings", 1200, 800))}};
}

// Every key is overwritten with the same malformed text, and the combined result must equal the
// empty-store defaults, so no reader may throw or keep a partial value.
TEST(SettingsStore, EmptyAndUnreadableStoresGiveTheDefaults) {
  MemoryKeyValueStore empty;
  // Reads in desktop mode, which is why the target default is checked against the desktop rule.
  const Json defaults = readEverything(empty, true);
  EXPECT_EQ(defaults["prefs"], defaultPreferences());
  EXPECT_EQ(defaults["theme"], "system");
  EXPECT_EQ(defaults["target"], "direct");
  EXPECT_EQ(defaults["layout"], defaultLayout());
  EXPECT_EQ(defaults["zoom"], 1);
  EXPECT_EQ(defaults["keepFocused"], true);
  EXPECT_EQ(defaults["pinned"], true);
  EXPECT_EQ(defaults["hidden"], false);
  EXPECT_EQ(defaults["paneSize"], 12.5);
  EXPECT_EQ(defaults["names"], Json::array());
  EXPECT_EQ(defaults["frames"], defaultFrameSettings());
  EXPECT_EQ(defaults["popout"], false);
  // With nothing stored, the tool window is 800 wide and centred in the 1200-wide viewport: (1200
  // - 800) / 2 = 200. It sits at y 48 and carries no height.
  EXPECT_EQ(defaults["tool"], J(R"({"x":200,"y":48,"width":800})"));
  // Pins the combat HUD defaults, because every fallback in the combat HUD cases below must match
  // these values.
  EXPECT_EQ(defaultPreferences()["combatHud"],
            J(R"({"enabled":false,"scrolling":false,"opacity":0.85,"unlocked":false,"largeHit":150,"positions":{}})"));

  // None of these texts parses as JSON, so each key fails in the same way.
  for (const char* bad : {"", "{", "not json", "[1,", "\"unterminated"}) {
    MemoryKeyValueStore store;
    // These are bare key names; the Changes test sees the same names behind the client prefix.
    for (const char* key : {"prefs.v1", "theme", "target", "layout.v1", "map.zoom.v1",
                            "map.keep-game-focused.v1", "room-map.pinned.v1", "map.show-hidden-codex.v1",
                            "popout.size.pane", "characters.names.v1", "frames.v1", "popout.geometry.chat",
                            "tool-window.geometry.settings"}) {
      store.set(key, bad);
    }
    // Streaming the bad text names the failing input in the test report.
    EXPECT_EQ(readEverything(store, true), defaults) << bad;
  }
}

// Stored fields replace the defaults without any range check, and unknown fields such as later are
// kept. Only linkedNames and the combat HUD are repaired here.
TEST(Preferences, StoredFieldsWinOverTheDefaultsAndOnlyTwoFieldsAreRepaired) {
  const Json stored = J(R"({"separator":"","fontSize":99,"keepInput":true,"alertVolume":35,
                            "later":"kept","linkedNames":["ann","bob"]})");
  Json expected = defaultPreferences();
  // An empty separator is kept as it was stored; only the typed view below replaces a separator of
  // the wrong type.
  expected["separator"] = "";
  expected["fontSize"] = 99;  // not range-checked
  expected["keepInput"] = true;
  expected["alertVolume"] = 35;
  expected["later"] = "kept";
  expected["linkedNames"] = J(R"(["ann","bob"])");
  EXPECT_EQ(normalisePreferences(stored), expected);
  // A document that is not an object is not merged at all; the defaults are returned whole.
  EXPECT_EQ(normalisePreferences(J("[1,2]")), defaultPreferences());
  EXPECT_EQ(normalisePreferences(J("\"x\"")), defaultPreferences());

  struct Case {
    const char* linked;
    const char* expected;
  };
  // A non-array becomes an empty list. Non-string entries are dropped before the list is cut to
  // four, so in the last case the numbers 1 and 2 do not use up slots and a to d survive.
  const Case cases[] = {
      {R"("ann")", "[]"},
      {R"({"a":"ann"})", "[]"},
      {R"(null)", "[]"},
      {R"(["ann",1,null,"bob"])", R"(["ann","bob"])"},
      {R"(["a","b","c","d"])", R"(["a","b","c","d"])"},
      {R"(["a","b","c","d","e","f","g"])", R"(["a","b","c","d"])"},
      {R"([1,"a",2,"b","c","d","e"])", R"(["a","b","c","d"])"},
  };
  for (const auto& c : cases) {
    Json p = Json::object();
    p["linkedNames"] = J(c.linked);
    EXPECT_EQ(normalisePreferences(p)["linkedNames"], J(c.expected)) << c.linked;
  }
}

// savePreferences returns the normalised document even when the write fails. The caller can keep
// using that result while the store still holds the last good save.
TEST(Preferences, SaveNormalisesWritesAndSwallowsAFailedWrite) {
  MemoryKeyValueStore store;
  Json saved = savePreferences(store, J(R"({"triggerNotes":false,"combatHud":{"opacity":5}})"));
  EXPECT_EQ(saved["triggerNotes"], false);
  // The stored opacity of 5 comes back clamped to the upper bound of 1.0.
  EXPECT_EQ(saved["combatHud"]["opacity"], 1.0);
  EXPECT_EQ(loadPreferences(store), saved);

  // From here on, every set on this store fails.
  store.setFailWrites(true);
  Json unsaved = savePreferences(store, J(R"({"triggerNotes":true})"));
  EXPECT_EQ(unsaved["triggerNotes"], true);
  // The failed save left the first document in place.
  EXPECT_EQ(loadPreferences(store), saved);
}

// preferenceValues checks each field's type on its own, so a wrongly typed field falls back to its
// default without disturbing valid neighbours.
TEST(Preferences, TypedValuesFallBackPerField) {
  PreferenceValues v = preferenceValues(J(R"({"separator":7,"fontSize":14,"channelsInMud":"yes",
      "linkedNames":["a",2,"b"],"alertVolume":40,"autoInspect":false})"));
  // The separator 7 is a number, not a string, so it falls back to ";".
  EXPECT_EQ(v.separator, ";");
  EXPECT_EQ(v.fontSize, 14);
  // The string "yes" is not a boolean and reads as false.
  EXPECT_FALSE(v.channelsInMud);
  EXPECT_EQ(v.linkedNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(v.alertVolume, 40);
  EXPECT_FALSE(v.autoInspect);
  // An empty object exposes the default of each typed field.
  PreferenceValues d = preferenceValues(Json::object());
  EXPECT_EQ(d.alertVolume, 100);
  EXPECT_TRUE(d.autoInspect);
  EXPECT_FALSE(d.screenReader);
  EXPECT_TRUE(d.triggerNotes);
  EXPECT_EQ(d.autopilotIdle, 10);
}

// Booleans must be real booleans. Opacity is clamped to 0.2..1. largeHit is rounded and kept
// within 1..1000000. Numbers stored as strings fall back to their defaults rather than being
// parsed.
TEST(CombatHud, NormalisesEveryFieldAtAndBeyondItsRange) {
  struct Case {
    const char* stored;
    const char* expected;
  };
  // For positions, only party and enemies survive, x and y are clamped to 0..1, and an entry
  // missing a coordinate or holding a string one is dropped. A positions value that is not an
  // object becomes empty.
  const Case cases[] = {
      {R"(null)", R"({"enabled":false,"scrolling":false,"opacity":0.85,"unlocked":false,"largeHit":150,"positions":{}})"},
      {R"([true])", R"({"enabled":false,"scrolling":false,"opacity":0.85,"unlocked":false,"largeHit":150,"positions":{}})"},
      {R"({"enabled":true,"scrolling":1,"unlocked":"true","opacity":0.05,"largeHit":0})",
       R"({"enabled":true,"scrolling":false,"opacity":0.2,"unlocked":false,"largeHit":1,"positions":{}})"},
      {R"({"opacity":0.2,"largeHit":1})",
       R"({"enabled":false,"scrolling":false,"opacity":0.2,"unlocked":false,"largeHit":1,"positions":{}})"},
      {R"({"opacity":1,"largeHit":1000000})",
       R"({"enabled":false,"scrolling":false,"opacity":1,"unlocked":false,"largeHit":1000000,"positions":{}})"},
      {R"({"opacity":1.01,"largeHit":1000000.6})",
       R"({"enabled":false,"scrolling":false,"opacity":1,"unlocked":false,"largeHit":1000000,"positions":{}})"},
      {R"({"opacity":"0.5","largeHit":"9","scrolling":true})",
       R"({"enabled":false,"scrolling":true,"opacity":0.85,"unlocked":false,"largeHit":150,"positions":{}})"},
      {R"({"largeHit":149.5})",
       R"({"enabled":false,"scrolling":false,"opacity":0.85,"unlocked":false,"largeHit":150,"positions":{}})"},
      {R"({"largeHit":-3})",
       R"({"enabled":false,"scrolling":false,"opacity":0.85,"unlocked":false,"largeHit":1,"positions":{}})"},
      {R"({"positions":{"party":{"x":-0.5,"y":1.5},"enemies":{"x":0,"y":1},"other":{"x":0.5,"y":0.5}}})",
       R"({"enabled":false,"scrolling":false,"opacity":0.85,"unlocked":false,"largeHit":150,
           "positions":{"party":{"x":0,"y":1},"enemies":{"x":0,"y":1}}})"},
      {R"({"positions":{"party":{"x":0.3},"enemies":{"x":"0","y":0}}})",
       R"({"enabled":false,"scrolling":false,"opacity":0.85,"unlocked":false,"largeHit":150,"positions":{}})"},
      {R"({"positions":[1]})",
       R"({"enabled":false,"scrolling":false,"opacity":0.85,"unlocked":false,"largeHit":150,"positions":{}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normaliseCombatHud(J(c.stored)), J(c.expected)) << c.stored;
  }
  // Inside the preferences too: an opacity of 5 % stored by hand reads as 0.2.
  MemoryKeyValueStore store;
  // Stored by hand, so loadPreferences must apply the combat HUD rules to the nested object as
  // well.
  store.set(keys::kPreferences, R"({"combatHud":{"opacity":0.05,"largeHit":0}})");
  EXPECT_EQ(loadPreferences(store)["combatHud"]["opacity"], 0.2);
  EXPECT_EQ(loadPreferences(store)["combatHud"]["largeHit"], 1);
}

// Themes must match one of the known names exactly and be stored as a JSON string. The telnet
// target is honoured only in desktop mode.
TEST(ThemeAndTarget, UnknownValuesAndTheBrowserModeRule) {
  struct ThemeCase {
    const char* stored;
    const char* theme;
  };
  // "Dark" fails on case, and the unquoted dark is not valid JSON, so both read as system.
  for (const auto& c : {ThemeCase{R"("dark")", "dark"}, ThemeCase{R"("light")", "light"},
                        ThemeCase{R"("forgebound")", "forgebound"},
                        ThemeCase{R"("gilded-parchment")", "gilded-parchment"},
                        ThemeCase{R"("Dark")", "system"}, ThemeCase{R"("purple")", "system"},
                        ThemeCase{"dark", "system"}, ThemeCase{"1", "system"}}) {
    MemoryKeyValueStore store;
    store.set(keys::kTheme, c.stored);
    EXPECT_EQ(readTheme(store), c.theme) << c.stored;
  }
  MemoryKeyValueStore themes;
  // setTheme returns false for an unknown name and leaves the stored theme untouched.
  EXPECT_TRUE(setTheme(themes, "dark"));
  EXPECT_EQ(themes.get(keys::kTheme), R"("dark")");  // stored with its quotes
  EXPECT_FALSE(setTheme(themes, "purple"));
  EXPECT_EQ(readTheme(themes), "dark");

  struct TargetCase {
    const char* stored;
    const char* desktop;
    const char* browser;
  };
  // In browser mode, telnet becomes direct. Unknown names, numbers and empty text become direct in
  // both modes.
  const TargetCase cases[] = {
      {R"("direct")", "direct", "direct"},
      {R"("development")", "development", "development"},
      {R"("telnet")", "telnet", "direct"},
      {R"("moon")", "direct", "direct"},
      {"5", "direct", "direct"},
      {"", "direct", "direct"},
  };
  for (const auto& c : cases) {
    MemoryKeyValueStore store;
    store.set(keys::kTarget, c.stored);
    EXPECT_EQ(readTarget(store, true), c.desktop) << c.stored;
    EXPECT_EQ(readTarget(store, false), c.browser) << c.stored;
  }
  // targetForMode applies the same mode rule to a value that has already been parsed, passed by
  // pointer.
  const Json restored = "telnet";
  EXPECT_EQ(targetForMode(&restored, false), "direct");
  EXPECT_EQ(targetForMode(&restored, true), "telnet");
}

// Zoom is clamped to 0.75..2.5 and moves in steps of 0.25. Non-numbers fall back to 1 instead of
// being parsed, so the stored string "2" reads as 1.
TEST(MapAndPopoutSizes, ClampAndStepWithinTheirRanges) {
  struct ZoomCase {
    const char* stored;
    double zoom;
  };
  for (const auto& c : {ZoomCase{"0.75", 0.75}, ZoomCase{"2.5", 2.5}, ZoomCase{"0.74", 0.75},
                        ZoomCase{"3", 2.5}, ZoomCase{"-1", 0.75}, ZoomCase{"1.5", 1.5},
                        ZoomCase{R"("2")", 1}, ZoomCase{"true", 1}, ZoomCase{"null", 1}}) {
    MemoryKeyValueStore store;
    store.set(keys::kMapZoom, c.stored);
    EXPECT_EQ(readMapZoom(store), c.zoom) << c.stored;
  }
  EXPECT_EQ(stepMapZoom(1, +1), 1.25);
  EXPECT_EQ(stepMapZoom(1, -1), 0.75);
  EXPECT_EQ(stepMapZoom(0.75, -1), 0.75);
  EXPECT_EQ(stepMapZoom(2.5, +1), 2.5);
  // A step past the top is clamped: 2.4 + 0.25 = 2.65 becomes 2.5.
  EXPECT_EQ(stepMapZoom(2.4, +1), 2.5);
  MemoryKeyValueStore written;
  // Whole values are written without a decimal part: 1.75 + 0.25 is stored as "2".
  saveMapZoom(written, stepMapZoom(1.75, +1));
  savePopoutSize(written, "map", stepPopoutSize(12, +1));
  savePopoutSize(written, "chat", stepPopoutSize(12.5, +1));
  EXPECT_EQ(written.get(keys::kMapZoom), "2");
  EXPECT_EQ(written.get(keys::popoutSize("map")), "12.5");
  EXPECT_EQ(written.get(keys::popoutSize("chat")), "13");

  struct SizeCase {
    const char* stored;
    double size;  // with a fontSize preference of 13
  };
  // Sizes outside 8..32 are not clamped; like non-numbers, they fall back to the font size passed
  // in.
  for (const auto& c : {SizeCase{"8", 8}, SizeCase{"32", 32}, SizeCase{"7.99", 13}, SizeCase{"32.01", 13},
                        SizeCase{R"("14")", 13}, SizeCase{"{}", 13}, SizeCase{"20", 20}}) {
    MemoryKeyValueStore store;
    store.set(keys::popoutSize("guide"), c.stored);
    EXPECT_EQ(readPopoutSize(store, "guide", 13), c.size) << c.stored;
  }
  struct StepCase {
    double current;
    int direction;
    double next;
  };
  // The current size is first snapped to the nearest entry of a fixed list and then moved one
  // entry. 29.9 snaps to 28 (1.9 away, against 2.1 for 32) and steps up to 32. 40 snaps to 32 and
  // steps down to 28. 8 snaps to 10, the lowest entry, and steps up to 11.
  for (const auto& c : {StepCase{12.5, +1, 13}, StepCase{12.5, -1, 12}, StepCase{10, -1, 10},
                        StepCase{32, +1, 32}, StepCase{8, +1, 11}, StepCase{40, -1, 28},
                        StepCase{12.4, +1, 13}, StepCase{29.9, +1, 32},
                        StepCase{17, -1, 15} /* a tie takes the smaller entry, 16 */}) {
    EXPECT_EQ(stepPopoutSize(c.current, c.direction), c.next) << c.current << " " << c.direction;
  }
}

// Names need 2 to 20 ASCII letters of either case. Digits, spaces, accented letters and
// non-strings are dropped, and a stored value that is not an array gives an empty list.
TEST(SavedNames, OnlyPlainNamesOfTwoToTwentyLettersAreKept) {
  MemoryKeyValueStore store;
  store.set(keys::kSavedNames,
            R"(["Ann","B","Bo","Abcdefghijklmnopqrst","Abcdefghijklmnopqrstu","Ann2","Jean Luc",7,null,"Élan","zed"])");
  EXPECT_EQ(loadSavedNames(store), J(R"(["Ann","Bo","Abcdefghijklmnopqrst","zed"])"));
  store.set(keys::kSavedNames, R"({"Ann":true})");
  EXPECT_EQ(loadSavedNames(store), Json::array());
}

// Missing or wrongly typed fields take their defaults. buffs merges per role, an array of rules is
// kept, and unknown fields such as extra pass through.
TEST(FrameSettings, NormalisationFillsEachFieldFromItsDefault) {
  const Json d = defaultFrameSettings();
  Json n = normaliseFrameSettings(J(R"({"buffs":{"everyone":["haste"]},"buffShow":"All",
      "buffClicks":{"x":1},"rules":[{"id":"mine"}],"dockOpen":false,"showGuardians":"no",
      "showCompanions":true,"extra":1})"));
  EXPECT_EQ(n["buffs"]["everyone"], J(R"(["haste"])"));
  EXPECT_EQ(n["buffs"]["tank"], d["buffs"]["tank"]);
  // "All" differs in case from the accepted values, so buffShow falls back to missing.
  EXPECT_EQ(n["buffShow"], "missing");
  EXPECT_EQ(n["buffClicks"], d["buffClicks"]);
  EXPECT_EQ(n["rules"], J(R"([{"id":"mine"}])"));
  EXPECT_EQ(n["dockOpen"], false);
  // The string "no" is not a boolean, so the default of true applies.
  EXPECT_EQ(n["showGuardians"], true);
  EXPECT_EQ(n["showCompanions"], true);
  EXPECT_EQ(n["showGroupPets"], true);  // falls back to showCompanions
  EXPECT_EQ(n["extra"], 1);
  // With neither showGroupPets nor showCompanions stored, the result is false.
  EXPECT_EQ(normaliseFrameSettings(J("{}"))["showGroupPets"], false);
  EXPECT_EQ(normaliseFrameSettings(J("{}"))["buffShow"], "missing");
  // An explicit showGroupPets wins over showCompanions.
  EXPECT_EQ(normaliseFrameSettings(J(R"({"showGroupPets":false,"showCompanions":true})"))["showGroupPets"], false);
  // A non-object document normalises exactly as an empty one does.
  EXPECT_EQ(normaliseFrameSettings(J("7")), normaliseFrameSettings(J("{}")));
  // Normalising the defaults changes nothing.
  EXPECT_EQ(normaliseFrameSettings(d), d);
  ASSERT_EQ(d["buffClicks"].size(), 5u);
  EXPECT_EQ(d["buffClicks"][3], J(R"({"id":"b4","buff":"stone skin","actor":"class:Magic User","command":"cast 'stone skin' %t"})"));
  EXPECT_EQ(d["rules"][3], J(R"({"id":"r4","area":"enemy","button":"left","shift":true,"ctrl":false,"alt":false,"actor":"class:Warrior","command":"bash %t"})"));
}

// Both migrations turn missing into all and may append the stock fifth click. Both run on load,
// write their markers and rewrite the document. The aid click is appended only when the list holds
// exactly the four stock clicks, in any order. An edited or deleted stock click, or an extra click
// of the player's own, leaves the list as it is.
TEST(FrameSettings, EachMigrationRunsOnceAndNeverOverwritesALaterChange) {
  const Json stock = defaultBuffClicks();
  const Json first4 = Json::array({stock[0], stock[1], stock[2], stock[3]});
  Json editedB2 = first4;
  editedB2[1]["command"] = "cast 'armor' me";
  Json withOwnAid = first4;
  withOwnAid.push_back(J(R"({"id":"u1","buff":"aid","actor":"focused","command":"c aid %t"})"));
  Json reordered = Json::array({stock[3], stock[2], stock[1], stock[0]});
  struct Case {
    const char* name;
    Json clicks;
    std::size_t expectedCount;  // after the migration
  };
  const Case cases[] = {
      {"stock four", first4, 5},
      {"reordered stock four", reordered, 5},
      {"b2 edited", editedB2, 4},
      {"own aid click", withOwnAid, 5},
      {"b3 deleted", Json::array({stock[0], stock[1], stock[3]}), 3},
  };
  for (const auto& c : cases) {
    MemoryKeyValueStore store;
    Json old = defaultFrameSettings();
    old["buffClicks"] = c.clicks;
    old["buffShow"] = "missing";
    store.set(keys::kFrames, dumpJson(old));

    Json loaded = loadFrameSettings(store);
    EXPECT_EQ(loaded["buffShow"], "all") << c.name;
    ASSERT_EQ(loaded["buffClicks"].size(), c.expectedCount) << c.name;
    // When one click was added, it must be the stock fifth entry, placed at the end.
    if (c.expectedCount == c.clicks.size() + 1) EXPECT_EQ(loaded["buffClicks"].back(), stock[4]) << c.name;
    // Both markers are written even in the cases where no aid click was added.
    EXPECT_EQ(store.get(keys::kFramesBuffTimersMarker), "1") << c.name;
    EXPECT_EQ(store.get(keys::kFramesAidMarker), "1") << c.name;
    // The migrated document has been written back to the store.
    EXPECT_EQ(readJson(store, keys::kFrames), loaded) << c.name;

    // The player's own later changes survive every later load.
    Json mine = loaded;
    mine["buffShow"] = "missing";
    mine["buffClicks"] = first4;
    // This restores the pre-migration values through the normal save. Because the markers are set,
    // loading again must leave them alone.
    saveFrameSettings(store, mine);
    Json again = loadFrameSettings(store);
    EXPECT_EQ(again["buffShow"], "missing") << c.name;
    EXPECT_EQ(again["buffClicks"], first4) << c.name;
  }

  // With storage writes failing the migrations still apply to what is returned.
  MemoryKeyValueStore failing;
  Json old = defaultFrameSettings();
  old["buffClicks"] = first4;
  old["buffShow"] = "missing";
  failing.set(keys::kFrames, dumpJson(old));
  // Writes fail only after the old document is seeded.
  failing.setFailWrites(true);
  Json loaded = loadFrameSettings(failing);
  EXPECT_EQ(loaded["buffShow"], "all");
  EXPECT_EQ(loaded["buffClicks"].size(), 5u);
  // The marker write failed too, so get finds no value.
  EXPECT_FALSE(failing.get(keys::kFramesAidMarker));
}

// Tool windows keep an 8-pixel margin and default to width 800 at y 48. Width is capped at the
// viewport width less 16, and the minimum of 280 by 160 wins over that cap. Without a stored
// height, the 160 minimum sets the lowest y: 700 - 8 - 160 = 532.
TEST(WindowGeometry, ToolWindowsAreFittedToTheViewport) {
  struct Case {
    const char* stored;
    double vw, vh;
    const char* expected;
  };
  // A height that is not a number becomes 500. A stored height of 693 in 800 moves up to y 99 (800
  // - 8 - 693). A height of 900 shrinks to 784 and sits at y 8.
  const Case cases[] = {
      {"{}", 1200, 800, R"({"x":200,"y":48,"width":800})"},
      {"null", 816, 600, R"({"x":8,"y":48,"width":800})"},
      {"{}", 600, 600, R"({"x":8,"y":48,"width":584})"},         // viewport width less 16
      {"{}", 200, 150, R"({"x":8,"y":8,"width":280})"},          // minimum size wins
      {R"({"width":279})", 1200, 800, R"({"x":460,"y":48,"width":280})"},
      {R"({"width":5000,"x":-50,"y":-5})", 1000, 800, R"({"x":8,"y":8,"width":984})"},
      {R"({"x":900,"y":900,"width":300})", 1000, 700, R"({"x":692,"y":532,"width":300})"},
      {R"({"x":692,"y":8,"width":300})", 1000, 700, R"({"x":692,"y":8,"width":300})"},
      {R"({"x":"5","y":null,"width":"wide"})", 1200, 800, R"({"x":200,"y":48,"width":800})"},
      {R"({"x":100,"y":100,"width":400,"height":"tall"})", 1200, 800,
       R"({"x":100,"y":100,"width":400,"height":500})"},
      {R"({"x":100,"y":100,"width":400,"height":159})", 1200, 800,
       R"({"x":100,"y":100,"width":400,"height":160})"},
      {R"({"x":100,"y":100,"width":400,"height":692})", 1200, 800,
       R"({"x":100,"y":100,"width":400,"height":692})"},
      // The whole window stays inside: it moves up before it shrinks.
      {R"({"x":100,"y":100,"width":400,"height":693})", 1200, 800,
       R"({"x":100,"y":99,"width":400,"height":693})"},
      {R"({"x":100,"y":700,"width":400,"height":300})", 1200, 800,
       R"({"x":100,"y":492,"width":400,"height":300})"},
      {R"({"x":100,"y":100,"width":400,"height":900})", 1200, 800,
       R"({"x":100,"y":8,"width":400,"height":784})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toJson(fitToolWindowGeometry(J(c.stored), c.vw, c.vh)), J(c.expected))
        << c.stored << " in " << c.vw << "x" << c.vh;
  }
  // A window asking for a larger minimum gets it.
  EXPECT_EQ(toJson(fitToolWindowGeometry(J(R"({"width":300,"height":100})"), 1200, 800, 420, 240)),
            J(R"({"x":390,"y":48,"width":420,"height":240})"));
  // Without a height of its own, the height its content gives it keeps it inside.
  EXPECT_EQ(toJson(fitToolWindowGeometry(J(R"({"x":10,"y":700,"width":400})"), 1200, 800, 280, 160, 500.0)),
            J(R"({"x":10,"y":292,"width":400})"));

  // Dragging and resizing from where the gesture started.
  const ToolWindowGeometry start{100, 100, 400, std::nullopt};
  // x becomes 100 + 50 = 150. y would be -400 and is clamped to the 8 margin.
  EXPECT_EQ(movedToolWindowGeometry(start, 50, -500, 1200, 800, 280, 160, 300.0),
            (ToolWindowGeometry{150, 8, 400, std::nullopt}));
  // x is capped at 1200 - 8 - 400 = 792. With no stored height, the content height of 300 caps y
  // at 800 - 8 - 300 = 492.
  EXPECT_EQ(movedToolWindowGeometry(start, 5000, 5000, 1200, 800, 280, 160, 300.0),
            (ToolWindowGeometry{792, 492, 400, std::nullopt}));
  // With no stored height, the content height of 300 is the base for resizing: width 400 + 100 =
  // 500, height 300 + 50 = 350.
  EXPECT_EQ(resizedToolWindowGeometry(start, 300, 100, 50, 1200, 800, 280, 160), (ToolWindowGeometry{100, 100, 500, 350}));
  // From the fixed corner at 100,100, the caps are 1200 - 8 - 100 = 1092 and 800 - 8 - 100 = 692.
  EXPECT_EQ(resizedToolWindowGeometry(start, 300, 5000, 5000, 1200, 800, 280, 160),
            (ToolWindowGeometry{100, 100, 1092, 692}));  // up to the right and bottom margins
  EXPECT_EQ(resizedToolWindowGeometry(start, 300, -1000, -1000, 1200, 800, 280, 160),
            (ToolWindowGeometry{100, 100, 280, 160}));  // down to the minimum

  MemoryKeyValueStore store;
  // The stored text lists its keys alphabetically: height, width, x, y.
  EXPECT_TRUE(saveToolWindowGeometry(store, "profiles", ToolWindowGeometry{30, 40, 500, 300}));
  EXPECT_EQ(store.get(keys::toolWindowGeometry("profiles")), R"({"height":300,"width":500,"x":30,"y":40})");
  EXPECT_EQ(readToolWindowGeometry(store, "profiles", 1200, 800), (ToolWindowGeometry{30, 40, 500, 300}));
  // Too low for its height: it moves up before it shrinks.
  EXPECT_EQ(readToolWindowGeometry(store, "profiles", 400, 300), (ToolWindowGeometry{8, 8, 384, 284}));
  // "test-companions" is accepted as a tool-window id, while "chat" is not.
  EXPECT_TRUE(isToolWindowId("test-companions"));
  EXPECT_FALSE(isToolWindowId("chat"));
}

// Stored popout geometry needs numeric x, y, width and height, with a width of at least 260 and a
// height of at least 200. A negative x is allowed.
TEST(WindowGeometry, PopoutGeometryNeedsTheMinimumSizeAndAMonitorUnderItsCentre) {
  struct Case {
    const char* stored;
    bool accepted;
  };
  for (const auto& c : {Case{R"({"x":0,"y":0,"width":260,"height":200})", true},
                        Case{R"({"x":-10,"y":5,"width":900,"height":700})", true},
                        Case{R"({"x":0,"y":0,"width":259,"height":200})", false},
                        Case{R"({"x":0,"y":0,"width":260,"height":199})", false},
                        Case{R"({"x":"0","y":0,"width":300,"height":300})", false},
                        Case{R"({"y":0,"width":300,"height":300})", false},
                        Case{R"([0,0,300,300])", false}}) {
    MemoryKeyValueStore store;
    store.set(keys::popoutGeometry("slot:1"), c.stored);
    EXPECT_EQ(readPopoutGeometry(store, "slot:1").has_value(), c.accepted) << c.stored;
  }
  const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // The centre is 1700 + 400 / 2 = 1900, inside the first monitor's 0..1920.
  EXPECT_TRUE(centreOnMonitors({1700, 100, 400, 300}, monitors));   // centre 1900
  EXPECT_TRUE(centreOnMonitors({1800, 100, 400, 300}, monitors));   // centre 2000, second monitor
  // 3300 is past the second monitor, which ends at 1920 + 1280 = 3200.
  EXPECT_FALSE(centreOnMonitors({3100, 100, 400, 300}, monitors));  // centre 3300
  // The centre y of 1000 + 150 = 1150 is below 1080 and below 1024.
  EXPECT_FALSE(centreOnMonitors({100, 1000, 400, 300}, monitors));  // centre below both
}

// Only keys behind the client's own prefix count. popout.size.guide is accepted but room-map and
// an empty id are not. Geometry keys pass their id through as detail, and the aid marker key
// reloads frames.
TEST(Changes, AReportedKeyNamesTheDocumentToReload) {
  struct Case {
    const char* key;
    const char* document;  // nullptr: none
    const char* detail;
  };
  const Case cases[] = {
      {"kestrel-moor-new-client:prefs.v1", "preferences", ""},
      {"kestrel-moor-new-client:theme", "theme", ""},
      {"kestrel-moor-new-client:layout.v1", "layout", ""},
      {"kestrel-moor-new-client:target", "target", ""},
      {"kestrel-moor-new-client:map.zoom.v1", "mapZoom", ""},
      {"kestrel-moor-new-client:map.keep-game-focused.v1", "mapKeepGameFocused", ""},
      {"kestrel-moor-new-client:room-map.pinned.v1", "roomMapPinned", ""},
      {"kestrel-moor-new-client:map.show-hidden-codex.v1", "mapShowHiddenCodex", ""},
      {"kestrel-moor-new-client:popout.size.guide", "popoutSize", "guide"},
      {"kestrel-moor-new-client:popout.geometry.slot:2", "popoutGeometry", "slot:2"},
      {"kestrel-moor-new-client:tool-window.geometry.review-desk", "toolWindowGeometry", "review-desk"},
      {"kestrel-moor-new-client:characters.names.v1", "savedNames", ""},
      {"kestrel-moor-new-client:frames.v1", "frames", ""},
      {"kestrel-moor-new-client:frames.aid-default.v1", "frames", ""},
      {"kestrel-moor-new-client:profiles.v1", "profiles", ""},
      {"kestrel-moor-new-client:popout.size.room-map", nullptr, ""},
      {"kestrel-moor-new-client:popout.size.", nullptr, ""},
      {"kestrel-moor-new-client:something", nullptr, ""},
      {"prefs.v1", nullptr, ""},
      {"other-client:prefs.v1", nullptr, ""},
      {"", nullptr, ""},
  };
  for (const auto& c : cases) {
    Json change = changedDocumentJson(c.key);
    if (c.document) {
      EXPECT_EQ(change, (Json{{"document", c.document}, {"detail", c.detail}})) << c.key;
    } else {
      EXPECT_TRUE(change.is_null()) << c.key;
    }
  }
}

}  // namespace
}  // namespace kestrel::settings
