// The builder desk: every "Builder.*" request of the JSON interface, one
// handler per request name, over the builders' record store. Also the
// export passes behind the private file address /private/<pass>/<file>.
//
// Answers are replies whose `events` list holds packages {package, data}.
// A request from a character that is not a builder, and a builder request this
// engine does not implement, is refused (ok false with the message); the
// client turns a refused request into a "Builder.Error" package.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_protocol.h"
#include "builder/record_store.h"
#include "log.h"

namespace kestrel::engine::game {
class Game;
struct Character;
}  // namespace kestrel::engine::game

namespace kestrel::engine::builder {

inline constexpr std::string_view kPrivatePath = "/private/";
inline constexpr std::size_t kPieceBytes = 3000;
inline constexpr std::size_t kMaxPieceFileBytes = 16000000;
inline constexpr int kPassSeconds = 600;
inline constexpr int kTravelLevel = 31;
inline constexpr int kAccessLevel = 39;
inline constexpr int kImplementorLevel = 40;
inline constexpr int kZoneRowsPerPage = 100;

// Export file names: lower-case letters, digits, '_' and '-', then ".json".
bool validExportName(std::string_view name);

// Browser origins the client is served from: the desktop shell and the vite
// development and preview servers on this computer.
std::vector<std::string> defaultAllowedOrigins();

// The export the desk serves: file name -> text, and its revision.
struct ExportView {
  std::uint64_t built = 0;
  std::shared_ptr<const std::map<std::string, std::string>> files;
};

class BuilderDesk {
 public:
  using Clock = std::chrono::steady_clock;
  using ExportSource = std::function<ExportView(bool includeHidden)>;

  // `builders` (the --builders names) may edit every zone; access grants kept
  // in the record store add more builders.
  BuilderDesk(game::Game& game, const std::filesystem::path& dataDir, const Log& log,
              std::vector<std::string> builders, std::vector<std::string> allowedOrigins);

  // Registers the implemented request names, and a refusal for every other
  // name beginning with "Builder.".
  void addTo(api::RequestRouter& router);

  // One request from the character `ch` (null before login).
  api::Reply handle(std::string_view method, const nlohmann::json& params, game::Character* ch);

  // The text of /private/<pass>/<file>, or nothing when the pass is unknown,
  // expired or no longer backed by builder rights, or the file is unknown.
  std::optional<std::string> privateFile(std::string_view pass, std::string_view file);
  bool originAllowed(std::string_view origin) const;

  // Zone numbers the character may edit, ascending.
  std::vector<int> editableZones(std::string_view name) const;

  RecordStore& records() { return store_; }
  void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
  void setExportSource(ExportSource source) { exports_ = std::move(source); }

 private:
  struct Pass {
    std::string value;
    std::string name;  // lower case
    Clock::time_point expires;
  };
  using Handler = api::Reply (BuilderDesk::*)(const nlohmann::json&, game::Character&);

  api::Reply zones(const nlohmann::json&, game::Character&);
  api::Reply zoneOverview(const nlohmann::json&, game::Character&);
  api::Reply codexPass(const nlohmann::json&, game::Character&);
  api::Reply codexFile(const nlohmann::json&, game::Character&);
  api::Reply travel(const nlohmann::json&, game::Character&);
  api::Reply accessList(const nlohmann::json&, game::Character&);
  api::Reply accessGrant(const nlohmann::json&, game::Character&);
  api::Reply accessRevoke(const nlohmann::json&, game::Character&);
  api::Reply accessOwner(const nlohmann::json&, game::Character&);
  api::Reply worldMapGet(const nlohmann::json&, game::Character&);
  api::Reply worldMapSet(const nlohmann::json&, game::Character&);
  api::Reply zoneMap(const nlohmann::json&, game::Character&);
  api::Reply zoneMapSet(const nlohmann::json&, game::Character&);
  api::Reply validate(const nlohmann::json&, game::Character&);
  api::Reply batch(const nlohmann::json&, game::Character&);
  api::Reply history(const nlohmann::json&, game::Character&);
  api::Reply revert(const nlohmann::json&, game::Character&);

  static const std::map<std::string, Handler, std::less<>>& table();

  nlohmann::json accessData() const;
  api::Reply accessChange(game::Character& ch, nlohmann::json data, std::string text);
  std::optional<std::string> accessRefusal(const game::Character& ch) const;
  // Game::isBuilder follows the option's names and every granted name.
  void publishBuilders();
  nlohmann::json worldMapRecord() const;
  // Writes the shared layout into the zones' map information of the export.
  void applyWorldMap();
  void announceWorldMap(const std::string& revision);
  bool zoneExists(int zone) const;
  // The zone map record of one zone: {info, mobs, suggest, forge}.
  nlohmann::json zoneMapRecord(int zone) const;
  // Creatures of the zone, highest level first.
  std::vector<nlohmann::json> zoneMobs(int zone) const;
  // Replaces the shared layout record, keeping its revision history.
  bool putWorldMap(nlohmann::json data, const std::string& author);

  game::Game& game_;
  const Log& log_;
  RecordStore store_;
  std::set<std::string> builders_;  // lower case, from the option
  std::vector<std::string> allowedOrigins_;
  std::vector<Pass> passes_;
  std::map<int, nlohmann::json> baseInfo_;  // each zone's map information as loaded
  std::function<Clock::time_point()> now_;
  ExportSource exports_;
};

}  // namespace kestrel::engine::builder
