// The main window's model through its intents and events: adding, replacing and
// closing character windows, master and focus, saved characters with the credential
// store, reconnecting, and linked play.
#include <gtest/gtest.h>

#include "kestrel/app/client_core.h"
#include "support/fake_host.h"

namespace kestrel::app {
namespace {

using testing::FakeHost;
using Ids = std::vector<std::string>;
using Texts = std::vector<std::string>;

// Two game URLs for CoreConfig; socket URLs and the "game" field of windows are checked against
// them to tell which target a window connected to.
constexpr const char* kLive = "wss://play.kestrel.example/api/v1/session";
constexpr const char* kDev = "ws://dev.kestrel.example:4401/api/v1/session";
// The banner expected whenever a credential_get fails; the store's own error text must never reach
// the views.
constexpr const char* kUnreadable = "The password store could not be read. Enter the password yourself.";

class MainWindowTest : public ::testing::Test {
 protected:
  // One flag sets both FakeHost and CoreConfig to desktop or browser mode; BrowserMainWindowTest
  // passes false.
  explicit MainWindowTest(bool desktop = true)
      : host(desktop), core(host, CoreConfig{desktop, "main", {kLive, kDev}}) {}

  // run gives back the whole result so refusal tests can check ok and error; ok logs a failure
  // with the intent and error text, but still returns the value so the test goes on.
  IntentResult run(const Json& doc) { return core.intent(doc); }
  Json ok(const Json& doc) {
    const IntentResult r = core.intent(doc);
    EXPECT_TRUE(r.ok) << doc << ": " << r.error;
    return r.value;
  }

  // Adds a window; its id, or "" when none was added.
  std::string add(Json fields = Json::object()) {
    // The op is set on the caller's fields, so callers pass only the window options.
    fields["op"] = "main.add";
    const Json r = ok(fields);
    // A refused add returns null, for example the fifth window, and this turns it into an empty
    // id.
    return r.is_null() ? std::string() : r.at("id").get<std::string>();
  }
  void setTarget(const std::string& target) { ok({{"op", "settings.write"}, {"document", "target"}, {"value", target}}); }
  void setSavedNames(const Json& names) {
    ok({{"op", "settings.write"}, {"document", "savedNames"}, {"value", names}});
  }
  Json savedNames() { return ok({{"op", "settings.read"}, {"document", "savedNames"}}); }
  void setPreferences(const Json& fields) {
    ok({{"op", "settings.write"}, {"document", "preferences"}, {"value", fields}});
  }

  // Events of one type, in the order they were emitted.
  std::vector<Json> events(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& e : host.emitted) {
      if (e.at("type") == type) out.push_back(e);
    }
    return out;
  }
  Texts banners() const {
    Texts out;
    for (const auto& e : events("banner")) out.push_back(e.at("text").get<std::string>());
    return out;
  }
  Json windows() const {
    const auto all = events("windows");
    // Each "windows" event carries the whole list, so only the latest counts; null when none was
    // emitted.
    return all.empty() ? Json() : all.back();
  }
  Json window(const std::string& id) const {
    const Json all = windows();
    for (const Json& w : all.at("windows")) {
      if (w.at("id") == id) return w;
    }
    // Null Json when no window has that id.
    return Json();
  }
  Ids ids() const {
    Ids out;
    const Json all = windows();
    // Ids in list order, which follows the master-first order.
    for (const Json& w : all.at("windows")) out.push_back(w.at("id").get<std::string>());
    return out;
  }

