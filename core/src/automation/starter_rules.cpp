/*
 * Builds the default automation content as JSON: the stock triggers, starter rules for each class,
 * a few named recipes, and a fingerprint of a rule list. Starter rules are written as compact
 * condition strings ("kind value; kind value"). conditions() turns each string into an array of
 * {kind, value} objects; the value stays text for the kinds in kTextKinds and becomes an integer
 * for all other kinds. rule() wraps that array in a rule that starts disabled and carries a repeat
 * interval. Mage rows first pass through mageRule, which expands its shorthand words and then
 * builds the rule the same way. fingerprint reduces a rule list to its command, every and when
 * fields, with whole floats written as integers.
 */
#include "kestrel/automation/starter_rules.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrel::automation {
namespace {

// Condition kinds whose value is a text; all others hold numbers.
constexpr std::array<std::string_view, 18> kTextKinds = {
    "target-named",  "discipline-is",   "missing-affect", "has-affect",
    "ready",         "companion-is",    "weave-is",       "target-missing-effect",
    "mage-known",    "mage-ready",      "mage-mana-cost", "ability-mana-cost",
    "ability-known", "ability-ready",   "mage-school-is", "target-missing-mage-effect",
    "song-playing",  "song-not-playing"};

// Repeat interval used by rule() when no interval is passed; the cleric rule and the phantom-clone
// recipe pass their own.
constexpr double kStarterEvery = 2.7;

// Linear scan over the listed kinds, so any kind not listed (including an unknown one) is treated
// as numeric by condition().
bool isTextKind(std::string_view kind) {
  for (auto k : kTextKinds)
    if (k == kind) return true;
  return false;
}

// Strips only plain spaces at both ends, not tabs or line breaks, which is narrower than
// scan::trim.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

Json condition(std::string_view kind, std::string_view value) {
  if (isTextKind(kind)) return Json{{"kind", kind}, {"value", value}};
  // An empty value leaves 0; for example "45" builds 4, then 4*10+5 = 45.
  std::int64_t number = 0;
  for (char c : value) number = number * 10 + (c - '0');
  return Json{{"kind", kind}, {"value", number}};
}

// Conditions written "kind value; kind value": the kind is the first word, the value the rest.
Json conditions(std::string_view written) {
  // Example: "level-atleast 12; ability-known merciful judgment" gives {level-atleast, 12} and
  // {ability-known, "merciful judgment"}, the second kept as text.
  Json list = Json::array();
  while (!written.empty()) {
    auto end = written.find(';');
    auto part = trimmed(written.substr(0, end));
    auto space = part.find(' ');
    // A part with no space becomes a kind with an empty value, which a numeric kind then reads as
    // 0.
    auto value = space == std::string_view::npos ? std::string_view{} : trimmed(part.substr(space + 1));
    // Empty parts, from an empty string or a trailing ";", add nothing, so an empty string gives
    // an empty "when" array.
    if (!part.empty()) list.push_back(condition(part.substr(0, space), value));
    // When no ';' is left the remainder is cleared, which ends the loop after the last part.
    written = end == std::string_view::npos ? std::string_view{} : written.substr(end + 1);
  }
  return list;
}

// Every generated rule starts disabled, and its id, command and conditions are copied in as given.
Json rule(std::string_view id, std::string_view command, std::string_view written, double every = kStarterEvery) {
  return Json{{"id", id}, {"enabled", false}, {"command", command}, {"every", every}, {"when", conditions(written)}};
}

struct Row {
  std::string_view id;
  std::string_view command;
  std::string_view conditions;
};

// Output keeps the order of the rows.
Json rules(const std::vector<Row>& rows) {
  Json list = Json::array();
  for (const auto& row : rows) list.push_back(rule(row.id, row.command, row.conditions));
  return list;
}

// Stock triggers always use scope "all" and carry "stock": true, which marks them as built in.
Json trigger(std::string_view id, bool enabled, std::string_view name, Json when, Json actions) {
  return Json{{"id", id},     {"name", name},       {"enabled", enabled}, {"scope", "all"},
              {"when", when}, {"actions", actions}, {"stock", true}};
}

// Whole numbers lose their fraction so the text matches what a browser would write.
Json canonicalNumbers(const Json& value) {
  // Example: 2.0 becomes the integer 2, while 2.7 and NaN stay as they are; the 9.0e15 bound keeps
  // the value inside the range where a double holds whole numbers exactly.
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    return value;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(canonicalNumbers(v));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    // Objects are rebuilt key by key, so nested whole floats at any depth are converted as well.
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = canonicalNumbers(it.value());
    return out;
  }
  return value;
}

