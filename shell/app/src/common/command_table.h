// The command bridge: the table of backend commands the page may invoke, the
// permission check on the calling window and the message format
// {"command": <name>, "args": <object or null>}.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrel/shell/outcome.h"

namespace kestrel::shell::app {

// A command's outcome: its JSON result (null when it has none) or the plain
// error text the page's promise rejects with.
using CommandResult = Outcome<nlohmann::json>;

// Who calls: the label of the window whose web view sent the message. The
// shell determines it from the web view, never from the message.
struct Caller {
  std::string label;
};

using Completion = std::function<void(CommandResult)>;
// Synchronous commands return their outcome; asynchronous ones call done
// exactly once, from any thread the backend is prepared to reply on. The
// arguments are lent for the length of the call only (dispatch() zeroes
// their strings afterwards): an asynchronous handler copies what it needs.
using SyncHandler = std::function<CommandResult(const Caller&, const nlohmann::json& args)>;
using AsyncHandler = std::function<void(const Caller&, const nlohmann::json& args, Completion done)>;

// Rejection texts of the bridge itself.
inline constexpr std::string_view kMalformedMessage = "malformed command message";
std::string permissionDeniedText(std::string_view label);
std::string unknownCommandText(std::string_view command);

class CommandTable {
 public:
  // Adding a name twice replaces the earlier handler.
  void add(std::string name, SyncHandler handler);
  void addAsync(std::string name, AsyncHandler handler);

  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;

  // Checks the caller's permission, parses message and runs the command; done
  // is called exactly once. Exceptions of a handler become its rejection
  // (ArgumentError with its own text), so no command failure escapes.
  void dispatch(const Caller& caller, std::string_view message, const Completion& done) const;

  // As dispatch(), for a message already split into command and arguments.
  void invoke(const Caller& caller, std::string_view command, const nlohmann::json& args,
              const Completion& done) const;

 private:
  std::map<std::string, AsyncHandler, std::less<>> handlers_;
};

}  // namespace kestrel::shell::app
