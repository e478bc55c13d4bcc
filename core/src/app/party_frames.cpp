/*
 * Builds the JSON document that the party and room frames draw from the windows' game-state
 * snapshots. partyMembers takes the group list from the master window's snapshot, or else from the
 * first window whose group has members. It overlays each member with live values from that
 * character's own window, and with no group it falls back to frame actors that have vitals.
 * partyRow turns each member into a row with bars, role text, buff chips from buffChips and
 * class-specific extras. roomOccupants filters and ranks the master window's mobs, roomRow formats
 * each one, and framesDocument joins both lists with their empty-state text.
 */
#include "kestrel/app/party_frames.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "frame_text.h"
#include "kestrel/app/frame_clicks.h"
#include "kestrel/app/window_rules.h"
#include "kestrel/session/game_state.h"

namespace kestrel::app {

namespace ft = frame_text;
using session::affectNameKey;

namespace {

// Returns a function-local static empty object when the field is missing or is not an object, so
// callers can chain lookups without null checks, and the returned reference stays valid after the
// call.
const Json& objectOr(const Json& doc, std::string_view key) {
  static const Json kEmpty = Json::object();
  const Json* v = findField(doc, key);
  return v && v->is_object() ? *v : kEmpty;
}

// Keeps only string entries and skips other values; a null pointer or a non-array gives an empty
// vector.
std::vector<std::string> names(const Json* list) {
  std::vector<std::string> out;
  if (!list || !list->is_array()) return out;
  for (const Json& n : *list) {
    if (n.is_string()) out.push_back(n.get<std::string>());
  }
  return out;
}

// Reads a frame setting from ctx.frames, passing fallback through to boolField.
bool switchOn(const Json& frames, std::string_view key, bool fallback) { return boolField(frames, key, fallback); }

// Takes a logged-in window's live values over a member's.
void takeLiveValues(PartyMember& m, const FrameWindow& w) {
  // Each vital keeps the member's current value when the snapshot lacks it, so numbers from the
  // group list survive. Level is replaced only by a finite number, and the class is filled only
  // when still empty. Affects, expiring names and timers are rebuilt entirely from the window,
  // while guardian, stance, monk and mage are overwritten even when absent.
  const Json& s = w.snapshot;
  const Json& vitals = objectOr(s, "vitals");
  const Json& status = objectOr(s, "status");
  m.window = w.id;
  m.hp = ft::numberOr(vitals, "hp", m.hp);
  m.maxhp = ft::numberOr(vitals, "maxhp", m.maxhp);
  m.mana = ft::numberOr(vitals, "mana", m.mana);
  m.maxmana = ft::numberOr(vitals, "maxmana", m.maxmana);
  m.mv = ft::numberOr(vitals, "mv", m.mv);
  m.maxmv = ft::numberOr(vitals, "maxmv", m.maxmv);
  if (auto level = finiteNumberField(status, "level")) m.level = level;
  if (m.className.empty()) m.className = stringField(status, "class");
  const Json* affects = findField(s, "affects");
  // A missing or non-array affects field leaves an empty timer array, which drops any timers
  // copied from the group list.
  m.timers = affects && affects->is_array() ? *affects : Json::array();
  m.affects.clear();
  m.expiring.clear();
  for (const Json& t : m.timers) {
    const std::string name = stringField(t, "name");
    m.affects.push_back(name);
    // Only an hours value of exactly 1 counts as expiring: 1 marks the affect, while 2 or a
    // missing field (read as 0) does not.
    if (ft::numberOr(t, "hours", 0) == 1) m.expiring.push_back(name);
  }
  m.guardian = status.contains("guardian") ? status["guardian"] : Json();
  m.stance = stringField(status, "stance");
  m.monk = status.contains("monk") ? status["monk"] : Json();
  m.mage = status.contains("mage") ? status["mage"] : Json();
}

// Returns the group only when its members array is non-empty, so partyMembers keeps searching past
// windows whose group is empty.
const Json* groupWithMembers(const Json& snapshot) {
  const Json* group = findField(snapshot, "group");
  if (!group || !group->is_object()) return nullptr;
  const Json* members = findField(*group, "members");
  return members && members->is_array() && !members->empty() ? group : nullptr;
}

// Rounds before formatting, so 49.6 becomes "50%".
std::string percentText(double p) { return ft::number(std::round(p)) + "%"; }
// Rounds and clamps to a 0 to 100 bar width: 120.4 gives 100 and -3 gives 0.
double barWidth(double p) { return std::clamp(std::round(p), 0.0, 100.0); }

// A monk discipline takes priority, and the mage attunement is used only when the discipline is
// empty.
std::string discipline(const PartyMember& m) {
  std::string d = stringField(m.monk, "discipline");
  if (d.empty()) d = stringField(m.mage, "attunement");
  return d;
}

// Compares normalized keys from affectNameKey rather than raw names, so differently formatted
// names of one affect match.
bool hasAffect(const PartyMember& m, std::string_view key) {
  return std::any_of(m.affects.begin(), m.affects.end(), [&](const std::string& a) { return affectNameKey(a) == key; });
}

const char* const kButtons[] = {"left", "right", "middle"};

// State is chosen in order: missing, then soon, then the timer label, then active. The tooltip
// starts with the buff and its state, then adds one line per mouse button that chipClick gives an
// action for, and only those buttons are listed.
Json chipDoc(const FrameContext& ctx, const PartyMember& m, const BuffChip& chip) {
  std::string state;
  if (!chip.on) {
    state = "missing";
  } else if (chip.soon) {
    state = "one minute or less remaining";
  } else if (chip.time) {
    state = *chip.time + " remaining";
  } else {
    state = "active";
  }
  Json tooltip = Json::array({chip.buff, state});
  Json buttons = Json::array();
  for (const char* button : kButtons) {
    auto send = chipClick(ctx, m, chip.buff, button);
    if (!send) continue;
    std::string text;
    // Joins the command's lines with "; ", so a two-line command reads "a; b".
    for (const std::string& line : frameCommandLines(send->command, m.name)) text += (text.empty() ? "" : "; ") + line;
    tooltip.push_back(std::string(button) + "-click: " + (send->actorName.empty() ? "" : send->actorName + " uses ") + text);
    buttons.push_back(button);
  }
  return Json{{"buff", chip.buff},   {"label", chip.buff}, {"time", chip.time ? Json(*chip.time) : Json()},
              {"on", chip.on},       {"soon", chip.soon},  {"state", state},
              {"tooltip", tooltip},  {"buttons", buttons}};
}

// Roles join with " · " in a fixed order: Tank, Leader, class, discipline, Wand, Channel,
// elsewhere. For example, an absent tank warrior gives "Tank · Warrior · elsewhere".
Json partyRow(const FrameContext& ctx, const PartyMember& m) {
  const std::string cls = classKey(m.className);
  std::vector<std::string> roles;
  if (m.tank) roles.push_back("Tank");
  if (m.leader) roles.push_back("Leader");
  if (!m.className.empty()) roles.push_back(m.className);
  if (const std::string d = discipline(m); !d.empty()) roles.push_back(d);
  if (ft::truthy(findField(m.mage, "wand"))) roles.push_back("Wand");
  if (const double rounds = ft::numberOr(m.mage, "channelRounds", 0); rounds > 0) {
    roles.push_back("Channel " + ft::number(rounds));
  }
  if (!m.here) roles.push_back("elsewhere");
  std::string roleLine;
  for (const std::string& r : roles) roleLine += (roleLine.empty() ? "" : " · ") + r;

  // The row is flagged low when the unrounded percentage is under kLowHealth.
  const double hp = session::percentOf(m.hp, m.maxhp);
  Json row{{"name", m.name},
           {"level", m.level ? Json("Lv " + ft::number(*m.level)) : Json()},
           {"roles", roleLine},
           {"hp", {{"percent", std::round(hp)}, {"text", percentText(hp)}, {"width", barWidth(hp)}}},
           {"low", hp < kLowHealth},
           {"dimmed", !m.here},
           {"here", m.here},
           {"window", m.window ? Json(*m.window) : Json()},
           {"mana", Json()},
           {"pips", Json()},
           {"songs", Json::array()},
           {"guardian", Json()},
           {"spirit", Json()}};
  // A mana bar appears only when maxmana is positive, and for the ninja class it is labelled
  // Shadow.
  if (m.maxmana > 0) {
    const double mp = session::percentOf(m.mana, m.maxmana);
    const bool shadow = cls == "ninja";
    row["mana"] = Json{{"label", shadow ? "Shadow" : "Mana"},
                       {"text", ft::number(m.mana) + " / " + ft::number(m.maxmana)},
                       {"percent", std::round(mp)},
                       {"width", barWidth(mp)},
                       {"shadow", shadow}};
  }
  // Pips need finite value and max with max above zero. The value is clamped to [0, max], the
  // drawn max is capped at 20, and the label shows the raw numbers: value 25 and max 30 give "Ki
  // 25 / 30" with a max of 20.
  if (cls == "monk" && m.monk.is_object()) {
    const auto value = finiteNumberField(m.monk, "value");
    const auto max = finiteNumberField(m.monk, "max");
    if (value && max && *max > 0) {
      row["pips"] = Json{{"label", "Ki " + ft::number(*value) + " / " + ft::number(*max)},
                         {"value", std::clamp(*value, 0.0, *max)},
                         {"max", std::min(*max, 20.0)}};
    }
  }
  Json chips = Json::array();
  for (const BuffChip& chip : buffChips(ctx, m)) chips.push_back(chipDoc(ctx, m, chip));
  row["chips"] = std::move(chips);

  // Songs come from the window's live status rather than the member, so only bards with a window
  // get them; songs without a name are skipped.
  if (cls == "bard" && m.window) {
    const FrameWindow* w = ctx.window(*m.window);
    const Json* songs = w ? findField(objectOr(w->snapshot, "status"), "bardSongs") : nullptr;
    if (songs && songs->is_array()) {
      for (const Json& song : *songs) {
        const std::string name = stringField(song, "name");
        if (name.empty()) continue;
        const bool active = boolField(song, "active");
        row["songs"].push_back(Json{{"name", name},
                                    {"active", active},
                                    {"title", active ? name + " is playing · right-click: end " + name
                                                     : name + " is silent · click: play '" + name + "'"}});
      }
    }
  }
  const bool paladin = cls == "paladin";
  // Shown only when showGuardians is on (default true), the class is paladin or antipaladin, and
  // the level is unknown or below 31. In the title, a summoned guardian wins over the click hint.
  if (switchOn(ctx.frames, "showGuardians", true) && (paladin || cls == "antipaladin") &&
      (!m.level || *m.level < 31)) {
    const bool summoned = ft::truthy(&m.guardian);
    const bool clickable = rowAction(ctx, m, "guardian", "").has_value();
    const std::string label = paladin ? "Angel" : "Demon";
    const std::string command = paladin ? "cast 'guardian angel'" : "cast 'infernal pact'";
    row["guardian"] = Json{{"label", label},
                           {"summoned", summoned},
                           {"clickable", clickable},
                           {"title", summoned ? label + " summoned" : clickable ? "click: " + command : label + " not summoned"}};
  }
  // The druid spirit is read from the monk field's companion entry. It counts as present only when
  // that entry is an object, and a finite hp is appended as a percentage.
  if (cls == "druid" && m.monk.is_object() && m.monk.contains("companion")) {
    const Json& companion = m.monk["companion"];
    std::string label = "Spirit";
    if (companion.is_object()) {
      if (auto hp = finiteNumberField(companion, "hp")) label += " " + percentText(*hp);
    }
    const auto send = rowAction(ctx, m, "spirit", "");
    row["spirit"] = Json{{"label", label},
                         {"present", companion.is_object()},
                         {"clickable", send.has_value()},
                         {"title", send ? "click: " + send->command : label}};
  }
  return row;
}

// A lower rank sorts first: the current target, then those fighting the group, then NPCs, then
// everyone else.
int roomRank(const Json& o) {
  if (boolField(o, "is_target")) return 0;
  if (boolField(o, "vs_group")) return 1;
  if (boolField(o, "npc")) return 2;
  return 3;
}

// The target word falls back to the name when the target field is empty, and a level is shown only
// for NPCs.
Json roomRow(const FrameContext& ctx, const Json& o) {
  const bool npc = boolField(o, "npc");
  const std::string name = stringField(o, "name");
  std::string keyword = stringField(o, "target");
  if (keyword.empty()) keyword = name;
  Json row{{"name", name},
           {"target", keyword},
           {"level", Json()},
           {"player", !npc},
           {"current", boolField(o, "is_target")},
           {"vsGroup", boolField(o, "vs_group")},
           {"effects", Json::array()},
           {"marks", Json::array()},
           {"fighting", Json()},
           {"shield", Json()},
           {"insight", Json()}};
  if (npc) {
    if (auto level = finiteNumberField(o, "level")) row["level"] = "Lv " + ft::number(*level);
  }
  // Effects are listed in this fixed order whatever order my_effects has, matched
  // case-insensitively after trimming.
  static const char* const kShownEffects[] = {"chilled", "burning", "arcane exposure", "electrified"};
  const std::vector<std::string> mine = names(findField(o, "my_effects"));
  for (const char* e : kShownEffects) {
    if (std::any_of(mine.begin(), mine.end(), [&](const std::string& n) { return equalsIgnoringCase(ft::trimmed(n), e); })) {
      row["effects"].push_back(e);
    }
  }
  if (const Json* marks = findField(o, "mage_effects"); marks && marks->is_array()) {
    for (const Json& mark : *marks) {
      const double rounds = ft::numberOr(mark, "rounds", 0);
      // Marks with missing, zero or negative rounds are dropped, so "3r" means three rounds
      // remain.
      if (rounds <= 0) continue;
      row["marks"].push_back(std::string(boolField(mark, "mine") ? "Your" : "Ally") + " " +
                             stringField(mark, "school") + " mark · " + ft::number(rounds) + "r");
    }
  }
  if (const std::string whom = stringField(o, "fighting"); !whom.empty()) row["fighting"] = "fighting " + whom;
  // An exact hp_pct wins over a band. A band is rounded to an integer for the word and width
  // lookups, and with neither field the health entry is null.
  if (auto pct = finiteNumberField(o, "hp_pct")) {
    row["health"] = Json{{"text", percentText(*pct)}, {"width", barWidth(*pct)}};
  } else if (auto band = finiteNumberField(o, "band")) {
    const int b = static_cast<int>(std::lround(*band));
    row["health"] = Json{{"text", session::healthBandWord(b)}, {"width", session::healthBandWidth(b)}};
  } else {
    row["health"] = Json();
  }
  std::string tooltip = "Target word: " + keyword;
  if (auto shield = finiteNumberField(o, "shield")) {
    row["shield"] = Json{{"text", "Shield " + percentText(*shield)}, {"width", barWidth(*shield)}};
    tooltip += "\nShield " + percentText(*shield);
  }
  row["tooltip"] = tooltip;
  if (const Json* insight = findField(o, "insight"); insight && insight->is_object()) {
    const auto expires = finiteNumberField(*insight, "expiresAt");
    // expiresAt is in seconds and is scaled by 1000 to compare with nowMs, so expired insight
    // leaves the field null. At most 48 effects of kind buff or mechanic are kept, with label,
    // description and source cut to 30, 500 and 80.
    if (expires && *expires * 1000 > ctx.nowMs) {
      Json effects = Json::array();
      if (const Json* list = findField(*insight, "effects"); list && list->is_array()) {
        for (const Json& e : *list) {
          if (effects.size() >= 48) break;
          const std::string kind = stringField(e, "kind");
          if (kind != "buff" && kind != "mechanic") continue;
          effects.push_back(Json{{"key", stringField(e, "key")},
                                 {"label", ft::cut(stringField(e, "label"), 30)},
                                 {"description", ft::cut(stringField(e, "description"), 500)}});
        }
      }
      row["insight"] = Json{{"source", ft::cut(stringField(*insight, "source"), 80)},
                            {"effects", effects},
                            {"empty", effects.empty() ? Json(kNoSpecialEffects) : Json()}};
    }
  }
  return row;
}

}  // namespace

// The master window is searched first, then each window in order, stopping at the first group with
// members.
std::vector<PartyMember> partyMembers(const FrameContext& ctx) {
  std::vector<PartyMember> out;
  const Json* group = nullptr;
  if (const FrameWindow* master = ctx.masterWindow()) group = groupWithMembers(master->snapshot);
  for (const FrameWindow& w : ctx.windows) {
    if (group) break;
    group = groupWithMembers(w.snapshot);
  }
  if (group) {
    const std::string tank = stringField(*group, "tank");
    const std::string leader = stringField(*group, "leader");
    // When showGroupPets is absent, pets follow showCompanions, which defaults to off.
    const bool pets = switchOn(ctx.frames, "showGroupPets", switchOn(ctx.frames, "showCompanions", false));
    const bool companions = switchOn(ctx.frames, "showCompanions", false);
    for (const Json& g : (*group)["members"]) {
      if (!g.is_object()) continue;
      // An NPC member is kept only if its switch is on: pets use the pets switch and other NPCs
      // use companions.
      if (boolField(g, "npc") && !(boolField(g, "pet") ? pets : companions)) continue;
      PartyMember m;
      m.name = stringField(g, "name");
      if (m.name.empty()) continue;
      m.level = finiteNumberField(g, "level");
      m.className = stringField(g, "class");
      m.hp = ft::numberOr(g, "hp", 0);
      m.maxhp = ft::numberOr(g, "maxhp", 0);
      m.mana = ft::numberOr(g, "mana", 0);
      m.maxmana = ft::numberOr(g, "maxmana", 0);
      m.mv = ft::numberOr(g, "mv", 0);
      m.maxmv = ft::numberOr(g, "maxmv", 0);
      m.here = boolField(g, "here", true);
      // The tank is matched by name ignoring case, and a member leads if its own flag is set or
      // its name matches the group's leader.
      m.tank = !tank.empty() && equalsIgnoringCase(tank, m.name);
      m.leader = boolField(g, "leader") || (!leader.empty() && equalsIgnoringCase(leader, m.name));
      m.affects = names(findField(g, "affects"));
      m.expiring = names(findField(g, "expiring"));
      if (const Json* timers = findField(g, "affectTimers"); timers && timers->is_array()) m.timers = *timers;
      m.guardian = g.contains("guardian") ? g["guardian"] : Json();
      m.stance = stringField(g, "stance");
      m.monk = g.contains("monk") ? g["monk"] : Json();
      m.mage = g.contains("mage") ? g["mage"] : Json();
      // A window for this character overrides the group list's numbers with its live ones.
      if (const FrameWindow* w = windowOfCharacter(ctx, m.name)) takeLiveValues(m, *w);
      out.push_back(std::move(m));
    }
    return out;
  }
  // Without any group, each frame actor whose window has a vitals object becomes one member, with
  // everything else taken from that window.
  for (const Actor& a : frameActors(ctx)) {
    const FrameWindow* w = ctx.window(a.id);
    const Json* vitals = findField(w->snapshot, "vitals");
    if (!vitals || !vitals->is_object()) continue;
    PartyMember m;
    m.name = a.name;
    m.className = a.className;
    takeLiveValues(m, *w);
    out.push_back(std::move(m));
  }
  return out;
}

// Rebuilds the full list on every call and returns the first member whose name matches ignoring
// case.
std::optional<PartyMember> partyMember(const FrameContext& ctx, std::string_view name) {
  for (PartyMember& m : partyMembers(ctx)) {
    if (equalsIgnoringCase(m.name, name)) return std::move(m);
  }
  return std::nullopt;
}

// At level 31 or more, every affect the member has is watched. Below that, the everyone list is
// watched, plus the member's own affects when buffShow is "all", plus the tank list for tanks.
// Duplicates are removed by normalized key with the first kept, and battle shout is skipped for a
// warrior in defensive stance.
std::vector<BuffChip> buffChips(const FrameContext& ctx, const PartyMember& m) {
  std::vector<std::string> watched;
  const Json& buffs = objectOr(ctx.frames, "buffs");
  const bool showAll = stringField(ctx.frames, "buffShow") == "all";
  if (m.level && *m.level >= 31) {
    for (const std::string& a : m.affects) watched.push_back(a);
  } else {
    watched = names(findField(buffs, "everyone"));
    if (showAll) watched.insert(watched.end(), m.affects.begin(), m.affects.end());
    if (m.tank) {
      for (const std::string& t : names(findField(buffs, "tank"))) watched.push_back(t);
    }
  }
  const bool defensiveWarrior = classKey(m.className) == "warrior" && equalsIgnoringCase(ft::trimmed(m.stance), "defensive");
  std::vector<BuffChip> out;
  std::set<std::string> seen;
  for (const std::string& raw : watched) {
    const std::string key = affectNameKey(raw);
    if (key.empty() || !seen.insert(key).second) continue;
    if (key == "battle shout" && defensiveWarrior) continue;
    BuffChip chip;
    chip.buff = key;
    chip.on = hasAffect(m, key);
    // A timer gives the label and the soon flag. Without one, chip.on guarantees at least one
    // affect matches the key, so the all_of check reduces to whether the expiring list holds the
    // key.
    if (auto left = session::remainingTime(m.timers, key, ctx.nowMs)) {
      chip.time = left->label;
      chip.soon = left->soon;
    } else if (chip.on) {
      chip.soon = std::all_of(m.affects.begin(), m.affects.end(), [&](const std::string& a) {
        return affectNameKey(a) != key || std::any_of(m.expiring.begin(), m.expiring.end(),
                                                      [&](const std::string& e) { return affectNameKey(e) == key; });
      });
    }
    // Unless every buff is shown, an active buff not near expiry is hidden, while missing and
    // expiring chips are always kept.
    if (!showAll && chip.on && !chip.soon) continue;
    out.push_back(std::move(chip));
  }
  return out;
}

// Returns an empty array when there is no master window or no mobs array. Grouped occupants are
// always excluded. Friendly pets are hidden by default, while companions and other pets are shown
// by default.
Json roomOccupants(const FrameContext& ctx) {
  Json out = Json::array();
  const FrameWindow* master = ctx.masterWindow();
  if (!master) return out;
  const Json* mobs = findField(master->snapshot, "mobs");
  if (!mobs || !mobs->is_array()) return out;
  const bool hideFriendly = switchOn(ctx.frames, "hideFriendlyPets", true);
  const bool companions = switchOn(ctx.frames, "showRoomCompanions", true);
  const bool otherPets = switchOn(ctx.frames, "showOtherPets", true);
  std::vector<const Json*> kept;
  for (const Json& o : *mobs) {
    if (!o.is_object() || boolField(o, "grouped")) continue;
    // The flags are checked in order, so friendly_pet decides before companion, and companion
    // before pet.
    if (boolField(o, "friendly_pet")) {
      if (hideFriendly) continue;
    } else if (boolField(o, "companion")) {
      if (!companions) continue;
    } else if (boolField(o, "pet") && !otherPets) {
      continue;
    }
    kept.push_back(&o);
  }
  // A stable sort keeps the snapshot's order within each rank.
  std::stable_sort(kept.begin(), kept.end(), [](const Json* a, const Json* b) { return roomRank(*a) < roomRank(*b); });
  for (const Json* o : kept) out.push_back(*o);
  return out;
}

// Each empty text is set only when its list is empty and is null otherwise. The room name comes
// from the master window and stays empty without one.
Json framesDocument(const FrameContext& ctx) {
  Json party = Json::array();
  for (const PartyMember& m : partyMembers(ctx)) party.push_back(partyRow(ctx, m));
  Json room = Json::array();
  const Json occupants = roomOccupants(ctx);
  for (const Json& o : occupants) room.push_back(roomRow(ctx, o));
  std::string roomName;
  if (const FrameWindow* master = ctx.masterWindow()) roomName = stringField(objectOr(master->snapshot, "room"), "name");
  const bool partyEmpty = party.empty();
  const bool roomEmpty = room.empty();
  return Json{{"party", {{"rows", std::move(party)}, {"empty", partyEmpty ? Json(kPartyEmpty) : Json()}}},
              {"room",
               {{"title", kRoomTitle},
                {"roomName", roomName},
                {"rows", std::move(room)},
                {"empty", roomEmpty ? Json(kRoomEmpty) : Json()}}}};
}

}  // namespace kestrel::app
