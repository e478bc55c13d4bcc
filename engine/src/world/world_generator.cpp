/*
 * Builds a random World of a requested number of zones and rooms, deterministically from a seed.
 * Every random choice comes from one Random stream in a fixed order, so moving or adding any rng
 * call changes the world produced by a given seed. Zones are sized and given roles and themes, and
 * each grows rooms on a grid over one to three floors. Zones are then placed on a coarse grid and
 * joined breadth-first from the start town, after which doors and death traps are added. Each zone
 * is finally written as a JSON zone document, with creatures, items, shops, places and map info,
 * and passed to World::fromDocuments.
 */
#include "world/world_generator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrel::engine::world {
namespace {

using nlohmann::json;

// Zone numbers start here; each zone's low is its number times kNumbersPerZone, so the first zone
// owns 30000..30999.
constexpr int kFirstZone = 30;
// Upper bound on a zone's rooms, also used by parseWorldSize; it stays below kNumbersPerZone, so
// room numbers never leave the zone's range.
constexpr int kMaxRoomsPerZone = 900;
constexpr int kNumbersPerZone = 1000;

// splitmix64: small, fast and the same on every platform (the standard
// distributions are not).
class Random {
 public:
  // The seed is the whole state; generateWorld scrambles the user seed before passing it here.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // n of 0 or 1 yields 0 without drawing a number, so it also consumes nothing from the stream.
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Inclusive on both ends: between(3, 5) is 3 + below(3), giving 3, 4 or 5.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // Uses the top 53 bits divided by 2^53, so the result lies in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  bool chance(double p) { return unit() < p; }
  // The vector must not be empty.
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))]; }

 private:
  std::uint64_t state_;
};

// Per direction index, the grid step: 0 moves y by -1, 1 moves x by +1, 2 moves y by +1 and 3
// moves x by -1. Indices 4 and 5 are vertical and move neither, and 6..9 are the diagonals.
constexpr std::array<int, kDirectionCount> kDx = {0, 1, 0, -1, 0, 0, 1, 1, -1, -1};
constexpr std::array<int, kDirectionCount> kDy = {-1, 0, 1, 0, 0, 0, -1, 1, 1, -1};
constexpr int kUp = 4, kDown = 5;
constexpr int reverseOf(int d) {
  // Pairs each index with its opposite: 0/2, 1/3, 4/5, 6/8 and 7/9. For example, 6 is (+1, -1) and
  // 8 is (-1, +1).
  constexpr std::array<int, kDirectionCount> r = {2, 3, 0, 1, 5, 4, 8, 9, 6, 7};
  return r[static_cast<std::size_t>(d)];
}

// The artwork string is used both as the zone's info artwork and as its forge theme; sector is the
// usual sector of its rooms.
struct Theme {
  const char* artwork;
  const char* sector;
  std::vector<std::string> zoneWords;
  std::vector<std::string> roomNouns;
  std::vector<std::string> creatures;
  const char* description;
};

const std::vector<Theme>& themes() {
  static const std::vector<Theme> kThemes{
      {"forest", "forest", {"Wood", "Forest", "Weald"}, {"Glade", "Forest Path", "Clearing", "Thicket", "Hollow", "Grove"},
       {"wolf", "boar", "bandit", "dryad", "stag"}, "Trees crowd close on every side."},
      {"swamp", "swamp", {"Marsh", "Fen", "Mire"}, {"Bog", "Reed Bed", "Mudflat", "Black Pool", "Causeway"},
       {"bog hag", "leech swarm", "marsh troll", "heron"}, "Brown water seeps around your boots."},
      {"mountains", "mountain", {"Peaks", "Heights", "Crags"}, {"Ledge", "Pass", "Scree Slope", "Summit", "Ridge"},
       {"goat", "harpy", "mountain giant", "eagle"}, "Bare rock and thin, cold air."},
      {"cave", "cave", {"Caverns", "Deeps", "Grottoes"}, {"Tunnel", "Cavern", "Passage", "Chamber", "Gallery"},
       {"cave bear", "kobold", "giant spider", "bat swarm"}, "Water drips somewhere in the dark."},
      {"desert", "desert", {"Wastes", "Dunes", "Sands"}, {"Dune", "Dry Wash", "Salt Flat", "Oasis", "Rock Field"},
       {"scorpion", "nomad", "sand wyrm", "jackal"}, "Heat shimmers over the sand."},
      {"castle", "inside", {"Keep", "Castle", "Hold"}, {"Hall", "Corridor", "Tower Stair", "Armoury", "Gallery"},
       {"guard", "knight", "steward", "hound"}, "Cold stone walls hung with faded banners."},
      {"ruins", "field", {"Ruins", "Remnants"}, {"Broken Court", "Fallen Hall", "Rubble Field", "Crumbling Arch"},
       {"ghoul", "skeleton", "grave robber", "crow"}, "Broken masonry lies everywhere."},
      {"tundra", "tundra", {"Tundra", "Icefields"}, {"Snowfield", "Ice Ridge", "Frozen Pond", "Drift"},
       {"ice wolf", "yeti", "frost sprite"}, "Snow squeaks underfoot."},
      {"sea", "beach", {"Shallows", "Coast", "Reach"}, {"Shore", "Shingle Beach", "Tidepool", "Sandbar"},
       {"crab", "smuggler", "sea serpent", "gull"}, "Waves hiss over the shingle."},
      {"temple", "inside", {"Temple", "Sanctum"}, {"Nave", "Cloister", "Shrine", "Vestry"},
       {"priest", "zealot", "temple guardian"}, "Incense hangs in the still air."},
      {"volcano", "mountain", {"Firepeak", "Ashlands"}, {"Lava Field", "Ash Slope", "Vent", "Cinder Path"},
       {"fire imp", "salamander", "magma hound"}, "The ground is warm and smells of sulphur."},
      {"jungle", "forest", {"Jungle", "Tangle"}, {"Vine Path", "Canopy Walk", "Fern Hollow", "Creeper Wall"},
       {"panther", "ape", "viper", "headhunter"}, "Green gloom and the calls of unseen birds."},
      {"canyon", "hills", {"Canyon", "Gorge"}, {"Gully", "Rock Shelf", "Narrows", "Dry Riverbed"},
       {"vulture", "outlaw", "rock lizard"}, "Red walls rise high on either side."},
  };
  return kThemes;
}

