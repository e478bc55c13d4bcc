/*
 * Holds named command handlers and runs them for a calling window. dispatch() parses the message
 * text and hands command and arguments to invoke(), which checks permission, finds the handler,
 * checks the argument shape and runs it behind a guard that lets done fire once. Synchronous
 * handlers are stored wrapped as asynchronous ones, so one map and one call path serve both.
 */
#include "command_table.h"

#include <atomic>
#include <exception>
#include <memory>

#include "arguments.h"
#include "permissions.h"
#include "secret_text.h"

namespace kestrel::shell::app {

std::string permissionDeniedText(std::string_view label) {
  return "the window \"" + std::string(label) + "\" may not call shell commands";
}

std::string unknownCommandText(std::string_view command) {
  return "unknown command \"" + std::string(command) + "\"";
}

void CommandTable::add(std::string name, SyncHandler handler) {
  // The handler's return value goes straight to done; a handler that throws skips done and the
  // exception reaches invoke()'s catch.
  handlers_[std::move(name)] = [handler = std::move(handler)](const Caller& caller, const nlohmann::json& args,
                                                              Completion done) { done(handler(caller, args)); };
}

void CommandTable::addAsync(std::string name, AsyncHandler handler) { handlers_[std::move(name)] = std::move(handler); }

bool CommandTable::contains(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  // The map is ordered, so the names come out sorted.
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

void CommandTable::dispatch(const Caller& caller, std::string_view message, const Completion& done) const {
  // Checked before parsing, so a denied window gets the same answer whatever it sent.
  if (!windowMayInvoke(caller.label)) {
    done(CommandResult::failure(permissionDeniedText(caller.label)));
    return;
  }
  // With exceptions off, bad JSON yields a discarded value, which is no object; "[1]" parses but
  // is rejected the same way.
  nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object()) {
    done(CommandResult::failure(std::string(kMalformedMessage)));
    return;
  }
  const auto command = parsed.find("command");
  if (command == parsed.end() || !command->is_string()) {
    done(CommandResult::failure(std::string(kMalformedMessage)));
    return;
  }
  const auto args = parsed.find("args");
  // Missing "args" reaches invoke() as null, like an explicit null; any other non-object is
  // rejected there.
  invoke(caller, command->get_ref<const std::string&>(), args == parsed.end() ? nlohmann::json() : *args, done);
  // Arguments may carry a password ("credential_set"): handlers have taken
  // what they need by now.
  if (args != parsed.end()) wipeJsonStrings(*args);
}

void CommandTable::invoke(const Caller& caller, std::string_view command, const nlohmann::json& args,
                          const Completion& done) const {
  // Repeated here because invoke() is also called directly, without dispatch().
  if (!windowMayInvoke(caller.label)) {
    done(CommandResult::failure(permissionDeniedText(caller.label)));
    return;
  }
  const auto it = handlers_.find(command);
  if (it == handlers_.end()) {
    done(CommandResult::failure(unknownCommandText(command)));
    return;
  }
  if (!args.is_null() && !args.is_object()) {
    done(CommandResult::failure("the arguments of \"" + std::string(command) + "\" must be an object"));
    return;
  }
  static const nlohmann::json kNoArguments = nlohmann::json::object();
  // Handlers always see an object: null becomes this empty one.
  const nlohmann::json& normalised = args.is_null() ? kNoArguments : args;
  // A handler that throws after calling done must not answer twice.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Completion once = [done, answered](CommandResult result) {
    if (answered->exchange(true)) return;
    done(std::move(result));
  };
  try {
    it->second(caller, normalised, once);
  } catch (const ArgumentError& e) {
    once(CommandResult::failure(e.what()));
  } catch (const std::exception& e) {
    once(CommandResult::failure(std::string("\"") + std::string(command) + "\" failed: " + e.what()));
  } catch (...) {
    once(CommandResult::failure(std::string("\"") + std::string(command) + "\" failed"));
  }
}

}  // namespace kestrel::shell::app
