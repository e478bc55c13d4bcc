/*
 * Decides what the autopilot does next from a game snapshot. readState turns the snapshot JSON
 * into a GameState holding vitals, class blocks, effects, mobs with the target and enemy count,
 * and the allies here sorted from most to least hurt. It also records the tank and the most hurt
 * member under attack. Each condition names a kind in kKinds, which gives its Kind, whether its
 * value is text, an editor label and a summary sentence, and holds evaluates that kind against the
 * state. chooseRule walks the profiles with the character's own first and returns the first
 * enabled rule whose group, conditions and targets fit. aimCommand then fills the target words of
 * that rule's command.
 */
#include "kestrel/automation/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "kestrel/automation/alias_expander.h"
#include "kestrel/automation/variables.h"
#include "kestrel/session/game_state.h"
#include "text_scan.h"

namespace kestrel::automation::autopilot {
namespace {

using scan::equalsIgnoringCase;

std::string lower(std::string_view text) { return scan::toLower(text); }
std::string trimmedLower(std::string_view text) { return scan::toLower(scan::trim(text)); }

bool containsIgnoringCase(std::string_view text, std::string_view part) {
  // An empty part is contained in anything.
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (equalsIgnoringCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

std::optional<double> number(const Json* object, std::string_view field) {
  // A null object or a missing, non-numeric or non-finite field gives nothing.
  return object ? finiteNumberField(*object, field) : std::nullopt;
}

const Json* objectField(const Json* object, std::string_view field) {
  const Json* v = object ? findField(*object, field) : nullptr;
  return v && v->is_object() ? v : nullptr;
}

const Json* listField(const Json* object, std::string_view field) {
  const Json* v = object ? findField(*object, field) : nullptr;
  return v && v->is_array() ? v : nullptr;
}

// A name listed (as text) in a list, ignoring case and surrounding spaces.
bool listed(const Json* list, std::string_view wanted) {
  if (!list) return false;
  for (const Json& item : *list) {
    // Only string items count, trimmed. wanted is compared as given, so callers pass trimmed text.
    if (item.is_string() && equalsIgnoringCase(scan::trim(item.get_ref<const std::string&>()), wanted)) return true;
  }
  return false;
}

// A number from a map by lower-case key.
std::optional<double> mapNumber(const Json* map, const std::string& key) {
  // The key is used as given. Text kinds pass the condition's trimmed lower-case value, so map
  // keys are expected in lower case.
  if (!map || !map->is_object()) return std::nullopt;
  return finiteNumberField(*map, key);
}

// A zero or negative maximum reads as full: percent(5, 0) is 100, while percent(30, 120) is 25.
double percent(double value, double maximum) { return maximum > 0 ? value * 100.0 / maximum : 100.0; }

// One entry per condition kind. kKinds gives each its name in saved rules.
enum class Kind {
  ManaAtLeast, ManaCountBelow, HealthAtLeast, HealthCountBelow, MovementAtLeast, MovementCountBelow,
  MovementAbove, MovementBelow, ResourcePercentAtLeast, ResourcePercentBelow, AbilityManaCost, AbilityKnown,
  AbilityReady, WeaponCanEnvenom, IAmTank, ManaAbove, ManaBelow, HealthAbove, HealthBelow, ShadowAtLeast,
  ShadowCountBelow, ShadowAbove, ShadowBelow, SongPlaying, SongNotPlaying, TargetAbove, TargetBelow,
  EnemiesAtLeast, EnemiesAtMost, EnemyLevelAtLeast, TargetNamed, AllyBelow, TankAbove, TankBelow, AllyAttacked,
  MissingAffect, HasAffect, DisciplineIs, ResourceAtLeast, ResourceBelow, Ready, CompanionIs, CompanionBelow,
  LevelAtLeast, LevelBelow, LevelAtMost, WeaveIs, TargetMissingEffect, MageKnown, MageReady, MageManaCost,
  MageSchoolIs, TargetMissingMageEffect,
};

// text marks kinds whose value is text rather than a number. label is shown in the editor, and
// sentence feeds summaryOf.
struct KindInfo {
  std::string_view name;
  Kind kind;
  bool text;
  std::string_view label;
  std::string_view sentence;  // "<v>" stands for the value
};

// clang-format off
constexpr std::array<KindInfo, 53> kKinds = {{
    {"mana-atleast", Kind::ManaAtLeast, false, "my mana is at least (points)", "I have at least <v> mana"},
    {"mana-count-below", Kind::ManaCountBelow, false, "my mana is below (points)", "I have fewer than <v> mana"},
    {"health-atleast", Kind::HealthAtLeast, false, "my health is at least (points)", "I have at least <v> health"},
    {"health-count-below", Kind::HealthCountBelow, false, "my health is below (points)", "I have fewer than <v> health"},
    {"movement-atleast", Kind::MovementAtLeast, false, "my movement is at least (points)", "I have at least <v> movement"},
    {"movement-count-below", Kind::MovementCountBelow, false, "my movement is below (points)", "I have fewer than <v> movement"},
    {"movement-above", Kind::MovementAbove, false, "my movement is above (%)", "my movement is above <v>%"},
    {"movement-below", Kind::MovementBelow, false, "my movement is below (%)", "my movement is below <v>%"},
    {"resource-percent-atleast", Kind::ResourcePercentAtLeast, false, "monk/druid: my resource at least (%)", "my class resource is at least <v>%"},
    {"resource-percent-below", Kind::ResourcePercentBelow, false, "monk/druid: my resource below (%)", "my class resource is below <v>%"},
    {"ability-mana-cost", Kind::AbilityManaCost, true, "I have enough mana for this ability", "I have enough mana for <v>"},
    {"ability-known", Kind::AbilityKnown, true, "I know this ability", "I know <v>"},
    {"ability-ready", Kind::AbilityReady, true, "this ability cooldown is ready", "<v> is ready"},
    {"weapon-can-envenom", Kind::WeaponCanEnvenom, false, "Thief: I wield a weapon I can envenom", "I have a weapon I can envenom"},
    {"i-am-tank", Kind::IAmTank, false, "I am the designated group tank", "I am the designated group tank"},
    {"mana-above", Kind::ManaAbove, false, "my mana is above (%)", "my mana is above <v>%"},
    {"mana-below", Kind::ManaBelow, false, "my mana is below (%)", "my mana is below <v>%"},
    {"health-above", Kind::HealthAbove, false, "my health is above (%)", "my health is above <v>%"},
    {"health-below", Kind::HealthBelow, false, "my health is below (%)", "my health is below <v>%"},
    {"shadow-atleast", Kind::ShadowAtLeast, false, "I have at least (Shadow Points)", "I have at least <v> Shadow Points"},
    {"shadow-count-below", Kind::ShadowCountBelow, false, "I have fewer than (Shadow Points)", "I have fewer than <v> Shadow Points"},
    {"shadow-above", Kind::ShadowAbove, false, "Shadow Points above % (legacy)", "my shadow points are above <v>%"},
    {"shadow-below", Kind::ShadowBelow, false, "Shadow Points below % (legacy)", "my shadow points are below <v>%"},
    {"song-playing", Kind::SongPlaying, true, "I am playing this song", "I am playing <v>"},
    {"song-not-playing", Kind::SongNotPlaying, true, "I know this song and am not playing it", "I can play <v> and am not playing it"},
    {"target-above", Kind::TargetAbove, false, "my target's health is above (%)", "my target is above <v>% health"},
    {"target-below", Kind::TargetBelow, false, "my target's health is below (%)", "my target is below <v>% health"},
    {"enemies-atleast", Kind::EnemiesAtLeast, false, "enemies fighting us: at least", "<v> or more enemies are fighting us"},
    {"enemies-atmost", Kind::EnemiesAtMost, false, "enemies fighting us: at most", "<v> or fewer enemies are fighting us"},
    {"enemy-level-atleast", Kind::EnemyLevelAtLeast, false, "enemies: an engaged mob's level is at least", "an enemy level is at least <v>"},
    {"target-named", Kind::TargetNamed, true, "my target's name contains", "my target's name contains \"<v>\""},
    {"ally-below", Kind::AllyBelow, false, "someone in my group here is below (%)", "someone in my group here is below <v>% health"},
    {"tank-above", Kind::TankAbove, false, "our tank's health is above (%)", "our tank is above <v>% health"},
    {"tank-below", Kind::TankBelow, false, "our tank's health is below (%)", "our tank is below <v>% health"},
    {"ally-attacked", Kind::AllyAttacked, false, "enemies attacking someone else in my group: at least", "<v> or more enemies are attacking someone else in my group"},
    {"missing-affect", Kind::MissingAffect, true, "my effect is absent (e.g. Phantom Clone)", "I am missing \"<v>\""},
    {"has-affect", Kind::HasAffect, true, "my effect is present (e.g. Phantom Clone)", "I have \"<v>\""},
    {"discipline-is", Kind::DisciplineIs, true, "Mo, D, W: my discipline, form or stance is", "my discipline, form or stance is <v>"},
    {"resource-atleast", Kind::ResourceAtLeast, false, "Mo, D: my resource at least", "my class resource (Resolve, Storm, Rage...) is at least <v>"},
    {"resource-below", Kind::ResourceBelow, false, "monk/druid: my resource below", "my class resource (Resolve, Storm, Rage...) is below <v>"},
    {"ready", Kind::Ready, true, "monk/druid: this technique is ready", "<v> is ready"},
    {"companion-is", Kind::CompanionIs, true, "druid: my spirit companion is", "my spirit companion is <v>"},
    {"companion-below", Kind::CompanionBelow, false, "druid: my companion's health is below (%)", "my spirit companion is below <v>% health"},
    {"level-atleast", Kind::LevelAtLeast, false, "my level is at least", "my level is at least <v>"},
    {"level-below", Kind::LevelBelow, false, "my level is below", "my level is below <v>"},
    {"level-atmost", Kind::LevelAtMost, false, "my level is at most", "my level is at most <v>"},
    {"weave-is", Kind::WeaveIs, true, "Mo: my next attack bonus is", "Tempest: my next <v> is primed"},
    {"target-missing-effect", Kind::TargetMissingEffect, true, "my target is missing my effect", "my target is missing my <v>"},
    {"mage-known", Kind::MageKnown, true, "Mage: I know this ability", "I know <v>"},
    {"mage-ready", Kind::MageReady, true, "Mage: cooldown is ready", "<v> is ready"},
    {"mage-mana-cost", Kind::MageManaCost, true, "Mage: I can afford this ability", "I can afford <v>"},
    {"mage-school-is", Kind::MageSchoolIs, true, "Mage: my attunement is", "my Mage attunement is <v>"},
    {"target-missing-mage-effect", Kind::TargetMissingMageEffect, true, "Mage: my target is missing my effect", "my target is missing my <v> effect"},
}};
// clang-format on

const KindInfo* kindInfo(std::string_view name) {
  // Names match exactly, case included, so "Mana-Above" is unknown.
  for (const KindInfo& k : kKinds) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

// The value of a condition: a finite number for the numeric kinds, trimmed lower-case
// text for the text kinds.
struct Value {
  // Absent when the value is missing, not a number or not finite.
  std::optional<double> n;
  std::string text;
};

Value valueOf(const Json& condition, bool text) {
  Value v;
  const Json* value = findField(condition, "value");
  // A text kind reads only strings and a numeric kind only numbers. A value of the wrong type
  // leaves the Value empty.
  if (!value) return v;
  if (text) {
    if (value->is_string()) v.text = trimmedLower(value->get_ref<const std::string&>());
  } else if (value->is_number()) {
    const double d = value->get<double>();
    if (std::isfinite(d)) v.n = d;
  }
  return v;
}

// A mob's mark of a school, placed by the character.
bool ownMark(const Mob* mob, std::string_view school) {
  if (!mob || !mob->mageEffects) return false;
  for (const Json& e : *mob->mageEffects) {
    // Only effects marked mine count, so another mage's mark of the same school does not.
    if (boolField(e, "mine") && equalsIgnoringCase(scan::trim(stringField(e, "school")), school)) return true;
  }
  return false;
}

// The mage's spells: `known`, or `spells` as some engines name the list.
const Json* mageSpells(const Json* mage) {
  const Json* known = listField(mage, "known");
  // known wins when both lists exist.
  return known ? known : listField(mage, "spells");
}

bool knowsSpell(const GameState& s, std::string_view spell) {
  return listed(mageSpells(s.mage), spell) || listed(listField(s.status, "knownSkills"), spell);
}

// Numeric kinds compare with x and text kinds with the trimmed lower-case t. The valueless kinds
// get x = 0 and ignore it.
bool holds(const KindInfo& info, const Value& v, const GameState& s) {
  // Both helpers fail when the state lacks the reading, so a missing number never satisfies a
  // condition.
  const auto atLeast = [](const std::optional<double>& a, double b) { return a && *a >= b; };
  const auto below = [](const std::optional<double>& a, double b) { return a && *a < b; };
  const auto pct = [](const std::optional<double>& a, const std::optional<double>& max) -> std::optional<double> {
    if (!a || !max) return std::nullopt;
    return percent(*a, *max);
  };
  const bool ninja = s.className == "ninja";
  const Mob* target = s.targetMob();
  const double x = v.n.value_or(0);
  const std::string& t = v.text;
  switch (info.kind) {
    case Kind::ManaAtLeast: return atLeast(s.mana, x);
    case Kind::ManaCountBelow: return below(s.mana, x);
    case Kind::HealthAtLeast: return atLeast(s.hp, x);
    case Kind::HealthCountBelow: return below(s.hp, x);
    case Kind::MovementAtLeast: return atLeast(s.mv, x);
    case Kind::MovementCountBelow: return below(s.mv, x);
    // The movement percent kinds need a positive maximum. The mana and health percent kinds below
    // rely on percent, which reads a zero maximum as 100%.
    case Kind::MovementAbove: return s.mv && s.maxmv && *s.maxmv > 0 && percent(*s.mv, *s.maxmv) > x;
    case Kind::MovementBelow: return s.mv && s.maxmv && *s.maxmv > 0 && percent(*s.mv, *s.maxmv) < x;
    case Kind::ResourcePercentAtLeast:
    case Kind::ResourcePercentBelow: {
      const auto value = number(s.monk, "value");
      const auto max = number(s.monk, "max");
      // The monk block's value and max give the percent, e.g. 30 of 60 is 50%. A missing block or
      // a maximum of zero fails both kinds.
      if (!value || !max || *max <= 0) return false;
      const double p = percent(*value, *max);
      return info.kind == Kind::ResourcePercentAtLeast ? p >= x : p < x;
    }
    case Kind::AbilityManaCost: {
      // The cost comes from status.abilityCosts under the ability's name, must be zero or more,
      // and mana must cover it.
      const auto cost = s.status ? mapNumber(findField(*s.status, "abilityCosts"), t) : std::nullopt;
      return cost && *cost >= 0 && s.mana && *s.mana >= *cost;
    }
    case Kind::AbilityKnown: return listed(listField(s.status, "knownSkills"), t);
    case Kind::AbilityReady: {
      // Ready only when the cooldown entry exists and is exactly 0. A missing entry is not ready.
      const auto cd = s.status ? mapNumber(findField(*s.status, "abilityCooldowns"), t) : std::nullopt;
      return cd && *cd == 0;
    }
    case Kind::WeaponCanEnvenom: return s.thief && boolField(*s.thief, "canEnvenom");
    case Kind::IAmTank: return s.iAmTank;
    case Kind::ManaAbove: return s.mana && s.maxmana && percent(*s.mana, *s.maxmana) > x;
    case Kind::ManaBelow: return s.mana && s.maxmana && percent(*s.mana, *s.maxmana) < x;
    case Kind::HealthAbove: return s.hp && s.maxhp && percent(*s.hp, *s.maxhp) > x;
    case Kind::HealthBelow: return s.hp && s.maxhp && percent(*s.hp, *s.maxhp) < x;
    // For ninjas the mana readings carry Shadow Points. For every other class the shadow kinds
    // never hold.
    case Kind::ShadowAtLeast: return ninja && atLeast(s.mana, x);
    case Kind::ShadowCountBelow: return ninja && below(s.mana, x);
    case Kind::ShadowAbove: return ninja && s.mana && s.maxmana && percent(*s.mana, *s.maxmana) > x;
    case Kind::ShadowBelow: return ninja && s.mana && s.maxmana && percent(*s.mana, *s.maxmana) < x;
    case Kind::SongPlaying:
    case Kind::SongNotPlaying: {
      const Json* songs = listField(s.status, "bardSongs");
      if (!songs) return false;
      // The first song with the name decides. A song that is not listed fails both kinds, so
      // song-not-playing needs the song to be known.
      for (const Json& song : *songs) {
        if (!song.is_object() || !equalsIgnoringCase(scan::trim(stringField(song, "name")), t)) continue;
        const bool active = boolField(song, "active");
        return info.kind == Kind::SongPlaying ? active : !active;
      }
      return false;
    }
    case Kind::TargetAbove: return target && target->healthPercent > x;
    case Kind::TargetBelow: return target && target->healthPercent < x;
    // s.enemies counts mobs that fight the group or are targeted.
    case Kind::EnemiesAtLeast: return s.enemies >= x;
    case Kind::EnemiesAtMost: return s.enemies <= x;
    case Kind::EnemyLevelAtLeast:
      return std::any_of(s.mobs.begin(), s.mobs.end(), [&](const Mob& m) {
        // Only engaged mobs that are controlled (hostile, non-player, not a pet or companion) and
        // have a known level count.
        return (m.vsGroup || m.isTarget) && m.controlled && m.level && *m.level >= x;
      });
    case Kind::TargetNamed: return !t.empty() && target && containsIgnoringCase(target->name, t);
    case Kind::AllyBelow:
      // Any ally here counts, the character included.
      return std::any_of(s.allies.begin(), s.allies.end(), [&](const Ally& a) { return a.percent() < x; });
    // s.tank indexes the sorted allies and is negative when there is no tank.
    case Kind::TankAbove: return s.tank >= 0 && s.allies[static_cast<std::size_t>(s.tank)].percent() > x;
    case Kind::TankBelow: return s.tank >= 0 && s.allies[static_cast<std::size_t>(s.tank)].percent() < x;
    case Kind::AllyAttacked: {
      int count = 0;
      for (const Mob& m : s.mobs) {
        // Only controlled mobs with a fighting name count. That lower-cased name is matched
        // against each other ally's lower-cased name.
        if (!m.controlled || m.fighting.empty()) continue;
        const bool onAlly = std::any_of(s.allies.begin(), s.allies.end(),
                                        [&](const Ally& a) { return !a.self && lower(a.name) == m.fighting; });
        if (onAlly) ++count;
      }
      // At least one attacker is always needed: values 0 and 1 both need one, and 3 needs three.
      return count >= std::max(1.0, x);
    }
    case Kind::MissingAffect:
    case Kind::HasAffect: {
      // Both sides go through affectNameKey, the form readState stores. A name with no key fails
      // both kinds.
      const std::string key = session::affectNameKey(t);
      if (key.empty()) return false;
      const bool present = std::find(s.effects.begin(), s.effects.end(), key) != s.effects.end();
      return info.kind == Kind::HasAffect ? present : !present;
    }
    case Kind::DisciplineIs: {
      if (t.empty()) return false;
      const Json* discipline = s.monk ? findField(*s.monk, "discipline") : nullptr;
      // The monk discipline is tried first, then the general stance, both compared trimmed and
      // lower-case.
      if (discipline && discipline->is_string() && trimmedLower(discipline->get_ref<const std::string&>()) == t) return true;
      const Json* stance = s.status ? findField(*s.status, "stance") : nullptr;
      return stance && stance->is_string() && trimmedLower(stance->get_ref<const std::string&>()) == t;
    }
    case Kind::ResourceAtLeast: return atLeast(number(s.monk, "value"), x);
    case Kind::ResourceBelow: return below(number(s.monk, "value"), x);
    case Kind::Ready: {
      // Monk cooldowns are ready only at exactly 0.
      const auto cd = s.monk ? mapNumber(findField(*s.monk, "cooldowns"), t) : std::nullopt;
      return cd && *cd == 0;
    }
    case Kind::CompanionIs: {
      const Json* companion = s.monk ? findField(*s.monk, "companion") : nullptr;
      if (!companion) return false;
      const bool exists = companion->is_object();
      // "gone" holds when the companion field exists but is not an object. Any other non-empty
      // text holds whenever a companion object exists, whatever its name. A missing field fails
      // every value.
      return t == "gone" ? !exists : exists && !t.empty();
    }
    case Kind::CompanionBelow: {
      const Json* companion = objectField(s.monk, "companion");
      // Compares the companion object's hp field itself with the value.
      return below(number(companion, "hp"), x);
    }
    case Kind::LevelAtLeast: return atLeast(s.level, x);
    case Kind::LevelBelow: return below(s.level, x);
    // LevelBelow is strict, while LevelAtMost also holds at an equal level.
    case Kind::LevelAtMost: return s.level && *s.level <= x;
    case Kind::WeaveIs:
      // Only the discipline spelled exactly "Tempest" has a weave. The weave name compares trimmed
      // and lower-case.
      return !t.empty() && s.monk && stringField(*s.monk, "discipline") == "Tempest" &&
             trimmedLower(stringField(*s.monk, "weave")) == t;
    // Holds only when the target reports a my_effects list and that list lacks the effect.
    case Kind::TargetMissingEffect: return !t.empty() && target && target->myEffects && !listed(target->myEffects, t);
    case Kind::MageKnown: return s.mage && !t.empty() && listed(mageSpells(s.mage), t);
    case Kind::MageReady: {
      const auto cd = s.mage ? mapNumber(findField(*s.mage, "cooldowns"), t) : std::nullopt;
      return cd && *cd == 0;
    }
    case Kind::MageManaCost: {
      const auto cost = s.mage ? mapNumber(findField(*s.mage, "costs"), t) : std::nullopt;
      // Mage costs come from the mage block, and mana must cover them.
      return cost && s.mana && *s.mana >= *cost;
    }
    // s.attunement may be the profile's chosen school, swapped in by chooseRule through mageView.
    case Kind::MageSchoolIs: return s.mage && !t.empty() && s.attunement == t;
    // Needs a target that reports mage effects and lacks the character's own mark of that school.
    case Kind::TargetMissingMageEffect: return !t.empty() && target && target->mageEffects && !ownMark(target, t);
  }
  return false;
}

// The kinds aimCommand may use to pick the ally behind $matched.
bool isHealthCheck(std::string_view kind) {
  return kind == "health-above" || kind == "health-below" || kind == "health-atleast" ||
         kind == "health-count-below" || kind == "tank-above" || kind == "tank-below" || kind == "ally-below";
}

bool isWordChar(char c) { return scan::isWordChar(c); }

// Replaces every whole-word `word` ("$name"), ignoring case.
std::string replaceWord(std::string_view text, std::string_view word, std::string_view value) {
  // Only the right edge is checked for a word boundary, so "$weakest" leaves "$weakestOther" alone
  // while "x$tank" is still replaced. Inserted text is not scanned again.
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + word.size() <= text.size() && equalsIgnoringCase(text.substr(i, word.size()), word) &&
        (i + word.size() == text.size() || !isWordChar(text[i + word.size()]))) {
      out += value;
      i += word.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string numberWords(double d) { return numberText(d); }

}  // namespace

// An ally with no maximum reads as full health.
double Ally::percent() const { return autopilot::percent(hp, maxhp); }

double GameState::healthPercent() const {
  // Unknown vitals read as full, so pauseBelow cannot pause without them.
  if (!hp || !maxhp) return 100;
  return percent(*hp, *maxhp);
}

GameState readState(const Json& snapshot) {
  GameState s;
  const Json* status = objectField(&snapshot, "status");
  const Json* vitals = objectField(&snapshot, "vitals");
  s.status = status;
  if (status) {
    s.name = stringField(*status, "name");
    s.className = trimmedLower(stringField(*status, "class"));
    s.level = finiteNumberField(*status, "level");
    s.monk = objectField(status, "monk");
    s.mage = objectField(status, "mage");
    s.thief = objectField(status, "thief");
    // canAct changes only when actionReady is a boolean, and otherwise keeps GameState's default.
    if (const Json* ready = findField(*status, "actionReady"); ready && ready->is_boolean()) s.canAct = ready->get<bool>();
    if (s.mage) {
      s.attunement = trimmedLower(stringField(*s.mage, "attunement"));
      const auto rounds = finiteNumberField(*s.mage, "channelRounds");
      // A positive channelRounds means channelling, during which chooseRule picks nothing.
      s.channelling = rounds && *rounds > 0;
    }
  }
  if (vitals) {
    s.hp = finiteNumberField(*vitals, "hp");
    s.maxhp = finiteNumberField(*vitals, "maxhp");
    s.mana = finiteNumberField(*vitals, "mana");
    s.maxmana = finiteNumberField(*vitals, "maxmana");
    s.mv = finiteNumberField(*vitals, "mv");
    s.maxmv = finiteNumberField(*vitals, "maxmv");
  }
  if (const Json* affects = listField(&snapshot, "affects")) {
    for (const Json& a : *affects) {
      std::string key = session::affectNameKey(stringField(a, "name"));
      if (!key.empty()) s.effects.push_back(std::move(key));
    }
  }
  if (const Json* mobs = listField(&snapshot, "mobs")) {
    s.mobs.reserve(mobs->size());
    for (const Json& o : *mobs) {
      if (!o.is_object()) continue;
      Mob m;
      m.name = stringField(o, "name");
      m.isTarget = boolField(o, "is_target");
      m.vsGroup = boolField(o, "vs_group");
      const bool grouped = boolField(o, "grouped");
      const bool friendlyPet = boolField(o, "friendly_pet");
      // Anything not grouped and not a friendly pet is hostile.
      m.hostile = !friendlyPet && !grouped;
      const Json* npc = findField(o, "npc");
      // Only an explicit npc: false marks a player, so a missing npc field counts as non-player.
      const bool player = npc && npc->is_boolean() && !npc->get<bool>();
      // controlled is the stricter set most mob checks use.
      m.controlled = m.hostile && !player && !boolField(o, "pet") && !boolField(o, "companion");
      // Trimmed and lower-cased for comparison with lower-cased ally names.
      m.fighting = trimmedLower(stringField(o, "fighting"));
      m.level = finiteNumberField(o, "level");
      // hp_pct wins. Otherwise band is read on a 0 to 6 scale, so band 3 gives 50 and band 4 gives
      // 67.
      if (auto p = finiteNumberField(o, "hp_pct")) {
        m.healthPercent = *p;
      } else if (auto band = finiteNumberField(o, "band")) {
        m.healthPercent = std::round(*band * 100.0 / 6.0);
      }
      m.shield = finiteNumberField(o, "shield");
      m.myEffects = listField(&o, "my_effects");
      m.mageEffects = listField(&o, "mage_effects");
      // The first targeted mob becomes the target, and later ones are ignored.
      if (m.isTarget && s.target < 0) s.target = static_cast<int>(s.mobs.size());
      if (m.vsGroup || m.isTarget) ++s.enemies;
      s.mobs.push_back(std::move(m));
    }
  }

  // The allies in the room: the group's members here, else the character alone.
  s.group = objectField(&snapshot, "group");
  // The character's lower-case name, used to find its own entry, the tank and the attacked member.
  const std::string self = lower(s.name);
  std::vector<const Json*> members;
  if (const Json* list = listField(s.group, "members")) {
    for (const Json& m : *list) {
      const auto maxhp = finiteNumberField(m, "maxhp");
      // Only members here with a positive maximum health take part.
      if (m.is_object() && boolField(m, "here") && maxhp && *maxhp > 0) members.push_back(&m);
    }
  }
  bool ownEntry = false;
  for (const Json* m : members) {
    Ally a;
    a.name = stringField(*m, "name");
    a.self = !self.empty() && lower(a.name) == self;
    // The character's own entry prefers its own vitals over the group's figures.
    if (a.self) {
      ownEntry = true;
      a.hp = s.hp.value_or(finiteNumberField(*m, "hp").value_or(0));
      a.maxhp = s.maxhp.value_or(finiteNumberField(*m, "maxhp").value_or(0));
    } else {
      a.hp = finiteNumberField(*m, "hp").value_or(0);
      a.maxhp = finiteNumberField(*m, "maxhp").value_or(0);
    }
    s.allies.push_back(std::move(a));
  }
  // With no members here the character alone is the ally, when its vitals are known.
  if (members.empty() && s.hp && s.maxhp) s.allies.push_back(Ally{s.name, *s.hp, *s.maxhp, true});
  (void)ownEntry;
  // Sorting is ascending by percent and stable, so allies.front() is the most hurt and ties keep
  // the group's order. s.tank and aimCommand rely on this order.
  std::stable_sort(s.allies.begin(), s.allies.end(), [](const Ally& a, const Ally& b) { return a.percent() < b.percent(); });

  const std::string tankName = s.group ? trimmedLower(stringField(*s.group, "tank")) : std::string();
  s.iAmTank = !tankName.empty() && tankName == self;
  for (std::size_t i = 0; i < s.allies.size(); ++i) {
    // When several allies carry the tank's name, the last one wins.
    if (!tankName.empty() && lower(s.allies[i].name) == tankName) s.tank = static_cast<int>(i);
  }
  // Without a named tank here, the character itself is the tank if it is among the allies.
  if (s.tank < 0) {
    for (std::size_t i = 0; i < s.allies.size(); ++i) {
      if (s.allies[i].self) s.tank = static_cast<int>(i);
    }
  }

  // The player under attack: the most hurt other member here that a hostile mob fights.
  if (const Json* list = listField(s.group, "members")) {
    const Json* best = nullptr;
    double bestPercent = 0;
    for (const Json& m : *list) {
      if (!m.is_object() || !boolField(m, "here") || boolField(m, "npc") || boolField(m, "pet")) continue;
      const std::string name = stringField(m, "name");
      const auto hp = finiteNumberField(m, "hp");
      const auto maxhp = finiteNumberField(m, "maxhp");
      // Nameless members, the character itself, and members at 0 health or with no maximum are
      // skipped.
      if (name.empty() || lower(name) == self || !hp || *hp <= 0 || !maxhp || *maxhp <= 0) continue;
      const std::string key = lower(name);
      const bool underAttack =
          std::any_of(s.mobs.begin(), s.mobs.end(), [&](const Mob& mob) { return mob.hostile && mob.fighting == key; });
      if (!underAttack) continue;
      const double p = percent(*hp, *maxhp);
      // The lowest percent wins, and a tie goes to the name that sorts first byte by byte. Two
      // members at 40% named "Ann" and "Bob" give "Ann".
      if (!best || p < bestPercent || (p == bestPercent && name < stringField(*best, "name"))) {
        best = &m;
        bestPercent = p;
      }
    }
    if (best) s.attacked = stringField(*best, "name");
  }
  return s;
}

bool isTextKind(std::string_view kind) {
  const KindInfo* info = kindInfo(kind);
  return info && info->text;
}

bool conditionHolds(const Json& condition, const GameState& state) {
  // Non-objects, a missing or non-string kind and unknown kinds never hold.
  if (!condition.is_object()) return false;
  const Json* kind = findField(condition, "kind");
  if (!kind || !kind->is_string()) return false;
  const KindInfo* info = kindInfo(kind->get_ref<const std::string&>());
  if (!info) return false;
  const Value v = valueOf(condition, info->text);
  // Only these two kinds need no value. Any other numeric kind without a finite number fails
  // rather than comparing with 0.
  const bool valueless = info->kind == Kind::WeaponCanEnvenom || info->kind == Kind::IAmTank;
  if (!info->text && !valueless && !v.n) return false;
  return holds(*info, v, state);
}

bool conditionsHold(const Json& conditions, const GameState& state) {
  // A missing or non-array list means no conditions, which always hold, and an empty array holds
  // too.
  if (!conditions.is_array()) return true;
  for (const Json& c : conditions) {
    if (!conditionHolds(c, state)) return false;
  }
  return true;
}

double everyOf(const Json& rule) {
  const Json* every = findField(rule, "every");
  double d = 0;
  if (every && every->is_number()) d = every->get<double>();
  // A missing, non-numeric, non-finite or non-positive interval falls back to kDefaultEvery. Any
  // other value is raised to at least kMinimumEvery.
  if (!std::isfinite(d) || d <= 0) return kDefaultEvery;
  return std::max(kMinimumEvery, d);
}

bool usable(const Json& rule) {
  if (!rule.is_object() || !boolField(rule, "enabled")) return false;
  if (scan::trim(stringField(rule, "command")).empty()) return false;
  const Json* every = findField(rule, "every");
  // Unlike everyOf, a usable rule needs an explicit interval of at least kMinimumEvery.
  if (!every || !every->is_number() || !std::isfinite(every->get<double>()) || every->get<double>() < kMinimumEvery) {
    return false;
  }
  const Json* when = findField(rule, "when");
  // A rule with no when is usable, while a when that is not an array is not.
  if (!when) return true;
  if (!when->is_array()) return false;
  for (const Json& c : *when) {
    const Json* kind = findField(c, "kind");
    const Json* value = findField(c, "value");
    if (!kind || !kind->is_string() || !value) return false;
    // Text kinds need non-blank strings. Every other kind, the unknown and valueless ones
    // included, needs a finite number of zero or more.
    if (isTextKind(kind->get_ref<const std::string&>())) {
      if (!value->is_string() || scan::trim(value->get_ref<const std::string&>()).empty()) return false;
    } else if (!value->is_number() || !std::isfinite(value->get<double>()) || value->get<double>() < 0) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> mageView(const Profile& profile, const GameState& state) {
  const bool listsMage = std::any_of(profile.classes.begin(), profile.classes.end(),
                                     [](const std::string& c) { return equalsIgnoringCase(c, "mage"); });
  // Only profiles marked as mage by a preference, the id "mage" or a "mage" class get a view, and
  // only when the state has a mage block.
  if (!(profile.magePreference || profile.id == "mage" || listsMage) || !state.mage) return std::nullopt;
  const std::string preference = profile.magePreference ? lower(*profile.magePreference) : std::string("auto");
  // A preference other than "auto" is used lower-cased as it stands.
  if (preference != "auto") return preference;
  // With "auto", the current attunement wins, then the first school in table order with a known
  // spell, then arcane.
  if (!state.attunement.empty()) return state.attunement;
  static const std::array<std::pair<std::string_view, std::array<std::string_view, 4>>, 4> kSchools = {{
      {"arcane", {"magic missile", "arcane pulse", "arcane nova", "disintegrate"}},
      {"ice", {"chill touch", "ice lance", "ice storm", "shatter"}},
      {"fire", {"fire bolt", "fireball", "fireblast", "engulf"}},
      {"lightning", {"lightning bolt", "lightning spear", "static field", "overload"}},
  }};
  for (const auto& [school, spells] : kSchools) {
    for (std::string_view spell : spells) {
      if (knowsSpell(state, spell)) return std::string(school);
    }
  }
  return std::string("arcane");
}

bool mageFilterPasses(const Profile& profile, const Json& rule, const GameState& state) {
  // Only the mage profile's rules with ids starting "mg-" are filtered, and every other rule
  // passes.
  if (profile.id != "mage" || !stringField(rule, "id").starts_with("mg-")) return true;
  const std::string command = lower(stringField(rule, "command"));
  const Mob* target = state.targetMob();
  const auto has = [&](std::string_view a, std::string_view b = {}) {
    return command.find(a) != std::string::npos || (!b.empty() && command.find(b) != std::string::npos);
  };
  // The first phrase found in the command decides. For example "cast fireball" needs the
  // character's own fire mark on the target, and "arcane breach" needs a target shield above 0.
  if (has("arcane breach")) return target && target->shield && *target->shield > 0;
  if (has("disintegrate", "arcane pulse")) return ownMark(target, "arcane");
  if (has("shatter", "ice lance")) return ownMark(target, "ice");
  if (has("engulf", "fireball")) return ownMark(target, "fire");
  if (has("overload", "lightning spear")) return ownMark(target, "lightning");
  return true;
}

bool usesTarget(std::string_view command, std::string_view word) {
  // word includes the '$'. A following word character means another word, so "$tanky" does not use
  // "$tank".
  for (std::size_t i = command.find('$'); i != std::string_view::npos; i = command.find('$', i + 1)) {
    if (i + word.size() <= command.size() && equalsIgnoringCase(command.substr(i, word.size()), word) &&
        (i + word.size() == command.size() || !isWordChar(command[i + word.size()]))) {
      return true;
    }
  }
  return false;
}

// Only the whole trimmed command "envenom", in any case, counts.
bool isEnvenom(std::string_view command) { return equalsIgnoringCase(scan::trim(command), "envenom"); }

// An empty result means the command cannot be aimed, and chooseRule then skips the rule.
std::string aimCommand(const std::string& command, const GameState& state, const Json& conditions) {
  if (command.find('$') == std::string::npos) return command;
  if (usesTarget(command, "$attacked") && !state.attacked) return {};
  std::string out = command;
  if (usesTarget(command, "$matched") || usesTarget(command, "$weakestOther")) {
    const Ally* matched = nullptr;
    if (conditions.is_array()) {
      for (const Json& c : conditions) {
        const std::string kind = stringField(c, "kind");
        // Only the first health-check condition picks the ally. The loop stops after it whether it
        // matched or not.
        if (!isHealthCheck(kind)) continue;
        // For ally-below, the first living ally under the value is the most hurt, since allies are
        // sorted.
        if (kind == "ally-below") {
          const auto v = finiteNumberField(c, "value");
          for (const Ally& a : state.allies) {
            if (v && a.alive() && a.percent() < *v) {
              matched = &a;
              break;
            }
          }
        } else if (kind.starts_with("tank-")) {
          if (state.tank >= 0) {
            const Ally& tank = state.allies[static_cast<std::size_t>(state.tank)];
            if (tank.alive() && conditionHolds(c, state)) matched = &tank;
          }
        } else {
          // Other health kinds can match only the character itself.
          for (const Ally& a : state.allies) {
            if (a.self && a.alive() && conditionHolds(c, state)) matched = &a;
          }
        }
        break;
      }
    }
    if (!matched) return {};
    const Ally* other = nullptr;
    for (const Ally& a : state.allies) {
      // The other is the most hurt living ally below 100% besides the matched one.
      if (&a != matched && a.alive() && a.percent() < 100) {
        other = &a;
        break;
      }
    }
    std::vector<std::string> kept;
    bool onlyWaits = true;
    // Pieces naming $weakestOther are dropped when there is no other, so "heal $matched;heal
    // $weakestOther" becomes "heal $matched". If only #wait pieces remain, the command is not
    // aimed.
    for (std::string& piece : splitCommandList(command)) {
      if (!other && usesTarget(piece, "$weakestOther")) continue;
      if (!parseWait(scan::trim(piece))) onlyWaits = false;
      kept.push_back(std::move(piece));
    }
    if (onlyWaits) return {};
    out.clear();
    // Rejoining with ';' also drops blank pieces and turns line breaks into ';'.
    for (const std::string& piece : kept) out += (out.empty() ? "" : ";") + piece;
    out = replaceWord(out, "$matched", matched->name);
    if (other) out = replaceWord(out, "$weakestOther", other->name);
  }
  // Without allies, $weakest and $tank fall back to the character's own name.
  const std::string weakest = state.allies.empty() ? state.name : state.allies.front().name;
  const std::string tank = state.tank >= 0 ? state.allies[static_cast<std::size_t>(state.tank)].name : state.name;
  out = replaceWord(out, "$weakest", weakest);
  out = replaceWord(out, "$tank", tank);
  if (state.attacked) out = replaceWord(out, "$attacked", *state.attacked);
  return out;
}

std::optional<Choice> chooseRule(const std::vector<const Profile*>& profiles, const GameState& state,
                                 std::string_view group, const std::function<bool()>& envenomReady) {
  if (state.target < 0 || !state.canAct || state.channelling) return std::nullopt;
  const double health = state.healthPercent();
  // Reversed, so the character's own profile is tried before Everyone's.
  for (auto it = profiles.rbegin(); it != profiles.rend(); ++it) {
    const Profile& profile = **it;
    // Profiles without rules neither choose nor pause.
    if (!profile.autopilot.is_array() || profile.autopilot.empty()) continue;
    // A pause stops the whole choice, not just this profile. At 30% health, a pauseBelow of 40
    // yields nothing.
    if (health < profile.pauseBelow) return std::nullopt;
    std::optional<GameState> viewed;
    // When the profile's mage view names another school, its rules see a copy of the state with
    // that attunement.
    if (auto attunement = mageView(profile, state); attunement && *attunement != state.attunement) {
      viewed = state;
      viewed->attunement = *attunement;
    }
    const GameState& s = viewed ? *viewed : state;
    for (const Json& rule : profile.autopilot) {
      if (!rule.is_object() || !boolField(rule, "enabled")) continue;
      const std::string ruleGroup = groupOf(rule);
      // Grouped rules run only in the current group, compared ignoring case, while ungrouped rules
      // run in every group.
      if (!ruleGroup.empty() && !equalsIgnoringCase(ruleGroup, group)) continue;
      const Json* command = findField(rule, "command");
      if (!command || !command->is_string() || scan::trim(command->get_ref<const std::string&>()).empty()) continue;
      const std::string& text = command->get_ref<const std::string&>();
      // Envenom rules need the readiness callback to exist and return true.
      if (isEnvenom(text) && !(envenomReady && envenomReady())) continue;
      if (usesTarget(text, "$attacked") && !s.attacked) continue;
      const Json* when = findField(rule, "when");
      if (when && !conditionsHold(*when, s)) continue;
      if (!mageFilterPasses(profile, rule, s)) continue;
      // Rules for $matched or $weakestOther are taken only if aimCommand can aim them.
      if ((usesTarget(text, "$matched") || usesTarget(text, "$weakestOther")) &&
          aimCommand(text, s, when ? *when : Json::array()).empty()) {
        continue;
      }
      // The Choice points into the profile, which must outlive it. The rule's interval is not
      // checked here.
      return Choice{&rule, &profile};
    }
  }
  return std::nullopt;
}

std::vector<std::string> groupsOf(const std::vector<const Profile*>& profiles) {
  // Keying by lower case makes groups unique ignoring case and sorts them by that key. The last
  // spelling seen is kept.
  std::map<std::string, std::string> byKey;
  for (const Profile* p : profiles) {
    if (!p->autopilot.is_array()) continue;
    for (const Json& rule : p->autopilot) {
      std::string g = groupOf(rule);
      // Blank groups and "off" are left out.
      if (g.empty() || equalsIgnoringCase(g, "off")) continue;
      byKey[lower(g)] = std::move(g);
    }
  }
  std::vector<std::string> out;
  for (auto& [key, name] : byKey) out.push_back(std::move(name));
  return out;
}

std::string labelOf(std::string_view kind) {
  const KindInfo* info = kindInfo(kind);
  return info ? std::string(info->label) : std::string();
}

std::string summaryOf(const Json& condition) {
  const KindInfo* info = kindInfo(stringField(condition, "kind"));
  if (!info) return {};
  std::string value;
  if (const Json* v = findField(condition, "value")) {
    // Text values are trimmed and numbers go through numberText. Any other value leaves the
    // placeholder empty.
    if (v->is_string()) value = std::string(scan::trim(v->get_ref<const std::string&>()));
    if (v->is_number()) value = numberWords(v->get<double>());
  }
  std::string sentence(info->sentence);
  if (const std::size_t at = sentence.find("<v>"); at != std::string::npos) sentence.replace(at, 3, value);
  return sentence;
}

std::string summaryOfRule(const Json& rule) {
  const Json* when = findField(rule, "when");
  std::string out;
  if (when && when->is_array()) {
    for (const Json& c : *when) {
      const std::string sentence = summaryOf(c);
      if (sentence.empty()) continue;
      out += (out.empty() ? "" : " and ") + sentence;
    }
  }
  // Sentences join with " and ". A rule with no known conditions reads "Always, while fighting.".
  return out.empty() ? "Always, while fighting." : "When " + out + ".";
}

Json kindsTable() {
  Json out = Json::array();
  for (const KindInfo& k : kKinds) out.push_back(Json{{"kind", k.name}, {"label", k.label}, {"text", k.text}});
  return out;
}

Json reportedChoices(const Json& snapshot) {
  const Json* status = objectField(&snapshot, "status");
  // Strings and objects with a string name count as names. Missing lists give empty arrays.
  const auto names = [](const Json* list) {
    Json out = Json::array();
    if (!list) return out;
    for (const Json& item : *list) {
      if (item.is_string()) out.push_back(item);
      if (item.is_object() && findField(item, "name") && findField(item, "name")->is_string()) out.push_back(item["name"]);
    }
    return out;
  };
  const auto keys = [](const Json* map) {
    Json out = Json::array();
    if (!map || !map->is_object()) return out;
    for (auto it = map->begin(); it != map->end(); ++it) out.push_back(it.key());
    return out;
  };
  return Json{{"songs", names(listField(status, "bardSongs"))},
              {"skills", names(listField(status, "knownSkills"))},
              {"cooldowns", keys(status ? findField(*status, "abilityCooldowns") : nullptr)},
              {"costs", keys(status ? findField(*status, "abilityCosts") : nullptr)},
              {"mageSpells", names(mageSpells(objectField(status, "mage")))}};
}

}  // namespace kestrel::automation::autopilot
