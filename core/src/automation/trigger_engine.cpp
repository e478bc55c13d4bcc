// The trigger half of the automation engine: the events of attached sessions (lines,
// channel messages, state changes), firings with their steps and cancellation, the send
// rate limit, and key bindings.
#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/automation/alias_expander.h"
#include "kestrel/automation/automation_engine.h"
#include "kestrel/automation/trigger_rules.h"
#include "kestrel/session/game_state.h"
#include "text_scan.h"

namespace kestrel::automation {
namespace {

std::string lower(std::string_view text) { return scan::toLower(text); }

// A session counts as connected only when its state text is exactly "connected".
bool connected(const session::GameSession& s) { return s.state() == "connected"; }

const Json& whenOf(const Json& trigger) {
  // The shared empty object lets callers read fields of "when" without checking that it exists or
  // is an object.
  static const Json kNone = Json::object();
  const Json* when = findField(trigger, "when");
  return when && when->is_object() ? *when : kNone;
}

bool enabled(const Json& trigger) { return boolField(trigger, "enabled"); }

// A missing object or a missing or non-finite field gives the text of 0.
std::string numberValue(const Json* object, const char* field) {
  const auto n = object ? finiteNumberField(*object, field) : std::nullopt;
  return numberText(n ? *n : 0);
}

// name, hp, maxhp, mana, maxmana of the character (0 without vitals).
TokenValues characterValues(const Json& snapshot) {
  TokenValues values;
  const Json* status = findField(snapshot, "status");
  values["name"] = status ? stringField(*status, "name") : std::string();
  const Json* vitals = findField(snapshot, "vitals");
  for (const char* field : {"hp", "maxhp", "mana", "maxmana"}) values[field] = numberValue(vitals, field);
  return values;
}

// Only a separator of exactly one character is passed on as the stacking character; an empty or
// longer separator gives none.
std::optional<char> stackingOf(const session::GameSession& s) {
  const std::string& sep = s.separator();
  if (sep.size() != 1) return std::nullopt;
  return sep[0];
}

// The game's own media settings mean it plays the low-health and buff-fade alerts itself.
bool gamePlaysAlert(const Json& snapshot, const Json& trigger, const std::string& sound) {
  if (!findField(snapshot, "mediaSettings")) return false;
  const std::string id = stringField(trigger, "id");
  const Json& when = whenOf(trigger);
  // Only the untouched stock settings match; an edited threshold, buff or sound makes the engine
  // play the alert itself.
  if (id == "stock-low-health") {
    return stringField(when, "kind") == "health-below" && finiteNumberField(when, "percent") == 30.0 &&
           sound == "urgent";
  }
  if (id == "stock-fade-alert") {
    return stringField(when, "kind") == "buff-fades" && stringField(when, "buff") == "*watched*" && sound == "ding";
  }
  return false;
}

}  // namespace

// ---- attaching and events ----

session::Remover AutomationEngine::attach(session::GameSession& s) {
  const std::string id = s.id();
  // Both callbacks capture the id and not the session, so later work looks the session up again.
  s.setExpander([this, id](const std::string& command) { return expand(id, command); });
  s.setQueuedClientCommand([this, id](const std::string& command, const session::CommandQueue::Validity& valid) {
    return handleClientCommand(id, command, valid);
  });
  session::GameSession* session = &s;
  Watch& w = watches_[id];
  // Reattaching an id starts from a fresh watch, dropping the old battle, effect and health state.
  w = Watch{};
  w.removers.push_back(s.onLines([this, session](const std::vector<text::Line>& batch) { onLines(*session, batch); }));
  w.removers.push_back(s.onChannel([this, session](const Json& message) { onChannel(*session, message); }));
  w.removers.push_back(s.onData([this, session] { onState(*session); }));
  // The remover may outlive the engine; once alive_ is gone the lock fails and the remover does
  // nothing.
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, id] {
    if (!alive.lock()) return;
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    // Unhooks the line, channel and data listeners added above before the watch is erased.
    for (auto& remove : it->second.removers) remove();
    watches_.erase(it);
    loginValues_.erase(id);
  };
}

