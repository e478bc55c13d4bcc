/*
 * Turns clicks on party frames and buff chips into a command for one character's window. Each
 * click names an actor, which is resolved to a window id, and the result is a FrameSend holding
 * window, command and character name. framePress looks up configured click rules and otherwise
 * focuses the clicked member. chipClick weighs user buff clicks, automatic casters and stock buff
 * clicks in turn. rowAction builds class-specific commands from a window's snapshot.
 */
#include "kestrel/app/frame_clicks.h"

#include <algorithm>

#include "frame_text.h"
#include "kestrel/app/buff_casters.h"
#include "kestrel/app/window_rules.h"
#include "kestrel/session/game_state.h"
#include "kestrel/settings/frame_settings.h"

namespace kestrel::app {

namespace ft = frame_text;

namespace {

std::string actorName(const FrameContext& ctx, const std::string& window) {
  for (const Actor& a : frameActors(ctx)) {
    // The name comes from the window's status; a window without a named character gives an empty
    // name.
    if (a.id == window) return a.name;
  }
  return {};
}

std::optional<FrameSend> sendFrom(const FrameContext& ctx, const std::optional<std::string>& window, std::string command) {
  // No window or a blank command gives nothing; a non-blank command is sent as written, untrimmed.
  if (!window || ft::trimmed(command).empty()) return std::nullopt;
  return FrameSend{*window, std::move(command), actorName(ctx, *window)};
}

// A buff click without `button`, or with "left", counts as a left click.
Json withButton(const Json& click) {
  Json c = click;
  if (!c.is_object()) return c;
  if (!c.contains("button")) c["button"] = "left";
  return c;
}

// The stock list is built once from the default buff clicks with the button filled in; clicks are
// compared as whole objects, so changing any field of a default makes it non-stock.
bool isStockClick(const Json& click) {
  static const Json kStock = [] {
    Json list = Json::array();
    for (const Json& c : settings::defaultBuffClicks()) list.push_back(withButton(c));
    return list;
  }();
  const Json c = withButton(click);
  return std::find(kStock.begin(), kStock.end(), c) != kStock.end();
}

bool clickFits(const Json& click, std::string_view key, std::string_view button) {
  // A click fits when its buff name key matches, its button (left when absent) matches and its
  // command is not blank.
  return click.is_object() && session::affectNameKey(stringField(click, "buff")) == key &&
         stringField(click, "button", "left") == button && !ft::trimmed(stringField(click, "command")).empty();
}

}  // namespace

// Prefers the focused window, then the master, then the first window with a named character; ids
// whose window no longer exists are passed over.
std::optional<std::string> defaultActor(const FrameContext& ctx) {
  if (ctx.focus && ctx.window(*ctx.focus)) return ctx.focus;
  if (ctx.master && ctx.window(*ctx.master)) return ctx.master;
  const std::vector<Actor> actors = frameActors(ctx);
  if (!actors.empty()) return actors.front().id;
  return std::nullopt;
}

// "class:" matches on letters only in either case, so "class: Bard" finds a bard; "name:" matches
// the trimmed name in either case. In strict mode an unmatched class or name gives nothing instead
// of the default actor.
std::optional<std::string> resolveActor(const FrameContext& ctx, std::string_view actor, bool strict) {
  if (actor == "master" && ctx.master && ctx.window(*ctx.master)) return ctx.master;
  const bool byClass = actor.starts_with("class:");
  if (byClass || actor.starts_with("name:")) {
    const std::string_view wanted = actor.substr(byClass ? 6 : 5);
    for (const Actor& a : frameActors(ctx)) {
      if (byClass ? classKey(a.className) == classKey(wanted) : equalsIgnoringCase(a.name, ft::trimmed(wanted))) {
        return a.id;
      }
    }
    if (strict) return std::nullopt;
  }
  return defaultActor(ctx);
}

// Returns the first rule whose area, button and all three modifiers match exactly; a missing
// modifier counts as false.
const Json* findClickRule(const Json& frames, std::string_view area, std::string_view button, bool shift, bool ctrl,
                          bool alt) {
  const Json* rules = findField(frames, "rules");
  if (!rules || !rules->is_array()) return nullptr;
  for (const Json& r : *rules) {
    if (!r.is_object()) continue;
    if (stringField(r, "area") == area && stringField(r, "button") == button && boolField(r, "shift") == shift &&
        boolField(r, "ctrl") == ctrl && boolField(r, "alt") == alt) {
      return &r;
    }
  }
  return nullptr;
}

// Splits on CR or LF, trims each line, drops blank ones and replaces every "%t" with the target:
// "cast heal %t\n\nsay hi" with target Ann gives ["cast heal Ann", "say hi"].
std::vector<std::string> frameCommandLines(std::string_view command, std::string_view target) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= lets an empty command or a trailing empty line run once; start passing the end stops
  // the loop.
  while (start <= command.size()) {
    std::size_t end = command.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = command.size();
    const std::string_view line = ft::trimmed(command.substr(start, end - start));
    if (!line.empty()) {
      std::string text;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == 't') {
          text += target;
          ++i;
        } else {
          text += line[i];
        }
      }
      out.push_back(std::move(text));
    }
    start = end + 1;
  }
  return out;
}

