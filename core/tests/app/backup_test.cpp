// The settings backup end to end through the core's intents: the document, every refusal,
// the all-or-nothing restore, account checks and the automatic backup file.
#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "kestrel/app/backup_document.h"
#include "kestrel/settings/storage_keys.h"
#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::FakeHost;

// Arguments are the desktop flag, the window role and two session endpoints. The role stays "main"
// unless a test checks another window.
CoreConfig config(bool desktop, std::string role = "main") {
  return CoreConfig{desktop, std::move(role), {"ws://live/api/v1/session", "ws://dev/api/v1/session"}};
}

// Sets op on the given document and sends it as one intent, so callers pass only the intent's
// other members.
IntentResult run(ClientCore& core, const std::string& op, Json doc = Json::object()) {
  doc["op"] = op;
  return core.intent(doc);
}

Json read(ClientCore& core, const std::string& document, const std::string& detail = {}) {
  IntentResult r = run(core, "settings.read", {{"document", document}, {"detail", detail}});
  // EXPECT rather than ASSERT, so a failed read is reported and the test carries on with whatever
  // value came back.
  EXPECT_TRUE(r.ok) << document << ": " << r.error;
  return r.value;
}

void write(ClientCore& core, const std::string& document, Json value, const std::string& detail = {}) {
  IntentResult r = run(core, "settings.write", {{"document", document}, {"detail", detail}, {"value", std::move(value)}});
  ASSERT_TRUE(r.ok) << document << ": " << r.error;
}

// Returns the automation store as the core reports it, including profiles and autopilot switches.
Json store(ClientCore& core) { return run(core, "automation.read").value.at("store"); }

// A setup that differs from the defaults in every backed-up document.
void changeEverything(ClientCore& core) {
  Json prefs = read(core, "preferences");
  prefs["separator"] = "|";
  prefs["fontSize"] = 16;
  write(core, "preferences", prefs);
  Json frames = read(core, "frames");
  frames["buffShow"] = "missing";
  frames["buffs"]["everyone"] = Json::array({"bless", "haste"});
  write(core, "frames", frames);
  write(core, "theme", "forgebound");
  Json layout = read(core, "layout");
  layout["chatHeight"] = 300;
  layout["inputMode"] = "single";
  write(core, "layout", layout);
  write(core, "target", "development");
  write(core, "mapZoom", 1.5);
  write(core, "popoutSize", 20, "chat");
  write(core, "savedNames", Json::array({"Ayla", "Borin"}));
  // The new profile is appended last, so its id is checked before an alias is added to it.
  const std::string id = run(core, "automation.profile.new", {{"name", "Raid"}}).value.at("id");
  Json profile = store(core).at("profiles").back();
  ASSERT_EQ(profile.at("id"), id);
  profile["aliases"] = Json::array({{{"id", "a1"}, {"word", "gg"}, {"expansion", "get gold"}}});
  ASSERT_TRUE(run(core, "automation.profile.update", {{"profile", profile}}).ok);
  // An autopilot switch that is on lets the restore test show that switches are not carried over.
  ASSERT_TRUE(run(core, "automation.autopilot", {{"character", "Ayla"}, {"on", true}}).ok);
}

// Records the failure and returns an empty string, so a later parse or restore of the text fails
// too.
std::string backupOf(ClientCore& core) {
  IntentResult made = run(core, "backup.make");
  EXPECT_TRUE(made.ok) << made.error;
  return made.ok ? made.value.at("text").get<std::string>() : std::string();
}

TEST(Backup, AFullSetupComesBackOnAnotherComputerWithAutopilotOff) {
  FakeHost homeHost;
  ClientCore home(homeHost, config(true));
  changeEverything(home);
  const std::string text = backupOf(home);

  // The restoring side is a browser host, so this also moves a desktop setup into a browser.
  FakeHost awayHost(false);
  ClientCore away(awayHost, config(false));
  IntentResult restored = run(away, "backup.restore", {{"text", text}});
  ASSERT_TRUE(restored.ok) << restored.error;

  for (const char* document : {"preferences", "frames", "theme", "layout", "target", "mapZoom", "savedNames"}) {
    EXPECT_EQ(read(away, document), read(home, document)) << document;
  }
  // popoutSize is read with a detail key, so it is checked apart from the other documents.
  EXPECT_EQ(read(away, "popoutSize", "chat"), 20);
  Json homeStore = store(home);
  Json awayStore = store(away);
  // The home store keeps its switch on while the restored store has none, even though the profiles
  // match exactly.
  EXPECT_EQ(homeStore.at("auto"), Json({{"ayla", true}}));
  EXPECT_EQ(awayStore.at("auto"), Json::object());
  EXPECT_EQ(awayStore.at("profiles"), homeStore.at("profiles"));
  // The other windows and the views hear of the restore.
  const auto& events = awayHost.emitted;
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Json& e) { return e.at("type") == "clientSettingsRestored"; }));
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Json& e) {
    return e.at("type") == "settingsChanged" && e.at("document") == "theme" && e.at("value") == "forgebound";
  }));
}