// Lists the object triggers of the session's profiles in profile order, skipping triggers whose
// group is paused in their profile.
std::vector<AutomationEngine::TriggerRef> AutomationEngine::triggersOf(const session::GameSession& s) const {
  std::vector<TriggerRef> out;
  for (const Profile* p : profilesOf(s)) {
    if (!p->triggers.is_array()) continue;
    for (const Json& t : p->triggers) {
      if (!t.is_object()) continue;
      const std::string group = groupOf(t);
      if (!group.empty() && isGroupPaused(*p, GroupKind::Triggers, group)) continue;
      out.push_back(TriggerRef{&t, p});
    }
  }
  return out;
}

// "master" matches only the master window's session, and "name:X" matches the character's name
// without regard to ASCII case. Any other scope, including "all" or an empty one, is in scope.
bool AutomationEngine::inScope(const Json& trigger, const session::GameSession& s) const {
  const std::string scope = stringField(trigger, "scope");
  if (scope == "master") {
    const std::optional<std::string> master = windows_.master ? windows_.master() : std::nullopt;
    return master && *master == s.id();
  }
  if (scope.starts_with("name:")) {
    const std::optional<Character> c = characterOf(s);
    return c && scan::equalsIgnoringCase(c->name, std::string_view(scope).substr(5));
  }
  return true;
}

std::shared_ptr<const AutomationEngine::TextTriggerSet> AutomationEngine::textTriggersOf(
    const session::GameSession& s) {
  Watch& w = watches_[s.id()];
  const std::optional<Character> c = characterOf(s);
  const std::optional<std::string> master = windows_.master ? windows_.master() : std::nullopt;
  // The cache key is the character name, a line break, the class, plus "\nmaster" on the master
  // session, so a change of character, class or master forces a rebuild.
  std::string key = c ? c->name + '\n' + c->className : std::string();
  key += master && *master == s.id() ? "\nmaster" : "";
  // The cached set is reused only while the store version and the key are both unchanged.
  if (w.textTriggers && w.textTriggersStore == storeVersion_ && w.textTriggersKey == key) return w.textTriggers;
  auto set = std::make_shared<TextTriggerSet>();
  set->byMatcher.resize(matchers_.size());
  for (const TriggerRef& ref : triggersOf(s)) {
    if (!enabled(*ref.trigger) || stringField(whenOf(*ref.trigger), "kind") != "text" || !inScope(*ref.trigger, s)) continue;
    const std::size_t matcher = matchers_.indexOf(ref.profile->id, stringField(*ref.trigger, "id"));
    if (matcher == TriggerMatchers::kNone) continue;
    // A position is an index into set->triggers, so sorting positions later gives back the
    // triggers' own order.
    const auto position = static_cast<std::uint32_t>(set->triggers.size());
    set->triggers.push_back(TextTrigger{ref.trigger, ref.profile, matcher});
    (matchers_.triedOnEveryLine(matcher) ? set->everyLine : set->byMatcher[matcher]).push_back(position);
  }
  w.textTriggers = std::move(set);
  w.textTriggersStore = storeVersion_;
  w.textTriggersKey = std::move(key);
  return w.textTriggers;
}

void AutomationEngine::onLines(session::GameSession& s, const std::vector<text::Line>& batch) {
  if (batch.empty() || !connected(s) || !s.loggedIn()) return;
  // Held here: a step may replace the session's set.
  const std::shared_ptr<const TextTriggerSet> triggers = textTriggersOf(s);
  if (triggers->triggers.empty()) return;
  // Lines added while these run (echoes of sent commands) are appended after this batch.
  const std::uint64_t first = s.lineEnd() - batch.size();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const text::Line& line = batch[i];
    // Empty lines, echoes and lines already handled as channel messages are not matched.
    if (line.text.empty() || line.tag == "echo" || shownAsChannel(s, line.text)) continue;
    tryTextTriggers(s, *triggers, line.text, first + i);
  }
}

// onChannel already ran the text triggers on a channel message and recorded its text. The same
// text arriving as a game line within kChannelLineMs is consumed once here, so the triggers do not
// fire twice.
bool AutomationEngine::shownAsChannel(const session::GameSession& s, std::string_view text) {
  auto w = watches_.find(s.id());
  if (w == watches_.end() || w->second.channelLines.empty()) return false;
  auto& pending = w->second.channelLines;
  // With channels in the game text the lines are what the triggers read.
  if (s.channelsInMud()) {
    pending.clear();
    return false;
  }
  const double now = s.now();
  while (!pending.empty() && now - pending.front().second > kChannelLineMs) pending.pop_front();
  const std::string_view trimmed = scan::trim(text);
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    // Each recorded text hides exactly one line; the same text twice needs two entries.
    if (it->first == trimmed) {
      pending.erase(it);
      return true;
    }
  }
  return false;
}

