// The values views show that follow from a snapshot: vitals as percentages, whether
// the character fights and whom, and the remaining time of its affects. Computed in
// the core so every window reads the same rules.
#pragma once

#include "kestrel/base/json.h"

namespace kestrel::session {

// {inCombat, vitals: {hp|mana|mv: {value, max, percent}}, target: {name, percent,
// band, word, width} | null, affects: [{name, label, soon}]}. Vitals appear only when
// both figures are numbers; `percent` is clamped to 0-100 for bar lengths.
Json derivedView(const Json& snapshot, double nowMs);

}  // namespace kestrel::session
