/*
 * Turns a game session's combat, heal, experience and gold events into damage, healing, taken and
 * experience meters and a per-account gold counter. CombatMeters::attach subscribes to one session
 * window, and each window's combat flag is tracked in combat_. Events pass through record or
 * progress, which drop cross-window duplicates and then add to the current fight segment and the
 * session segment chosen by segmentsFor. rows reads one segment back as sorted, formatted JSON. A
 * fight ends when no window is fighting, either at once on a state change or after kFightGapMs
 * without events, and it then moves into last_.
 */
#include "kestrel/app/combat_meters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kestrel::app {

namespace {

// Order must match the MeterKind values, because parseMeterKind casts the array index straight to
// the enum.
constexpr std::string_view kKindNames[] = {"damage", "healing", "taken", "experience"};
// Order must match SegmentChoice for the same reason.
constexpr std::string_view kChoiceNames[] = {"current", "last", "session"};
constexpr double kMinuteMs = 60000;
constexpr double kHourMs = 3600000;

std::size_t index(MeterKind kind) { return static_cast<std::size_t>(kind); }

// A missing or non-finite amount counts as 0.
double amountOf(const Json& event) { return finiteNumberField(event, "amount").value_or(0); }

// Creates the row on first use. A negative amount only grows losses and counts no hit or ability,
// while zero still counts as a hit.
void addTo(std::map<std::string, CombatMeters::Row>& table, const std::string& name, const std::string& ability,
           double amount, bool pet) {
  CombatMeters::Row& row = table[name];
  if (amount < 0) {
    row.losses += -amount;
    return;
  }
  row.total += amount;
  row.hits += 1;
  row.biggest = std::max(row.biggest, amount);
  if (pet) row.pets += amount;
  CombatMeters::Ability& a = row.abilities[ability];
  a.total += amount;
  a.hits += 1;
}

std::string wholeText(double value) {
  char text[32];
  // Adding 0.0 turns a rounded -0.0 into +0.0, so -0.3 prints "0" rather than "-0".
  std::snprintf(text, sizeof text, "%.0f", std::round(value) + 0.0);
  return text;
}

}  // namespace

std::optional<MeterKind> parseMeterKind(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i) {
    if (kKindNames[i] == text) return static_cast<MeterKind>(i);
  }
  return std::nullopt;
}

std::optional<SegmentChoice> parseSegmentChoice(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kChoiceNames); ++i) {
    if (kChoiceNames[i] == text) return static_cast<SegmentChoice>(i);
  }
  return std::nullopt;
}

std::string_view meterKindName(MeterKind kind) { return kKindNames[index(kind)]; }
std::string_view segmentChoiceName(SegmentChoice choice) { return kChoiceNames[static_cast<std::size_t>(choice)]; }

// 12345 gives "12.3k". 9999.6 stays below the threshold and rounds to "10000".
std::string meterNumber(double value) {
  if (value >= 10000) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fk", value / 1000);
    return text;
  }
  return wholeText(value);
}

// ---- combat meters ----

session::Remover CombatMeters::attach(session::GameSession& s) {
  session::GameSession* session = &s;
  const std::string id = s.id();
  std::vector<session::Remover> removers;
  // Any state other than connected, or a missing or non-boolean combatActive, passes nullopt,
  // which drops the window from combat_.
  removers.push_back(s.onData([this, session] {
    const Json& data = *session->data();
    std::optional<bool> state;
    if (stringField(data, "state") == "connected") {
      if (const Json* active = findField(data, "combatActive"); active && active->is_boolean()) state = active->get<bool>();
    }
    setCombatState(session->id(), state);
  }));
  // The remover captures a raw session pointer, so it must run before the session is destroyed.
  removers.push_back(s.onCombat([this, session](const Json& event) { record(session->id(), event, session->now()); }));
  // Experience needs a non-empty character name from the session status, otherwise the event is
  // dropped.
  removers.push_back(s.onProgress([this, session](const Json& event) {
    const Json* status = findField(*session->data(), "status");
    const std::string name = status ? stringField(*status, "name") : std::string();
    if (!name.empty()) progress(session->id(), name, event, session->now());
  }));
  // Unsubscribes all three handlers, then forgets the window so that a fight it held open can end.
  return [this, removers = std::move(removers), id]() mutable {
    for (auto& remove : removers) remove();
    removers.clear();
    forget(id);
  };
}

bool CombatMeters::anyoneFighting() const {
  return std::any_of(combat_.begin(), combat_.end(), [](const auto& item) { return item.second; });
}

bool CombatMeters::live(double now) const {
  // Still live for kFightGapMs after the current fight's last event, even when no window reports
  // combat.
  return anyoneFighting() || (current_ && now - current_->end <= kFightGapMs);
}

void CombatMeters::endFight() {
  if (!current_) return;
  // The moved-from optional stays engaged, so it is reset explicitly.
  last_ = std::move(current_);
  current_.reset();
}