void AutomationEngine::tryTextTriggers(session::GameSession& s, const TextTriggerSet& triggers, std::string_view text,
                                       std::optional<std::uint64_t> line) {
  // The candidates of the line in the triggers' order: those whose matcher's literal the
  // line holds, and those tried on every line.
  matchers_.findCandidates(text, candidates_);
  // Reuses member buffers across lines to avoid allocating for each line.
  positions_.assign(triggers.everyLine.begin(), triggers.everyLine.end());
  for (const std::uint32_t matcher : candidates_.marked()) {
    const auto& at = triggers.byMatcher[matcher];
    positions_.insert(positions_.end(), at.begin(), at.end());
  }
  if (positions_.empty()) return;
  // Buckets are appended in matcher order, so sorting restores the triggers' order before
  // matching.
  std::sort(positions_.begin(), positions_.end());
  // Every match first: a step may send a command whose echo comes back through here.
  std::vector<std::pair<TriggerRef, std::vector<std::string>>> matched;
  for (const std::uint32_t position : positions_) {
    const TextTrigger& t = triggers.triggers[position];
    // Captures are copied out because captures_ is overwritten by the next match.
    if (matchers_.match(t.matcher, text, captures_)) matched.emplace_back(TriggerRef{t.trigger, t.profile}, captures_);
  }
  // Steps run only after every match is collected.
  for (auto& [ref, captures] : matched) run(ref, s, std::move(captures), {}, line);
}

void AutomationEngine::onChannel(session::GameSession& s, const Json& message) {
  if (!connected(s) || !s.loggedIn()) return;
  const std::string text(scan::trim(withoutTerminalSequences(stringField(message, "line"))));
  // Taken before the text triggers run, since their steps can change the session's set.
  const std::vector<TriggerRef> triggers = triggersOf(s);
  // Only when channels are not part of the game text; the text is recorded so onLines can skip the
  // same line when it comes.
  if (!text.empty() && !s.channelsInMud()) {
    const std::shared_ptr<const TextTriggerSet> textTriggers = textTriggersOf(s);
    if (!textTriggers->triggers.empty()) {
      tryTextTriggers(s, *textTriggers, text, std::nullopt);
      auto& pending = watches_[s.id()].channelLines;
      pending.emplace_back(text, s.now());
      // Keeps at most kMaxChannelLines recorded texts, dropping the oldest.
      if (pending.size() > kMaxChannelLines) pending.pop_front();
    }
  }
  // Tell triggers fire only for tells from someone else.
  if (stringField(message, "channel") != "tell" || boolField(message, "self")) return;
  const std::string talker = stringField(message, "talker");
  for (const TriggerRef& ref : triggers) {
    if (!enabled(*ref.trigger) || stringField(whenOf(*ref.trigger), "kind") != "tell" || !inScope(*ref.trigger, s)) continue;
    // Slot 0 holds the whole line, slot 1 the talker and slot 2 the message; the remaining slots
    // stay empty.
    std::vector<std::string> captures(kCaptureSlots + 1);
    captures[0] = stringField(message, "line");
    captures[1] = talker;
    captures[2] = stringField(message, "text");
    run(ref, s, std::move(captures), TokenValues{{"talker", talker}}, std::nullopt);
  }
}

// A new battle version makes firingValid reject firings bound to the earlier battle.
void AutomationEngine::raiseBattleVersion(Watch& w) {
  ++w.battleVersion;
  // Queued commands of runs bound to the battle are no longer valid.
  if (!windows_.order) return;
  // Each session in window order is asked to check its queued command against the new state.
  for (const std::string& id : windows_.order()) {
    if (auto other = sessionById(id)) other->resumeIfCommandInvalid();
  }
}

