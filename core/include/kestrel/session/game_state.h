// The game state model: how each named package of the engine (GMCP message, engine
// event or answer event) changes the session's snapshot or reaches the message
// listeners, plus the derived values that views, triggers and rules read from the
// snapshot. Everything here is a pure function of its arguments; the session applies
// the outcome (GameSession::received).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/base/json.h"

namespace kestrel::session {

// Which message listener set a package is meant for.
enum class MessageListener : std::uint8_t { None, Channel, Combat, Progress };

// What one package does.
struct PackageOutcome {
  // The whole next snapshot when the package changes the state (one update), else
  // nothing. The current snapshot is never modified.
  std::optional<Json> snapshot;
  // A message for the channel, combat or progress listeners.
  MessageListener listener = MessageListener::None;
  Json message;
  // Whether the gmcp listeners see the package (only packages the model does not take,
  // and valid media orders), and the data they get instead of the package's own (the
  // validated media orders).
  bool toGmcp = true;
  std::optional<Json> gmcpData;
};

// Applies one package to `snapshot`. `clock` (milliseconds since the Unix epoch) is
// read at most once per package, only by packages that time-stamp something.
PackageOutcome applyPackage(const Json& snapshot, const std::string& package, const Json& data,
                            const std::function<double()>& clock);

// A JSON number that is an integer of magnitude at most 2^53 - 1 (integral floats
// count), as a 64-bit integer.
std::optional<std::int64_t> safeInteger(const Json& value);

// Affect timers: a list of {name, hours[, seconds, expiresAtMs]}. Anything that is
// not a list gives an empty list; entries without a text `name` or a finite `hours`
// are dropped; `seconds` and `expiresAtMs` (nowMs + seconds * 1000) only when a
// non-negative `seconds` was sent.
Json normaliseAffects(const Json& list, double nowMs);

// The scout report {origin, active, receivedAt, rooms, source?, reason?}, or nothing
// when the report is invalid.
std::optional<Json> validateScout(const Json& data, double nowMs);

// Media settings {music, sounds, musicVolume, soundVolume, alerts, tracks?}, or
// nothing when invalid.
std::optional<Json> validateMediaSettings(const Json& data);
// A play order {type, url, key, tag, volume, loop, fadein, fadeout, finish}, or
// nothing when invalid. `mediaBase` is the fixed media base address.
std::optional<Json> validateMediaPlay(const Json& data, std::string_view mediaBase);
// A stop order {type, key?, tag?, replacing, fadeout}, or nothing when invalid.
std::optional<Json> validateMediaStop(const Json& data);
// True when a (validated) stop order concerns a (validated) play order.
bool stopMatches(const Json& stop, const Json& playing);

// A progress message normalised to {kind, amount, source}, or nothing when `kind` is
// not "experience" or "gold" or `amount` not a finite number.
std::optional<Json> normaliseProgress(const Json& data);

// ---- Derived values ----

// True when some occupant of `mobs` has `is_target` true.
bool inCombat(const Json& mobs);
// The first occupant with `is_target` true, or null.
const Json* currentTarget(const Json& mobs);

// `hp_pct` when sent, else `band` / 6 * 100 rounded; nothing when neither is a number.
std::optional<double> occupantHealthPercent(const Json& occupant);
// Health band 0-6 as a word ("awful" ... "unhurt") and as a bar width in percent
// (8 ... 100). Bands outside 0-6 are taken as the nearest one.
const char* healthBandWord(int band);
int healthBandWidth(int band);

// value * 100 / maximum, and 100 when the maximum is 0 or less.
double percentOf(double value, double maximum);

// The comparable form of an affect name: trimmed, lower case, with the clone and
// sanctuary families folded to "phantom clone" and "sanctuary".
std::string affectNameKey(std::string_view name);
bool affectNamesMatch(std::string_view a, std::string_view b);

// Remaining time of a buff from affect timers (a character's `affects` or a group
// member's `affectTimers`): "∞", "<S>s", "<M>min" or "~<hours>min", and whether it
// ends soon. Nothing when no timer matches `name`.
struct RemainingTime {
  std::string label;
  bool soon = false;
  bool operator==(const RemainingTime&) const = default;
};
std::optional<RemainingTime> remainingTime(const Json& timers, std::string_view name, double nowMs);

}  // namespace kestrel::session
