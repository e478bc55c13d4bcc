// The autopilot half of the automation engine: the pass every kAutopilotTickMs over the
// characters that fight with their Auto switch on, its holds (duplicate characters, the
// idle hold, a rule's delay, the health floor), the firing of a rule's commands while the
// run stays valid, automatic envenoming, the Auto switches and the rule groups.
#include <algorithm>
#include <utility>

#include "kestrel/automation/alias_expander.h"
#include "kestrel/automation/automation_engine.h"
#include "kestrel/automation/autopilot.h"
#include "text_scan.h"

namespace kestrel::automation {
namespace {

std::string lower(std::string_view text) { return scan::toLower(text); }

bool connected(const session::GameSession& s) { return s.state() == "connected"; }

std::optional<std::int64_t> roomOf(const Json& snapshot) {
  const Json* room = findField(snapshot, "room");
  if (!room || !room->is_object()) return std::nullopt;
  const auto num = finiteNumberField(*room, "num");
  return num ? std::optional<std::int64_t>(static_cast<std::int64_t>(*num)) : std::nullopt;
}

// Builds a comma list, so {"a", "b"} gives "a, b" and an empty vector gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

// Entries stored as false count as off, so a map holding only false values keeps the tick chain
// from being scheduled.
bool AutomationEngine::anyAuto() const {
  return std::any_of(store_.autopilotOn.begin(), store_.autopilotOn.end(), [](const auto& e) { return e.second; });
}

// Keeps at most one timer pending: autopilotTicking_ blocks a second schedule, and it is cleared
// inside the callback before tick() so the trailing scheduleAutopilot() can arm the next pass. The
// chain stops once no Auto switch is on or no timer hook exists. The weak alive_ handle turns a
// callback that outlives the engine into a no-op.
void AutomationEngine::scheduleAutopilot() {
  if (autopilotTicking_ || !windows_.after || !anyAuto()) return;
  autopilotTicking_ = true;
  std::weak_ptr<bool> alive = alive_;
  windows_.after(kAutopilotTickMs, [this, alive] {
    if (!alive.lock()) return;
    autopilotTicking_ = false;
    tick();
    scheduleAutopilot();
  });
}

// The switch is keyed by the lowercased character name, not by session. Two windows on the same
// character therefore share one Auto state, and a window with no character is never Auto.
bool AutomationEngine::isAuto(const std::string& sessionId) const {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  const std::optional<Character> c = s ? characterOf(*s) : std::nullopt;
  if (!c) return false;
  const auto it = store_.autopilotOn.find(lower(c->name));
  return it != store_.autopilotOn.end() && it->second;
}

// Switching on stores true under the trimmed, lowercased name, so " Bob " becomes "bob". Switching
// off erases the entry rather than storing false. The store is saved on every call and its result
// is ignored. The return value reports whether the state flipped.
bool AutomationEngine::setAuto(const std::string& character, bool on) {
  const std::string key = lower(scan::trim(character));
  if (key.empty()) return false;
  const auto it = store_.autopilotOn.find(key);
  const bool was = it != store_.autopilotOn.end() && it->second;
  if (on) {
    store_.autopilotOn[key] = true;
  } else if (it != store_.autopilotOn.end()) {
    store_.autopilotOn.erase(it);
  }
  (void)saveAutomationStore(storage_, store_);
  scheduleAutopilot();
  return was != on;
}

// Gathers names from three sources: open windows whose own profile matches, characters assigned to
// the profile, and, for everyone, every name already in the switch map. Saving and rescheduling
// happen only when at least one name actually went from off or absent to on.
bool AutomationEngine::armAutopilot(const std::string& profileId) {
  const bool everyone = profileId == kEveryoneId;
  std::set<std::string> names;
  for (const std::string& id : windows_.order ? windows_.order() : std::vector<std::string>{}) {
    const std::shared_ptr<session::GameSession> s = sessionById(id);
    const std::optional<Character> c = s ? characterOf(*s) : std::nullopt;
    if (!c) continue;
    const Profile* own = ownProfile(store_, c->name, c->className);
    if (everyone || (own && own->id == profileId)) names.insert(lower(c->name));
  }
  for (const auto& [name, profile] : store_.assigned) {
    if (everyone || profile == profileId) names.insert(name);
  }
  if (everyone) {
    for (const auto& [name, on] : store_.autopilotOn) names.insert(name);
  }
  bool changed = false;
  for (const std::string& name : names) {
    // operator[] inserts a false entry for a missing name, which the next lines turn on; that
    // insertion is what makes a new name count as changed.
    auto& on = store_.autopilotOn[name];
    changed = changed || !on;
    on = true;
  }
  if (changed) {
    (void)saveAutomationStore(storage_, store_);
    scheduleAutopilot();
  }
  return changed;
}

// Example: generation 3, character "Bob" and active profiles p1 then p2 give "3|bob|p1|p2".
// Without a character the identity is just "3", so a reconnect changes it.
std::string AutomationEngine::pilotIdentity(const session::GameSession& s) const {
  std::string identity = std::to_string(s.generation());
  if (const std::optional<Character> c = characterOf(s)) {
    identity += "|" + lower(c->name);
    for (const Profile* profile : activeProfiles(store_, c->name, c->className)) identity += "|" + profile->id;
  }
  return identity;
}

// Creates the Pilot on first use. Bumping groupVersion only when a group was set is what
// invalidates the validity checks of runs started under that group.
AutomationEngine::Pilot& AutomationEngine::pilotOf(const session::GameSession& s) {
  Pilot& p = pilots_[s.id()];
  std::string identity = pilotIdentity(s);
  if (identity != p.identity) {
    // A new connection, character or set of profiles starts with ungrouped rules only.
    if (!p.group.empty()) ++p.groupVersion;
    p.group.clear();
    p.identity = std::move(identity);
  }
  return p;
}

// Read-only view that neither creates a Pilot nor resets it. A stale identity reads as ungrouped
// here, matching what pilotOf would do next.
std::string AutomationEngine::autopilotGroup(const std::string& sessionId) const {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  const auto it = pilots_.find(sessionId);
  if (!s || it == pilots_.end() || it->second.identity != pilotIdentity(*s)) return {};
  return it->second.group;
}

std::vector<std::string> AutomationEngine::autopilotGroups(const std::string& sessionId) const {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  return s ? autopilot::groupsOf(profilesOf(*s)) : std::vector<std::string>{};
}

// Empty text only reports the current selection and the available groups. "off" selects ungrouped
// rules. Any other text must match a group case-insensitively and is stored in the group's own
// spelling. Offline sessions or sessions without a character are ignored silently.
void AutomationEngine::changeAutopilotGroup(const std::string& sessionId, const std::string& text) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  if (!s || !connected(*s)) return;
  const std::optional<Character> c = characterOf(*s);
  if (!c) return;
  const auto banner = [this](const std::string& message) {
    if (windows_.banner) windows_.banner(message);
  };
  Pilot& pilot = pilotOf(*s);
  const std::vector<std::string> groups = autopilot::groupsOf(profilesOf(*s));
  const auto selection = [&] {
    return pilot.group.empty() ? c->name + ": ungrouped rules only." : c->name + ": Autopilot group " + pilot.group + ".";
  };
  const std::string wanted(scan::trim(text));
  if (wanted.empty()) {
    banner(selection() + (groups.empty() ? std::string() : " Groups: " + joined(groups) + "."));
    return;
  }
  std::string chosen;
  if (!scan::equalsIgnoringCase(wanted, "off")) {
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const std::string& g) { return scan::equalsIgnoringCase(g, wanted); });
    if (found == groups.end()) {
      banner("No Autopilot group \u201c" + wanted + "\u201d for " + c->name + "." +
             (groups.empty() ? std::string() : " Choose from " + joined(groups) + "."));
      return;
    }
    chosen = *found;
  }
  // The case-insensitive comparison means choosing the same group in a different case neither
  // bumps the version nor cuts a running rule short.
  if (!scan::equalsIgnoringCase(chosen, pilot.group)) {
    pilot.group = chosen;
    ++pilot.groupVersion;  // stops what is left of a running rule
  }
  banner(selection() + (isAuto(sessionId) ? std::string() : std::string(" Auto is off.")));
  if (windows_.autopilotChanged) windows_.autopilotChanged();
}

