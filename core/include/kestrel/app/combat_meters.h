// The combat meters: damage, healing, damage taken and experience per name, added up for
// the current fight, the last fight and the whole run from the combat and progress
// events of every character window, with a hit several windows report counted once.
// Also the gold counter of the account window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/base/json.h"
#include "kestrel/session/game_session.h"
#include "kestrel/session/listener_set.h"

namespace kestrel::app {

enum class MeterKind { Damage, Healing, Taken, Experience };
enum class SegmentChoice { Current, Last, Session };

std::optional<MeterKind> parseMeterKind(std::string_view text);
std::optional<SegmentChoice> parseSegmentChoice(std::string_view text);
std::string_view meterKindName(MeterKind kind);
std::string_view segmentChoiceName(SegmentChoice choice);

// A number as the meters show it: whole below 10000, else thousands with one decimal and "k".
std::string meterNumber(double value);

class CombatMeters {
 public:
  static constexpr double kRepeatMs = 400;         // the same hit from another window within this counts once
  static constexpr std::size_t kRememberMax = 400;  // past this many remembered hits ...
  static constexpr double kForgetMs = 2000;         // ... those older than this are forgotten
  static constexpr double kFightGapMs = 9000;       // quiet this long after combat: the next hit is a new fight
  static constexpr std::size_t kTopAbilities = 8;

  struct Ability {
    double total = 0;
    std::uint64_t hits = 0;
  };
  struct Row {
    double total = 0;
    std::uint64_t hits = 0;
    double biggest = 0;
    double pets = 0;    // the part done by the name's pets
    double losses = 0;  // negative amounts, as positive
    std::map<std::string, Ability> abilities;
  };
  struct Segment {
    double start = 0;  // 0: never used
    double end = 0;
    std::array<std::map<std::string, Row>, 4> tables;  // by MeterKind
    std::uint64_t kills = 0;
  };

  // Watches the session's state (combat state), combat and progress events at its clock.
  // The remover also forgets the window's combat state.
  session::Remover attach(session::GameSession& s);

  // A window's combat state: true, false or unknown (nothing).
  void setCombatState(const std::string& window, std::optional<bool> state);
  // A "Combat.Event" heard by a window.
  void record(const std::string& window, const Json& event, double at);
  // A normalised "Progress.Event" of a window whose character has that name.
  void progress(const std::string& window, const std::string& character, const Json& event, double at);
  void forget(const std::string& window);
  void reset();

  // The view's document for a table and a fight at a time: {kind, segment, rows, seconds,
  // kills, live, summary, empty}.
  Json rows(MeterKind kind, SegmentChoice choice, double now) const;

  const std::optional<Segment>& current() const { return current_; }
  const std::optional<Segment>& last() const { return last_; }
  const Segment& session() const { return session_; }
  bool live(double now) const;

  session::Remover onChange(std::function<void()> listener) { return listeners_.add(std::move(listener)); }

 private:
  bool anyoneFighting() const;
  void endFight();
  // The segments an event of the window at the time goes to (step 2 of recording).
  std::vector<Segment*> segmentsFor(const std::string& window, double at);

  std::optional<Segment> current_;
  std::optional<Segment> last_;
  Segment session_;
  std::map<std::string, bool> combat_;  // windows with a known combat state
  struct Seen {
    std::string window;
    double at = 0;
  };
  std::map<std::string, Seen> recent_;  // hit key -> who recorded it, when
  session::ListenerSet<> listeners_;
};

// Gold per account name, with the rate since the counter started.
class GoldCounter {
 public:
  explicit GoldCounter(double startedAt = 0) : startedAt_(startedAt) {}
  // Adds the positive "gold" progress events of the session whose status names an account.
  session::Remover attach(session::GameSession& s);
  void add(const std::string& account, double amount);
  double total(const std::string& account) const;
  // Total per hour since the start (at least one minute), rounded.
  double perHour(const std::string& account, double now) const;
  void startAt(double at) { startedAt_ = at; }

 private:
  double startedAt_;
  std::map<std::string, double> totals_;
};

}  // namespace kestrel::app