TEST(Backup, TheDocumentHasItsMembersInOrderWithOneSpaceIndentation) {
  FakeHost host(true, 1'700'000'000'123.0);  // 2023-11-14T22:13:20.123Z
  ClientCore core(host, config(true));
  const IntentResult made = run(core, "backup.make");
  ASSERT_TRUE(made.ok);
  const std::string text = made.value.at("text");
  // The text must open with these members in this order, each indented by one space. The saved
  // time comes from the host's clock.
  EXPECT_EQ(text.rfind("{\n \"kestrelMoorBackup\": 1,\n \"saved\": \"2023-11-14T22:13:20.123Z\",\n \"version\": \"0.2.62\",\n \"profiles\": {", 0), 0u)
      << text.substr(0, 200);
  std::size_t at = 0;
  // Each top-level member must appear after the one before it. Searching for a newline plus one
  // space matches top-level keys only, since nested keys are indented further.
  for (const char* member : {"\"profiles\"", "\"frames\"", "\"prefs\"", "\"characters\"", "\"client\""}) {
    const std::size_t found = text.find(std::string("\n ") + member);
    ASSERT_NE(found, std::string::npos) << member;
    EXPECT_GT(found, at) << member;
    at = found;
  }
  EXPECT_EQ(made.value.at("fileName"), "kestrel-moor-settings-2023-11-14.json");
  // A fresh core's built-in profiles give these counts.
  EXPECT_EQ(made.value.at("summary"), "8 profiles, 4 triggers, 0 aliases, 0 keys");
}

// A valid document with one part replaced.
std::string validWith(const std::function<void(Json&)>& change) {
  // Each call builds a default backup on its own fresh core, so the cases share no state.
  FakeHost host;
  ClientCore core(host, config(true));
  Json doc = parseJson(backupOf(core));
  change(doc);
  return doc.dump();
}

TEST(Backup, EveryBrokenDocumentIsRefusedWithItsMessageAndChangesNothing) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Unparseable text, a wrong shape or version, an incomplete profile entry, bad preferences or
  // frames, and an unknown or out-of-range client value each map to their own message.
  const Case cases[] = {
      {"not JSON", "{\"kestrelMoorBackup\": 1,", settings::kBackupUnreadable},
      {"a list", "[1]", settings::kNotABackup},
      {"a newer version", validWith([](Json& d) { d["kestrelMoorBackup"] = 2; }), settings::kNotABackup},
      {"no profiles", validWith([](Json& d) { d.erase("profiles"); }), settings::kNotABackup},
      {"profiles not a list", validWith([](Json& d) { d["profiles"]["profiles"] = Json::object(); }), settings::kNotABackup},
      {"alias without expansion",
       validWith([](Json& d) { d["profiles"]["profiles"][0]["aliases"] = Json::array({{{"word", "gg"}}}); }),
       settings::kIncompleteProfile},
      {"trigger without actions",
       validWith([](Json& d) { d["profiles"]["profiles"][0]["triggers"][0].erase("actions"); }),
       settings::kIncompleteProfile},
      {"request without command",
       validWith([](Json& d) { d["profiles"]["profiles"][1]["requests"][0].erase("command"); }),
       settings::kIncompleteProfile},
      {"rule with a text delay",
       validWith([](Json& d) { d["profiles"]["profiles"][1]["autopilot"][0]["every"] = "soon"; }),
       settings::kIncompleteProfile},
      {"classes holding a number", validWith([](Json& d) { d["profiles"]["profiles"][2]["classes"] = {1}; }),
       settings::kIncompleteProfile},
      {"no pauseBelow", validWith([](Json& d) { d["profiles"]["profiles"][0].erase("pauseBelow"); }),
       settings::kIncompleteProfile},
      {"preferences as a list", validWith([](Json& d) { d["prefs"] = Json::array(); }), settings::kInvalidPreferences},
      {"frames as text", validWith([](Json& d) { d["frames"] = "x"; }), settings::kInvalidFrames},
      {"client with an unknown key", validWith([](Json& d) { d["client"]["colour"] = "red"; }),
       settings::kBackupUnreadable},
      {"client with a bad zoom", validWith([](Json& d) { d["client"]["mapZoom"] = 9; }), settings::kBackupUnreadable},
  };
  for (const Case& c : cases) {
    FakeHost host;
    ClientCore core(host, config(true));
    // A theme is stored first so that unchanged storage cannot be mistaken for merely empty
    // storage.
    write(core, "theme", "dark");
    const auto storageBefore = host.storage;
    // The check and the restore must refuse with the same message, and neither may change storage.
    const IntentResult checked = run(core, "backup.check", {{"text", c.text}});
    EXPECT_FALSE(checked.ok) << c.name;
    EXPECT_EQ(checked.error, c.message) << c.name;
    const IntentResult restored = run(core, "backup.restore", {{"text", c.text}});
    EXPECT_EQ(restored.error, c.message) << c.name;
    EXPECT_EQ(host.storage, storageBefore) << c.name;
  }
}

