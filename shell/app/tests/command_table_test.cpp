#include "common/command_table.h"

#include <gtest/gtest.h>

#include "common/arguments.h"
#include "common/permissions.h"

namespace kestrel::shell::app {
namespace {

CommandResult run(const CommandTable& table, const std::string& label, const std::string& message) {
  std::optional<CommandResult> out;
  int calls = 0;
  table.dispatch(Caller{label}, message, [&](CommandResult result) {
    ++calls;
    out = std::move(result);
  });
  EXPECT_EQ(calls, 1) << message;
  return out.value_or(CommandResult::failure("no answer"));
}

CommandTable echoTable() {
  CommandTable table;
  table.add("echo", [](const Caller& caller, const nlohmann::json& args) {
    return CommandResult::success({{"caller", caller.label}, {"args", args}});
  });
  return table;
}

TEST(Permissions, OnlyMainAndPopOutWindowsMayCall) {
  const std::pair<const char*, bool> cases[] = {
      {"main", true},   {"pop-x", true},   {"pop-chat-2", true}, {"pop-", true},
      {"other", false}, {"popx", false},   {"Main", false},      {"", false},
      {"main2", false}, {"xpop-x", false}, {"POP-x", false},     {"automation-1", false},
  };
  const CommandTable table = echoTable();
  for (const auto& [label, allowed] : cases) {
    EXPECT_EQ(windowMayInvoke(label), allowed) << label;
    const CommandResult result = run(table, label, R"({"command":"echo","args":{}})");
    EXPECT_EQ(result.ok(), allowed) << label;
    if (!allowed) {
      EXPECT_EQ(result.error(), permissionDeniedText(label)) << label;
    }
  }
}

TEST(Permissions, NewWindowLabelsArePopOuts) {
  const std::pair<const char*, bool> cases[] = {
      {"pop-chat", true},   {"pop-A_b:c/1", true},   {"pop-", true},        {"main", false},
      {"chat", false},      {"pop-with space", false}, {"pop-ü", false},    {"pop-\"x", false},
  };
  for (const auto& [label, accepted] : cases) EXPECT_EQ(!checkPopOutLabel(label).has_value(), accepted) << label;
  EXPECT_TRUE(checkPopOutLabel("pop-" + std::string(125, 'a')).has_value());
  EXPECT_FALSE(checkPopOutLabel("pop-" + std::string(124, 'a')).has_value());
}

TEST(CommandTable, RunsCommandsWithTheCallersLabelAndArguments) {
  const CommandTable table = echoTable();
  const CommandResult result = run(table, "pop-map", R"({"command":"echo","args":{"a":[1,2]}})");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), (nlohmann::json{{"caller", "pop-map"}, {"args", {{"a", {1, 2}}}}}));
  // Absent and null arguments both arrive as an empty object.
  for (const char* message : {R"({"command":"echo"})", R"({"command":"echo","args":null})"}) {
    EXPECT_EQ(run(table, "main", message).value().at("args"), nlohmann::json::object()) << message;
  }
}

TEST(CommandTable, RejectsWhatItCannotRun) {
  const CommandTable table = echoTable();
  const std::pair<const char*, std::string> cases[] = {
      {R"({"command":"credential_get","args":{}})", unknownCommandText("credential_get")},
      {R"({"command":"ECHO"})", unknownCommandText("ECHO")},
      {R"({"command":"echo","args":[1]})", "the arguments of \"echo\" must be an object"},
      {R"({"command":"echo","args":"x"})", "the arguments of \"echo\" must be an object"},
      {R"({"command":5})", std::string(kMalformedMessage)},
      {R"({"args":{}})", std::string(kMalformedMessage)},
      {R"(["echo"])", std::string(kMalformedMessage)},
      {"not json", std::string(kMalformedMessage)},
  };
  for (const auto& [message, error] : cases) {
    const CommandResult result = run(table, "main", message);
    ASSERT_FALSE(result.ok()) << message;
    EXPECT_EQ(result.error(), error) << message;
  }
}

TEST(CommandTable, TurnsHandlerFailuresIntoRejections) {
  CommandTable table;
  table.add("needs_label", [](const Caller&, const nlohmann::json& args) {
    return CommandResult::success(stringArg(args, "label"));
  });
  table.add("throws", [](const Caller&, const nlohmann::json&) -> CommandResult {
    throw std::runtime_error("disk on fire");
  });
  table.add("refuses", [](const Caller&, const nlohmann::json&) { return CommandResult::failure("Invalid web link"); });
  table.addAsync("answers_then_throws", [](const Caller&, const nlohmann::json&, Completion done) {
    done(CommandResult::success(1));
    throw std::runtime_error("late");
  });
  EXPECT_EQ(run(table, "main", R"({"command":"needs_label"})").error(), "missing argument \"label\"");
  EXPECT_EQ(run(table, "main", R"({"command":"throws"})").error(), "\"throws\" failed: disk on fire");
  EXPECT_EQ(run(table, "main", R"({"command":"refuses"})").error(), "Invalid web link");
  const CommandResult once = run(table, "main", R"({"command":"answers_then_throws"})");
  EXPECT_TRUE(once.ok());
  EXPECT_EQ(once.value(), 1);
}

TEST(CommandTable, AsyncCommandsAnswerLater) {
  CommandTable table;
  Completion saved;
  table.addAsync("later", [&saved](const Caller&, const nlohmann::json&, Completion done) { saved = done; });
  std::optional<CommandResult> answer;
  table.dispatch(Caller{"main"}, R"({"command":"later"})", [&](CommandResult r) { answer = std::move(r); });
  EXPECT_FALSE(answer.has_value());
  saved(CommandResult::success("done"));
  saved(CommandResult::success("twice"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value(), "done");
}

}  // namespace
}  // namespace kestrel::shell::app
