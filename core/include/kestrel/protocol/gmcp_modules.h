// The GMCP modules the client announces with "Core.Supports.Set": every module whose
// packages the game state model, the views or automation read. A game sends only the
// packages of announced modules, so a module missing here is a feature that silently
// never updates over Telnet.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrel::protocol {

inline constexpr std::array<std::string_view, 9> kGmcpModules{
    "Char 1",   "Room 1",     "Group 1",    "Comm.Channel 1",     "Combat 1",
    "Client.Media 1", "Effect 1", "Progress 1", "KestrelMoor.Media 1",
};

// The body of "Core.Supports.Set": the modules as a JSON list of texts.
inline std::string gmcpModulesJson() {
  std::string out = "[";
  for (std::string_view module : kGmcpModules) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += module;
    out += '"';
  }
  return out + "]";
}

}  // namespace kestrel::protocol
