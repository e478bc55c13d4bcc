// What a press on a frame row or a buff chip does: click rules, actor resolution, buff
// clicks and the automatic caster, down to the window and the command lines it sends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrel/app/frame_context.h"
#include "kestrel/app/party_frames.h"

namespace kestrel::app {

// The default actor: the selected window, else the master, else the first actor.
std::optional<std::string> defaultActor(const FrameContext& ctx);
// "focused", "master", "class:<class>", "name:<name>"; with `strict`, a class or name actor
// that matches nobody resolves to nothing instead of the default.
std::optional<std::string> resolveActor(const FrameContext& ctx, std::string_view actor, bool strict = false);

// The first rule with that area, button and exactly these modifiers.
const Json* findClickRule(const Json& frames, std::string_view area, std::string_view button, bool shift, bool ctrl,
                          bool alt);

// The command split into lines, each trimmed, empties dropped, "%t" replaced by the target.
std::vector<std::string> frameCommandLines(std::string_view command, std::string_view target);

// One command to send from one window.
struct FrameSend {
  std::string window;
  std::string command;  // "%t" not yet replaced
  std::string actorName;  // the character sending it, when logged in
};

struct PressOutcome {
  bool handled = false;
  std::optional<FrameSend> send;
  std::optional<std::string> focus;  // a window to select
};

// A mouse press on a party row (area "party", target the member's name) or a room row
// (area "enemy", target the occupant's keyword).
PressOutcome framePress(const FrameContext& ctx, std::string_view area, std::string_view target,
                        std::string_view button, bool shift, bool ctrl, bool alt);

// What a chip click of `button` on `buff` (any spelling) of a member sends, if anything.
std::optional<FrameSend> chipClick(const FrameContext& ctx, const PartyMember& member, std::string_view buff,
                                   std::string_view button);

// A row button: "play" and "end" (with a song), "guardian", "spirit".
std::optional<FrameSend> rowAction(const FrameContext& ctx, const PartyMember& member, std::string_view action,
                                   std::string_view song);

}  // namespace kestrel::app
