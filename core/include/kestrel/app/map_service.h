// The world map's and the Library's side of the core: the data-source key that follows
// the focused character window, the export fetchers behind it, the shared world load and
// the two Library stores, the builder gates, and the "map.*", "library.*" and
// "builder.*" intents of the map window.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/app/intent_result.h"
#include "kestrel/app/world_map_edit.h"
#include "kestrel/base/json.h"
#include "kestrel/base/result.h"
#include "kestrel/builder/builder_channel.h"
#include "kestrel/builder/builder_gates.h"
#include "kestrel/builder/export_fetcher.h"
#include "kestrel/platform/host.h"
#include "kestrel/session/game_session.h"
#include "kestrel/world/world_model.h"
#include "kestrel/world/zone_view.h"

namespace kestrel::world {
struct LibrarySnapshot;
class LibraryLoader;
class Walk;
}  // namespace kestrel::world

namespace kestrel::app {

inline constexpr const char* kOfflineMapNotice =
    "Offline: showing a saved map. Reconnect and Refresh map to check for changes.";
inline constexpr const char* kMapRevisionInvalid = "The map revision is invalid.";
inline constexpr const char* kWorldChangedWhileLoading = "The world changed while loading the map. Refresh again.";
inline constexpr int kLayoutVersion = 6;

class MapService {
 public:
  // What the service reads of the rest of the core.
  struct Access {
    // Session ids of the character windows in window order; the focused and the master one.
    std::function<std::vector<std::string>()> windows;
    std::function<std::optional<std::string>()> focused;
    std::function<std::optional<std::string>()> master;
    std::function<std::shared_ptr<session::GameSession>(const std::string&)> session;
    // The engine address a session connects to (empty for Telnet).
    std::function<std::string(const session::GameSession&)> address;
    std::string defaultAddress;
    // The builder's choice to include hidden zones in a private load.
    std::function<bool()> showHidden;
    // Saves a route alias for a character's profile: the saved profile's name, or the failure.
    std::function<Result<std::string>(const std::string& session, const std::string& name,
                                      const std::vector<std::string>& commands)>
        saveRouteAlias;
  };

  MapService(Host& host, Access access);
  ~MapService();
  MapService(const MapService&) = delete;
  MapService& operator=(const MapService&) = delete;

  static bool handles(const std::string& op);
  std::optional<IntentResult> intent(const std::string& op, const Json& doc);

  // Something the data-source key depends on may have changed (a snapshot, the windows).
  void refresh();
  // A session's snapshot changed.
  void sessionChanged(const std::string& id);
  // A character window closed: its walk stops.
  void sessionRemoved(const std::string& id);
  // A package arrived on a session ("WorldMap.Changed" reloads the map).
  void received(const std::string& id, const std::string& package);

  const std::string& key() const { return key_; }
  world::WorldModelPtr world() const;
  builder::BuilderContext& builderContext() { return builder_; }

 private:
  struct Load;
  struct LibraryStore;
  struct Walking;

  // The data source: the session whose data the map shows, or none for public data.
  std::shared_ptr<session::GameSession> sourceSession() const;
  std::string computeKey() const;
  bool privateSource() const;
  std::unique_ptr<builder::ExportFetcher> makeFetcher();

  void startLoad();
  void emitMapData();
  Json mapDataDoc() const;

  IntentResult mapLoad(const Json& doc);
  IntentResult worldSource();
  IntentResult worldRooms();
  IntentResult libraryLoad(const Json& doc);
  IntentResult librarySearch(const std::string& op, const Json& doc);
  void startLibrary(LibraryStore& store, bool fresh);
  void emitLibrary(const LibraryStore& store);
  IntentResult builderGates(const Json& doc);
  IntentResult builderTravel(const Json& doc);
  IntentResult copyRoute(const Json& doc);
  IntentResult saveRoute(const Json& doc);
  IntentResult mapGoto(const Json& doc);
  IntentResult zoneView(const Json& doc);
  IntentResult roomDetails(const Json& doc);
  IntentResult walk(const Json& doc);
  IntentResult stopWalk(const Json& doc);
  IntentResult accessList(const Json& doc);
  IntentResult accessChange(const Json& doc);
  void loadAccessList(const std::shared_ptr<session::GameSession>& s, std::uint64_t token, std::string notice);
  // What the zone view shows of the sessions, with `selected` as the walking character.
  world::MapSessionView sessionView(const std::shared_ptr<session::GameSession>& selected) const;
  // Emits "mapState" once this turn when what the zone view shows changed.
  void noteMapState();

  // The character window an intent names, else the walking one, else the focused one.
  std::shared_ptr<session::GameSession> characterOf(const Json& doc) const;
  // The route commands from the character's room to `to`, or the failure text.
  Result<std::vector<std::string>> routeCommands(const session::GameSession& s, world::RoomNumber to) const;

  Host& host_;
  Access access_;
  builder::BuilderContext builder_;
  builder::ExportContext exports_{builder_};
  std::string key_ = "public";
  std::unique_ptr<Load> load_;
  std::unique_ptr<LibraryStore> sourceLibrary_;
  std::unique_ptr<LibraryStore> publicLibrary_;
  std::map<std::string, std::unique_ptr<Walking>> walks_;  // by character window
  std::map<std::string, std::string> shown_;                // what the zone view shows of each session
  bool mapStatePending_ = false;
  // Builder access administration: one request at a time; answers to older ones are ignored.
  std::uint64_t accessToken_ = 0;
  bool accessBusy_ = false;
  bool accessLocked_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  WorldMapEdit layoutEdit_{host_};
};

}  // namespace kestrel::app
