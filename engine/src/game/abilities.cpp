/*
 * Builds the table of class abilities once, from small helpers that fill in an Ability and then
 * refine it, and answers lookups over that table. makeTable lists each class's rows; all() keeps
 * the result in a function-local static, so find, known and isAbilityWord scan the same vector and
 * the pointers they return stay valid. The remaining functions map class names, disciplines,
 * resources and companion forms to display text.
 */
#include "game/abilities.h"

#include "text/text_util.h"

namespace kestrel::engine::game::abilities {
namespace {

constexpr auto kDamage = Effect::Damage;
constexpr auto kHeal = Effect::Heal;
constexpr auto kBuff = Effect::Buff;
constexpr auto kEnemy = Aim::Enemy;
constexpr auto kAlly = Aim::Ally;
constexpr auto kSelf = Aim::Self;

// Shorthands for the table rows.
Ability strike(std::string_view cls, std::string_view disc, std::string_view name, int level, int mana, int low,
               int high) {
  return Ability{.name = name,
                 .className = cls,
                 .discipline = disc,
                 .level = level,
                 .mana = mana,
                 .effect = kDamage,
                 .aim = kEnemy,
                 .low = low,
                 .high = high};
}
// find matches on the spell flag, so a name is looked up as a spell or as a skill, never both.
Ability spell(Ability a) {
  a.spell = true;
  return a;
}
// With an empty key, cooldownKey() falls back to the ability's name. Abilities that share a key
// share one cooldown.
Ability withCooldown(Ability a, int rounds, std::string_view key = {}) {
  a.cooldown = rounds;
  a.cooldownKey = key;
  return a;
}
// These record per-use amounts of the class resource; the Monk rows' comment describes ki being
// built by strikes and spent by finishers.
Ability gains(Ability a, int n) {
  a.gain = n;
  return a;
}
Ability spends(Ability a, int n) {
  a.spend = n;
  return a;
}
// Also used with an empty mark and 0 rounds, just to tag a spell with its school.
Ability marks(Ability a, std::string_view mark, int rounds, std::string_view school = {}) {
  a.affect = mark;
  a.rounds = rounds;
  a.school = school;
  return a;
}
Ability primes(Ability a, std::string_view weave) {
  a.weave = weave;
  return a;
}
// Heals default to an ally; passing kSelf limits one to the caster, as with "unmoving".
Ability heal(std::string_view cls, std::string_view disc, std::string_view name, int level, int mana, int low, int high,
             Aim aim = kAlly) {
  return Ability{.name = name,
                 .className = cls,
                 .discipline = disc,
                 .level = level,
                 .mana = mana,
                 .effect = kHeal,
                 .aim = aim,
                 .low = low,
                 .high = high};
}
// Buffs default to the caster and last `rounds` rounds, unless lasting() changes them to hours.
Ability buff(std::string_view cls, std::string_view disc, std::string_view name, int level, int mana,
             std::string_view affect, int rounds, Aim aim = kSelf) {
  return Ability{.name = name,
                 .className = cls,
                 .discipline = disc,
                 .level = level,
                 .mana = mana,
                 .effect = kBuff,
                 .aim = aim,
                 .affect = affect,
                 .rounds = rounds};
}
// A buff that lasts game hours rather than rounds.
Ability lasting(Ability a, int hours) {
  // Zeroing the rounds leaves hours as the only duration: bless is built with 0 rounds and then
  // lasts 2 hours.
  a.hours = hours;
  a.rounds = 0;
  return a;
}
// Marks an ability as a group one, as with "ebbtide" and "bellow".
Ability group(Ability a) {
  a.group = true;
  return a;
}

// kMage holds the display name "Magic User"; findClass also maps "mage" and "mu" to it.
constexpr std::string_view kCleric = "Cleric";
constexpr std::string_view kMonk = "Monk";
constexpr std::string_view kDruid = "Druid";
constexpr std::string_view kMage = "Magic User";
constexpr std::string_view kThief = "Thief";

// Rows are listed class by class; known() returns abilities in this same order. The same name
// appears only under different classes, such as "true sight", "stone skin" and "rescue", so find's
// first match is the only match.
std::vector<Ability> makeTable() {
  std::vector<Ability> t;
  // Cleric: healing and protection, judgment as its strike.
  t.push_back(spell(heal(kCleric, "", "cure light", 1, 8, 4, 7)));
  t.push_back(spell(heal(kCleric, "", "heal", 1, 15, 8, 12)));
  t.push_back(spell(lasting(buff(kCleric, "", "bless", 1, 5, "bless", 0, kAlly), 2)));
  t.push_back(spell(lasting(buff(kCleric, "", "armor", 1, 5, "armor", 0, kAlly), 3)));
  t.push_back(spell(lasting(buff(kCleric, "", "true sight", 4, 15, "true sight", 0, kAlly), 2)));
  t.push_back(spell(lasting(buff(kCleric, "", "aid", 5, 10, "aid", 0, kAlly), 2)));
  t.push_back(spell(lasting(buff(kCleric, "", "sanctuary", 10, 25, "sanctuary", 0, kAlly), 1)));
  t.push_back(spell(lasting(buff(kCleric, "", "stone skin", 18, 40, "stone skin", 0, kAlly), 2)));
  // The cooldown key is left empty, so the 3-round cooldown is tracked under "merciful judgment".
  t.push_back(spell(withCooldown(strike(kCleric, "", "merciful judgment", 12, 20, 12, 16), 3)));

  // Thief.
  t.push_back(strike(kThief, "", "circle", 1, 0, 3, 6));

  // Monk: ki builds with strikes and is spent by finishers.
  t.push_back(withCooldown(buff(kMonk, "", "kidodge", 18, 0, "ki dodge", 2), 8));
  t.push_back(spell(lasting(buff(kMonk, "", "true sight", 3, 15, "true sight", 0, kAlly), 2)));
  t.push_back(gains(strike(kMonk, "Mountain", "kick", 1, 0, 3, 6), 1));
  t.push_back(buff(kMonk, "Mountain", "stonebody", 5, 10, "stone body", 20));
  // There is no helper for taunt, so the row is finished by hand before being added.
  Ability call = withCooldown(strike(kMonk, "Mountain", "mountaincall", 16, 10, 2, 4), 2);
  call.taunt = true;
  t.push_back(call);
  t.push_back(withCooldown(heal(kMonk, "Mountain", "unmoving", 20, 0, 10, 16, kSelf), 10));
  t.push_back(spends(strike(kMonk, "Mountain", "avalanche", 26, 0, 14, 20), 5));
  t.push_back(gains(heal(kMonk, "Flow", "livingcurrent", 5, 10, 6, 10), 1));
  t.push_back(gains(heal(kMonk, "Flow", "mendingpalm", 14, 12, 8, 12), 1));
  // The helpers nest freely: this heal gets a 6-round cooldown, a spend of 3 and the group flag.
  t.push_back(group(spends(withCooldown(heal(kMonk, "Flow", "ebbtide", 22, 0, 6, 10), 6), 3)));
  t.push_back(withCooldown(heal(kMonk, "Flow", "lifesreturn", 24, 25, 18, 24), 4));
  // The Tempest melee strikes prime "spell", and its ki spells below prime "melee".
  t.push_back(primes(gains(strike(kMonk, "Tempest", "tempestpalm", 1, 0, 3, 6), 1), "spell"));
  t.push_back(primes(gains(strike(kMonk, "Tempest", "cracklingfist", 15, 8, 5, 8), 1), "spell"));
  t.push_back(strike(kMonk, "Tempest", "rollingthunder", 17, 15, 6, 10));
  t.push_back(withCooldown(marks(strike(kMonk, "Tempest", "stormbrand", 20, 0, 4, 6), "stormbrand", 5), 5));
  t.push_back(spends(strike(kMonk, "Tempest", "thunderclap", 26, 0, 15, 22), 5));
  t.push_back(spell(primes(strike(kMonk, "Tempest", "ki bolt", 1, 6, 4, 7), "melee")));
  t.push_back(spell(primes(strike(kMonk, "Tempest", "ki blast", 21, 10, 7, 10), "melee")));
  t.push_back(spell(primes(strike(kMonk, "Tempest", "storm lance", 27, 14, 9, 13), "melee")));

  // Monk and Druid each get their own "rescue" row: level 1, no mana, a 2-round cooldown.
  for (std::string_view cls : {kMonk, kDruid})
    t.push_back(withCooldown(
        Ability{.name = "rescue", .className = cls, .level = 1, .effect = Effect::Rescue, .aim = kAlly}, 2));

  // Druid: a form's resource builds with its strikes; the spirit companion.
  Ability rekindle{
      .name = "rekindle", .className = kDruid, .level = 18, .mana = 20, .effect = Effect::Summon, .aim = kSelf};
  t.push_back(rekindle);
  t.push_back(heal(kDruid, "", "sapmend", 6, 12, 6, 10));
  t.push_back(spell(lasting(buff(kDruid, "", "true sight", 3, 15, "true sight", 0, kAlly), 2)));
  t.push_back(withCooldown(buff(kDruid, "", "wildaspect", 29, 15, "wild aspect", 6), 10));
  // Its own key "spiritspecial" keeps this cooldown apart from the others; needsCompanion is set
  // by hand because no helper covers it.
  Ability special = withCooldown(strike(kDruid, "", "spirit special", 10, 0, 6, 10), 5, "spiritspecial");
  special.needsCompanion = true;
  t.push_back(special);
  // The three form finishers share the key "summon", so using one starts the 12-round cooldown for
  // all three.
  t.push_back(withCooldown(strike(kDruid, "Bear", "stampede", 30, 0, 12, 18), 12, "summon"));
  t.push_back(withCooldown(strike(kDruid, "Cat", "wildpack", 30, 0, 12, 18), 12, "summon"));
  t.push_back(withCooldown(strike(kDruid, "Storm", "stormswarm", 30, 0, 12, 18), 12, "summon"));
  t.push_back(spends(heal(kDruid, "Bear", "lickwounds", 22, 0, 10, 14, kSelf), 3));
  t.push_back(group(withCooldown(heal(kDruid, "Bear", "bellow", 28, 0, 5, 8), 8)));
  t.push_back(spends(buff(kDruid, "Bear", "gnarlhide", 16, 0, "gnarlhide", 6), 4));
  t.push_back(gains(strike(kDruid, "Bear", "sweepingclaw", 12, 10, 4, 7), 1));
  t.push_back(gains(strike(kDruid, "Bear", "hammerpaw", 4, 6, 3, 6), 1));
  t.push_back(withCooldown(buff(kDruid, "Cat", "bloodfrenzy", 26, 0, "blood frenzy", 4), 8));
  t.push_back(spends(strike(kDruid, "Cat", "jugular", 20, 0, 16, 22), 5));
  t.push_back(spends(strike(kDruid, "Cat", "guttingclaw", 17, 0, 12, 16), 5));
  t.push_back(marks(gains(strike(kDruid, "Cat", "gash", 12, 10, 3, 5), 1), "bleed", 6));
  t.push_back(gains(strike(kDruid, "Cat", "rend", 4, 5, 3, 6), 1));
  t.push_back(spends(strike(kDruid, "Storm", "sundering", 26, 0, 15, 20), 5));
  t.push_back(marks(strike(kDruid, "Storm", "thunderhead", 19, 12, 2, 4), "thunderhead", 6));
  t.push_back(strike(kDruid, "Storm", "rockfall", 24, 18, 8, 12));
  t.push_back(gains(strike(kDruid, "Storm", "forkedlightning", 13, 14, 5, 9), 1));
  t.push_back(spends(strike(kDruid, "Storm", "stonespear", 8, 10, 10, 14), 3));
  t.push_back(gains(strike(kDruid, "Storm", "skybolt", 3, 6, 3, 6), 1));

  // Magic User: four schools; each school's first spell marks the target,
  // the payoff spells share one cooldown.
  Ability evocation{.name = "evocation",
                    .className = kMage,
                    .spell = true,
                    .level = 5,
                    .cooldown = 12,
                    .cooldownKey = "evocation",
                    .effect = Effect::Restore,
                    .aim = kSelf,
                    .low = 25,
                    .high = 35};
  // The rows for evocation and "summon familiar" are written out in full, because no helper builds
  // a Restore or Summon ability.
  t.push_back(evocation);
  t.push_back(spell(lasting(buff(kMage, "", "stone skin", 1, 10, "stone skin", 0, kAlly), 1)));
  t.push_back(spell(Ability{.name = "summon familiar",
                            .className = kMage,
                            .level = 1,
                            .mana = 20,
                            .effect = Effect::Summon,
                            .aim = kSelf}));
  t.push_back(spell(withCooldown(buff(kMage, "", "arcane aegis", 8, 15, "arcane aegis", 5), 10, "aegis")));
  t.push_back(spell(withCooldown(strike(kMage, "", "arcane breach", 12, 12, 6, 9), 6, "breach")));
  // One row per school: its mark, then the opener, filler, payoff and wide spell names.
  struct School {
    std::string_view school, mark, opener, filler, payoff, wide;
  };
  static constexpr School schools[] = {
      {"arcane", "arcane mark", "magic missile", "arcane pulse", "disintegrate", "arcane nova"},
      {"ice", "ice mark", "chill touch", "ice lance", "shatter", "ice storm"},
      {"fire", "fire mark", "fire bolt", "fireball", "engulf", "fireblast"},
      {"lightning", "lightning mark", "lightning bolt", "lightning spear", "overload", "static field"},
  };
  // Each school adds four spells: an opener (level 1, 5 mana, 3 to 5) that applies the school's
  // mark for 4 rounds, a filler at level 3, a payoff at level 10, and a wide spell at level 15.
  // That makes 16 spells in all, and every payoff shares the 4-round key "payoff" across all
  // schools.
  for (const School& s : schools) {
    t.push_back(spell(marks(strike(kMage, "", s.opener, 1, 5, 3, 5), s.mark, 4, s.school)));
    t.push_back(spell(marks(strike(kMage, "", s.filler, 3, 8, 4, 7), {}, 0, s.school)));
    t.push_back(spell(withCooldown(marks(strike(kMage, "", s.payoff, 10, 15, 10, 14), {}, 0, s.school), 4, "payoff")));
    t.push_back(spell(marks(strike(kMage, "", s.wide, 15, 20, 6, 9), {}, 0, s.school)));
  }
  return t;
}

}  // namespace

// findClass tries these names in this order when matching a prefix.
const std::vector<std::string_view>& classNames() {
  static const std::vector<std::string_view> names{kCleric, kDruid, kMage, kMonk, kThief};
  return names;
}

// Input is trimmed and lower-cased first. "mage" and "mu" are exact aliases; otherwise the first
// class whose lower-case name starts with the word wins, so "m" gives Magic User because it comes
// before Monk, while "mo" gives Monk. Empty input gives an empty view.
std::string_view findClass(std::string_view word) {
  const std::string w = text::toLower(text::trim(word));
  if (w.empty()) return {};
  if (w == "mage" || w == "mu") return kMage;
  for (std::string_view name : classNames())
    if (text::isPrefixOf(w, text::toLower(name))) return name;
  return {};
}

// The table is built on first use and never changes afterwards, so pointers into it can be kept.
const std::vector<Ability>& all() {
  static const std::vector<Ability> table = makeTable();
  return table;
}

// All three must match exactly; case matters, so "Fireball" finds nothing.
const Ability* find(std::string_view className, std::string_view name, bool isSpell) {
  for (const Ability& a : all())
    if (a.className == className && a.name == name && a.spell == isSpell) return &a;
  return nullptr;
}

// Only non-spell names count: "rescue" and "kick" return true, while "fireball" returns false.
bool isAbilityWord(std::string_view word) {
  for (const Ability& a : all())
    if (!a.spell && a.name == word) return true;
  return false;
}

// Every row of the class at or below `level` is returned, across all of its disciplines, in table
// order.
std::vector<const Ability*> known(std::string_view className, int level) {
  std::vector<const Ability*> out;
  for (const Ability& a : all())
    if (a.className == className && a.level <= level) out.push_back(&a);
  return out;
}

std::string_view cooldownKey(const Ability& a) { return a.cooldownKey.empty() ? a.name : a.cooldownKey; }

// Classes without disciplines get a shared empty list, so the returned reference is always valid.
const std::vector<std::string_view>& disciplines(std::string_view className) {
  static const std::vector<std::string_view> monk{"Mountain", "Flow", "Tempest"};
  static const std::vector<std::string_view> druid{"Bear", "Cat", "Storm"};
  static const std::vector<std::string_view> none;
  if (className == kMonk) return monk;
  if (className == kDruid) return druid;
  return none;
}

// Classes other than Monk and Druid get an empty name. For a Druid, any discipline other than Bear
// or Cat, including an empty one, gives "Storm".
std::string_view resourceName(std::string_view className, std::string_view discipline) {
  if (className == kMonk) return "Ki";
  if (className != kDruid) return {};
  if (discipline == "Bear") return "Rage";
  if (discipline == "Cat") return "Ferocity";
  return "Storm";
}

// Any form other than Bear or Cat, including an empty one, gives the hawk.
std::string_view companionName(std::string_view form) {
  if (form == "Bear") return "a spirit bear";
  if (form == "Cat") return "a spirit lynx";
  return "a spirit hawk";
}

}  // namespace kestrel::engine::game::abilities
