/*
 * Reads, repairs and writes the automation store: a list of profiles (triggers, aliases, requests,
 * autopilot rules, variables, scripts, paused groups) plus per-character assignments, autopilot
 * switches, key bindings and starter bookkeeping. Loading parses the stored document, or builds a
 * default store when none is stored, and normalisation then reads each profile defensively, puts
 * the Everyone profile first and applies the starter deliveries and upgrades in a fixed order.
 * Each step that must happen once per store records a marker string in `seeded`. Every id comes
 * from an IdSource, which supplies the clock and the random numbers.
 */
#include "kestrel/automation/profile_store.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "kestrel/automation/starter_rules.h"
#include "kestrel/automation/trigger_rules.h"
#include "kestrel/settings/storage_keys.h"

namespace kestrel::automation {
namespace {

// readScripts drops, rather than truncates, any script whose code is longer than this, as counted
// by utf16Length.
constexpr std::size_t kMaxScriptCodeLength = 64000;  // in UTF-16 units, as the page measures text
// readMagePreference compares with these exactly and case-sensitively, so "Fire" leaves the
// preference unset.
constexpr std::array<std::string_view, 5> kMagePreferences = {"auto", "arcane", "ice", "fire", "lightning"};

// ---- Small text helpers

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Strips ASCII whitespace only and always returns a copy.
std::string trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Only ASCII A–Z are folded; bytes of multi-byte UTF-8 characters pass unchanged, so every
// case-insensitive comparison here is ASCII-only.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

// Builds two lowered copies on each call.
bool equalsIgnoringCase(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// A letter followed by up to 39 characters that `allowed` accepts.
template <typename Pred>
bool isIdentifier(std::string_view s, Pred allowed) {
  // The 40-character limit includes the leading letter: "a" passes, "1a" and a 41-character name
  // fail.
  if (s.empty() || s.size() > 40 || !isLetter(s.front())) return false;
  return std::all_of(s.begin() + 1, s.end(), allowed);
}

// After the leading letter, letters, digits, '_' and '-' are allowed: "auto-heal_2" passes, "-x"
// fails.
bool isScriptName(std::string_view s) {
  return isIdentifier(s, [](char c) { return isWordChar(c) || c == '-'; });
}

// Length of UTF-8 text in UTF-16 units: characters beyond the basic plane count twice.
std::size_t utf16Length(std::string_view s) {
  // Continuation bytes (10xxxxxx) add nothing, other bytes count one, and four-byte leads count
  // two: "aé😀" is 1 + 1 + 2 = 4.
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;
    n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

std::string base36(std::int64_t value) {
  // Zero and negative values both give "0".
  if (value <= 0) return "0";
  std::string out;
  while (value > 0) {
    // Digits are prepended, so the most significant comes first: 71 = 1·36 + 35 gives "1z".
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    value /= 36;
  }
  return out;
}

std::string timedId(char prefix, const IdSource& ids, std::uint32_t bound) {
  // Prefix, base-36 milliseconds and a decimal random number are joined with no separator: 'p',
  // time 71 and random 5 give "p1z5".
  return std::string(1, prefix) + base36(ids.nowMs()) + std::to_string(ids.randomBelow(bound));
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool containsIgnoringCase(const std::vector<std::string>& list, std::string_view value) {
  // Matches entries case-insensitively, using ASCII folding only.
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return equalsIgnoringCase(s, value); });
}

// ---- Field readers

Json listField(const Json& object, std::string_view key) {
  // A missing or non-array field reads as an empty array, so callers can iterate without checks.
  const Json* v = findField(object, key);
  return v && v->is_array() ? *v : Json::array();
}

// Non-string entries are skipped; order and duplicates are kept.
std::vector<std::string> stringList(const Json* value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const auto& v : *value)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Distinct, trimmed, non-empty group names.
std::vector<std::string> groupNames(const Json* value) {
  // Deduplication is case-sensitive and keeps the first: [" Heal", "Heal", "heal"] gives ["Heal",
  // "heal"].
  std::vector<std::string> out;
  for (const auto& s : stringList(value)) {
    auto name = trim(s);
    if (!name.empty() && !contains(out, name)) out.push_back(name);
  }
  return out;
}

std::vector<Variable> readVariables(const Json* value) {
  std::vector<Variable> out;
  if (!value || !value->is_array()) return out;
  for (const auto& v : *value) {
    const Json* name = findField(v, "name");
    const Json* val = findField(v, "value");
    // An entry lacking either string is dropped outright, not defaulted.
    if (!name || !name->is_string() || !val || !val->is_string()) continue;
    // Duplicate names are not merged; every valid entry is kept in order.
    if (!isVariableName(name->get<std::string>())) continue;
    out.push_back({name->get<std::string>(), val->get<std::string>()});
  }
  return out;
}

std::vector<Script> readScripts(const Json* value) {
  std::vector<Script> out;
  if (!value || !value->is_array()) return out;
  for (const auto& v : *value) {
    const Json* id = findField(v, "id");
    const Json* name = findField(v, "name");
    const Json* code = findField(v, "code");
    // A script needs string id, name and code; the id is not checked for uniqueness.
    if (!id || !id->is_string() || !name || !name->is_string() || !code || !code->is_string()) continue;
    if (!isScriptName(name->get<std::string>())) continue;
    if (utf16Length(code->get_ref<const std::string&>()) > kMaxScriptCodeLength) continue;
    out.push_back({id->get<std::string>(), name->get<std::string>(), code->get<std::string>()});
  }
  return out;
}

std::optional<PausedGroups> readPausedGroups(const Json* value) {
  // Missing or null means no paused record at all; any other value gives one, possibly with two
  // empty lists, and toJson keeps that difference.
  if (!value || value->is_null()) return std::nullopt;
  return PausedGroups{groupNames(findField(*value, "triggers")), groupNames(findField(*value, "aliases"))};
}

std::optional<std::string> readMagePreference(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const auto& s = value->get_ref<const std::string&>();
  for (auto p : kMagePreferences)
    if (p == s) return s;
  return std::nullopt;
}

double readPauseBelow(const Json* value) {
  // Non-numbers and non-finite numbers both fall back to kDefaultPauseBelow.
  if (!value || !value->is_number()) return kDefaultPauseBelow;
  double d = value->get<double>();
  return std::isfinite(d) ? d : kDefaultPauseBelow;
}

// ---- Rules and starters

bool hasEnabledRule(const Json& rules) {
  // Only a boolean true counts as enabled; a string "true" does not.
  return std::any_of(rules.begin(), rules.end(), [](const Json& r) {
    const Json* e = findField(r, "enabled");
    return e && e->is_boolean() && e->get<bool>();
  });
}

bool allRuleIdsBeginWith(const Json& rules, std::string_view prefix) {
  // An empty rule list passes, and a rule without a string id fails.
  return std::all_of(rules.begin(), rules.end(), [&](const Json& r) {
    const Json* id = findField(r, "id");
    return id && id->is_string() && id->get_ref<const std::string&>().starts_with(prefix);
  });
}

// Rules still as delivered, apart from ids within the starter's prefix: safe to replace.
bool untouchedStarter(const Profile& profile, std::string_view prefix) {
  // An empty autopilot also counts as untouched, since it has no enabled rule and no foreign id.
  return !hasEnabledRule(profile.autopilot) && allRuleIdsBeginWith(profile.autopilot, prefix);
}

// `id` is both the profile id and the starterAnswers key; `rules` builds the starter's current
// rules.
struct Starter {
  std::string_view id;
  std::string_view rulePrefix;
  Json (*rules)();
};

// The starters that are upgraded and offered, in the order they are asked about.
constexpr std::array<Starter, 3> kUpgradableStarters = {{
    {"healer", "cl-", clericStarterRules},
    {"monk", "mk-", monkStarterRules},
    {"druid", "dr-", druidStarterRules},
}};

// Only the three upgradable ids resolve; any other id makes answerStarterOffer do nothing.
const Starter* upgradableStarter(std::string_view id) {
  for (const auto& s : kUpgradableStarters)
    if (s.id == id) return &s;
  return nullptr;
}

Json request(std::string_view name, std::string_view command) {
  // Request ids are fixed rather than generated: request("heal", …) gets "rq-heal".
  return Json{{"id", "rq-" + std::string(name)}, {"name", name}, {"command", command}};
}

Profile starterProfile(std::string id, std::string name, std::vector<std::string> classes, Json requests, Json rules) {
  Profile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.classes = std::move(classes);
  p.requests = std::move(requests);
  p.autopilot = std::move(rules);
  return p;
}

// Uses the fixed id kEveryoneId and lists no classes, so ownProfile never selects it by class.
Profile everyoneProfile(Json triggers, Json aliases) {
  Profile p;
  p.id = std::string(kEveryoneId);
  p.name = "Everyone";
  p.triggers = std::move(triggers);
  p.aliases = std::move(aliases);
  return p;
}

// ---- Store normalisation steps

bool anyProfileListsClass(const AutomationStore& store, std::initializer_list<std::string_view> classes) {
  return std::any_of(store.profiles.begin(), store.profiles.end(), [&](const Profile& p) {
    return std::any_of(classes.begin(), classes.end(), [&](auto c) { return containsIgnoringCase(p.classes, c); });
  });
}

// Records the marker; false when it was already there.
bool takeMarker(AutomationStore& store, std::string_view marker) {
  // The marker is recorded even when the caller then changes nothing, so each guarded step runs at
  // most once per store.
  if (contains(store.seeded, marker)) return false;
  store.seeded.emplace_back(marker);
  return true;
}

// Appends a starter profile that the store never received. It gets its class only when no
// other profile already claims it, so a player's own profile for that class keeps winning.
void deliverStarter(AutomationStore& store, std::string_view marker, std::initializer_list<std::string_view> claimed) {
  // Relies on the marker being the starter's profile id, which defaultStarterProfile must know. If
  // that id already exists, nothing is added but the marker still sticks.
  if (!takeMarker(store, marker) || findProfile(store, marker)) return;
  Profile p = *defaultStarterProfile(marker);
  // Class matching is case-insensitive, so a player profile listing "druid" makes the delivered
  // Druid starter classless.
  if (anyProfileListsClass(store, claimed)) p.classes.clear();
  store.profiles.push_back(std::move(p));
}

void replaceUntouchedRules(AutomationStore& store, std::string_view marker, std::string_view id,
                           std::string_view prefix, Json (*rules)()) {
  // Unlike upgradeUntouchedStarters, this replacement happens at most once, gated by its marker.
  if (!takeMarker(store, marker)) return;
  Profile* p = findProfile(store, id);
  if (p && untouchedStarter(*p, prefix)) p->autopilot = rules();
}

// Starters whose rules the player left alone follow every update of the starter rules.
void upgradeUntouchedStarters(AutomationStore& store) {
  // Runs on every normalisation without a marker; the fingerprint check leaves rules that already
  // match untouched.
  for (const auto& s : kUpgradableStarters) {
    Profile* p = findProfile(store, s.id);
    if (!p || !untouchedStarter(*p, s.rulePrefix)) continue;
    Json current = s.rules();
    if (fingerprint(p->autopilot) != fingerprint(current)) p->autopilot = std::move(current);
  }
}

void readStoreFields(AutomationStore& store, const Json& document) {
  // Keys are kept as whatever array is stored; in the three maps below, entries of the wrong type
  // are dropped one by one.
  store.keys = listField(document, "keys");
  store.seeded = stringList(findField(document, "seeded"));
  if (const Json* a = findField(document, "assigned"); a && a->is_object())
    for (auto it = a->begin(); it != a->end(); ++it)
      if (it->is_string()) store.assigned[it.key()] = it->get<std::string>();
  if (const Json* a = findField(document, "auto"); a && a->is_object())
    for (auto it = a->begin(); it != a->end(); ++it)
      if (it->is_boolean()) store.autopilotOn[it.key()] = it->get<bool>();
  if (const Json* a = findField(document, "starterAnswers"); a && a->is_object())
    for (auto it = a->begin(); it != a->end(); ++it)
      if (it->is_string()) store.starterAnswers[it.key()] = it->get<std::string>();
}

// ---- Copying

// The items of a list with new ids; entries that are not objects are kept as they are.
Json withNewIds(const Json& items, const IdSource& ids, bool dropStock = false) {
  // Every object gets a fresh newProfileItemId id; dropStock also removes its "stock" key, which
  // copyProfile asks for on triggers only.
  Json out = Json::array();
  for (const auto& item : items) {
    Json copy = item;
    if (copy.is_object()) {
      copy["id"] = newProfileItemId(ids);
      if (dropStock) copy.erase("stock");
    }
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<std::string>& pausedList(PausedGroups& groups, GroupKind kind) {
  // Returns a reference into the given record, so callers edit it in place.
  return kind == GroupKind::Triggers ? groups.triggers : groups.aliases;
}

// The "<name> (new starter)" name, numbered from 2 when it is taken.
std::string separateStarterName(const AutomationStore& store, const std::string& name) {
  // Names compare exactly: "Monk" gives "Monk (new starter)", then "Monk (new starter 2)", "… 3"
  // and so on while taken.
  auto taken = [&](const std::string& candidate) {
    return std::any_of(store.profiles.begin(), store.profiles.end(),
                       [&](const Profile& p) { return p.name == candidate; });
  };
  std::string candidate = name + " (new starter)";
  for (int n = 2; taken(candidate); ++n) candidate = name + " (new starter " + std::to_string(n) + ")";
  return candidate;
}

}  // namespace

// ---- Ids

IdSource systemIdSource() {
  // The generator lives in a shared_ptr, so every copy of the returned IdSource draws from one
  // engine, seeded once.
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  return IdSource{[] {
                    return std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                        .count();
                  },
                  [engine](std::uint32_t bound) {
                    // A bound of 0 returns 0 instead of building a range whose upper end, bound -
                    // 1, would wrap around.
                    return bound == 0 ? 0u : std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(*engine);
                  }};
}

// Profile items use prefix 'p' with a random part below 100000; editor items use 'u' with one
// below 10000.
std::string newProfileItemId(const IdSource& ids) { return timedId('p', ids, 100000); }
std::string newEditorItemId(const IdSource& ids) { return timedId('u', ids, 10000); }

std::string newScriptId(const IdSource& ids) {
  // Produces 32 hex digits in 8-4-4-4-12 groups, each drawn from randomBelow(16) apart from the
  // two fixed positions.
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    std::uint32_t digit = ids.randomBelow(16);
    if (i == 12) digit = 4;                  // version 4: random
    if (i == 16) digit = 8 | (digit & 0x3);  // the RFC 4122 variant
    out += kHex[digit];
  }
  return out;
}

// Group names are trimmed here too, matching how paused groups are stored and compared.
std::string groupOf(const Json& item) { return trim(stringField(item, "group")); }

// ---- Reading and writing

Profile normaliseProfile(const Json& value, const IdSource& ids) {
  Profile p;
  const Json* id = findField(value, "id");
  // A missing or non-string id gets a fresh one, so re-reading such a document yields a different
  // id.
  p.id = id && id->is_string() ? id->get<std::string>() : newProfileItemId(ids);
  p.name = stringField(value, "name", "Profile");
  p.classes = stringList(findField(value, "classes"));
  // These four lists are kept as stored, item by item, without validation; only a non-array is
  // replaced.
  p.triggers = listField(value, "triggers");
  p.aliases = listField(value, "aliases");
  p.requests = listField(value, "requests");
  p.autopilot = listField(value, "autopilot");
  p.variables = readVariables(findField(value, "variables"));
  p.scripts = readScripts(findField(value, "scripts"));
  p.pausedGroups = readPausedGroups(findField(value, "pausedGroups"));
  p.magePreference = readMagePreference(findField(value, "magePreference"));
  p.pauseBelow = readPauseBelow(findField(value, "pauseBelow"));
  return p;
}

Json toJson(const Profile& p) {
  Json variables = Json::array();
  for (const auto& v : p.variables) variables.push_back({{"name", v.name}, {"value", v.value}});
  Json scripts = Json::array();
  for (const auto& s : p.scripts) scripts.push_back({{"id", s.id}, {"name", s.name}, {"code", s.code}});
  Json out = {{"id", p.id},
              {"name", p.name},
              {"classes", p.classes},
              {"triggers", p.triggers},
              {"aliases", p.aliases},
              {"requests", p.requests},
              {"autopilot", p.autopilot},
              {"variables", variables},
              {"scripts", scripts},
              {"pauseBelow", p.pauseBelow}};
  // Optional fields are written only when set, so reading back restores "unset" rather than empty
  // values.
  if (p.pausedGroups)
    out["pausedGroups"] = {{"triggers", p.pausedGroups->triggers}, {"aliases", p.pausedGroups->aliases}};
  if (p.magePreference) out["magePreference"] = *p.magePreference;
  return out;
}

Json toJson(const AutomationStore& store) {
  Json profiles = Json::array();
  for (const auto& p : store.profiles) profiles.push_back(toJson(p));
  return {{"profiles", profiles},      {"keys", store.keys},     {"assigned", store.assigned},
          {"auto", store.autopilotOn}, {"seeded", store.seeded}, {"starterAnswers", store.starterAnswers}};
}

OlderStore olderStoreFrom(const std::optional<Json>& record) {
  // Triggers default to builtInTriggers when the record is absent or its triggers are not an
  // array; aliases and keys default to empty arrays.
  OlderStore older;
  older.triggers = builtInTriggers();
  if (!record || !record->is_object()) return older;
  if (const Json* t = findField(*record, "triggers"); t && t->is_array()) older.triggers = *t;
  older.aliases = listField(*record, "aliases");
  older.keys = listField(*record, "keys");
  return older;
}

OlderStore readOlderStore(const settings::KeyValueStore& storage) {
  return olderStoreFrom(settings::readJson(storage, settings::keys::kOlderAutomation));
}

// Order matters: Everyone is inserted first, so the class checks in deliverStarter see the whole
// list; then deliveries and one-shot replacements run in marker order, and the rolling upgrade
// runs last.
AutomationStore normaliseStore(const Json& document, const IdSource& ids, StoreSource source, const OlderStore& older) {
  AutomationStore store;
  for (const auto& p : listField(document, "profiles")) store.profiles.push_back(normaliseProfile(p, ids));
  readStoreFields(store, document);
  if (!findProfile(store, kEveryoneId)) {
    // Only a store read from storage inherits the older triggers and aliases; any other source
    // gets an empty Everyone profile.
    bool fromStorage = source == StoreSource::Storage;
    Json triggers = fromStorage ? (older.triggers.is_array() ? older.triggers : builtInTriggers()) : Json::array();
    Json aliases = fromStorage ? older.aliases : Json::array();
    store.profiles.insert(store.profiles.begin(), everyoneProfile(std::move(triggers), std::move(aliases)));
  }
  deliverStarter(store, "monk", {"Monk"});
  replaceUntouchedRules(store, "monk-v4", "monk", "mk-", monkStarterRules);
  // Druid is withheld from a class when any profile claims Druid or Ranger, although the starter
  // itself lists only Druid.
  deliverStarter(store, "druid", {"Druid", "Ranger"});
  deliverStarter(store, "mage", {"Mage"});
  replaceUntouchedRules(store, "druid-v2", "druid", "dr-", druidStarterRules);
  upgradeUntouchedStarters(store);
  return store;
}

// Knows seven ids; any other gives nullopt. Starter requests and rules carry fixed ids.
std::optional<Profile> defaultStarterProfile(std::string_view id) {
  if (id == "healer")
    return starterProfile("healer", "Healer", {"Cleric"},
                          Json::array({request("heal", "cast 'heal' $who"), request("sanc", "cast 'sanctuary' $who"),
                                       request("armor", "cast 'armor' $who"), request("bless", "cast 'bless' $who"),
                                       request("recall", "cast 'word of recall'")}),
                          clericStarterRules());
  if (id == "tank")
    return starterProfile("tank", "Tank", {"Warrior", "Paladin"},
                          Json::array({request("rescue", "rescue $who"), request("bash", "bash")}), Json::array());
  if (id == "caster")
    return starterProfile("caster", "Caster", {"Magic User"}, Json::array({request("stone", "cast 'stone skin' $who")}),
                          Json::array());
  if (id == "striker")
    return starterProfile("striker", "Striker", {"Thief", "Ninja"}, Json::array(), strikerStarterRules());
  if (id == "monk")
    return starterProfile("monk", "Monk", {"Monk"},
                          Json::array({request("heal", "livingcurrent $who"), request("mend", "lifesreturn $who"),
                                       request("guard", "standbefore $who"), request("rescue", "rescue $who")}),
                          monkStarterRules());
  if (id == "druid")
    return starterProfile("druid", "Druid", {"Druid"},
                          Json::array({request("heal", "sapmend $who"), request("rescue", "rescue $who"),
                                       request("guard", "spirit guard $who")}),
                          druidStarterRules());
  if (id == "mage") {
    // Mage is the only starter with a magePreference, set to "auto".
    Profile p = starterProfile("mage", "Mage", {"Mage"}, Json::array(), mageStarterRules());
    p.magePreference = "auto";
    return p;
  }
  return std::nullopt;
}

// Used when nothing valid is stored. Everyone comes first, then the seven starters in fixed order.
AutomationStore defaultStore(const OlderStore& older) {
  AutomationStore store;
  Json triggers = older.triggers.is_array() ? older.triggers : builtInTriggers();
  store.profiles.push_back(everyoneProfile(std::move(triggers), older.aliases));
  for (auto id : {"healer", "tank", "caster", "striker", "monk", "druid", "mage"})
    store.profiles.push_back(*defaultStarterProfile(id));
  store.keys = older.keys;
  // Pre-recording these markers stops a later normalisation from redoing those steps. "mage" is
  // absent, so the next normaliseStore records it and, finding the mage profile present, adds
  // nothing.
  store.seeded = {"monk", "monk-v4", "druid", "druid-v2"};
  return store;
}

AutomationStore loadAutomationStore(const settings::KeyValueStore& storage, const IdSource& ids) {
  auto document = settings::readJson(storage, settings::keys::kProfiles);
  OlderStore older = readOlderStore(storage);
  // A missing or non-object document yields the default store, which skips normaliseStore.
  if (!document || !document->is_object()) return defaultStore(older);
  return normaliseStore(*document, ids, StoreSource::Storage, older);
}

AutomationStore loadAutomationStore(const settings::KeyValueStore& storage) {
  return loadAutomationStore(storage, systemIdSource());
}

// Returns whatever writeJson reports; the store itself is not changed.
bool saveAutomationStore(settings::KeyValueStore& storage, const AutomationStore& store) {
  return settings::writeJson(storage, settings::keys::kProfiles, toJson(store));
}

bool hasAutomationStore(const settings::KeyValueStore& storage) {
  // Checks only that the key exists, not that its content parses.
  return storage.get(settings::keys::kProfiles).has_value();
}

// ---- Which profiles a character runs

const Profile* findProfile(const AutomationStore& store, std::string_view id) {
  // Returns the first profile with exactly this id.
  for (const auto& p : store.profiles)
    if (p.id == id) return &p;
  return nullptr;
}

Profile* findProfile(AutomationStore& store, std::string_view id) {
  // Reuses the const search and casts away const on a pointer into the non-const store it was
  // given.
  return const_cast<Profile*>(findProfile(static_cast<const AutomationStore&>(store), id));
}

const Profile* ownProfile(const AutomationStore& store, std::string_view characterName, std::string_view className) {
  // Assignments are looked up by lowercased character name; "none" means no own profile, even when
  // a class would match.
  if (auto it = store.assigned.find(lower(characterName)); it != store.assigned.end()) {
    if (it->second == "none") return nullptr;
    const Profile* chosen = findProfile(store, it->second);
    // An assignment to a missing profile or to Everyone falls through to class matching.
    if (chosen && chosen->id != kEveryoneId) return chosen;
  }
  // The first profile in store order whose classes list the class wins: an unassigned Cleric gets
  // "healer" unless an earlier profile lists Cleric.
  for (const auto& p : store.profiles)
    if (p.id != kEveryoneId && containsIgnoringCase(p.classes, className)) return &p;
  return nullptr;
}

std::vector<const Profile*> activeProfiles(const AutomationStore& store, std::string_view characterName,
                                           std::string_view className) {
  std::vector<const Profile*> out;
  // At most two profiles, Everyone first; a caller that keeps the last match therefore lets the
  // own profile win.
  if (const Profile* everyone = findProfile(store, kEveryoneId)) out.push_back(everyone);
  if (const Profile* own = ownProfile(store, characterName, className)) out.push_back(own);
  return out;
}

// ---- Editing

Profile newProfile(std::string name, const IdSource& ids) {
  Profile p;
  p.id = newProfileItemId(ids);
  p.name = std::move(name);
  return p;
}

Profile copyProfile(const Profile& source, std::string name, const IdSource& ids) {
  // Variables, paused groups, magePreference and pauseBelow carry over unchanged; classes are
  // cleared, and every item and script gets a fresh id.
  Profile p = source;
  p.id = newProfileItemId(ids);
  p.name = std::move(name);
  p.classes.clear();
  p.triggers = withNewIds(source.triggers, ids, /*dropStock=*/true);
  p.aliases = withNewIds(source.aliases, ids);
  p.requests = withNewIds(source.requests, ids);
  p.autopilot = withNewIds(source.autopilot, ids);
  for (auto& s : p.scripts) s.id = newScriptId(ids);
  return p;
}

std::string exportProfile(const Profile& profile) {
  Json document = {{"kestrelMoorProfile", 1}, {"profile", toJson(profile)}};
  // Indents by one space, keeps non-ASCII text as is, and replaces invalid UTF-8 instead of
  // throwing.
  return document.dump(1, ' ', false, Json::error_handler_t::replace);
}

Result<Profile> importProfile(std::string_view text, const IdSource& ids) {
  Json document = parseJson(text);
  if (document.is_discarded()) return Result<Profile>::failure("That text could not be read. Paste the whole export.");
  const Json* marker = findField(document, "kestrelMoorProfile");
  const Json* profile = findField(document, "profile");
  // The marker must be a number equal to 1; 1.0 is accepted, the string "1" is not.
  if (!marker || !marker->is_number() || marker->get<double>() != 1 || !profile || !profile->is_object())
    return Result<Profile>::failure("That is not an exported profile.");
  Profile read = normaliseProfile(*profile, ids);
  // Copying gives the import fresh ids so it cannot collide with existing items; the classes
  // copyProfile clears are restored next.
  Profile added = copyProfile(read, read.name, ids);
  added.classes = read.classes;
  return Result<Profile>::success(std::move(added));
}

bool isGroupPaused(const Profile& profile, GroupKind kind, std::string_view group) {
  std::string name = trim(group);
  // Comparison is exact after trimming, so "heal" and "Heal" are different groups.
  if (name.empty() || !profile.pausedGroups) return false;
  const auto& list = kind == GroupKind::Triggers ? profile.pausedGroups->triggers : profile.pausedGroups->aliases;
  return contains(list, name);
}

void pauseGroup(Profile& profile, GroupKind kind, std::string_view group) {
  std::string name = trim(group);
  if (name.empty()) return;
  // Creates the paused record on the first pause; the list never gets duplicates.
  if (!profile.pausedGroups) profile.pausedGroups.emplace();
  auto& list = pausedList(*profile.pausedGroups, kind);
  if (!contains(list, name)) list.push_back(name);
}

void resumeGroup(Profile& profile, GroupKind kind, std::string_view group) {
  // The record stays even when its lists become empty.
  if (!profile.pausedGroups) return;
  auto& list = pausedList(*profile.pausedGroups, kind);
  list.erase(std::remove(list.begin(), list.end(), trim(group)), list.end());
}

// ---- Starter offers

std::vector<StarterOffer> starterOffers(const AutomationStore& store) {
  // A starter is offered only if its profile exists, its rules differ from the current ones, and
  // the player has not answered for this exact fingerprint; a new rules release offers it again.
  std::vector<StarterOffer> offers;
  for (const auto& s : kUpgradableStarters) {
    const Profile* p = findProfile(store, s.id);
    if (!p) continue;
    std::string current = fingerprint(s.rules());
    if (fingerprint(p->autopilot) == current) continue;
    auto answered = store.starterAnswers.find(std::string(s.id));
    if (answered != store.starterAnswers.end() && answered->second == current) continue;
    offers.push_back({std::string(s.id), p->name});
  }
  return offers;
}

void answerStarterOffer(AutomationStore& store, std::string_view starterId, StarterAnswer answer, const IdSource& ids) {
  const Starter* starter = upgradableStarter(starterId);
  Profile* profile = findProfile(store, starterId);
  if (!starter || !profile) return;
  // The fingerprint is recorded for every answer, including keeping the old rules, which silences
  // the offer until the rules change.
  store.starterAnswers[std::string(starterId)] = fingerprint(starter->rules());
  if (answer == StarterAnswer::UseNewRules) profile->autopilot = starter->rules();
  if (answer == StarterAnswer::AddSeparateProfile) {
    std::string name = separateStarterName(store, profile->name);
    // The separate profile is a fresh copy of the starter: new ids, no classes, and a name that
    // does not clash.
    store.profiles.push_back(copyProfile(*defaultStarterProfile(starterId), std::move(name), ids));
  }
}

}  // namespace kestrel::automation
