// The builders' record store: revisions and history, all-or-nothing batches,
// atomic saving, reloading and refusing a damaged file.
#include "builder/record_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace kestrel::engine::builder {
namespace {

using nlohmann::json;
using testing::TempDir;

// One quiet log, built with false, is passed to every store in these tests.
const Log kQuiet(false);

// Builds one change: the record key is the pair {kind, vnum}, then the field name and its new
// value. A null value removes the field, as the first test shows when "dark" disappears.
Operation set(std::string kind, int vnum, std::string field, json value) {
  return Operation{{std::move(kind), vnum}, std::move(field), std::move(value)};
}

// Reads the file in binary so the comparison at the stale-batch test is byte for byte. If the file
// cannot be opened, the stream is already failed and the result is an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BuilderRecords, EachChangeAddsARevisionAndKeepsTheEarlierOnesWithAuthorAndTime) {
  TempDir dir;
  RecordStore store(dir.path(), kQuiet);
  // The lambda captures clock by reference, so each assignment below changes the time stamped on
  // the next revision. That is why history[0].time is 1000 and not a later value.
  std::int64_t clock = 1000;
  store.setClock([&clock] { return clock; });
  const RecordKey room{"room", 3001};

  ASSERT_TRUE(store.applyBatch({set("room", 3001, "name", "Square")}, {}, "Ada").ok);
  clock = 2000;
  ASSERT_TRUE(store.applyBatch({set("room", 3001, "name", "Market"), set("room", 3001, "dark", true)}, {}, "Bo").ok);
  clock = 3000;
  // A null value deletes the field, so the data ends as {"name": "Market"} while revision 2 in the
  // history still holds "dark".
  ASSERT_TRUE(store.applyBatch({set("room", 3001, "dark", nullptr)}, {}, "Cy").ok);

  const Record* r = store.find(room);
  ASSERT_NE(r, nullptr);
  // Three accepted batches give revision 3, because the second batch changes two fields but counts
  // once.
  EXPECT_EQ(r->revision, 3) << "two fields changed in one batch make one revision";
  EXPECT_EQ(r->data, (json{{"name", "Market"}}));
  EXPECT_EQ(r->author, "Cy");
  // The history holds only the earlier revisions: three revisions leave two entries, and the
  // current one lives on the record itself.
  ASSERT_EQ(r->history.size(), 2u);
  EXPECT_EQ(r->history[0].revision, 1);
  EXPECT_EQ(r->history[0].data, (json{{"name", "Square"}}));
  EXPECT_EQ(r->history[0].author, "Ada");
  EXPECT_EQ(r->history[0].time, 1000);
  EXPECT_EQ(r->history[1].data, (json{{"name", "Market"}, {"dark", true}}));

  // The value is already "Market", so the batch succeeds but changes nothing.
  const BatchResult same = store.applyBatch({set("room", 3001, "name", "Market")}, {}, "Dee");
  EXPECT_TRUE(same.ok);
  EXPECT_EQ(store.find(room)->revision, 3) << "setting the value it has is no new revision";
}

TEST(BuilderRecords, AStaleExpectedRevisionRefusesTheWholeBatchNamingTheRecord) {
  TempDir dir;
  RecordStore store(dir.path(), kQuiet);
  ASSERT_TRUE(store.applyBatch({set("mob", 3150, "level", 3), set("obj", 3160, "cost", 10)}, {}, "Ada").ok);
  // The obj record stays at revision 1, so in the cases below the expectation {obj, 1} is current
  // and only the named record is out of date.
  ASSERT_TRUE(store.applyBatch({set("mob", 3150, "level", 4)}, {}, "Bo").ok);  // mob now at revision 2

  struct Case {
    const char* what;
    std::vector<Expectation> expected;
    bool ok;
    std::string named;
  };
  // An expected revision of 0 means the record must not exist yet. So the second case fails on obj
  // #3160, which exists at revision 1, and the third fails on room #1, which was never created.
  // Each message must name the first record that does not match.
  const Case cases[] = {
      {"stale mob", {{{"mob", 3150}, 1}, {{"obj", 3160}, 1}}, false, "mob #3150"},
      {"new record that exists", {{{"mob", 3150}, 2}, {{"obj", 3160}, 0}}, false, "obj #3160"},
      {"record expected that does not exist", {{{"room", 1}, 1}}, false, "room #1"},
  };
  // The file is captured once, and each refused batch is checked against it to prove that a
  // refusal writes nothing to disk.
  const std::string before = readFile(store.path());
  for (const Case& c : cases) {
    const BatchResult r = store.applyBatch({set("mob", 3150, "level", 9), set("obj", 3160, "cost", 99)}, c.expected, "Cy");
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_NE(r.message.find(c.named), std::string::npos) << c.what << ": " << r.message;
    EXPECT_EQ(store.find({"mob", 3150})->data["level"], 4) << c.what;
    EXPECT_EQ(store.find({"obj", 3160})->data["cost"], 10) << c.what;
    EXPECT_EQ(readFile(store.path()), before) << c.what << ": nothing is written";
  }
  // Room 7 does not exist, so expecting revision 0 for it passes. The mob expectation of 2 is
  // current, so both changes commit together and room 7 starts at revision 1.
  const BatchResult fresh =
      store.applyBatch({set("mob", 3150, "level", 9), set("room", 7, "name", "New")},
                       {{{"mob", 3150}, 2}, {{"room", 7}, 0}}, "Cy");
  ASSERT_TRUE(fresh.ok) << fresh.message;
  EXPECT_EQ(fresh.committed.size(), 2u);
  EXPECT_EQ(store.find({"room", 7})->revision, 1);
}

