/*
 * Tests AssetStore against small tables built by TestTable from path and content pairs. The tests
 * cover path resolution with fallbacks, request path normalisation, reading back stored bytes, and
 * refusing damaged entries or streams. They also check that validate names each problem, that the
 * embedded asset table is usable, and how the application context and its large-stack thread
 * behave.
 */
#include "common/asset_store.h"

#include <gtest/gtest.h>

#include "common/app_context.h"
#include "kestrel/assets/mime.h"
#include "test_table.h"

namespace kestrel::shell::app {
namespace {

using testing::TestTable;
using Files = std::vector<std::pair<std::string, std::string>>;

TestTable sampleTable() {
  // Includes a hashed asset name, a name with a space, binary bytes given with an explicit length,
  // and an empty file, so each kind of entry is stored.
  return TestTable({{"/index.html", "<!doctype html><title>entry</title>"},
                    {"/assets/index-CW_-jtq0.js", "console.log('main');"},
                    {"/assets/zone one.png", std::string("\x89PNG\r\n\x1a\n", 8)},
                    {"/guide.html", "<p>guide</p>"},
                    {"/docs/index.html", "<p>docs</p>"},
                    {"/storage-namespace.js", "/* storage */"},
                    {"/empty.txt", ""}});
}

struct ResolveCase {
  const char* request;
  const char* answeredBy;
};

TEST(AssetStore, ResolvesWithHtmlThenIndexThenEntryPageFallback) {
  TestTable table = sampleTable();
  const AssetStore store(table.entries(), table.blob());
  // Resolution order: the exact path, then the path plus ".html", then the directory's index.html
  // (with or without a trailing slash), and anything else falls back to "/index.html". That
  // includes missing assets and "/guide.html.html".
  const ResolveCase cases[] = {
      {"/index.html", "/index.html"},
      {"/assets/index-CW_-jtq0.js", "/assets/index-CW_-jtq0.js"},
      {"/storage-namespace.js", "/storage-namespace.js"},
      {"/guide", "/guide.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/", "/index.html"},
      {"/settings", "/index.html"},
      {"/pop/chat/deep", "/index.html"},
      {"/assets/missing-123.js", "/index.html"},
      {"/guide.html.html", "/index.html"},
  };
  for (const ResolveCase& c : cases) {
    const AssetEntry* entry = store.resolve(c.request);
    ASSERT_NE(entry, nullptr) << c.request;
    EXPECT_STREQ(entry->path, c.answeredBy) << c.request;
  }
}

TEST(AssetStore, ResolveFindsNothingWithoutAnEntryPage) {
  TestTable table(Files{{"/app.js", "x"}});
  const AssetStore store(table.entries(), table.blob());
  // With no "/index.html" there is no fallback, so an unknown path gives nullptr while exact hits
  // still resolve.
  EXPECT_EQ(store.resolve("/missing"), nullptr);
  ASSERT_NE(store.resolve("/app.js"), nullptr);
}

TEST(AssetStore, NormalisesRequestPaths) {
  // Percent escapes are decoded, query and fragment are dropped, an empty path becomes "/", and a
  // missing leading slash is added. Malformed escapes stay as written.
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/zone%20one.png", "/assets/zone one.png"},
      {"/index.html?reload=1", "/index.html"},
      {"/index.html#view", "/index.html"},
      {"", "/"},
      {"guide", "/guide"},
      {"/bad%zzescape%4", "/bad%zzescape%4"},
      {"/%41%62", "/Ab"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(normaliseRequestPath(raw), expected) << raw;
  TestTable table = sampleTable();
  const AssetStore store(table.entries(), table.blob());
  EXPECT_STREQ(store.resolve(normaliseRequestPath("/assets/zone%20one.png"))->path, "/assets/zone one.png");
}

TEST(AssetStore, ReadsBackTheOriginalBytes) {
  TestTable table = sampleTable();
  const AssetStore store(table.entries(), table.blob());
  ASSERT_EQ(store.validate(), std::nullopt);
  EXPECT_EQ(store.read(*store.find("/guide.html")), "<p>guide</p>");
  EXPECT_EQ(store.read(*store.find("/assets/zone one.png")), std::string("\x89PNG\r\n\x1a\n", 8));
  // An empty asset reads as an empty string, not as nullopt.
  EXPECT_EQ(store.read(*store.find("/empty.txt")), "");
}

TEST(AssetStore, RefusesCorruptStreams) {
  TestTable table = sampleTable();
  const AssetStore store(table.entries(), table.blob());
  const AssetEntry* entry = store.find("/guide.html");
  AssetEntry wrongSize = *entry;
  // One byte more than stored is enough for read to refuse the entry.
  wrongSize.size += 1;
  EXPECT_EQ(store.read(wrongSize), std::nullopt);
  AssetEntry outside = *entry;
  outside.offset = table.blob().size();
  EXPECT_EQ(store.read(outside), std::nullopt);
  // Flips every compressed byte of the entry with XOR 0x5a. The read is expected to fail, which
  // relies on the store reading the table's blob rather than a copy.
  for (std::uint64_t i = 0; i < entry->compressedSize; ++i) table.blob()[entry->offset + i] ^= 0x5a;
  EXPECT_EQ(store.read(*entry), std::nullopt);
}

TEST(AssetStore, ValidationNamesTheProblem) {
  struct Case {
    const char* name;
    void (*breakIt)(std::vector<AssetEntry>&, std::vector<std::uint8_t>&);
    const char* expectedPart;
  };
  // Sorted entries: 0 "/a.js", 1 "/b.png", 2 "/index.html".
  const Case cases[] = {
      {"unsorted", [](auto& e, auto&) { std::swap(e[0], e[1]); }, "not sorted"},
      {"outside", [](auto& e, auto& b) { e[1].offset = b.size(); }, "outside the asset blob"},
      {"relative", [](auto& e, auto&) { e[0].path = "a.js"; }, "does not begin with /"},
      {"no entry page", [](auto& e, auto&) { e.pop_back(); }, "no /index.html"},
  };
  for (const Case& c : cases) {
    TestTable table(Files{{"/a.js", "a"}, {"/b.png", "b"}, {"/index.html", "i"}});
    // Each case starts from a table that validates cleanly and breaks exactly one thing in a copy
    // of the entries or in the blob.
    ASSERT_EQ(AssetStore(table.entries(), table.blob()).validate(), std::nullopt);
    std::vector<AssetEntry> entries = table.entries();
    c.breakIt(entries, table.blob());
    const auto problem = AssetStore(entries, table.blob()).validate();
    ASSERT_TRUE(problem.has_value()) << c.name;
    EXPECT_NE(problem->find(c.expectedPart), std::string::npos) << c.name << ": " << *problem;
  }
}

TEST(AssetStore, EmbeddedTableIsUsable) {
  const AssetStore store(assets::embeddedEntries(), assets::embeddedBlob());
  ASSERT_EQ(store.validate(), std::nullopt);
  // Every embedded entry must decode to its declared size and carry the MIME type derived from its
  // path.
  for (const AssetEntry& entry : store.entries()) {
    const auto bytes = store.read(entry);
    ASSERT_TRUE(bytes.has_value()) << entry.path;
    EXPECT_EQ(bytes->size(), entry.size) << entry.path;
    EXPECT_EQ(std::string_view(entry.mime), assets::mimeTypeForPath(entry.path)) << entry.path;
  }
  const auto index = store.read(*store.find("/index.html"));
  // The entry page must contain the expected title.
  EXPECT_NE(index->find("<title>Kestrel Moor New Client</title>"), std::string::npos);
  EXPECT_NE(buildApplicationContext(assets::embeddedEntries(), assets::embeddedBlob()), nullptr);
}

TEST(ApplicationContext, RefusesATableWithoutEntryPage) {
  TestTable table(Files{{"/app.js", "x"}});
  EXPECT_THROW(buildApplicationContext(table.entries(), table.blob()), std::runtime_error);
}

TEST(ApplicationContext, BuildsOnALargeStackThread) {
  // Work that needs several MiB of stack runs there; the caller waits for it.
  std::size_t touched = 0;
  // Needs kContextStackSize to leave room for a 6 MiB local array (6u << 20 = 6291456 bytes).
  const bool ran = runOnThreadWithStack(kContextStackSize, [&touched] {
    volatile char big[6u << 20];
    // Writes one byte per 4096-byte step so every page of the array is touched. volatile keeps the
    // writes from being removed.
    for (std::size_t i = 0; i < sizeof big; i += 4096) big[i] = 1;
    touched = sizeof big;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(touched, 6u << 20);
  // An exception thrown on the worker thread reaches the caller of runOnThreadWithStack.
  EXPECT_THROW(runOnThreadWithStack(kContextStackSize, [] { throw std::runtime_error("boom"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace kestrel::shell::app
