// Rounds of play: fights with creatures, over-time affects, groups,
// channels, death and the town's soundtrack.
#include <algorithm>
#include <set>

#include "game/game.h"
#include "game/session.h"
#include "text/ansi.h"
#include "text/markup.h"
#include "text/text_util.h"

namespace kestrel::engine::game {

using nlohmann::json;

namespace {

// Rooms of this zone count as town: entering one starts the town soundtrack and leaving one stops
// it.
constexpr int kTownZone = 30;
// These are the affect names that halve a creature's blow in fightRound; one match is enough, and
// they do not stack.
const std::set<std::string, std::less<>> kWards{"sanctuary", "stone body", "gnarlhide", "arcane aegis",
                                                "unmoving",  "ki dodge",   "armor",     "stone skin"};

// Wraps one combat line in the "swing" markup tags and the given colour, with a reset before the
// closing tag so the colour does not carry into later text.
std::string swingLine(std::string_view colour, const std::string& text) {
  return markup::tagOn("swing") + std::string(colour) + text + ansi::kReset + markup::tagOff("swing") + "\r\n";
}

std::string lower(std::string_view s) { return text::toLower(s); }

}  // namespace

// Replaces the whole builder list; names are trimmed and lower-cased so that lookups ignore case
// and stray spaces in the source list.
void Game::setBuilders(const std::vector<std::string>& names) {
  builders_.clear();
  for (const std::string& n : names) builders_.insert(lower(text::trim(n)));
}

// The name is lower-cased here but not trimmed.
bool Game::isBuilder(std::string_view name) const { return builders_.count(lower(name)) > 0; }

// A mobile with no state entry counts as alive; only a state marked dead hides it.
std::vector<const world::Mobile*> Game::mobilesIn(int room) const {
  std::vector<const world::Mobile*> out;
  for (const world::Mobile* mob : world_.mobilesIn(room)) {
    const auto it = mobStates_.find(mob->vnum);
    if (it == mobStates_.end() || !it->second.dead) out.push_back(mob);
  }
  return out;
}

// Scans every world mobile in turn and returns nullptr when the vnum is unknown.
const world::Mobile* Game::mobile(int vnum) const {
  for (const world::Mobile& mob : world_.mobiles())
    if (mob.vnum == vnum) return &mob;
  return nullptr;
}

// Gives {0, 0} for a vnum with no state, and hp below zero reads as 0.
std::pair<int, int> Game::mobileHealth(int vnum) const {
  const auto it = mobStates_.find(vnum);
  if (it == mobStates_.end()) return {0, 0};
  return {std::max(0, it->second.hp), it->second.maxhp};
}

std::string Game::mobileFighting(int vnum) const {
  // The one it turned on (the first attacker, or who taunted or rescued),
  // while that one still fights it; else any of its attackers.
  if (const auto it = mobStates_.find(vnum); it != mobStates_.end() && !it->second.foe.empty())
    if (const auto foe = characters_.find(lower(it->second.foe)); foe != characters_.end() && foe->second->fighting == vnum)
      return foe->second->name;
  // The fallback takes the first fighter found while iterating characters_, and the result is
  // empty when nobody fights it.
  for (const auto& [key, ch] : characters_)
    if (ch->fighting == vnum) return ch->name;
  return {};
}

// Does nothing for a vnum with no state entry.
void Game::turnMobile(int vnum, const std::string& name) {
  if (const auto it = mobStates_.find(vnum); it != mobStates_.end()) it->second.foe = name;
}

void Game::sendVitals(Character& ch) {
  const Vitals& v = ch.vitals;
  if (ch.session)
    ch.session->sendPackage("Char.Vitals", {{"hp", v.hp},
                                            {"maxhp", v.maxhp},
                                            {"mana", v.mana},
                                            {"maxmana", v.maxmana},
                                            {"mv", v.mv},
                                            {"maxmv", v.maxmv}});
  // The group is marked even without a session, so the other members' group views still refresh.
  markGroup(ch);
}

// Without a configured value, an hour is one real minute of rounds: 2000 ms rounds give 60000 /
// 2000 = 30 rounds, and the result is never below 1.
int Game::hourRounds() const { return hourRounds_ > 0 ? hourRounds_ : std::max(1, 60000 / roundMillis_); }

// Rounds up: with 30 rounds an hour, 31 rounds show as 2 hours, 30 as 1 and 0 as 0.
int Game::affectHours(int rounds) const { return (rounds + hourRounds() - 1) / hourRounds(); }

// Truncates: 45 rounds of 2000 ms give 90 seconds, and 1 round of 1500 ms gives 1.
long Game::affectSeconds(int rounds) const { return static_cast<long>(rounds) * roundMillis_ / 1000; }

// Only a Druid with a companion or a Magic User with a familiar has a pet; its max hp is 10 or 6
// per level, so a level 5 druid's companion has 50.
std::optional<Pet> petOf(const Character& ch) {
  if (ch.className == "Druid" && ch.companion)
    return Pet{std::string(abilities::companionName(ch.discipline)), "spirit", ch.level, 10 * ch.level, true};
  if (ch.className == "Magic User" && ch.familiar)
    return Pet{"a shimmering familiar", "familiar", ch.level, 6 * ch.level, false};
  return std::nullopt;
}

// ---- fights ----

void Game::startFight(Character& ch, const world::Mobile& mob) {
  // Only the first attacker becomes the creature's foe; later attackers join without turning it.
  if (mobileFighting(mob.vnum).empty()) turnMobile(mob.vnum, ch.name);
  ch.fighting = mob.vnum;
  send(ch, std::string(ansi::kBrightRed) + "You attack " + mob.name + "!" + ansi::kReset + "\r\n");
  sendToRoom(ch.room, markup::playerRef(ch.name) + ch.name + " attacks " + mob.name + "!\r\n", &ch);
  if (ch.session) ch.session->sendPackage("Combat.State", {{"active", true}, {"opponent", mob.name}});
  sendOccupants(ch.room);
}

void Game::stopFight(Character& ch) {
  // A fighting value of 0 means no fight, so a second stop sends nothing.
  if (!ch.fighting) return;
  // The foe is cleared only when it was this character, so another fighter's claim stays in place.
  if (const auto it = mobStates_.find(ch.fighting); it != mobStates_.end() && it->second.foe == ch.name)
    it->second.foe.clear();
  ch.fighting = 0;
  if (ch.session) ch.session->sendPackage("Combat.State", {{"active", false}});
}

void Game::round() {
  // The keys are copied first and each one is looked up again, so a character gone during an
  // earlier step is skipped rather than used after removal.
  std::vector<std::string> names;
  for (const auto& [key, ch] : characters_) names.push_back(key);
  // The phases run in order for everyone: all fights, then affects, then class ticks, then marks
  // and respawns.
  for (const std::string& key : names)
    if (Character* ch = find(key); ch && ch->fighting) fightRound(*ch);
  for (const std::string& key : names)
    if (Character* ch = find(key); ch && !ch->affects.empty()) tickAffects(*ch);
  for (const std::string& key : names)
    if (Character* ch = find(key)) tickClass(*ch);
  // Each mark loses one round, marks at 0 or below are dropped, and the room's occupants are
  // re-sent only if some mark was dropped.
  for (auto& [vnum, state] : mobStates_) {
    const std::size_t before = state.marks.size();
    for (Mark& m : state.marks) --m.rounds;
    std::erase_if(state.marks, [](const Mark& m) { return m.rounds <= 0; });
    if (state.marks.size() != before)
      if (const world::Mobile* mob = mobile(vnum)) sendOccupants(mob->room);
  }
  for (auto& [vnum, state] : mobStates_) {
    // respawnIn counts down only while the creature is dead; when it reaches 0 the creature
    // returns with full hp.
    if (!state.dead || --state.respawnIn > 0) continue;
    state.dead = false;
    state.hp = state.maxhp;
    if (const world::Mobile* mob = mobile(vnum)) {
      sendToRoom(mob->room, markup::ref("mob", vnum) + ansi::kYellow + text::capitalize(mob->name) + " arrives." +
                                ansi::kReset + "\r\n");
      sendOccupants(mob->room);
    }
  }
}

void Game::fightRound(Character& ch) {
  const world::Mobile* mob = mobile(ch.fighting);
  auto state = mobStates_.find(ch.fighting);
  // The fight ends quietly if the creature is unknown, dead or no longer in the character's room.
  if (!mob || state == mobStates_.end() || state->second.dead || mob->room != ch.room) {
    stopFight(ch);
    return;
  }
  const int room = ch.room;

  // The character swings.
  const int dealt = std::uniform_int_distribution<int>(2, 5)(random_);
  // The player deals 2 to 5 each round at every level; a true result from hurtMobile ends this
  // character's round at once, before the pet acts.
  if (hurtMobile(ch, *mob, dealt, "hit")) return;
  // Its pet joins in.
  if (const auto pet = petOf(ch)) {
    // The pet's bite grows with level, from 1 to 2 + level / 4, so 1 to 4 at level 8.
    const int bite = std::uniform_int_distribution<int>(1, 2 + ch.level / 4)(random_);
    if (hurtMobile(ch, *mob, bite, pet->companion ? "maul" : "claw", pet->name)) return;
  }

  // The creature swings back at the one it fights.
  if (mobileFighting(mob->vnum) != ch.name) return;
  // Stronger creatures hit harder: 1-3 at level 1, up to level + 2.
  int taken = std::uniform_int_distribution<int>(1, 2 + std::max(1, mob->level))(random_);
  // Protective affects halve the blow.
  for (const Affect& a : ch.affects)
    if (kWards.count(a.name)) {
      // Halving is integer division with a floor of 1: 7 becomes 3, and 1 stays 1.
      taken = std::max(1, taken / 2);
      break;
    }
  // Low health: the hit points falling below 30 percent.
  const bool wasHealthy = ch.vitals.hp * 10 >= ch.vitals.maxhp * 3;
  ch.vitals.hp -= taken;
  const bool died = ch.vitals.hp <= 0;
  // The same event goes to every character in the room, the one who was hit included.
  const json back{{"kind", "damage"},     {"source", mob->name},     {"target", ch.name},
                  {"ability", mob->attack}, {"amount", taken},       {"source_npc", true},
                  {"target_npc", false},  {"killed", died}};
  send(ch, swingLine(ansi::kRed, text::capitalize(mob->name) + " hits you. [" + std::to_string(taken) + "]"));
  for (Character* other : charactersIn(room)) {
    if (other != &ch) send(*other, swingLine(ansi::kYellow, text::capitalize(mob->name) + " hits " + ch.name + "."));
    if (other->session) other->session->sendPackage("Combat.Event", back);
  }
  sendVitals(ch);
  sendOccupants(room);
  // A death skips the low-health alert.
  if (died) die(ch);
  else if (wasHealthy && ch.vitals.hp * 10 < ch.vitals.maxhp * 3) alert(ch, "lowhp");
}

void Game::die(Character& ch) {
  const int where = ch.room;
  // The fight is stopped before the death messages, so Combat.State reports it over.
  stopFight(ch);
  send(ch, std::string(ansi::kBrightRed) + "You have been KILLED!!" + ansi::kReset + "\r\n");
  sendToRoom(where, markup::playerRef(ch.name) + ch.name + " is DEAD!!\r\n", &ch);
  if (ch.session) ch.session->sendPackage("Char.Death", {{"room", where}});
  // Revives at half max hp but at least 1, so maxhp 25 gives 12.
  ch.vitals.hp = std::max(1, ch.vitals.maxhp / 2);
  send(ch, "You wake up, aching, at the heart of the town.\r\n");
  // moveTo sends the start room's view and any soundtrack change between the death room and the
  // start room.
  moveTo(ch, world_.startRoom());
  sendVitals(ch);
}

bool Game::flee(Character& ch) {
  const world::Room* here = world_.room(ch.room);
  std::vector<int> ways;
  if (here)
    for (world::Direction d : world::kAllDirections) {
      const auto& exit = here->exit(d);
      // Only exits without a door or with an open door count, so closed doors block fleeing.
      if (exit && (!exit->door || exit->door->state == world::DoorState::Open)) ways.push_back(exit->to);
    }
  // With no way out, the fight goes on and false is returned.
  if (ways.empty()) return false;
  const int to = ways[std::uniform_int_distribution<std::size_t>(0, ways.size() - 1)(random_)];
  stopFight(ch);
  send(ch, "You flee head over heels!\r\n");
  sendToRoom(ch.room, markup::playerRef(ch.name) + ch.name + " flees head over heels!\r\n", &ch);
  moveTo(ch, to);
  return true;
}

void Game::moveTo(Character& ch, int room) {
  const int from = ch.room;
  ch.room = room;
  // The arrival text and the old room's occupant refresh happen only when the room really changes;
  // the room view is re-sent every time.
  if (from != room) {
    sendToRoom(room, markup::playerRef(ch.name) + ch.name + " arrives.\r\n", &ch);
    sendOccupants(from);
  }
  showRoom(ch);
  sendRoomPackages(ch);
  // Each other occupant gets its own Room.Mobs, built with it as the viewer.
  for (Character* other : charactersIn(room))
    if (other != &ch && other->session) other->session->sendPackage("Room.Mobs", occupantsPackage(*this, room, other));
  // sendMedia compares the old room with the new one to start or stop the town soundtrack.
  sendMedia(ch, from);
}

// ---- affects ----

void Game::addAffect(Character& ch, std::string name, int rounds, int effectId) {
  // An existing affect of the same name is ended on the client and replaced, so this method keeps
  // one affect per name and recasting restarts its rounds rather than stacking.
  for (auto it = ch.affects.begin(); it != ch.affects.end(); ++it) {
    if (it->name != name) continue;
    if (ch.session) ch.session->sendPackage("Effect.End", {{"id", it->effectId}});
    ch.affects.erase(it);
    break;
  }
  ch.affects.push_back(Affect{std::move(name), rounds, effectId});
  if (ch.session) ch.session->sendPackage("Effect.Update", {{"id", effectId}, {"rounds", rounds}});
  sendAffects(ch);
}

void Game::sendAffects(Character& ch) {
  if (!ch.session) return;
  json list = json::array();
  // Each affect is listed with both its rounded-up hours and its seconds.
  for (const Affect& a : ch.affects)
    list.push_back({{"name", a.name}, {"hours", affectHours(a.rounds)}, {"seconds", affectSeconds(a.rounds)}});
  ch.session->sendPackage("Char.Affects", list);
  markGroup(ch);
}

void Game::tickAffects(Character& ch) {
  bool ended = false;
  bool healed = false;
  bool hourPassed = false;  // an affect's hours changed: the lists show hours
  for (auto it = ch.affects.begin(); it != ch.affects.end();) {
    // This is checked before the decrement: with 30 rounds an hour, going from 31 rounds to 30
    // changes the hours from 2 to 1 and triggers a resend.
    hourPassed = hourPassed || affectHours(it->rounds - 1) != affectHours(it->rounds);
    // Regeneration heals 2 a round, capped at max hp, including in the round it ends.
    if (it->name == "regenerate" && ch.vitals.hp < ch.vitals.maxhp) {
      ch.vitals.hp = std::min(ch.vitals.maxhp, ch.vitals.hp + 2);
      healed = true;
    }
    if (--it->rounds > 0) {
      if (ch.session) ch.session->sendPackage("Effect.Update", {{"id", it->effectId}, {"rounds", it->rounds}});
      ++it;
      continue;
    }
    if (ch.session) ch.session->sendPackage("Effect.End", {{"id", it->effectId}});
    send(ch, it->name == "bless"        ? std::string("The warm light around you fades.\r\n")
             : it->name == "regenerate" ? std::string("Your wounds stop knitting.\r\n")
                                        : "Your " + it->name + " wears off.\r\n");
    // erase returns the next affect, so the loop neither skips an affect nor visits one twice.
    it = ch.affects.erase(it);
    ended = true;
    // Each ended affect gets its own fade alert.
    alert(ch, "fade");
  }
  if (healed) sendVitals(ch);
  // The full list is sent only when something ended or a shown hour changed, not every round.
  if (ended || hourPassed) sendAffects(ch);
}

// ---- groups ----

std::vector<Character*> Game::groupOf(const std::string& leader) {
  std::vector<Character*> out;
  // An empty leader means no group.
  if (leader.empty()) return out;
  // The leader is listed first, and only while it leads itself.
  if (Character* head = find(leader); head && head->leader == head->name) out.push_back(head);
  for (auto& [key, ch] : characters_)
    if (ch->leader == leader && ch->name != leader) out.push_back(ch.get());
  return out;
}

void Game::sendGroup(const std::string& leader) {
  // Clearing the dirty mark here lets a direct send stand in for a later flush.
  dirtyGroups_.erase(leader);
  const std::vector<Character*> members = groupOf(leader);
  Character* head = find(leader);
  // Each viewer gets its own list because "here" depends on the viewer's room.
  for (Character* viewer : members) {
    if (!viewer->session) continue;
    json list = json::array();
    for (Character* m : members) {
      json names = json::array();
      json expiring = json::array();
      json timers = json::array();
      for (const Affect& a : m->affects) {
        const int hours = affectHours(a.rounds);
        names.push_back(a.name);
        // An affect showing one hour (1 to hourRounds rounds left) counts as expiring.
        if (hours == 1) expiring.push_back(a.name);
        timers.push_back({{"name", a.name}, {"hours", hours}, {"seconds", affectSeconds(a.rounds)}});
      }
      const Vitals& v = m->vitals;
      list.push_back({{"name", m->name},       {"class", m->className}, {"level", m->level},
                      {"hp", v.hp},            {"maxhp", v.maxhp},      {"mana", v.mana},
                      {"maxmana", v.maxmana},  {"mv", v.mv},            {"maxmv", v.maxmv},
                      {"position", m->fighting ? "fighting" : "standing"},
                      {"here", m->room == viewer->room},
                      {"leader", m->name == leader}, {"npc", false}, {"pet", false},
                      {"affects", names},      {"expiring", expiring}, {"affectTimers", timers}});
      if (json monk = monkPackage(*m); !monk.is_null()) list.back()["monk"] = monk;
      if (json mage = magePackage(*m); !mage.is_null()) list.back()["mage"] = mage;
      // Its pet or companion follows it in the list.
      if (const auto pet = petOf(*m))
        list.push_back({{"name", pet->name},    {"class", pet->companion ? "Companion" : "Pet"},
                        {"level", pet->level},  {"hp", pet->maxhp},
                        {"maxhp", pet->maxhp},  {"mana", 0},
                        {"maxmana", 0},         {"mv", 0},
                        {"maxmv", 0},           {"position", m->fighting ? "fighting" : "standing"},
                        {"here", m->room == viewer->room}, {"leader", false},
                        {"npc", true},          {"pet", !pet->companion},
                        {"companion", pet->companion}, {"owner", m->name},
                        {"affects", json::array()}, {"expiring", json::array()},
                        {"affectTimers", json::array()}});
    }
    // The leader's name falls back to the given key when the leader is not found.
    viewer->session->sendPackage("Group",
                                 {{"leader", head ? head->name : leader}, {"tank", tankOf(leader)}, {"members", list}});
  }
}

void Game::markGroup(const Character& ch) {
  // Only characters in a group are marked, and flushGroups then sends each marked group once.
  if (!ch.leader.empty()) dirtyGroups_.insert(ch.leader);
}

void Game::flushGroups() {
  // Moving the set out and clearing the member leaves dirtyGroups_ surely empty while the sends
  // run, since a moved-from set's contents are unspecified.
  const std::set<std::string> leaders = std::move(dirtyGroups_);
  dirtyGroups_.clear();
  for (const std::string& leader : leaders) sendGroup(leader);
}

void Game::leaveGroup(Character& ch) {
  // A character not in a group has nothing to leave.
  if (ch.leader.empty()) return;
  const std::string leader = ch.leader;
  std::vector<Character*> members = groupOf(leader);
  if (ch.name == leader) {
    // The leader leaving disbands the group.
    for (Character* m : members) {
      m->leader.clear();
      // A null Group package clears the client's group view.
      if (m->session) m->session->sendPackage("Group", json());
      if (m != &ch) send(*m, "Your group has been disbanded.\r\n");
    }
    return;
  }
  ch.leader.clear();
  if (ch.session) ch.session->sendPackage("Group", json());
  // The group is looked up again now that this character has left it.
  members = groupOf(leader);
  // A group reduced to one member dissolves, so the last member is cleared as well.
  if (members.size() <= 1) {
    for (Character* m : members) {
      m->leader.clear();
      if (m->session) m->session->sendPackage("Group", json());
    }
  } else {
    sendGroup(leader);
  }
}

// ---- channels ----

void Game::channel(Character& to, std::string_view name, const std::string& line, const std::string& message,
                   const std::string& talker, bool always) {
  // A character without a session gets nothing, not even the package; "self" compares the names
  // case-insensitively.
  if (!to.session) return;
  to.session->sendPackage("Comm.Channel", {{"channel", name},
                                           {"line", line},
                                           {"text", message},
                                           {"talker", talker},
                                           {"self", lower(talker) == lower(to.name)}});
  // The package always goes, but the plain line goes only when forced or when the client wants
  // channel text.
  if (always || to.session->channelText()) send(to, line + "\r\n");
}

// ---- media ----

bool Game::takesMedia(const Character& ch) const { return ch.session && ch.session->option("media", false); }

// An unknown room does not count as town.
bool Game::inTown(const Character& ch) const {
  const world::Room* room = world_.room(ch.room);
  return room && room->zone == kTownZone;
}

void Game::sendMediaSettings(Character& ch) {
  if (takesMedia(ch)) ch.session->sendPackage("KestrelMoor.Media.Settings", media::settingsPackage(ch.media));
}

void Game::sendMedia(Character& ch, int fromRoom) {
  if (!takesMedia(ch)) return;
  // A fromRoom of 0 also sends the settings first.
  if (fromRoom == 0) sendMediaSettings(ch);
  // With music off, moves send no play or stop.
  if (!ch.media.music) return;
  const world::Room* from = world_.room(fromRoom);
  const bool wasInTown = from && from->zone == kTownZone;
  // Only crossing the town's edge sends anything: moving within town or within the wild leaves the
  // music as it is, and leaving town fades it out over 2000.
  if (inTown(ch) && !wasInTown) {
    ch.session->sendPackage("Client.Media.Play", media::musicPlay(mediaBase_, media::kTownTrack, false, ch.media.musicVolume));
  } else if (wasInTown && !inTown(ch)) {
    ch.session->sendPackage("Client.Media.Stop", media::musicStop(media::kTownTrack, 2000));
  }
}

void Game::alert(Character& ch, std::string_view kind) {
  // Three checks must pass: a client that takes media, sounds on, and that kind's switch on. An
  // unknown kind never plays.
  if (!takesMedia(ch) || !ch.media.sounds || !ch.media.alert(kind)) return;
  ch.session->sendPackage("Client.Media.Play", media::soundPlay(mediaBase_, kind, false, ch.media.soundVolume));
}

}  // namespace kestrel::engine::game