// `character` must already be lowercased. Only another connected window on the same name but a
// different game value counts, so two windows of one game on one character do not hold each other.
bool AutomationEngine::duplicated(const session::GameSession& s, const std::string& character) const {
  if (!windows_.game || !windows_.order) return false;
  const std::string game = windows_.game(s.id());
  for (const std::string& id : windows_.order()) {
    if (id == s.id()) continue;
    const std::shared_ptr<session::GameSession> other = sessionById(id);
    if (!other || !connected(*other)) continue;
    const std::optional<Character> c = characterOf(*other);
    if (c && lower(c->name) == character && windows_.game(id) != game) return true;
  }
  return false;
}

// Walks the windows in their display order and fires at most one rule per window per pass. `now`
// ends as the clock of the last session seen, which the idle warning below reuses.
void AutomationEngine::tick() {
  bool heldForDuplicates = false;
  bool fighting = false;
  const std::vector<std::string> ids = windows_.order ? windows_.order() : std::vector<std::string>{};
  double now = 0;
  for (const std::string& id : ids) {
    const std::shared_ptr<session::GameSession> s = sessionById(id);
    if (!s) continue;
    now = s->now();
    const std::optional<Character> c = characterOf(*s);
    if (!c || !connected(*s) || !isAuto(id)) continue;
    Pilot& pilot = pilotOf(*s);
    const std::string name = lower(c->name);
    // Clearing nextCheck here and when there is no target lets a rule be chosen on the very first
    // pass after the hold or the fight ends.
    if (duplicated(*s, name)) {
      pilot.nextCheck.reset();
      heldForDuplicates = true;
      continue;
    }
    const session::Snapshot data = s->data();
    if (!data) continue;
    const autopilot::GameState state = autopilot::readState(*data);
    if (state.target < 0) {
      pilot.nextCheck.reset();
      continue;
    }
    fighting = true;
    const double idleMinutes = windows_.autopilotIdle ? windows_.autopilotIdle() : 0;
    // With no typing recorded yet, idle time counts from the first pass that saw a fight. With a
    // 5-minute setting, more than 300000 ms since that moment skips the window.
    if (idleSince_ == 0) idleSince_ = now;
    const double typed = lastTyping_ > 0 ? lastTyping_ : idleSince_;
    if (idleMinutes > 0 && now - typed > idleMinutes * 60000) continue;
    if (pilot.nextCheck && now < *pilot.nextCheck) continue;

    const std::vector<const Profile*> profiles = profilesOf(*s);
    const std::optional<autopilot::Choice> choice =
        autopilot::chooseRule(profiles, state, pilot.group, [this, s] { return envenomPossible(*s); });
    if (!choice) continue;
    // Example: a rule with every 3 at now 10000 is next considered at 13000. This delay is set
    // before firing, even if the run is later cut short.
    pilot.nextCheck = now + autopilot::everyOf(*choice->rule) * 1000;
    fireRule(*s, *choice->rule, choice->profile->id);
  }

  // The banner shows only on the pass where the hold begins, because duplicateWarning_ remembers
  // the previous pass.
  if (heldForDuplicates && !duplicateWarning_ && windows_.banner) windows_.banner(std::string(kAutopilotDuplicate));
  duplicateWarning_ = heldForDuplicates;

  // idleWarnedFor_ records the typing time the warning was raised for, so the warning appears once
  // per idle stretch and can return only after new typing.
  if (idleWarnedFor_ && *idleWarnedFor_ != lastTyping_) idleWarnedFor_.reset();  // typing clears the warning
  const double idleMinutes = windows_.autopilotIdle ? windows_.autopilotIdle() : 0;
  const double typed = lastTyping_ > 0 ? lastTyping_ : idleSince_;
  if (fighting && idleMinutes > 0 && now - typed > idleMinutes * 60000 && !idleWarnedFor_) {
    idleWarnedFor_ = lastTyping_;
    if (windows_.banner) windows_.banner(std::string(kAutopilotIdle));
  }
}

