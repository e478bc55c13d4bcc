// The small fixed rules of triggers and key bindings that need no session: event tests,
// step values, the recent-lines filter and the store edits behind the trigger and key tabs.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "kestrel/automation/profile_store.h"
#include "kestrel/base/json.h"

namespace kestrel::automation {

// The ids of the built-in triggers, in their order.
inline constexpr std::string_view kBuiltInTriggerIds[] = {"stock-fade-alert", "stock-fade-gsay", "stock-tell",
                                                          "stock-low-health"};

// Text without terminal colour and control sequences (ESC "[" ... final byte, and lone ESC).
std::string withoutTerminalSequences(std::string_view text);

// A line that is nothing but one markup tag, such as "<p>" or "</font>".
bool isLoneMarkupTag(std::string_view trimmed);

// Whether health crossing from `previous` (nothing at the first reading) to `current`
// percent fires a "health-below" threshold: below it now, and no earlier reading or an
// earlier one at least the threshold.
bool healthCrossedBelow(std::optional<double> previous, double current, double threshold);

// Whether a faded effect (its normalised name) fires a buff-fades trigger whose `buff`
// is `wanted`: "*any*", "*watched*" with the name on the watched checklists (normalised),
// or the name itself.
bool buffFadeFires(std::string_view wanted, const std::string& faded, const std::set<std::string>& watched);

// A wait step's pause: its `ms` clamped to 0..60,000 (0 when not a number).
double waitStepMs(const Json& step);

// A name a "Set a variable" step may store under: a letter, then up to 39 letters, digits
// or underscores (any case).
bool isVariableName(std::string_view trimmedName);

// The note a trigger's commands are echoed with: "trigger: <name>", or "trigger: unnamed".
std::string triggerNote(const Json& trigger);

// A trigger list with the missing built-in triggers appended in their order.
Json withBuiltInTriggers(const Json& triggers);

// The key binding list as stored: records with an id (a new one when missing), `combo`,
// `command` and `actor` ("focused" when missing) as text; other entries are dropped.
Json normaliseKeyBindings(const Json& keys, const IdSource& ids);

}  // namespace kestrel::automation
