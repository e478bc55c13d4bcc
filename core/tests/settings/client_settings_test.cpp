/*
 * Tests the client settings document. validateClientSettings reports the first failing check in a
 * fixed order, or returns a new document with the layout merged over defaultLayout.
 * loadClientSettings reads each stored key, leaves out unreadable text sizes, fills in defaults
 * and validates the result. loadLayout merges the stored layout without validating it.
 * clientSettingsToStorage turns a document into key and value pairs, where an empty value means
 * the key is removed. writeAll applies those pairs and leaves the store as it was if any write
 * fails.
 */
#include "kestrel/settings/client_settings.h"

#include <gtest/gtest.h>

#include "kestrel/settings/storage_keys.h"

namespace kestrel::settings {
namespace {

// Parses the JSON text literals used by the cases.
Json J(const char* text) { return Json::parse(text); }

// Most documents pair one bad value with a bad value for a later check, so the message shows which
// check runs first.
TEST(ClientSettingsValidation, EveryMessageInItsOrder) {
  struct Case {
    const char* doc;
    const char* error;  // nullptr: valid
  };
  // The boundary pairs fix the ranges. Zoom runs from 0.75 to 2.5 and window text size from 8 to
  // 32. Layout sizes run from 40 to 4000, grid column and row from 1 to 99, and panel heights
  // start at 40. Text sizes accept pane, chat, frames, guide and map, and dockOrder must hold map,
  // party, room and meters once each.
  const Case cases[] = {
      {R"([])", "Display and layout settings are invalid."},
      {R"("dark")", "Display and layout settings are invalid."},
      {R"(null)", "Display and layout settings are invalid."},
      {R"({})", nullptr},
      // an unknown key is reported before any bad value
      {R"({"theme":"purple","foo":1})", "Unrecognized client setting."},
      {R"({"theme":"purple","target":"moon"})", "Invalid theme."},
      {R"({"theme":1})", "Invalid theme."},
      {R"({"theme":"gilded-parchment","target":"moon","mapZoom":9})", "Invalid connection choice."},
      {R"({"target":"telnet","mapZoom":0.74})", "Invalid map zoom."},
      {R"({"mapZoom":2.51})", "Invalid map zoom."},
      {R"({"mapZoom":"1"})", "Invalid map zoom."},
      {R"({"mapZoom":0.75,"mapKeepGameFocused":1})", "Invalid map focus setting."},
      {R"({"mapZoom":2.5,"mapKeepGameFocused":false})", nullptr},
      {R"({"mapKeepGameFocused":true,"paneFontSizes":{"pane":7.9}})", "Invalid window text size."},
      {R"({"paneFontSizes":{"pane":32.1}})", "Invalid window text size."},
      {R"({"paneFontSizes":{"room-map":12}})", "Invalid window text size."},
      {R"({"paneFontSizes":[]})", "Invalid window text size."},
      {R"({"paneFontSizes":{"pane":8,"map":32},"layout":[]})", "Invalid window layout."},
      // within the layout: keys, switches, sizes, position, mode, popouts, order, heights
      {R"({"layout":{"foo":1,"chatOpen":3}})", "Unrecognized layout setting."},
      {R"({"layout":{"metersVisible":"yes","mapHeight":1}})", "Invalid layout switch."},
      {R"({"layout":{"mapHeight":39,"mapPosition":"left"}})", "Invalid layout size."},
      {R"({"layout":{"mapHeight":40,"dockWidth":4000,"chatHeight":4001}})", "Invalid layout size."},
      {R"({"layout":{"gridCol":0}})", "Invalid layout size."},
      {R"({"layout":{"gridRow":100}})", "Invalid layout size."},
      {R"({"layout":{"gridCol":1,"gridRow":99,"mapPosition":"left","inputMode":"x"}})",
       "Invalid map position."},
      {R"({"layout":{"mapPosition":"bottom","inputMode":"x","popouts":["slot:5"]}})",
       "Invalid typing mode."},
      {R"({"layout":{"inputMode":"single","popouts":["slot:5"],"dockOrder":[]}})",
       "Invalid saved windows."},
      {R"({"layout":{"popouts":"chat"}})", "Invalid saved windows."},
      {R"({"layout":{"popouts":["slot:0"]}})", "Invalid saved windows."},
      {R"({"layout":{"popouts":["slot:1","room-map"],"dockOrder":["map","party","room","room"],"dockHeights":[]}})",
       "Invalid panel order."},
      {R"({"layout":{"dockOrder":["map","party","room"]}})", "Invalid panel order."},
      {R"({"layout":{"dockOrder":["map","party","room","meters","map"]}})", "Invalid panel order."},
      {R"({"layout":{"dockOrder":["meters","room","party","map"],"dockHeights":{"chat":100}}})",
       "Invalid panel heights."},
      {R"({"layout":{"dockHeights":{"map":39}}})", "Invalid panel heights."},
      {R"({"layout":{"dockHeights":{"map":40,"meters":4000}}})", nullptr},
  };
  for (const auto& c : cases) {
    SettingsResult r = validateClientSettings(J(c.doc));
    if (c.error) {
      EXPECT_FALSE(r.ok) << c.doc;
      EXPECT_EQ(r.error, c.error) << c.doc;
    } else {
      EXPECT_TRUE(r.ok) << c.doc << " -> " << r.error;
    }
  }
}

// Repeated popouts keep only their first occurrence, and each layout field not given comes from
// defaultLayout.
TEST(ClientSettingsValidation, ResultIsANewDocumentWithTheLayoutOverItsDefaults) {
  SettingsResult r = validateClientSettings(J(R"({
    "theme":"dark","target":"telnet","mapZoom":1.25,"paneFontSizes":{"chat":14},
    "layout":{"chatOpen":false,"popouts":["chat","slot:2","chat"],"gridCol":1}})"));
  ASSERT_TRUE(r.ok) << r.error;
  Json layout = defaultLayout();
  layout["chatOpen"] = false;
  layout["popouts"] = J(R"(["chat","slot:2"])");
  layout["gridCol"] = 1;
  EXPECT_EQ(r.value, (Json{{"theme", "dark"}, {"target", "telnet"}, {"mapZoom", 1.25},
                           {"paneFontSizes", {{"chat", 14}}}, {"layout", layout}}));
}

TEST(ClientSettingsStore, LoadReadsTheStoredValuesAndValidatesThem) {
  MemoryKeyValueStore store;
  // An empty store yields the defaults: the system theme, the direct target, zoom 1, keep focus on
  // and no text sizes.
  SettingsResult empty = loadClientSettings(store);
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, (Json{{"theme", "system"}, {"layout", defaultLayout()}, {"target", "direct"},
                               {"mapZoom", 1}, {"mapKeepGameFocused", true},
                               {"paneFontSizes", Json::object()}}));

