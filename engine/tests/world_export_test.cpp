/*
 * Tests how a world is rendered into its JSON export files, a map from file name to text plus a
 * numeric revision called built. A suite fixture loads the demo world once and renders a public
 * and a private export that the DemoExport tests only read. Helpers find a file, a positional room
 * record or a record by vnum. The tests cover room and zone layout, what only the private export
 * shows, how the revision follows the data, the render cache, item sources, and whether the engine
 * binary writes the same files when run with --write-export.
 */
#include "world/world_export.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "test_support.h"
#include "world/world_generator.h"

// The spawned engine gets the test's own environment through this.
extern char** environ;

namespace kestrel::engine::world {
namespace {

using nlohmann::json;

// Runs kestrel-engine with `args` to its end; its exit status.
int runEngine(std::vector<std::string> args) {
  // The binary path goes first so that it is both argv[0] and the program posix_spawn runs; argv
  // points into the strings of args, which live until the function returns.
  args.insert(args.begin(), KESTREL_ENGINE_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams go to /dev/null so the engine's messages stay out of the test log.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Spawn failure and an abnormal end such as a signal both give -1, which no expected exit status
  // matches.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class DemoExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new World(World::load(testing::demoWorldDir()));
    public_ = new ExportFiles(exportFiles(*world_, false));
    private_ = new ExportFiles(exportFiles(*world_, true));
  }
  static void TearDownTestSuite() {
    delete world_;
    delete public_;
    delete private_;
  }
  // A missing file records a non-fatal failure and yields null json, so the end iterator is never
  // dereferenced.
  static json file(const ExportFiles& e, const std::string& name) {
    const auto it = e.files.find(name);
    EXPECT_NE(it, e.files.end()) << name;
    return it == e.files.end() ? json() : json::parse(it->second);
  }
  // Room records are arrays whose element 0 is the vnum; null json when no room matches.
  static json roomRecord(const json& worldDoc, int vnum) {
    for (const json& r : worldDoc["rooms"])
      if (r[0] == vnum) return r;
    return json();
  }
  static json byVnum(const json& list, int vnum) {
    for (const json& r : list)
      if (r["vnum"] == vnum) return r;
    return json();
  }
  static World* world_;
  static ExportFiles* public_;
  static ExportFiles* private_;
};
World* DemoExport::world_ = nullptr;
ExportFiles* DemoExport::public_ = nullptr;
ExportFiles* DemoExport::private_ = nullptr;

TEST_F(DemoExport, RoomsArePositionalRecordsWithTheirCellFloorAndExits) {
  const json doc = file(*public_, "world.json");
  const json& sectors = doc["sectors"];
  struct Case {
    int vnum;
    const char* name;
    int zone;
    const char* sector;
    int x, y, floor;
    bool deathtrap;
    json exits;
  };
  // Positions checked: 1 name, 2 zone index, 3 sector index, 5 x, 6 y, 7 floor, 8 exits, 10 death
  // trap. Each exit is a five-entry array that starts with a direction number and the target room
  // and ends with the door name, or "" when there is none.
  const Case cases[] = {
      {3001, "Moorhaven Square", 30, "city", 0, 0, 0, false,
       json::parse(R"([[0,3002,0,0,""],[1,3005,0,0,""],[2,3008,0,0,""],[3,3010,0,0,""]])")},
      {3012, "The Old Well Yard", 30, "city", -2, 0, 0, false,
       json::parse(R"([[1,3010,0,0,""],[5,3306,1,0,"grate"]])")},
      {3011, "The Loft of the Kestrel's Rest", 30, "inside", 1, -1, 1, false, json::parse(R"([[5,3004,0,0,""]])")},
      {3103, "Waymarker Crossing", 31, "field", 0, -2, 0, false,
       json::parse(R"([[0,3104,0,0,""],[2,3102,0,0,""],[6,3105,1,0,"door"],[7,3201,0,0,""]])")},
      {3406, "The Bottomless Shaft", 34, "cave", 2, 0, -2, true, json::parse(R"([[4,3403,0,0,""]])")},
      // The exit north into the hidden watchtower is left out.
      {3407, "The Windswept Downs", 34, "hills", 3, 0, 0, false, json::parse(R"([[3,3405,0,0,""]])")},
  };
  for (const Case& c : cases) {
    const json r = roomRecord(doc, c.vnum);
    ASSERT_TRUE(r.is_array()) << c.vnum;
    // The size check stops a bad record before the indexed reads below.
    ASSERT_EQ(r.size(), 11u) << c.vnum;
    EXPECT_EQ(r[1], c.name);
    // Zone and sector are stored as indices into the document's zones and sectors lists, so they
    // are resolved before comparing.
    EXPECT_EQ(doc["zones"][r[2].get<std::size_t>()]["vnum"], c.zone) << c.vnum;
    EXPECT_EQ(sectors[r[3].get<std::size_t>()], c.sector) << c.vnum;
    EXPECT_EQ(r[5], c.x) << c.vnum;
    EXPECT_EQ(r[6], c.y) << c.vnum;
    EXPECT_EQ(r[7], c.floor) << c.vnum;
    EXPECT_EQ(r[8], c.exits) << c.vnum;
    EXPECT_EQ(r[10], c.deathtrap) << c.vnum;
  }
}

TEST_F(DemoExport, ZonesCarryTheirFloorsAndMapInformation) {
  const json doc = file(*public_, "world.json");
  std::vector<int> order;
  for (const json& z : doc["zones"]) order.push_back(z["vnum"]);
  // Zones come in ascending vnum, and hidden zone 35 is missing because this is the public export.
  EXPECT_EQ(order, (std::vector<int>{0, 30, 31, 32, 33, 34}));
  const json zones = doc["zones"];
  EXPECT_EQ(byVnum(zones, 30)["floors"], json::parse("[0,1]"));
  EXPECT_EQ(byVnum(zones, 33)["floors"], json::parse("[-1,0]"));
  EXPECT_EQ(byVnum(zones, 34)["floors"], json::parse("[-2,-1,0]"));
  EXPECT_EQ(byVnum(zones, 30)["info"]["town"], true);
  EXPECT_EQ(byVnum(zones, 0)["info"]["place"], "shelf");
  EXPECT_EQ(byVnum(zones, 34)["info"]["levels"], json::parse("[6,12]"));
  EXPECT_EQ(byVnum(zones, 34)["info"]["bosses"][0]["vnum"], 3450);

  // zones.json holds a short summary per zone; index 1 is zone 30 because zone 0 comes first.
  EXPECT_EQ(file(*public_, "zones.json")[1], (json{{"vnum", 30}, {"name", "Moorhaven"}, {"low", 3000}, {"high", 3099}}));
}

TEST_F(DemoExport, HiddenZonesAppearOnlyInThePrivateExport) {
  struct Probe {
    const char* file;
    int vnum;
    const char* key;  // field that holds the number; "" for room records
  };
  // Each probe names a record that must be in the private export and absent from the public one;
  // shops are found by keeper and places by room.
  const Probe hidden[] = {{"world.json", 3501, ""}, {"world.json", 3502, ""}, {"mobs.json", 3550, "vnum"},
                          {"items.json", 3560, "vnum"}, {"zones.json", 35, "vnum"}, {"shops.json", 3550, "keeper"},
                          {"places.json", 3501, "room"}};
  for (const Probe& p : hidden) {
    for (const bool priv : {false, true}) {
      const json doc = file(priv ? *private_ : *public_, p.file);
      const json& list = std::string(p.file) == "world.json" ? doc["rooms"] : doc;
      bool found = false;
      // An empty key selects the room-record form, which matches element 0 instead of a named
      // field.
      for (const json& entry : list) found = found || (*p.key ? entry[p.key] == p.vnum : entry[0] == p.vnum);
      EXPECT_EQ(found, priv) << p.file << " " << p.vnum << (priv ? " private" : " public");
    }
  }
  const json priv = file(*private_, "world.json");
  // In the private export, the first exit of the Downs is the one into hidden room 3501, which the
  // public record leaves out.
  EXPECT_EQ(roomRecord(priv, 3407)[8][0], json::parse(R"([0,3501,0,0,""])"));
  bool watchtower = false;
  for (const json& z : priv["zones"]) watchtower = watchtower || (z["vnum"] == 35 && z["info"]["place"] == "hidden");
  EXPECT_TRUE(watchtower);
}

TEST_F(DemoExport, BothExportsCarryOneRevisionThatFollowsTheData) {
  // The two exports share one revision although their texts differ; staying below 2^53 keeps the
  // revision exact when a reader stores JSON numbers as doubles.
  EXPECT_EQ(public_->built, private_->built);
  EXPECT_LT(public_->built, std::uint64_t{1} << 53);
  EXPECT_EQ(file(*public_, "meta.json"), (json{{"built", public_->built}}));
  EXPECT_EQ(file(*private_, "meta.json"), (json{{"built", public_->built}}));
  EXPECT_NE(public_->files.at("world.json"), private_->files.at("world.json"));

  // Loading the same files again gives the same texts and revision.
  const World again = World::load(testing::demoWorldDir());
  // A fresh load must give byte-identical texts and the same revision.
  const ExportFiles repeat = exportFiles(again, false);
  EXPECT_EQ(repeat.built, public_->built);
  EXPECT_EQ(repeat.files, public_->files);

  // A change only the private export shows still changes the revision.
  std::vector<std::pair<std::string, json>> zones;
  const json index = World::readFile(testing::demoWorldDir() / "world.json");
  for (const json& name : index["zones"]) {
    json doc = World::readFile(testing::demoWorldDir() / name.get<std::string>());
    // This renames a room in hidden zone 35: the public world.json text stays the same, yet the
    // revision must change, so built depends on all the data and not only on the public text.
    if (doc["zone"] == 35) doc["rooms"][1]["name"] = "Top of the Finished Tower";
    zones.emplace_back(name.get<std::string>(), doc);
  }
  // The documents are edited in memory, so the demo folder is never touched.
  const World edited = World::fromDocuments(index, zones, json::array());
  const ExportFiles changed = exportFiles(edited, false);
  EXPECT_NE(changed.built, public_->built);
  EXPECT_EQ(changed.files.at("world.json"), public_->files.at("world.json"));
}

TEST_F(DemoExport, TheCacheRendersAgainOnlyAfterAChange) {
  World w = World::load(testing::demoWorldDir());
  // Calls on an unchanged world return the same shared object, compared by pointer. markChanged
  // forces a new rendering even though its texts come out equal.
  const auto first = cachedExportFiles(w, false);
  EXPECT_EQ(cachedExportFiles(w, false).get(), first.get());
  EXPECT_EQ(first->files, public_->files);
  // The private rendering carries the same revision as the public one.
  EXPECT_EQ(cachedExportFiles(w, true)->built, first->built);
  w.markChanged();
  const auto second = cachedExportFiles(w, false);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(second->files, first->files);

  // New map information for a zone shows in the next rendering, with a new revision.
  json info = w.zone(31)->info;
  // Info equal to the current info must keep the cached rendering. Different info must replace it
  // with a new revision. An unknown zone number returns false.
  EXPECT_TRUE(w.setZoneInfo(31, info));
  EXPECT_EQ(cachedExportFiles(w, false).get(), second.get()) << "the same information changes nothing";
  info["artwork"] = "mountains";
  EXPECT_TRUE(w.setZoneInfo(31, info));
  EXPECT_FALSE(w.setZoneInfo(99, info));
  const auto third = cachedExportFiles(w, false);
  EXPECT_NE(third->built, second->built);
  const json zones = json::parse(third->files.at("world.json"))["zones"];
  EXPECT_EQ(byVnum(zones, 31)["info"]["artwork"], "mountains");
}

TEST_F(DemoExport, ItemsKnowWhereTheyLoadAndShopsWhatTheySell) {
  const json items = file(*public_, "items.json");
  // Each source pairs how the item appears with a vnum; an item with no known source gets an empty
  // array.
  const struct {
    int vnum;
    json sources;
  } cases[] = {
      {3060, json::parse(R"([{"how":"shop","vnum":3051}])")},
      {3064, json::parse(R"([{"how":"worn","vnum":3054}])")},
      {3065, json::parse(R"([{"how":"room","vnum":3010}])")},
      {3260, json::parse(R"([{"how":"death","vnum":3252}])")},
      {3463, json::parse(R"([{"how":"inside","vnum":3462}])")},
      {3262, json::array()},
  };
  for (const auto& c : cases) EXPECT_EQ(byVnum(items, c.vnum)["sources"], c.sources) << c.vnum;
  const json crown = byVnum(items, 3064);
  EXPECT_EQ(crown["zone"], 30);
  EXPECT_EQ(crown["applies"], json::parse(R"([{"stat":"CON","by":1},{"stat":"HITROLL","by":1}])"));
  EXPECT_EQ(crown["values"].size(), 5u);
  for (const char* key : {"keywords", "type", "wear", "flags", "flags2", "spells", "level", "weight", "cost", "rent"})
    EXPECT_TRUE(crown.contains(key)) << key;
  EXPECT_EQ(byVnum(items, 3262)["forged"], true);

  const json mobs = file(*public_, "mobs.json");
  EXPECT_EQ(byVnum(mobs, 3054)["rooms"], json::parse("[3012]"));
  EXPECT_EQ(byVnum(mobs, 3054)["level"], 5);
  EXPECT_TRUE(byVnum(mobs, 3450).contains("mythic_hint"));
  // The demo has one shop, and its keeper 3051 is the shop source of item 3060 above.
  EXPECT_EQ(file(*public_, "shops.json"), json::parse(R"([{"keeper":3051,"room":3004,"sells":[3060,3061,3062]}])"));
  std::set<std::string> kinds;
  for (const json& p : file(*public_, "places.json")) kinds.insert(p["kind"]);
  EXPECT_EQ(kinds, (std::set<std::string>{"reception", "shop", "healer", "board", "donation"}));
}

TEST(ExportFolder, TheEngineWritesThePublicExportAndExits) {
  testing::TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::function<World()> world;
  } cases[] = {
      {{"--world", testing::demoWorldDir().string()}, [] { return World::load(testing::demoWorldDir()); }},
      {{"--world", testing::demoWorldDir().string(), "--generate-world", "12x600"},
       [] { return generateWorld({12, 600}, World::readFile(testing::demoWorldDir() / "help.json")); }},
  };
  // Each case runs the binary and compares every file it wrote with an in-process rendering of the
  // same world; the folder is named after the last argument so the two cases do not collide.
  for (const auto& c : cases) {
    const auto out = dir.path() / ("export-" + c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--write-export", out.string()});
    ASSERT_EQ(runEngine(args), 0) << c.args.back();
    const ExportFiles expected = exportFiles(c.world(), false);
    for (const std::string& name : exportFileNames()) EXPECT_EQ(readText(out / name), expected.files.at(name)) << name;
  }
  // A size the parser rejects, here fewer than four rooms per zone, ends the run with status 2
  // before any folder is written.
  EXPECT_EQ(runEngine({"--generate-world", "12x6", "--write-export", (dir.path() / "bad").string()}), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad"));
}

}  // namespace
}  // namespace kestrel::engine::world
