// The lua.* intents: what the views' script runner reports of a run the core asked for
// with a "luaRun" event (automation/lua_runs.cpp).
#include <cmath>

#include "kestrel/app/client_core.h"

namespace kestrel::app {

IntentResult ClientCore::luaIntent(const std::string& op, const Json& doc) {
  const std::optional<double> run = finiteNumberField(doc, "run");
  if (!run || *run < 1 || std::floor(*run) != *run) return IntentResult::failure("The intent names no Lua run.");
  const auto id = static_cast<std::uint64_t>(*run);
  if (op == "lua.send") {
    automation_.luaSend(id, stringField(doc, "text"));
  } else if (op == "lua.echo") {
    automation_.luaEcho(id, stringField(doc, "text"));
  } else if (op == "lua.ended") {
    const std::string status = stringField(doc, "status");
    if (status != "finished" && status != "stopped" && status != "error") {
      return IntentResult::failure("Unknown Lua run status \"" + status + "\".");
    }
    automation_.luaEnded(id, status, stringField(doc, "message"));
  } else {
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }
  return IntentResult::success();
}

}  // namespace kestrel::app
