/*
 * Parses a world document's JSON into an in-memory model of zones, rooms and exits, answers
 * lookups on it, and provides small direction helpers. load parses the text and passes it to
 * fromDocument. fromDocument reads zones first so each room's zone index can be checked against
 * them, then reads rooms, then resolves every exit's target to a position in the room list. Rooms
 * live in one vector. roomIndex_ maps a room number to its position and byZone_ lists positions
 * per zone, so both must be rebuilt whenever rooms_ changes. Malformed values are replaced by
 * defaults or skipped. The load fails only when the text is not a JSON object with rooms and zones
 * lists.
 */
#include "kestrel/world/world_model.h"

#include <cmath>
#include <cstdlib>

#include "kestrel/base/sha256.h"

namespace kestrel::world {
namespace {

// 2^53 − 1: every integer up to this value is exactly representable as a double.
constexpr double kMaxSafeInteger = 9007199254740991.0;

// Reads an integer from a JSON number, accepting a float only when it is finite and whole. For
// example, 42.0 gives 42, while 42.5, strings and booleans give nothing. Unsigned values and
// floats beyond kMaxSafeInteger are refused; signed integers are returned as they are.
std::optional<std::int64_t> integerOf(const Json& v) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > std::uint64_t(kMaxSafeInteger)) return std::nullopt;
      return std::int64_t(u);
    }
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > kMaxSafeInteger) return std::nullopt;
    return std::int64_t(d);
  }
  return std::nullopt;
}

// A small integer (coordinates, floors, sectors); `fallback` when it is not one.
int smallIntegerAt(const Json& record, std::size_t i, int fallback) {
  // Missing trailing fields take the fallback, so short room records still load.
  if (i >= record.size()) return fallback;
  const auto v = integerOf(record[i]);
  // Values outside ±1,000,000,000 take the fallback, so the narrowing to int below cannot
  // overflow.
  if (!v || *v < -1000000000 || *v > 1000000000) return fallback;
  return int(*v);
}

// The value read as a number the way a script's Number() reads it; NaN when it is none.
double asNumber(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_null()) return 0;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // Empty or whitespace-only text counts as 0. Otherwise strtod must consume the whole trimmed
    // text, so " 3 " gives 3 while "3x" gives NaN.
    std::size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return 0;
    std::size_t end = s.find_last_not_of(" \t\r\n") + 1;
    const std::string trimmed = s.substr(begin, end - begin);
    char* stop = nullptr;
    const double d = std::strtod(trimmed.c_str(), &stop);
    return stop == trimmed.c_str() + trimmed.size() ? d : std::nan("");
  }
  return std::nan("");
}

// Reads one exit record: the direction at 0 and the target room number at 1 are required, while
// the door flag at 2 and the keyword at 4 are optional. A record with an invalid direction or a
// non-integer target is dropped.
std::optional<Exit> readExit(const Json& record) {
  if (!record.is_array() || record.size() < 2) return std::nullopt;
  const auto dir = integerOf(record[0]);
  const auto to = integerOf(record[1]);
  if (!dir || !isValidDirection(int(*dir)) || !to) return std::nullopt;
  Exit exit;
  exit.dir = int(*dir);
  exit.to = *to;
  // Any value that reads as a positive number sets the door, so true, 1 or "2" set it while 0,
  // null or "no" do not.
  exit.door = record.size() > 2 && asNumber(record[2]) > 0;
  if (record.size() > 4 && record[4].is_string()) exit.keyword = record[4].get<std::string>();
  return exit;
}

}  // namespace

// Maps each direction to its opposite in the same index order as directionShort, e.g. 0 (n) gives
// 2 (s) and 6 (ne) gives 8 (sw). An invalid direction gives -1.
int reverseDirection(int dir) {
  static constexpr int kReverse[kDirectionCount] = {2, 3, 0, 1, 5, 4, 8, 9, 6, 7};
  return isValidDirection(dir) ? kReverse[dir] : -1;
}

