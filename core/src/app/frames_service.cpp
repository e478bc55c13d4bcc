/*
 * Handles the frames.*, dock.* and overlay.* intents for the party frames, the dock and the combat
 * overlay. Frame intents rebuild a FrameContext from the master session's game windows and the
 * stored frame settings, hand it to helpers that decide what to do, and send any resulting
 * commands through access_.send. Dock and overlay state lives in the layout, frames and
 * preferences documents; these are read on each call and written back through the settings
 * service's "settings.write" intent. Combat messages from the master session feed numbers_, which
 * is published as "combatNumbers" events and pruned by at most one pending expiry timer. Timer
 * callbacks hold a weak_ptr to alive_ and do nothing once it has expired.
 */
#include "kestrel/app/frames_service.h"

#include <cmath>

#include "kestrel/app/dock_layout.h"
#include "kestrel/app/frame_clicks.h"
#include "kestrel/app/party_frames.h"
#include "kestrel/settings/client_settings.h"
#include "kestrel/settings/frame_settings.h"
#include "kestrel/settings/preferences.h"

namespace kestrel::app {

namespace {

// Short alias for finiteNumberField, to keep the many lookups below brief.
std::optional<double> number(const Json& doc, std::string_view key) { return finiteNumberField(doc, key); }

// Builds the shared failure text; for example, needs("a width") gives "The intent needs a width."
IntentResult needs(const std::string& what) { return IntentResult::failure("The intent needs " + what + "."); }

// A snapshot counts as logged in only when its status object carries a non-empty name.
bool loggedIn(const Json& snapshot) {
  const Json* status = findField(snapshot, "status");
  return status && status->is_object() && !stringField(*status, "name").empty();
}

}  // namespace

FramesService::FramesService(Host& host, SettingsService& settings, Access access)
    : host_(host), settings_(settings), access_(std::move(access)) {}

// Routes by prefix only. intent() still returns nullopt for a "frames." op it does not match, such
// as "frames.unknown".
bool FramesService::handles(const std::string& op) {
  return op.starts_with("frames.") || op.starts_with("dock.") || op.starts_with("overlay.");
}

// Built fresh on every call. With no master the window list stays empty. Otherwise it holds only
// the sessions whose game equals the master's, in access_ order, and skips ids whose session is
// gone.
FrameContext FramesService::context() const {
  FrameContext ctx;
  ctx.master = access_.master();
  ctx.focus = access_.focused();
  ctx.frames = settings::loadFrameSettings(settings_.store());
  ctx.nowMs = host_.now();
  if (!ctx.master) return ctx;
  const std::string game = access_.game(*ctx.master);
  for (const std::string& id : access_.order()) {
    if (access_.game(id) != game) continue;
    if (auto s = access_.session(id)) ctx.windows.push_back(FrameWindow{id, *s->data()});
  }
  return ctx;
}

std::optional<IntentResult> FramesService::intent(const std::string& op, const Json& doc) {
  if (op == "frames.panel") return IntentResult::success(framesDocument(context()));
  if (op == "frames.press") return press(doc);
  if (op == "frames.chip") return chip(doc);
  if (op == "frames.action") return action(doc);
  if (op.starts_with("frames.settings.")) return settingsEdit(op, doc);
  if (op.starts_with("dock.")) return dockIntent(op, doc);
  if (op.starts_with("overlay.")) return overlayIntent(op, doc);
  return std::nullopt;
}

// Returns false, and queues nothing, when the command expands to no lines or no send callback is
// set.
bool FramesService::sendLines(const std::string& window, const std::string& command, const std::string& target) {
  std::vector<std::string> lines = frameCommandLines(command, target);
  if (lines.empty() || !access_.send) return false;
  access_.send(window, std::move(lines));
  return true;
}

IntentResult FramesService::press(const Json& doc) {
  const std::string area = stringField(doc, "area");
  const std::string button = stringField(doc, "button");
  // Anything other than party/enemy and left/middle/right is rejected before a context is built.
  if ((area != "party" && area != "enemy") || (button != "left" && button != "middle" && button != "right")) {
    return needs("an area (party or enemy) and a button (left, middle or right)");
  }
  const std::string target = stringField(doc, "target");
  const FrameContext ctx = context();
  const PressOutcome out =
      framePress(ctx, area, target, button, boolField(doc, "shift"), boolField(doc, "ctrl"), boolField(doc, "alt"));
  // The answer always has "handled". "sent" is added only when the press produced a command, and
  // "focus" only when it names a window.
  Json answer{{"handled", out.handled}};
  if (out.send) answer["sent"] = sendLines(out.send->window, out.send->command, target);
  if (out.focus) answer["focus"] = *out.focus;
  return IntentResult::success(std::move(answer));
}

IntentResult FramesService::chip(const Json& doc) {
  // The button defaults to "left" when the document has none.
  const std::string button = stringField(doc, "button", "left");
  const FrameContext ctx = context();
  const auto member = partyMember(ctx, stringField(doc, "member"));
  // An unknown member is not an error; the answer simply reports that nothing was sent.
  if (!member) return IntentResult::success(Json{{"sent", false}});
  const auto send = chipClick(ctx, *member, stringField(doc, "buff"), button);
  // The && short-circuits, so sendLines runs only when chipClick produced a command.
  return IntentResult::success(Json{{"sent", send && sendLines(send->window, send->command, member->name)}});
}

IntentResult FramesService::action(const Json& doc) {
  const FrameContext ctx = context();
  const auto member = partyMember(ctx, stringField(doc, "member"));
  if (!member) return IntentResult::success(Json{{"sent", false}});
  const auto send = rowAction(ctx, *member, stringField(doc, "action"), stringField(doc, "song"));
  return IntentResult::success(Json{{"sent", send && sendLines(send->window, send->command, member->name)}});
}

Json FramesService::dockDocument(const Json& doc) const {
  const Json layout = settings::loadLayout(settings_.store());
  const Json frames = settings::loadFrameSettings(settings_.store());
  // dockOpen defaults to true, and the width defaults to 232 before clamping.
  return Json{{"open", boolField(frames, "dockOpen", true)},
              {"width", clampDockWidth(number(layout, "dockWidth").value_or(232))},
              {"panels", dockPanels(layout, boolField(doc, "roomMapPoppedOut"), boolField(doc, "mapAvailable"))}};
}

IntentResult FramesService::dockIntent(const std::string& op, const Json& doc) {
  const Json layout = settings::loadLayout(settings_.store());
  // Write results are ignored. The answers below are rebuilt from the store (dockDocument) or from
  // the computed value.
  const auto writeLayout = [&](const Json& next) {
    (void)settings_.intent("settings.write", Json{{"document", "layout"}, {"value", next}});
  };
  if (op == "dock.layout") return IntentResult::success(dockDocument(doc));
  if (op == "dock.drag") {
    const auto dy = number(doc, "dy");
    if (!dy) return needs("the distance dragged");
    const Json panels = dockPanels(layout, boolField(doc, "roomMapPoppedOut"), boolField(doc, "mapAvailable"));
    const Json* heights = findField(doc, "heights");
    // The heights fall back to an empty object when the caller sends none.
    auto next = dragDockSplitter(panels, stringField(doc, "upper"), stringField(doc, "lower"), *dy,
                                 heights ? *heights : Json::object());
    // dragDockSplitter gives nothing unless upper and lower name two shown panels.
    if (!next) return needs("two shown panels");
    // store defaults to true. A caller passing false gets the new heights without anything being
    // written.
    if (boolField(doc, "store", true)) writeLayout(layoutWithHeights(layout, *next));
    return IntentResult::success(Json{{"heights", *next}});
  }
  if (op == "dock.move" || op == "dock.toggle") {
    const std::string panel = stringField(doc, "panel");
    const Json panels = dockPanels(layout, boolField(doc, "roomMapPoppedOut"), boolField(doc, "mapAvailable"));
    auto next = op == "dock.move" ? layoutWithMove(layout, panels, panel, stringField(doc, "direction"))
                                  : layoutWithToggle(layout, panel);
    // When the helper gives nothing, nothing is written, but the current dock document is still
    // returned.
    if (next) writeLayout(*next);
    return IntentResult::success(dockDocument(doc));
  }
  if (op == "dock.open") {
    Json frames = settings::loadFrameSettings(settings_.store());
    // The open flag lives in the frames document, not in the layout, which is why dockDocument
    // reads both.
    frames["dockOpen"] = boolField(doc, "open", true);
    (void)settings_.intent("settings.write", Json{{"document", "frames"}, {"value", frames}});
    return IntentResult::success(dockDocument(doc));
  }
  if (op == "dock.width") {
    const auto width = number(doc, "width");
    if (!width) return needs("a width");
    Json next = layout;
    next["dockWidth"] = clampDockWidth(*width);
    if (boolField(doc, "store", true)) writeLayout(next);
    // Answers the clamped width, whether or not it was stored.
    return IntentResult::success(Json{{"width", next["dockWidth"]}});
  }
  return IntentResult::failure("Unknown intent \"" + op + "\".");
}

Json FramesService::overlaySettings() const {
  const Json prefs = settings_.preferences();
  const Json* hud = findField(prefs, "combatHud");
  // A missing combatHud is normalised from null, so callers see normalised values even when the
  // preferences hold none.
  return settings::normaliseCombatHud(hud ? *hud : Json());
}

// Rewrites the whole preferences document with the new combatHud in it.
void FramesService::storeOverlay(const Json& hud) {
  Json prefs = settings_.preferences();
  prefs["combatHud"] = hud;
  (void)settings_.intent("settings.write", Json{{"document", "preferences"}, {"value", prefs}});
}

IntentResult FramesService::overlayIntent(const std::string& op, const Json& doc) {
  const Json hud = overlaySettings();
  // Gives nullopt when the panel has no stored position, so callers can fall back to a default. A
  // stored position that lacks x or y uses 0 for it.
  const auto positionOf = [&](const std::string& panel) -> std::optional<OverlayPosition> {
    const Json* positions = findField(hud, "positions");
    const Json* p = positions ? findField(*positions, panel) : nullptr;
    if (!p) return std::nullopt;
    return OverlayPosition{number(*p, "x").value_or(0), number(*p, "y").value_or(0)};
  };
  // The numbers, preview and lock ops need no pane size, so they are handled before the pane check
  // below.
  if (op == "overlay.numbers") return IntentResult::success(Json{{"numbers", numbers_.toJson()}});
  if (op == "overlay.preview") {
    const double now = host_.now();
    const double large = number(hud, "largeHit").value_or(150);
    std::string self = "You";
    // The preview numbers use the logged-in master's character name, and "You" otherwise.
    if (auto master = access_.master()) {
      if (auto s = access_.session(*master); s && loggedIn(*s->data())) self = stringField((*s->data())["status"], "name");
    }
    // Adds two sample numbers, a heal of 382 on self and a hit of 714 on a dummy, judged against
    // largeHit (150 by default).
    numbers_.add(Json{{"kind", "heal"}, {"source", self}, {"target", self}, {"amount", 382}, {"target_npc", false}}, now, large);
    numbers_.add(Json{{"kind", "damage"}, {"source", self}, {"target", "Training dummy"}, {"amount", 714}, {"target_npc", true}},
                 now, large);
    publishNumbers();
    return IntentResult::success(Json{{"numbers", numbers_.toJson()}});
  }
  if (op == "overlay.lock") {
    Json next = hud;
    next["unlocked"] = boolField(doc, "unlocked");
    storeOverlay(next);
    return IntentResult::success();
  }
  // Every op from here on needs both pane sizes; for example, overlay.geometry without paneHeight
  // fails.
  const auto paneW = number(doc, "paneWidth");
  const auto paneH = number(doc, "paneHeight");
  if (!paneW || !paneH) return needs("the pane's width and height");
  if (op == "overlay.state") {
    // shown needs the overlay enabled and the master session logged in and not at a password
    // prompt.
    bool shown = boolField(hud, "enabled");
    if (shown) {
      auto master = access_.master();
      auto s = master ? access_.session(*master) : nullptr;
      shown = s && loggedIn(*s->data()) && !boolField(*s->data(), "passwordPrompt");
    }
    const bool unlocked = boolField(hud, "unlocked");
    return IntentResult::success(Json{{"shown", shown},
                                      {"unlocked", unlocked},
                                      {"opacity", hud["opacity"]},
                                      {"scrolling", boolField(hud, "scrolling")},
                                      {"lockLabel", unlocked ? "Lock frames" : "Move frames"},
                                      {"party", overlayGeometry(*paneW, *paneH, "party", positionOf("party"))},
                                      {"enemies", overlayGeometry(*paneW, *paneH, "enemies", positionOf("enemies"))}});
  }
  const std::string panel = stringField(doc, "panel");
  if (panel != "party" && panel != "enemies") return needs("a panel (party or enemies)");
  // current is the stored position, or the panel's default for this pane width.
  const OverlayPosition current = positionOf(panel).value_or(defaultOverlayPosition(panel, *paneW));
  std::optional<OverlayPosition> next;
  bool store = false;
  if (op == "overlay.geometry") {
    // A given position object sets x and y, with 0 for any missing coordinate. Without one, the
    // current position is reported. Nothing is stored, since store stays false.
    if (const Json* p = findField(doc, "position"); p && p->is_object()) {
      next = OverlayPosition{number(*p, "x").value_or(0), number(*p, "y").value_or(0)};
    } else {
      next = current;
    }
  } else if (op == "overlay.drag") {
    // The drag starts from the given start position, or else from current. dx and dy default to 0.
    OverlayPosition start = current;
    if (const Json* p = findField(doc, "start"); p && p->is_object()) {
      start = OverlayPosition{number(*p, "x").value_or(0), number(*p, "y").value_or(0)};
    }
    next = overlayDragged(*paneW, *paneH, start, number(doc, "dx").value_or(0), number(doc, "dy").value_or(0));
    // Unlike dock.drag, store defaults to false here, so a drag is written only when the caller
    // asks for it.
    store = boolField(doc, "store");
  } else if (op == "overlay.nudge") {
    next = overlayNudged(current, stringField(doc, "key"), boolField(doc, "shift"));
    // When overlayNudged gives nothing, the answer is null and nothing is written.
    if (!next) return IntentResult::success(Json());
    store = true;
  } else {
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }
  if (store) {
    Json updated = hud;
    // A stored hud whose positions entry is absent or not an object gets a fresh object before the
    // panel is set in it.
    if (!updated["positions"].is_object()) updated["positions"] = Json::object();
    updated["positions"][panel] = Json{{"x", next->x}, {"y", next->y}};
    storeOverlay(updated);
  }
  // The answer is built from next, so the caller sees the new geometry even when it was not
  // stored.
  return IntentResult::success(overlayGeometry(*paneW, *paneH, panel, next));
}

void FramesService::sessionChanged() {
  // Numbers of an earlier connection or another room go.
  std::string key;
  // The key joins the master id, the session generation and the room number, for example
  // "s1/3/1204". With no master it is empty.
  if (auto master = access_.master()) {
    if (auto s = access_.session(*master)) {
      const Json& d = *s->data();
      const Json* room = findField(d, "room");
      key = *master + "/" + std::to_string(s->generation()) + "/" +
            (room && room->is_object() && room->contains("num") ? dumpJson((*room)["num"]) : std::string());
    }
  }
  if (key != numbersKey_) {
    numbersKey_ = key;
    // Publishes only when there was something to clear.
    if (!numbers_.empty()) {
      numbers_.clear();
      publishNumbers();
    }
  }
  // Coalesces changes: however many arrive before the zero-delay timer fires, a single "frames"
  // event is emitted.
  if (noticePending_) return;
  noticePending_ = true;
  host_.setTimer(0, [this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    noticePending_ = false;
    host_.emit(Json{{"type", "frames"}});
  });
}

void FramesService::combat(const std::string& sessionId, const Json& message) {
  // Only the master session's combat messages are counted.
  if (access_.master() != sessionId) return;
  const Json hud = overlaySettings();
  if (!boolField(hud, "enabled") || !boolField(hud, "scrolling")) return;
  auto s = access_.session(sessionId);
  if (!s) return;
  const Json& d = *s->data();
  // Numbers are added only while the session is connected, logged in and not at a password prompt.
  if (stringField(d, "state") != "connected" || !loggedIn(d) || boolField(d, "passwordPrompt")) return;
  // Publishes only when add reports that the message was taken.
  if (numbers_.add(message, host_.now(), number(hud, "largeHit").value_or(150))) publishNumbers();
}

void FramesService::publishNumbers() {
  host_.emit(Json{{"type", "combatNumbers"}, {"numbers", numbers_.toJson()}});
  scheduleExpiry();
}

void FramesService::scheduleExpiry() {
  // At most one expiry timer is pending; expiryTimer_ blocks a second one until the first fires.
  if (expiryTimer_) return;
  const auto next = numbers_.nextExpiry();
  if (!next) return;
  expiryTimer_ = true;
  // The delay is clamped at 0, so an expiry already in the past fires at once.
  host_.setTimer(std::max(0.0, *next - host_.now()), [this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    expiryTimer_ = false;
    // If numbers expired, publishNumbers schedules the next expiry itself. Otherwise the timer is
    // rescheduled directly, so a timer stays pending while numbers remain.
    if (numbers_.expire(host_.now())) {
      publishNumbers();
    } else {
      scheduleExpiry();
    }
  });
}

}  // namespace kestrel::app
