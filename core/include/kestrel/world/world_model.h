// The world model: zones, rooms and exits read from the engine's world export
// (world.json). Built once from the export's text and shared read-only by every
// map view, the route finder and the layout.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/base/result.h"
#include "kestrel/world/world_info.h"

namespace kestrel::world {

using RoomNumber = std::int64_t;

// Direction numbers: 0 north, 1 east, 2 south, 3 west, 4 up, 5 down,
// 6 northeast, 7 southeast, 8 southwest, 9 northwest.
inline constexpr int kDirectionCount = 10;
inline constexpr int kUp = 4;
inline constexpr int kDown = 5;
int reverseDirection(int dir);             // -1 for a number outside 0..9
std::array<int, 2> planeVector(int dir);   // (x, y), y southwards; (0,0) for up, down and unknown
bool isVertical(int dir);                  // up or down
std::string_view directionShort(int dir);  // "n", "e", ..., "" for unknown
bool isValidDirection(int dir);

struct Exit {
  int dir = 0;
  RoomNumber to = 0;
  // Position of the target room in WorldModel::rooms(), -1 when the world has no such
  // room; set once the model is built, so searches follow exits without a lookup.
  std::int32_t toIndex = -1;
  bool door = false;
  std::string keyword;
};

struct Room {
  RoomNumber vnum = 0;
  std::string name;
  int zone = 0;  // index into WorldModel::zones()
  int sector = 0;
  int x = 0;
  int y = 0;
  int floor = 0;
  std::optional<bool> deathtrap;  // nullopt: unknown
  std::vector<Exit> exits;
};

struct Zone {
  int index = 0;
  std::int64_t vnum = 0;
  std::string name;
  std::vector<int> floors;  // [0] unless the export lists them
  std::optional<ZoneInfo> info;
};

inline constexpr std::string_view kWorldIncomplete = "The map export is incomplete.";

class WorldModel {
 public:
  struct Options {
    std::int64_t built = 0;
    bool showHidden = false;
    bool cacheable = false;
    bool offline = false;
  };

  // Builds the model from the exact world.json text. Fails with kWorldIncomplete when
  // the text is not an object with `rooms` and `zones` arrays; malformed room, exit and
  // zone records are skipped. `contentRevision` is the SHA-256 of the text.
  static Result<std::shared_ptr<const WorldModel>> load(std::string_view worldJsonText,
                                                        const Options& options);
  // The same from an already parsed document; `text` is the text it was read from
  // (its hash becomes the content revision; it is kept for the layout worker).
  static Result<std::shared_ptr<const WorldModel>> fromDocument(const Json& document,
                                                                std::string text,
                                                                const Options& options);

  // Rooms in file order (a later record with the same number replaces an earlier one).
  const std::vector<Room>& rooms() const { return rooms_; }
  const Room* room(RoomNumber vnum) const;
  // Rooms of a zone (by zone index) in file order, as indexes into rooms().
  const std::vector<std::uint32_t>& roomsOfZone(int zoneIndex) const;
  const std::vector<Zone>& zones() const { return zones_; }
  const Zone* zone(int index) const;
  // The zone index of a zone number, -1 when none has it (first one on duplicates).
  int zoneIndexOfNumber(std::int64_t vnum) const;
  const std::vector<std::string>& sectors() const { return sectors_; }
  // Sector name of a sector number, "" when out of range.
  std::string_view sectorName(int sector) const;

  std::int64_t built() const { return built_; }
  bool showHidden() const { return showHidden_; }
  bool cacheable() const { return cacheable_; }
  bool offline() const { return offline_; }
  const std::string& contentRevision() const { return contentRevision_; }
  // The world.json text the model was built from.
  const std::string& text() const { return text_; }

 private:
  std::vector<Room> rooms_;
  std::unordered_map<RoomNumber, std::uint32_t> roomIndex_;
  std::vector<std::vector<std::uint32_t>> byZone_;
  std::vector<Zone> zones_;
  std::vector<std::string> sectors_;
  std::int64_t built_ = 0;
  bool showHidden_ = false;
  bool cacheable_ = false;
  bool offline_ = false;
  std::string contentRevision_;
  std::string text_;
};

using WorldModelPtr = std::shared_ptr<const WorldModel>;

}  // namespace kestrel::world