TEST(BuilderRecords, AnInvalidOperationRefusesTheBatch) {
  TempDir dir;
  RecordStore store(dir.path(), kQuiet);
  // put stores the JSON array as the whole record, so the case below that sets a field on "list"
  // must be refused.
  ASSERT_TRUE(store.put({"list", 1}, json::array({1, 2}), std::nullopt, "Ada").ok);
  // The cases are a change list whose second change has an upper-case kind (the message counts
  // changes from 1, so it says "Change 2"), an empty field name, a field set on an array record,
  // and an empty batch.
  const struct {
    std::vector<Operation> ops;
    std::string says;
  } cases[] = {
      {{set("room", 1, "name", "A"), set("Room", 2, "name", "B")}, "Change 2"},
      {{set("room", 1, "", "A")}, "field"},
      {{set("list", 1, "x", 1)}, "list #1 cannot take fields"},
      {{}, "nothing"},
  };
  for (const auto& c : cases) {
    const BatchResult r = store.applyBatch(c.ops, {}, "Bo");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
  // Room 1 does not exist afterwards, so the valid first change in the first case was not applied
  // on its own.
  EXPECT_EQ(store.find({"room", 1}), nullptr);
}

TEST(BuilderRecords, SavedRecordsComeBackAfterAReloadWithTheirHistory) {
  TempDir dir;
  {
    RecordStore store(dir.path(), kQuiet);
    ASSERT_TRUE(store.applyBatch({set("zone", 31, "name", "Road")}, {}, "Ada").ok);
    ASSERT_TRUE(store.applyBatch({set("zone", 31, "name", "Moor Road")}, {}, "Bo").ok);
  }
  // Each save writes the temporary file and renames it over the record file, so no temporary file
  // is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "builder-records.json.tmp")) << "the temporary file is renamed";
  RecordStore again(dir.path(), kQuiet);
  const Record* r = again.find({"zone", 31});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->revision, 2);
  EXPECT_EQ(r->data["name"], "Moor Road");
  ASSERT_EQ(r->history.size(), 1u);
  EXPECT_EQ(r->history[0].author, "Ada");
}

// Each text must be refused when loaded: truncated JSON, a top-level array, a record without a
// vnum, and a record at revision 0.
TEST(BuilderRecords, ADamagedFileIsKeptAsideAndNeverOverwritten) {
  const std::string damaged[] = {"{\"records\": [", "[1, 2]", "{\"records\": [{\"kind\": \"room\"}]}",
                                 "{\"records\": [{\"kind\": \"room\", \"vnum\": 1, \"revision\": 0, \"data\": {}}]}"};
  for (const std::string& text : damaged) {
    TempDir dir;
    const auto path = dir.path() / RecordStore::kFileName;
    // The unnamed stream writes and closes at the end of this statement, before the store opens
    // the file.
    std::ofstream(path) << text;
    RecordStore store(dir.path(), kQuiet);
    EXPECT_TRUE(store.records().empty()) << text;
    // The first accepted batch writes a new file; the damaged text must then survive under a name
    // that begins "builder-records.json.damaged-".
    ASSERT_TRUE(store.applyBatch({set("room", 1, "name", "A")}, {}, "Ada").ok) << text;
    bool kept = false;
    // rfind with position 0 only matches at the start of the name, so this is a prefix test.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind("builder-records.json.damaged-", 0) == 0)
        kept = readFile(entry.path()) == text;
    EXPECT_TRUE(kept) << "the damaged file survives beside the new one: " << text;
  }
}

TEST(BuilderRecords, RevertStoresAnEarlierRevisionAsANewOneAndChecksTheExpectedRevision) {
  TempDir dir;
  RecordStore store(dir.path(), kQuiet);
  const RecordKey key{"help", 5};
  // The third argument of put is the expected revision: 0 for a new record, then 1 for the update,
  // which leaves the record at revision 2.
  ASSERT_TRUE(store.put(key, {{"text", "one"}}, 0, "Ada").ok);
  ASSERT_TRUE(store.put(key, {{"text", "two"}}, 1, "Bo").ok);
  // The record is now at revision 2, so an expectation of 1 is stale.
  EXPECT_FALSE(store.put(key, {{"text", "late"}}, 1, "Cy").ok) << "a stale put";

  // The arguments of revert are the key, the revision to restore and the revision the caller
  // expects is current.
  EXPECT_FALSE(store.revert(key, 1, 1, "Cy").ok) << "stale expected revision";
  EXPECT_FALSE(store.revert(key, 7, 2, "Cy").ok) << "no such revision";
  // Reverting to revision 1 while the record is at revision 2 writes revision 3 with the data of
  // revision 1, so the history keeps growing and nothing is erased.
  const BatchResult r = store.revert(key, 1, 2, "Cy");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Restored help #5 to revision 1.");
  EXPECT_EQ(store.find(key)->revision, 3);
  EXPECT_EQ(store.find(key)->data["text"], "one");
}


}  // namespace
}  // namespace kestrel::engine::builder
