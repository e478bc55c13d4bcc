/*
 * Turns a session's status snapshot into the gates the builder UI uses, and validates the access
 * answers the engine returns. Gates combine connection state, the status builder flag, an integer
 * character level and whether the direct request API is ready. Access also needs the engine to
 * report builder.access as implemented. The readers take an answer whose events array holds
 * package/data pairs and check each field's type and range. They return a Result holding either
 * cleaned data or a message ready to show. The access-change helpers map a change name to its
 * package and parameters.
 */
#include "kestrel/builder/builder_gates.h"

#include <algorithm>
#include <cmath>

#include "kestrel/builder/builder_channel.h"
#include "kestrel/session/game_session.h"

namespace kestrel::builder {

namespace {

// The level must be a finite whole number. A level of 31.5 or NaN yields none, which closes every
// level gate.
std::optional<std::int64_t> levelOf(const Json& snapshot) {
  const Json* status = findField(snapshot, "status");
  const Json* level = status ? findField(*status, "level") : nullptr;
  if (!level || !level->is_number()) return std::nullopt;
  const double d = level->get<double>();
  if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// Reads through double, so integer and float JSON forms are treated alike: 5.0 passes, 5.5 fails.
bool isIntegerIn(const Json& v, std::int64_t low, std::int64_t high) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d && d >= static_cast<double>(low) && d <= static_cast<double>(high);
}

bool validRow(const Json& row) {
  if (!row.is_object()) return false;
  const Json* name = findField(row, "name");
  const Json* scope = findField(row, "scope");
  const Json* owner = findField(row, "owner");
  const Json* grantor = findField(row, "grantor");
  const Json* at = findField(row, "grantedAt");
  // The scope range starts at -1, the value that accessRowsForView shows as all zones. grantedAt
  // must be finite and not negative.
  return name && name->is_string() && validBuilderName(name->get<std::string>()) && scope &&
         (isIntegerIn(*scope, -1, 999)) && owner && owner->is_boolean() && grantor && grantor->is_string() && at &&
         at->is_number() && std::isfinite(at->get<double>()) && at->get<double>() >= 0;
}

}  // namespace

bool hasRequestOperation(const session::GameSession& s) {
  return s.directApi() && s.directReady() && sessionConnected(s);
}

// An empty string means implemented. Otherwise the result is the engine's detail text, or a
// generic sentence when the feature is missing or has no detail.
std::string featureText(const Json& snapshot, const std::string& feature) {
  const Json* features = findField(snapshot, "engineFeatures");
  const Json* entry = features ? findField(*features, feature) : nullptr;
  if (!entry) return feature + " availability has not been reported by this engine.";
  if (stringField(*entry, "status") == "implemented") return {};
  const std::string detail = stringField(*entry, "detail");
  return detail.empty() ? feature + " is not fully implemented by this engine." : detail;
}

Gates gatesOf(const session::GameSession& s) {
  Gates g;
  const Json& data = *s.data();
  const bool connected = sessionConnected(s);
  const Json* status = findField(data, "status");
  const bool hasStatus = status && status->is_object();
  const auto level = levelOf(data);
  const bool request = hasRequestOperation(s);
  // Connection and a status object are enough for the build view. The builder gate also needs
  // status.builder to be true.
  g.buildView = connected && hasStatus;
  g.builder = connected && hasStatus && boolField(*status, "builder");
  // Thresholds: travel from level 31, shared map from 40, implementor only at exactly 40, access
  // from 39. Example: level 39 with the API ready and the feature implemented opens access and
  // travel but not the shared map.
  g.travel = request && level && *level >= 31;
  g.sharedMap = request && level && *level >= 40;
  g.implementor = request && level && *level == 40;
  const std::string feature = featureText(data, "builder.access");
  g.access = request && level && *level >= 39 && feature.empty();
  // When level and API would allow access, the engine's feature explanation is shown. Otherwise
  // kAccessNotGated is shown.
  if (!g.access) g.accessText = (request && level && *level >= 39) ? feature : kAccessNotGated;
  return g;
}

bool validBuilderName(const std::string& name) {
  // Allows 1 to 19 ASCII letters only; digits, spaces and non-ASCII are rejected.
  return !name.empty() && name.size() <= 19 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

const Json* eventOf(const Json& answer, const std::string& package) {
  const Json* events = findField(answer, "events");
  if (!events || !events->is_array()) return nullptr;
  // Only the data of the first matching event is returned.
  for (const Json& e : *events) {
    if (stringField(e, "package") == package) return findField(e, "data");
  }
  return nullptr;
}

Result<Json> readAccessList(const Json& answer) {
  const Json* events = findField(answer, "events");
  const Json* data = nullptr;
  int count = 0;
  if (events && events->is_array()) {
    for (const Json& e : *events) {
      if (stringField(e, "package") == "Builder.Access") {
        ++count;
        data = findField(e, "data");
      }
    }
  }
  // Exactly one Builder.Access event is required. Two events are rejected even if both are well
  // formed.
  if (count != 1 || !data) return Result<Json>::failure(kInvalidAccessResponse);
  const Json* ok = findField(*data, "ok");
  const Json* text = findField(*data, "text");
  const Json* rows = findField(*data, "rows");
  const Json* zones = findField(*data, "zones");
  // ok must be literally true. The engine's text, if any, becomes the failure message.
  if (!ok || *ok != true || !text || !text->is_string() || !rows || !rows->is_array() || !zones || !zones->is_array()) {
    const std::string t = stringField(*data, "text");
    return Result<Json>::failure(t.empty() ? kInvalidAccessList : t);
  }
  for (const Json& row : *rows) {
    // A single invalid row or zone rejects the whole list.
    if (!validRow(row)) return Result<Json>::failure(kInvalidAccessRecord);
  }
  for (const Json& zone : *zones) {
    if (!isIntegerIn(zone, 0, 999)) return Result<Json>::failure(kInvalidAccessZones);
  }
  // Only the three checked members are passed on.
  return Result<Json>::success(Json{{"rows", *rows}, {"zones", *zones}, {"text", *text}});
}

// Expects rows that passed readAccessList, where scope is always present. Example: scope 12 gives
// "Zone 12" and scope -1 gives "All zones".
Json accessRowsForView(const Json& rows) {
  Json out = Json::array();
  for (const Json& row : rows) {
    Json r = row;
    const auto scope = row.at("scope").get<double>();
    r["scopeText"] = scope < 0 ? std::string("All zones") : "Zone " + std::to_string(static_cast<std::int64_t>(scope));
    r["typeText"] = boolField(row, "owner") ? "Owner" : "Grant";
    const std::string grantor = stringField(row, "grantor");
    r["grantorText"] = grantor.empty() ? "unknown" : grantor;
    out.push_back(std::move(r));
  }
  return out;
}

std::string accessChangePackage(const std::string& change) {
  if (change == "grant") return "Builder.Access.Grant";
  if (change == "revoke") return "Builder.Access.Revoke";
  if (change == "owner") return "Builder.Access.Owner";
  // An unknown change gives an empty package name.
  return {};
}

Result<Json> accessChangeParams(const std::string& change, const std::string& name, const Json& scopeOrZone) {
  // A zone may be a number from 0 to 999 or a string of 1 to 3 digits. "042" gives 42, while
  // "1000" fails on length.
  auto zoneNumber = [](const Json& v) -> std::optional<std::int64_t> {
    if (isIntegerIn(v, 0, 999)) return static_cast<std::int64_t>(v.get<double>());
    if (v.is_string()) {
      const std::string t = v.get<std::string>();
      if (!t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::stoll(t);
      }
    }
    return std::nullopt;
  };
  if (change == "grant" || change == "revoke") {
    if (!validBuilderName(name)) return Result<Json>::failure(kEnterBuilderNameAndZone);
    // Only grant and revoke accept the string "all" as a scope.
    if (scopeOrZone == "all") return Result<Json>::success(Json{{"name", name}, {"scope", "all"}});
    auto zone = zoneNumber(scopeOrZone);
    if (!zone) return Result<Json>::failure(kEnterBuilderNameAndZone);
    return Result<Json>::success(Json{{"name", name}, {"scope", *zone}});
  }
  if (change == "owner") {
    auto zone = zoneNumber(scopeOrZone);
    // For owner, the name "none" is accepted as well as a valid builder name, and a zone is always
    // required.
    if ((name != "none" && !validBuilderName(name)) || !zone) return Result<Json>::failure(kEnterBuilderNameAndZone);
    return Result<Json>::success(Json{{"name", name}, {"zone", *zone}});
  }
  return Result<Json>::failure(kEnterBuilderNameAndZone);
}

Result<std::string> readAccessChange(const Json& answer) {
  const Json* data = eventOf(answer, "Builder.Access");
  const Json* ok = data ? findField(*data, "ok") : nullptr;
  const Json* text = data ? findField(*data, "text") : nullptr;
  // ok must be a boolean and text a string, else the answer is invalid.
  if (!ok || !ok->is_boolean() || !text || !text->is_string()) return Result<std::string>::failure(kInvalidAccessResponse);
  const std::string t = text->get<std::string>();
  // An empty engine text is replaced by the default failure or saved message.
  if (!ok->get<bool>()) return Result<std::string>::failure(t.empty() ? kAccessChangeFailed : t);
  return Result<std::string>::success(t.empty() ? kAccessSaved : t);
}

// The failure message comes from the first available source: the result's message, then the
// channel error when the request failed, then kTravelNeedsUpdate. Example: ok is true but the
// result has ok false and no message, so the message is kTravelNeedsUpdate.
Result<std::string> readTravelAnswer(bool ok, const Json& answer, const std::string& error) {
  const Json* result = ok ? eventOf(answer, "Builder.Result") : nullptr;
  if (!result || !boolField(*result, "ok")) {
    std::string message = result ? stringField(*result, "message") : std::string();
    if (message.empty() && !ok) message = error;
    return Result<std::string>::failure(message.empty() ? kTravelNeedsUpdate : message);
  }
  const std::string message = stringField(*result, "message");
  return Result<std::string>::success(message.empty() ? kTravelArrived : message);
}

}  // namespace kestrel::builder
