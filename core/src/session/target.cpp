/*
 * Converts connection targets to and from their text names and picks the endpoint URL for each
 * one; parseTarget returns an empty optional for any text it does not know.
 */
#include "kestrel/session/target.h"

namespace kestrel::session {

std::string_view toString(Target target) {
  switch (target) {
    case Target::Direct: return "direct";
    case Target::Development: return "development";
    case Target::Telnet: return "telnet";
  }
  return "direct";
}

std::optional<Target> parseTarget(std::string_view text) {
  if (text == "direct") return Target::Direct;
  if (text == "development") return Target::Development;
  if (text == "telnet") return Target::Telnet;
  return std::nullopt;
}

// Telnet has no URL, so it gets a static empty string; a reference to it stays valid after the
// call.
const std::string& Endpoints::urlFor(Target target) const {
  static const std::string kNone;
  switch (target) {
    case Target::Direct: return direct;
    case Target::Development: return development;
    case Target::Telnet: break;
  }
  return kNone;
}

}  // namespace kestrel::session