void CombatMeters::setCombatState(const std::string& window, std::optional<bool> state) {
  auto it = combat_.find(window);
  const std::optional<bool> before = it == combat_.end() ? std::nullopt : std::optional<bool>(it->second);
  // Unchanged state returns early, so listeners are not called again for repeated data updates.
  if (before == state) return;
  if (state) {
    combat_[window] = *state;
  } else {
    combat_.erase(window);
  }
  // Leaving combat (false) or disappearing (nullopt) ends the fight only when no other window is
  // still fighting.
  if (state != true && !anyoneFighting() && current_) {
    endFight();
    listeners_.call();
  }
}

// A window that goes fights no more.
void CombatMeters::forget(const std::string& window) { setCombatState(window, std::nullopt); }

// Only the segments and duplicate memory are cleared. combat_ keeps each window's state.
void CombatMeters::reset() {
  current_.reset();
  last_.reset();
  session_ = Segment{};
  recent_.clear();
  listeners_.call();
}

std::vector<CombatMeters::Segment*> CombatMeters::segmentsFor(const std::string& window, double at) {
  // The session start is set lazily from the first event after construction or reset.
  if (session_.start == 0) session_.start = at;
  auto state = combat_.find(window);
  // A window known to be out of combat adds only to the session. A window with no known state is
  // treated as fighting.
  if (state != combat_.end() && !state->second) return {&session_};
  // A quiet gap longer than kFightGapMs closes the old fight, so this event starts a new one.
  if (!anyoneFighting() && current_ && at - current_->end > kFightGapMs) endFight();
  if (!current_) {
    current_ = Segment{};
    current_->start = at;
  }
  return {&*current_, &session_};
}

void CombatMeters::record(const std::string& window, const Json& event, double at) {
  if (!event.is_object()) return;
  const std::string kind = stringField(event, "kind");
  const std::string source = stringField(event, "source");
  const std::string target = stringField(event, "target");
  const std::string ability = stringField(event, "ability");
  const double amount = amountOf(event);

  // Several windows report one hit.
  std::string key = kind;
  // The fields are joined with a unit separator, so "ab"+"c" and "a"+"bc" give different keys.
  for (const std::string* part : {&source, &target, &ability}) key += '\x1f' + *part;
  key += '\x1f' + std::to_string(amount);
  // Only a copy from a different window within kRepeatMs is dropped. Repeats from the same window
  // count every time.
  if (auto seen = recent_.find(key); seen != recent_.end() && seen->second.window != window &&
                                      at - seen->second.at < kRepeatMs) {
    return;
  }
  recent_[key] = Seen{window, at};
  // Pruning runs only past kRememberMax entries and removes only entries older than kForgetMs, so
  // the map can stay above the limit.
  if (recent_.size() > kRememberMax) {
    std::erase_if(recent_, [at](const auto& item) { return at - item.second.at > kForgetMs; });
  }

  const bool sourceNpc = boolField(event, "source_npc");
  const bool targetNpc = boolField(event, "target_npc");
  const std::string owner = stringField(event, "owner");
  // An NPC source with an owner is a pet, and its amounts are credited to the owner with the pet
  // share tracked.
  const bool pet = sourceNpc && !owner.empty();
  const std::string name = pet ? owner : source;
  for (Segment* segment : segmentsFor(window, at)) {
    segment->end = at;
    // Heals go only to the healing table and never count kills or taken amounts.
    if (kind == "heal") {
      addTo(segment->tables[index(MeterKind::Healing)], name, ability, amount, pet);
      continue;
    }
    if (!sourceNpc || pet) addTo(segment->tables[index(MeterKind::Damage)], name, ability, amount, pet);
    // Damage to a non-NPC target is listed under the target, with the ability labelled by its
    // source, for example "Wolf: Bite".
    if (!targetNpc) addTo(segment->tables[index(MeterKind::Taken)], target, source + ": " + ability, amount, false);
    if (boolField(event, "killed") && targetNpc) segment->kills += 1;
  }
  listeners_.call();
}

void CombatMeters::progress(const std::string& window, const std::string& character, const Json& event, double at) {
  if (stringField(event, "kind") != "experience") return;
  const double amount = amountOf(event);
  // A negative amount passes this check and lands in losses through addTo.
  if (amount == 0) return;
  for (Segment* segment : segmentsFor(window, at)) {
    segment->end = at;
    addTo(segment->tables[index(MeterKind::Experience)], character, stringField(event, "source"), amount, false);
  }
  listeners_.call();
}