void AutomationEngine::onState(session::GameSession& s) {
  auto found = watches_.find(s.id());
  if (found == watches_.end()) return;
  Watch& w = found->second;
  const session::Snapshot data = s.data();
  const Json& snapshot = data ? *data : Json::object();
  const bool isConnected = connected(s);
  const std::optional<Character> c = characterOf(s);
  const std::string character = c ? lower(c->name) : std::string();

  // a. Battle: the game's combat flag, or a targeted mob when the game reports none.
  const Json* mobs = findField(snapshot, "mobs");
  const Json* target = mobs ? session::currentTarget(*mobs) : nullptr;
  const std::string targetName = target ? stringField(*target, "name") : std::string();
  const Json* combat = findField(snapshot, "combatActive");
  // A boolean combatActive wins; without one, having a current target counts as being in battle.
  const bool inBattle = combat && combat->is_boolean() ? combat->get<bool>() : target != nullptr;
  const Json* room = findField(snapshot, "room");
  const Json* roomNum = room ? findField(*room, "num") : nullptr;
  const std::optional<std::int64_t> roomNumber = roomNum ? session::safeInteger(*roomNum) : std::nullopt;
  const bool leftBattle = w.inBattle && !inBattle;
  const bool lostTarget = !w.target.empty() && targetName.empty();
  // Only counts once a previous room is known; going from a known room to no room number also
  // counts.
  const bool movedRoom = w.room && roomNumber != w.room;
  const bool reconnected = w.generation != s.generation();
  const bool otherCharacter = w.character != character;
  const bool disconnected = w.connected && !isConnected;
  w.inBattle = inBattle;
  w.target = targetName;
  w.room = roomNumber;
  w.generation = s.generation();
  w.connected = isConnected;
  if (leftBattle || lostTarget || movedRoom || reconnected || otherCharacter || disconnected) raiseBattleVersion(w);
  // Clearing the baselines keeps the next snapshot from reporting the old character's buffs as
  // fades or its health as a crossing.
  if (otherCharacter || reconnected) {
    w.effects.reset();
    w.health.reset();
  }
  w.character = character;

  // b. Without a connected character nothing more is followed.
  if (!isConnected || !c) {
    loginValues_.erase(s.id());
    w.effects.reset();
    w.health.reset();
    return;
  }

  // c. Buff fades.
  std::set<std::string> effects;
  if (const Json* affects = findField(snapshot, "affects"); affects && affects->is_array()) {
    for (const Json& a : *affects) {
      const std::string name = session::affectNameKey(stringField(a, "name"));
      if (!name.empty()) effects.insert(name);
    }
  }
  // On the first snapshot there is no baseline, so nothing is reported as faded; the current set
  // just becomes the baseline.
  if (w.effects) {
    std::vector<std::string> faded;
    for (const std::string& name : *w.effects) {
      if (!effects.count(name)) faded.push_back(name);
    }
    if (!faded.empty()) {
      std::set<std::string> watched;
      if (windows_.watchedBuffs) {
        for (const std::string& name : windows_.watchedBuffs()) watched.insert(session::affectNameKey(name));
      }
      const std::vector<TriggerRef> triggers = triggersOf(s);
      for (const std::string& name : faded) {
        for (const TriggerRef& ref : triggers) {
          const Json& when = whenOf(*ref.trigger);
          if (!enabled(*ref.trigger) || stringField(when, "kind") != "buff-fades" || !inScope(*ref.trigger, s)) continue;
          const std::string wanted = stringField(when, "buff");
          // The special values "*any*" and "*watched*" are passed on as they are; any other buff
          // name is normalised the same way as the current effect names.
          const std::string key = wanted == "*any*" || wanted == "*watched*" ? wanted : session::affectNameKey(wanted);
          if (!buffFadeFires(key, name, watched)) continue;
          std::vector<std::string> captures(kCaptureSlots + 1);
          // Slot 0 holds the faded buff's key, which is also the %buff token.
          captures[0] = name;
          run(ref, s, std::move(captures), TokenValues{{"buff", name}}, std::nullopt);
        }
      }
    }
  }
  w.effects = std::move(effects);

  // d. Health crossing below a threshold, on the way down only.
  const Json* vitals = findField(snapshot, "vitals");
  const auto hp = vitals ? finiteNumberField(*vitals, "hp") : std::nullopt;
  const auto maxhp = vitals ? finiteNumberField(*vitals, "maxhp") : std::nullopt;
  // A zero or negative maxhp is skipped, which avoids a division by zero; for example, hp 25 of
  // maxhp 80 gives 31.25.
  if (hp && maxhp && *maxhp > 0) {
    const double percent = 100.0 * *hp / *maxhp;
    const std::optional<double> previous = w.health;
    for (const TriggerRef& ref : triggersOf(s)) {
      const Json& when = whenOf(*ref.trigger);
      if (!enabled(*ref.trigger) || stringField(when, "kind") != "health-below" || !inScope(*ref.trigger, s)) continue;
      const auto threshold = finiteNumberField(when, "percent");
      if (!threshold || !healthCrossedBelow(previous, percent, *threshold)) continue;
      std::vector<std::string> captures(kCaptureSlots + 1);
      // The percent token is rounded first, so 31.25 is written from 31.
      run(ref, s, std::move(captures), TokenValues{{"percent", numberText(std::round(percent))}}, std::nullopt);
    }
    // A step above may have ended the session's watch (a removed window).
    if (auto again = watches_.find(s.id()); again != watches_.end()) again->second.health = percent;
  }
}

