// The automation intents of the views: reading the automation store, editing profiles
// and choosing each character's profile. Every change replaces the whole store, saves
// it (a refused write keeps the new store for this session) and is reported as an
// "automation" event {store, characters}.
#include <algorithm>
#include <cctype>

#include "kestrel/app/client_core.h"
#include "kestrel/automation/autopilot.h"
#include "kestrel/automation/profile_store.h"
#include "kestrel/automation/starter_rules.h"
#include "kestrel/automation/trigger_rules.h"

namespace kestrel::app {

using session::GameSession;

namespace {

using automation::AutomationStore;
using automation::Profile;

// A limit in bytes, not characters: profileName counts UTF-8 bytes when it cuts a name.
constexpr std::size_t kMaxProfileName = 30;
constexpr std::string_view kNewProfileName = "New profile";

// Lower-cases byte by byte with the C locale's tolower, so only single-byte letters change; the
// cast to unsigned char keeps bytes above 127 out of tolower's undefined range.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Cuts a typed profile name to its longest length without splitting a character.
std::string profileName(std::string name) {
  if (name.size() <= kMaxProfileName) return name;
  // Steps back from byte 30 while that byte is a UTF-8 continuation byte (10xxxxxx), so the cut
  // lands where a character starts. Example: 29 ASCII bytes followed by a two-byte character put a
  // continuation byte at index 30, so the cut moves to 29 and the name keeps 29 bytes.
  std::size_t cut = kMaxProfileName;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  name.resize(cut);
  return name;
}

// Items the editors added without an id get one.
void giveIds(Json& items, const automation::IdSource& ids) {
  // A missing or non-array list is left as it is.
  if (!items.is_array()) return;
  for (Json& item : items) {
    // An id that is absent, not a string or empty is replaced; items that already have a non-empty
    // string id keep it, even if another item has the same id.
    if (item.is_object() && (!item.contains("id") || !item["id"].is_string() || item["id"].get<std::string>().empty())) {
      item["id"] = automation::newEditorItemId(ids);
    }
  }
}

// The profile a class gives when the character has no assignment: the first one listing it.
const Profile* classProfile(const AutomationStore& store, const std::string& className) {
  // Class names match without regard to case. The Everyone profile is skipped even if it lists the
  // class, and profiles are tried in store order.
  const std::string wanted = lower(className);
  for (const Profile& p : store.profiles) {
    if (p.id == automation::kEveryoneId) continue;
    for (const std::string& c : p.classes) {
      if (lower(c) == wanted) return &p;
    }
  }
  return nullptr;
}

IntentResult noProfile(const std::string& id) { return IntentResult::failure("There is no profile \"" + id + "\"."); }

}  // namespace

// Window order comes first, then any session the main window does not list, in sessions_'s own
// iteration order. Last, ids from the window order that have no session are dropped.
std::vector<std::string> ClientCore::sessionsInOrder() const {
  std::vector<std::string> ids = mainWindow_.sessionOrder();
  for (const auto& [id, entry] : sessions_) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  std::erase_if(ids, [this](const std::string& id) { return sessions_.count(id) == 0; });
  return ids;
}

// The asking session is itself a candidate when its character is known, since it shares its own
// target. Sessions whose character cannot be read are left out.
std::vector<automation::WindowDescriptor> ClientCore::requestCandidates(const std::string& id) const {
  const std::shared_ptr<GameSession> asking = session(id);
  std::vector<automation::WindowDescriptor> out;
  if (!asking) return out;
  for (const std::string& other : sessionsInOrder()) {
    const std::shared_ptr<GameSession> s = session(other);
    if (!s || s->target() != asking->target()) continue;
    if (auto c = automation::characterOf(*s)) out.push_back({other, c->name, c->className});
  }
  return out;
}

// Only sessions with a known character appear. "assigned" is looked up by the lower-cased name,
// the same key automation.assign writes. Absent profiles, class profiles and assignments come out
// as JSON null.
Json ClientCore::automationState() const {
  const AutomationStore& store = automation_.store();
  Json characters = Json::array();
  for (const std::string& id : sessionsInOrder()) {
    const std::shared_ptr<GameSession> s = session(id);
    const std::optional<automation::Character> c = s ? automation::characterOf(*s) : std::nullopt;
    if (!c) continue;
    const Profile* own = automation::ownProfile(store, c->name, c->className);
    auto assigned = store.assigned.find(lower(c->name));
    const Profile* byClass = classProfile(store, c->className);
    characters.push_back(Json{{"session", id},
                              {"name", c->name},
                              {"className", c->className},
                              {"profile", own ? Json(own->id) : Json()},
                              {"classProfile", byClass ? Json(byClass->id) : Json()},
                              {"assigned", assigned == store.assigned.end() ? Json() : Json(assigned->second)},
                              {"target", std::string(session::toString(s->target()))},
                              {"auto", automation_.isAuto(id)},
                              {"autopilotGroup", automation_.autopilotGroup(id)},
                              {"autopilotGroups", automation_.autopilotGroups(id)}});
  }
  // Lists the starter-rule offers the store still has open, the same ones automation.answerStarter
  // accepts.
  Json offers = Json::array();
  for (const automation::StarterOffer& offer : automation::starterOffers(store)) {
    offers.push_back(Json{{"starter", offer.starterId}, {"name", offer.profileName}});
  }
  return Json{{"store", automation::toJson(store)}, {"characters", std::move(characters)}, {"offers", std::move(offers)}};
}

// The event is the automationState answer with a "type" field added.
void ClientCore::emitAutomation() {
  Json event = automationState();
  event["type"] = "automation";
  host_.emit(event);
}

IntentResult ClientCore::automationIntent(const std::string& op, const Json& doc) {
  // The ops up to automation.recentLines return before the store is copied, so they never go
  // through replace() below. They emit and back up only when the automation call reports a change.
  if (op == "automation.read") return IntentResult::success(automationState());
  if (op == "automation.key") return IntentResult::success(Json{{"taken", automation_.key(stringField(doc, "name"))}});
  if (op == "automation.autopilotOff") {
    if (automation_.autopilotOff()) {
      emitAutomation();
      scheduleBackup();
    }
    return IntentResult::success();
  }
  if (op == "automation.autopilot") {
    const std::string character = stringField(doc, "character");
    // A name that is empty or only spaces and tabs is refused.
    if (character.find_first_not_of(" \t") == std::string::npos) return IntentResult::failure("The intent names no character.");
    if (automation_.setAuto(character, boolField(doc, "on"))) {
      emitAutomation();
      scheduleBackup();
    }
    return IntentResult::success();
  }
  if (op == "automation.autopilot.arm") {
    const std::string id = stringField(doc, "id");
    if (!automation::findProfile(automation_.store(), id)) return noProfile(id);
    if (automation_.armAutopilot(id)) {
      emitAutomation();
      scheduleBackup();
    }
    return IntentResult::success();
  }
  if (op == "automation.autopilot.group") {
    const std::string id = stringField(doc, "session");
    if (!session(id)) return IntentResult::failure("Unknown session \"" + id + "\".");
    const std::string group = stringField(doc, "group");
    // An empty group name turns the character's autopilot group "off". This op neither emits nor
    // schedules a backup.
    automation_.changeAutopilotGroup(id, group.empty() ? std::string("off") : group);
    return IntentResult::success();
  }
  if (op == "automation.autopilot.kinds") {
    // The condition kinds, and what the characters using the profile report for their values.
    const std::string profileId = stringField(doc, "id");
    Json choices = Json::object();
    for (const std::string& id : sessionsInOrder()) {
      const std::shared_ptr<GameSession> s = session(id);
      const std::optional<automation::Character> c = s ? automation::characterOf(*s) : std::nullopt;
      if (!c) continue;
      const Profile* own = automation::ownProfile(automation_.store(), c->name, c->className);
      // For the Everyone profile every character counts. For any other profile, only characters
      // whose own profile has that id count.
      if (profileId != automation::kEveryoneId && (!own || own->id != profileId)) continue;
      const session::Snapshot data = s->data();
      // A session may have no game data yet; it adds no choices.
      if (!data) continue;
      const Json reported = automation::autopilot::reportedChoices(*data);
      // Values are merged per kind in first-seen order without duplicates. Example:
      // {"mob":["a","b"]} then {"mob":["b","c"]} gives {"mob":["a","b","c"]}.
      for (auto it = reported.begin(); it != reported.end(); ++it) {
        for (const Json& n : it.value()) {
          Json& list = choices[it.key()];
          if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
        }
      }
    }
    return IntentResult::success(Json{{"kinds", automation::autopilot::kindsTable()}, {"choices", std::move(choices)}});
  }
  if (op == "automation.autopilot.describe") {
    Json summaries = Json::array();
    // A missing or non-array "rules" field gives an empty summary list rather than a failure.
    if (const Json* rules = findField(doc, "rules"); rules && rules->is_array()) {
      for (const Json& r : *rules) summaries.push_back(automation::autopilot::summaryOfRule(r));
    }
    return IntentResult::success(Json{{"summaries", std::move(summaries)}});
  }
  if (op == "automation.recentLines") {
    const std::string id = stringField(doc, "session");
    if (!session(id)) return IntentResult::failure("Unknown session \"" + id + "\".");
    return IntentResult::success(Json{{"lines", automation_.recentLines(id)}});
  }

  // Every edit below works on this copy. A failing return leaves the live store untouched, and
  // only the fall-through at the end installs it.
  AutomationStore next = automation_.store();
  const automation::IdSource& ids = automation_.ids();
  Json answer = Json::object();

  if (op == "automation.profile.new") {
    const std::string name = stringField(doc, "name");
    // An empty name becomes "New profile"; any name is cut to 30 bytes.
    Profile p = automation::newProfile(profileName(name.empty() ? std::string(kNewProfileName) : name), ids);
    answer["id"] = p.id;
    next.profiles.push_back(std::move(p));
  } else if (op == "automation.profile.copy") {
    const Profile* from = automation::findProfile(next, stringField(doc, "id"));
    if (!from) return noProfile(stringField(doc, "id"));
    const std::string name = stringField(doc, "name");
    // Without a given name the copy is called "<source name> copy", also cut to 30 bytes.
    Profile p = automation::copyProfile(*from, profileName(name.empty() ? from->name + " copy" : name), ids);
    answer["id"] = p.id;
    next.profiles.push_back(std::move(p));
  } else if (op == "automation.profile.import") {
    Result<Profile> imported = automation::importProfile(stringField(doc, "text"), ids);
    if (!imported.ok) return IntentResult::failure(imported.error);
    answer["id"] = imported.value.id;
    next.profiles.push_back(std::move(imported.value));
  } else if (op == "automation.profile.export") {
    const Profile* p = automation::findProfile(next, stringField(doc, "id"));
    if (!p) return noProfile(stringField(doc, "id"));
    // Exporting changes nothing, so it returns before the store is replaced.
    return IntentResult::success(Json{{"text", automation::exportProfile(*p)}});
  } else if (op == "automation.profile.delete") {
    const std::string id = stringField(doc, "id");
    if (id == automation::kEveryoneId) return IntentResult::failure("The Everyone profile cannot be deleted.");
    auto it = std::find_if(next.profiles.begin(), next.profiles.end(), [&](const Profile& p) { return p.id == id; });
    if (it == next.profiles.end()) return noProfile(id);
    // Assignments that named it stay and fall back to the class rule.
    next.profiles.erase(it);
  } else if (op == "automation.profile.update") {
    const Json* given = findField(doc, "profile");
    if (!given || !given->is_object()) return IntentResult::failure("The intent has no profile.");
    Profile* current = automation::findProfile(next, stringField(*given, "id"));
    if (!current) return noProfile(stringField(*given, "id"));
    // The given id is used only to find the profile. The edited profile keeps the current id, and
    // the Everyone profile also keeps its name whatever was sent.
    Profile edited = automation::normaliseProfile(*given, ids);
    edited.id = current->id;
    edited.name = current->id == automation::kEveryoneId ? current->name : profileName(edited.name);
    // Rules the editors added in any of the four lists receive fresh ids before the profile is
    // stored.
    for (Json* items : {&edited.triggers, &edited.aliases, &edited.requests, &edited.autopilot}) giveIds(*items, ids);
    *current = std::move(edited);
    answer["profile"] = automation::toJson(*current);
  } else if (op == "automation.assign") {
    // Assignments are keyed by the lower-cased name, so "Ana" and "ana" share one entry.
    const std::string character = lower(stringField(doc, "character"));
    if (character.empty()) return IntentResult::failure("The intent names no character.");
    const Json* profile = findField(doc, "profile");
    // A missing or null profile removes the assignment. The string "none" is accepted without
    // being a profile id and is stored as it is.
    if (!profile || profile->is_null()) {
      next.assigned.erase(character);  // "Use its class"
    } else if (profile->is_string() && (*profile == "none" || automation::findProfile(next, profile->get<std::string>()))) {
      next.assigned[character] = profile->get<std::string>();
    } else {
      // A non-string profile value is shown in the message as its JSON text.
      return noProfile(profile->is_string() ? profile->get<std::string>() : profile->dump());
    }
  } else if (op == "automation.group") {
    Profile* p = automation::findProfile(next, stringField(doc, "id"));
    if (!p) return noProfile(stringField(doc, "id"));
    const std::string kind = stringField(doc, "kind");
    if (kind != "triggers" && kind != "aliases") return IntentResult::failure("Unknown group kind \"" + kind + "\".");
    const auto groupKind = kind == "triggers" ? automation::GroupKind::Triggers : automation::GroupKind::Aliases;
    const std::string group = stringField(doc, "group");
    // A missing "paused" field counts as false, so the group is resumed.
    if (boolField(doc, "paused", false)) {
      automation::pauseGroup(*p, groupKind, group);
    } else {
      automation::resumeGroup(*p, groupKind, group);
    }
  } else if (op == "automation.answerStarter") {
    const std::string starter = stringField(doc, "starter");
    // The starter must be on offer in the copy being edited; answering an offer that is no longer
    // open fails.
    const auto offered = automation::starterOffers(next);
    if (std::none_of(offered.begin(), offered.end(), [&](const auto& o) { return o.starterId == starter; })) {
      return IntentResult::failure("There is no offer of new \"" + starter + "\" starter rules.");
    }
    const std::string answerText = stringField(doc, "answer");
    automation::StarterAnswer answerKind;
    if (answerText == "keep") {
      answerKind = automation::StarterAnswer::KeepMine;
    } else if (answerText == "add") {
      answerKind = automation::StarterAnswer::AddSeparateProfile;
    } else if (answerText == "use") {
      answerKind = automation::StarterAnswer::UseNewRules;
    } else {
      return IntentResult::failure("Unknown answer \"" + answerText + "\".");
    }
    automation::answerStarterOffer(next, starter, answerKind, ids);
  } else if (op == "automation.autopilot.recipe") {
    Profile* p = automation::findProfile(next, stringField(doc, "id"));
    if (!p) return noProfile(stringField(doc, "id"));
    std::optional<automation::Recipe> r = automation::recipe(stringField(doc, "recipe"));
    if (!r) return IntentResult::failure("Unknown recipe \"" + stringField(doc, "recipe") + "\".");
    // The recipe's rule always gets a new id. A rule marked first goes to the front of the
    // autopilot list, any other to the end. A non-array list is reset to empty first.
    r->rule["id"] = automation::newEditorItemId(ids);
    if (!p->autopilot.is_array()) p->autopilot = Json::array();
    if (r->first) {
      p->autopilot.insert(p->autopilot.begin(), r->rule);
    } else {
      p->autopilot.push_back(r->rule);
    }
    answer["profile"] = automation::toJson(*p);
  } else if (op == "automation.keys.update") {
    const Json* keys = findField(doc, "keys");
    if (!keys || !keys->is_array()) return IntentResult::failure("The intent has no key list.");
    // The stored keys are the normalised list, and the answer returns them so the editor shows
    // what was kept.
    next.keys = automation::normaliseKeyBindings(*keys, ids);
    answer["keys"] = next.keys;
  } else if (op == "automation.triggers.restore") {
    Profile* everyone = automation::findProfile(next, std::string(automation::kEveryoneId));
    if (!everyone) return noProfile(std::string(automation::kEveryoneId));
    // Only the Everyone profile's triggers are rebuilt with the built-in ones.
    everyone->triggers = automation::withBuiltInTriggers(everyone->triggers);
    answer["profile"] = automation::toJson(*everyone);
  } else if (op == "automation.routeAlias") {
    // Entries of "commands" that are not strings are dropped silently.
    std::vector<std::string> commands;
    if (const Json* list = findField(doc, "commands"); list && list->is_array()) {
      for (const Json& c : *list) {
        if (c.is_string()) commands.push_back(c.get<std::string>());
      }
    }
    // The alias is saved through the automation object itself rather than through `next`, so this
    // op emits, backs up and returns here, and the copy is discarded.
    Result<std::string> saved = automation_.saveRouteAlias(stringField(doc, "session"), stringField(doc, "name"), commands);
    if (!saved.ok) return IntentResult::failure(saved.error);
    emitAutomation();
    scheduleBackup();
    return IntentResult::success(Json{{"profile", saved.value}});
  } else {
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }

  (void)automation_.replace(std::move(next));  // a refused write keeps the store for this session
  emitAutomation();
  scheduleBackup();
  return IntentResult::success(answer);
}

}  // namespace kestrel::app
