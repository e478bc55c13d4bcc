// A character in the game.
#pragma once

#include <string>

namespace kestrel::engine::game {

class Session;

struct Vitals {
  int hp = 20, maxhp = 20;
  int mana = 100, maxmana = 100;
  int mv = 80, maxmv = 80;
};

struct Character {
  std::string name;
  std::string passwordHash;
  int room = 0;
  int level = 1;
  std::string className = "Adventurer";
  Vitals vitals;
  int nextEffect = 1;          // id of the next over-time effect mark
  Session* session = nullptr;  // null for no one
};

}  // namespace kestrel::engine::game