// A missing field becomes null, so each triple always has three slots in a fixed position.
Json fieldOrNull(const Json& rule, std::string_view key) {
  const Json* v = findField(rule, key);
  return v ? canonicalNumbers(*v) : Json(nullptr);
}

}  // namespace

// The two fade triggers share one condition but differ in their action, and the group tell starts
// off. The engine's gamePlaysAlert looks for the ids stock-low-health and stock-fade-alert with
// exactly these condition values and sounds.
Json builtInTriggers() {
  return Json::array({
      trigger("stock-fade-alert", true, "A watched buff fades: alert me",
              {{"kind", "buff-fades"}, {"buff", "*watched*"}},
              Json::array({{{"type", "sound"}, {"sound", "ding"}},
                           {{"type", "banner"}, {"text", "%buff has faded on %name"}}})),
      trigger("stock-fade-gsay", false, "A watched buff fades: tell the group",
              {{"kind", "buff-fades"}, {"buff", "*watched*"}},
              Json::array({{{"type", "gsay"}, {"text", "%buff has faded on me"}}})),
      trigger("stock-tell", true, "Someone sends a tell: play a sound", {{"kind", "tell"}},
              Json::array({{{"type", "sound"}, {"sound", "ding"}}})),
      trigger("stock-low-health", true, "Health drops below 30%: warn me", {{"kind", "health-below"}, {"percent", 30}},
              Json::array({{{"type", "sound"}, {"sound", "urgent"}},
                           {{"type", "banner"}, {"text", "%name is at %hp of %maxhp hit points"}}})),
  });
}

// clang-format off
Json clericStarterRules() {
  // ability-mana-cost takes a text value (the ability name), so it stays a string; mana-above 50
  // becomes the number 50. Its interval is 4.1 instead of the default.
  return Json::array({rule("cl-judgment", "cast 'merciful judgment'",
                           "level-atleast 12; ability-known merciful judgment; ability-ready merciful judgment; "
                           "ability-mana-cost merciful judgment; mana-above 50", 4.1)});
}

// A rule with no conditions: its "when" is an empty array.
Json strikerStarterRules() { return Json::array({rule("ar-circle", "circle", "")}); }

// The rules are emitted in the order listed. Command placeholders such as "$weakest" and "$tank"
// are copied into the command unchanged.
Json monkStarterRules() {
  return rules({
      {"mk-dodge", "kidodge", "level-atleast 18; health-below 45; ready kidodge"},
      {"mk-mtn-stone", "stonebody", "discipline-is Mountain; level-atleast 5; missing-affect stone body"},
      {"mk-mtn-unmoving", "unmoving", "discipline-is Mountain; level-atleast 20; health-below 40; ready unmoving"},
      {"mk-mtn-call", "mountaincall", "discipline-is Mountain; level-atleast 16; ally-attacked 1"},
      {"mk-mtn-avalanche", "avalanche", "discipline-is Mountain; level-atleast 26; resource-atleast 5; health-above 60"},
      {"mk-mtn-kick", "kick", "discipline-is Mountain"},
      {"mk-flow-save", "lifesreturn $weakest", "discipline-is Flow; level-atleast 24; ally-below 35"},
      {"mk-flow-tide", "ebbtide", "discipline-is Flow; level-atleast 22; resource-atleast 3; ally-below 80; ready ebbtide"},
      {"mk-flow-current", "livingcurrent $weakest", "discipline-is Flow; level-atleast 5; ally-below 65"},
      {"mk-flow-mend", "mendingpalm $tank", "discipline-is Flow; level-atleast 14; mana-above 30"},
      {"mk-tmp-clap", "thunderclap", "discipline-is Tempest; level-atleast 26; resource-atleast 5"},
      {"mk-tmp-surge", "tempestpalm", "discipline-is Tempest; level-below 26; resource-atleast 5"},
      {"mk-tmp-brand", "stormbrand", "discipline-is Tempest; level-atleast 20; ready stormbrand; target-above 30"},
      {"mk-tmp-lance", "cast 'storm lance'", "discipline-is Tempest; level-atleast 27; weave-is spell; mana-above 25"},
      {"mk-tmp-blast", "cast 'ki blast'", "discipline-is Tempest; level-atleast 21; level-atmost 26; weave-is spell; mana-above 25"},
      {"mk-tmp-bolt", "cast 'ki bolt'", "discipline-is Tempest; level-atmost 20; weave-is spell; mana-above 20"},
      {"mk-tmp-thunder", "rollingthunder", "discipline-is Tempest; level-atleast 17; mana-above 55"},
      {"mk-tmp-fist", "cracklingfist", "discipline-is Tempest; level-atleast 15; mana-above 25"},
      {"mk-tmp-palm", "tempestpalm", "discipline-is Tempest"},
  });
}

