// A character in the game.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/media.h"

namespace kestrel::engine::game {

class Session;

struct Vitals {
  int hp = 20, maxhp = 20;
  int mana = 100, maxmana = 100;
  int mv = 80, maxmv = 80;
};

// An affect on a character from an over-time effect (bless, regenerate).
struct Affect {
  std::string name;
  int rounds = 0;    // rounds left
  int effectId = 0;  // id of the effect mark of its line
};

struct Character {
  std::string name;
  std::string passwordHash;
  std::string gameAccount;     // the game account it belongs to, "" for none
  int room = 0;
  int level = 1;
  std::string className = "Adventurer";
  Vitals vitals;
  int nextEffect = 1;          // id of the next over-time effect mark
  int fighting = 0;            // vnum of the creature it fights, 0 for none
  long experience = 0;
  long gold = 0;
  std::vector<Affect> affects;
  std::string following;       // name of the player it follows, "" for none
  std::string leader;          // name of its group's leader, "" when not grouped
  std::string tank;            // the leader's: who tanks for the group, "" for the leader
  // Class state (abilities.h): the monk's discipline or druid's form, its
  // resource, cooldowns in rounds by cooldown name, the Tempest weave, the
  // druid's spirit companion, the mage's attunement, and whether it used an
  // ability this round (it may use one a round).
  std::string discipline;
  int resource = 0;
  std::map<std::string, int> cooldowns;
  std::string weave = "melee";
  bool companion = false;
  bool familiar = false;       // a magic user's summoned familiar is at its side
  std::string attunement;
  bool acted = false;
  media::Settings media;       // its choices for the game's music and sounds
  Session* session = nullptr;  // null for no one
};

}  // namespace kestrel::engine::game