// Gives the unit step on the grid for a direction, with y growing southward (north is {0,-1}). Up,
// down and invalid directions all give {0,0}, so callers must handle vertical exits separately.
std::array<int, 2> planeVector(int dir) {
  static constexpr int kVectors[kDirectionCount][2] = {{0, -1}, {1, 0},  {0, 1},  {-1, 0}, {0, 0},
                                                       {0, 0},  {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  if (!isValidDirection(dir)) return {0, 0};
  return {kVectors[dir][0], kVectors[dir][1]};
}

bool isVertical(int dir) { return dir == kUp || dir == kDown; }

bool isValidDirection(int dir) { return dir >= 0 && dir < kDirectionCount; }

std::string_view directionShort(int dir) {
  static constexpr std::string_view kShort[kDirectionCount] = {"n", "e",  "s",  "w",  "u",
                                                               "d", "ne", "se", "sw", "nw"};
  return isValidDirection(dir) ? kShort[dir] : std::string_view{};
}

// Text that is not JSON fails with the same message as a document missing its parts.
Result<WorldModelPtr> WorldModel::load(std::string_view worldJsonText, const Options& options) {
  const Json document = parseJson(worldJsonText);
  if (document.is_discarded()) return Result<WorldModelPtr>::failure(std::string(kWorldIncomplete));
  return fromDocument(document, std::string(worldJsonText), options);
}

Result<WorldModelPtr> WorldModel::fromDocument(const Json& document, std::string text, const Options& options) {
  if (!document.is_object()) return Result<WorldModelPtr>::failure(std::string(kWorldIncomplete));
  const auto roomsIt = document.find("rooms");
  const auto zonesIt = document.find("zones");
  if (roomsIt == document.end() || !roomsIt->is_array() || zonesIt == document.end() || !zonesIt->is_array()) {
    return Result<WorldModelPtr>::failure(std::string(kWorldIncomplete));
  }

  auto model = std::make_shared<WorldModel>();
  model->built_ = options.built;
  model->showHidden_ = options.showHidden;
  model->cacheable_ = options.cacheable;
  model->offline_ = options.offline;
  // The revision hashes the exact text, so reformatting the same world still gives a new revision.
  model->contentRevision_ = sha256Hex(text);
  model->text_ = std::move(text);

  // Zones keep their file position as their index, so a malformed record still takes
  // its place (with number -1 and no rooms).
  const Json& zones = *zonesIt;
  model->zones_.reserve(zones.size());
  for (std::size_t i = 0; i < zones.size(); ++i) {
    const Json& record = zones[i];
    Zone zone;
    zone.index = int(i);
    zone.vnum = -1;
    if (record.is_object()) {
      if (auto v = record.find("vnum"); v != record.end()) {
        if (auto n = integerOf(*v)) zone.vnum = *n;
      }
      if (auto n = record.find("name"); n != record.end() && n->is_string()) zone.name = n->get<std::string>();
      if (auto f = record.find("floors"); f != record.end() && f->is_array()) {
        for (const Json& floor : *f) {
          if (auto n = integerOf(floor); n && *n >= -1000000 && *n <= 1000000) zone.floors.push_back(int(*n));
        }
      }
      if (auto info = record.find("info"); info != record.end()) zone.info = normaliseZoneInfo(&*info);
    }
    // A zone with no valid floors gets floor 0, so no zone's floor list is ever empty.
    if (zone.floors.empty()) zone.floors.push_back(0);
    model->zones_.push_back(std::move(zone));
  }

  if (auto s = document.find("sectors"); s != document.end() && s->is_array()) {
    model->sectors_.reserve(s->size());
    // Non-string sector names become empty strings so later names keep their positions, since
    // rooms refer to sectors by index.
    for (const Json& name : *s) model->sectors_.push_back(name.is_string() ? name.get<std::string>() : std::string());
  }

  const Json& rooms = *roomsIt;
  model->rooms_.reserve(rooms.size());
  model->roomIndex_.reserve(rooms.size());
  for (const Json& record : rooms) {
    // Records that are too short are skipped. So are records whose number or zone index is not an
    // integer, or whose zone is out of range or was read without a valid number. None of these
    // fail the load.
    if (!record.is_array() || record.size() < 3) continue;
    const auto vnum = integerOf(record[0]);
    const auto zoneIndex = integerOf(record[2]);
    if (!vnum || !zoneIndex || *zoneIndex < 0 || *zoneIndex >= std::int64_t(model->zones_.size())) continue;
    if (model->zones_[std::size_t(*zoneIndex)].vnum < 0) continue;
    Room room;
    room.vnum = *vnum;
    if (record[1].is_string()) room.name = record[1].get<std::string>();
    room.zone = int(*zoneIndex);
    room.sector = smallIntegerAt(record, 3, 0);
    room.x = smallIntegerAt(record, 5, 0);
    room.y = smallIntegerAt(record, 6, 0);
    room.floor = smallIntegerAt(record, 7, 0);
    if (record.size() > 8 && record[8].is_array()) {
      room.exits.reserve(record[8].size());
      for (const Json& e : record[8]) {
        if (auto exit = readExit(e)) room.exits.push_back(std::move(*exit));
      }
    }
    if (record.size() > 10 && record[10].is_boolean()) room.deathtrap = record[10].get<bool>();

    // A repeated room number replaces the earlier room in its existing slot, so the last record
    // wins and positions already stored stay valid.
    auto [it, inserted] = model->roomIndex_.emplace(room.vnum, std::uint32_t(model->rooms_.size()));
    if (inserted) {
      model->rooms_.push_back(std::move(room));
    } else {
      model->rooms_[it->second] = std::move(room);
    }
  }

  // This pass runs only after all rooms are read, so exits can point forward to rooms that appear
  // later in the file. An exit to an unknown room keeps its default toIndex.
  model->byZone_.resize(model->zones_.size());
  for (std::uint32_t i = 0; i < model->rooms_.size(); ++i) {
    model->byZone_[std::size_t(model->rooms_[i].zone)].push_back(i);
    for (Exit& exit : model->rooms_[i].exits) {
      const auto target = model->roomIndex_.find(exit.to);
      if (target != model->roomIndex_.end()) exit.toIndex = static_cast<std::int32_t>(target->second);
    }
  }
  return Result<WorldModelPtr>::success(std::move(model));
}

const Room* WorldModel::room(RoomNumber vnum) const {
  auto it = roomIndex_.find(vnum);
  return it == roomIndex_.end() ? nullptr : &rooms_[it->second];
}

const std::vector<std::uint32_t>& WorldModel::roomsOfZone(int zoneIndex) const {
  static const std::vector<std::uint32_t> kNone;
  if (zoneIndex < 0 || std::size_t(zoneIndex) >= byZone_.size()) return kNone;
  return byZone_[std::size_t(zoneIndex)];
}

const Zone* WorldModel::zone(int index) const {
  if (index < 0 || std::size_t(index) >= zones_.size()) return nullptr;
  return &zones_[std::size_t(index)];
}

// A linear scan in which the first zone with the number wins; returns -1 when none matches.
int WorldModel::zoneIndexOfNumber(std::int64_t vnum) const {
  for (const auto& z : zones_) {
    if (z.vnum == vnum) return z.index;
  }
  return -1;
}

std::string_view WorldModel::sectorName(int sector) const {
  if (sector < 0 || std::size_t(sector) >= sectors_.size()) return {};
  return sectors_[std::size_t(sector)];
}

}  // namespace kestrel::world