// An empty aimed command, when aimCommand rejects the rule for the current state, sends nothing
// and leaves nextCheck already advanced by the caller.
void AutomationEngine::fireRule(session::GameSession& s, const Json& rule, const std::string& profileId) {
  const session::Snapshot data = s.data();
  if (!data) return;
  const autopilot::GameState state = autopilot::readState(*data);
  const Json* when = findField(rule, "when");
  const std::string command = stringField(rule, "command");
  const std::string aimed = autopilot::aimCommand(command, state, when ? *when : Json::array());
  if (aimed.empty()) return;

  // The run stays valid while nothing it was chosen under has changed.
  const std::string sessionId = s.id();
  const std::uint64_t generation = s.generation();
  const std::optional<std::int64_t> room = roomOf(*data);
  const std::string character = lower(state.name);
  const std::uint64_t groupVersion = pilotOf(s).groupVersion;
  const std::string ruleId = stringField(rule, "id");
  const bool attacked = autopilot::usesTarget(command, "$attacked");
  Json conditions = when ? *when : Json::array();
  std::weak_ptr<bool> alive = alive_;
  // Checked before each queued piece is sent. Any change of connection generation, character, Auto
  // switch, duplicate hold, room, target presence or group version ends the run, as does removal
  // of the rule id from the profile it came from.
  const session::CommandQueue::Validity valid = [this, alive, sessionId, generation, room, character, groupVersion,
                                                 ruleId, profileId, attacked, command, aimed, conditions] {
    if (!alive.lock()) return false;
    const std::shared_ptr<session::GameSession> now = sessionById(sessionId);
    if (!now || !connected(*now) || now->generation() != generation) return false;
    const std::optional<Character> c = characterOf(*now);
    if (!c || lower(c->name) != character || !isAuto(sessionId) || duplicated(*now, character)) return false;
    const session::Snapshot data = now->data();
    if (!data || roomOf(*data) != room) return false;
    const autopilot::GameState state = autopilot::readState(*data);
    if (state.target < 0) return false;
    const auto pilot = pilots_.find(sessionId);
    if (pilot == pilots_.end() || pilot->second.groupVersion != groupVersion) return false;
    bool ruleKept = false;
    for (const Profile* p : profilesOf(*now)) {
      if (p->id != profileId || !p->autopilot.is_array()) continue;
      for (const Json& r : p->autopilot) ruleKept = ruleKept || stringField(r, "id") == ruleId;
    }
    if (!ruleKept) return false;
    // Only commands that use $attacked are re-aimed. If the re-aimed text differs from the text
    // first sent, the attacked target moved and the rest of the run is dropped.
    return !attacked || autopilot::aimCommand(command, state, conditions) == aimed;
  };
  // Envenom pieces bypass sendCapped and go through envenom(), which adds its own checks on top of
  // the run's validity.
  const auto send = [this, sessionId, valid](const std::string& piece) {
    if (autopilot::isEnvenom(piece)) {
      envenom(sessionId, valid);
    } else {
      sendCapped(sessionId, piece, std::string(kAutopilotNote), valid);
    }
  };
  runCommandList(splitCommandList(aimed), 0, send, valid);
}

