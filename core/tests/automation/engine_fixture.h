// A client core on a fake host with Telnet character windows, for tests of the automation
// engine through the sessions' real pipelines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestrel/app/client_core.h"
#include "support/fake_host.h"

namespace kestrel::automation {

using testing::FakeHost;
using Texts = std::vector<std::string>;

const session::Endpoints kEndpoints{"ws://live/api/v1/session", "ws://dev/api/v1/session"};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() { core.intent({{"op", "start"}}); }

  // A Telnet session with its bridge connection open and, when a name is given, a
  // logged-in character of that class.
  void open(const std::string& id, const std::string& name = {}, const std::string& className = "Warrior") {
    ASSERT_TRUE(core.intent({{"op", "session.create"}, {"session", id}, {"target", "telnet"}}).ok);
    core.intent({{"op", "session.connect"}, {"session", id}});
    host.answer("net_connect", true);
    const std::string bridge = host.invocationsOf("net_connect").back()->args.at("id").get<std::string>();
    bridges[id] = bridge;
    host.fire("net-open", {bridge, "", {}});
    if (!name.empty()) logIn(id, name, className);
  }
  // A character window of the main window (Telnet), logged in; its id is its session's.
  std::string openWindow(const std::string& name, const std::string& className) {
    settingsWrite("target", "telnet");
    const app::IntentResult r = core.intent({{"op", "main.add"}});
    EXPECT_TRUE(r.ok) << r.error;
    const std::string id = r.value.value("id", "");
    host.answer("net_connect", true);
    const std::string bridge = host.invocationsOf("net_connect").back()->args.at("id").get<std::string>();
    bridges[id] = bridge;
    host.fire("net-open", {bridge, "", {}});
    logIn(id, name, className);
    return id;
  }
  void settingsWrite(const std::string& document, const Json& value) {
    const app::IntentResult r = core.intent({{"op", "settings.write"}, {"document", document}, {"value", value}});
    ASSERT_TRUE(r.ok) << r.error;
  }
  void logIn(const std::string& id, const std::string& name, const std::string& className) {
    core.session(id)->update({{"status", {{"name", name}, {"class", className}, {"level", 10}}}});
  }

  // Game text arriving on a session's connection.
  void receive(const std::string& id, const std::string& text) {
    host.fire("net-data", {bridges.at(id), "", testing::bytesOf(text)});
  }

  void type(const std::string& id, const std::string& text) {
    ASSERT_TRUE(core.intent({{"op", "session.send"}, {"session", id}, {"text", text}}).ok);
  }

  // The command lines a session sent to the game (without Telnet negotiation).
  Texts sent(const std::string& id) const {
    Texts out;
    for (const auto* call : host.invocationsOf("net_send")) {
      if (call->args.at("id") != bridges.at(id)) continue;
      const auto bytes = call->args.at("bytes").get<Bytes>();
      if (bytes.empty() || bytes[0] == 255) continue;
      out.emplace_back(bytes.begin(), bytes.end() - 2);
    }
    return out;
  }

  Texts banners() const {
    Texts out;
    for (const Json& e : host.emitted) {
      if (e.value("type", "") == "banner") out.push_back(e.value("text", ""));
    }
    return out;
  }

  Json state() { return core.intent({{"op", "automation.read"}}).value; }
  Json profile(const std::string& id) {
    const Json now = state();
    for (const Json& p : now["store"]["profiles"]) {
      if (p["id"] == id) return p;
    }
    return nullptr;
  }
  void update(const std::string& id, const std::function<void(Json&)>& edit) {
    Json p = profile(id);
    edit(p);
    const app::IntentResult r = core.intent({{"op", "automation.profile.update"}, {"profile", p}});
    ASSERT_TRUE(r.ok) << r.error;
  }
  void addAlias(const std::string& profileId, const std::string& word, const std::string& expansion) {
    update(profileId, [&](Json& p) { p["aliases"].push_back({{"word", word}, {"expansion", expansion}}); });
  }

  FakeHost host{true};
  app::ClientCore core{host, app::CoreConfig{true, "main", kEndpoints}};
  std::map<std::string, std::string> bridges;
};

}  // namespace kestrel::automation
