/*
 * Turns a player's typed line into game actions. interpret trims the line and sends a leading
 * quote to say. It then offers the first word to the class ability words, and after that to a
 * static command table that matches either by prefix or by the whole word. Every handler gets a
 * Context holding the game, the acting character and the rest of the line, and answers through
 * Game's send, channel and sendToRoom calls or through session packages. After a table command
 * runs, the copies of the line are wiped, because an account command may carry a password.
 */
#include "game/commands.h"

#include <functional>
#include <optional>
#include <vector>

#include "accounts/password_hasher.h"
#include "game/abilities.h"
#include "game/account_commands.h"
#include "game/burst.h"
#include "game/game.h"
#include "game/media_commands.h"
#include "game/session.h"
#include "text/ansi.h"
#include "text/markup.h"
#include "text/text_util.h"

namespace kestrel::engine::game::commands {
namespace {

using world::Direction;
using world::DoorState;

// Per-command bundle handed to each handler; args is the text after the command word, already
// split off by interpret, and is wiped once the handler returns.
struct Context {
  Game& game;
  Character& ch;
  std::string args;
};

// One table entry: name is matched against the typed word and is also what resolve hands back; run
// is the handler; exact entries match only the whole word, never an abbreviation.
struct Command {
  std::string_view name;
  std::function<void(Context&)> run;
  bool exact = false;  // must be typed in full
};

// Moves the character through the exit in direction d, refusing when the exit is missing or its
// door is not open. The leave message goes to the old room before ch.room changes and the arrive
// message goes to the new room after, so each room hears the right line. It then refreshes the
// mover's view and packages, updates occupants on both sides and ends any fight. Last, it
// recursively moves followers still standing in the room left behind.
void move(Context& c, Direction d) {
  Game& game = c.game;
  Character& ch = c.ch;
  const world::Room* here = game.world().room(ch.room);
  // here is null when the character's room number is unknown; exit then points at the room's
  // optional exit, and an empty optional means there is no way out that side.
  const auto* exit = here ? &here->exit(d) : nullptr;
  if (!exit || !*exit) {
    game.send(ch, "Alas, you cannot go that way.\r\n");
    return;
  }
  if ((*exit)->door && (*exit)->door->state != DoorState::Open) {
    game.send(ch, "The " + (*exit)->door->name + " is closed.\r\n");
    return;
  }
  const int from = ch.room;
  const int to = (*exit)->to;
  game.sendToRoom(from, markup::playerRef(ch.name) + ch.name + " leaves " + std::string(world::name(d)) + ".\r\n", &ch);
  ch.room = to;
  game.sendToRoom(to, markup::playerRef(ch.name) + ch.name + " arrives " + std::string(world::arrivingFrom(d)) + ".\r\n", &ch);
  game.showRoom(ch);
  game.sendRoomPackages(ch);
  game.sendOccupants(from);
  for (Character* other : game.charactersIn(to))
    if (other != &ch && other->session) other->session->sendPackage("Room.Mobs", occupantsPackage(game, to, other));
  game.sendMedia(ch, from);
  if (ch.fighting) game.stopFight(ch);
  game.mobilesReact(ch);
  game.markGroup(ch);
  // Followers in the room left behind come along.
  for (Character* follower : game.charactersIn(from)) {
    // Names are compared in lower case, so a follower who stored "bob" still follows "Bob";
    // followers who are fighting stay behind.
    if (text::toLower(follower->following) != text::toLower(ch.name) || follower->fighting) continue;
    game.send(*follower, "You follow " + ch.name + ".\r\n");
    Context fc{game, *follower, {}};
    move(fc, d);
  }
}

// Returns the first mobile in the room with any keyword that the word begins, in mobilesIn order;
// "gob" matches a mobile keyed "goblin". Returns null when nothing matches.
const world::Mobile* findMobile(Game& game, int room, std::string_view word) {
  for (const world::Mobile* mob : game.mobilesIn(room))
    for (const std::string& k : mob->keywords)
      if (text::isPrefixOf(word, k)) return mob;
  return nullptr;
}

// Resolves the first word in a fixed priority: direction, then mobile, then character in the room.
// A word that parses as a direction is never looked up as a creature or player.
void look(Context& c) {
  Game& game = c.game;
  if (c.args.empty()) {
    game.showRoom(c.ch);
    return;
  }
  const std::string target = text::splitWords(c.args).front();
  const world::Room* here = game.world().room(c.ch.room);
  if (auto d = world::parseDirection(target); d && here) {
    const auto& exit = here->exit(*d);
    if (!exit) {
      game.send(c.ch, "You see nothing special in that direction.\r\n");
    } else if (exit->door && exit->door->state != DoorState::Open) {
      game.send(c.ch, "The " + exit->door->name + " is " + std::string(world::doorStateName(exit->door->state)) + ".\r\n");
    } else {
      const world::Room* there = game.world().room(exit->to);
      game.send(c.ch, "Looking " + std::string(world::name(*d)) + ", you see " + std::string(ansi::kCyan) +
                          (there ? there->name : std::string("nothing")) + ansi::kReset + ".\r\n");
    }
    return;
  }
  if (const world::Mobile* mob = findMobile(game, c.ch.room, target)) {
    // Wrap width comes from the client session, falling back to 80 columns for a character without
    // one.
    const std::size_t width = static_cast<std::size_t>(c.ch.session ? c.ch.session->width() : 80);
    game.send(c.ch, markup::ref("mob", mob->vnum) +
                        (mob->description.empty() ? "You see nothing special about " + mob->name + ".\r\n"
                                                  : text::wrap(mob->description, width)));
    return;
  }
  // The first character in the room whose name begins with the word wins, and that can be the
  // looker.
  for (Character* other : game.charactersIn(c.ch.room)) {
    if (text::isPrefixOf(target, other->name)) {
      if (other == &c.ch)
        game.send(c.ch, "You look yourself over. You look like a new adventurer, ready for the moor.\r\n");
      else
        game.send(c.ch, other->name + " is a level " + std::to_string(other->level) + " " + text::toLower(other->className) +
                            ", looking about with curiosity.\r\n");
      return;
    }
  }
  game.send(c.ch, "You do not see that here.\r\n");
}

// The speaker gets the "You say" form and everyone else in the room gets the named form with a
// player reference.
void say(Context& c) {
  if (c.args.empty()) {
    c.game.send(c.ch, "Say what?\r\n");
    return;
  }
  // Speech in the room always stays in the game text as well.
  c.game.channel(c.ch, "say", std::string(ansi::kCyan) + "You say, '" + c.args + "'" + ansi::kReset, c.args, c.ch.name,
                 true);
  for (Character* other : c.game.charactersIn(c.ch.room))
    if (other != &c.ch)
      c.game.channel(*other, "say",
                     markup::playerRef(c.ch.name) + ansi::kCyan + c.ch.name + " says, '" + c.args + "'" + ansi::kReset,
                     c.args, c.ch.name, true);
}

void tell(Context& c) {
  // splitCommand separates the first word (the recipient) from the rest (the message); either
  // being empty stops with the usage line.
  auto [name, message] = text::splitCommand(c.args);
  if (name.empty() || message.empty()) return c.game.send(c.ch, "Tell whom what?\r\n");
  // Found by name through Game::find, not limited to the sender's room.
  Character* to = c.game.find(name);
  if (!to) return c.game.send(c.ch, "No one by that name is here.\r\n");
  if (to == &c.ch) return c.game.send(c.ch, "You talk to yourself for a while.\r\n");
  c.game.channel(c.ch, "tell",
                 std::string(ansi::kBrightMagenta) + "You tell " + to->name + ", '" + message + "'" + ansi::kReset,
                 message, c.ch.name);
  c.game.channel(*to, "tell",
                 markup::playerRef(c.ch.name) + ansi::kBrightMagenta + c.ch.name + " tells you, '" + message + "'" +
                     ansi::kReset,
                 message, c.ch.name);
}

// Pointers to every character are gathered first and the sends then run over that list, so the
// sender sees "You gossip" and each other player sees the named line.
void gossip(Context& c) {
  if (c.args.empty()) return c.game.send(c.ch, "Gossip what?\r\n");
  std::vector<Character*> everyone;
  for (const auto& [key, other] : c.game.characters()) everyone.push_back(other.get());
  for (Character* other : everyone)
    c.game.channel(*other, "gossip",
                   other == &c.ch ? std::string(ansi::kBrightYellow) + "You gossip, '" + c.args + "'" + ansi::kReset
                                  : markup::playerRef(c.ch.name) + ansi::kBrightYellow + c.ch.name + " gossips, '" +
                                        c.args + "'" + ansi::kReset,
                   c.args, c.ch.name);
}

// Same broadcast shape as gossip, on the shout channel and in red.
void shout(Context& c) {
  if (c.args.empty()) return c.game.send(c.ch, "Shout what?\r\n");
  std::vector<Character*> everyone;
  for (const auto& [key, other] : c.game.characters()) everyone.push_back(other.get());
  for (Character* other : everyone)
    c.game.channel(*other, "shout",
                   other == &c.ch ? std::string(ansi::kBrightRed) + "You shout, '" + c.args + "'" + ansi::kReset
                                  : markup::playerRef(c.ch.name) + ansi::kBrightRed + c.ch.name + " shouts, '" +
                                        c.args + "'" + ansi::kReset,
                   c.args, c.ch.name);
}

// Reaches everyone in the group keyed by the speaker's leader, the speaker included; characters
// with no leader are refused.
void gsay(Context& c) {
  if (c.ch.leader.empty()) return c.game.send(c.ch, "You are not in a group.\r\n");
  if (c.args.empty()) return c.game.send(c.ch, "Tell your group what?\r\n");
  for (Character* other : c.game.groupOf(c.ch.leader))
    c.game.channel(*other, "gsay",
                   other == &c.ch ? std::string(ansi::kBrightGreen) + "You tell your group, '" + c.args + "'" + ansi::kReset
                                  : markup::playerRef(c.ch.name) + ansi::kBrightGreen + c.ch.name +
                                        " tells the group, '" + c.args + "'" + ansi::kReset,
                   c.args, c.ch.name);
}

// Picks the first character in the room whose name begins with the word, ignoring case; naming
// oneself stops following.
void follow(Context& c) {
  if (c.args.empty()) return c.game.send(c.ch, "Follow whom?\r\n");
  const std::string word = text::splitWords(c.args).front();
  Character* target = nullptr;
  for (Character* other : c.game.charactersIn(c.ch.room))
    if (text::isPrefixOf(text::toLower(word), text::toLower(other->name))) target = target ? target : other;
  if (!target) return c.game.send(c.ch, "You do not see that player here.\r\n");
  // Following yourself clears the follow, tells the old leader if it can still be found, and
  // leaves any group.
  if (target == &c.ch) {
    if (c.ch.following.empty()) return c.game.send(c.ch, "You already follow only yourself.\r\n");
    if (Character* old = c.game.find(c.ch.following)) c.game.send(*old, c.ch.name + " stops following you.\r\n");
    c.ch.following.clear();
    c.game.leaveGroup(c.ch);
    return c.game.send(c.ch, "You stop following anyone.\r\n");
  }
  // A member of someone else's group leaves it before switching leaders; a leader, or an ungrouped
  // character, keeps their state.
  if (!c.ch.leader.empty() && c.ch.leader != c.ch.name) c.game.leaveGroup(c.ch);
  c.ch.following = target->name;
  c.game.send(c.ch, "You now follow " + target->name + ".\r\n");
  c.game.send(*target, markup::playerRef(c.ch.name) + c.ch.name + " now follows you.\r\n");
}

// The leader names who tanks for the group (the leader itself by default).
void groupTank(Context& c, const std::string& word) {
  if (c.ch.leader.empty()) return c.game.send(c.ch, "You are not in a group.\r\n");
  Character* tank = nullptr;
  for (Character* m : c.game.groupOf(c.ch.name))
    if (!tank && text::isPrefixOf(word, text::toLower(m->name))) tank = m;
  if (!tank) return c.game.send(c.ch, "There is no one of that name in your group.\r\n");
  // An empty tank string means the leader itself tanks, so naming yourself restores the default.
  c.ch.tank = tank == &c.ch ? std::string() : tank->name;
  for (Character* m : c.game.groupOf(c.ch.name))
    c.game.send(*m, m == tank ? std::string("You are now the group's tank.\r\n") : tank->name + " is now the group's tank.\r\n");
  c.game.sendGroup(c.ch.name);
}

// With no arguments it lists the caller's group with hit points. Otherwise only a leader or an
// ungrouped character may act: "group tank <name>" picks the tank, and "group <name>" toggles a
// follower in or out of the group.
void group(Context& c) {
  if (c.args.empty()) {
    if (c.ch.leader.empty()) return c.game.send(c.ch, "You are not in a group.\r\n");
    std::string out = c.ch.leader + "'s group:\r\n";
    for (Character* m : c.game.groupOf(c.ch.leader))
      out += "  " + m->name + " <" + std::to_string(m->vitals.hp) + "/" + std::to_string(m->vitals.maxhp) + "hp>\r\n";
    return c.game.send(c.ch, out);
  }
  if (!c.ch.leader.empty() && c.ch.leader != c.ch.name)
    return c.game.send(c.ch, "You are not the leader of your group.\r\n");
  const std::vector<std::string> words = text::splitWords(c.args);
  // Exactly two words with "tank" first go to groupTank; any other shape is treated as a player
  // name.
  if (words.size() == 2 && text::toLower(words[0]) == "tank") return groupTank(c, text::toLower(words[1]));
  const std::string word = text::toLower(words.front());
  Character* target = nullptr;
  for (Character* other : c.game.charactersIn(c.ch.room))
    if (other != &c.ch && text::isPrefixOf(word, text::toLower(other->name))) target = target ? target : other;
  if (!target) return c.game.send(c.ch, "You do not see that player here.\r\n");
  // Only characters already following the caller can be grouped, compared without regard to case.
  if (text::toLower(target->following) != text::toLower(c.ch.name))
    return c.game.send(c.ch, target->name + " is not following you.\r\n");
  // A target already in the caller's group is removed instead, so the same command both adds and
  // removes.
  if (target->leader == c.ch.name) {
    c.game.send(c.ch, "You remove " + target->name + " from your group.\r\n");
    c.game.send(*target, c.ch.name + " removes you from the group.\r\n");
    return c.game.leaveGroup(*target);
  }
  // Grouping someone makes the caller a leader of its own group first, then adds the target and
  // refreshes the group display.
  c.ch.leader = c.ch.name;
  target->leader = c.ch.name;
  c.game.send(c.ch, target->name + " is now a member of your group.\r\n");
  c.game.send(*target, "You are now a member of " + c.ch.name + "'s group.\r\n");
  c.game.sendGroup(c.ch.name);
}

// Mobiles are matched before players. A word that names a player in the room gets the
// no-fighting-adventurers refusal instead of "They aren't here".
void kill(Context& c) {
  if (c.args.empty()) return c.game.send(c.ch, "Kill whom?\r\n");
  const std::string word = text::toLower(text::splitWords(c.args).front());
  const world::Mobile* mob = findMobile(c.game, c.ch.room, word);
  if (!mob) {
    for (Character* other : c.game.charactersIn(c.ch.room))
      if (text::isPrefixOf(word, text::toLower(other->name)))
        return c.game.send(c.ch, "You cannot fight other adventurers here.\r\n");
    return c.game.send(c.ch, "They aren't here.\r\n");
  }
  // A mobile whose second mobileHealth value is 0 is refused as a target; scout counts such
  // mobiles as passive.
  if (c.game.mobileHealth(mob->vnum).second == 0)
    return c.game.send(c.ch, text::capitalize(mob->name) + " is not someone you can fight.\r\n");
  // fighting holds the vnum of the mobile being fought, so attacking the same one again is
  // refused.
  if (c.ch.fighting == mob->vnum) return c.game.send(c.ch, "You are already doing your best!\r\n");
  c.game.startFight(c.ch, *mob);
}

// Looks into the rooms next door: Room.Scout with the number of creatures in
// each (those that can be fought count as aggressive).
void scout(Context& c) {
  const world::Room* here = c.game.world().room(c.ch.room);
  nlohmann::json rooms = nlohmann::json::array();
  std::string out = "You look around carefully.\r\n";
  if (here)
    for (Direction d : world::kAllDirections) {
      const auto& exit = here->exit(d);
      // Exits behind closed or locked doors are not looked through.
      if (!exit || (exit->door && exit->door->state != DoorState::Open)) continue;
      bool seen = false;
      // Rooms are de-duplicated by destination: two exits into the same room give one entry and
      // one output line, and collection stops at 10 rooms.
      for (const auto& r : rooms) seen = seen || r["num"] == exit->to;
      if (seen || rooms.size() >= 10) continue;
      int aggressive = 0, passive = 0;
      for (const world::Mobile* mob : c.game.mobilesIn(exit->to))
        ++(c.game.mobileHealth(mob->vnum).second > 0 ? aggressive : passive);
      rooms.push_back({{"num", exit->to}, {"aggressive", aggressive}, {"passive", passive}});
      out += "  " + text::capitalize(world::name(d)) + ": " +
             (aggressive + passive ? std::to_string(aggressive + passive) + " creature(s)" : std::string("nothing")) +
             "\r\n";
    }
  c.game.send(c.ch, out);
  // The Room.Scout package is sent even when here is null, in which case rooms is an empty array.
  if (c.ch.session)
    c.ch.session->sendPackage("Room.Scout",
                              {{"origin", c.ch.room}, {"active", true}, {"rooms", rooms}, {"source", "scout"}});
}

// Game::flee reports false when no escape was possible, and only then is the nowhere-to-flee line
// sent.
void flee(Context& c) {
  if (!c.ch.fighting) return c.game.send(c.ch, "You are not fighting anyone.\r\n");
  if (!c.game.flee(c.ch)) c.game.send(c.ch, "There is nowhere to flee to!\r\n");
}

void who(Context& c) {
  std::string out = std::string(ansi::kBrightWhite) + "Adventurers in Kestrel Moor" + ansi::kReset + "\r\n";
  out += "---------------------------\r\n";
  std::size_t count = 0;
  for (const auto& [key, ch] : c.game.characters()) {
    // Levels under 10 get a leading space so "[ 5" and "[12" line up in the list.
    out += "[" + std::string(ch->level < 10 ? " " : "") + std::to_string(ch->level) + " " + ch->className + "] " +
           ch->name + "\r\n";
    ++count;
  }
  // count drives both the number and the grammar: 1 reads "adventurer is", anything else
  // "adventurers are".
  out += "\r\n" + std::to_string(count) + (count == 1 ? " adventurer is" : " adventurers are") + " in the game.\r\n";
  c.game.send(c.ch, out);
}

std::string guideLine() {
  return std::string("The guide to Kestrel Moor: ") + markup::link(markup::kGuideUrl, markup::kGuideUrl) + "\r\n";
}

// With no topic it lists the first keyword of every entry as a link. Otherwise the lower-cased
// topic selects the first entry, in world order, with any keyword it begins. The body is wrapped
// to the client width and followed by linked related topics and the guide link.
void help(Context& c) {
  const auto& entries = c.game.world().help();
  const std::string topic = text::toLower(c.args);
  const world::HelpEntry* found = nullptr;
  if (topic.empty()) {
    std::string out = std::string(ansi::kBrightWhite) + "Help topics" + ansi::kReset + "\r\n";
    for (const world::HelpEntry& e : entries) out += "  " + markup::helpLink(e.keywords.front()) + "\r\n";
    out += "Type 'help <topic>' to read one.\r\n";
    out += guideLine();
    c.game.send(c.ch, out);
    return;
  }
  for (const world::HelpEntry& e : entries) {
    for (const std::string& k : e.keywords)
      if (text::isPrefixOf(topic, k)) {
        found = &e;
        break;
      }
    if (found) break;
  }
  if (!found) {
    c.game.send(c.ch, "There is no help on that word. Type 'help' for the list of topics.\r\n");
    return;
  }
  const std::size_t width = static_cast<std::size_t>(c.ch.session ? c.ch.session->width() : 80);
  std::string out = std::string(ansi::kBrightWhite) + found->title + ansi::kReset + "\r\n" + text::wrap(found->text, width);
  if (!found->related.empty()) {
    out += "See also:";
    for (std::size_t i = 0; i < found->related.size(); ++i)
      out += (i ? ", " : " ") + markup::helpLink(found->related[i]);
    out += ".\r\n";
  }
  out += guideLine();
  c.game.send(c.ch, out);
}

// Over-time effects on oneself: a line marked with a fresh effect id.
void effect(Context& c, std::string_view text, char kind, std::string_view others) {
  const int id = c.ch.nextEffect++;
  c.game.send(c.ch, markup::effectOn(id, kind) + ansi::kBrightGreen + std::string(text) + ansi::kReset +
                        markup::effectOff() + "\r\n");
  c.game.sendToRoom(c.ch.room, markup::playerRef(c.ch.name) + c.ch.name + " " + std::string(others) + "\r\n", &c.ch);
}

// Durations in rounds passed to Game::addAffect.
constexpr int kBlessRounds = 30;
constexpr int kRegenerateRounds = 10;

void bless(Context& c) {
  // The id is read before effect increments nextEffect, so the affect registered below carries the
  // same id as the line the player saw; with nextEffect at 7, both use 7 and the counter becomes
  // 8.
  const int id = c.ch.nextEffect;
  effect(c, "A warm light settles over you: you are blessed for the next hour.", 'g', "is bathed in a warm light.");
  c.game.addAffect(c.ch, "bless", kBlessRounds, id);
}

void regenerate(Context& c) {
  const int id = c.ch.nextEffect;
  effect(c, "Your wounds begin to knit: you regenerate over the next few minutes.", 'g',
         "looks healthier by the moment.");
  c.game.addAffect(c.ch, "regenerate", kRegenerateRounds, id);
}

// Takes an optional line count, defaulting to kBurstDefaultLines. Only a run of at most six digits
// is parsed, which keeps std::stoi inside int range. Anything else, such as "abc", "1234567" or a
// value outside 1 to kBurstMaxLines like "0", leaves lines out of range and prints the usage line.
void burst(Context& c) {
  int lines = kBurstDefaultLines;
  if (!c.args.empty()) {
    const std::string word = text::splitWords(c.args).front();
    lines = 0;
    bool number = word.size() <= 6;
    for (char d : word) number = number && d >= '0' && d <= '9';
    if (number) lines = std::stoi(word);
    if (lines < 1 || lines > kBurstMaxLines) {
      c.game.send(c.ch, "Usage: burst [lines], with 1 to " + std::to_string(kBurstMaxLines) + " lines (default " +
                            std::to_string(kBurstDefaultLines) + ").\r\n");
      return;
    }
  }
  // Without a session the command does nothing after validation.
  if (c.ch.session) c.ch.session->startBurst(lines);
}

void exits(Context& c) {
  const world::Room* here = c.game.world().room(c.ch.room);
  std::string out = "Obvious exits:\r\n";
  bool any = false;
  for (Direction d : world::kAllDirections) {
    // An unknown room behaves as a room with no exits, giving "None.".
    const auto& exit = here ? here->exit(d) : std::optional<world::Exit>{};
    if (!exit) continue;
    any = true;
    std::string dir = text::capitalize(world::name(d));
    // Pads the direction name to a 10-character column ("North" becomes "North     ") so the
    // dashes align.
    dir.resize(10, ' ');
    // A closed or locked door shows its state instead of the room beyond.
    if (exit->door && exit->door->state != DoorState::Open) {
      out += dir + "- The " + exit->door->name + " is " + std::string(world::doorStateName(exit->door->state)) + ".\r\n";
    } else {
      const world::Room* there = c.game.world().room(exit->to);
      out += dir + "- " + (there ? there->name : std::string("?")) + "\r\n";
    }
  }
  if (!any) out += "None.\r\n";
  c.game.send(c.ch, out);
}

// Finds the exit of the character's room that the word names: a direction,
// or a keyword of a door.
std::optional<Direction> findDoor(Context& c, const std::string& word) {
  const world::Room* here = c.game.world().room(c.ch.room);
  if (!here) return std::nullopt;
  if (auto d = world::parseDirection(word)) return d;
  for (Direction d : world::kAllDirections) {
    const auto& exit = here->exit(d);
    if (!exit || !exit->door) continue;
    for (const std::string& k : exit->door->keywords)
      if (text::isPrefixOf(word, k)) return d;
  }
  return std::nullopt;
}

void openOrClose(Context& c, bool open) {
  const char* verb = open ? "open" : "close";
  if (c.args.empty()) {
    c.game.send(c.ch, std::string(open ? "Open" : "Close") + " what?\r\n");
    return;
  }
  const std::string word = text::splitWords(c.args).front();
  const auto d = findDoor(c, word);
  if (!d) {
    c.game.send(c.ch, "You see no " + word + " here.\r\n");
    return;
  }
  const world::Room* here = c.game.world().room(c.ch.room);
  // findDoor only succeeds when here was found, so here is not null at this point.
  const auto& exit = here->exit(*d);
  if (!exit || !exit->door) {
    c.game.send(c.ch, std::string("There is nothing to ") + verb + " in that direction.\r\n");
    return;
  }
  const world::Door& door = *exit->door;
  // The door's name and destination are copied before setDoorState changes the world, and the
  // messages below use these copies.
  const std::string doorName = door.name;
  const int there = exit->to;
  // Opening refuses doors that are already open or locked. Closing refuses any door that is not
  // open, so a locked door reads as already closed.
  if (open) {
    if (door.state == DoorState::Open) return c.game.send(c.ch, "It's already open.\r\n");
    if (door.state == DoorState::Locked) return c.game.send(c.ch, "It seems to be locked.\r\n");
  } else if (door.state != DoorState::Open) {
    return c.game.send(c.ch, "It's already closed.\r\n");
  }
  c.game.world().setDoorState(c.ch.room, *d, open ? DoorState::Open : DoorState::Closed);
  c.game.send(c.ch, std::string("You ") + verb + " the " + doorName + ".\r\n");
  c.game.sendToRoom(c.ch.room, c.ch.name + " " + verb + "s the " + doorName + ".\r\n", &c.ch);
  // The far room is told only when the exit does not lead back into the same room.
  if (there != c.ch.room)
    c.game.sendToRoom(there, "The " + doorName + " is " + (open ? "opened" : "closed") + " from the other side.\r\n");
  // Every session in both rooms gets a fresh Room.Info so their exit displays show the new door
  // state.
  for (int vnum : {c.ch.room, there})
    for (Character* ch : c.game.charactersIn(vnum))
      if (ch->session) ch->session->sendPackage("Room.Info", roomInfoPackage(c.game.world(), vnum));
}

// Marked exact in the table, so only the full word "quit" leaves the game.
void quit(Context& c) { c.game.leave(c.ch, LeaveReason::Quit); }

// cast '<spell>' [target], or cast <spell> for a one-word spell.
void cast(Context& c) {
  std::string spell;
  std::string target;
  const std::string args = text::trim(c.args);
  if (!args.empty() && args[0] == '\'') {
    const std::size_t end = args.find('\'', 1);
    if (end == std::string::npos) return c.game.send(c.ch, "Spell names must be enclosed in single quotes.\r\n");
    spell = text::toLower(text::trim(std::string_view(args).substr(1, end - 1)));
    target = text::trim(std::string_view(args).substr(end + 1));
  } else {
    auto [first, rest] = text::splitCommand(args);
    spell = text::toLower(first);
    target = rest;
  }
  if (spell.empty()) return c.game.send(c.ch, "Cast which what where?\r\n");
  // The direct lookup is tried first. Failing that, the first spell among those known at the
  // character's level whose name the typed word begins is used, so "cast heal" can reach a longer
  // spell name.
  const abilities::Ability* found = abilities::find(c.ch.className, spell, true);
  if (!found)
    for (const abilities::Ability* a : abilities::known(c.ch.className, c.ch.level))
      if (!found && a->spell && text::isPrefixOf(spell, a->name)) found = a;
  if (!found) return c.game.send(c.ch, "You do not know a spell of that name.\r\n");
  c.game.useAbility(c.ch, *found, target);
}

// class: shows the character's class; class <name>: becomes one (out of a fight).
void chooseClass(Context& c) {
  std::string list;
  // Builds the comma-separated class list shown in both the status and the error replies.
  for (std::string_view name : abilities::classNames()) list += (list.empty() ? "" : ", ") + std::string(name);
  if (c.args.empty())
    return c.game.send(c.ch, "You are a level " + std::to_string(c.ch.level) + " " + c.ch.className +
                                 ". The classes are " + list + ".\r\n");
  // findClass returns an empty view when no class matches, which is taken as "no such class".
  const std::string_view cls = abilities::findClass(c.args);
  if (cls.empty()) return c.game.send(c.ch, "There is no such class. The classes are " + list + ".\r\n");
  if (c.ch.fighting) return c.game.send(c.ch, "Not while you are fighting!\r\n");
  // Status and vitals are resent after applyClass so the client reflects the new class.
  c.game.applyClass(c.ch, cls);
  c.game.send(c.ch, "You are now a " + c.ch.className + ".\r\n");
  c.game.sendStatus(c.ch);
  c.game.sendVitals(c.ch);
}

// level <1-30>: sets the player's own level when the engine allows it; the class starts afresh
// at that level (abilities, vitals at their new maxima). Builders may also take the immortal
// levels 31 to 40, which the builder tools (travel, access, the shared map) ask for.
void setLevel(Context& c) {
  // The whole command is off unless the game enables it, and the reply then matches the
  // unknown-command text.
  if (!c.game.levelCommand())
    return c.game.send(c.ch, "Huh?!? That is not a command here. Type 'help' for a list of commands.\r\n");
  const int highest = c.game.isBuilder(c.ch.name) ? 40 : 30;
  const std::string word = text::trim(c.args);
  int level = 0;
  // Only digits are accepted, and parsing stops at zero once the running value already exceeds
  // highest. "999999999999" therefore gives 0 and the range message instead of overflowing int,
  // and an empty word also gives 0.
  for (char d : word) {
    if (d < '0' || d > '9' || level > highest) { level = 0; break; }
    level = level * 10 + (d - '0');
  }
  if (level < 1 || level > highest)
    return c.game.send(c.ch, "Choose a level from 1 to " + std::to_string(highest) + ".\r\n");
  if (c.ch.fighting) return c.game.send(c.ch, "Not while you are fighting!\r\n");
  c.ch.level = level;
  // "Adventurer" is passed to applyClass as an empty class name; any other class is reapplied at
  // the new level.
  c.game.applyClass(c.ch, c.ch.className == "Adventurer" ? std::string_view() : std::string_view(c.ch.className));
  c.game.send(c.ch, "You are now level " + std::to_string(level) + ".\r\n");
  c.game.sendStatus(c.ch);
  c.game.sendVitals(c.ch);
}

// discipline [name]: a monk's discipline or a druid's form.
void discipline(Context& c) {
  const auto& names = abilities::disciplines(c.ch.className);
  if (names.empty()) return c.game.send(c.ch, "Your class has no disciplines.\r\n");
  std::string list;
  for (std::string_view name : names) list += (list.empty() ? "" : ", ") + std::string(name);
  if (c.args.empty())
    return c.game.send(c.ch, "Your discipline is " + c.ch.discipline + ". You can choose " + list + ".\r\n");
  const std::string word = text::toLower(text::trim(c.args));
  for (std::string_view name : names) {
    if (!text::isPrefixOf(word, text::toLower(name))) continue;
    // Only a real change resets the resource to 0 (and a druid's companion flag); choosing the
    // current discipline again just confirms it.
    if (c.ch.discipline != name) {
      c.ch.discipline = std::string(name);
      c.ch.resource = 0;
      if (c.ch.className == "Druid") c.ch.companion = false;
    }
    c.game.send(c.ch, "You settle into the " + c.ch.discipline + " discipline.\r\n");
    return c.game.sendStatus(c.ch);
  }
  c.game.send(c.ch, "There is no such discipline. You can choose " + list + ".\r\n");
}

// An ability word of the character's class ("kick", "spirit special"); false
// when the line is no ability at all.
bool ability(Game& game, Character& ch, std::string_view word, std::string_view args) {
  std::string name = text::toLower(word);
  std::string rest(args);
  if (!abilities::isAbilityWord(name)) {
    auto [second, after] = text::splitCommand(args);
    const std::string two = name + " " + text::toLower(second);
    if (second.empty() || !abilities::isAbilityWord(two)) return false;
    name = two;
    rest = after;
  }
  const abilities::Ability* a = abilities::find(ch.className, name, false);
  if (!a) {
    game.send(ch, "You do not know how to " + name + ".\r\n");
    return true;
  }
  game.useAbility(ch, *a, rest);
  return true;
}

// Built once on first use as a function-local static and returned by reference for the life of the
// program.
const std::vector<Command>& table() {
  static const std::vector<Command> commands = [] {
    std::vector<Command> t;
    const auto dir = [&t](std::string_view name, Direction d, bool exact = false) {
      t.push_back({name, [d](Context& c) { move(c, d); }, exact});
    };
    // Order matters: an abbreviation picks the first command it starts.
    dir("north", Direction::North);
    // First match wins in this order: "s" goes to south before say or scout, "g" to gossip before
    // gsay or group, and "c" to close before cast or class.
    dir("east", Direction::East);
    dir("south", Direction::South);
    dir("west", Direction::West);
    dir("up", Direction::Up);
    dir("down", Direction::Down);
    // The two-letter diagonals must be typed in full, while the long forms below still take
    // abbreviations such as "northe".
    dir("ne", Direction::NorthEast, true);
    dir("se", Direction::SouthEast, true);
    dir("sw", Direction::SouthWest, true);
    dir("nw", Direction::NorthWest, true);
    dir("northeast", Direction::NorthEast);
    dir("southeast", Direction::SouthEast);
    dir("southwest", Direction::SouthWest);
    dir("northwest", Direction::NorthWest);
    t.push_back({"look", look});
    t.push_back({"say", say});
    t.push_back({"who", who});
    t.push_back({"help", help});
    t.push_back({"open", [](Context& c) { openOrClose(c, true); }});
    t.push_back({"close", [](Context& c) { openOrClose(c, false); }});
    t.push_back({"exits", exits});
    t.push_back({"quit", quit, true});
    t.push_back({"bless", bless});
    t.push_back({"burst", burst});
    t.push_back({"regenerate", regenerate});
    t.push_back({"kill", kill});
    t.push_back({"flee", flee});
    t.push_back({"tell", tell});
    t.push_back({"gossip", gossip});
    t.push_back({"gsay", gsay});
    t.push_back({"group", group});
    t.push_back({"follow", follow});
    // gtell is an alias running the same handler as gsay.
    t.push_back({"gtell", gsay});
    t.push_back({"shout", shout});
    t.push_back({"scout", scout});
    t.push_back({"cast", cast});
    t.push_back({"class", chooseClass});
    // level is exact so no abbreviation sets a level by accident.
    t.push_back({"level", setLevel, true});
    t.push_back({"discipline", discipline});
    t.push_back({"account", [](Context& c) { account(c.game, c.ch, c.args); }});
    t.push_back({"music", [](Context& c) { music(c.game, c.ch, c.args); }});
    t.push_back({"sounds", [](Context& c) { sounds(c.game, c.ch, c.args); }});
    return t;
  }();
  return commands;
}

// Linear scan of the table in order, returning the first entry that matches by whole word or by
// prefix according to its exact flag, or null.
const Command* lookup(std::string_view word) {
  for (const Command& cmd : table()) {
    if (cmd.exact ? word == cmd.name : text::isPrefixOf(word, cmd.name)) return &cmd;
  }
  return nullptr;
}

}  // namespace

// Returns the canonical command name the word would run, matching in lower case. The view points
// at the name stored in the static table, and it is empty when nothing matches.
std::string_view resolve(std::string_view word) {
  const Command* cmd = lookup(text::toLower(word));
  return cmd ? cmd->name : std::string_view();
}

void interpret(Game& game, Character& ch, std::string_view line) {
  std::string trimmed = text::trim(line);
  if (trimmed.empty()) return;
  // A leading apostrophe is shorthand for say, with the rest of the line trimmed as the speech.
  if (trimmed[0] == '\'') {
    Context c{game, ch, text::trim(std::string_view(trimmed).substr(1))};
    say(c);
    return;
  }
  auto [word, args] = text::splitCommand(trimmed);
  // Ability words are tried before the command table.
  if (ability(game, ch, word, args)) return;
  if (const Command* cmd = lookup(word)) {
    Context c{game, ch, args};
    cmd->run(c);
    // The copies of a line that may carry a password ("account create").
    accounts::wipe(c.args);
    accounts::wipe(args);
    accounts::wipe(trimmed);
    return;
  }
  // Abbreviations of quit never match the exact entry, so they get a hint instead of the generic
  // unknown-command reply.
  if (text::isPrefixOf(word, "quit")) {
    game.send(ch, "If you want to quit, type quit in full.\r\n");
    return;
  }
  game.send(ch, "Huh?!? That is not a command here. Type 'help' for a list of commands.\r\n");
}

}  // namespace kestrel::engine::game::commands