// All conditions are required: the character can act, has thief data with canEnvenom, has exactly
// zero envenomCharges (a missing count fails), has at least 15 mv, and lists "envenom" among
// knownSkills, matched trimmed and case-insensitively.
bool AutomationEngine::envenomPossible(const session::GameSession& s) const {
  const session::Snapshot data = s.data();
  if (!data) return false;
  const autopilot::GameState state = autopilot::readState(*data);
  if (!state.canAct || !state.thief || !boolField(*state.thief, "canEnvenom")) return false;
  const auto charges = finiteNumberField(*state.thief, "envenomCharges");
  if (!charges || *charges != 0 || !state.mv || *state.mv < 15) return false;
  const Json* known = state.status ? findField(*state.status, "knownSkills") : nullptr;
  if (!known || !known->is_array()) return false;
  return std::any_of(known->begin(), known->end(), [](const Json& k) {
    return k.is_string() && scan::equalsIgnoringCase(scan::trim(k.get_ref<const std::string&>()), "envenom");
  });
}

void AutomationEngine::envenom(const std::string& sessionId, const session::CommandQueue::Validity& valid) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  // Any command already queued on the session makes this a no-op rather than a wait.
  if (!s || s->queuedCommands() || !envenomPossible(*s)) return;
  Pilot& pilot = pilotOf(*s);
  // At most one direct request is in flight per connection generation. A new generation lets a
  // fresh request through even if the old reply never came.
  if (pilot.envenomPending && pilot.envenomGeneration == s->generation()) return;
  const session::Snapshot data = s->data();
  const Json* status = data ? findField(*data, "status") : nullptr;
  const Json* thief = status ? findField(*status, "thief") : nullptr;
  if (s->directApi() && thief && boolField(*thief, "autoEnvenom")) {
    pilot.envenomPending = true;
    pilot.envenomGeneration = s->generation();
    std::weak_ptr<bool> alive = alive_;
    // The reply clears the pending flag whatever the outcome, so a failed request allows a retry
    // on the next attempt.
    s->request("Autopilot.Envenom", OrderedJson::object(), std::nullopt,
               [this, alive, sessionId](bool, const Json&, const std::string&) {
                 if (!alive.lock()) return;
                 if (auto it = pilots_.find(sessionId); it != pilots_.end()) it->second.envenomPending = false;
               });
    return;
  }
  // An empty validity callable counts as passing. envenomPossible is checked again at send time,
  // because charges or mv can change while the command waits in the queue.
  const auto stillValid = [this, sessionId, valid] {
    const std::shared_ptr<session::GameSession> now = sessionById(sessionId);
    return (!valid || valid()) && now && envenomPossible(*now);
  };
  sendCapped(sessionId, "envenom", std::string(kAutopilotNote), stillValid);
}

}  // namespace kestrel::automation
