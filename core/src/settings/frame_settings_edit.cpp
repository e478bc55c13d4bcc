/*
 * Edits the stored frame-settings JSON, one change per call, and builds the choice lists a
 * settings form shows. Every public edit first normalises the stored value with
 * normaliseFrameSettings, then works on that copy and returns it in a FrameEdit with an empty
 * error. When an edit is rejected, failed() throws the partial work away and returns the freshly
 * normalised input together with a message for the user. Entries in "buffClicks" and "rules" are
 * found by their "id" field, and freshId keeps ids unique across both lists.
 */
#include "kestrel/settings/frame_settings_edit.h"

#include <algorithm>
#include <cmath>

#include "kestrel/settings/frame_settings.h"

namespace kestrel::settings {
namespace {

// Trims spaces, tabs and line breaks, then lowercases ASCII letters only, so "  Stone Skin\n"
// becomes "stone skin". Text that is nothing but white space gives an empty string.
std::string trimmedLower(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string out(text.substr(first, last - first + 1));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isBuffList(std::string_view list) { return list == "everyone" || list == "tank"; }
bool isEntryList(std::string_view list) { return list == "buffClicks" || list == "rules"; }
bool isButton(const Json& v) {
  return v.is_string() && (v == "left" || v == "right" || v == "middle");
}

// Normalises the original input instead of returning the edited copy, so a rejected edit leaves
// nothing half applied.
FrameEdit failed(const Json& frames, std::string error) { return FrameEdit{normaliseFrameSettings(frames), std::move(error)}; }

// Keeps only the string items, in their order. Anything that is not an array gives an empty
// vector.
std::vector<std::string> names(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& v : list) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// Skips empty names and names already present, so the first occurrence fixes the order.
void addDistinct(std::vector<std::string>& out, const std::string& name) {
  if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
}

// The index of the entry with that id in frames[list], or -1.
long indexOf(const Json& frames, std::string_view list, std::string_view id) {
  const Json& entries = frames[std::string(list)];
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (stringField(entries[i], "id") == id) return static_cast<long>(i);
  }
  return -1;
}

// "b"/"r" + the time in milliseconds, one millisecond later while an entry has it already.
std::string freshId(const Json& frames, const char* prefix, double nowMs) {
  double ms = std::isfinite(nowMs) && nowMs >= 0 ? std::floor(nowMs) : 0;
  for (;;) {
    std::string id = prefix + std::to_string(static_cast<long long>(ms));
    if (indexOf(frames, "buffClicks", id) < 0 && indexOf(frames, "rules", id) < 0) return id;
    ms += 1;
  }
}

// Any list other than "rules" gets the buff-click wording.
std::string noEntry(std::string_view list, std::string_view id) {
  return std::string(list == "rules" ? "There is no click rule " : "There is no buff click ") + "\"" + std::string(id) +
         "\".";
}

// These are the boolean frame options that setOption accepts. "buffShow" is handled on its own.
constexpr const char* kSwitches[] = {"dockOpen",           "hideFriendlyPets", "showGuardians", "showCompanions",
                                     "showRoomCompanions", "showOtherPets",    "showGroupPets"};

}  // namespace

// The order of this list sets the order of offeredBuffs and of the chip rows in
// frameSettingsChoices.
const std::vector<std::string>& watchableBuffs() {
  static const std::vector<std::string> buffs = {
      "sanctuary", "armor",       "bless",      "stone skin",          "inspire",   "strength",    "aid",
      "fly",       "regenerate",  "detect invisibility", "true sight", "sense life", "blur",     "mirror image",
      "battle shout", "ki barrier", "aegis of dawn", "waterwalk",      "invisible", "envenom",     "phantom clone"};
  return buffs;
}

const std::vector<std::string>& playerClasses() {
  static const std::vector<std::string> classes = {"Magic User", "Cleric", "Thief", "Warrior", "Paladin",
                                                   "AntiPaladin", "Ninja",  "Monk",  "Druid",   "Bard"};
  return classes;
}

std::string castCommand(std::string_view buff) { return "cast '" + std::string(buff) + "' %t"; }

// Collects the tank list first, then the everyone list, then the watchable buffs, then every buff
// a click already uses, dropping duplicates. It normalises its input itself, so it accepts raw
// stored data.
std::vector<std::string> offeredBuffs(const Json& stored) {
  const Json frames = normaliseFrameSettings(stored);
  std::vector<std::string> out;
  for (const char* list : {"tank", "everyone"}) {
    for (const std::string& name : names(frames["buffs"][list])) addDistinct(out, name);
  }
  for (const std::string& name : watchableBuffs()) addDistinct(out, name);
  for (const Json& click : frames["buffClicks"]) addDistinct(out, stringField(click, "buff"));
  return out;
}

// A name that is already present still counts as success but changes nothing. The trimmed,
// lowercased key is compared exactly against the stored strings, whereas toggleBuff also trims and
// lowercases the stored side.
FrameEdit addBuff(const Json& stored, std::string_view list, std::string_view name) {
  if (!isBuffList(list)) return failed(stored, "Buff lists are \"everyone\" and \"tank\".");
  Json frames = normaliseFrameSettings(stored);
  const std::string key = trimmedLower(name);
  if (key.empty()) return failed(stored, "Type the name of a spell or skill first.");
  Json& entries = frames["buffs"][std::string(list)];
  const std::vector<std::string> present = names(entries);
  if (std::find(present.begin(), present.end(), key) == present.end()) entries.push_back(key);
  return FrameEdit{std::move(frames), {}};
}

// Removes every entry that matches after trimming and lowercasing, so ["bless", "Bless "] toggled
// with "bless" becomes []. Items that are not strings stay. If nothing matched, the key is
// appended instead.
FrameEdit toggleBuff(const Json& stored, std::string_view list, std::string_view name) {
  if (!isBuffList(list)) return failed(stored, "Buff lists are \"everyone\" and \"tank\".");
  Json frames = normaliseFrameSettings(stored);
  const std::string key = trimmedLower(name);
  if (key.empty()) return failed(stored, "Name the buff to switch.");
  Json& entries = frames["buffs"][std::string(list)];
  Json next = Json::array();
  bool removed = false;
  for (const Json& v : entries) {
    if (v.is_string() && trimmedLower(v.get<std::string>()) == key) {
      removed = true;
    } else {
      next.push_back(v);
    }
  }
  if (!removed) next.push_back(key);
  entries = std::move(next);
  return FrameEdit{std::move(frames), {}};
}

// The missing-id check runs before the empty-buff check. The buff name is stored exactly as given.
FrameEdit setClickBuff(const Json& stored, std::string_view id, std::string_view buff) {
  Json frames = normaliseFrameSettings(stored);
  const long i = indexOf(frames, "buffClicks", id);
  if (i < 0) return failed(stored, noEntry("buffClicks", id));
  if (buff.empty()) return failed(stored, "Choose the buff this click is for.");
  Json& click = frames["buffClicks"][static_cast<std::size_t>(i)];
  const std::string old = stringField(click, "buff");
  const std::string command = stringField(click, "command");
  // The command is rewritten only when it is empty or still the default for the old buff. "cast
  // 'bless' %t" with buff "aid" becomes "cast 'aid' %t", while a hand-written command is left
  // alone.
  if (command.empty() || command == castCommand(old)) click["command"] = castCommand(buff);
  click["buff"] = std::string(buff);
  return FrameEdit{std::move(frames), {}};
}

// Picks the first offered buff that no click uses yet. If every offered buff already has a click,
// it falls back to the first offered one.
FrameEdit addBuffClick(const Json& stored, double nowMs) {
  Json frames = normaliseFrameSettings(stored);
  const std::vector<std::string> offered = offeredBuffs(frames);
  std::string buff = offered.empty() ? "bless" : offered.front();
  for (const std::string& name : offered) {
    const bool clicked = std::any_of(frames["buffClicks"].begin(), frames["buffClicks"].end(),
                                     [&](const Json& c) { return stringField(c, "buff") == name; });
    if (!clicked) {
      buff = name;
      break;
    }
  }
  // The id is made before the push, so the new entry cannot collide with itself.
  frames["buffClicks"].push_back(Json{{"id", freshId(frames, "b", nowMs)},
                                      {"buff", buff},
                                      {"button", "left"},
                                      {"actor", "class:Cleric"},
                                      {"command", castCommand(buff)}});
  return FrameEdit{std::move(frames), {}};
}

FrameEdit addRule(const Json& stored, double nowMs) {
  Json frames = normaliseFrameSettings(stored);
  // A new rule starts with an empty command and a Ctrl plus left click on the party frame.
  frames["rules"].push_back(Json{{"id", freshId(frames, "r", nowMs)},
                                 {"area", "party"},
                                 {"button", "left"},
                                 {"shift", false},
                                 {"ctrl", true},
                                 {"alt", false},
                                 {"actor", "focused"},
                                 {"command", ""}});
  return FrameEdit{std::move(frames), {}};
}

FrameEdit moveEntry(const Json& stored, std::string_view list, std::string_view id, int direction) {
  if (!isEntryList(list)) return failed(stored, "Entry lists are \"buffClicks\" and \"rules\".");
  Json frames = normaliseFrameSettings(stored);
  const long i = indexOf(frames, list, id);
  if (i < 0) return failed(stored, noEntry(list, id));
  Json& entries = frames[std::string(list)];
  // A negative direction moves the entry up one place, and zero or a positive direction moves it
  // down one. At either end nothing moves, but the call still succeeds.
  const long j = i + (direction < 0 ? -1 : 1);
  if (j >= 0 && j < static_cast<long>(entries.size())) {
    std::swap(entries[static_cast<std::size_t>(i)], entries[static_cast<std::size_t>(j)]);
  }
  return FrameEdit{std::move(frames), {}};
}

FrameEdit removeEntry(const Json& stored, std::string_view list, std::string_view id) {
  if (!isEntryList(list)) return failed(stored, "Entry lists are \"buffClicks\" and \"rules\".");
  Json frames = normaliseFrameSettings(stored);
  const long i = indexOf(frames, list, id);
  if (i < 0) return failed(stored, noEntry(list, id));
  frames[std::string(list)].erase(static_cast<std::size_t>(i));
  return FrameEdit{std::move(frames), {}};
}

FrameEdit setEntryField(const Json& stored, std::string_view list, std::string_view id, std::string_view field,
                        const Json& value) {
  if (!isEntryList(list)) return failed(stored, "Entry lists are \"buffClicks\" and \"rules\".");
  // Changing a click's buff is routed through setClickBuff so its default command follows the new
  // buff.
  if (list == "buffClicks" && field == "buff") {
    return value.is_string() ? setClickBuff(stored, id, value.get<std::string>())
                             : failed(stored, "Choose the buff this click is for.");
  }
  Json frames = normaliseFrameSettings(stored);
  const long i = indexOf(frames, list, id);
  if (i < 0) return failed(stored, noEntry(list, id));
  const bool rule = list == "rules";
  bool valid = false;
  // Button, actor and command apply to both lists, while area and the three modifier keys apply
  // only to rules. An unknown field is rejected before its value is looked at.
  if (field == "button") {
    valid = isButton(value);
  } else if (field == "actor" || field == "command") {
    valid = value.is_string();
  } else if (rule && field == "area") {
    valid = value.is_string() && (value == "party" || value == "enemy");
  } else if (rule && (field == "shift" || field == "ctrl" || field == "alt")) {
    valid = value.is_boolean();
  } else {
    return failed(stored, "A " + std::string(rule ? "click rule" : "buff click") + " has no setting \"" +
                              std::string(field) + "\".");
  }
  if (!valid) return failed(stored, "That value does not fit the setting \"" + std::string(field) + "\".");
  // The value is stored as given, once its type has passed the check above.
  frames[std::string(list)][static_cast<std::size_t>(i)][std::string(field)] = value;
  return FrameEdit{std::move(frames), {}};
}

FrameEdit setOption(const Json& stored, std::string_view field, const Json& value) {
  Json frames = normaliseFrameSettings(stored);
  if (field == "buffShow") {
    if (!value.is_string() || (value != "all" && value != "missing")) {
      return failed(stored, "Show every watched buff (\"all\") or only the missing ones (\"missing\").");
    }
    frames["buffShow"] = value;
    return FrameEdit{std::move(frames), {}};
  }
  // Any field other than "buffShow" must be one of kSwitches and must be given a boolean.
  const bool known = std::any_of(std::begin(kSwitches), std::end(kSwitches), [&](const char* s) { return field == s; });
  if (!known) return failed(stored, "There is no frame option \"" + std::string(field) + "\".");
  if (!value.is_boolean()) return failed(stored, "The frame option needs true or false.");
  frames[std::string(field)] = value;
  return FrameEdit{std::move(frames), {}};
}

Json frameSettingsChoices(const Json& stored, const std::vector<std::string>& characterNames) {
  const Json frames = normaliseFrameSettings(stored);
  Json chips = Json::object();
  // Each chip row shows the watchable buffs first, then any listed names outside that set. A chip
  // is "on" only when its exact name is in the list.
  for (const char* list : {"everyone", "tank"}) {
    const std::vector<std::string> listed = names(frames["buffs"][list]);
    std::vector<std::string> shown = watchableBuffs();
    for (const std::string& name : listed) addDistinct(shown, name);
    Json row = Json::array();
    for (const std::string& name : shown) {
      const bool on = std::find(listed.begin(), listed.end(), name) != listed.end();
      row.push_back(Json{{"name", name}, {"on", on}});
    }
    chips[list] = std::move(row);
  }
  // "focused" and "master" always come first. Class actors, named characters and then actors
  // already in use follow, de-duplicated by value.
  Json actors = Json::array({Json{{"value", "focused"}, {"label", "Selected window"}},
                             Json{{"value", "master"}, {"label", "Master window"}}});
  std::vector<std::string> values = {"focused", "master"};
  const auto addActor = [&](const std::string& value, const std::string& label) {
    if (value.empty() || std::find(values.begin(), values.end(), value) != values.end()) return;
    values.push_back(value);
    actors.push_back(Json{{"value", value}, {"label", label}});
  };
  for (const std::string& c : playerClasses()) addActor("class:" + c, "My " + c);
  for (const std::string& name : characterNames) addActor("name:" + name, name);
  // Actors the lists already use keep a choice of their own, so a row always shows its value.
  for (const char* list : {"buffClicks", "rules"}) {
    for (const Json& entry : frames[list]) {
      const std::string actor = stringField(entry, "actor");
      // An actor in use but not offered otherwise, such as "name:Scout", gets its own choice
      // labelled "Scout". An unprefixed value is labelled as itself, and an empty one is skipped.
      if (actor.starts_with("name:")) addActor(actor, actor.substr(5));
      else if (actor.starts_with("class:")) addActor(actor, "My " + actor.substr(6));
      else addActor(actor, actor);
    }
  }
  const auto labelled = [](std::initializer_list<std::pair<const char*, const char*>> pairs) {
    Json out = Json::array();
    for (const auto& [value, label] : pairs) out.push_back(Json{{"value", value}, {"label", label}});
    return out;
  };
  Json buffs = Json::array();
  for (const std::string& name : offeredBuffs(frames)) buffs.push_back(name);
  return Json{{"buffs", std::move(buffs)},
              {"chips", std::move(chips)},
              {"actors", std::move(actors)},
              {"clickButtons", labelled({{"left", "left click"}, {"right", "right click"}, {"middle", "middle click"}})},
              {"ruleButtons", labelled({{"left", "Left click"}, {"right", "Right click"}, {"middle", "Middle click"}})},
              {"areas", labelled({{"party", "Party frame"}, {"enemy", "Enemy frame"}})}};
}

}  // namespace kestrel::settings