Json CombatMeters::rows(MeterKind kind, SegmentChoice choice, double now) const {
  const bool isLive = live(now);
  const Segment* segment = nullptr;
  switch (choice) {
    case SegmentChoice::Session:
      segment = &session_;
      break;
    case SegmentChoice::Last:
      segment = last_ ? &*last_ : nullptr;
      break;
    case SegmentChoice::Current:
      // With no current fight, the last fight is shown once nothing is live, so the view does not
      // go blank right after combat.
      segment = current_ ? &*current_ : (last_ && !isLive ? &*last_ : nullptr);
      break;
  }
  const bool experience = kind == MeterKind::Experience;
  Json rows = Json::array();
  double seconds = 0;
  std::uint64_t kills = 0;
  double sum = 0;
  // A start of 0 means the segment never received an event and yields no rows.
  if (segment && segment->start != 0) {
    // Duration is floored at 2 s. For example, 600 damage over 30 s gives a rate of 20/s.
    seconds = std::max(2.0, (segment->end - segment->start) / 1000);
    kills = segment->kills;
    const auto& table = segment->tables[index(kind)];
    std::vector<std::pair<std::string, const Row*>> sorted;
    for (const auto& [name, row] : table) {
      sorted.emplace_back(name, &row);
      sum += row.total;
    }
    // A stable sort over a std::map keeps rows with equal totals in name order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second->total > b.second->total; });
    const double largest = sorted.empty() ? 0 : sorted.front().second->total;
    const double spanMs =
        std::max(kMinuteMs, choice == SegmentChoice::Session ? now - segment->start : segment->end - segment->start);
    for (const auto& [name, row] : sorted) {
      const double rate = experience ? row->total / (spanMs / kHourMs) : row->total / seconds;
      const double percent = sum > 0 ? row->total * 100 / sum : 0;
      std::vector<std::pair<std::string, Ability>> abilities(row->abilities.begin(), row->abilities.end());
      std::stable_sort(abilities.begin(), abilities.end(),
                       [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
      if (abilities.size() > kTopAbilities) abilities.resize(kTopAbilities);
      Json top = Json::array();
      for (const auto& [abilityName, a] : abilities) {
        top.push_back(Json{{"name", abilityName},
                           {"total", a.total},
                           {"hits", a.hits},
                           {"text", meterNumber(a.total) + " in " + std::to_string(a.hits)}});
      }
      rows.push_back(Json{
          {"name", name},
          {"total", row->total},
          {"hits", row->hits},
          {"percent", percent},
          {"rate", rate},
          {"biggest", row->biggest},
          {"losses", row->losses},
          {"pets", row->pets},
          {"width", largest > 0 ? row->total * 100 / largest : 0},
          {"totalText", meterNumber(row->total)},
          {"text", meterNumber(row->total) + " \xC2\xB7 " + wholeText(percent) + "% \xC2\xB7 " + meterNumber(rate) +
                       (experience ? "/h" : "/s")},
          {"abilities", std::move(top)},
          {"biggestText", experience ? "losses " + meterNumber(row->losses) : "biggest " + meterNumber(row->biggest)},
          {"petsText", row->pets > 0 ? Json("pets " + meterNumber(row->pets)) : Json(nullptr)},
      });
    }
  }
  std::string summary = meterNumber(sum) + " total \xC2\xB7 " + wholeText(seconds) + "s";
  if (kills > 0) summary += " \xC2\xB7 " + std::to_string(kills) + (kills == 1 ? " kill" : " kills");
  if (choice == SegmentChoice::Current) summary += isLive ? " \xC2\xB7 fighting" : " \xC2\xB7 ended";
  Json empty = nullptr;
  if (rows.empty()) {
    // Shown only when the chosen segment produced no rows.
    empty = choice == SegmentChoice::Last ? "No earlier fight yet."
                                          : "Nothing measured yet. Numbers appear when your group fights.";
  }
  return Json{{"kind", meterKindName(kind)}, {"segment", segmentChoiceName(choice)},
              {"rows", std::move(rows)},    {"seconds", seconds},
              {"kills", kills},             {"live", isLive},
              {"summary", summary},         {"empty", empty}};
}

// ---- gold counter ----

session::Remover GoldCounter::attach(session::GameSession& s) {
  session::GameSession* session = &s;
  // Gold is credited to the account in the session status and is skipped when the account name is
  // empty.
  return s.onProgress([this, session](const Json& event) {
    if (stringField(event, "kind") != "gold") return;
    const Json* status = findField(*session->data(), "status");
    const std::string account = status ? stringField(*status, "account") : std::string();
    if (account.empty()) return;
    add(account, finiteNumberField(event, "amount").value_or(0));
  });
}

void GoldCounter::add(const std::string& account, double amount) {
  // Zero or negative amounts are ignored, so totals never decrease.
  if (amount > 0) totals_[account] += amount;
}

double GoldCounter::total(const std::string& account) const {
  auto it = totals_.find(account);
  return it == totals_.end() ? 0 : it->second;
}

double GoldCounter::perHour(const std::string& account, double now) const {
  // Elapsed time is floored at one minute. For example, 500 gold 30 minutes after startedAt_ is
  // 0.5 h, giving 1000 per hour.
  const double hours = std::max(kMinuteMs, now - startedAt_) / kHourMs;
  return std::round(total(account) / hours);
}

}  // namespace kestrel::app
