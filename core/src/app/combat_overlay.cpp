/*
 * Places a floating panel inside a pane and keeps a short-lived list of combat numbers. A panel
 * position is a pair of fractions from 0 to 1 of the free space left after the panel and an
 * 8-pixel margin on each side. overlayGeometry turns fractions into pixels, overlayDragged turns a
 * pixel drag back into fractions, and overlayNudged moves them by arrow keys. CombatNumbers keeps
 * accepted events in arrival order and gives each one a slot in its lane. It drops entries older
 * than kNumberLifeMs and reports when the next one expires, so a caller can schedule the call to
 * expire.
 */
#include "kestrel/app/combat_overlay.h"

#include <algorithm>
#include <cmath>

#include "frame_text.h"

namespace kestrel::app {

namespace ft = frame_text;

namespace {

// The 16 pixels taken off are the two 8-pixel margins; the width is capped at 280 and never
// negative, so a 200-wide pane gives 184.
double panelWidth(double paneWidth) { return std::max(0.0, std::min(280.0, paneWidth - 16)); }
// Narrow panes give the panel 43% of the pane height and others 65%, capped at 240; a wide
// 300-high pane gives 195.
double panelHeight(double paneWidth, double paneHeight) {
  return std::max(0.0, std::min(240.0, paneHeight * (paneWidth < kNarrowPane ? 0.43 : 0.65)));
}
// NaN or infinity becomes 0, so a corrupt stored position falls back to the left or top edge
// instead of spreading into the pixel maths.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

OverlayPosition defaultOverlayPosition(std::string_view panel, double paneWidth) {
  // The party panel starts top-left; every other panel starts at the right edge, at the bottom on
  // narrow panes and at the top otherwise.
  if (panel == "party") return {0, 0};
  return {1, paneWidth < kNarrowPane ? 1.0 : 0.0};
}

Json overlayGeometry(double paneWidth, double paneHeight, std::string_view panel, std::optional<OverlayPosition> position) {
  const OverlayPosition p = position.value_or(defaultOverlayPosition(panel, paneWidth));
  const double width = panelWidth(paneWidth);
  const double height = panelHeight(paneWidth, paneHeight);
  // With a 600-wide pane the panel is 280 wide and freeW is 304, so x = 1 gives 8 + 304 = 312 and
  // leaves 8 pixels on the right.
  const double freeW = std::max(0.0, paneWidth - width - 16);
  const double freeH = std::max(0.0, paneHeight - height - 16);
  return Json{{"x", std::round(8 + clamp01(p.x) * freeW)},
              {"y", std::round(8 + clamp01(p.y) * freeH)},
              {"width", std::round(width)},
              {"height", std::round(height)},
              {"position", {{"x", clamp01(p.x)}, {"y", clamp01(p.y)}}}};
}

OverlayPosition overlayDragged(double paneWidth, double paneHeight, OverlayPosition start, double dx, double dy) {
  const double freeW = std::max(0.0, paneWidth - panelWidth(paneWidth) - 16);
  const double freeH = std::max(0.0, paneHeight - panelHeight(paneWidth, paneHeight) - 16);
  // When there is no free space the fraction stays as it was rather than dividing by zero; a
  // 76-pixel drag over 304 free pixels moves it by 0.25.
  return {clamp01(freeW > 0 ? start.x + dx / freeW : start.x), clamp01(freeH > 0 ? start.y + dy / freeH : start.y)};
}

std::optional<OverlayPosition> overlayNudged(OverlayPosition start, std::string_view key, bool shift) {
  // Shift moves by 10% of the free space, otherwise by 2%.
  const double step = shift ? 0.1 : 0.02;
  OverlayPosition p = start;
  if (key == "ArrowLeft") {
    p.x -= step;
  } else if (key == "ArrowRight") {
    p.x += step;
  } else if (key == "ArrowUp") {
    p.y -= step;
  } else if (key == "ArrowDown") {
    p.y += step;
  } else {
    // Any other key returns nothing, so the caller can tell that the key was not used.
    return std::nullopt;
  }
  return OverlayPosition{clamp01(p.x), clamp01(p.y)};
}

// Returns false and adds nothing unless the kind is damage or heal, the amount is finite and
// positive, and source and target are both strings.
bool CombatNumbers::add(const Json& event, double nowMs, double largeHit) {
  const std::string kind = stringField(event, "kind");
  if (kind != "damage" && kind != "heal") return false;
  const auto amount = finiteNumberField(event, "amount");
  const Json* source = findField(event, "source");
  const Json* target = findField(event, "target");
  if (!amount || *amount <= 0 || !source || !source->is_string() || !target || !target->is_string()) return false;
  // Stale numbers are removed first so they do not keep lane slots busy.
  expire(nowMs);
  // A target_npc flag makes the number outgoing damage dealt; without it the number is incoming.
  const std::string lane = boolField(event, "target_npc") ? "outgoing" : "incoming";
  std::vector<bool> used(kLaneSlots, false);
  std::size_t inLane = 0;
  for (const Number& n : numbers_) {
    if (n.lane == lane) {
      used[static_cast<std::size_t>(n.slot)] = true;
      ++inLane;
    }
  }
  // When the lane is full, its oldest number is the first one in the list because new ones are
  // pushed at the back; removing it frees its slot.
  if (inLane >= static_cast<std::size_t>(kLaneSlots)) {
    const auto oldest = std::find_if(numbers_.begin(), numbers_.end(), [&](const Number& n) { return n.lane == lane; });
    used[static_cast<std::size_t>(oldest->slot)] = false;
    numbers_.erase(oldest);
  }
  // The whole list is also capped at kMaxNumbers by dropping the oldest entry in any lane.
  if (numbers_.size() >= kMaxNumbers) numbers_.pop_front();
  // Takes the lowest free slot, so if slots 0 and 2 are taken the new number gets slot 1.
  const int slot = static_cast<int>(std::find(used.begin(), used.end(), false) - used.begin());
  const bool large = *amount >= largeHit;
  const bool heal = kind == "heal";
  std::string title = heal ? "Healing" : lane == "outgoing" ? "Damage dealt" : "Damage taken";
  if (large) title += " · BIG";
  std::string detail = target->get<std::string>();
  if (const std::string ability = stringField(event, "ability"); !ability.empty()) detail += " · " + ability;
  if (boolField(event, "killed")) detail += " · defeated";
  // Ids only grow within this object, so each number keeps a distinct id for the caller's list.
  const std::uint64_t id = nextId_++;
  numbers_.push_back(Number{id, nowMs, lane, slot,
                            Json{{"id", id},
                                 {"lane", lane},
                                 {"slot", slot},
                                 {"large", large},
                                 {"kind", kind},
                                 {"title", title},
                                 {"amount", (heal ? "+" : "\u2212") + ft::number(*amount)},
                                 {"target", target->get<std::string>()},
                                 {"detail", detail}}});
  // The amount text starts with "+" for heals and with the minus sign U+2212 for damage.
  return true;
}

bool CombatNumbers::expire(double nowMs) {
  const std::size_t before = numbers_.size();
  // Removes every number whose age has reached kNumberLifeMs and returns true only if something
  // was removed, which tells the caller whether to redraw.
  std::erase_if(numbers_, [&](const Number& n) { return nowMs - n.at >= kNumberLifeMs; });
  return numbers_.size() != before;
}

// Scans every entry for the earliest arrival rather than trusting the front, so out-of-order times
// still give the right expiry; returns nothing when the list is empty.
std::optional<double> CombatNumbers::nextExpiry() const {
  if (numbers_.empty()) return std::nullopt;
  double first = numbers_.front().at;
  for (const Number& n : numbers_) first = std::min(first, n.at);
  return first + kNumberLifeMs;
}

Json CombatNumbers::toJson() const {
  Json out = Json::array();
  // Entries come out in arrival order, oldest first.
  for (const Number& n : numbers_) out.push_back(n.doc);
  return out;
}

}  // namespace kestrel::app
