/*
 * Drives the window commands that registerWindowCommands puts into a CommandTable, against
 * FakeBackend, an in-memory WindowBackend that logs each side-effecting call as a line of text.
 * The fixture's call() invokes a command as though it came from the window with the given label
 * and returns the result handed to the callback. Each test can therefore check both the answer and
 * which backend calls were made, in order. The tests cover defaults and argument checks, exact
 * error texts, query replies, and refusal of callers labelled other, popx or automation-1.
 */
#include "common/window_commands.h"

#include <gtest/gtest.h>

#include <map>

#include "kestrel/app_config.h"

namespace kestrel::shell::app {
namespace {

class FakeBackend : public WindowBackend {
 public:
  // Starts with "main" only; createWindow adds entries, and hasWindow, showAndFocus and geometry
  // consult them, so a test can make a window exist by inserting a label directly.
  std::map<std::string, WindowCreateRequest> windows{{"main", {}}};
  // Ordered log of show, setter, close and focus calls; createWindow, hasWindow, monitors and
  // geometry add nothing, so an empty log proves no setter was reached.
  std::vector<std::string> calls;
  // When set, createWindow fails with this text and stores nothing, so the test can check the text
  // reaches the caller unchanged.
  std::optional<std::string> failCreate;

  bool hasWindow(const std::string& label) const override { return windows.count(label) > 0; }
  // Overwrites an existing label without complaint, so the duplicate-label refusal seen in the
  // tests comes from the command layer.
  Outcome<void> createWindow(const WindowCreateRequest& request) override {
    if (failCreate) return Failure{*failCreate};
    windows[request.label] = request;
    return {};
  }
  // Logs the call even for an unknown label, then answers whether the window exists.
  bool showAndFocus(const std::string& label) override {
    calls.push_back("show " + label);
    return hasWindow(label);
  }
  // One monitor lies left of the origin at negative x and one has scale 2, so the reply shows that
  // negative coordinates and a scale other than 1 pass through.
  std::vector<MonitorInfo> monitors() const override { return {{"DP-1", -1920, 0, 1920, 1080, 1.0}, {"eDP-1", 0, 0, 2880, 1800, 2.0}}; }
  std::optional<WindowGeometry> geometry(const std::string& label) const override {
    if (!hasWindow(label)) return std::nullopt;
    // In order: x, y, inner width and height, outer width and height, scale, matching the keys of
    // the window_geometry reply.
    return WindowGeometry{10, 20, 800, 600, 802, 630, 1.0};
  }
  void setPosition(const std::string& label, std::int32_t x, std::int32_t y) override {
    calls.push_back("position " + label + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void setSize(const std::string& label, std::uint32_t w, std::uint32_t h) override {
    calls.push_back("size " + label + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void setAlwaysOnTop(const std::string& label, bool value) override {
    calls.push_back("top " + label + (value ? " on" : " off"));
  }
  void setTitle(const std::string& label, const std::string& title) override { calls.push_back("title " + label + " " + title); }
  void close(const std::string& label) override { calls.push_back("close " + label); }
  void focusMain() override { calls.push_back("focus main"); }
};

class WindowCommands : public ::testing::Test {
 protected:
  // A fresh fixture per test means each test starts with only "main" and an empty log.
  void SetUp() override { registerWindowCommands(table, backend); }

  CommandResult call(const std::string& label, const std::string& command, const nlohmann::json& args = nullptr) {
    std::optional<CommandResult> out;
    // out.value() throws when the table has not called the callback by the time invoke returns, so
    // every command tested here must answer synchronously.
    table.invoke(Caller{label}, command, args, [&](CommandResult r) { out = std::move(r); });
    return out.value();
  }

  // Declared before table, so the backend is built first and destroyed after the table registered
  // with it.
  FakeBackend backend;
  CommandTable table;
};

TEST_F(WindowCommands, AppInfoNamesTheApplication) {
  // Works from pop-x, a label the backend does not hold.
  const CommandResult result = call("pop-x", "app_info");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), (nlohmann::json{{"name", "Kestrel Moor New Client"},
                                            {"version", app_config::kVersion},
                                            {"identifier", "com.kestrelmoor.newclient"}}));
}

TEST_F(WindowCommands, CreateOpensPopOutsWithDefaults) {
  const CommandResult result =
      call("main", "window_create", {{"label", "pop-chat"}, {"view", "chat"}, {"title", "Chat"}, {"width", 420}, {"height", 300.5}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().is_null());
  const WindowCreateRequest& made = backend.windows.at("pop-chat");
  EXPECT_EQ(made.view, "chat");
  EXPECT_EQ(made.title, "Chat");
  EXPECT_EQ(made.width, 420);
  EXPECT_EQ(made.height, 300.5);
  // With focus and alwaysOnTop absent, the request defaults to focus on and on-top off.
  EXPECT_TRUE(made.focus);
  EXPECT_FALSE(made.alwaysOnTop);

  // A pop-out may itself create another pop-out, and explicit flags replace the defaults.
  ASSERT_TRUE(call("pop-chat", "window_create",
                   {{"label", "pop-meter"}, {"view", "meter"}, {"title", "M"}, {"width", 300}, {"height", 200},
                    {"focus", false}, {"alwaysOnTop", true}})
                  .ok());
  EXPECT_FALSE(backend.windows.at("pop-meter").focus);
  EXPECT_TRUE(backend.windows.at("pop-meter").alwaysOnTop);
}

TEST_F(WindowCommands, CreateRefusesBadRequests) {
  const nlohmann::json base = {{"label", "pop-chat"}, {"view", "chat"}, {"title", "Chat"}, {"width", 420}, {"height", 300}};
  ASSERT_TRUE(call("main", "window_create", base).ok());
  const struct {
    const char* what;
    nlohmann::json changes;
    std::string error;
  } cases[] = {
      {"label in use", nlohmann::json::object(), "a window labelled \"pop-chat\" already exists"},
      {"main label", {{"label", "main"}}, "window labels must begin with \"pop-\""},
      {"other label", {{"label", "settings"}}, "window labels must begin with \"pop-\""},
      {"missing view", {{"label", "pop-b"}, {"view", nullptr}}, "missing argument \"view\""},
      {"zero width", {{"label", "pop-b"}, {"width", 0}}, "invalid argument \"width\": expected a number of pixels from 1 to 65535"},
      {"focus text", {{"label", "pop-b"}, {"focus", "yes"}}, "invalid argument \"focus\": expected true or false"},
  };
  for (const auto& c : cases) {
    nlohmann::json args = base;
    // update() merges only the listed fields into base. The first case, with no changes, repeats
    // pop-chat, which the earlier call created; a null view counts as missing.
    args.update(c.changes);
    const CommandResult result = call("main", "window_create", args);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
  }
  // A valid new label now reaches the backend, and its failure text comes back as the error
  // unchanged.
  backend.failCreate = "the toolkit said no";
  nlohmann::json other = base;
  other["label"] = "pop-new";
  EXPECT_EQ(call("main", "window_create", other).error(), "the toolkit said no");
}

TEST_F(WindowCommands, OperationsActOnTheCallingWindow) {
  backend.windows["pop-a"] = {};
  // No label is passed: each command acts on the calling window pop-a. y 40.4 arrives at
  // setPosition as 40.
  EXPECT_TRUE(call("pop-a", "window_set_position", {{"x", -100}, {"y", 40.4}}).ok());
  EXPECT_TRUE(call("pop-a", "window_set_size", {{"width", 640}, {"height", 480}}).ok());
  EXPECT_TRUE(call("pop-a", "window_set_always_on_top", {{"value", true}}).ok());
  EXPECT_TRUE(call("pop-a", "window_set_title", {{"title", "Chat — Ayla"}}).ok());
  EXPECT_TRUE(call("pop-a", "window_focus_main").ok());
  EXPECT_TRUE(call("pop-a", "window_close").ok());
  // The log keeps call order: focus main runs whatever the caller, and close comes last.
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"position pop-a -100,40", "size pop-a 640x480", "top pop-a on",
                                                     "title pop-a Chat — Ayla", "focus main", "close pop-a"}));
}

TEST_F(WindowCommands, QueriesAnswerWithPlainObjects) {
  // Returns the backend's boolean as is: true for the existing main, false for the unknown
  // pop-none.
  EXPECT_EQ(call("main", "window_show_focus", {{"label", "main"}}).value(), true);
  EXPECT_EQ(call("main", "window_show_focus", {{"label", "pop-none"}}).value(), false);
  // Monitors come back as an array of objects with camelCase keys in backend order.
  EXPECT_EQ(call("main", "window_monitors").value(),
            nlohmann::json::parse(R"([{"name":"DP-1","x":-1920,"y":0,"width":1920,"height":1080,"scaleFactor":1.0},
                                      {"name":"eDP-1","x":0,"y":0,"width":2880,"height":1800,"scaleFactor":2.0}])"));
  EXPECT_EQ(call("main", "window_geometry").value(),
            nlohmann::json::parse(R"({"x":10,"y":20,"innerWidth":800,"innerHeight":600,
                                      "outerWidth":802,"outerHeight":630,"scaleFactor":1.0})"));
}

// Each case breaks one argument: missing y, height -1, the string "true", a numeric title, or no
// label.
TEST_F(WindowCommands, SetterArgumentsAreChecked) {
  const struct {
    const char* command;
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"window_set_position", {{"x", 1}}, "missing argument \"y\""},
      {"window_set_size", {{"width", 640}, {"height", -1}}, "invalid argument \"height\": expected a number of pixels from 1 to 65535"},
      {"window_set_always_on_top", {{"value", "true"}}, "invalid argument \"value\": expected true or false"},
      {"window_set_title", {{"title", 42}}, "invalid argument \"title\": expected a string"},
      {"window_show_focus", nlohmann::json::object(), "missing argument \"label\""},
  };
  for (const auto& c : cases) {
    const CommandResult result = call("main", c.command, c.args);
    ASSERT_FALSE(result.ok()) << c.command;
    EXPECT_EQ(result.error(), c.error) << c.command;
  }
  // An empty log, including no "show" line, shows that every argument check runs before the
  // backend is called.
  EXPECT_TRUE(backend.calls.empty());
}

TEST_F(WindowCommands, OnlyPermittedWindowsReachTheBackend) {
  // popx lacks the hyphen; none of these labels exists in the backend, yet close would still be
  // logged if forwarded, so the empty log proves refusal.
  for (const char* label : {"other", "popx", "automation-1"}) {
    const CommandResult result = call(label, "window_close");
    EXPECT_FALSE(result.ok()) << label;
  }
  EXPECT_TRUE(backend.calls.empty());
}

}  // namespace
}  // namespace kestrel::shell::app
