// The running game: the world, the characters in it and what they see of
// each other. Runs on the engine's single io_context thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/account_store.h"
#include "accounts/password_hasher.h"
#include "game/abilities.h"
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

  // Classes and abilities (class_play.cpp).
  // The class new characters start as ("Adventurer" when empty) and their level.
  void setDefaultClass(std::string name) { defaultClass_ = std::move(name); }
  void setStartLevel(int level) { startLevel_ = level; }
  const std::string& defaultClass() const { return defaultClass_; }
  // Whether new characters are asked for their class after the password.
  void setAsksClass(bool ask) { asksClass_ = ask; }
  // Whether "level N" lets a player set its own level (an option for tests and demonstrations).
  void setLevelCommand(bool allowed) { levelCommand_ = allowed; }
  bool levelCommand() const { return levelCommand_; }
  bool asksClass() const { return asksClass_; }
  // Makes the character one of the class at its level: discipline, resource,
  // cooldowns and vitals start afresh.
  void applyClass(Character& ch, std::string_view className);
  void sendStatus(Character& ch);
  // Uses an ability; `args` names its target. Refusals are told to the user.
  void useAbility(Character& ch, const abilities::Ability& ability, std::string_view args);
  // Damage to a creature from the character (a swing or an ability), with its
  // lines and packages; a kill ends every fight with it. True when it died.
  // `pet` names the character's pet when the pet dealt it: the event's
  // source is the pet, with the character as its owner.
  bool hurtMobile(Character& ch, const world::Mobile& mob, int amount, std::string_view ability,
                  std::string_view pet = {});
  // The class parts of an occupant entry: the marks the viewer sees on a creature.
  void addMarks(nlohmann::json& entry, int vnum, const Character* viewer) const;
  // The group's tank: the leader's choice, else the leader.
  std::string tankOf(const std::string& leader);

  // Rounds, fights, affects, groups and channels (play.cpp).
  void setRoundMillis(int ms) { roundMillis_ = ms; }
  int roundMillis() const { return roundMillis_; }
  // Rounds in a game hour, the unit of long affects; 0 (the default) makes a
  // game hour last a real minute.
  void setHourRounds(int rounds) { hourRounds_ = rounds; }
  int hourRounds() const;
  // Game hours left of an affect with this many rounds left (rounded up), and
  // its real seconds left.
  int affectHours(int rounds) const;
  long affectSeconds(int rounds) const;
  void setBuilders(const std::vector<std::string>& names);
  bool isBuilder(std::string_view name) const;
  // The creatures of a room that are alive.
  std::vector<const world::Mobile*> mobilesIn(int room) const;
  const world::Mobile* mobile(int vnum) const;
  // Hit points of a creature that can be fought: {hp, maxhp}; {0, 0} otherwise.
  std::pair<int, int> mobileHealth(int vnum) const;
  // Name of the player a creature fights (and hits back), "" for none.
  std::string mobileFighting(int vnum) const;
  // Makes a creature fight that player (its first attacker, a taunt, a rescue).
  void turnMobile(int vnum, const std::string& name);
  // One round: every fight swings once, every affect ticks, slain creatures
  // come back after a while.
  void round();
  void startFight(Character& ch, const world::Mobile& mob);
  void stopFight(Character& ch);
  bool flee(Character& ch);
  void addAffect(Character& ch, std::string name, int rounds, int effectId);
  void sendVitals(Character& ch);
  void sendAffects(Character& ch);
  void sendGroup(const std::string& leader);
  // The group of the character is sent again with the next prompts (vitals
  // or affects changed): at most once per input line or round.
  void markGroup(const Character& ch);
  void flushGroups();
  std::vector<Character*> groupOf(const std::string& leader);
  void leaveGroup(Character& ch);
  // One channel message for `to`: the Comm.Channel package, and the line as
  // game text unless the client keeps channel text out (`always` for speech
  // in the room).
  void channel(Character& to, std::string_view channel, const std::string& line, const std::string& text,
               const std::string& talker, bool always = false);
  // Moves a character into a room and shows it (movement, fleeing, death).
  void moveTo(Character& ch, int room);
  // The media settings (on entering the game: fromRoom 0) and the soundtrack
  // starting or stopping as the character enters or leaves the town.
  void sendMedia(Character& ch, int fromRoom);
  // Media packages go to clients that set the "media" option; their `url` is this.
  void setMediaBase(std::string base) { mediaBase_ = std::move(base); }
  const std::string& mediaBase() const { return mediaBase_; }
  bool takesMedia(const Character& ch) const;
  bool inTown(const Character& ch) const;
  void sendMediaSettings(Character& ch);
  // The game's sound for an alert kind, when the character's settings allow it.
  void alert(Character& ch, std::string_view kind);

 private:
  // A mark an ability left on a creature (a bleed, a mage's school mark).
  struct Mark {
    std::string name, owner, school;
    int rounds = 0;
  };
  struct MobState {
    int hp = 0, maxhp = 0;
    bool dead = false;
    int respawnIn = 0;
    std::vector<Mark> marks;
    std::string foe;  // whom it fights, while that one fights it
  };
  void fightRound(Character& ch);
  void die(Character& ch);
  void tickAffects(Character& ch);
  void tickClass(Character& ch);
  void healCharacter(Character& ch, Character& target, int amount, std::string_view ability);
  // Experience and coins of a kill for the killer and its group in the room.
  void reward(Character& killer, const world::Mobile& mob, int experience);

  std::string defaultClass_;
  int startLevel_ = 1;
  bool levelCommand_ = false;
  bool asksClass_ = false;

  int roundMillis_ = 2000;
  int hourRounds_ = 0;
  std::set<std::string> dirtyGroups_;  // leaders
  std::string mediaBase_;
  std::set<std::string> builders_;  // lower case
  std::map<int, MobState> mobStates_;

  world::World world_;
  accounts::AccountStore& accounts_;
  accounts::PasswordHasher& hasher_;
  std::mt19937_64 random_;
  const Log& log_;
  std::map<std::string, std::unique_ptr<Character>> characters_;  // by lower-case name
};

// A character's pet: a druid's spirit companion or a magic user's familiar.
struct Pet {
  std::string name, keyword;
  int level = 1;
  int maxhp = 10;
  bool companion = false;  // a companion rather than a pet
};
std::optional<Pet> petOf(const Character& ch);

// Occupants of a room as the "Room.Mobs" package lists them.
nlohmann::json occupantsPackage(Game& game, int room, const Character* viewer);
// The class blocks of Char.Status and of a Group member: the monk's or
// druid's discipline, resource and cooldowns, the mage's attunement, spells,
// costs and cooldowns; null for other classes.
nlohmann::json monkPackage(const Character& ch);
nlohmann::json magePackage(const Character& ch);
// Health band 0 (awful) to 6 (unhurt) of a percentage of hit points.
int healthBand(int pct);
nlohmann::json roomInfoPackage(const world::World& world, int room);

}  // namespace kestrel::engine::game