const Theme& townTheme() {
  static const Theme kTown{"town", "city", {"Town", "Village", "Market"}, {"Street", "Square", "Lane", "Alley", "Yard"},
                           {"townsman", "merchant", "urchin", "watchman"}, "Houses lean over the street."};
  return kTown;
}

const std::vector<std::string> kAdjectives{
    "Grey",   "Misty",  "Silent",  "Broken", "Old",    "Red",    "Windy",  "Deep",   "Hollow", "Lonely", "Bitter",
    "Golden", "Shadow", "Crooked", "Sunken", "Frozen", "Burnt",  "Green",  "Amber",  "Black",  "White",  "Weeping",
    "Iron",   "Silver", "Thorny",  "Quiet",  "Howling", "Pale",  "Ancient", "Sorrow"};

// to < 0 marks a missing exit; door uses -1 for none, 1 for closed and 2 for locked, as exitsJson
// reads it.
struct GExit {
  int to = -1;
  int door = -1;  // -1 none, 1 closed, 2 locked
  std::string doorName;
};

struct GRoom {
  int vnum = 0;
  int x = 0, y = 0, floor = 0;
  std::string name;
  std::string sector;
  std::array<GExit, kDirectionCount> exits;
  bool deathtrap = false;
  // Rooms with a link to another zone are never turned into death traps.
  bool linked = false;  // joins another zone
};

struct GZone {
  int number = 0;
  int size = 0;
  int low = 0;
  bool town = false, shelf = false, hidden = false, isolated = false;
  // Breadth-first join count from zone 0; zones never reached keep -1 and get a random depth when
  // their levels are chosen.
  int depth = -1;  // zone links from the start zone
  const Theme* theme = nullptr;
  std::string name;
  std::vector<GRoom> rooms;  // room vnum = low + index
  std::unordered_map<std::int64_t, int> cells;  // (floor, x, y) -> room index
};

// Packs floor, x and y into one key, each shifted up to be non-negative. Floor moves by 64 into
// bits 42 and up, while x and y move by 2^20 into 21-bit fields. cellKey(0, 0, 0) is (64 << 42) |
// (2^20 << 21) | 2^20.
std::int64_t cellKey(int floor, int x, int y) {
  return (static_cast<std::int64_t>(floor + 64) << 42) | (static_cast<std::int64_t>(x + (1 << 20)) << 21) |
         static_cast<std::int64_t>(y + (1 << 20));
}

std::string articled(const std::string& noun, Random& rng) {
  if (rng.chance(0.5)) return "The " + noun;
  // The noun must be non-empty. Only uppercase vowels pick "An", which works because all nouns and
  // adjectives here are capitalised: "Amber Glade" becomes "An Amber Glade".
  return (std::string("AEIOU").find(noun[0]) != std::string::npos ? "An " : "A ") + noun;
}

void link(GRoom& a, int dir, GRoom& b, bool twoWay) {
  a.exits[static_cast<std::size_t>(dir)].to = b.vnum;
  // With twoWay false only a gets the exit, which makes a one-way passage.
  if (twoWay) b.exits[static_cast<std::size_t>(reverseOf(dir))].to = a.vnum;
}

