/*
 * Tests LibraryLoader against FakeExport, a fake port that serves file texts from a map, records
 * every name asked for, can hold replies until the test releases them, and keeps a one-entry
 * cache. A full load asks for meta.json, the five data files, then meta.json again. A load that is
 * not fresh and whose saved copy matches the revision asks only for meta.json. The tests also
 * cover the offline fallback, the failure texts, a missing places file, loads that skip the cache,
 * and whether replies after cancel or destruction reach the callback.
 */
#include "kestrel/world/library_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrel::world {
namespace {

// An export server whose answers the test releases, plus the cache.
struct FakeExport : LibraryFetchPort {
  // A name missing from this map makes its fetch fail with the export-read error text.
  std::map<std::string, std::string> files;  // absent: the fetch fails
  std::vector<std::string> asked;
  // Filled only while answerAtOnce is false; release() runs and empties it.
  std::vector<std::function<void()>> held;  // replies not given yet
  bool answerAtOnce = true;
  std::optional<Json> cache;
  int cacheWrites = 0;
  // Called before meta.json's second reply: the world may change meanwhile.
  std::function<void()> beforeSecondMeta;
  int metaReads = 0;

  void fetch(const std::string& name, FetchDone done) override {
    asked.push_back(name);
    // The second meta.json read is the revision check after the five files. The hook fires just
    // before it is answered, so a test can change the revision between the two reads.
    if (name == "meta.json" && ++metaReads == 2 && beforeSecondMeta) beforeSecondMeta();
    auto it = files.find(name);
    auto reply = it == files.end()
                     ? std::function<void()>([done] { done(false, "", "The export file could not be read."); })
                     : std::function<void()>([done, text = it->second] { done(true, text, ""); });
    // With answerAtOnce set, done runs inside fetch itself, so a whole load completes within
    // start().
    if (answerAtOnce) reply();
    else held.push_back(reply);
  }
  void cacheGet(std::function<void(std::optional<Json>)> done) override { done(cache); }
  void cachePut(const Json& entry) override {
    cache = entry;
    ++cacheWrites;
  }
  void release() {
    // The list is moved out before the replies run, so fetches they trigger land in a fresh held
    // list. After the first release, the five file requests wait there rather than being answered
    // in the same pass.
    auto replies = std::move(held);
    held.clear();
    for (auto& reply : replies) reply();
  }
};

// calls counts callback invocations, so a test can check that the loader finished exactly once.
struct Outcome {
  std::optional<Result<LibraryLoad>> result;
  int calls = 0;
};

FakeExport exportWith(int built) {
  FakeExport e;
  e.files = {{"meta.json", "{\"built\": " + std::to_string(built) + "}"},
             {"items.json", R"([{"vnum": 1, "name": "a rock", "sources": [{"how": "room", "vnum": 5}]}])"},
             {"mobs.json", "[]"},
             {"zones.json", R"([{"vnum": 0, "name": "Start", "low": 0, "high": 99}])"},
             {"shops.json", "[]"},
             {"places.json", R"([{"room": 3, "kind": "bank", "label": "Bank"}])"}};
  return e;
}

// The loader is destroyed on return. This helper therefore only works when the port answers at
// once, since otherwise outcome would still be empty.
Outcome load(FakeExport& port, bool fresh = false, bool usesCache = true) {
  Outcome outcome;
  LibraryLoader loader(port, fresh, usesCache, [&](Result<LibraryLoad> r) {
    outcome.result = std::move(r);
    ++outcome.calls;
  });
  loader.start();
  return outcome;
}

TEST(LibraryLoader, LoadsEveryFileSavesAndUsesTheSavedCopyWhileCurrent) {
  FakeExport port = exportWith(42);
  Outcome first = load(port);
  ASSERT_TRUE(first.result && first.result->ok) << first.result->error;
  EXPECT_EQ(first.result->value.provenance, LibraryProvenance::Connected);
  EXPECT_EQ(first.result->value.snapshot->built, 42);
  EXPECT_EQ(first.result->value.snapshot->places.size(), 1u);
  EXPECT_EQ(port.cacheWrites, 1);
  // Seven requests: one meta.json, the five data files, and a second meta.json.
  EXPECT_EQ(port.asked.size(), 7u);  // meta, five files, meta again

  port.asked.clear();
  Outcome second = load(port);
  ASSERT_TRUE(second.result && second.result->ok);
  EXPECT_EQ(second.result->value.provenance, LibraryProvenance::Connected);
  // The cached copy for built 42 is current, so only the revision is fetched.
  EXPECT_EQ(port.asked, std::vector<std::string>{"meta.json"});
  EXPECT_EQ(second.result->value.snapshot->itemZones.at(1), std::set<int>{0});

  // A fresh load reads everything again.
  port.asked.clear();
  Outcome fresh = load(port, true);
  ASSERT_TRUE(fresh.result->ok);
  EXPECT_EQ(port.asked.size(), 7u);
}

TEST(LibraryLoader, UsesTheSavedCopyOfflineWhenTheRevisionCannotBeRead) {
  FakeExport port = exportWith(42);
  ASSERT_TRUE(load(port).result->ok);
  port.files.erase("meta.json");
  Outcome offline = load(port);
  ASSERT_TRUE(offline.result->ok);
  EXPECT_EQ(offline.result->value.provenance, LibraryProvenance::OfflineCache);
  EXPECT_EQ(offline.result->value.warning, "The export file could not be read.");
  // Not when fresh, and not without a saved copy.
  Outcome fresh = load(port, true);
  EXPECT_FALSE(fresh.result->ok);
  EXPECT_EQ(fresh.result->error, "The export file could not be read.");
}

TEST(LibraryLoader, FailureTexts) {
  struct Case {
    std::string name;
    std::function<void(FakeExport&)> change;
    std::string error;
  };
  // Each case starts from a good export with built 42, changes one thing, and expects a failed
  // load that writes nothing to the cache.
  const Case cases[] = {
      {"negative revision", [](FakeExport& e) { e.files["meta.json"] = R"({"built": -1})"; },
       "The Library revision is invalid."},
      {"fractional revision", [](FakeExport& e) { e.files["meta.json"] = R"({"built": 1.5})"; },
       "The Library revision is invalid."},
      {"not json", [](FakeExport& e) { e.files["meta.json"] = "nope"; }, "The Library revision is invalid."},
      {"items not a list", [](FakeExport& e) { e.files["items.json"] = "{}"; }, "The Library export is incomplete."},
      {"shops unreadable", [](FakeExport& e) { e.files["shops.json"] = "[1,"; }, "The Library export is incomplete."},
      {"changed meanwhile",
       [](FakeExport& e) { e.beforeSecondMeta = [&e] { e.files["meta.json"] = R"({"built": 43})"; }; },
       "The world changed while loading the Library. Refresh again."},
  };
  for (const Case& c : cases) {
    FakeExport port = exportWith(42);
    c.change(port);
    Outcome outcome = load(port);
    ASSERT_TRUE(outcome.result) << c.name;
    EXPECT_FALSE(outcome.result->ok) << c.name;
    EXPECT_EQ(outcome.result->error, c.error) << c.name;
    EXPECT_EQ(port.cacheWrites, 0) << c.name;
  }
}

TEST(LibraryLoader, MissingPlacesStillLoads) {
  FakeExport port = exportWith(3);
  port.files.erase("places.json");
  Outcome outcome = load(port);
  ASSERT_TRUE(outcome.result->ok) << outcome.result->error;
  EXPECT_TRUE(outcome.result->value.snapshot->places.empty());
}

TEST(LibraryLoader, PrivateExportsAreNeverCached) {
  FakeExport port = exportWith(3);
  // The cached entry matches built 3, yet it must be ignored when usesCache is false, as the
  // single item from items.json shows.
  port.cache = Json{{"built", 3}, {"items", Json::array()}, {"mobs", Json::array()}, {"zones", Json::array()},
                    {"shops", Json::array()}, {"places", Json::array()}};
  Outcome outcome = load(port, false, false);
  ASSERT_TRUE(outcome.result->ok);
  EXPECT_EQ(outcome.result->value.snapshot->items.size(), 1u);  // read from the files
  EXPECT_EQ(port.cacheWrites, 0);
}

TEST(LibraryLoader, CancelFinishesOnceAndLateRepliesAreIgnored) {
  FakeExport port = exportWith(3);
  port.answerAtOnce = false;
  Outcome outcome;
  LibraryLoader loader(port, false, true, [&](Result<LibraryLoad> r) {
    outcome.result = std::move(r);
    ++outcome.calls;
  });
  loader.start();
  // The first release answers meta.json, which prompts the five file fetches that are now held.
  port.release();  // meta answered; the five files are asked for
  EXPECT_EQ(port.held.size(), 5u);
  loader.cancel();
  // Two more releases deliver the held replies after cancel; the callback count must stay at one.
  port.release();
  port.release();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.result->error, "Library request canceled.");
  EXPECT_EQ(port.cacheWrites, 0);
}

TEST(LibraryLoader, DestroyingTheLoaderDropsItsReplies) {
  FakeExport port = exportWith(3);
  port.answerAtOnce = false;
  int calls = 0;
  {
    LibraryLoader loader(port, false, true, [&](Result<LibraryLoad>) { ++calls; });
    loader.start();
  }
  // The replies outlive the loader; releasing them must not call its callback.
  port.release();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kestrel::world
