// Classes and their abilities: the table of what each class can learn, at
// which level, what it costs and does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::engine::game::abilities {

enum class Effect {
  Damage,   // hurts the opponent
  Heal,     // restores hit points of the user or an ally
  Buff,     // puts an affect on the user or an ally
  Restore,  // gives the user mana back
  Summon,   // calls the druid's spirit companion
  Rescue,   // turns the creature fighting an ally onto the user
};

enum class Aim { Enemy, Ally, Self };

struct Ability {
  std::string_view name;         // the command word, or the spell's name after `cast`
  std::string_view className;    // "Monk"
  std::string_view discipline;   // "" for any, else the discipline or form it belongs to
  bool spell = false;            // used as cast '<name>'
  int level = 1;                 // the level it is learnt at
  int mana = 0;                  // mana cost
  int cooldown = 0;              // rounds before it can be used again
  std::string_view cooldownKey;  // shared cooldown name; "" for its own name
  Effect effect = Effect::Damage;
  Aim aim = Aim::Enemy;
  int low = 0, high = 0;        // amount of damage or healing
  int gain = 0;                 // class resource gained
  int spend = 0;                // class resource needed and spent
  std::string_view affect;      // buff (on the user or ally) or mark (on the enemy)
  int rounds = 0;               // how long the affect or mark lasts
  int hours = 0;                // a long buff's length in game hours (instead of rounds)
  std::string_view school;      // a mage spell's school: its mark and the attunement it sets
  std::string_view weave;       // Tempest: what the next attack is primed for afterwards
  bool needsCompanion = false;  // druid spirit specials
  bool group = false;           // a heal for every group member in the room
  bool taunt = false;           // the creature hit turns on the user
};

// The classes a character can be, in the order the game lists them.
const std::vector<std::string_view>& classNames();
// The class whose name (or a word of it, or a prefix) is `word`; "" for none.
std::string_view findClass(std::string_view word);

// Every ability of every class.
const std::vector<Ability>& all();
// The ability of the class with this exact name (lower case); null for none.
const Ability* find(std::string_view className, std::string_view name, bool spell);
// Whether any class has a command word (not a spell) of this name.
bool isAbilityWord(std::string_view word);
// The abilities a character of the class and level knows, in table order.
std::vector<const Ability*> known(std::string_view className, int level);
std::string_view cooldownKey(const Ability& a);

// Disciplines (monk) or forms (druid) of a class, the first being where a new
// character starts; empty for classes without.
const std::vector<std::string_view>& disciplines(std::string_view className);
// Name of the class resource in a discipline ("Ki", "Rage", ...); "" for none.
std::string_view resourceName(std::string_view className, std::string_view discipline);
inline constexpr int kResourceMax = 5;

// The druid's spirit companion in a form.
std::string_view companionName(std::string_view form);

}  // namespace kestrel::engine::game::abilities
