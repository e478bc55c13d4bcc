// Who may build: the gates read from a session and its game state, the engine feature
// texts, and the rules of builder access administration and builder travel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/base/result.h"

namespace kestrel::session {
class GameSession;
}

namespace kestrel::builder {

inline constexpr const char* kAccessNotGated =
    "Builder access requires a connected direct engine session at level 39 or higher.";
inline constexpr const char* kTravelNotGated = "Connect a level 31+ immortal with builder access to travel.";
inline constexpr const char* kTravelNeedsUpdate = "Builder travel needs the matching game update.";
inline constexpr const char* kTravelArrived = "Arrived.";
inline constexpr const char* kInvalidAccessResponse = "The engine returned an invalid builder access response.";
inline constexpr const char* kInvalidAccessList = "The engine returned an invalid builder access list.";
inline constexpr const char* kInvalidAccessRecord = "The engine returned an invalid builder permission record.";
inline constexpr const char* kInvalidAccessZones = "The engine returned an invalid builder zone list.";
inline constexpr const char* kEnterBuilderNameAndZone = "Enter a valid builder name and zone.";
inline constexpr const char* kAccessChangeFailed = "The builder access change failed.";
inline constexpr const char* kAccessSaved = "Builder access saved.";
inline constexpr const char* kAccessRefreshFailed =
    "The change was saved, but the access list could not be refreshed. Reload the permission list before making "
    "another access change.";
inline constexpr const char* kAccessLocked = "Access changes are locked until the permission list is refreshed.";
inline constexpr const char* kNoMatchingPermissions = "No matching builder permissions.";

struct Gates {
  bool builder = false;      // connected, status.builder
  bool buildView = false;    // connected with a status
  bool access = false;       // access administration
  bool travel = false;       // Builder.Travel
  bool sharedMap = false;    // implementor for the shared world map (level 40 and above)
  bool implementor = false;  // implementor tools (level exactly 40)
  std::string accessText;    // why access administration is not offered ("" when it is)
};

// Connected with the engine's request operation (a greeted direct target).
bool hasRequestOperation(const session::GameSession& s);
Gates gatesOf(const session::GameSession& s);

// "" when the engine reports the feature as implemented; else its detail or the
// standard text.
std::string featureText(const Json& snapshot, const std::string& feature);

// A player name of 1 to 19 ASCII letters.
bool validBuilderName(const std::string& name);

// The access list answer's events -> {rows, zones, text}, or the failure text.
Result<Json> readAccessList(const Json& answer);
// The rows as the dialog shows them (adds scopeText, typeText, grantorText).
Json accessRowsForView(const Json& rows);
// The parameters of an access change ("grant", "revoke", "owner"), or the failure text.
Result<Json> accessChangeParams(const std::string& change, const std::string& name, const Json& scopeOrZone);
// The package of an access change.
std::string accessChangePackage(const std::string& change);
// Reads a change answer's Builder.Access package: ok with the notice, or the failure text.
Result<std::string> readAccessChange(const Json& answer);

// The travel answer's events -> the message shown on success, or the failure text.
Result<std::string> readTravelAnswer(bool ok, const Json& answer, const std::string& error);

// The data of the first event of the package in a request answer's `events`.
const Json* eventOf(const Json& answer, const std::string& package);

}  // namespace kestrel::builder