  // The newest WebSocket, which is the one the latest connect opened.
  Host::SocketId lastSocket() const { return static_cast<Host::SocketId>(host.sockets.size() - 1); }
  void greet(Host::SocketId socket) {
    host.serverOpen(socket);
    // The hello frame is sent after the socket opens; the login prompts below come after it.
    host.serverMessage(socket, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  }
  void askName(Host::SocketId socket) {
    host.serverMessage(socket, std::string(R"({"type":"text","text":"By what name do you wish to be known? "})"));
  }
  void askPassword(Host::SocketId socket) {
    // The password flag on the prompt lets the session answer with the password it holds for the
    // window.
    host.serverMessage(socket, std::string(R"({"type":"prompt","text":"Password: ","password":true})"));
  }
  // The lines sent as "input" messages on a socket.
  Texts inputs(Host::SocketId socket) const {
    Texts out;
    // Every frame sent is parsed as JSON, and only "input" messages count.
    for (const auto& [bytes, isText] : host.sockets.at(socket).sent) {
      const Json message = parseJson(std::string(bytes.begin(), bytes.end()));
      if (stringField(message, "type") == "input") out.push_back(stringField(message, "line"));
    }
    return out;
  }
  void logIn(const std::string& id, const std::string& name) {
    // A Char.Status with a name is what the tests treat as logging in: it sets displayName,
    // triggers save offers and, in linked play, can move the focus.
    core.session(id)->received("Char.Status", {{"name", name}, {"level", 5}});
  }

  // True when a text appears in no event and no stored value.
  bool nowhereVisible(const std::string& secret) const {
    for (const Json& e : host.emitted) {
      if (dumpJson(e).find(secret) != std::string::npos) return false;
    }
    for (const auto& [key, value] : host.storage) {
      if (value.find(secret) != std::string::npos) return false;
    }
    return true;
  }

  FakeHost host;
  ClientCore core;
};

// Browser mode, where the tests show no credential_get or credential_delete call is ever made.
class BrowserMainWindowTest : public MainWindowTest {
 protected:
  BrowserMainWindowTest() : MainWindowTest(false) {}
};

TEST_F(MainWindowTest, AddsUpToFourWindowsOnTheCurrentTargetThenRefuses) {
  setTarget("development");
  EXPECT_EQ(add(), "s1");
  EXPECT_EQ(add({{"loginName", "Bob"}}), "s2");
  // Null loginName, password and replace count as absent, not as bad types.
  EXPECT_EQ(add({{"loginName", nullptr}, {"password", nullptr}, {"replace", nullptr}}), "s3");
  EXPECT_EQ(add(), "s4");
  // Counting events before the fifth add shows that a refused add emits nothing.
  const std::size_t emitted = host.emitted.size();
  EXPECT_EQ(ok({{"op", "main.add"}}), nullptr);
  EXPECT_EQ(host.emitted.size(), emitted);
  EXPECT_EQ(core.session("s5"), nullptr);

  ASSERT_EQ(host.sockets.size(), 4u);
  // Every socket uses the development URL because the target was set before the first add.
  for (const auto& socket : host.sockets) EXPECT_EQ(socket.url, kDev);
  const Json w = windows();
  EXPECT_EQ(w.at("order"), Json::array({"s1", "s2", "s3", "s4"}));
  EXPECT_EQ(w.at("master"), "s1");
  // The master is the first window and the focus follows the newest one.
  EXPECT_EQ(w.at("focus"), "s4");
  EXPECT_EQ(w.at("linked"), nullptr);
  EXPECT_FALSE(w.at("canAdd"));
  // The place is the window's position, and the default display name "Character 2" follows from
  // it.
  EXPECT_EQ(window("s2"), (Json{{"id", "s2"},
                                {"place", 2},
                                {"target", "development"},
                                {"gameLabel", "Dev/Test"},
                                {"game", kDev},
                                {"displayName", "Character 2"},
                                {"loginName", "Bob"},
                                {"master", false},
                                {"focused", false},
                                {"state", "connecting"}}));
  // main.state returns the same document as the latest windows event.
  EXPECT_EQ(ok({{"op", "main.state"}}), w);
}

TEST_F(MainWindowTest, RefusesMalformedIntents) {
  add();
  // Each intent has a wrong type, an unknown window, a missing field, a place outside the window
  // range, a name the core refuses or an unknown op.
  const Json bad[] = {
      {{"op", "main.add"}, {"loginName", 5}},
      {{"op", "main.add"}, {"offerSave", "yes"}},
      {{"op", "main.add"}, {"replace", "s9"}},
      {{"op", "main.close"}, {"window", "s9"}},
      {{"op", "main.focus"}},
      {{"op", "main.focusPlace"}, {"place", 5}},
      {{"op", "main.focusPlace"}, {"place", "1"}},
      {{"op", "main.chooseName"}, {"name", "A"}},
      {{"op", "main.chooseName"}, {"name", "Ann"}, {"replace", "s9"}},
      {{"op", "main.saveName"}, {"window", "s1"}, {"name", "Ann-Marie"}},
      {{"op", "main.savePassword"}, {"window", "s1"}, {"name", "Ann"}},
      {{"op", "main.forget"}},
      {{"op", "main.explode"}},
  };
  // Each refusal must carry an error text as well as ok false.
  for (const Json& doc : bad) {
    const IntentResult r = run(doc);
    EXPECT_FALSE(r.ok) << doc;
    EXPECT_FALSE(r.error.empty()) << doc;
  }
}

TEST_F(MainWindowTest, ReplacingKeepsTheIdThePlaceAndTheOldTarget) {
  setTarget("development");
  add();
  add();
  add();
  const auto oldSession = core.session("s2");
  // s2 opened the second socket, which is index 1.
  const Host::SocketId oldSocket = 1;
  setTarget("direct");

  const std::size_t before = host.emitted.size();
  // The replacement reuses the id s2 even though the current target is now direct.
  EXPECT_EQ(ok({{"op", "main.add"}, {"loginName", "Bob"}, {"replace", "s2"}}), (Json{{"id", "s2"}}));
  EXPECT_NE(core.session("s2"), oldSession);
  // The views hear of the old session's end and the new one's start before its text.
  std::vector<std::string> lifecycle;
  // Only events for s2 after the replace are collected; the first three must show the old session
  // ending before the new one starts and sends its snapshot.
  for (std::size_t i = before; i < host.emitted.size(); ++i) {
    const Json& e = host.emitted[i];
    if (e.value("session", "") == "s2") lifecycle.push_back(e.at("type").get<std::string>());
  }
  ASSERT_GE(lifecycle.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(lifecycle.begin(), lifecycle.begin() + 3)),
            (std::vector<std::string>{"sessionRemoved", "sessionCreated", "snap"}));
  EXPECT_TRUE(host.sockets.at(oldSocket).closeRequested);
  // The new socket goes to the development URL, the replaced window's own target.
  EXPECT_EQ(host.sockets.at(lastSocket()).url, kDev);
  EXPECT_EQ(ids(), (Ids{"s1", "s2", "s3"}));
  EXPECT_EQ(window("s2").at("place"), 2);
  EXPECT_EQ(window("s2").at("target"), "development");
  EXPECT_EQ(window("s2").at("loginName"), "Bob");
  EXPECT_EQ(windows().at("master"), "s1");
  // The replaced window takes the focus while the master stays s1.
  EXPECT_EQ(windows().at("focus"), "s2");

