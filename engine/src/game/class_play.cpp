// Classes in play: class state on the character, Char.Status with abilities,
// cooldowns and resources, using abilities, marks on creatures and the
// group's tank.
#include <algorithm>

#include "game/game.h"
#include "game/session.h"
#include "text/ansi.h"
#include "text/markup.h"
#include "text/text_util.h"

namespace kestrel::engine::game {

using nlohmann::json;
namespace ab = abilities;

namespace {

// Added to mana each round by tickClass, never above maxmana.
constexpr int kManaPerRound = 2;

// The colour and reset both sit inside the swing tag, so a client that acts on the tag gets the
// whole coloured line.
std::string swingLine(std::string_view colour, const std::string& text) {
  return markup::tagOn("swing") + std::string(colour) + text + ansi::kReset + markup::tagOff("swing") + "\r\n";
}

// "Adventurer" is what applyClass stores when given an empty class name.
bool hasClass(const Character& ch) { return ch.className != "Adventurer"; }

std::string capitalized(std::string_view s) { return text::capitalize(s); }

}  // namespace

// Resets every piece of class state, as for a new character. The discipline becomes the first one
// the class lists, its starting one. The level is raised to at least 1 and the maximums are
// derived from it: at level 5, maxhp is 20 + 6*4 = 44 and maxmana is 100 + 4*4 = 116. Hit points
// and mana are then filled to those maximums. Movement is left untouched.
void Game::applyClass(Character& ch, std::string_view className) {
  ch.className = className.empty() ? "Adventurer" : std::string(className);
  const auto& discs = ab::disciplines(ch.className);
  ch.discipline = discs.empty() ? std::string() : std::string(discs.front());
  ch.resource = 0;
  ch.cooldowns.clear();
  ch.weave = "melee";
  ch.companion = false;
  ch.familiar = false;
  ch.attunement.clear();
  ch.acted = false;
  ch.level = std::max(1, ch.level);
  ch.vitals.maxhp = 20 + 6 * (ch.level - 1);
  ch.vitals.maxmana = 100 + 4 * (ch.level - 1);
  ch.vitals.hp = ch.vitals.maxhp;
  ch.vitals.mana = ch.vitals.maxmana;
}

// Returns null json when the current discipline has no resource, and sendStatus then leaves out
// "monk". Druids with a resource get this package too. Cooldowns are keyed by cooldown name, so
// abilities that share a key appear once.
json monkPackage(const Character& ch) {
  const std::string_view resource = ab::resourceName(ch.className, ch.discipline);
  if (resource.empty()) return json();
  json cooldowns = json::object();
  for (const ab::Ability* a : ab::known(ch.className, ch.level))
    if (a->cooldown > 0) {
      const std::string key(ab::cooldownKey(*a));
      const auto it = ch.cooldowns.find(key);
      cooldowns[key] = it == ch.cooldowns.end() ? 0 : it->second;
    }
  json monk{{"discipline", ch.discipline},
            {"resource", resource},
            {"value", ch.resource},
            {"max", ab::kResourceMax},
            {"cooldowns", cooldowns}};
  // Only monks get a weave field, and it is null outside Tempest.
  if (ch.className == "Monk") monk["weave"] = ch.discipline == "Tempest" ? json(ch.weave) : json();
  // A druid's companion: null while it is gone.
  if (ch.className == "Druid")
    monk["companion"] = ch.companion ? json{{"name", ab::companionName(ch.discipline)}, {"hp", 100}} : json();
  return monk;
}

// Only a Magic User gets this package. It lists known spells and their mana costs, and cooldowns
// keyed by cooldown name as in monkPackage.
json magePackage(const Character& ch) {
  if (ch.className != "Magic User") return json();
  json spells = json::array();
  json costs = json::object();
  json cooldowns = json::object();
  for (const ab::Ability* a : ab::known(ch.className, ch.level)) {
    if (a->spell) {
      spells.push_back(a->name);
      costs[std::string(a->name)] = a->mana;
    }
    if (a->cooldown > 0) {
      const std::string key(ab::cooldownKey(*a));
      const auto it = ch.cooldowns.find(key);
      cooldowns[key] = it == ch.cooldowns.end() ? 0 : it->second;
    }
  }
  return {{"attunement", ch.attunement.empty() ? json() : json(ch.attunement)},
          {"active", !ch.attunement.empty()},
          {"wand", false},
          {"channelRounds", 0},
          {"spells", spells},
          {"costs", costs},
          {"cooldowns", cooldowns}};
}

// Does nothing without a session. Here cooldowns are keyed by ability name, unlike in the class
// packages, so two abilities sharing a cooldown key both show the same rounds left.
void Game::sendStatus(Character& ch) {
  if (!ch.session) return;
  json status{{"name", ch.name}, {"class", ch.className}, {"level", ch.level}, {"builder", isBuilder(ch.name)}};
  if (!ch.gameAccount.empty()) status["account"] = ch.gameAccount;
  if (hasClass(ch)) {
    json skills = json::array();
    json costs = json::object();
    json cooldowns = json::object();
    for (const ab::Ability* a : ab::known(ch.className, ch.level)) {
      const std::string name(a->name);
      const std::string key(ab::cooldownKey(*a));
      const auto it = ch.cooldowns.find(key);
      const int left = it == ch.cooldowns.end() ? 0 : it->second;
      skills.push_back(name);
      costs[name] = a->mana;
      cooldowns[name] = left;
    }
    status["knownSkills"] = skills;
    status["abilityCosts"] = costs;
    status["abilityCooldowns"] = cooldowns;
    if (json monk = monkPackage(ch); !monk.is_null()) status["monk"] = monk;
    if (json mage = magePackage(ch); !mage.is_null()) status["mage"] = mage;
  }
  // False from the moment an ability is used until tickClass clears acted.
  status["actionReady"] = !ch.acted;
  ch.session->sendPackage("Char.Status", status);
}

// Falls back to the leader's name in two cases: when the leader is not found, and when the chosen
// tank is not among the group's members. For example, if the tank "Bo" has left the group, the
// leader tanks again.
std::string Game::tankOf(const std::string& leader) {
  Character* head = find(leader);
  if (!head) return leader;
  if (!head->tank.empty())
    for (Character* m : groupOf(leader))
      if (m->name == head->tank) return m->name;
  return head->name;
}

// Leaves the entry untouched for a vnum with no state. Otherwise my_effects is always set, holding
// the names of the viewer's own marks, even if empty. mage_effects lists school marks from every
// owner, and is added only when there is at least one.
void Game::addMarks(json& entry, int vnum, const Character* viewer) const {
  const auto it = mobStates_.find(vnum);
  if (it == mobStates_.end()) return;
  json mine = json::array();
  json mage = json::array();
  for (const Mark& m : it->second.marks) {
    const bool own = viewer && m.owner == viewer->name;
    if (own) mine.push_back(m.name);
    if (!m.school.empty()) mage.push_back({{"school", m.school}, {"rounds", m.rounds}, {"mine", own}});
  }
  entry["my_effects"] = mine;
  if (!mage.empty()) entry["mage_effects"] = mage;
}

// Returns true only when this blow kills. An unknown or already dead creature returns false with
// no message. With a non-empty pet, the damage is told as the pet's, with the character as its
// owner.
bool Game::hurtMobile(Character& ch, const world::Mobile& mob, int amount, std::string_view ability,
                      std::string_view pet) {
  auto state = mobStates_.find(mob.vnum);
  if (state == mobStates_.end() || state->second.dead) return false;
  MobState& ms = state->second;
  const int room = ch.room;
  // Hit points may go below zero; any value at or below zero counts as a kill.
  ms.hp -= amount;
  const bool killed = ms.hp <= 0;
  const bool byPet = !pet.empty();
  json hit{{"kind", "damage"},
           {"source", byPet ? std::string(pet) : ch.name},
           {"target", mob.name},
           {"ability", ability},
           {"amount", amount},
           {"source_npc", byPet},
           {"target_npc", true},
           {"killed", killed}};
  if (byPet) hit["owner"] = ch.name;
  const std::string points = " [" + std::to_string(amount) + "]";
  // The plain "hit" gets "You hit …" wording; other abilities are named.
  const bool swing = ability == "hit";
  if (byPet) {
    // The verb is the ability plus "s": a pet using "bite" on a rat gives "Wolf bites a rat.".
    const std::string line = text::capitalize(pet) + " " + std::string(ability) + "s " + mob.name + ".";
    send(ch, swingLine(ansi::kBrightYellow, line + points));
    sendToRoom(room, swingLine(ansi::kYellow, line), &ch);
  } else {
    send(ch, swingLine(ansi::kBrightYellow, swing ? "You hit " + mob.name + "." + points
                                                  : "Your " + std::string(ability) + " strikes " + mob.name + "." +
                                                        points));
    alert(ch, "hit");
    sendToRoom(room,
               swingLine(ansi::kYellow, swing ? ch.name + " hits " + mob.name + "."
                                              : ch.name + "'s " + std::string(ability) + " strikes " + mob.name + "."),
               &ch);
  }
  // Every character with a session in the room gets the event, the attacker included.
  for (Character* other : charactersIn(room))
    if (other->session) other->session->sendPackage("Combat.Event", hit);
  if (!killed) return false;

  // Marks and foe are cleared so that nothing from this fight carries over to the respawned
  // creature.
  ms.dead = true;
  ms.respawnIn = 30;
  ms.marks.clear();
  ms.foe.clear();
  sendToRoom(room, std::string(ansi::kBrightRed) + text::capitalize(mob.name) + " is DEAD!!" + ansi::kReset + "\r\n");
  // Experience is 10 per level plus the creature's maximum hit points: a level 3 creature with 50
  // hit points gives 80.
  reward(ch, mob, 10 * mob.level + ms.maxhp);
  // Stops the fight for every character fighting this vnum, wherever they are.
  for (auto& [key, other] : characters_)
    if (other->fighting == mob.vnum) stopFight(*other);
  sendOccupants(room);
  return true;
}

// Only members in the killer's room share. Experience is experience / n for each sharer, at least
// 1: 80 among 3 gives 26 each. Coins are split with the remainder going to the killer, who is
// first in the list: 10 coins give 4, 3 and 3.
void Game::reward(Character& killer, const world::Mobile& mob, int experience) {
  // The killer's group members in the room share the experience and the
  // coins; the killer takes what does not divide evenly.
  std::vector<Character*> sharers{&killer};
  if (!killer.leader.empty())
    for (Character* m : groupOf(killer.leader))
      if (m != &killer && m->room == killer.room) sharers.push_back(m);
  const int n = static_cast<int>(sharers.size());
  // A negative gold value on the creature means 3 coins per level.
  const int coins = mob.gold >= 0 ? mob.gold : 3 * mob.level;
  for (int i = 0; i < n; ++i) {
    Character& m = *sharers[static_cast<std::size_t>(i)];
    const int xp = std::max(1, experience / n);
    m.experience += xp;
    send(m, "You receive " + std::to_string(xp) + " experience points.\r\n");
    if (m.session)
      m.session->sendPackage("Progress.Event", {{"kind", "experience"}, {"amount", xp}, {"source", mob.name}});
    const int share = coins / n + (i == 0 ? coins % n : 0);
    // A sharer whose coin share is zero gets no coin message or event: 2 coins among 3 gives the
    // killer 2 and the others nothing.
    if (share <= 0) continue;
    m.gold += share;
    send(m, i == 0 ? "You get " + std::to_string(share) + " gold coin" + (share == 1 ? "" : "s") +
                         " from the corpse of " + mob.name + ".\r\n"
                   : "You get your share of the coins: " + std::to_string(share) + " gold.\r\n");
    if (m.session)
      m.session->sendPackage("Progress.Event", {{"kind", "gold"}, {"amount", share}, {"source", mob.name}});
  }
}

// Healing is capped at the hit points the target is missing: 15 of 20 with an amount of 8 heals 5,
// and a target at full health heals 0. The event and messages report the amount actually healed.
void Game::healCharacter(Character& ch, Character& target, int amount, std::string_view ability) {
  const int healed = std::min(amount, std::max(0, target.vitals.maxhp - target.vitals.hp));
  target.vitals.hp += healed;
  const json event{{"kind", "heal"},   {"source", ch.name},   {"target", target.name}, {"ability", ability},
                   {"amount", healed}, {"source_npc", false}, {"target_npc", false},   {"killed", false}};
  const std::string amountText = " [" + std::to_string(healed) + "]";
  if (&target == &ch) {
    send(ch, swingLine(ansi::kBrightGreen, "Your " + std::string(ability) + " heals you." + amountText));
  } else {
    send(ch,
         swingLine(ansi::kBrightGreen, "Your " + std::string(ability) + " heals " + target.name + "." + amountText));
    send(target, swingLine(ansi::kBrightGreen, ch.name + "'s " + std::string(ability) + " heals you." + amountText));
  }
  for (Character* other : charactersIn(ch.room))
    if (other->session) other->session->sendPackage("Combat.Event", event);
  sendVitals(target);
}

// Makes every check before any cost is taken, so a refused use costs nothing. The checks run in
// order: level, discipline, cooldown, one action a round, mana, class resource, companion, and an
// existing pet for a summon.
void Game::useAbility(Character& ch, const ab::Ability& a, std::string_view args) {
  const std::string name(a.name);
  if (a.level > ch.level) return send(ch, "You have not learnt " + name + " yet.\r\n");
  if (!a.discipline.empty() && a.discipline != ch.discipline)
    return send(ch, capitalized(name) + " belongs to the " + std::string(a.discipline) + " discipline.\r\n");
  const std::string key(ab::cooldownKey(a));
  if (const auto it = ch.cooldowns.find(key); it != ch.cooldowns.end() && it->second > 0)
    return send(ch, capitalized(name) + " is not ready yet (" + std::to_string(it->second) + " rounds).\r\n");
  if (ch.acted) return send(ch, "You are still recovering from your last action.\r\n");
  if (ch.vitals.mana < a.mana) return send(ch, "You do not have enough mana for " + name + ".\r\n");
  const std::string_view resource = ab::resourceName(ch.className, ch.discipline);
  // The resource name is empty for classes without a resource.
  if (a.spend > ch.resource)
    return send(ch, "You need " + std::to_string(a.spend) + " " + std::string(resource) + " for " + name + ".\r\n");
  if (a.needsCompanion && !ch.companion) return send(ch, "Your spirit companion is not with you.\r\n");
  if (a.effect == ab::Effect::Summon && petOf(ch))
    return send(ch, ch.className == "Druid" ? std::string("Your spirit companion is already at your side.\r\n")
                                            : std::string("Your familiar is already at your side.\r\n"));

  // The target.
  const std::string word = text::toLower(text::trim(args));
  const world::Mobile* mob = nullptr;
  Character* ally = &ch;
  if (a.aim == ab::Aim::Enemy) {
    if (!word.empty()) {
      // The first creature in the room with any keyword that begins with the word is chosen: "gob"
      // finds "goblin".
      for (const world::Mobile* m : mobilesIn(ch.room))
        for (const std::string& k : m->keywords)
          if (!mob && text::isPrefixOf(word, k)) mob = m;
      if (!mob) return send(ch, "They aren't here.\r\n");
      // A creature whose second health value is zero is refused as a target.
      if (mobileHealth(mob->vnum).second == 0)
        return send(ch, text::capitalize(mob->name) + " is not someone you can fight.\r\n");
    } else {
      // Without a word, the target is the creature being fought, and it must be in the same room.
      mob = ch.fighting ? mobile(ch.fighting) : nullptr;
      if (!mob || mob->room != ch.room) return send(ch, "You are not fighting anyone.\r\n");
    }
  } else if (a.aim == ab::Aim::Ally && !word.empty()) {
    ally = nullptr;
    for (Character* other : charactersIn(ch.room))
      if (!ally && text::isPrefixOf(word, text::toLower(other->name))) ally = other;
    if (!ally) return send(ch, "They aren't here.\r\n");
  }

  // A rescue needs a creature fighting the ally.
  const world::Mobile* attacker = nullptr;
  // The attacker is the first creature in the room whose foe is the ally.
  if (a.effect == ab::Effect::Rescue) {
    if (ally == &ch) return send(ch, "Rescue whom?\r\n");
    for (const world::Mobile* m : mobilesIn(ch.room))
      if (!attacker && mobileFighting(m->vnum) == ally->name) attacker = m;
    if (!attacker) return send(ch, "No one is fighting " + ally->name + ".\r\n");
  }

  // The price.
  ch.vitals.mana -= a.mana;
  // The resource never rises above kResourceMax: 4 with nothing spent and 2 gained gives min(5, 6)
  // = 5.
  ch.resource = std::min(ab::kResourceMax, ch.resource - a.spend + a.gain);
  // The cooldown is stored under the shared key, so abilities with the same cooldown key lock each
  // other.
  if (a.cooldown > 0) ch.cooldowns[key] = a.cooldown;
  ch.acted = true;
  if (!a.weave.empty()) ch.weave = std::string(a.weave);
  if (!a.school.empty()) ch.attunement = std::string(a.school);
  if (a.spell) send(ch, "You utter the words, '" + name + "'.\r\n");

  // The range low to high is inclusive. An ability with high 0 has an amount of 0.
  const int amount = a.high > 0 ? std::uniform_int_distribution<int>(a.low, a.high)(random_) : 0;
  switch (a.effect) {
    case ab::Effect::Damage: {
      if (ch.fighting != mob->vnum) startFight(ch, *mob);
      const int vnum = mob->vnum;
      if (!a.affect.empty()) {
        auto& marks = mobStates_[vnum].marks;
        // Using the ability again refreshes the user's own mark of that name instead of stacking
        // it. Marks from other users stay.
        std::erase_if(marks, [&](const Mark& m) { return m.name == a.affect && m.owner == ch.name; });
        marks.push_back(Mark{std::string(a.affect), ch.name, std::string(a.school), a.rounds});
      }
      if (a.taunt) turnMobile(vnum, ch.name);
      // When the blow kills, hurtMobile has already refreshed the room's occupants.
      if (!hurtMobile(ch, *mob, amount, name)) sendOccupants(ch.room);
      break;
    }
    case ab::Effect::Rescue:
      send(ch, "You leap in front of " + ally->name + "!\r\n");
      send(*ally, ch.name + " rescues you!\r\n");
      if (ch.fighting != attacker->vnum) startFight(ch, *attacker);
      turnMobile(attacker->vnum, ch.name);
      sendOccupants(ch.room);
      break;
    case ab::Effect::Heal:
      // Without a group, a group heal heals the ally alone, which is the user when no name was
      // given.
      if (a.group && !ch.leader.empty()) {
        for (Character* m : groupOf(ch.leader))
          if (m->room == ch.room) healCharacter(ch, *m, amount, name);
      } else {
        healCharacter(ch, *ally, amount, name);
      }
      break;
    case ab::Effect::Buff: {
      // Ids come from the target's own counter, so each mark is unique on that character.
      const int id = ally->nextEffect++;
      const std::string line = ally == &ch ? "You are surrounded by " + std::string(a.affect) + "."
                                           : ally->name + " is surrounded by " + std::string(a.affect) + ".";
      send(ch, markup::effectOn(id, 'g') + ansi::kBrightGreen + line + ansi::kReset + markup::effectOff() + "\r\n");
      if (ally != &ch) send(*ally, ch.name + " surrounds you with " + std::string(a.affect) + ".\r\n");
      // A buff with hours lasts hours times hourRounds() rounds; otherwise it lasts its rounds.
      addAffect(*ally, std::string(a.affect), a.hours > 0 ? a.hours * hourRounds() : a.rounds, id);
      break;
    }
    case ab::Effect::Restore:
      ch.vitals.mana = std::min(ch.vitals.maxmana, ch.vitals.mana + amount);
      send(ch, "Power floods back into you.\r\n");
      break;
    case ab::Effect::Summon:
      // Every class other than druid gets the familiar.
      if (ch.className == "Druid") ch.companion = true;
      else ch.familiar = true;
      send(ch, "You call " + petOf(ch)->name + " to your side.\r\n");
      sendToRoom(ch.room, markup::playerRef(ch.name) + ch.name + " calls " + petOf(ch)->name + " to their side.\r\n",
                 &ch);
      sendOccupants(ch.room);
      markGroup(ch);
      break;
  }
  sendVitals(ch);
  sendStatus(ch);
}

// Clears the action for the new round, counts positive cooldowns down by one and adds mana. Status
// is sent only if the character acted or a cooldown moved: one at 1 drops to 0 and is sent, while
// one already at 0 changes nothing.
void Game::tickClass(Character& ch) {
  bool changed = ch.acted;
  ch.acted = false;
  for (auto& [key, left] : ch.cooldowns)
    if (left > 0) {
      --left;
      changed = true;
    }
  if (ch.vitals.mana < ch.vitals.maxmana) {
    ch.vitals.mana = std::min(ch.vitals.maxmana, ch.vitals.mana + kManaPerRound);
    sendVitals(ch);
  }
  if (changed) sendStatus(ch);
}

}  // namespace kestrel::engine::game