  store.set(keys::kTheme, R"("light")");
  store.set(keys::kTarget, R"("development")");
  store.set(keys::kMapZoom, "2");
  store.set(keys::kMapKeepGameFocused, "false");
  store.set(keys::popoutSize("pane"), "8");
  store.set(keys::popoutSize("chat"), "32");
  store.set(keys::popoutSize("frames"), "7.5");   // out of range: left out
  store.set(keys::popoutSize("guide"), R"("14")");  // not a number: left out
  store.set(keys::popoutSize("map"), "{");          // unreadable: left out
  store.set(keys::kLayout, R"({"dockWidth":300})");
  SettingsResult r = loadClientSettings(store);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["theme"], "light");
  EXPECT_EQ(r.value["target"], "development");
  EXPECT_EQ(r.value["mapZoom"], 2);
  EXPECT_EQ(r.value["mapKeepGameFocused"], false);
  // Only the in-range numeric sizes survive; the three bad entries are left out without failing
  // the load.
  EXPECT_EQ(r.value["paneFontSizes"], (Json{{"pane", 8}, {"chat", 32}}));
  EXPECT_EQ(r.value["layout"]["dockWidth"], 300);
  // gridRow was not stored, so it keeps its default of 50.
  EXPECT_EQ(r.value["layout"]["gridRow"], 50);

  // A layout with an unknown field fails the validation; the main window still opens
  // with the stored layout merged over the defaults.
  store.set(keys::kLayout, R"({"foo":1,"dockWidth":300})");
  r = loadClientSettings(store);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Unrecognized layout setting.");
  // loadLayout skips validation, so the unknown foo survives and chatHeight keeps its default of
  // 168.
  Json merged = loadLayout(store);
  EXPECT_EQ(merged["foo"], 1);
  EXPECT_EQ(merged["dockWidth"], 300);
  EXPECT_EQ(merged["chatHeight"], 168);
}

TEST(ClientSettingsStore, ToStorageWritesPresentFieldsAndRemovesMissingSizes) {
  const Json settings = J(R"({"theme":"dark","mapZoom":1.5,"paneFontSizes":{"pane":14,"map":20}})");
  // Every known text size gets a pair. Sizes absent from the document get an empty value, which
  // removes their stored key.
  const std::vector<StoragePair> expected = {
      {"theme", R"("dark")"},
      {"map.zoom.v1", "1.5"},
      {"popout.size.pane", "14"},
      {"popout.size.chat", ""},
      {"popout.size.frames", ""},
      {"popout.size.guide", ""},
      {"popout.size.map", "20"},
  };
  EXPECT_EQ(clientSettingsToStorage(settings), expected);
  // Only fields present produce pairs, so a document without paneFontSizes yields no size pairs at
  // all.
  EXPECT_TRUE(clientSettingsToStorage(J(R"({"target":"telnet"})")) ==
              (std::vector<StoragePair>{{"target", R"("telnet")"}}));
  EXPECT_TRUE(clientSettingsToStorage(Json::object()).empty());

  MemoryKeyValueStore store;
  store.set(keys::popoutSize("guide"), "18");
  ASSERT_TRUE(writeAll(store, expected));
  // The empty pair removed the stored guide size.
  EXPECT_FALSE(store.get(keys::popoutSize("guide")));
  // The stored 14 wins over the fallback of 12.5.
  EXPECT_EQ(readPopoutSize(store, "pane", 12.5), 14);
  EXPECT_EQ(readTheme(store), "dark");
  // Each pair becomes a two-element array, with empty values kept.
  EXPECT_EQ(storagePairsToJson({{"a", "1"}, {"b", ""}}), J(R"([["a","1"],["b",""]])"));
}

TEST(ClientSettingsStore, AFailedRestoreWriteLeavesThePreviousStorage) {
  MemoryKeyValueStore store;
  store.set(keys::kTheme, R"("light")");
  store.set(keys::popoutSize("chat"), "16");
  const auto before = store.entries();
  store.failWritesAfter(2);  // theme and zoom written, chat size removed, the frames size write fails
  EXPECT_FALSE(writeAll(store, clientSettingsToStorage(J(
                                   R"({"theme":"dark","mapZoom":2,"paneFontSizes":{"frames":14}})"))));
  // Even after some writes succeeded, the store ends as it was before the call.
  EXPECT_EQ(store.entries(), before);
}

}  // namespace
}  // namespace kestrel::settings