// ---- firings ----

void AutomationEngine::run(const TriggerRef& ref, session::GameSession& s, std::vector<std::string> captures,
                           TokenValues extras, std::optional<std::uint64_t> line) {
  // The firing copies the trigger JSON, so later store edits do not change a firing that is
  // already running.
  if (!connected(s) || !s.loggedIn()) return;
  auto f = std::make_shared<Firing>();
  f->trigger = *ref.trigger;
  f->profileId = ref.profile->id;
  f->sessionId = s.id();
  f->captures = std::move(captures);
  f->line = line;
  f->epoch = s.generation();
  const Watch& w = watches_[s.id()];
  // A firing is tied to the battle only when the trigger asks for it and a battle is on right now;
  // otherwise it runs unbound.
  if (boolField(f->trigger, "stopWhenBattleEnds") && w.inBattle) {
    f->battleBound = true;
    f->battleVersion = w.battleVersion;
  }
  if (const std::string group = groupOf(f->trigger); !group.empty()) {
    f->group = std::make_pair(f->profileId, group);
    // Records the group's current pause count, reading 0 when there is none; pausing the group
    // later raises it and firingValid then fails.
    f->pauseVersion = pauseVersions_[*f->group];
  }
  const session::Snapshot data = s.data();
  f->values = characterValues(data ? *data : Json::object());
  // Extras such as talker, buff or percent override the character values of the same name.
  for (auto& [name, value] : extras) f->values[name] = std::move(value);

  const VariableReader reader = [this, id = f->sessionId](std::string_view name) { return readVariable(id, name); };
  const TextRewrite tokens = [&f](std::string_view text) { return substituteTriggerTokens(text, f->captures, f->values); };
  const Json* conditions = findField(f->trigger, "conditions");
  // When the trigger's conditions do not hold, no step runs.
  if (conditions && !conditionsHold(*conditions, reader, tokens)) return;
  runSteps(std::move(f));
}

// A firing stays valid while its group has not been paused again and, if it is bound to a battle,
// while the same connection is still in that same battle.
bool AutomationEngine::firingValid(const Firing& f) const {
  if (f.group) {
    const auto it = pauseVersions_.find(*f.group);
    if ((it == pauseVersions_.end() ? 0 : it->second) != f.pauseVersion) return false;
  }
  if (!f.battleBound) return true;
  const std::shared_ptr<session::GameSession> s = sessionById(f.sessionId);
  const auto w = watches_.find(f.sessionId);
  return s && w != watches_.end() && s->generation() == f.epoch && w->second.inBattle &&
         w->second.battleVersion == f.battleVersion;
}

void AutomationEngine::runSteps(std::shared_ptr<Firing> f) {
  const Json* steps = findField(f->trigger, "actions");
  if (!steps || !steps->is_array()) return;
  // The step index lives in the firing, so a resumed firing continues after its wait step.
  while (f->step < steps->size()) {
    const std::shared_ptr<session::GameSession> s = sessionById(f->sessionId);
    // Rechecked before every step, because earlier steps or a wait can change the session.
    if (!s || !connected(*s) || s->generation() != f->epoch || !firingValid(*f)) return;
    const Json& step = (*steps)[f->step++];
    if (stringField(step, "type") == "wait") {
      // Without a timer, a wait step is skipped and the next steps run at once.
      if (!windows_.after) continue;
      std::weak_ptr<bool> alive = alive_;
      // The closure holds the firing alive during the wait; alive_ stops it from running after the
      // engine is gone.
      windows_.after(waitStepMs(step), [this, alive, f] {
        if (alive.lock()) runSteps(f);
      });
      return;
    }
    runStep(f, *s, step);
  }
}