// Same row format as the monk rules, with the default interval; "companion-is" and "ready" values
// stay as text.
Json druidStarterRules() {
  return rules({
      {"dr-rekindle", "rekindle", "level-atleast 18; companion-is gone; mana-above 30"},
      {"dr-sap", "sapmend $weakest", "level-atleast 6; ally-below 50; mana-above 25"},
      {"dr-aspect", "wildaspect", "level-atleast 29; ready wildaspect; target-above 40; mana-above 40"},
      {"dr-summon-bear", "stampede", "discipline-is Bear; level-atleast 30; ready summon; enemies-atleast 2"},
      {"dr-summon-cat", "wildpack", "discipline-is Cat; level-atleast 30; ready summon; target-above 50"},
      {"dr-summon-storm", "stormswarm", "discipline-is Storm; level-atleast 30; ready summon; enemies-atleast 2"},
      {"dr-bear-lick", "lickwounds", "discipline-is Bear; level-atleast 22; health-below 50; resource-atleast 3"},
      {"dr-bear-bellow", "bellow", "discipline-is Bear; level-atleast 28; ready bellow; ally-below 60"},
      {"dr-bear-gnarl", "gnarlhide", "discipline-is Bear; level-atleast 16; resource-atleast 4; health-below 80"},
      {"dr-bear-bulwark", "spirit special", "discipline-is Bear; level-atleast 10; ready spiritspecial; companion-is here; ally-below 40"},
      {"dr-bear-sweep", "sweepingclaw", "discipline-is Bear; level-atleast 12; enemies-atleast 2; mana-above 30"},
      {"dr-bear-paw", "hammerpaw", "discipline-is Bear; level-atleast 4; mana-above 15"},
      {"dr-cat-frenzy", "bloodfrenzy", "discipline-is Cat; level-atleast 26; ready bloodfrenzy; target-above 40"},
      {"dr-cat-ambush", "spirit special", "discipline-is Cat; level-atleast 10; ready spiritspecial; companion-is here"},
      {"dr-cat-jugular", "jugular", "discipline-is Cat; level-atleast 20; resource-atleast 5"},
      {"dr-cat-gut", "guttingclaw", "discipline-is Cat; level-atleast 17; level-below 20; resource-atleast 5"},
      {"dr-cat-gash", "gash", "discipline-is Cat; level-atleast 12; target-missing-effect bleed; target-above 50; mana-above 30"},
      {"dr-cat-rend", "rend", "discipline-is Cat; level-atleast 4; mana-above 10"},
      {"dr-storm-sunder", "sundering", "discipline-is Storm; level-atleast 26; resource-atleast 5"},
      {"dr-storm-cloud", "thunderhead", "discipline-is Storm; level-atleast 19; target-missing-effect thunderhead; target-above 30; mana-above 30"},
      {"dr-storm-hawk", "spirit special", "discipline-is Storm; level-atleast 10; ready spiritspecial; companion-is here"},
      {"dr-storm-rocks", "rockfall", "discipline-is Storm; level-atleast 24; enemies-atleast 3; mana-above 40"},
      {"dr-storm-fork", "forkedlightning", "discipline-is Storm; level-atleast 13; enemies-atleast 2; mana-above 35"},
      {"dr-storm-spear", "stonespear", "discipline-is Storm; level-atleast 8; resource-atleast 3; mana-above 25"},
      {"dr-storm-bolt", "skybolt", "discipline-is Storm; level-atleast 3; mana-above 15"},
  });
}

