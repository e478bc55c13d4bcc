/*
 * Lookups over a FrameContext's windows: by id, the master window, the named characters in each
 * window's snapshot, and a readiness check. All of them are linear scans, and frameActors builds a
 * fresh list on each call.
 */
#include "kestrel/app/frame_context.h"

#include <cctype>

#include "kestrel/app/window_rules.h"

namespace kestrel::app {

// Returns the first window with this id, or null when none has it.
const FrameWindow* FrameContext::window(std::string_view id) const {
  for (const FrameWindow& w : windows) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

const FrameWindow* FrameContext::masterWindow() const { return master ? window(*master) : nullptr; }

// Windows without an object status or a non-empty name are skipped; actors follow the order of the
// windows.
std::vector<Actor> frameActors(const FrameContext& ctx) {
  std::vector<Actor> out;
  for (const FrameWindow& w : ctx.windows) {
    const Json* status = findField(w.snapshot, "status");
    if (!status || !status->is_object()) continue;
    const std::string name = stringField(*status, "name");
    if (name.empty()) continue;
    out.push_back(Actor{w.id, name, stringField(*status, "class")});
  }
  return out;
}

// The match ignores case, and an empty name always gives null.
const FrameWindow* windowOfCharacter(const FrameContext& ctx, std::string_view name) {
  if (name.empty()) return nullptr;
  for (const Actor& a : frameActors(ctx)) {
    if (equalsIgnoringCase(a.name, name)) return ctx.window(a.id);
  }
  return nullptr;
}

// Keeps letters only and lowercases them, so "Anti-Paladin" becomes "antipaladin".
std::string classKey(std::string_view className) {
  std::string out;
  for (char c : className) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) out.push_back(static_cast<char>(std::tolower(u)));
  }
  return out;
}

// A window is ready only when connected and its snapshot has a named status, vitals and a room,
// all as objects.
bool readyToAct(const FrameWindow& w) {
  const Json& s = w.snapshot;
  if (stringField(s, "state") != "connected") return false;
  const Json* status = findField(s, "status");
  const Json* vitals = findField(s, "vitals");
  const Json* room = findField(s, "room");
  return status && status->is_object() && !stringField(*status, "name").empty() && vitals && vitals->is_object() &&
         room && room->is_object();
}

}  // namespace kestrel::app