void AutomationEngine::runStep(const std::shared_ptr<Firing>& firing, session::GameSession& s, const Json& step) {
  Firing& f = *firing;
  const std::string type = stringField(step, "type");
  const VariableReader reader = [this, id = f.sessionId](std::string_view name) { return readVariable(id, name); };
  // Trigger tokens are substituted first and variables second. With safeFor set, each variable
  // value is passed through makeSafe with the given stacking character; with std::nullopt, values
  // are inserted raw.
  const auto expanded = [&](const std::string& field, std::optional<std::optional<char>> safeFor) {
    const std::string tokens = substituteTriggerTokens(stringField(step, field.c_str()), f.captures, f.values);
    if (!safeFor) return substituteVariables(tokens, reader);
    const std::optional<char> stacking = *safeFor;
    return substituteVariables(tokens, [&](std::string_view name) -> std::optional<std::string> {
      auto value = reader(name);
      if (!value) return value;
      return makeSafe(*value, stacking);
    });
  };
  // Checked by the send path when the command goes out, so a paused group or an ended battle drops
  // commands that are still queued.
  const auto validity = [this, alive = std::weak_ptr<bool>(alive_), firing] {
    return alive.lock() && firingValid(*firing);
  };

  if (type == "send") {
    const std::string actor = actorSession(stringField(step, "as"), f.sessionId);
    const std::shared_ptr<session::GameSession> target = actor.empty() ? nullptr : sessionById(actor);
    if (!target) return;
    // Made safe for the stacking character of the session that sends, which may differ from the
    // trigger's session.
    const std::optional<std::string> command = expanded("command", stackingOf(*target));
    if (command && !command->empty()) sendCapped(actor, *command, triggerNote(f.trigger), validity);
  } else if (type == "gsay") {
    const std::optional<std::string> text = expanded("text", stackingOf(s));
    if (text && !text->empty()) sendCapped(f.sessionId, "gsay " + *text, triggerNote(f.trigger), validity);
  } else if (type == "set-variable") {
    const std::string actor = actorSession(stringField(step, "as"), f.sessionId);
    const std::shared_ptr<session::GameSession> target = actor.empty() ? nullptr : sessionById(actor);
    if (!target || !connected(*target) || !target->loggedIn()) return;
    const std::optional<std::string> value = expanded("value", std::nullopt);
    const std::string name(scan::trim(stringField(step, "name")));
    // Variable names are stored in lower case.
    if (value && isVariableName(name)) setSessionVariable(actor, lower(name), *value);
  } else if (type == "sound") {
    const std::string sound = stringField(step, "sound");
    const session::Snapshot data = s.data();
    if (data && gamePlaysAlert(*data, f.trigger, sound)) return;
    // Without a volume callback the volume is 100; a volume of 0 plays nothing.
    const double volume = windows_.alertVolume ? windows_.alertVolume() : 100;
    if (windows_.alertTone && volume > 0) windows_.alertTone(sound, volume);
  } else if (type == "banner") {
    const std::optional<std::string> text = expanded("text", std::nullopt);
    if (text && windows_.banner) windows_.banner(*text);
  } else if (type == "highlight") {
    // Only line firings have a line number; channel, tell and state firings cannot highlight.
    if (f.line) s.setHighlight(*f.line, stringField(step, "color"));
  } else if (type == "lua" || type == "script") {
    // The captures without the unused slots at the end; values as the tokens have them.
    std::vector<std::string> matches = f.captures;
    while (matches.size() > 1 && matches.back().empty()) matches.pop_back();
    Json values = Json::object();
    for (const auto& [key, value] : f.values) values[key] = value;
    if (type == "lua") {
      const std::string name(scan::trim(stringField(f.trigger, "name")));
      // An unnamed trigger is reported to the script as "trigger".
      runLua(f.sessionId, stringField(step, "code"), name.empty() ? std::string("trigger") : name, std::move(matches),
             std::string(), std::move(values), validity);
      return;
    }
    const std::string name(scan::trim(stringField(step, "name")));
    if (name.empty()) return;
    const std::optional<std::string> args = expanded("args", std::nullopt);
    if (args) runNamedScript(f.sessionId, name, *args, std::move(matches), std::move(values), validity);
  }
}

