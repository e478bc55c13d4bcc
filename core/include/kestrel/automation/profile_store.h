// The automation store: every profile of triggers, aliases, requests, variables, scripts and
// autopilot rules, the shared key bindings, which profile each character uses, the autopilot
// switches and the record of delivered starter content. Pure data and rules; the engine that
// runs the items and the windows that edit them live elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/base/result.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::automation {

inline constexpr std::string_view kEveryoneId = "everyone";
inline constexpr double kDefaultPauseBelow = 25;

struct Variable {
  std::string name;
  std::string value;
  bool operator==(const Variable&) const = default;
};

struct Script {
  std::string id;
  std::string name;
  std::string code;
  bool operator==(const Script&) const = default;
};

// Group names paused in one profile, per kind of item.
struct PausedGroups {
  std::vector<std::string> triggers;
  std::vector<std::string> aliases;
  bool operator==(const PausedGroups&) const = default;
};

enum class GroupKind { Triggers, Aliases };

struct Profile {
  std::string id;
  std::string name;
  std::vector<std::string> classes;  // classes that get this profile automatically
  Json triggers = Json::array();
  Json aliases = Json::array();
  Json requests = Json::array();
  Json autopilot = Json::array();
  std::vector<Variable> variables;  // starting values of automation variables
  std::vector<Script> scripts;
  std::optional<PausedGroups> pausedGroups;
  std::optional<std::string> magePreference;  // "auto", "arcane", "ice", "fire" or "lightning"
  double pauseBelow = kDefaultPauseBelow;     // health percent under which autopilot rests
};

struct AutomationStore {
  std::vector<Profile> profiles;                      // always holds the "everyone" profile once normalised
  Json keys = Json::array();                          // key bindings, shared by all profiles
  std::map<std::string, std::string> assigned;        // lower-case character name -> profile id or "none"
  std::map<std::string, bool> autopilotOn;            // lower-case character name -> Auto switch ("auto")
  std::vector<std::string> seeded;                    // markers of delivered starter content
  std::map<std::string, std::string> starterAnswers;  // starter id -> fingerprint last asked about
};

// Time and randomness for new ids, injectable so tests are deterministic.
struct IdSource {
  std::function<std::int64_t()> nowMs;                      // milliseconds since the epoch
  std::function<std::uint32_t(std::uint32_t)> randomBelow;  // a whole number in [0, bound)
};
// Reads the system clock and a seeded random engine.
IdSource systemIdSource();

// "p", the time in base 36 and a number below 100000: new profiles and copied items.
std::string newProfileItemId(const IdSource& ids);
// "u", the time in base 36 and a number below 10000: items created in the editors.
std::string newEditorItemId(const IdSource& ids);
// A random (version 4) UUID: scripts.
std::string newScriptId(const IdSource& ids);

// The trimmed `group` of a trigger, alias or rule; empty means ungrouped.
std::string groupOf(const Json& item);

// ---- Reading and writing

// A profile from any JSON value, with every field checked; the entries of the item lists
// (triggers, aliases, requests, autopilot) are kept as they are.
Profile normaliseProfile(const Json& value, const IdSource& ids);
Json toJson(const Profile& profile);
Json toJson(const AutomationStore& store);

// The store kept before profiles existed ("automation.v1"): read only, never written.
struct OlderStore {
  Json triggers;  // the built-in triggers when absent
  Json aliases = Json::array();
  Json keys = Json::array();
};
OlderStore olderStoreFrom(const std::optional<Json>& record);
OlderStore readOlderStore(const settings::KeyValueStore& storage);

// Where a store document comes from. A store loaded from storage that lacks the shared profile
// gives it the older store's triggers and aliases; a restored backup gives it none.
enum class StoreSource { Storage, Backup };

// The whole normalisation of a stored document: profiles checked, the shared profile first
// when missing, starter profiles delivered and upgraded as their markers require, the other
// fields kept when well-formed. `older` is only used for StoreSource::Storage.
AutomationStore normaliseStore(const Json& document, const IdSource& ids, StoreSource source,
                               const OlderStore& older = {});

// The store of a first start: the eight default profiles, the older store's key bindings.
AutomationStore defaultStore(const OlderStore& older);
// The default profile of a starter id ("healer", "monk", ...); nullopt for an unknown id.
std::optional<Profile> defaultStarterProfile(std::string_view id);

// "profiles.v1" normalised, or a default store when it is absent or unreadable.
AutomationStore loadAutomationStore(const settings::KeyValueStore& storage, const IdSource& ids);
AutomationStore loadAutomationStore(const settings::KeyValueStore& storage);
// False when the storage refused the write; the store in memory stays in force.
bool saveAutomationStore(settings::KeyValueStore& storage, const AutomationStore& store);
// Whether a store was ever saved. The storage seam cannot tell a read error from an absent
// key, so a read error counts as no store here.
bool hasAutomationStore(const settings::KeyValueStore& storage);

// ---- Which profiles a character runs

// The character's own profile: its assignment when that names an existing profile other than
// the shared one ("none" gives none), else the first profile listing its class; may be null.
const Profile* ownProfile(const AutomationStore& store, std::string_view characterName, std::string_view className);
// The shared profile (when present) then the own profile (when any). Triggers use this order;
// aliases, variables, scripts and autopilot rules walk it backwards so the own profile wins.
std::vector<const Profile*> activeProfiles(const AutomationStore& store, std::string_view characterName,
                                           std::string_view className);
const Profile* findProfile(const AutomationStore& store, std::string_view id);
Profile* findProfile(AutomationStore& store, std::string_view id);

// ---- Editing

// An empty profile with a new id.
Profile newProfile(std::string name, const IdSource& ids);
// A copy under a new id with no classes; every item gets a new id and triggers lose `stock`.
Profile copyProfile(const Profile& source, std::string name, const IdSource& ids);

// The text a player sends to another: {"kestrelMoorProfile": 1, "profile": ...}, indented by one space.
std::string exportProfile(const Profile& profile);
// The exported profile as a new profile (new ids, its name and classes kept), or the message to show.
Result<Profile> importProfile(std::string_view text, const IdSource& ids);

bool isGroupPaused(const Profile& profile, GroupKind kind, std::string_view group);
void pauseGroup(Profile& profile, GroupKind kind, std::string_view group);
void resumeGroup(Profile& profile, GroupKind kind, std::string_view group);

// ---- Starter offers

// A starter whose rules were kept because the player had changed them.
struct StarterOffer {
  std::string starterId;    // "healer", "monk" or "druid"
  std::string profileName;  // the <name> of the dialog
  bool operator==(const StarterOffer&) const = default;
};
enum class StarterAnswer { KeepMine, AddSeparateProfile, UseNewRules };

// The starters to ask about at start, in the order they are asked.
std::vector<StarterOffer> starterOffers(const AutomationStore& store);
// Applies the player's answer and records the current starter fingerprint, so the same
// rules are not offered again.
void answerStarterOffer(AutomationStore& store, std::string_view starterId, StarterAnswer answer, const IdSource& ids);

}  // namespace kestrel::automation