  // A replacement is possible at four windows; new ids are never reused.
  EXPECT_EQ(add(), "s4");
  // Replacing is allowed with four windows open, though adding is not.
  EXPECT_EQ(ok({{"op", "main.add"}, {"replace", "s4"}}), (Json{{"id", "s4"}}));
  ok({{"op", "main.close"}, {"window", "s4"}});
  // After s4 is closed, the next add gets s5 and not s4 again.
  EXPECT_EQ(add(), "s5");
  // A new window takes the current target, direct, and not that of any closed window.
  EXPECT_EQ(window("s5").at("target"), "direct");
}

TEST_F(MainWindowTest, ClosingHandsMasterAndFocusToTheFirstRemainingWindow) {
  add();
  add();
  add();
  // Making s2 master moves it to the front of the order.
  ok({{"op", "main.makeMaster"}, {"window", "s2"}});
  ok({{"op", "main.focus"}, {"window", "s3"}});
  EXPECT_EQ(windows().at("order"), Json::array({"s2", "s1", "s3"}));

  ok({{"op", "main.close"}, {"window", "s2"}});
  EXPECT_EQ(core.session("s2"), nullptr);
  EXPECT_TRUE(host.sockets.at(1).closeRequested);
  EXPECT_EQ(ids(), (Ids{"s1", "s3"}));
  // Closing the master hands it to the first remaining window; the focus stays on s3 because s3 is
  // still open.
  EXPECT_EQ(windows().at("master"), "s1");
  EXPECT_EQ(windows().at("focus"), "s3");
  // s3 moves up to place 2, and its default name follows the new place.
  EXPECT_EQ(window("s3").at("place"), 2);
  EXPECT_EQ(window("s3").at("displayName"), "Character 2");

  ok({{"op", "main.close"}, {"window", "s3"}});
  EXPECT_EQ(windows().at("focus"), "s1");
  ok({{"op", "main.close"}, {"window", "s1"}});
  // With every window closed, master and focus are null and adding is allowed again.
  EXPECT_EQ(windows().at("windows"), Json::array());
  EXPECT_EQ(windows().at("master"), nullptr);
  EXPECT_EQ(windows().at("focus"), nullptr);
  EXPECT_TRUE(windows().at("canAdd"));
}

TEST_F(MainWindowTest, FocusByPlaceFollowsTheWindowOrder) {
  add();
  add();
  add();
  // With s3 as master the order is s3, s1, s2, and places count along it.
  ok({{"op", "main.makeMaster"}, {"window", "s3"}});
  struct Case {
    int place;
    const char* focus;
  };
  // Place 4 has no window, so the focus stays where the previous case left it, on s1.
  for (const Case c : {Case{1, "s3"}, Case{3, "s2"}, Case{2, "s1"}, Case{4, "s1"}}) {
    ok({{"op", "main.focusPlace"}, {"place", c.place}});
    EXPECT_EQ(windows().at("focus"), c.focus) << c.place;
  }
  // typeAs moves the focus without changing the master.
  ok({{"op", "main.typeAs"}, {"window", "s2"}});
  EXPECT_EQ(windows().at("focus"), "s2");
  EXPECT_TRUE(window("s2").at("focused"));
  EXPECT_TRUE(window("s3").at("master"));
}

TEST_F(MainWindowTest, ReportsStateAndCharacterNameChanges) {
  add();
  greet(0);
  EXPECT_EQ(window("s1").at("state"), "connected");
  const std::size_t before = events("windows").size();
  // Vitals do not change anything in the list, so no windows event follows.
  core.session("s1")->received("Char.Vitals", {{"hp", 10}, {"maxhp", 20}});  // nothing the list shows
  EXPECT_EQ(events("windows").size(), before);
  logIn("s1", "Ann");
  EXPECT_EQ(window("s1").at("displayName"), "Ann");
  // A 1006 close from the server leaves the window open in the closed state.
  host.serverClose(0, 1006, "", false);
  EXPECT_EQ(window("s1").at("state"), "closed");
}

TEST_F(MainWindowTest, ChoosingASavedNameUsesItsStoredPassword) {
  setTarget("development");
  setSavedNames({"Ann"});
  ok({{"op", "main.chooseName"}, {"name", "Ann"}, {"savePassword", false}});
  ASSERT_EQ(host.invocationsOf("credential_get").size(), 1u);
  EXPECT_EQ(host.invocationsOf("credential_get")[0]->args, (Json{{"name", "Ann"}, {"target", "development"}}));
  // No session exists until the store answers, because the login needs the password.
  EXPECT_EQ(core.session("s1"), nullptr);  // the window waits for the password

  // A successful read creates s1 with the saved name as its login name.
  host.answer("credential_get", true, "secret");
  EXPECT_EQ(window("s1").at("loginName"), "Ann");
  const Host::SocketId socket = lastSocket();
  greet(socket);
  askName(socket);
  askPassword(socket);
  // The name prompt gets the saved name and the password prompt the stored password.
  EXPECT_EQ(inputs(socket), (Texts{"Ann", "secret"}));
  logIn("s1", "Ann");
  // No save offer follows, because the password came from the store.
  EXPECT_TRUE(events("saveOffer").empty());  // the password is stored already
  EXPECT_TRUE(nowhereVisible("secret"));
}

TEST_F(MainWindowTest, ChoosingANameWhenThePasswordStoreFailsConnectsWithoutAPassword) {
  setSavedNames({"Ann"});
  ok({{"op", "main.chooseName"}, {"name", "Ann"}, {"savePassword", false}});
  // A failed read still creates the window; the banner replaces the store's own message.
  host.answer("credential_get", false, nullptr, "The password store is unavailable.");
  EXPECT_EQ(banners(), (Texts{kUnreadable}));
  EXPECT_TRUE(nowhereVisible("The password store is unavailable."));

  const Host::SocketId socket = lastSocket();
  // With no target set the window connects to the live URL, the direct target.
  EXPECT_EQ(host.sockets.at(socket).url, kLive);
  greet(socket);
  askName(socket);
  askPassword(socket);
  // Only the name is sent; the password prompt gets no answer.
  EXPECT_EQ(inputs(socket), (Texts{"Ann"}));
  logIn("s1", "Ann");
  // After login a save offer comes with the password flagged as known.
  EXPECT_EQ(events("saveOffer"), (std::vector<Json>{{{"type", "saveOffer"},
                                                     {"window", "s1"},
                                                     {"name", "Ann"},
                                                     {"target", "direct"},
                                                     {"passwordKnown", true}}}));
}

TEST_F(MainWindowTest, ChoosingToSavePasswordSkipsTheStoreAndOffersAtOnce) {
  add();
  setTarget("telnet");
  setSavedNames({"Ann"});
  ok({{"op", "main.chooseName"}, {"name", "Ann"}, {"savePassword", true}, {"replace", "s1"}});
  // With savePassword true the store is not read at all.
  EXPECT_TRUE(host.invocationsOf("credential_get").empty());
  // s1 keeps the direct target it was added with, though the current target is telnet.
  EXPECT_EQ(window("s1").at("target"), "direct");
  logIn("s1", "Ann");
  ASSERT_EQ(events("saveOffer").size(), 1u);
  EXPECT_TRUE(events("saveOffer")[0].at("passwordKnown"));
}

TEST_F(MainWindowTest, TheSaveOfferComesOnceTheCharactersNameIsKnown) {
  // Only s1 asks for a save offer.
  add({{"offerSave", true}});
  add();
  greet(0);
  // Without a name there is nothing to offer yet.
  core.session("s1")->received("Char.Status", {{"level", 5}});  // logged in, no name yet
  EXPECT_TRUE(events("saveOffer").empty());
  logIn("s2", "Bob");  // offers only for the window that asked
  EXPECT_TRUE(events("saveOffer").empty());
  logIn("s1", "Ann");
  // Repeated statuses with the same name, even with a new level, give exactly one offer.
  logIn("s1", "Ann");
  core.session("s1")->received("Char.Status", {{"name", "Ann"}, {"level", 6}});
  EXPECT_EQ(events("saveOffer"), (std::vector<Json>{{{"type", "saveOffer"},
                                                     {"window", "s1"},
                                                     {"name", "Ann"},
                                                     {"target", "direct"},
                                                     {"passwordKnown", false}}}));
}

TEST_F(MainWindowTest, SavingAPasswordStoresItAndTheName) {
  add({{"offerSave", true}});
  add();
  logIn("s1", "Ann");
  logIn("s2", "Ann");
  // s1 and s2 are both logged in as Ann, so a save should reach both.
  const Json save{{"op", "main.savePassword"}, {"window", "s1"}, {"name", "Ann"}, {"password", "hunter two"}};

  ok(save);
  // The password goes to the store with the name and s1's target.
  EXPECT_EQ(host.invocationsOf("credential_set").back()->args,
            (Json{{"name", "Ann"}, {"target", "direct"}, {"password", "hunter two"}}));
  // The store's failure text is swapped for a general one, the name is not saved and no banner
  // appears.
  host.answer("credential_set", false, nullptr, "Could not save the password in this computer's credential store.");
  EXPECT_EQ(events("saveDone").back(),
            (Json{{"type", "saveDone"},
                  {"window", "s1"},
                  {"ok", false},
                  {"error", "Could not save the password. You can save the name alone instead."}}));
  EXPECT_EQ(savedNames(), Json::array());
  EXPECT_TRUE(banners().empty());

  ok(save);
  // Only a successful store write saves the name and shows the banner.
  host.answer("credential_set", true);
  EXPECT_EQ(events("saveDone").back(), (Json{{"type", "saveDone"}, {"window", "s1"}, {"ok", true}}));
  EXPECT_EQ(banners(),
            (Texts{"Name saved. Password kept in this computer's credential store, not in settings backups."}));
  EXPECT_EQ(savedNames(), Json::array({"Ann"}));
  EXPECT_EQ(window("s1").at("loginName"), "Ann");
  // Every window logged in under the saved name gets it as its login name, not only s1.
  EXPECT_EQ(window("s2").at("loginName"), "Ann");
  EXPECT_TRUE(nowhereVisible("hunter two"));
}

TEST_F(MainWindowTest, SavingANameKeepsOneEntryPerNameAndSetsLoginNames) {
  add();
  add();
  logIn("s1", "ann");
  logIn("s2", "Bob");
  setSavedNames({"Cid"});
  ok({{"op", "main.saveName"}, {"window", "s1"}, {"name", "Ann"}});
  // Names match without regard to case: ANN finds the existing Ann, so the list keeps one entry in
  // its first spelling.
  ok({{"op", "main.saveName"}, {"window", "s1"}, {"name", "ANN"}});
  EXPECT_EQ(savedNames(), Json::array({"Cid", "Ann"}));
  // The login name takes the latest spelling, ANN.
  EXPECT_EQ(window("s1").at("loginName"), "ANN");
  // s2 logged in as Bob, which matches no saved name, so its login name stays null.
  EXPECT_EQ(window("s2").at("loginName"), nullptr);
}

TEST_F(MainWindowTest, ForgettingNeedsAllThreeDeletions) {
  struct Case {
    std::vector<bool> answers;  // direct, development, telnet
    Json namesAfter;
    std::string banner;
  };
  const Case cases[] = {
      {{true, true, true}, Json::array({"Bob"}), "ann was removed from saved characters and this computer's stored passwords."},
      {{true, false, true}, Json::array({"Ann", "Bob"}), "Could not remove the stored password. The saved character was left unchanged."},
      {{false, false, false}, Json::array({"Ann", "Bob"}), "Could not remove the stored password. The saved character was left unchanged."},
  };
  for (const Case& c : cases) {
    // A fresh host and core for each case, so that pending store calls do not carry over between
    // cases.
    FakeHost host(true);
    ClientCore core(host, CoreConfig{true, "main", {kLive, kDev}});
    core.intent({{"op", "settings.write"}, {"document", "savedNames"}, {"value", {"Ann", "Bob"}}});
    // The name is given in lower case but still matches the saved Ann.
    ASSERT_TRUE(core.intent({{"op", "main.forget"}, {"name", "ann"}}).ok);
    Json targets = Json::array();
    for (const auto* call : host.invocationsOf("credential_delete")) {
      EXPECT_EQ(call->args.at("name"), "ann");
      targets.push_back(call->args.at("target"));
    }
    // One deletion is asked for each target: direct, development and telnet, in that order.
    EXPECT_EQ(targets, Json::array({"direct", "development", "telnet"}));
    host.answer("credential_delete", c.answers[0]);
    host.answer("credential_delete", c.answers[1]);
    // No banner may appear until all three answers are in.
    EXPECT_TRUE(host.emitted.empty() || host.emitted.back().at("type") != "banner");  // not before the last answer
    host.answer("credential_delete", c.answers[2]);
    // Only three successes remove the name; any failure leaves the list as it was.
    EXPECT_EQ(core.intent({{"op", "settings.read"}, {"document", "savedNames"}}).value, c.namesAfter);
    // The success banner quotes the name as it was typed, ann.
    EXPECT_EQ(host.emitted.back(), (Json{{"type", "banner"}, {"text", c.banner}}));
  }
}

TEST_F(MainWindowTest, ChooserMarksTellWhichSavedNamesHaveAStoredPassword) {
  setTarget("telnet");
  setSavedNames({"Ann", "Bob", "Cid"});
  ok({{"op", "main.chooserMarks"}});
  const auto calls = host.invocationsOf("credential_get");
  // One read for each saved name, all against the current target.
  ASSERT_EQ(calls.size(), 3u);
  for (const auto* call : calls) EXPECT_EQ(call->args.at("target"), "telnet");
  host.answer("credential_get", true, "pw");
  // A read that succeeds with no value counts as no stored password.
  host.answer("credential_get", true, nullptr);
  EXPECT_TRUE(events("chooserMarks").empty());
  // A failed read also counts as none, and the marks are emitted only after the last answer.
  host.answer("credential_get", false, nullptr, "Could not read the password from this computer's credential store.");
  EXPECT_EQ(events("chooserMarks"),
            (std::vector<Json>{{{"type", "chooserMarks"},
                                {"target", "telnet"},
                                {"stored", {{"Ann", true}, {"Bob", false}, {"Cid", false}}}}}));
  // The password read is never shown, only whether one exists.
  EXPECT_TRUE(nowhereVisible("pw"));
}

TEST_F(MainWindowTest, ChooserMarksForAReplacementUseThatWindowsTarget) {
  setTarget("development");
  add();
  setTarget("direct");
  setSavedNames({"Ann"});
  // With replace, the store is read for s1's target, development, and not for the current direct
  // target.
  ok({{"op", "main.chooserMarks"}, {"replace", "s1"}});
  EXPECT_EQ(host.invocationsOf("credential_get").at(0)->args, (Json{{"name", "Ann"}, {"target", "development"}}));
}

TEST_F(MainWindowTest, ReconnectingUsesTheWindowsOwnTargetAndItsPassword) {
  setTarget("development");
  setSavedNames({"Ann"});
  ok({{"op", "main.chooseName"}, {"name", "Ann"}, {"savePassword", false}});
  host.answer("credential_get", true, "devpass");
  setTarget("direct");

  // Reconnecting a window that is still connecting does nothing, so no second read happens.
  ok({{"op", "main.reconnect"}, {"window", "s1"}});  // still connecting: nothing happens
  EXPECT_EQ(host.invocationsOf("credential_get").size(), 1u);
  host.serverClose(lastSocket(), 1006, "", false);
  ASSERT_EQ(window("s1").at("state"), "closed");

  ok({{"op", "main.reconnect"}, {"window", "s1"}});
  ASSERT_EQ(host.invocationsOf("credential_get").size(), 2u);
  // The second read uses the window's own target, development, though the current target is
  // direct.
  EXPECT_EQ(host.invocationsOf("credential_get")[1]->args, (Json{{"name", "Ann"}, {"target", "development"}}));
  host.answer("credential_get", true, "devpass2");
  const Host::SocketId socket = lastSocket();
  // The reconnect opens a second socket, index 1, to the development URL.
  EXPECT_EQ(socket, 1u);
  EXPECT_EQ(host.sockets.at(socket).url, kDev);
  greet(socket);
  askName(socket);
  askPassword(socket);
  // The password just read is used, not the one from the first connection.
  EXPECT_EQ(inputs(socket), (Texts{"Ann", "devpass2"}));
}

TEST_F(MainWindowTest, ReconnectingWhenThePasswordStoreFailsStillConnects) {
  // The window starts with a password given in the add itself.
  add({{"loginName", "Ann"}, {"password", "first"}});
  host.serverClose(0, 1006, "", false);
  ok({{"op", "main.reconnect"}, {"window", "s1"}});
  host.answer("credential_get", false, nullptr, "The password store is unavailable.");
  EXPECT_EQ(banners(), (Texts{kUnreadable}));
  greet(1);
  askName(1);
  askPassword(1);
  // After a failed read, only the name is sent on the new socket.
  EXPECT_EQ(inputs(1), (Texts{"Ann"}));  // the earlier password is not reused
}

TEST_F(MainWindowTest, LinkedPlayShowsOneWindowAndHandsTheFocusBackToTheMaster) {
  setPreferences({{"linkedPlay", true}});
  add();
  add();
  setTarget("telnet");
  // s3 is on telnet, so only s1 and s2, both direct, join the link.
  add();  // another game
  ok({{"op", "main.focus"}, {"window", "s2"}});
  // The linked view shows the focused member.
  EXPECT_EQ(windows().at("linked"), (Json{{"shown", "s2"}, {"members", {"s1", "s2"}}}));

  // A first login on the focused member hands the focus back to the master s1, which the link then
  // shows.
  logIn("s2", "Bob");  // logs in with the focus while s1 is master
  EXPECT_EQ(windows().at("focus"), "s1");
  EXPECT_EQ(windows().at("linked"), (Json{{"shown", "s1"}, {"members", {"s1", "s2"}}}));
  ok({{"op", "main.typeAs"}, {"window", "s2"}});
  EXPECT_EQ(windows().at("linked").at("shown"), "s2");
  // A second status with the same name is not a new login, so the focus stays.
  logIn("s2", "Bob");  // already logged in: the focus stays
  EXPECT_EQ(windows().at("focus"), "s2");

  // With linkedNames listing only bob, fewer than two members remain, so there is no link.
  setPreferences({{"linkedPlay", true}, {"linkedNames", {"bob"}}});
  EXPECT_EQ(windows().at("linked"), nullptr);  // one ticked character is no link
  setPreferences({{"linkedPlay", false}});
  ok({{"op", "main.focus"}, {"window", "s3"}});
  // Without linked play a login does not move the focus.
  core.session("s3")->received("Char.Status", {{"name", "Cid"}});  // without linked play the focus stays
  EXPECT_EQ(windows().at("focus"), "s3");
}

TEST_F(MainWindowTest, RemovingAWindowsSessionDirectlyClosesTheWindow) {
  add();
  add();
  // Sending on s2's session works, so window ids are session ids.
  EXPECT_TRUE(run({{"op", "session.send"}, {"session", "s2"}, {"text", "look"}}).ok);
  ok({{"op", "session.remove"}, {"session", "s1"}});
  EXPECT_EQ(ids(), (Ids{"s2"}));
  // Removing the master's session closes its window and hands master to s2.
  EXPECT_EQ(windows().at("master"), "s2");
}

TEST_F(BrowserMainWindowTest, WorksWithoutThePasswordStore) {
  setSavedNames({"Ann", "Bob"});
  ok({{"op", "main.chooserMarks"}});
  EXPECT_TRUE(events("chooserMarks").empty());  // reported later, not inside the intent
  // Advancing the host delivers the marks, all false because there is no store.
  host.advance(0);
  EXPECT_EQ(events("chooserMarks").back().at("stored"), (Json{{"Ann", false}, {"Bob", false}}));

  ok({{"op", "main.chooseName"}, {"name", "Ann"}, {"savePassword", false}});
  // The window is created at once, without waiting for a password.
  EXPECT_EQ(window("s1").at("loginName"), "Ann");
  host.serverClose(0, 1006, "", false);
  ok({{"op", "main.reconnect"}, {"window", "s1"}});
  // Reconnecting goes straight to connecting, with no store read first.
  EXPECT_EQ(window("s1").at("state"), "connecting");
  greet(1);
  askName(1);
  // Only the name is sent, since no password is known.
  EXPECT_EQ(inputs(1), (Texts{"Ann"}));
  logIn("s1", "Ann");
  // No offer comes because the name is already saved.
  EXPECT_TRUE(events("saveOffer").empty());  // the name is saved already

  ok({{"op", "main.forget"}, {"name", "Bob"}});
  // Forgetting succeeds without any store deletion, and the success banner follows.
  EXPECT_EQ(savedNames(), Json::array({"Ann"}));
  EXPECT_EQ(banners(), (Texts{"Bob was removed from saved characters and this computer's stored passwords."}));

  ok({{"op", "main.savePassword"}, {"window", "s1"}, {"name", "Ann"}, {"password", "pw"}});
  // A store write is still attempted, and its failure gets the same general error as on desktop.
  host.answer("credential_set", false, nullptr, "This needs the desktop app.");
  EXPECT_EQ(events("saveDone").back().at("error"), "Could not save the password. You can save the name alone instead.");
  // In browser mode the store is never read and nothing is ever deleted from it.
  EXPECT_TRUE(host.invocationsOf("credential_get").empty());
  EXPECT_TRUE(host.invocationsOf("credential_delete").empty());
}

}  // namespace
}  // namespace kestrel::app
