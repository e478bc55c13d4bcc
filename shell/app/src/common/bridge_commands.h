// The four Telnet bridge commands ("net_connect", "net_send", "net_close",
// "net_close_all") in the command table, run by the kestrel_shell_net library.
#pragma once

#include <memory>

#include "command_table.h"
#include "kestrel/shell/net/connections.h"

namespace kestrel::shell::app {

void registerBridgeCommands(CommandTable& table, std::shared_ptr<net::Connections> connections);

}  // namespace kestrel::shell::app
