// The combat overlay: where its two panels sit on a character's text, and the scrolling
// combat numbers with their lanes and slots.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "kestrel/base/json.h"

namespace kestrel::app {

inline constexpr double kNarrowPane = 580;
inline constexpr double kNumberLifeMs = 2400;
inline constexpr std::size_t kMaxNumbers = 32;
inline constexpr int kLaneSlots = 8;

struct OverlayPosition {
  double x = 0;
  double y = 0;
};

// The default position of "party" or "enemies" for a pane width.
OverlayPosition defaultOverlayPosition(std::string_view panel, double paneWidth);
// {x, y, width, height, position: {x, y}} in pixels within the pane.
Json overlayGeometry(double paneWidth, double paneHeight, std::string_view panel,
                     std::optional<OverlayPosition> position);
// The position after moving a panel by dx, dy pixels from `start`, clamped to 0..1.
OverlayPosition overlayDragged(double paneWidth, double paneHeight, OverlayPosition start, double dx, double dy);
// One arrow key press: 0.02, 0.1 with Shift; nothing for another key.
std::optional<OverlayPosition> overlayNudged(OverlayPosition start, std::string_view key, bool shift);

// The scrolling numbers shown at one time.
class CombatNumbers {
 public:
  // Adds a combat event {kind, source, target, ability, amount, target_npc, killed} seen at
  // `nowMs`; false when it does not make a number.
  bool add(const Json& event, double nowMs, double largeHit);
  // Drops numbers older than kNumberLifeMs; true when any went.
  bool expire(double nowMs);
  void clear() { numbers_.clear(); }
  bool empty() const { return numbers_.empty(); }
  // When the oldest number runs out.
  std::optional<double> nextExpiry() const;
  // [{id, lane, slot, large, kind, title, amount, target, detail}]
  Json toJson() const;

 private:
  struct Number {
    std::uint64_t id;
    double at;
    std::string lane;
    int slot;
    Json doc;
  };
  std::deque<Number> numbers_;  // oldest first
  std::uint64_t nextId_ = 1;
};

}  // namespace kestrel::app
