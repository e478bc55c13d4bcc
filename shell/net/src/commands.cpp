// The bridge's backend commands as JSON: argument checking and dispatch.
#include <cmath>
#include <string>

#include "kestrel/shell/net/connections.h"

namespace kestrel::shell::net {
namespace {

using nlohmann::json;

// Argument problems are reported as "<command>: <what is wrong>".
struct ArgumentError {
  // The full message, already prefixed with the command name; dispatchCommand passes it on
  // unchanged as the Failure.
  std::string text;
};

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// args must already be an object. The returned reference points into args. A key present with
// value null still counts as present, so it fails the caller's type check instead.
const json& argument(std::string_view command, const json& args, std::string_view name) {
  auto it = args.find(std::string(name));
  if (it == args.end()) {
    throw ArgumentError{std::string(command) + ": missing argument " + quoted(name)};
  }
  return *it;
}

std::string idArgument(std::string_view command, const json& args) {
  const json& value = argument(command, args, "id");
  if (!value.is_string()) {
    throw ArgumentError{std::string(command) + ": argument \"id\" must be a string"};
  }
  return value.get<std::string>();
}

// A byte is an integer 0-255. A floating-point number with an integral value
// (255.0) is accepted too, since a JavaScript number may arrive in that form.
std::optional<std::uint8_t> byteValue(const json& value) {
  // Unsigned is tested first because is_number_integer is also true for unsigned values; the
  // integer branch then covers negatives.
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n <= 255) return static_cast<std::uint8_t>(n);
  } else if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= 255) return static_cast<std::uint8_t>(n);
  } else if (value.is_number_float()) {
    double n = value.get<double>();
    // 255.0 passes; 12.5, -1.0 and NaN fail the comparisons.
    if (n >= 0 && n <= 255 && std::floor(n) == n) return static_cast<std::uint8_t>(n);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> bytesArgument(std::string_view command, const json& args) {
  const json& value = argument(command, args, "bytes");
  const std::string shape = std::string(command) + ": argument \"bytes\" must be an array of integers 0-255";
  if (!value.is_array()) throw ArgumentError{shape};
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto byte = byteValue(value[i]);
    // For [65, 300] the text ends with "(item 1 is 300)".
    if (!byte) throw ArgumentError{shape + " (item " + std::to_string(i) + " is " + value[i].dump() + ")"};
    bytes.push_back(*byte);
  }
  return bytes;
}

// Integer counts have no upper bound. A float is taken only when it is integral and at most 1e15,
// so 4096.0 gives 4096 and 1e20 fails.
std::size_t countArgument(std::string_view command, const json& args) {
  const json& value = argument(command, args, "bytes");
  if (value.is_number_unsigned()) return static_cast<std::size_t>(value.get<std::uint64_t>());
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::size_t>(value.get<std::int64_t>());
  if (value.is_number_float()) {
    double n = value.get<double>();
    if (n >= 0 && n <= 1e15 && std::floor(n) == n) return static_cast<std::size_t>(n);
  }
  throw ArgumentError{std::string(command) + ": argument \"bytes\" must be an integer 0 or more"};
}

// Turns the connections' convention (nullopt on success) into a JSON null result, or into a
// Failure carrying the text.
Outcome<json> outcomeOf(std::optional<std::string> error) {
  if (error) return Failure{std::move(*error)};
  return json(nullptr);
}

}  // namespace

bool isBridgeCommand(std::string_view command) {
  return command == kCommandConnect || command == kCommandSend || command == kCommandClose ||
         command == kCommandCloseAll || command == kCommandAcknowledge;
}

std::optional<Outcome<json>> dispatchCommand(Connections& connections, std::string_view command,
                                             const nlohmann::json& args) {
  // Checked before the arguments, so a command from another table is never rejected here.
  if (!isBridgeCommand(command)) return std::nullopt;
  try {
    static const json kNoArguments = json::object();
    // Null arguments become an empty object: net_close_all then succeeds, while the other commands
    // fail with a missing "id".
    const json& named = args.is_null() ? kNoArguments : args;
    if (!named.is_object()) {
      throw ArgumentError{std::string(command) + ": the arguments must be a JSON object"};
    }
    if (command == kCommandConnect) return outcomeOf(connections.connect(idArgument(command, named)));
    if (command == kCommandSend) {
      // id is read before bytes, so when both are wrong the message names id.
      std::string id = idArgument(command, named);
      std::vector<std::uint8_t> bytes = bytesArgument(command, named);
      return outcomeOf(connections.send(id, bytes));
    }
    if (command == kCommandClose) return outcomeOf(connections.close(idArgument(command, named)));
    if (command == kCommandAcknowledge) {
      std::string id = idArgument(command, named);
      return outcomeOf(connections.acknowledge(id, countArgument(command, named)));
    }
    // Only net_close_all reaches this line; its arguments are not read, so any object is accepted.
    return outcomeOf(connections.closeAll());
  } catch (const ArgumentError& error) {
    return Outcome<json>(Failure{error.text});
  } catch (const std::exception& error) {
    return Outcome<json>(Failure{std::string(command) + ": " + error.what()});
  }
}

}  // namespace kestrel::shell::net
