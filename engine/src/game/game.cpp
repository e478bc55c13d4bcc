/*
 * Keeps the running game's characters, keyed by lower-case name, and sends them what they see:
 * room text, arrival and departure lines, and JSON state packages. enter either takes over a
 * character already playing under the account's name or builds a new one from the account,
 * registers it and announces it to the room. leave saves the character, unlinks it from groups,
 * followers and its session, erases it and only then tells the room. Creature hit points start in
 * mobStates_, seeded by the constructor. The free functions build the Room.Info and Room.Mobs
 * packages that sendRoomPackages and sendOccupants deliver.
 */
#include "game/game.h"

#include "game/commands.h"
#include "game/session.h"
#include "net/connection.h"
#include "text/ansi.h"
#include "text/markup.h"
#include "text/text_util.h"

namespace kestrel::engine::game {

using nlohmann::json;
using world::Direction;

Game::Game(world::World world, accounts::AccountStore& accounts, accounts::PasswordHasher& hasher, std::uint64_t seed,
           const Log& log)
    : world_(std::move(world)), accounts_(accounts), hasher_(hasher), random_(seed), log_(log) {
  // Only creatures with positive hit points get a state: full health, not dead, no respawn wait. A
  // vnum listed twice keeps the last creature's values.
  for (const world::Mobile& mob : world_.mobiles())
    if (mob.hp > 0) mobStates_[mob.vnum] = MobState{mob.hp, mob.hp, false, 0};
}

Character* Game::find(std::string_view name) {
  // Keys are lower-case, so "Alice" and "alice" find the same character.
  auto it = characters_.find(text::toLower(name));
  return it == characters_.end() ? nullptr : it->second.get();
}

// A linear scan over every character, in the map's lower-case name order.
std::vector<Character*> Game::charactersIn(int room) {
  std::vector<Character*> out;
  for (auto& [key, ch] : characters_)
    if (ch->room == room) out.push_back(ch.get());
  return out;
}

Character& Game::enter(Session& session, const accounts::Account& account, bool isNew) {
  // Takeover: the old session is detached and closed, the character is pointed at the new session,
  // and it takes the account's password hash.
  if (Character* existing = find(account.name)) {
    if (Session* old = existing->session) {
      old->detachCharacter();
      old->close("\r\nSomeone has logged in as you from elsewhere. Goodbye.\r\n");
    }
    existing->session = &session;
    existing->passwordHash = account.passwordHash;
    log_.info("reconnect: " + existing->name + " from " + session.peer());
    // No arrival line goes to the room and no Room.Mobs goes to the others here, because the
    // character never left the room.
    send(*existing, "You were already in the game; your other connection has been closed.\r\n\r\n");
    showRoom(*existing);
    sendStatusPackages(*existing);
    sendAffects(*existing);
    sendRoomPackages(*existing);
    // The group is resent only when the character has a leader.
    if (!existing->leader.empty()) sendGroup(existing->leader);
    sendMedia(*existing, 0);
    return *existing;
  }

  auto ch = std::make_unique<Character>();
  ch->name = account.name;
  ch->passwordHash = account.passwordHash;
  ch->gameAccount = account.gameAccount;
  // A room that is missing from the world falls back to the start room, and a level of 0 or below
  // falls back to startLevel_.
  ch->room = world_.room(account.room) ? account.room : world_.startRoom();
  ch->level = account.level > 0 ? account.level : startLevel_;
  // An unknown class name gives an empty result, which selects defaultClass_.
  applyClass(*ch, abilities::findClass(account.className).empty() ? std::string_view(defaultClass_)
                                                                   : abilities::findClass(account.className));
  ch->session = &session;
  // The reference is taken before the unique_ptr moves into the map. The Character itself does not
  // move, so ref stays valid.
  Character& ref = *ch;
  // find above found no entry under this lower-case key, so emplace inserts.
  characters_.emplace(text::toLower(account.name), std::move(ch));
  log_.info(std::string(isNew ? "new character: " : "login: ") + ref.name + " from " + session.peer());

  if (isNew) {
    send(ref, std::string("\r\nWelcome to Kestrel Moor, ") + ansi::kBrightWhite + ref.name + ansi::kReset +
                  "! If you are new here, type " + ansi::kBrightGreen + "help" + ansi::kReset + ".\r\n\r\n");
  } else {
    send(ref, std::string("\r\nWelcome back, ") + ansi::kBrightWhite + ref.name + ansi::kReset + ".\r\n\r\n");
  }
  // The newcomer is left out of its own arrival line; sendOccupants below refreshes Room.Mobs for
  // everyone in the room.
  sendToRoom(ref.room, markup::playerRef(ref.name) + ref.name + " has entered the game.\r\n", &ref);
  showRoom(ref);
  sendStatusPackages(ref);
  sendAffects(ref);
  sendRoomPackages(ref);
  sendOccupants(ref.room);
  sendMedia(ref, 0);
  return ref;
}

bool Game::save(const Character& ch) {
  // The class Adventurer is stored as an empty name.
  accounts::Account account{ch.name, ch.passwordHash, ch.room, ch.gameAccount,
                            ch.className == "Adventurer" ? std::string() : ch.className, ch.level};
  const bool ok = accounts_.save(account);
  // A failed save is only logged; leave ignores the result.
  if (!ok) log_.info("could not save " + ch.name);
  return ok;
}

void Game::leave(Character& ch, LeaveReason reason) {
  // Saving and leaving the group happen first, while ch is still whole.
  save(ch);
  leaveGroup(ch);
  for (auto& [key, other] : characters_)
    if (text::toLower(other->following) == text::toLower(ch.name)) other->following.clear();
  // These copies are needed because erase destroys ch.
  const int room = ch.room;
  const std::string name = ch.name;
  Session* session = ch.session;
  ch.session = nullptr;
  if (session) session->detachCharacter();
  characters_.erase(text::toLower(name));  // `ch` is gone from here on

  log_.info("leave: " + name + (reason == LeaveReason::Quit ? " (quit)" : reason == LeaveReason::LinkLost ? " (connection closed)" : " (shutdown)"));
  // On shutdown nobody is told, since every character is leaving.
  if (reason != LeaveReason::Shutdown) {
    sendToRoom(room, markup::playerRef(name) + name + " has left the game.\r\n");
    sendOccupants(room);
  }
  // A lost link gets no farewell close; only quit and shutdown close the session.
  if (session && reason == LeaveReason::Quit)
    session->close("Goodbye, " + name + ". Come back soon!\r\n");
  else if (session && reason == LeaveReason::Shutdown)
    session->close(net::kShutdownFarewell);
}

void Game::shutdown() {
  // Pointers are gathered first because leave erases from characters_, and erasing while looping
  // over the map would break the loop.
  std::vector<Character*> all;
  for (auto& [key, ch] : characters_) all.push_back(ch.get());
  for (Character* ch : all) leave(*ch, LeaveReason::Shutdown);
}

void Game::interpret(Character& ch, std::string_view line) { commands::interpret(*this, ch, line); }

void Game::send(Character& ch, std::string_view text) {
  if (ch.session) ch.session->write(text);
}

void Game::sendToRoom(int room, std::string_view text, const Character* except) {
  for (Character* other : charactersIn(room))
    if (other != except) send(*other, text);
}

// For example, 20 hp, 15 mana and 40 moves give "<20hp 15m 40mv> ".
std::string Game::prompt(const Character& ch) const {
  const Vitals& v = ch.vitals;
  return "<" + std::to_string(v.hp) + "hp " + std::to_string(v.mana) + "m " + std::to_string(v.mv) + "mv> ";
}

void Game::flushPrompts() {
  // Group packages are flushed before the prompts that follow them.
  flushGroups();
  for (auto& [key, ch] : characters_)
    if (ch->session && ch->session->promptDue()) ch->session->writePrompt();
}

void Game::showRoom(Character& ch) {
  const world::Room* room = world_.room(ch.room);
  if (!room) {
    send(ch, "You are floating in a formless void.\r\n");
    return;
  }
  // A character without a session wraps at 80 columns.
  const std::size_t width = static_cast<std::size_t>(ch.session ? ch.session->width() : 80);
  // The title and the description are the room's lines: they carry the
  // "room" tag, and the title refers to the room.
  std::string out = markup::tagOn("room");
  out += markup::ref("room", room->vnum) + ansi::kBrightCyan + room->name + ansi::kReset + "\r\n";
  out += text::wrap(room->description, width);
  out += markup::tagOff("room");

  std::string exits;
  // Each exit adds a space and its direction name. A door that is not open adds its name and state
  // in parentheses. With no exits the line reads "[ Exits: none ]".
  for (Direction d : world::kAllDirections) {
    const auto& exit = room->exit(d);
    if (!exit) continue;
    exits += ' ';
    exits += world::name(d);
    if (exit->door && exit->door->state != world::DoorState::Open)
      exits += " (" + exit->door->name + ", " + std::string(world::doorStateName(exit->door->state)) + ")";
  }
  out += std::string(ansi::kGreen) + "[ Exits:" + (exits.empty() ? std::string(" none") : exits) + " ]" +
         ansi::kReset + "\r\n";

  for (const world::Mobile* mob : mobilesIn(ch.room))
    out += markup::ref("mob", mob->vnum) + ansi::kYellow + mob->roomText + ansi::kReset + "\r\n";
  for (Character* other : charactersIn(ch.room))
    if (other != &ch)
      out += markup::playerRef(other->name) + ansi::kBrightWhite + other->name + " is standing here." + ansi::kReset +
             "\r\n";
  send(ch, out);
}

void Game::mobilesReact(Character& ch) {
  for (const world::Mobile* mob : mobilesIn(ch.room)) {
    if (mob->emotes.empty()) continue;
    // Each creature with emotes reacts only when the draw from 0..2 is 0, a one in three chance.
    if (std::uniform_int_distribution<int>(0, 2)(random_) != 0) continue;
    // emotes is not empty here, so size() - 1 cannot wrap around.
    const auto pick = std::uniform_int_distribution<std::size_t>(0, mob->emotes.size() - 1)(random_);
    sendToRoom(ch.room, markup::ref("mob", mob->vnum) + ansi::kYellow + text::capitalize(mob->name) + " " + mob->emotes[pick] +
                            ansi::kReset + "\r\n");
  }
}

json roomInfoPackage(const world::World& world, int vnum) {
  const world::Room* room = world.room(vnum);
  // An unknown room gives an empty object.
  if (!room) return json::object();
  json exits = json::object();
  json doors = json::object();
  for (Direction d : world::kAllDirections) {
    const auto& exit = room->exit(d);
    if (!exit) continue;
    // exits maps each direction name to its destination vnum; doors lists only doors that are not
    // open.
    exits[std::string(world::name(d))] = exit->to;
    if (exit->door && exit->door->state != world::DoorState::Open)
      doors[std::string(world::name(d))] = std::string(world::doorStateName(exit->door->state));
  }
  const world::Zone* zone = world.zone(room->zone);
  // A missing zone gives an empty zone name.
  return json{{"num", room->vnum}, {"name", room->name},  {"zone", zone ? zone->name : std::string()},
              {"sector", room->sector}, {"exits", exits}, {"doors", doors}};
}

int healthBand(int pct) {
  // For example, 100 or more gives 6, 74 gives 3, 14 gives 0, and negative values give 0.
  if (pct >= 100) return 6;
  if (pct >= 90) return 5;
  if (pct >= 75) return 4;
  if (pct >= 50) return 3;
  if (pct >= 30) return 2;
  if (pct >= 15) return 1;
  return 0;
}

json occupantsPackage(Game& game, int room, const Character* viewer) {
  json list = json::array();
  for (const world::Mobile* mob : game.mobilesIn(room)) {
    // keywords.front() assumes every creature has at least one keyword.
    json entry{{"name", mob->name}, {"target", mob->keywords.front()}, {"level", mob->level}, {"npc", true}};
    const auto [hp, maxhp] = game.mobileHealth(mob->vnum);
    // Only creatures that can be fought (maxhp > 0) get health, fight and mark fields.
    if (maxhp > 0) {
      // Integer percent: 7 of 30 hp gives 23, which is band 1.
      const int pct = hp * 100 / maxhp;
      entry["hp_pct"] = pct;
      entry["band"] = healthBand(pct);
      const std::string foe = game.mobileFighting(mob->vnum);
      entry["is_target"] = viewer && viewer->fighting == mob->vnum;
      if (!foe.empty()) entry["fighting"] = foe;
      game.addMarks(entry, mob->vnum, viewer);
      // True when the creature's foe shares the viewer's leader; the lambda runs only after the
      // checks before it pass.
      entry["vs_group"] = viewer && !viewer->leader.empty() && !foe.empty() && [&] {
        Character* f = game.find(foe);
        return f && f->leader == viewer->leader;
      }();
    }
    list.push_back(entry);
  }
  const auto groupedWithViewer = [&](const Character& ch) {
    return viewer && !viewer->leader.empty() && ch.leader == viewer->leader;
  };
  for (Character* ch : game.charactersIn(room)) {
    if (ch != viewer) {
      json entry{{"name", ch->name}, {"target", text::toLower(ch->name)}, {"level", ch->level}, {"npc", false}};
      // A player with maxhp 0 shows as 100 percent.
      entry["hp_pct"] = ch->vitals.maxhp > 0 ? ch->vitals.hp * 100 / ch->vitals.maxhp : 100;
      entry["band"] = healthBand(entry["hp_pct"].get<int>());
      entry["grouped"] = groupedWithViewer(*ch);
      entry["is_target"] = false;
      entry["vs_group"] = false;
      // fighting is the creature's name, set only when the fought vnum is nonzero and resolves to
      // a creature.
      if (const world::Mobile* foe = ch->fighting ? game.mobile(ch->fighting) : nullptr) entry["fighting"] = foe->name;
      list.push_back(entry);
    }
    // Pets and companions, the viewer's own too: friendly when they belong to
    // the viewer or its group, grouped when the Group package lists them.
    if (const auto pet = petOf(*ch)) {
      const bool grouped = groupedWithViewer(*ch);
      // A pet always reports full health, 100 percent and band 6.
      list.push_back({{"name", pet->name},
                      {"target", pet->keyword},
                      {"level", pet->level},
                      {"npc", true},
                      {"pet", !pet->companion},
                      {"companion", pet->companion},
                      {"owner", ch->name},
                      {"friendly_pet", ch == viewer || grouped},
                      {"grouped", grouped},
                      {"hp_pct", 100},
                      {"band", 6},
                      {"is_target", false},
                      {"vs_group", false}});
    }
  }
  return list;
}

void Game::sendRoomPackages(Character& ch) {
  // A character without a session gets no packages.
  if (!ch.session) return;
  ch.session->sendPackage("Room.Info", roomInfoPackage(world_, ch.room));
  ch.session->sendPackage("Room.Mobs", occupantsPackage(*this, ch.room, &ch));
}

void Game::sendOccupants(int room) {
  // Each viewer gets its own list, since is_target, grouped and vs_group depend on the viewer.
  for (Character* ch : charactersIn(room))
    if (ch->session) ch->session->sendPackage("Room.Mobs", occupantsPackage(*this, room, ch));
}

void Game::sendStatusPackages(Character& ch) {
  if (!ch.session) return;
  // Char.Status goes out before Char.Vitals.
  sendStatus(ch);
  const Vitals& v = ch.vitals;
  ch.session->sendPackage("Char.Vitals", {{"hp", v.hp},
                                          {"maxhp", v.maxhp},
                                          {"mana", v.mana},
                                          {"maxmana", v.maxmana},
                                          {"mv", v.mv},
                                          {"maxmv", v.maxmv}});
}

}  // namespace kestrel::engine::game