// "self" returns the source session. "master" takes the master window's session, and "class:X" or
// "name:X" takes the first session in window order on the same game whose character matches
// without regard to ASCII case. Anything else, or no match, falls back to the focused session,
// then the master, then the first session with a character.
std::string AutomationEngine::actorSession(const std::string& actor, const std::string& from) const {
  const std::shared_ptr<session::GameSession> origin = sessionById(from);
  if (!origin) return {};
  if (actor == "self") return from;
  const std::string game = windows_.game ? windows_.game(from) : std::string();
  // Without a game callback every session counts as being on the same game.
  const auto sameGame = [&](const std::string& id) { return !windows_.game || windows_.game(id) == game; };
  const std::vector<std::string> order = windows_.order ? windows_.order() : std::vector<std::string>{};
  const auto loggedInOnGame = [&](const std::function<bool(const Character&)>& wanted) -> std::string {
    for (const std::string& id : order) {
      const std::shared_ptr<session::GameSession> s = sessionById(id);
      if (!s || !sameGame(id)) continue;
      const std::optional<Character> c = characterOf(*s);
      if (c && wanted(*c)) return id;
    }
    return {};
  };
  const auto focusedOrFallback = [&]() -> std::string {
    if (auto focused = windows_.focused ? windows_.focused() : std::nullopt) return *focused;
    if (auto master = windows_.master ? windows_.master() : std::nullopt) return *master;
    return loggedInOnGame([](const Character&) { return true; });
  };
  std::string found;
  if (actor == "master") {
    if (auto master = windows_.master ? windows_.master() : std::nullopt) found = *master;
  } else if (actor.starts_with("class:") || actor.starts_with("name:")) {
    const bool byClass = actor.starts_with("class:");
    const std::string_view wanted = std::string_view(actor).substr(byClass ? 6 : 5);
    found = loggedInOnGame([&](const Character& c) { return scan::equalsIgnoringCase(byClass ? c.className : c.name, wanted); });
  }
  if (found.empty()) found = focusedOrFallback();
  // A fallback on another game yields an empty id, so nothing is sent.
  if (found.empty() || !sessionById(found) || !sameGame(found)) return {};
  return found;
}

// Limits each session to kRateLimit sends within a sliding kRateWindowMs; sends over the limit are
// dropped, not queued.
void AutomationEngine::sendCapped(const std::string& sessionId, const std::string& command,
                                  std::optional<std::string> note, session::CommandQueue::Validity valid) {
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  if (!s || !connected(*s) || !s->loggedIn()) return;
  const double now = s->now();
  std::deque<double>& sends = watches_[sessionId].sends;
  while (!sends.empty() && sends.front() <= now - kRateWindowMs) sends.pop_front();
  if (sends.size() >= kRateLimit) {
    // lastRateWarning_ is shared by all sessions, so the banner appears at most once per
    // kRateWarningMs in total.
    if (now - lastRateWarning_ > kRateWarningMs) {
      lastRateWarning_ = now;
      if (windows_.banner) windows_.banner(std::string(kSendingTooFast));
    }
    return;
  }
  sends.push_back(now);
  sendAs(sessionId, command, std::move(note), std::move(valid));
}

// Only groups that are newly paused get a new count: groups already paused in the old store, or in
// profiles with no pause data, keep their count and their running firings.
void AutomationEngine::raisePauseVersions(const AutomationStore& before, const AutomationStore& after) {
  for (const Profile& p : after.profiles) {
    if (!p.pausedGroups) continue;
    const Profile* old = nullptr;
    for (const Profile& q : before.profiles) {
      // With duplicate profile ids, the last one in the old store is the one compared.
      if (q.id == p.id) old = &q;
    }
    for (const std::string& group : p.pausedGroups->triggers) {
      if (!old || !isGroupPaused(*old, GroupKind::Triggers, group)) ++pauseVersions_[{p.id, group}];
    }
  }
}

// ---- key bindings ----

