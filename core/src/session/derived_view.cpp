/*
 * Builds a display view from a game state snapshot. It holds a combat flag, vitals with
 * percentages, the current target's name and health, and active affects with their time left.
 * Missing or ill-typed parts give an empty object, an empty array or null instead of failing.
 */
#include "kestrel/session/derived_view.h"

#include <algorithm>
#include <cmath>

#include "kestrel/session/game_state.h"

namespace kestrel::session {

namespace {

const Json* finite(const Json* value) {
  // Non-numeric or non-finite fields count as absent.
  return value && value->is_number() && std::isfinite(value->get<double>()) ? value : nullptr;
}

Json vitalsOf(const Json* vitals) {
  Json out = Json::object();
  if (!vitals || !vitals->is_object()) return out;
  static const struct {
    const char* key;
    const char* value;
    const char* max;
  } kPairs[] = {{"hp", "hp", "maxhp"}, {"mana", "mana", "maxmana"}, {"mv", "mv", "maxmv"}};
  for (const auto& pair : kPairs) {
    const Json* value = finite(findField(*vitals, pair.value));
    const Json* max = finite(findField(*vitals, pair.max));
    // A vital appears only when both its value and its maximum are usable numbers.
    if (!value || !max) continue;
    // The percent is clamped into 0 to 100 before it is rounded to a whole number.
    const double percent = std::clamp(percentOf(value->get<double>(), max->get<double>()), 0.0, 100.0);
    out[pair.key] = Json{{"value", *value}, {"max", *max}, {"percent", std::round(percent)}};
  }
  return out;
}

Json targetOf(const Json* mobs) {
  const Json* target = mobs ? currentTarget(*mobs) : nullptr;
  if (!target) return nullptr;
  Json out{{"name", stringField(*target, "name")}};
  if (const auto percent = occupantHealthPercent(*target)) out["percent"] = std::clamp(*percent, 0.0, 100.0);
  if (const Json* band = finite(findField(*target, "band"))) {
    // The band is rounded to the nearest integer before its word and width are looked up.
    const int b = static_cast<int>(std::lround(band->get<double>()));
    out["band"] = b;
    out["word"] = healthBandWord(b);
    out["width"] = healthBandWidth(b);
  }
  return out;
}

Json affectsOf(const Json* affects, double nowMs) {
  Json out = Json::array();
  if (!affects || !affects->is_array()) return out;
  for (const Json& affect : *affects) {
    const std::string name = stringField(affect, "name");
    // Affects without a name are left out; those without a known remaining time carry only their
    // name.
    if (name.empty()) continue;
    Json entry{{"name", name}};
    if (const auto left = remainingTime(*affects, name, nowMs)) {
      entry["label"] = left->label;
      entry["soon"] = left->soon;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

Json derivedView(const Json& snapshot, double nowMs) {
  const Json* mobs = findField(snapshot, "mobs");
  return Json{{"inCombat", mobs ? inCombat(*mobs) : false},
              {"vitals", vitalsOf(findField(snapshot, "vitals"))},
              {"target", targetOf(mobs)},
              {"affects", affectsOf(findField(snapshot, "affects"), nowMs)}};
}

}  // namespace kestrel::session