namespace {

// A mage rule casts one spell. In `extra`, "known" and "cost" stand for mage-known and
// mage-mana-cost of that spell, "school X" for mage-school-is X.
struct MageRow {
  // Becomes the rule id after the "mg-" prefix, so two rows may cast the same spell as long as
  // their keys differ.
  std::string_view key;
  std::string_view spell;
  std::string_view conditions;
};

// Example: {"aegis", "arcane aegis", "known; mage-ready aegis; health-below 45; cost"} gives the
// id "mg-aegis", the command "cast 'arcane aegis'" and the conditions "mage-known arcane
// aegis;mage-ready aegis;health-below 45;mage-mana-cost arcane aegis".
Json mageRule(const MageRow& row) {
  std::string written;
  std::string_view rest = row.conditions;
  while (!rest.empty()) {
    auto end = rest.find(';');
    auto part = trimmed(rest.substr(0, end));
    // Parts are joined with ";" and no space; conditions() trims each part, so the result parses
    // the same.
    if (!written.empty()) written += ";";
    if (part == "known") written += "mage-known " + std::string(row.spell);
    else if (part == "cost") written += "mage-mana-cost " + std::string(row.spell);
    else if (part.substr(0, 7) == "school ") written += "mage-school-is " + std::string(part.substr(7));
    else written += part;
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return rule("mg-" + std::string(row.key), "cast '" + std::string(row.spell) + "'", written);
}

}  // namespace

// The rows are built once for the process, but each call builds a new JSON array from them.
Json mageStarterRules() {
  static const std::vector<MageRow> rows = {
      {"evocation", "evocation", "known; mage-ready evocation; mana-below 30"},
      {"aegis", "arcane aegis", "known; mage-ready aegis; health-below 45; cost"},
      {"nova", "arcane nova", "school arcane; known; enemies-atleast 3; cost"},
      {"missile", "magic missile", "school arcane; known; target-missing-mage-effect arcane; cost"},
      {"disintegrate", "disintegrate", "school arcane; known; mage-ready payoff; target-below 45; cost"},
      {"pulse", "arcane pulse", "school arcane; known; cost"},
      {"missile-fallback", "magic missile", "school arcane; known; cost"},
      {"breach", "arcane breach", "known; mage-ready breach; target-above 45; cost"},
      {"storm", "ice storm", "school ice; known; enemies-atleast 3; cost"},
      {"chill", "chill touch", "school ice; known; target-missing-mage-effect ice; cost"},
      {"shatter", "shatter", "school ice; known; mage-ready payoff; target-below 45; cost"},
      {"lance", "ice lance", "school ice; known; cost"},
      {"chill-fallback", "chill touch", "school ice; known; cost"},
      {"blast", "fireblast", "school fire; known; enemies-atleast 3; cost"},
      {"bolt", "fire bolt", "school fire; known; target-missing-mage-effect fire; cost"},
      {"engulf", "engulf", "school fire; known; mage-ready payoff; target-below 45; cost"},
      {"fireball", "fireball", "school fire; known; cost"},
      {"bolt-fallback", "fire bolt", "school fire; known; cost"},
      {"static", "static field", "school lightning; known; enemies-atleast 3; cost"},
      {"lightning", "lightning bolt", "school lightning; known; target-missing-mage-effect lightning; cost"},
      {"overload", "overload", "school lightning; known; mage-ready payoff; target-below 45; cost"},
      {"spear", "lightning spear", "school lightning; known; cost"},
      {"lightning-fallback", "lightning bolt", "school lightning; known; cost"},
  };
  Json list = Json::array();
  for (const auto& row : rows) list.push_back(mageRule(row));
  return list;
}
// clang-format on

std::optional<Recipe> recipe(std::string_view name) {
  // Recipes carry every rule field except the id.
  const auto without = [](Json r) {
    r.erase("id");
    return r;
  };
  if (name == "merciful-judgment") return Recipe{without(clericStarterRules()[0]), false};
  if (name == "envenom") {
    // Passes an empty id, which the lambda then removes.
    return Recipe{without(rule("", "envenom", "ability-known envenom; weapon-can-envenom 1; missing-affect envenom; movement-atleast 15"))};
  }
  if (name == "rescue") return Recipe{without(rule("", "rescue $attacked", "ability-known rescue; i-am-tank 1; ally-attacked 1"))};
  if (name == "phantom-clone") {
    // Uses an interval of 2 instead of the default.
    return Recipe{without(rule("", "phantomclone", "level-atleast 27; shadow-atleast 40; missing-affect phantom clone", 2))};
  }
  // Any name not matched above has no recipe.
  return std::nullopt;
}

// Ids and enabled flags are left out, so renaming or toggling rules leaves the fingerprint
// unchanged. Input that is not an array dumps an empty list.
std::string fingerprint(const Json& rules) {
  Json triples = Json::array();
  if (rules.is_array()) {
    for (const auto& r : rules)
      triples.push_back(Json::array({fieldOrNull(r, "command"), fieldOrNull(r, "every"), fieldOrNull(r, "when")}));
  }
  return dumpJson(triples);
}

}  // namespace kestrel::automation
