// The game a session is bound to for its whole life.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::session {

enum class Target { Direct, Development, Telnet };

std::string_view toString(Target target);
std::optional<Target> parseTarget(std::string_view text);

// True for the two targets that speak the engine's JSON interface over WebSocket.
inline bool isDirectApi(Target target) { return target != Target::Telnet; }

// WebSocket endpoints of the two direct targets, fixed at build time.
struct Endpoints {
  std::string direct;
  std::string development;

  // The endpoint of a target; empty for "telnet".
  const std::string& urlFor(Target target) const;
};

}  // namespace kestrel::session
