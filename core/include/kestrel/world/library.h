// The Library: the world's items, creatures, zones, shops and key locations read from the
// world export, with the indexes that say where an item can be found and where a creature
// lives, the searches over them and every text the Library views show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/base/result.h"

namespace kestrel::world {

struct LibrarySource {
  std::string how;  // "worn", "carried", "death", "shop", "room" or "inside"
  int vnum = 0;     // creature, room or container item
};

struct LibraryApply {
  std::string stat;
  double by = 0;
};

struct LibraryItem {
  int vnum = 0;
  std::string name;
  std::string keywords;
  std::string type;
  std::vector<std::string> wear;
  std::vector<std::string> flags;
  std::vector<std::string> flags2;
  std::vector<LibraryApply> applies;
  std::vector<std::string> spells;
  std::vector<double> values;  // non-numbers read as 0
  int level = 0;
  double weight = 0;
  double cost = 0;
  double rent = 0;
  std::optional<int> zone;  // zone number defining it
  bool forged = false;
  std::vector<LibrarySource> sources;
  std::string searchText;  // name and keywords, lower-cased
};

struct LibraryMob {
  int vnum = 0;
  std::string name;
  std::string keywords;
  int level = 0;
  std::vector<int> rooms;
  bool hiddenTreasure = false;  // mythic_hint, mythic or mythics
  std::string searchText;       // name and keywords, lower-cased
};

struct LibraryZone {
  int vnum = 0;
  std::string name;
  int low = 0;
  int high = -1;
};

struct LibraryShop {
  int keeper = 0;
  int room = 0;
  std::vector<int> sells;
};

struct LibraryPlace {
  int room = 0;
  std::string kind;
  std::string label;
};

struct HeldItem {
  int item = 0;
  std::string how;
};

struct LibrarySnapshot {
  std::int64_t built = 0;
  std::vector<LibraryItem> items;
  std::vector<LibraryMob> mobs;
  std::vector<LibraryZone> zones;
  std::vector<LibraryShop> shops;
  std::vector<LibraryPlace> places;
  // Indexes: positions in the lists above, by number.
  std::unordered_map<int, std::size_t> itemByNumber;
  std::unordered_map<int, std::size_t> mobByNumber;
  std::unordered_map<int, std::size_t> zoneByNumber;
  std::unordered_map<int, std::vector<HeldItem>> heldItems;  // creature -> items
  std::unordered_map<int, std::set<int>> creatureZones;      // creature -> zone numbers
  std::unordered_map<int, std::set<int>> itemZones;          // item -> zone numbers
  // The cache entry's document {built, items, mobs, zones, shops, places}.
  Json raw;

  const LibraryItem* item(int vnum) const;
  const LibraryMob* mob(int vnum) const;
  const LibraryZone* zone(int vnum) const;
  // The zone whose low..high contains the number (first in list order).
  const LibraryZone* zoneOf(int number) const;
};

// Builds a snapshot from the parsed files. Fails with "The Library export is incomplete."
// unless the four required files are lists; `places` may be anything (not a list: none).
Result<LibrarySnapshot> buildLibrarySnapshot(std::int64_t built, const Json& items, const Json& mobs,
                                             const Json& zones, const Json& shops, const Json& places);
// The same from a cache entry {built, items, mobs, zones, shops, places}.
Result<LibrarySnapshot> snapshotFromCacheEntry(const Json& entry);

// Slot and class-restriction names; the slot name of an unknown slot is empty.
std::string_view slotName(std::string_view slot);
std::string_view classFlagName(std::string_view flag);
// The item's level, or for weapons, armor, worn items and instruments the larger of
// its level and values[4].
int itemLevel(const LibraryItem& item);
// "forged: stats are rolled", damage, AC, applies, spells joined by ", "; "No stats.".
std::string statLine(const LibraryItem& item);

struct ItemFilters {
  std::string text;
  std::string slot;  // a wear slot ("FINGER", ...)
  std::string type;
  std::optional<int> maxLevel;
  std::string cls;   // a class restriction flag ("NOMAGE", ...) or its class name
  std::string stat;
  std::optional<int> zone;  // zone number
};

struct CreatureFilters {
  std::string text;
  std::optional<int> minLevel;
  std::optional<int> maxLevel;
  std::optional<int> zone;  // zone number
};

inline constexpr std::size_t kLibraryRowLimit = 250;

// Every match in display order.
std::vector<const LibraryItem*> searchItems(const LibrarySnapshot& snapshot, const ItemFilters& filters);
std::vector<const LibraryMob*> searchCreatures(const LibrarySnapshot& snapshot, const CreatureFilters& filters);
// "<count> items, showing the first 250" above the limit, else "<count> items" ("1 item").
std::string countText(std::size_t count, std::string_view singular, std::string_view plural);

// {rows: [{vnum, name, level, stats}], total, countText}, at most 250 rows.
Json itemSearchJson(const LibrarySnapshot& snapshot, const ItemFilters& filters);
// {rows: [{vnum, name, level, knownItems, rooms}], total, countText}, at most 250 rows.
Json creatureSearchJson(const LibrarySnapshot& snapshot, const CreatureFilters& filters);

struct SourceText {
  std::string text;
  std::optional<std::string> linkKind;  // "mob" or "item"
  int linkVnum = 0;
};
SourceText sourceText(const LibrarySnapshot& snapshot, const LibrarySource& source);

// Detail documents: {vnum, name, summary, stats, fields: [{label, value}], ...}; null
// for an unknown number. With a zone, `notInZone` holds the text for an entry that has
// no listed source there.
Json itemDetailJson(const LibrarySnapshot& snapshot, int vnum, std::optional<int> zone = std::nullopt);
Json creatureDetailJson(const LibrarySnapshot& snapshot, int vnum, std::optional<int> zone = std::nullopt);

// {groups: [{kind, label, places: [{room, label}]}], emptyText?} for the places whose room
// lies in the zone, grouped by kind in display order.
Json placesJson(const LibrarySnapshot& snapshot, int zone);

// The choices of the search filters, each a list of {value, label}: slots and classes in
// display order, the item types and stats found in the items, the zones by name.
Json libraryChoicesJson(const LibrarySnapshot& snapshot);

enum class LibraryStatus { Idle, Loading, Ready, Error, Canceled };
enum class LibraryProvenance { Connected, OfflineCache };

struct LibraryStatusInput {
  LibraryStatus status = LibraryStatus::Idle;
  bool hasSnapshot = false;
  std::optional<LibraryProvenance> provenance;
  bool isPrivate = false;
  std::string error;
};
// The Library's status line.
std::string libraryStatusText(const LibraryStatusInput& input);

}  // namespace kestrel::world