// The vnum is low plus the current count, so room vnums are contiguous and z.rooms[vnum - low]
// finds a room. The returned reference and any earlier reference into z.rooms may be invalidated
// by the next addRoom, which is why callers re-index z.rooms after calling it.
GRoom& addRoom(GZone& z, int x, int y, int floor, Random& rng) {
  GRoom r;
  r.vnum = z.low + static_cast<int>(z.rooms.size());
  r.x = x;
  r.y = y;
  r.floor = floor;
  const Theme& t = *z.theme;
  r.name = rng.chance(0.6) ? articled(kAdjectives[static_cast<std::size_t>(rng.below(static_cast<int>(kAdjectives.size())))] +
                                           " " + rng.pick(t.roomNouns), rng)
                           : articled(rng.pick(t.roomNouns), rng);
  r.sector = rng.chance(0.85) ? t.sector : (rng.chance(0.5) ? "road" : "field");
  z.cells[cellKey(floor, x, y)] = static_cast<int>(z.rooms.size());
  z.rooms.push_back(std::move(r));
  return z.rooms.back();
}

// Grows `count` rooms on one floor from room `seed`, mostly along corridors.
void growFloor(GZone& z, int seed, int count, Random& rng) {
  std::vector<int> grown{seed};
  int guard = count * 60;
  while (count > 0 && guard-- > 0) {
    // Half the time the room grown from is one of the last six added, which stretches corridors;
    // otherwise it is any room on this floor.
    const int from = rng.chance(0.5) ? grown[grown.size() - 1 - static_cast<std::size_t>(rng.below(std::min<int>(6, static_cast<int>(grown.size()))))]
                                     : grown[static_cast<std::size_t>(rng.below(static_cast<int>(grown.size())))];
    // 6% of steps go diagonally (indices 6..9); the rest take one of the four grid steps.
    const int dir = rng.chance(0.06) ? 6 + rng.below(4) : rng.below(4);
    const GRoom& base = z.rooms[static_cast<std::size_t>(from)];
    const int x = base.x + kDx[static_cast<std::size_t>(dir)], y = base.y + kDy[static_cast<std::size_t>(dir)];
    // Skips a target cell that is already occupied, and also skips when the source already uses
    // that direction.
    if (z.cells.count(cellKey(base.floor, x, y)) || base.exits[static_cast<std::size_t>(dir)].to >= 0) continue;
    GRoom& added = addRoom(z, x, y, base.floor, rng);
    // Indexes z.rooms again instead of using `base`, which addRoom may have invalidated.
    link(z.rooms[static_cast<std::size_t>(from)], dir, added, true);
    grown.push_back(static_cast<int>(z.rooms.size()) - 1);
    --count;
  }
}

void buildZoneRooms(GZone& z, Random& rng) {
  int floors = 1;
  // Only non-town zones of 12 rooms or more get extra floors: 30% get two, and 70% × 15% = 10.5%
  // get three.
  if (z.size >= 12 && !z.town) floors = rng.chance(0.3) ? 2 : (rng.chance(0.15) ? 3 : 1);
  std::vector<int> floorSizes(static_cast<std::size_t>(floors), 0);
  int rest = z.size;
  for (int f = 1; f < floors; ++f) {
    // Each extra floor takes 15% of the zone, but at least 3 rooms, and the ground floor keeps the
    // rest. A 3-floor zone of 40 rooms splits 28/6/6; one of 12 rooms splits 6/3/3.
    floorSizes[static_cast<std::size_t>(f)] = std::max(3, z.size * 15 / 100);
    rest -= floorSizes[static_cast<std::size_t>(f)];
  }
  floorSizes[0] = rest;
  // Room 0 sits at the origin of floor 0, and generateWorld uses its vnum (the zone's low) as the
  // start room.
  addRoom(z, 0, 0, 0, rng);
  growFloor(z, 0, floorSizes[0] - 1, rng);
  const bool upward = rng.chance(0.5);
  for (int f = 1; f < floors; ++f) {
    // Floor 1 sits above or below the ground; floor 2 continues the same way.
    const int level = upward ? f : -f;
    const int fromLevel = upward ? f - 1 : -(f - 1);
    const int dir = upward ? kUp : kDown;
    // Any room on the previous level without a free vertical exit is excluded; with no candidate
    // left the remaining floors are skipped.
    std::vector<int> candidates;
    for (std::size_t i = 0; i < z.rooms.size(); ++i)
      if (z.rooms[i].floor == fromLevel && z.rooms[i].exits[static_cast<std::size_t>(dir)].to < 0)
        candidates.push_back(static_cast<int>(i));
    if (candidates.empty()) break;
    const int from = rng.pick(candidates);
    const GRoom& base = z.rooms[static_cast<std::size_t>(from)];
    // The stair room sits at the same x and y as the room it hangs from, so the vertical exit
    // keeps the map aligned.
    GRoom& stair = addRoom(z, base.x, base.y, level, rng);
    link(z.rooms[static_cast<std::size_t>(from)], dir, stair, true);
    growFloor(z, static_cast<int>(z.rooms.size()) - 1, floorSizes[static_cast<std::size_t>(f)] - 1, rng);
  }
  // Loops: neighbours that are not yet joined get a passage, now and then a
  // one-way one.
  for (GRoom& r : z.rooms) {
    // Only the four grid directions get loops. A two-way link fills the neighbour's reverse exit,
    // so the pair is not linked again when the neighbour's turn comes.
    for (int d = 0; d < 4; ++d) {
      if (r.exits[static_cast<std::size_t>(d)].to >= 0) continue;
      auto it = z.cells.find(cellKey(r.floor, r.x + kDx[static_cast<std::size_t>(d)], r.y + kDy[static_cast<std::size_t>(d)]));
      if (it == z.cells.end()) continue;
      GRoom& other = z.rooms[static_cast<std::size_t>(it->second)];
      if (other.exits[static_cast<std::size_t>(reverseOf(d))].to >= 0) continue;
      if (rng.chance(0.12)) link(r, d, other, true);
      else if (rng.chance(0.02)) link(r, d, other, false);
    }
  }
}