void AutomationEngine::runCommandList(std::vector<std::string> commands, std::size_t from,
                                      std::function<void(const std::string&)> send, std::function<bool()> valid) {
  // The validity check runs before each command, so a reconnect stops the rest of the list.
  for (std::size_t i = from; i < commands.size(); ++i) {
    if (!valid()) return;
    if (const std::optional<int> pause = parseWait(scan::trim(commands[i]))) {
      // Without a timer, a wait entry is skipped.
      if (!windows_.after) continue;
      std::weak_ptr<bool> alive = alive_;
      windows_.after(*pause, [this, alive, commands = std::move(commands), i, send = std::move(send),
                              valid = std::move(valid)]() mutable {
        // Resumes at the entry after the wait, with the list moved into the closure.
        if (alive.lock()) runCommandList(std::move(commands), i + 1, std::move(send), std::move(valid));
      });
      return;
    }
    send(commands[i]);
  }
}

// Uses the first binding whose combo equals the key name exactly. The binding's actor is resolved
// from the focused session or, failing that, from the master.
bool AutomationEngine::key(const std::string& keyName) {
  if (keyName.empty() || !store_.keys.is_array()) return false;
  const Json* binding = nullptr;
  for (const Json& k : store_.keys) {
    if (stringField(k, "combo") == keyName) {
      binding = &k;
      break;
    }
  }
  if (!binding) return false;
  const std::string command = stringField(*binding, "command");
  if (scan::trim(command).empty()) return false;
  std::optional<std::string> asking = windows_.focused ? windows_.focused() : std::nullopt;
  if (!asking && windows_.master) asking = windows_.master();
  if (!asking || !sessionById(*asking)) return false;
  const std::string actor = actorSession(stringField(*binding, "actor"), *asking);
  const std::shared_ptr<session::GameSession> target = actor.empty() ? nullptr : sessionById(actor);
  if (!target) return false;
  sendCommands(actor, splitCommandList(command));
  // Sending a key binding also counts as the user typing.
  lastTyping_ = target->now();
  return true;
}

void AutomationEngine::sendCommands(const std::string& sessionId, std::vector<std::string> commands) {
  const std::shared_ptr<session::GameSession> target = sessionById(sessionId);
  if (!target) return;
  const std::uint64_t epoch = target->generation();
  std::weak_ptr<session::GameSession> weak = target;
  // The list is tied to the target's generation at the time of the call and does not keep the
  // session alive.
  const auto valid = [weak, epoch] {
    const auto s = weak.lock();
    return s && connected(*s) && s->loggedIn() && s->generation() == epoch;
  };
  const auto send = [weak](const std::string& command) {
    if (const auto s = weak.lock()) s->send(command);
  };
  runCommandList(std::move(commands), 0, send, valid);
}

// Returns whether any autopilot was on. All entries are cleared, the store is saved and the banner
// is shown even when nothing changed.
bool AutomationEngine::autopilotOff() {
  bool changed = false;
  for (const auto& [name, on] : store_.autopilotOn) changed = changed || on;
  store_.autopilotOn.clear();
  (void)saveAutomationStore(storage_, store_);
  if (windows_.banner) windows_.banner(std::string(kAutopilotOff));
  return changed;
}

std::vector<std::string> AutomationEngine::recentLines(const std::string& sessionId) const {
  constexpr std::size_t kWanted = 60;
  constexpr std::size_t kLooked = 2000;  // how far back to look for them
  std::vector<std::string> out;
  const std::shared_ptr<session::GameSession> s = sessionById(sessionId);
  if (!s) return out;
  std::set<std::string> seen;
  const text::Scrollback& lines = s->lines();
  // Never looks at lines already dropped; for example lineEnd 5000 with none dropped stops at
  // 3000, while lineEnd 1500 with 200 dropped stops at 200.
  const std::uint64_t stop = lines.lineEnd() > lines.dropped() + kLooked ? lines.lineEnd() - kLooked : lines.dropped();
  for (std::uint64_t n = lines.lineEnd(); n > stop && out.size() < kWanted;) {
    --n;
    const text::Line line = lines.lineAt(n);
    if (line.tag == "echo") continue;
    std::string text(scan::trim(line.text));
    // Collected newest first, keeping only the first copy of each trimmed text and skipping lines
    // that are a lone markup tag.
    if (text.empty() || isLoneMarkupTag(text) || !seen.insert(text).second) continue;
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace kestrel::automation
