/*
 * Builds and reads the settings backup, a JSON document that holds the automation store, frame
 * settings, preferences, saved names and client settings under a marker field. makeBackupText
 * validates the client settings, then writes the sections in a fixed order. readBackupText checks
 * the marker and the shape of every profile before it normalises anything, so one bad part fails
 * the whole document. backupStoragePairs turns a parsed backup into the storage key/value pairs
 * that a restore writes, and backupSummary counts its contents for display. The UTC date helpers
 * supply the saved stamp and the file name.
 */
#include "kestrel/app/backup_document.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "kestrel/settings/client_settings.h"
#include "kestrel/settings/frame_settings.h"
#include "kestrel/settings/preferences.h"
#include "kestrel/settings/storage_keys.h"

namespace kestrel::settings {

namespace {

bool isText(const Json* v) { return v && v->is_string(); }
bool isList(const Json* v) { return v && v->is_array(); }
// A missing field fails, and so does any non-number or a number that is NaN or infinite.
bool isFinite(const Json* v) { return v && v->is_number() && std::isfinite(v->get<double>()); }

// Every entry of a list is an object whose fields pass `check`.
template <typename Check>
bool entriesHold(const Json& list, Check check) {
  // An empty list passes. The first entry that is not an object, or that fails `check`, ends the
  // scan with false.
  for (const Json& entry : list) {
    if (!entry.is_object() || !check(entry)) return false;
  }
  return true;
}

// One field of the wrong shape fails the profile, and readBackupText then rejects the whole
// backup.
bool completeProfile(const Json& p) {
  if (!p.is_object() || !isText(findField(p, "id")) || !isText(findField(p, "name"))) return false;
  const Json* classes = findField(p, "classes");
  if (!isList(classes)) return false;
  for (const Json& c : *classes) {
    if (!c.is_string()) return false;
  }
  const Json* triggers = findField(p, "triggers");
  const Json* aliases = findField(p, "aliases");
  const Json* requests = findField(p, "requests");
  const Json* autopilot = findField(p, "autopilot");
  if (!isList(triggers) || !isList(aliases) || !isList(requests) || !isList(autopilot)) return false;
  return entriesHold(*triggers,
                     [](const Json& t) {
                       // The "when" field only has to be present and may be of any type, while
                       // "actions" must be a list.
                       return isText(findField(t, "name")) && findField(t, "when") && isList(findField(t, "actions"));
                     }) &&
         entriesHold(*aliases,
                     [](const Json& a) { return isText(findField(a, "word")) && isText(findField(a, "expansion")); }) &&
         entriesHold(*requests,
                     [](const Json& r) { return isText(findField(r, "name")) && isText(findField(r, "command")); }) &&
         entriesHold(*autopilot,
                     [](const Json& r) {
                       return isText(findField(r, "command")) && isFinite(findField(r, "every")) &&
                              isList(findField(r, "when"));
                     }) &&
         isFinite(findField(p, "pauseBelow"));
}

// A value that is not an array counts as zero, so a malformed list never makes the summary fail.
std::size_t listSize(const Json& v) { return v.is_array() ? v.size() : 0; }

std::string counted(std::size_t n, std::string_view noun) {
  std::string word(noun);
  // A noun ending in "s" takes "es". So 1 gives "1 alias", 2 gives "2 aliases" and 0 gives "0
  // profiles".
  if (n != 1) word += noun.ends_with('s') ? "es" : "s";
  return std::to_string(n) + " " + word;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  // The day count is shifted so that years start on 1 March, which puts any leap day at the end of
  // a year. An era is a 400-year block of 146097 days, floored for negative counts. Worked for z =
  // 0: z becomes 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, giving day 1, month 1 and
  // year 369 + 1600 + 1 = 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp 0 is March, so mp 10 and 11 are January and February of the next civil year, and the year
  // line adds that year back.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

struct UtcTime {
  int year;
  unsigned month, day, hour, minute, second, ms;
};

UtcTime utcOf(double nowMs) {
  // Integer division truncates toward zero, so a negative remainder borrows one day. For example,
  // -1 ms gives days -1 and rest 86399999, which is 1969-12-31 23:59:59.999.
  const std::int64_t total = static_cast<std::int64_t>(std::floor(nowMs));
  std::int64_t days = total / 86'400'000;
  std::int64_t rest = total % 86'400'000;
  if (rest < 0) {
    rest += 86'400'000;
    --days;
  }
  UtcTime t{};
  civilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<unsigned>(rest / 3'600'000);
  t.minute = static_cast<unsigned>(rest / 60'000 % 60);
  t.second = static_cast<unsigned>(rest / 1000 % 60);
  t.ms = static_cast<unsigned>(rest % 1000);
  return t;
}

}  // namespace

std::string isoTimestamp(double nowMs) {
  const UtcTime t = utcOf(nowMs);
  char out[40];
  // Milliseconds 0 give "1970-01-01T00:00:00.000Z".
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02u:%02u:%02u.%03uZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.ms);
  return out;
}

std::string backupFileName(double nowMs) {
  const UtcTime t = utcOf(nowMs);
  char out[48];
  // Only the UTC date goes into the name, so backups made on the same day share a file name.
  std::snprintf(out, sizeof out, "kestrel-moor-settings-%04d-%02u-%02u.json", t.year, t.month, t.day);
  return out;
}

Result<std::string> makeBackupText(const automation::AutomationStore& store, const BackupParts& parts,
                                   std::string_view version, double nowMs) {
  SettingsResult client = validateClientSettings(parts.client);
  if (!client.ok) return Result<std::string>::failure(client.error);
  Json profiles = automation::toJson(store);
  profiles["auto"] = Json::object();  // a restored setup starts with every Auto switch off
  // OrderedJson keeps insertion order, so the marker and the saved stamp come first in the text.
  OrderedJson doc = OrderedJson::object();
  doc["kestrelMoorBackup"] = 1;
  doc["saved"] = isoTimestamp(nowMs);
  doc["version"] = std::string(version);
  doc["profiles"] = OrderedJson(profiles);
  doc["frames"] = OrderedJson(parts.frames);
  doc["prefs"] = OrderedJson(parts.prefs);
  doc["characters"] = OrderedJson(filterSavedNames(parts.names));
  doc["client"] = OrderedJson(client.value);
  // The text is indented one space per level and keeps non-ASCII characters as they are. The
  // replace handler substitutes invalid UTF-8 instead of letting dump throw.
  return Result<std::string>::success(doc.dump(1, ' ', false, OrderedJson::error_handler_t::replace));
}

Result<ParsedBackup> readBackupText(std::string_view text, const automation::IdSource& ids) {
  using R = Result<ParsedBackup>;
  const Json doc = parseJson(text);
  // Text that cannot be parsed is kBackupUnreadable, while valid JSON of the wrong shape is
  // kNotABackup.
  if (doc.is_discarded()) return R::failure(kBackupUnreadable);
  const Json* marker = doc.is_object() ? findField(doc, "kestrelMoorBackup") : nullptr;
  const Json* profiles = doc.is_object() ? findField(doc, "profiles") : nullptr;
  const Json* list = profiles && profiles->is_object() ? findField(*profiles, "profiles") : nullptr;
  // The marker must be the number 1 (1.0 also passes), and "profiles" must be an object holding a
  // "profiles" list. An empty list is accepted.
  if (!marker || !marker->is_number() || marker->get<double>() != 1 || !isList(list)) return R::failure(kNotABackup);
  for (const Json& p : *list) {
    if (!completeProfile(p)) return R::failure(kIncompleteProfile);
  }
  const Json* prefs = findField(doc, "prefs");
  // Missing prefs and frames are allowed and are normalised from an empty object below. If
  // present, they must be objects.
  if (prefs && !prefs->is_object()) return R::failure(kInvalidPreferences);
  const Json* frames = findField(doc, "frames");
  if (frames && !frames->is_object()) return R::failure(kInvalidFrames);

  ParsedBackup out;
  out.saved = stringField(doc, "saved");
  out.version = stringField(doc, "version");
  // Normalising starts only after every shape check has passed.
  out.store = automation::normaliseStore(*profiles, ids, automation::StoreSource::Backup);
  // Clearing autopilotOn means a parsed backup never carries autopilot as running.
  out.store.autopilotOn.clear();
  out.frames = normaliseFrameSettings(frames ? *frames : Json::object());
  out.prefs = normalisePreferences(prefs ? *prefs : Json::object());
  // characters stays unset unless the field is a list, and backupStoragePairs then writes no
  // saved-names pair.
  if (const Json* names = findField(doc, "characters"); isList(names)) out.characters = filterSavedNames(*names);
  if (const Json* client = findField(doc, "client")) {
    SettingsResult checked = validateClientSettings(*client);
    // Client settings that fail validation fail the whole read, with the same error as unparseable
    // text.
    if (!checked.ok) return R::failure(kBackupUnreadable);
    out.client = std::move(checked.value);
  }
  return R::success(std::move(out));
}

std::string backupSummary(const ParsedBackup& backup) {
  std::size_t triggers = 0, aliases = 0;
  // For example, two profiles with 3 and 0 triggers and 1 alias, plus 2 keys, read "2 profiles, 3
  // triggers, 1 alias, 2 keys".
  for (const automation::Profile& p : backup.store.profiles) {
    triggers += listSize(p.triggers);
    aliases += listSize(p.aliases);
  }
  return counted(backup.store.profiles.size(), "profile") + ", " + counted(triggers, "trigger") + ", " +
         counted(aliases, "alias") + ", " + counted(listSize(backup.store.keys), "key");
}

std::vector<StoragePair> backupStoragePairs(const ParsedBackup& backup, bool desktopMode) {
  Json store = automation::toJson(backup.store);
  // Every Auto switch is stored off as well, whatever the parsed store holds.
  store["auto"] = Json::object();
  std::vector<StoragePair> pairs = {
      {std::string(keys::kProfiles), dumpJson(store)},
      {std::string(keys::kFrames), dumpJson(backup.frames)},
      {std::string(keys::kPreferences), dumpJson(backup.prefs)},
      // The frame settings of a backup are current already: the one-time upgrades of older
      // stored frame settings must not run over them on the next load.
      {std::string(keys::kFramesBuffTimersMarker), "1"},
      {std::string(keys::kFramesAidMarker), "1"},
  };
  if (backup.characters) pairs.push_back({std::string(keys::kSavedNames), dumpJson(*backup.characters)});
  if (backup.client) {
    for (StoragePair& pair : clientSettingsToStorage(*backup.client)) {
      // Values are compared in their stored JSON-encoded form, so the quotes are part of the
      // match. Outside desktop mode, a "telnet" target is written as "direct".
      if (!desktopMode && pair.key == keys::kTarget && pair.value == "\"telnet\"") pair.value = "\"direct\"";
      pairs.push_back(std::move(pair));
    }
  }
  return pairs;
}

Result<bool> writeBackupToStorage(KeyValueStore& store, const std::vector<StoragePair>& pairs) {
  if (!writeAll(store, pairs)) return Result<bool>::failure(kStorageRefused);
  return Result<bool>::success(true);
}

Result<ParsedBackup> checkAccountText(const std::optional<std::string>& text, const automation::IdSource& ids) {
  // Absent or empty text fails first, and the size limit is checked before parsing, so oversized
  // text is never parsed.
  if (!text || text->empty()) return Result<ParsedBackup>::failure(kNoAccountSettings);
  if (text->size() > kMaxAccountSettingsBytes) return Result<ParsedBackup>::failure(kAccountLimit);
  return readBackupText(*text, ids);
}

}  // namespace kestrel::settings