PressOutcome framePress(const FrameContext& ctx, std::string_view area, std::string_view target,
                        std::string_view button, bool shift, bool ctrl, bool alt) {
  PressOutcome out;
  if (const Json* rule = findClickRule(ctx.frames, area, button, shift, ctrl, alt)) {
    // A matching rule counts as handled even when its actor or command does not resolve to a send,
    // so the party focus below is not tried.
    out.handled = true;
    out.send = sendFrom(ctx, resolveActor(ctx, stringField(*rule, "actor")), stringField(*rule, "command"));
    return out;
  }
  if (area == "party" && button == "left") {
    // Without a rule, a left click on the party area focuses the member's window when it has one.
    if (auto member = partyMember(ctx, target); member && member->window) {
      out.handled = true;
      out.focus = member->window;
    }
  }
  return out;
}

std::optional<FrameSend> chipClick(const FrameContext& ctx, const PartyMember& member, std::string_view buff,
                                   std::string_view button) {
  // User-defined clicks come first and need a strict actor match, so a click naming an absent
  // character is skipped rather than sent from the default window.
  const std::string key = session::affectNameKey(buff);
  const Json* clicks = findField(ctx.frames, "buffClicks");
  const bool haveClicks = clicks && clicks->is_array();
  if (haveClicks) {
    for (const Json& c : *clicks) {
      if (isStockClick(c) || !clickFits(c, key, button)) continue;
      if (auto actor = resolveActor(ctx, stringField(c, "actor"), true)) return sendFrom(ctx, actor, stringField(c, "command"));
    }
  }
  // Left clicks that no user click handles go only to the automatic caster; when there is none
  // they stop here, and stock left clicks are never tried.
  if (button == "left") {
    auto caster = automaticCaster(ctx, member, key);
    if (!caster) return std::nullopt;
    return FrameSend{caster->window, caster->command, caster->casterName};
  }
  if (haveClicks) {
    for (const Json& c : *clicks) {
      // Other buttons try every fitting click, stock ones included, and let the actor fall back to
      // the default window.
      if (!clickFits(c, key, button)) continue;
      if (auto actor = resolveActor(ctx, stringField(c, "actor"))) return sendFrom(ctx, actor, stringField(c, "command"));
    }
  }
  return std::nullopt;
}

std::optional<FrameSend> rowAction(const FrameContext& ctx, const PartyMember& member, std::string_view action,
                                   std::string_view song) {
  if (!member.window) return std::nullopt;
  const FrameWindow* w = ctx.window(*member.window);
  if (!w) return std::nullopt;
  const std::string cls = classKey(member.className);
  if (action == "play" || action == "end") {
    const Json* status = findField(w->snapshot, "status");
    const Json* songs = status ? findField(*status, "bardSongs") : nullptr;
    // Songs are offered only to bards whose status lists bardSongs, and the song name must match
    // exactly.
    if (cls != "bard" || !songs || !songs->is_array()) return std::nullopt;
    for (const Json& s : *songs) {
      const std::string name = stringField(s, "name");
      if (name.empty() || name != song) continue;
      // Ending is sent whether or not the song is active; playing is suppressed while it is
      // already active.
      if (action == "end") return sendFrom(ctx, member.window, "end " + name);
      if (boolField(s, "active")) return std::nullopt;
      return sendFrom(ctx, member.window, "play '" + name + "'");
    }
    return std::nullopt;
  }
  if (action == "guardian") {
    const bool paladin = cls == "paladin";
    if (!boolField(ctx.frames, "showGuardians", true) || !(paladin || cls == "antipaladin")) return std::nullopt;
    // The guardian spell is offered only while showGuardians is on (default true), below level 31
    // and with no guardian already set.
    if ((member.level && *member.level >= 31) || ft::truthy(&member.guardian)) return std::nullopt;
    return sendFrom(ctx, member.window, paladin ? "cast 'guardian angel'" : "cast 'infernal pact'");
  }
  if (action == "spirit") {
    // Only a druid whose monk object has a companion key gets a spirit action.
    if (cls != "druid" || !member.monk.is_object() || !member.monk.contains("companion")) return std::nullopt;
    const Json* mobs = findField(w->snapshot, "mobs");
    const bool fought = mobs && mobs->is_array() && std::any_of(mobs->begin(), mobs->end(), [&](const Json& o) {
      return equalsIgnoringCase(stringField(o, "fighting"), member.name);
    });
    // The command is rekindle when some listed mob is fighting the member by name, otherwise
    // spiritbond.
    return sendFrom(ctx, member.window, fought ? "rekindle" : "spiritbond");
  }
  return std::nullopt;
}

}  // namespace kestrel::app
