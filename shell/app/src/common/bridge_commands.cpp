/*
 * Registers each net bridge command under its own name, with a handler that passes the name and
 * arguments to net::dispatchCommand on the shared Connections object.
 */
#include "bridge_commands.h"

#include <array>
#include <string_view>
#include <utility>

namespace kestrel::shell::app {

void registerBridgeCommands(CommandTable& table, std::shared_ptr<net::Connections> connections) {
  constexpr std::array kCommands{net::kCommandConnect, net::kCommandSend, net::kCommandClose,
                                 net::kCommandCloseAll, net::kCommandAcknowledge};
  for (std::string_view name : kCommands) {
    table.add(std::string(name), [connections, name](const Caller&, const nlohmann::json& args) {
      std::optional<CommandResult> outcome = net::dispatchCommand(*connections, name, args);
      // An empty answer from dispatchCommand becomes the table's unknown-command rejection.
      if (!outcome) return CommandResult::failure(unknownCommandText(name));
      return std::move(*outcome);
    });
  }
}

}  // namespace kestrel::shell::app