TEST(Backup, ReadingNormalisesTheStoreNamesAndClientParts) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::function<void(ClientCore&)> expect;
  };
  // Each case restores a changed default backup over a store holding one saved name. That lets the
  // first case show that names are kept when the backup has none. In the third case only "Ok"
  // survives of the four entries.
  const Case cases[] = {
      {"no names leave the saved names", [](Json& d) { d.erase("characters"); },
       [](ClientCore& c) { EXPECT_EQ(read(c, "savedNames"), Json::array({"Kept"})); }},
      {"an empty list empties them", [](Json& d) { d["characters"] = Json::array(); },
       [](ClientCore& c) { EXPECT_EQ(read(c, "savedNames"), Json::array()); }},
      {"bad names are dropped", [](Json& d) { d["characters"] = {"Ok", "no space", "X", 5}; },
       [](ClientCore& c) { EXPECT_EQ(read(c, "savedNames"), Json::array({"Ok"})); }},
      {"a missing Monk marker brings the Monk profile",
       [](Json& d) {
         // Removing both the profile and its seeded marker makes the restore add the profile back.
         Json& profiles = d["profiles"]["profiles"];
         profiles.erase(std::remove_if(profiles.begin(), profiles.end(), [](const Json& p) { return p["id"] == "monk"; }),
                        profiles.end());
         Json& seeded = d["profiles"]["seeded"];
         seeded.erase(std::remove(seeded.begin(), seeded.end(), Json("monk")), seeded.end());
       },
       [](ClientCore& c) {
         const Json profiles = store(c).at("profiles");
         EXPECT_TRUE(std::any_of(profiles.begin(), profiles.end(), [](const Json& p) { return p["id"] == "monk"; }));
       }},
      {"a missing Everyone profile comes back empty",
       [](Json& d) { d["profiles"]["profiles"].erase(0); },
       [](ClientCore& c) {
         const Json first = store(c).at("profiles").at(0);
         EXPECT_EQ(first.at("id"), "everyone");
         EXPECT_EQ(first.at("triggers"), Json::array());
       }},
      {"Auto switches stored on restore off", [](Json& d) { d["profiles"]["auto"] = {{"ayla", true}}; },
       [](ClientCore& c) { EXPECT_EQ(store(c).at("auto"), Json::object()); }},
      {"a telnet target is direct in the browser", [](Json& d) { d["client"]["target"] = "telnet"; },
       [](ClientCore& c) { EXPECT_EQ(read(c, "target"), "direct"); }},
  };
  for (const Case& c : cases) {
    // Every case runs on a browser host, which is why the telnet target comes back as direct.
    FakeHost host(false);
    ClientCore core(host, config(false));
    write(core, "savedNames", Json::array({"Kept"}));
    const IntentResult r = run(core, "backup.restore", {{"text", validWith(c.change)}});
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    SCOPED_TRACE(c.name);
    c.expect(core);
  }
}