void addDoor(GRoom& a, int dir, GRoom& b, Random& rng) {
  static const std::vector<std::string> kDoors{"door", "gate", "grate", "hatch", "portcullis"};
  const std::string name = rng.pick(kDoors);
  // 30% of doors are locked (2) and the rest closed (1); both sides share the name and state.
  const int state = rng.chance(0.3) ? 2 : 1;
  a.exits[static_cast<std::size_t>(dir)].door = state;
  a.exits[static_cast<std::size_t>(dir)].doorName = name;
  b.exits[static_cast<std::size_t>(reverseOf(dir))].door = state;
  b.exits[static_cast<std::size_t>(reverseOf(dir))].doorName = name;
}

// The room of `z` furthest towards `dir` whose exit that way is free.
int edgeRoom(const GZone& z, int dir) {
  int best = -1;
  long bestScore = 0;
  for (std::size_t i = 0; i < z.rooms.size(); ++i) {
    const GRoom& r = z.rooms[i];
    if (r.floor != 0 || r.exits[static_cast<std::size_t>(dir)].to >= 0) continue;
    const long score = static_cast<long>(r.x) * kDx[static_cast<std::size_t>(dir)] +
                       static_cast<long>(r.y) * kDy[static_cast<std::size_t>(dir)];
    if (best < 0 || score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  return best;
}

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Only ASCII letters change case; capitalised above works the same way.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

json exitsJson(const GRoom& r) {
  json exits = json::object();
  for (Direction d : kAllDirections) {
    const GExit& e = r.exits[index(d)];
    if (e.to < 0) continue;
    json exit{{"to", e.to}};
    // Any door value other than 2 is written as closed.
    if (e.door > 0) exit["door"] = {{"name", e.doorName}, {"state", e.door == 2 ? "locked" : "closed"}};
    exits[std::string(name(d))] = std::move(exit);
  }
  return exits;
}

// An empty wear string means the item is only TAKE-able.
struct ItemPlan {
  const char* type;
  const char* wear;
  const char* noun;
};

const std::vector<ItemPlan>& itemPlans() {
  static const std::vector<ItemPlan> kPlans{
      {"WEAPON", "WIELD", "sword"},   {"WEAPON", "WIELD", "axe"},      {"WEAPON", "WIELD", "mace"},
      {"WEAPON", "WIELD", "dagger"},  {"ARMOR", "BODY", "breastplate"}, {"ARMOR", "HEAD", "helm"},
      {"ARMOR", "LEGS", "greaves"},   {"ARMOR", "FEET", "boots"},       {"ARMOR", "HANDS", "gloves"},
      {"ARMOR", "ARMS", "vambraces"}, {"ARMOR", "SHIELD", "shield"},    {"WORN", "NECK", "amulet"},
      {"WORN", "FINGER", "ring"},     {"WORN", "WRIST", "bracelet"},    {"WORN", "WAIST", "belt"},
      {"LIGHT", "HOLD", "lantern"},   {"POTION", "", "potion"},         {"CONTAINER", "", "chest"},
  };
  return kPlans;
}

const std::vector<std::string> kStats{"STR", "DEX", "CON", "INT", "WIS", "HITROLL", "DAMROLL", "HIT", "MANA"};
const std::vector<std::string> kClassFlags{"NOMAGE", "NOCLER", "NOTHF", "NOWAR", "NOMONK", "NODRUID"};

// Rooms, creatures and items each count their vnums up from z.low. levelLo and levelHi bound the
// ordinary creature and item levels.
json zoneDocument(GZone& z, Random& rng, int levelLo, int levelHi) {
  json rooms = json::array();
  for (const GRoom& r : z.rooms) {
    json room{{"vnum", r.vnum},  {"name", r.name},   {"sector", r.sector}, {"x", r.x},
              {"y", r.y},        {"floor", r.floor}, {"exits", exitsJson(r)}};
    if (r.deathtrap) room["deathtrap"] = true;
    rooms.push_back(std::move(room));
  }

  // Creatures: a boss, then ordinary ones; town zones add shopkeepers.
  const Theme& t = *z.theme;
  json mobs = json::array();
  struct Mob {
    int vnum, level, room;
    std::string name;
  };
  std::vector<Mob> made;
  // The keyword is the last word of `word`, lower-cased: "bog hag" gives "hag" and "a general
  // trader" gives "trader". A single word is kept whole, because rfind's npos plus 1 is 0. The
  // returned pointer into mobs stays valid only until the next addMob.
  const auto addMob = [&](const std::string& name, const std::string& word, int level, int room, int hp) {
    const int vnum = z.low + static_cast<int>(made.size());
    json m{{"vnum", vnum},
           {"name", name},
           {"keywords", json::array({lower(word.substr(word.rfind(' ') + 1))})},
           {"long", capitalised(name) + " is here."},
           {"level", level},
           {"hp", hp},
           {"room", room}};
    mobs.push_back(std::move(m));
    made.push_back({vnum, level, room, name});
    return &mobs.back();
  };
  const auto randomRoom = [&]() { return z.rooms[static_cast<std::size_t>(rng.below(static_cast<int>(z.rooms.size())))].vnum; };
  json bosses = json::array();
  // The boss stands in the zone's last-created room, at levelHi + 2 with 20 hit points per level:
  // levelHi 9 gives level 11 and 220 hit points. A 10% chance adds a mythic hint.
  if (!z.town) {
    const std::string creature = rng.pick(t.creatures);
    json* boss = addMob("the " + lower(kAdjectives[static_cast<std::size_t>(rng.below(static_cast<int>(kAdjectives.size())))]) +
                            " " + creature + " lord", creature, levelHi + 2, z.rooms.back().vnum, (levelHi + 2) * 20);
    if (rng.chance(0.1)) (*boss)["mythic_hint"] = "It is said to guard something older than the zone itself.";
    bosses.push_back({{"vnum", made.back().vnum}, {"name", made.back().name}, {"level", made.back().level}});
  }
  // One ordinary creature per five rooms, at least one, each with 12 hit points per level. This
  // guarantees `made` is non-empty when items pick a holder.
  const int ordinary = std::max(1, z.size / 5);
  for (int i = 0; i < ordinary; ++i) {
    const std::string creature = rng.pick(t.creatures);
    const int level = rng.between(levelLo, levelHi);
    addMob("a " + lower(kAdjectives[static_cast<std::size_t>(rng.below(static_cast<int>(kAdjectives.size())))]) + " " +
               creature,
           creature, level, randomRoom(), level * 12);
  }
  std::vector<int> keepers;
  if (z.town) {
    for (const char* who : {"a weaponsmith", "an armourer", "a general trader"}) {
      // Keepers are level 30 with hp 0, which the Mobile comment describes as not fightable.
      addMob(who, who, 30, randomRoom(), 0);
      keepers.push_back(static_cast<int>(made.size()) - 1);
    }
  }

  // Items, each placed somewhere: on a creature, in a room or inside a chest.
  json items = json::array();
  std::vector<int> containers, forSale;
  // Towns get six extra items, and the last six of the loop go up for sale instead of being
  // placed. A 30-room town makes 5 + 6 = 11 items, of which indices 5..10 are sold.
  const int itemCount = std::max(2, z.size / 6) + (z.town ? 6 : 0);
  for (int i = 0; i < itemCount; ++i) {
    const ItemPlan& plan = itemPlans()[static_cast<std::size_t>(rng.below(static_cast<int>(itemPlans().size())))];
    const int vnum = z.low + i;
    const int level = std::max(1, rng.between(levelLo, levelHi));
    const std::string adj = lower(kAdjectives[static_cast<std::size_t>(rng.below(static_cast<int>(kAdjectives.size())))]);
    const std::string noun = plan.noun;
    json wear = json::array({"TAKE"});
    if (*plan.wear) wear.push_back(plan.wear);
    json values = json::array({0, 0, 0, 0, 0});
    const std::string type = plan.type;
    // Values follow the item type. A level 16 weapon gets 1 + 16/8 = 3 in its second value and 4,
    // 6 or 8 in its third.
    if (type == "WEAPON") values = json::array({0, 1 + level / 8, 4 + 2 * rng.below(3), 3, level});
    else if (type == "ARMOR") values = json::array({1 + level / 5, 0, 0, 0, level});
    else if (type == "CONTAINER") values = json::array({50, 1, -1, 0, 0});
    json applies = json::array();
    // Containers and lights get no applies; others get 0 to 2, each raising a stat by 1 to 1 +
    // level/10.
    const int applyCount = type == "CONTAINER" || type == "LIGHT" ? 0 : rng.below(3);
    for (int a = 0; a < applyCount; ++a) applies.push_back({{"stat", rng.pick(kStats)}, {"by", 1 + rng.below(1 + level / 10)}});
    json flags = json::array();
    if (rng.chance(0.15)) flags.push_back(rng.pick(kClassFlags));
    if (rng.chance(0.1)) flags.push_back("MAGIC");
    json spells = json::array();
    if (type == "POTION") spells.push_back(rng.chance(0.5) ? "cure light" : "armor");
    json sources = json::array();
    // where is 0..9. Containers, and other items with where < 2, lie in a random room. where == 2
    // puts an item inside a chest made earlier in this loop, or on a creature when none exists
    // yet. Everything else goes on a creature.
    const int where = rng.below(10);
    const bool isContainer = type == "CONTAINER";
    if (z.town && i >= itemCount - 6) {
      forSale.push_back(vnum);
    } else if (isContainer || where < 2) {
      sources.push_back({{"how", "room"}, {"vnum", randomRoom()}});
    } else if (where < 3 && !containers.empty()) {
      sources.push_back({{"how", "inside"}, {"vnum", z.low + containers[static_cast<std::size_t>(rng.below(static_cast<int>(containers.size())))]}});
    } else {
      static const std::vector<std::string> kHows{"worn", "carried", "death"};
      const Mob& holder = made[static_cast<std::size_t>(rng.below(static_cast<int>(made.size())))];
      sources.push_back({{"how", rng.pick(kHows)}, {"vnum", holder.vnum}});
    }
    // Stored as loop indices and turned into vnums with z.low + index. Because only earlier chests
    // are eligible, an item never lands inside itself.
    if (isContainer) containers.push_back(i);
    json item{{"vnum", vnum},     {"name", "a " + adj + " " + noun}, {"keywords", json::array({noun, adj})},
              {"type", type},     {"wear", wear},                    {"flags", flags},
              {"applies", applies}, {"spells", spells},              {"values", values},
              {"level", level},   {"weight", 1 + rng.below(12)},     {"cost", level * 10 + rng.below(50)},
              {"rent", level},    {"sources", sources}};
    items.push_back(std::move(item));
  }
  json shops = json::array(), places = json::array();
  if (z.town) {
    for (std::size_t k = 0; k < keepers.size(); ++k) {
      json sells = json::array();
      // Sale items are dealt round-robin: keeper k gets forSale[k], forSale[k + 3] and so on, so
      // six items give two per keeper.
      for (std::size_t s = k; s < forSale.size(); s += keepers.size()) sells.push_back(forSale[s]);
      const Mob& keeper = made[static_cast<std::size_t>(keepers[k])];
      shops.push_back({{"keeper", keeper.vnum}, {"room", keeper.room}, {"sells", sells}});
      places.push_back({{"room", keeper.room}, {"kind", "shop"}, {"label", capitalised(keeper.name) + "'s shop"}});
    }
    static const std::vector<std::pair<const char*, const char*>> kServices{
        {"bank", "The counting house"}, {"reception", "The inn (rooms to rent)"}, {"guild", "The guild hall"},
        {"healer", "The healer's house"}, {"post", "The post office"},        {"board", "The notice board"}};
    // Service places get random rooms, so several may share a room with each other or with a shop.
    for (const auto& [kind, label] : kServices) places.push_back({{"room", randomRoom()}, {"kind", kind}, {"label", label}});
  }

  json info{{"about", z.name + ": " + t.description}, {"artwork", t.artwork}, {"bosses", bosses}};
  if (z.town) info["town"] = true;
  else info["levels"] = json::array({levelLo, levelHi});
  if (z.shelf) info["place"] = "shelf";
  if (z.hidden) info["place"] = "hidden";
  // Only non-town zones can get a forge entry, with a 10% chance and a chance value of 1..5.
  if (!z.town && rng.chance(0.1)) info["forge"] = {{"theme", t.artwork}, {"chance", 1 + rng.below(5)}, {"cap", "rare"}};

  json doc{{"zone", z.number}, {"name", z.name},     {"description", t.description}, {"low", z.low},
           {"high", z.low + kNumbersPerZone - 1},    {"rooms", std::move(rooms)},   {"mobiles", std::move(mobs)},
           {"items", std::move(items)},              {"shops", std::move(shops)},   {"places", std::move(places)},
           {"info", std::move(info)}};
  if (z.hidden) doc["codexhidden"] = true;
  return doc;
}

}  // namespace

// Parses "<zones>x<rooms>", for example "50x2000". Each side must be an entire decimal number.
// Zones must be 1..5000 and rooms from 4 to kMaxRoomsPerZone per zone, so "10x30" is rejected
// because 30 < 40.
std::optional<WorldSize> parseWorldSize(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  WorldSize size;
  const auto number = [](std::string_view s, int& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
  };
  if (!number(text.substr(0, x), size.zones) || !number(text.substr(x + 1), size.rooms)) return std::nullopt;
  if (size.zones < 1 || size.zones > 5000) return std::nullopt;
  if (size.rooms < 4 * size.zones || size.rooms > kMaxRoomsPerZone * size.zones) return std::nullopt;
  return size;
}

World generateWorld(WorldSize size, const json& help, std::uint64_t seed) {
  // Expects a size accepted by parseWorldSize; the room bounds there are what let the sizing loop
  // below finish.
  Random rng(seed * 0x2545f4914f6cdd1dull + 0x5eed);
  const int zoneCount = size.zones;
  std::vector<GZone> zones(static_cast<std::size_t>(zoneCount));

  // Zone sizes: varied, at least 4 rooms, at most kMaxRoomsPerZone, summing to the total.
  std::vector<double> weights;
  double total = 0;
  for (int i = 0; i < zoneCount; ++i) {
    const double u = rng.unit();
    // Weights run from 0.3 to 3.3, with squaring favouring the small end, so most zones are small
    // and a few are large.
    weights.push_back(0.3 + 3.0 * u * u);
    total += weights.back();
  }
  int assigned = 0;
  for (int i = 0; i < zoneCount; ++i) {
    // Each zone gets 4 rooms plus its weighted share of the surplus, truncated and capped. With 2
    // zones, 20 rooms and weights 1 and 2, the surplus of 12 gives 4 + 4 = 8 and 4 + 8 = 12.
    zones[static_cast<std::size_t>(i)].size =
        std::min(kMaxRoomsPerZone, 4 + static_cast<int>((size.rooms - 4 * zoneCount) * weights[static_cast<std::size_t>(i)] / total));
    assigned += zones[static_cast<std::size_t>(i)].size;
  }
  // Truncation and capping leave a remainder, which is handed out one room at a time round-robin,
  // skipping full zones.
  for (int i = 0; assigned < size.rooms; i = (i + 1) % zoneCount)
    if (zones[static_cast<std::size_t>(i)].size < kMaxRoomsPerZone) {
      ++zones[static_cast<std::size_t>(i)].size;
      ++assigned;
    }

  // Roles: the first zone is the starting town; a few more towns, one shelf
  // zone of storage rooms, a few isolated and a few hidden zones.
  for (int i = 0; i < zoneCount; ++i) {
    GZone& z = zones[static_cast<std::size_t>(i)];
    z.number = kFirstZone + i;
    z.low = z.number * kNumbersPerZone;
    // Zone 0 is always the start town; from index 3 on, each zone has a 5% chance of being a town.
    z.town = i == 0 || (i > 2 && rng.chance(0.05));
    // Zone-count thresholds keep small worlds free of shelf (under 3 zones) and hidden or isolated
    // zones (under 10). The else-if chain gives each zone at most one of these roles.
    if (i > 0 && zoneCount >= 3 && i == zoneCount - 1) z.shelf = true;
    else if (i > 0 && !z.town && zoneCount >= 10 && (i % 97 == 13 || rng.chance(0.01))) z.hidden = true;
    else if (i > 0 && !z.town && zoneCount >= 10 && (i % 89 == 7 || rng.chance(0.015))) z.isolated = true;
    z.theme = z.town ? &townTheme() : &themes()[static_cast<std::size_t>(rng.below(static_cast<int>(themes().size())))];
    const std::string adj = kAdjectives[static_cast<std::size_t>(rng.below(static_cast<int>(kAdjectives.size())))];
    z.name = i == 0 ? "Kestrelford" : "The " + adj + " " + rng.pick(z.theme->zoneWords);
    if (z.shelf) z.name = "The Storerooms";
    buildZoneRooms(z, rng);
  }

  // Zones sit on a coarse grid; neighbours on the grid are joined by exits
  // pointing the way they lie (a spanning tree from the start zone, plus
  // some extra links).
  const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(zoneCount))));
  std::vector<int> cellOfZone(static_cast<std::size_t>(zoneCount));
  for (int i = 0; i < zoneCount; ++i) cellOfZone[static_cast<std::size_t>(i)] = i;
  for (int i = zoneCount - 1; i > 0; --i) std::swap(cellOfZone[static_cast<std::size_t>(i)], cellOfZone[static_cast<std::size_t>(rng.below(i + 1))]);
  const int centre = (zoneCount / cols / 2) * cols + cols / 2;
  for (int i = 0; i < zoneCount; ++i)
    if (cellOfZone[static_cast<std::size_t>(i)] == std::min(centre, zoneCount - 1)) std::swap(cellOfZone[0], cellOfZone[static_cast<std::size_t>(i)]);
  std::unordered_map<int, int> zoneAtCell;
  for (int i = 0; i < zoneCount; ++i) zoneAtCell[cellOfZone[static_cast<std::size_t>(i)]] = i;

  // Shelf and isolated zones are never joined, so they get no exits from other zones and keep
  // depth -1.
  const auto joinable = [&](int i) {
    const GZone& z = zones[static_cast<std::size_t>(i)];
    return !z.shelf && !z.isolated;
  };
  std::set<std::pair<int, int>> joined;
  const auto join = [&](int a, int dir, int b) {
    // The pair is recorded even when no edge room is free, so a pair that failed once is not tried
    // again. A later extra-link attempt for a pair already joined is refused here, so no pair is
    // ever linked twice.
    if (!joined.insert({std::min(a, b), std::max(a, b)}).second) return false;
    GZone& za = zones[static_cast<std::size_t>(a)];
    GZone& zb = zones[static_cast<std::size_t>(b)];
    const int ra = edgeRoom(za, dir), rb = edgeRoom(zb, reverseOf(dir));
    if (ra < 0 || rb < 0) return false;
    GRoom& from = za.rooms[static_cast<std::size_t>(ra)];
    GRoom& to = zb.rooms[static_cast<std::size_t>(rb)];
    link(from, dir, to, true);
    from.linked = to.linked = true;
    // 5% of links between zones get a door.
    if (rng.chance(0.05)) addDoor(from, dir, to, rng);
    return true;
  };
  // Breadth-first from zone 0, so depth counts joins along the shortest path found. Each zone
  // tries its four grid neighbours in shuffled order.
  std::deque<int> todo{0};
  zones[0].depth = 0;
  while (!todo.empty()) {
    const int a = todo.front();
    todo.pop_front();
    const int cell = cellOfZone[static_cast<std::size_t>(a)];
    const int cx = cell % cols, cy = cell / cols;
    std::array<int, 4> order{0, 1, 2, 3};
    for (int k = 3; k > 0; --k) std::swap(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(rng.below(k + 1))]);
    for (int dir : order) {
      const int nx = cx + kDx[static_cast<std::size_t>(dir)], ny = cy + kDy[static_cast<std::size_t>(dir)];
      // There is no lower-bound check on ny beyond zero, because cells past the last zone are
      // absent from zoneAtCell and are skipped next.
      if (nx < 0 || nx >= cols || ny < 0) continue;
      auto it = zoneAtCell.find(ny * cols + nx);
      if (it == zoneAtCell.end() || !joinable(it->second)) continue;
      GZone& next = zones[static_cast<std::size_t>(it->second)];
      if (next.depth >= 0) {
        // Already reached: sometimes a second way in, making loops.
        if (it->second > a && rng.chance(0.25)) join(a, dir, it->second);
        continue;
      }
      // A neighbour whose join fails stays unreached from here but may still be reached from
      // another zone.
      if (!join(a, dir, it->second)) continue;
      next.depth = zones[static_cast<std::size_t>(a)].depth + 1;
      todo.push_back(it->second);
    }
  }

  // Doors inside zones, then death traps in dead ends (about one room in 200).
  for (GZone& z : zones) {
    for (GRoom& r : z.rooms)
      for (int d = 0; d < 4; ++d) {
        GExit& e = r.exits[static_cast<std::size_t>(d)];
        // Only grid exits within this zone's number range are considered, and only from the lower
        // vnum of each pair, so each mutual passage gets one 3% chance of a door. Exits that
        // already carry a zone-link door are skipped.
        if (e.to < 0 || e.door > 0 || e.to < r.vnum || e.to < z.low || e.to >= z.low + kNumbersPerZone) continue;
        GRoom& other = z.rooms[static_cast<std::size_t>(e.to - z.low)];
        if (other.exits[static_cast<std::size_t>(reverseOf(d))].to == r.vnum && rng.chance(0.03)) addDoor(r, d, other, rng);
      }
  }
  // The target is one trap per 200 rooms, at least one. Up to four passes over the non-town,
  // non-shelf zones try to meet it, and fewer can result.
  int traps = std::max(1, size.rooms / 200);
  for (int pass = 0; pass < 4 && traps > 0; ++pass)
    for (std::size_t zi = 1; zi < zones.size() && traps > 0; ++zi) {
      GZone& z = zones[zi];
      if (z.town || z.shelf) continue;
      for (GRoom& r : z.rooms) {
        int exits = 0;
        // Only the room's own exits are counted, so a room reached only through a one-way passage
        // can still qualify.
        for (const GExit& e : r.exits) exits += e.to >= 0 ? 1 : 0;
        // A trap needs exactly one exit, no link to another zone, a 5% roll, and must not be the
        // last room, which holds the boss.
        if (exits != 1 || r.linked || r.deathtrap || &r == &z.rooms.back() || !rng.chance(0.05)) continue;
        r.deathtrap = true;
        r.name = "A Sheer Drop";
        if (--traps == 0) break;
      }
    }

  std::vector<std::pair<std::string, json>> docs;
  docs.reserve(zones.size());
  for (GZone& z : zones) {
    int lo = 1, hi = 5;
    if (!z.town) {
      // Towns use levels 1..5. Other zones get lo = 1 + 2 × depth + 0..2, clamped to 1..45, and hi
      // = lo + 3..9, capped at 50. Depth 3 gives lo 7..9. Unreached zones use a random depth of
      // 8..17.
      const int depth = z.depth >= 0 ? z.depth : 8 + rng.below(10);
      lo = std::clamp(1 + depth * 2 + rng.below(3), 1, 45);
      hi = std::min(50, lo + 3 + rng.below(7));
    }
    // The label is what fromDocuments shows in error messages about this zone.
    docs.emplace_back("zone " + std::to_string(z.number), zoneDocument(z, rng, lo, hi));
  }
  const json index{{"name", "Kestrel Moor (generated, " + std::to_string(size.zones) + " zones, " +
                                std::to_string(size.rooms) + " rooms)"},
                   {"start_room", zones[0].low},
                   {"greeting", "\nA generated world for trying the map at scale.\n"}};
  return World::fromDocuments(index, docs, help);
}

}  // namespace kestrel::engine::world
