// The running game: the world, the characters in it and what they see of
// each other. Runs on the engine's single io_context thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/account_store.h"
#include "accounts/password_hasher.h"
#include "game/character.h"
#include "log.h"
#include "world/world.h"

namespace kestrel::engine::game {

class Session;

enum class LeaveReason { Quit, LinkLost, Shutdown };

class Game {
 public:
  Game(world::World world, accounts::AccountStore& accounts, accounts::PasswordHasher& hasher, std::uint64_t seed,
       const Log& log);

  world::World& world() { return world_; }
  accounts::AccountStore& accounts() { return accounts_; }
  accounts::PasswordHasher& hasher() { return hasher_; }
  const Log& log() const { return log_; }
  std::mt19937_64& random() { return random_; }

  Character* find(std::string_view name);
  const std::map<std::string, std::unique_ptr<Character>>& characters() const { return characters_; }
  std::vector<Character*> charactersIn(int room);

  // Puts the account's character into the game for `session`; a character
  // already playing under that name is taken over and its old connection
  // closed.
  Character& enter(Session& session, const accounts::Account& account, bool isNew);
  void leave(Character& ch, LeaveReason reason);
  // Saves and removes every character (engine shutdown).
  void shutdown();
  bool save(const Character& ch);

  void interpret(Character& ch, std::string_view line);

  // Output helpers for commands.
  void send(Character& ch, std::string_view text);
  void sendToRoom(int room, std::string_view text, const Character* except = nullptr);
  void showRoom(Character& ch);
  void sendRoomPackages(Character& ch);
  void sendOccupants(int room);
  void sendStatusPackages(Character& ch);
  // Prompts for every character that was sent something since its last prompt.
  void flushPrompts();

  // Creatures in the character's room may react to its arrival.
  void mobilesReact(Character& ch);

  std::string prompt(const Character& ch) const;

 private:

  world::World world_;
  accounts::AccountStore& accounts_;
  accounts::PasswordHasher& hasher_;
  std::mt19937_64 random_;
  const Log& log_;
  std::map<std::string, std::unique_ptr<Character>> characters_;  // by lower-case name
};

// Occupants of a room as the "Room.Mobs" package lists them.
nlohmann::json occupantsPackage(Game& game, int room, const Character* viewer);
nlohmann::json roomInfoPackage(const world::World& world, int room);

}  // namespace kestrel::engine::game