// With every storage write failing, the restore reports the refusal, and the store and theme stay
// as they were.
TEST(Backup, ARefusedStorageWriteRestoresNothing) {
  FakeHost host;
  ClientCore core(host, config(true));
  write(core, "theme", "light");
  const Json storeBefore = store(core);
  const auto storageBefore = host.storage;
  FakeHost other;
  ClientCore elsewhere(other, config(true));
  changeEverything(elsewhere);
  const std::string text = backupOf(elsewhere);

  host.failStorageWrites = true;
  const IntentResult r = run(core, "backup.restore", {{"text", text}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, settings::kStorageRefused);
  EXPECT_EQ(host.storage, storageBefore);
  EXPECT_EQ(store(core), storeBefore);
  EXPECT_EQ(read(core, "theme"), "light");
}

TEST(Backup, AWriteRefusedHalfwayPutsBackEveryKeyAsItWas) {
  settings::MemoryKeyValueStore storage;
  ASSERT_TRUE(storage.set("prefs.v1", "{\"separator\":\"|\"}"));
  const std::vector<settings::StoragePair> pairs = {
      {"profiles.v1", "{}"}, {"prefs.v1", "{}"}, {"theme", "\"dark\""}, {"frames.v1", "{}"}};
  // This calls the storage writer directly. For each number of writes allowed before failure, the
  // store must end with exactly its starting entries: the old prefs value restored and no new key
  // left behind.
  for (int okWrites = 0; okWrites < 4; ++okWrites) {
    settings::MemoryKeyValueStore s = storage;
    s.failWritesAfter(okWrites);
    const Result<bool> r = settings::writeBackupToStorage(s, pairs);
    EXPECT_FALSE(r.ok) << okWrites;
    EXPECT_EQ(r.error, settings::kStorageRefused);
    EXPECT_EQ(s.entries(), storage.entries()) << "after " << okWrites << " writes";
  }
}

TEST(Backup, AnAccountTakesAtMostOneMebibyteOfSettings) {
  FakeHost host;
  ClientCore core(host, config(true));
  const std::string valid = backupOf(core);
  std::string exact = valid;
  // Pads with spaces just before the closing brace, so the text stays a valid backup of exactly
  // the limit size.
  exact.insert(exact.size() - 1, settings::kMaxAccountSettingsBytes - valid.size(), ' ');
  ASSERT_EQ(exact.size(), 1'048'576u);
  struct Case {
    Json text;
    const char* error;  // nullptr: accepted
  };
  // A missing text and an empty one both count as no account settings; one byte past the limit is
  // refused.
  const Case cases[] = {
      {nullptr, settings::kNoAccountSettings},
      {"", settings::kNoAccountSettings},
      {exact, nullptr},
      {exact + " ", settings::kAccountLimit},
      {"[]", settings::kNotABackup},
  };
  for (const Case& c : cases) {
    // The "from" direction checks text that arrives from the account.
    Json doc{{"direction", "from"}};
    if (!c.text.is_null()) doc["text"] = c.text;
    const IntentResult r = run(core, "backup.syncCheck", doc);
    EXPECT_EQ(r.ok, c.error == nullptr) << r.error;
    if (c.error) EXPECT_EQ(r.error, c.error);
  }
  // A setup too large for the account is refused before it is sent.
  Json profile = store(core).at("profiles").at(0);
  // An alias over 1,100,000 characters pushes the current setup past the limit, which the "to"
  // direction checks.
  profile["aliases"] = Json::array({{{"id", "big"}, {"word", "big"}, {"expansion", std::string(1'100'000, 'x')}}});
  ASSERT_TRUE(run(core, "automation.profile.update", {{"profile", profile}}).ok);
  EXPECT_EQ(run(core, "backup.syncCheck", {{"direction", "to"}}).error, settings::kAccountLimit);
}

TEST(Backup, ASettingsLoadCanBeUndoneOnce) {
  FakeHost host;
  ClientCore core(host, config(true));
  write(core, "theme", "dark");
  FakeHost other;
  ClientCore elsewhere(other, config(true));
  write(elsewhere, "theme", "light");
  // keepUndo keeps the earlier setup, so one undo brings it back; a second undo finds nothing left
  // and fails.
  ASSERT_TRUE(run(core, "backup.restore", {{"text", backupOf(elsewhere)}, {"keepUndo", true}}).ok);
  EXPECT_EQ(read(core, "theme"), "light");
  ASSERT_TRUE(run(core, "backup.undo").ok);
  EXPECT_EQ(read(core, "theme"), "dark");
  EXPECT_FALSE(run(core, "backup.undo").ok);
}

TEST(Backup, TheDesktopWritesTheFileOnceAQuietSecondAndAHalfAfterTheLastChange) {
  struct Case {
    const char* name;
    bool desktop;
    std::string role;
    std::function<void(ClientCore&)> change;
    bool writes;
  };
  // Changing the map zoom alone, a browser host and a pop-out window must never write the file.
  const Case cases[] = {
      {"preferences", true, "main", [](ClientCore& c) { write(c, "preferences", read(c, "preferences")); }, true},
      {"theme", true, "main", [](ClientCore& c) { write(c, "theme", "dark"); }, true},
      {"saved names", true, "main", [](ClientCore& c) { write(c, "savedNames", Json::array({"Ayla"})); }, true},
      {"profiles", true, "main", [](ClientCore& c) { run(c, "automation.profile.new"); }, true},
      {"autopilot switch", true, "main",
       [](ClientCore& c) {
         const bool on = store(c).at("auto").value("ayla", false);
         run(c, "automation.autopilot", {{"character", "Ayla"}, {"on", !on}});
       },
       true},
      {"map zoom is not backed up by itself", true, "main", [](ClientCore& c) { write(c, "mapZoom", 2); }, false},
      {"browser", false, "main", [](ClientCore& c) { write(c, "theme", "dark"); }, false},
      {"pop-out window", true, "pop", [](ClientCore& c) { write(c, "theme", "dark"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host(c.desktop);
    ClientCore core(host, config(c.desktop, c.role));
    // Two changes come a second apart. Nothing is written until 1500 ms after the second change,
    // 2500 ms in all, and then exactly once.
    c.change(core);
    host.advance(1000);
    c.change(core);
    host.advance(1499);
    EXPECT_TRUE(host.invocationsOf("backup_write").empty());
    host.advance(1);
    const auto writes = host.invocationsOf("backup_write");
    ASSERT_EQ(writes.size(), c.writes ? 1u : 0u);
    if (!c.writes) continue;
    // The backup of the setup as it stands, stamped with the time of writing.
    Json written = parseJson(writes[0]->args.at("text").get<std::string>());
    Json now = parseJson(backupOf(core));
    EXPECT_EQ(written.at("saved"), settings::isoTimestamp(host.now()));
    written.erase("saved");
    now.erase("saved");
    EXPECT_EQ(written, now);
    // A failed write reports nothing and is not retried within the next five seconds.
    host.answer("backup_write", false, nullptr, "disk full");  // silent
    host.advance(5000);
    EXPECT_EQ(host.invocationsOf("backup_write").size(), 1u);
  }
}

TEST(Backup, ClientSettingsThatDoNotValidateAreNeitherWrittenNorOffered) {
  FakeHost host;
  ClientCore core(host, config(true));
  // An unknown layout key makes the stored client settings invalid. Making a backup, checking an
  // upload and writing the automatic file then all stop.
  host.storage["layout.v1"] = R"({"foo":1})";
  EXPECT_EQ(run(core, "backup.make").error, "Unrecognized layout setting.");
  EXPECT_EQ(run(core, "backup.syncCheck", {{"direction", "to"}}).error, "Unrecognized layout setting.");
  write(core, "theme", "dark");
  // This waits past the 1500 ms delay to show no automatic file is written.
  host.advance(2000);
  EXPECT_TRUE(host.invocationsOf("backup_write").empty());
}

TEST(BackupDocument, SummaryCountsEachNounInSingularOrPlural) {
  settings::ParsedBackup b;
  automation::Profile one;
  one.triggers = Json::array({Json::object()});
  one.aliases = Json::array({Json::object()});
  b.store.profiles = {one};
  b.store.keys = Json::array({Json::object()});
  EXPECT_EQ(settings::backupSummary(b), "1 profile, 1 trigger, 1 alias, 1 key");
  automation::Profile two = one;
  two.aliases = Json::array({Json::object(), Json::object()});
  b.store.profiles = {one, two};
  b.store.keys = Json::array();
  // One trigger per profile gives 2 triggers, and one plus two aliases give 3; zero keys still
  // take the plural.
  EXPECT_EQ(settings::backupSummary(b), "2 profiles, 2 triggers, 3 aliases, 0 keys");
}

TEST(Backup, TheBackupFileIsOfferedOnceOnlyWhenTheDesktopMainWindowStartsWithoutAStore) {
  struct Case {
    bool desktop;
    std::string role;
    bool storeSaved;
    bool offered;
  } cases[] = {
      {true, "main", false, true},
      {true, "main", true, false},
      {true, "pop", false, false},
      {false, "main", false, false},
  };
  for (const Case& c : cases) {
    FakeHost host;
    // An earlier core on the same host saves preferences and a profile, so the next core starts
    // with a saved store.
    if (c.storeSaved) {
      ClientCore earlier(host, config(true));
      write(earlier, "preferences", Json{{"keepInput", true}});
      ASSERT_TRUE(run(earlier, "automation.profile.new", {{"name", "Mine"}}).ok);
    }
    ClientCore core(host, config(c.desktop, c.role));
    EXPECT_EQ(run(core, "backup.startupOffer").value, (Json{{"offer", c.offered}}))
        << c.desktop << " " << c.role << " " << c.storeSaved;
    // A second ask always gets no offer, so each core makes the offer at most once.
    EXPECT_EQ(run(core, "backup.startupOffer").value, (Json{{"offer", false}}));
  }
}

}  // namespace
}  // namespace kestrel::app
