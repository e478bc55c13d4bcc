/*
 * Builds the next session snapshot from incoming GMCP packages and decides which packages still
 * reach the gmcp listeners. applyPackage dispatches on the package name. Model packages edit a
 * copy of the snapshot that is made only when a branch actually changes something. Media packages
 * are checked into normalised orders that are forwarded as gmcpData. Validators return an empty
 * optional on malformed input, and clamp or trim the fields they keep. The helpers after
 * applyPackage read stored state: the current target, health bands, affect name keys, and
 * remaining-time labels built from the expiresAtMs stamps that normaliseAffects writes.
 */
#include "kestrel/session/game_state.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kestrel/app_config.h"

namespace kestrel::session {

namespace {

// Bounds every integer check in this file, so values beyond plus or minus kMaxSafe are never
// emitted or accepted as integers.
constexpr double kMaxSafe = 9007199254740991.0;  // 2^53 - 1

// A missing value, a non-number, NaN and either infinity all give nullopt. Integer JSON values are
// read as doubles.
std::optional<double> finiteNumber(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double v = value->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Integral values as JSON integers, others as floats.
Json numberJson(double v) {
  // For example, 3.0 becomes JSON 3 and 2.5 stays 2.5. A whole value such as 1e300 stays a float,
  // because casting it to int64 would overflow.
  if (std::floor(v) == v && std::fabs(v) <= kMaxSafe) return static_cast<std::int64_t>(v);
  return v;
}

// A missing or non-finite value gives 0. Otherwise the value is clamped into 0..high: with high
// 8000, an input of 9000 gives 8000 and an input of -5 gives 0.
double clampedOrZero(const Json* value, double high) {
  const auto v = finiteNumber(value);
  return v ? std::clamp(*v, 0.0, high) : 0.0;
}

bool isText(const Json* value) { return value && value->is_string(); }

// The caller must have checked is_string first, because get_ref throws on any other JSON type.
const std::string& textOf(const Json& value) { return value.get_ref<const std::string&>(); }

// The first `count` code points of UTF-8 text.
std::string cutCodePoints(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Any byte that is not of the form 10xxxxxx starts a code point. The cut falls just before the
    // start that would exceed count. Example: "héllo" with count 2 returns "hé" (three bytes).
    // Count 0 returns an empty string, and shorter text is returned whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

// Counts lead bytes only. The text is not checked to be valid UTF-8.
std::size_t codePoints(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Accepts 0. Floats with a fractional part are rejected through safeInteger.
std::optional<std::int64_t> nonNegativeSafe(const Json* value) {
  if (!value) return std::nullopt;
  auto n = safeInteger(*value);
  if (!n || *n < 0) return std::nullopt;
  return n;
}

// Same as nonNegativeSafe, except that 0 is also rejected.
std::optional<std::int64_t> positiveSafe(const Json* value) {
  if (!value) return std::nullopt;
  auto n = safeInteger(*value);
  if (!n || *n <= 0) return std::nullopt;
  return n;
}

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "NN-words-joined-by-hyphens.mp3" with NN 01-25, at most 120 characters; the track
// number on success.
std::optional<std::string> musicTrack(const std::string& name) {
  constexpr std::string_view kExt = ".mp3";
  // The shortest valid name is 8 characters: "NN-", one word character, then ".mp3".
  if (name.size() > 120 || name.size() < 3 + 1 + kExt.size()) return std::nullopt;
  if (!isDigit(name[0]) || !isDigit(name[1]) || name[2] != '-') return std::nullopt;
  const int track = (name[0] - '0') * 10 + (name[1] - '0');
  if (track < 1 || track > 25) return std::nullopt;
  if (name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0) return std::nullopt;
  // The slice between the "NN-" prefix and the extension.
  const std::string_view words(name.data() + 3, name.size() - 3 - kExt.size());
  bool wordStart = true;
  // wordStart is true at the start and right after each hyphen. A leading or doubled hyphen
  // therefore fails: "07-dark-road.mp3" passes, while "07--a.mp3" and "07-x!.mp3" fail.
  for (char c : words) {
    if (c == '-') {
      if (wordStart) return std::nullopt;
      wordStart = true;
    } else if (isLowerAlnum(c)) {
      wordStart = false;
    } else {
      return std::nullopt;
    }
  }
  if (wordStart) return std::nullopt;  // empty or ends with a hyphen
  // The two digits are returned as text with any leading zero kept, so callers can build keys such
  // as "km-track-07".
  return name.substr(0, 2);
}

// These are both the alert flags that media settings must contain and the only sound names a play
// order may use.
constexpr std::array<const char*, 4> kAlertKinds{"level", "fade", "lowhp", "hit"};

// Returns a modified copy. A value that is not an object is returned unchanged.
Json withoutKey(const Json& object, std::string_view key) {
  Json copy = object;
  if (copy.is_object()) {
    auto it = copy.find(key);
    if (it != copy.end()) copy.erase(it);
  }
  return copy;
}

// Erases the key when it is present. A missing key is a no-op.
void removeKey(Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it != object.end()) object.erase(it);
}

}  // namespace

// JSON integers and unsigned values must lie within plus or minus kMaxSafe, and floats must be
// whole. So 4.0 gives 4, 4.5 gives nullopt, and strings or booleans give nullopt. The first branch
// excludes unsigned values because they also count as integers.
std::optional<std::int64_t> safeInteger(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const std::int64_t v = value.get<std::int64_t>();
    if (v > static_cast<std::int64_t>(kMaxSafe) || v < -static_cast<std::int64_t>(kMaxSafe)) return std::nullopt;
    return v;
  }
  if (value.is_number_unsigned()) {
    const std::uint64_t v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(kMaxSafe)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    if (!std::isfinite(v) || std::floor(v) != v || std::fabs(v) > kMaxSafe) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

// Non-array input yields an empty list. Entries without a text name or a finite hours value are
// dropped. A non-negative seconds value is stamped as an absolute expiry: with nowMs 1000 and
// seconds 30, expiresAtMs is 31000.
Json normaliseAffects(const Json& list, double nowMs) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  for (const Json& entry : list) {
    const Json* name = findField(entry, "name");
    const auto hours = finiteNumber(findField(entry, "hours"));
    if (!isText(name) || !hours) continue;
    Json timer{{"name", *name}, {"hours", numberJson(*hours)}};
    if (const auto seconds = finiteNumber(findField(entry, "seconds")); seconds && *seconds >= 0) {
      timer["seconds"] = numberJson(*seconds);
      timer["expiresAtMs"] = numberJson(nowMs + *seconds * 1000.0);
    }
    out.push_back(std::move(timer));
  }
  return out;
}

// Rejects the whole report if origin or active is invalid, if there are more than 10 rooms, or if
// any room has a bad count or a repeated num. Source is trimmed to 80 code points and reason to
// 160.
std::optional<Json> validateScout(const Json& data, double nowMs) {
  const auto origin = nonNegativeSafe(findField(data, "origin"));
  const Json* active = findField(data, "active");
  const Json* rooms = findField(data, "rooms");
  if (!origin || !active || !active->is_boolean() || !rooms || !rooms->is_array() || rooms->size() > 10) {
    return std::nullopt;
  }
  Json list = Json::array();
  std::vector<std::int64_t> seen;
  for (const Json& room : *rooms) {
    const auto num = nonNegativeSafe(findField(room, "num"));
    const auto aggressive = nonNegativeSafe(findField(room, "aggressive"));
    const auto passive = nonNegativeSafe(findField(room, "passive"));
    if (!num || !aggressive || !passive) return std::nullopt;
    // A linear search is enough because there are at most 10 rooms.
    if (std::find(seen.begin(), seen.end(), *num) != seen.end()) return std::nullopt;
    seen.push_back(*num);
    list.push_back(Json{{"num", *num}, {"aggressive", *aggressive}, {"passive", *passive}});
  }
  const bool isActive = active->get<bool>();
  // An inactive report still validates its rooms, but stores an empty list.
  Json report{{"origin", *origin},
              {"active", isActive},
              {"receivedAt", numberJson(nowMs)},
              {"rooms", isActive ? std::move(list) : Json::array()}};
  if (const Json* source = findField(data, "source"); isText(source)) report["source"] = cutCodePoints(textOf(*source), 80);
  if (const Json* reason = findField(data, "reason"); isText(reason)) report["reason"] = cutCodePoints(textOf(*reason), 160);
  return report;
}

// All four alert flags must be booleans, and both volumes must lie in 0..100 inclusive. Any
// failure rejects the whole settings object.
std::optional<Json> validateMediaSettings(const Json& data) {
  if (!data.is_object()) return std::nullopt;
  const Json* alerts = findField(data, "alerts");
  const Json* music = findField(data, "music");
  const Json* sounds = findField(data, "sounds");
  const auto musicVolume = finiteNumber(findField(data, "musicVolume"));
  const auto soundVolume = finiteNumber(findField(data, "soundVolume"));
  if (!alerts || !alerts->is_object() || !music || !music->is_boolean() || !sounds || !sounds->is_boolean()) {
    return std::nullopt;
  }
  if (!musicVolume || *musicVolume < 0 || *musicVolume > 100) return std::nullopt;
  if (!soundVolume || *soundVolume < 0 || *soundVolume > 100) return std::nullopt;
  Json alertsOut = Json::object();
  for (const char* kind : kAlertKinds) {
    const Json* flag = findField(*alerts, kind);
    if (!flag || !flag->is_boolean()) return std::nullopt;
    alertsOut[kind] = flag->get<bool>();
  }
  Json settings{{"music", music->get<bool>()},
                {"sounds", sounds->get<bool>()},
                {"musicVolume", numberJson(*musicVolume)},
                {"soundVolume", numberJson(*soundVolume)},
                {"alerts", std::move(alertsOut)}};
  // Tracks are optional. They are kept only when there are exactly 25 non-empty strings of at most
  // 100 code points each. Otherwise they are dropped without rejecting the settings.
  if (const Json* tracks = findField(data, "tracks"); tracks && tracks->is_array() && tracks->size() == 25) {
    const bool good = std::all_of(tracks->begin(), tracks->end(), [](const Json& t) {
      return t.is_string() && !textOf(t).empty() && codePoints(textOf(t)) <= 100;
    });
    if (good) settings["tracks"] = *tracks;
  }
  return settings;
}

// The url must equal mediaBase exactly, and the output url is mediaBase followed by the file name.
// For music, name "03-river.mp3" with tag "score" needs key "km-track-03". For sound, "hit.wav"
// needs key "km-hit" and tag "hit" or "preview".
std::optional<Json> validateMediaPlay(const Json& data, std::string_view mediaBase) {
  const Json* type = findField(data, "type");
  const Json* url = findField(data, "url");
  const Json* name = findField(data, "name");
  const Json* key = findField(data, "key");
  const Json* tag = findField(data, "tag");
  const auto volume = finiteNumber(findField(data, "volume"));
  if (!isText(type) || !isText(url) || !isText(name) || !isText(key) || !isText(tag)) return std::nullopt;
  if (textOf(*url) != mediaBase || !volume || *volume < 0 || *volume > 100) return std::nullopt;
  const std::string& kind = textOf(*type);
  const std::string& file = textOf(*name);
  const std::string& tagText = textOf(*tag);
  const std::string& keyText = textOf(*key);
  bool music = false;
  if (kind == "music") {
    const auto track = musicTrack(file);
    if (!track) return std::nullopt;
    if (tagText == "score") {
      if (keyText != "km-track-" + *track) return std::nullopt;
    } else if (tagText == "preview") {
      if (keyText != "km-preview-" + *track) return std::nullopt;
    } else {
      return std::nullopt;
    }
    music = true;
  } else if (kind == "sound") {
    const auto known = std::find_if(kAlertKinds.begin(), kAlertKinds.end(),
                                    [&](const char* k) { return file == std::string(k) + ".wav"; });
    if (known == kAlertKinds.end()) return std::nullopt;
    const std::string sound = *known;
    if (keyText != "km-" + sound || (tagText != sound && tagText != "preview")) return std::nullopt;
  } else {
    return std::nullopt;
  }
  const Json* loops = findField(data, "loops");
  // Looping applies only to music, and only when loops is exactly -1 in integer form; -1.0 also
  // passes safeInteger.
  const bool loop = music && loops && safeInteger(*loops) == std::optional<std::int64_t>(-1);
  // Missing fade and finish values become 0. Fades are clamped to 0..8000 and finish to 0..300000.
  return Json{{"type", kind},
              {"url", std::string(mediaBase) + file},
              {"key", keyText},
              {"tag", tagText},
              {"volume", numberJson(*volume)},
              {"loop", loop},
              {"fadein", numberJson(clampedOrZero(findField(data, "fadein"), 8000))},
              {"fadeout", numberJson(clampedOrZero(findField(data, "fadeout"), 8000))},
              {"finish", numberJson(clampedOrZero(findField(data, "finish"), 300000))}};
}

// Key and tag are optional, and null counts as absent, but any other non-string value rejects the
// order. A fadeaway of false forces fadeout to 0 whatever fadeout holds.
std::optional<Json> validateMediaStop(const Json& data) {
  const Json* type = findField(data, "type");
  if (!isText(type) || (textOf(*type) != "music" && textOf(*type) != "sound")) return std::nullopt;
  Json order{{"type", *type}};
  for (const char* field : {"key", "tag"}) {
    const Json* value = findField(data, field);
    if (!value || value->is_null()) continue;
    if (!value->is_string()) return std::nullopt;
    order[field] = *value;
  }
  order["replacing"] = boolField(data, "replacing");
  const Json* fadeaway = findField(data, "fadeaway");
  const bool noFade = fadeaway && fadeaway->is_boolean() && !fadeaway->get<bool>();
  order["fadeout"] = noFade ? Json(0) : numberJson(clampedOrZero(findField(data, "fadeout"), 8000));
  return order;
}

// A key or tag absent from the stop order acts as a wildcard. A present one must equal the playing
// order's value exactly, and the types must match.
bool stopMatches(const Json& stop, const Json& playing) {
  if (stringField(stop, "type") != stringField(playing, "type")) return false;
  for (const char* field : {"key", "tag"}) {
    const Json* wanted = findField(stop, field);
    if (!wanted) continue;
    const Json* actual = findField(playing, field);
    if (!actual || *actual != *wanted) return false;
  }
  return true;
}

// Only "experience" and "gold" with a finite amount are kept.
std::optional<Json> normaliseProgress(const Json& data) {
  const std::string kind = stringField(data, "kind");
  const auto amount = finiteNumber(findField(data, "amount"));
  if ((kind != "experience" && kind != "gold") || !amount) return std::nullopt;
  return Json{{"kind", kind}, {"amount", numberJson(*amount)}, {"source", stringField(data, "source")}};
}

namespace {

// These packages are consumed by the snapshot model and listeners, so applyPackage does not
// forward them to gmcp.
bool isModelPackage(std::string_view package) {
  static constexpr std::string_view kModel[] = {
      "KestrelMoor.Media.Settings", "Char.Vitals", "Char.Status", "Char.Affects", "Room.Info",
      "Room.Scout",   "Char.Death",  "Effect.Update", "Effect.End", "Room.Mobs",  "Group",
      "Comm.Channel", "Combat.State", "Combat.Event", "Progress.Event",
  };
  return std::find(std::begin(kModel), std::end(kModel), package) != std::end(kModel);
}

}  // namespace

// out.snapshot stays empty unless a branch calls next(), so callers can tell that nothing changed.
// Invalid media orders return early with toGmcp cleared, which drops the package entirely.
PackageOutcome applyPackage(const Json& snapshot, const std::string& package, const Json& data,
                            const std::function<double()>& clock) {
  PackageOutcome out;
  // Packages of the model are taken here and reach the gmcp listeners no more; only
  // the rest (and valid media orders) do.
  out.toGmcp = !isModelPackage(package);
  // The next snapshot, started from a copy of the current one.
  auto next = [&]() -> Json& {
    // The copy is made on the first call only. Later calls return the same copy, so several edits
    // in one branch accumulate. Decisions still read the original snapshot.
    if (!out.snapshot) out.snapshot = snapshot;
    return *out.snapshot;
  };

  if (package == "KestrelMoor.Media.Settings") {
    if (auto settings = validateMediaSettings(data)) {
      // The music flag is read before settings is moved. Turning music off also drops any stored
      // soundtrack.
      const bool music = (*settings)["music"].get<bool>();
      next()["mediaSettings"] = std::move(*settings);
      if (!music) removeKey(next(), "soundtrack");
    }
  } else if (package == "Client.Media.Play") {
    auto order = validateMediaPlay(data, app_config::kMediaBase);
    if (!order) {
      out.toGmcp = false;
      return out;
    }
    // Only score music is remembered as the current soundtrack. Previews and sounds are forwarded
    // without being stored.
    if (stringField(*order, "type") == "music" && stringField(*order, "tag") == "score") next()["soundtrack"] = *order;
    out.gmcpData = std::move(*order);
  } else if (package == "Client.Media.Stop") {
    auto order = validateMediaStop(data);
    if (!order) {
      out.toGmcp = false;
      return out;
    }
    const Json* playing = findField(snapshot, "soundtrack");
    // The stop order is matched against the soundtrack held in the original snapshot.
    if (playing && stopMatches(*order, *playing)) removeKey(next(), "soundtrack");
    out.gmcpData = std::move(*order);
  } else if (package == "Char.Vitals") {
    next()["vitals"] = data;
  } else if (package == "Char.Status") {
    next()["status"] = data;
  } else if (package == "Char.Affects") {
    // The clock is read only for array data. Any other input yields an empty list, and the time is
    // never used.
    next()["affects"] = normaliseAffects(data, data.is_array() ? clock() : 0.0);
  } else if (package == "Room.Info") {
    next()["room"] = data;
    // A room change drops the scout report unless the new room number equals the report's origin
    // as an integer. With origin 12, a num of 12.0 keeps the report, while 13 or a missing num
    // removes it.
    if (const Json* scout = findField(snapshot, "scout")) {
      const Json* num = findField(data, "num");
      const auto room = num ? safeInteger(*num) : std::nullopt;
      const Json* origin = findField(*scout, "origin");
      if (!room || !origin || safeInteger(*origin) != room) removeKey(next(), "scout");
    }
  } else if (package == "Room.Scout") {
    // A malformed report clears any report stored earlier.
    if (auto report = validateScout(data, clock())) {
      next()["scout"] = std::move(*report);
    } else {
      removeKey(next(), "scout");
    }
  } else if (package == "Char.Death") {
    // Valid death data records the room and removes bardSongs from the stored status.
    if (const auto room = nonNegativeSafe(findField(data, "room"))) {
      next()["lastDeathRoom"] = *room;
      const Json* status = findField(snapshot, "status");
      if (status && findField(*status, "bardSongs")) next()["status"] = withoutKey(*status, "bardSongs");
    }
  } else if (package == "Effect.Update") {
    // Both values must be positive integers. Effects are keyed by the decimal id, so id 7 with
    // rounds 3 sets activeEffects["7"] to 3. A stored value that is not an object is replaced by a
    // fresh object.
    const auto id = positiveSafe(findField(data, "id"));
    const auto rounds = positiveSafe(findField(data, "rounds"));
    if (id && rounds) {
      const Json* current = findField(snapshot, "activeEffects");
      Json effects = current && current->is_object() ? *current : Json::object();
      effects[std::to_string(*id)] = *rounds;
      next()["activeEffects"] = std::move(effects);
    }
  } else if (package == "Effect.End") {
    // activeEffects is rewritten even when the id was not present.
    if (const auto id = positiveSafe(findField(data, "id"))) {
      const Json* current = findField(snapshot, "activeEffects");
      Json effects = current && current->is_object() ? *current : Json::object();
      removeKey(effects, std::to_string(*id));
      next()["activeEffects"] = std::move(effects);
    }
  } else if (package == "Room.Mobs") {
    // Null mob data is stored as an empty list.
    next()["mobs"] = data.is_null() ? Json::array() : data;
  } else if (package == "Group") {
    if (data.is_null()) {
      next()["group"] = nullptr;
    } else {
      // Each member's affectTimers list is normalised like Char.Affects, and all members share one
      // clock reading.
      Json group = data;
      if (Json* members = group.is_object() && group.contains("members") ? &group["members"] : nullptr;
          members && members->is_array()) {
        std::optional<double> now;
        for (Json& member : *members) {
          if (!member.is_object() || !member.contains("affectTimers")) continue;
          if (!now) now = clock();  // one reading for the whole group
          member["affectTimers"] = normaliseAffects(member["affectTimers"], *now);
        }
      }
      next()["group"] = std::move(group);
    }
  } else if (package == "Comm.Channel") {
    // Channel, combat and progress events go to their listeners as messages and leave the snapshot
    // untouched.
    out.listener = MessageListener::Channel;
    out.message = data;
  } else if (package == "Combat.State") {
    const Json* active = findField(data, "active");
    const Json* current = findField(snapshot, "combatActive");
    // combatActive is written only when it changes, so a repeated state produces no new snapshot.
    if (active && active->is_boolean() && (!current || *current != *active)) next()["combatActive"] = *active;
  } else if (package == "Combat.Event") {
    out.listener = MessageListener::Combat;
    out.message = data;
  } else if (package == "Progress.Event") {
    // Invalid progress data produces no message. The package is still not forwarded to gmcp,
    // because it is a model package.
    if (auto progress = normaliseProgress(data)) {
      out.listener = MessageListener::Progress;
      out.message = std::move(*progress);
    }
  }
  return out;
}

bool inCombat(const Json& mobs) { return currentTarget(mobs) != nullptr; }

const Json* currentTarget(const Json& mobs) {
  if (!mobs.is_array()) return nullptr;
  for (const Json& occupant : mobs) {
    // The first occupant flagged is_target is the target.
    if (boolField(occupant, "is_target")) return &occupant;
  }
  return nullptr;
}

std::optional<double> occupantHealthPercent(const Json& occupant) {
  if (const auto pct = finiteNumber(findField(occupant, "hp_pct"))) return *pct;
  // A finite hp_pct is preferred. Otherwise band 0..6 is scaled to a percent: band 3 gives 50 and
  // band 4 gives round(66.67), which is 67.
  if (const auto band = finiteNumber(findField(occupant, "band"))) return std::round(*band / 6.0 * 100.0);
  return std::nullopt;
}

namespace {
// Out-of-range bands clamp to the ends: -2 is read as 0 and 9 as 6.
int bandIndex(int band) { return std::clamp(band, 0, 6); }
}  // namespace

const char* healthBandWord(int band) {
  static constexpr std::array<const char*, 7> kWords{"awful",        "pretty hurt", "big wounds", "wounded",
                                                     "small wounds", "scratched",   "unhurt"};
  return kWords[static_cast<std::size_t>(bandIndex(band))];
}

int healthBandWidth(int band) {
  static constexpr std::array<int, 7> kWidths{8, 22, 40, 62, 82, 94, 100};
  return kWidths[static_cast<std::size_t>(bandIndex(band))];
}

// A zero or negative maximum reports 100. Otherwise, for example, 30 of 120 gives 25.
double percentOf(double value, double maximum) { return maximum <= 0 ? 100.0 : value * 100.0 / maximum; }

// Trims ASCII whitespace, lowercases ASCII letters only, and folds alias names into one key. For
// example, "  Shadow Clone " becomes "phantom clone".
std::string affectNameKey(std::string_view name) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!name.empty() && isSpace(name.front())) name.remove_prefix(1);
  while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (key == "phantom clone" || key == "phantomclone" || key == "shadow clone" || key == "shadowclone") {
    return "phantom clone";
  }
  // Three different affect names all share the "sanctuary" key.
  if (key == "stillwater veil" || key == "stone body" || key == "group sanctuary") return "sanctuary";
  return key;
}

bool affectNamesMatch(std::string_view a, std::string_view b) { return affectNameKey(a) == affectNameKey(b); }

namespace {
// Whole values print with no decimal point; other values use JSON float text.
std::string numberText(double v) {
  if (std::floor(v) == v && std::fabs(v) <= kMaxSafe) return std::to_string(static_cast<std::int64_t>(v));
  return dumpJson(Json(v));
}
}  // namespace

// Every timer whose name key matches is combined. A matching timer with hours of 0 or less and no
// expiry immediately returns a fixed label that is not urgent. Otherwise the latest expiry wins:
// with nowMs 0, an expiry of 125000 gives 125 seconds, which rounds up to "3min" and is not
// urgent. An expiry of 59000 gives "59s", which is urgent.
std::optional<RemainingTime> remainingTime(const Json& timers, std::string_view name, double nowMs) {
  if (!timers.is_array()) return std::nullopt;
  const std::string wanted = affectNameKey(name);
  bool any = false;
  std::optional<double> latestExpiry;
  std::optional<double> largestHours;
  for (const Json& timer : timers) {
    const Json* timerName = findField(timer, "name");
    if (!isText(timerName) || affectNameKey(textOf(*timerName)) != wanted) continue;
    any = true;
    const auto hours = finiteNumber(findField(timer, "hours"));
    const auto expiry = finiteNumber(findField(timer, "expiresAtMs"));
    if (hours && *hours <= 0 && !expiry) return RemainingTime{"\u221e", false};
    if (expiry && (!latestExpiry || *expiry > *latestExpiry)) latestExpiry = expiry;
    if (hours && (!largestHours || *hours > *largestHours)) largestHours = hours;
  }
  if (!any) return std::nullopt;
  if (latestExpiry) {
    // An expiry already in the past clamps to 0, giving "0s" marked urgent.
    const double seconds = std::max(0.0, std::ceil((*latestExpiry - nowMs) / 1000.0));
    std::string label = seconds < 60 ? numberText(seconds) + "s" : numberText(std::ceil(seconds / 60.0)) + "min";
    return RemainingTime{std::move(label), seconds <= 60};
  }
  // Without any expiry, the largest hours value gives an approximate label, urgent when that value
  // is at most 1.
  if (!largestHours) return std::nullopt;
  return RemainingTime{"~" + numberText(*largestHours) + "min", *largestHours <= 1};
}

}  // namespace kestrel::session
