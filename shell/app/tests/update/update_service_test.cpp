/*
 * Tests UpdateService end to end against a local HTTP server and a temporary per-user
 * installation. check fetches and reads the manifest. install downloads and verifies the package,
 * unpacks it, switches the current link and restarts. The fixture builds an installation of 0.2.62
 * whose current link points at its versions folder, and serves manifests and packages through
 * routes. It also replaces the restart with a recorder. install only works after a check has found
 * an update; in these tests every install attempt consumes that update, and every failure leaves
 * the installation untouched and nothing restarted.
 */
#include "update/update_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "update/installation.h"
#include "update_support.h"

namespace kestrel::shell::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::clientPackage;
using testing::Route;
using testing::TestHttpServer;
using testing::TestKey;

constexpr const char* kProgram = "kestrel-moor-new-client";

// Offers the version only for linux-x86_64. Empty notes drop the notes field altogether, which is
// how the absent-notes case is built.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& notes = "Better maps.") {
  json document{{"version", version},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
  if (!notes.empty()) document["notes"] = notes;
  return document.dump();
}

// A per-user installation of 0.2.62, an update server and a key pair; the
// restart only records what it would start.
class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern string becomes the new folder's path.
    std::string pattern = (fs::temp_directory_path() / "km-update-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "versions/0.2.62/bin");
    std::ofstream(root_ / "versions/0.2.62/bin" / kProgram) << "old";
    fs::permissions(root_ / "versions/0.2.62/bin" / kProgram, fs::perms(0755));
    // The link is relative, so read_symlink returns exactly versions/0.2.62, and later comparisons
    // use that text.
    fs::create_symlink("versions/0.2.62", root_ / "current");
    // The package is built once per test for 0.2.63, the version that every offer names.
    package_ = clientPackage("0.2.63");
  }
  void TearDown() override { fs::remove_all(root_); }

  UpdateSettings settings() {
    UpdateSettings settings;
    settings.endpoint = server_.url("/client-updates/update.json");
    settings.publicKey = key_.publicKeyText();
    settings.currentVersion = "0.2.62";
    settings.platform = Platform{"linux", "x86_64", ""};
    // The test server speaks plain HTTP, so plain HTTP has to be allowed.
    settings.plainHttp = PlainHttp::Allowed;
    // Both time limits are well below the 5000 ms delay of the slow routes, so those requests give
    // up while the server is still waiting.
    settings.manifestLimits.total = 1500ms;
    settings.packageLimits.total = 1500ms;
    // 1 << 20 is 1048576 bytes, the 1 MiB named in the too-big error. That case sends one byte
    // more.
    settings.packageLimits.maxBytes = 1 << 20;
    return settings;
  }

  std::unique_ptr<UpdateService> service(std::optional<fs::path> root) {
    // The restart is replaced by a recorder that reports success without starting anything.
    auto restart = [this](const fs::path& executable) -> Outcome<void> {
      restarted_.push_back(executable);
      return Outcome<void>::success();
    };
    // A root of nullopt makes the target a system-wide copy, which reports updates but cannot
    // install them.
    return std::make_unique<UpdateService>(settings(), userInstallTarget(std::move(root), kProgram, restart));
  }
  std::unique_ptr<UpdateService> service() { return service(root_); }

  // Each offer points at /package.tar.gz. The package route is set separately, so a test can serve
  // a different body there.
  void offer(const std::string& signature, const std::string& notes = "Better maps.") {
    server_.route("/client-updates/update.json",
                  {200, manifest("0.2.63", server_.url("/package.tar.gz"), signature, notes)});
  }

  // This is the state expected after any refused update: the link is unchanged, no new version
  // folder exists, and nothing was restarted.
  void expectUntouched() {
    EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/0.2.62");
    EXPECT_FALSE(fs::exists(root_ / "versions/0.2.63"));
    EXPECT_TRUE(restarted_.empty());
  }

  fs::path root_;
  TestHttpServer server_;
  TestKey key_;
  std::string package_;
  std::vector<fs::path> restarted_;
};

TEST_F(UpdateServiceTest, ChecksThenInstallsTheSignedPackageAndRestartsInIt) {
  offer(key_.sign(package_));
  server_.route("/package.tar.gz", {200, package_});
  auto updates = service();

  auto checked = updates->check();
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked.value(),
            (json{{"version", "0.2.63"}, {"current", "0.2.62"}, {"notes", "Better maps."}, {"installable", true}}));

  auto installed = updates->install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/0.2.63");
  // The restart path goes through the current link rather than through versions/0.2.63.
  EXPECT_EQ(restarted_, std::vector<fs::path>{root_ / "current/bin" / kProgram});
  // The update was taken: another install needs another check.
  EXPECT_EQ(updates->install().error(), "no update is waiting");
}

TEST_F(UpdateServiceTest, ReportsNoUpdateForTheSameVersionOrNoContent) {
  auto updates = service();
  server_.route("/client-updates/update.json", {200, manifest("0.2.62", server_.url("/p"), "s")});
  auto same = updates->check();
  ASSERT_TRUE(same.ok()) << same.error();
  // A manifest naming the current version reads as no update, which check returns as JSON null.
  EXPECT_TRUE(same.value().is_null());
  EXPECT_EQ(updates->install().error(), "no update is waiting");

  // A 204 answer has neither a body nor a Content-Length, and check reports it as no update.
  server_.route("/client-updates/update.json", {204, ""});
  auto noContent = updates->check();
  ASSERT_TRUE(noContent.ok()) << noContent.error();
  EXPECT_TRUE(noContent.value().is_null());

  offer("s", "");
  auto withoutNotes = updates->check();
  ASSERT_TRUE(withoutNotes.ok());
  // Missing notes come out as an empty string in the check result.
  EXPECT_EQ(withoutNotes.value()["notes"], "");
  // A later check that finds nothing empties the pending update.
  server_.route("/client-updates/update.json", {204, ""});
  ASSERT_TRUE(updates->check().ok());
  EXPECT_EQ(updates->install().error(), "no update is waiting");
}

TEST_F(UpdateServiceTest, ACheckThatFailsSaysWhyAndLeavesNoUpdateWaiting) {
  struct Case {
    const char* name;
    Route manifest;
    std::string error;
  };
  // Routes are positional: status, body, location, delay, then the byte count after which the body
  // is cut. The slow case waits 5000 ms against the 1500 ms limit. The cut-off case sends 10 body
  // bytes while Content-Length announces the whole manifest.
  const Case cases[] = {
      {"malformed", {200, "{\"version\":"}, "the update manifest is not valid: it is not JSON"},
      {"server error", {500, "oops"}, "the update server answered with status 500"},
      {"missing", {404, ""}, "the update server answered with status 404"},
      {"slow", {200, manifest("0.2.63", "u", "s"), "", 5000ms},
       "could not check for updates: the download server did not answer in time"},
      {"cut off", {200, manifest("0.2.63", "u", "s"), "", 0ms, 10}, "could not check for updates: the download was cut off"},
  };
  auto updates = service();
  for (const auto& c : cases) {
    // Each round first makes an update wait, so the failing check that follows is shown to clear
    // it.
    offer(key_.sign(package_));
    server_.route("/package.tar.gz", {200, package_});
    ASSERT_TRUE(updates->check().ok());  // an update was waiting
    server_.route("/client-updates/update.json", c.manifest);
    auto checked = updates->check();
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_EQ(checked.error(), c.error) << c.name;
    EXPECT_EQ(updates->install().error(), "no update is waiting") << c.name;
  }
  expectUntouched();
}

TEST_F(UpdateServiceTest, NeverInstallsAPackageThatFailsItsDownloadOrSignature) {
  TestKey otherKey;
  std::string tampered = package_;
  // Flips one bit in the middle of the gzip data after signing, so the signature no longer matches
  // the bytes served.
  tampered[tampered.size() / 2] ^= 1;
  struct Case {
    const char* name;
    std::string signature;
    Route package;
    std::string error;
  };
  // Download failures, signature failures and a correctly signed package without the expected
  // program all share the could-not-be-installed message. The inner reason appears in parentheses.
  const Case cases[] = {
      {"other key", otherKey.sign(package_), {200, package_},
       "the update could not be installed (the signature was made with another key)"},
      {"tampered", key_.sign(package_), {200, tampered},
       "the update could not be installed (the signature does not match the download)"},
      {"bad signature text", "not a signature", {200, package_},
       "the update could not be installed (the signature is malformed)"},
      {"truncated", key_.sign(package_), {200, package_, "", 0ms, 100},
       "the update could not be installed (the download was cut off)"},
      {"slow", key_.sign(package_), {200, package_, "", 5000ms},
       "the update could not be installed (the download server did not answer in time)"},
      {"too big", key_.sign(package_), {200, std::string((1 << 20) + 1, 'x')},
       "the update could not be installed (the download is larger than 1 MiB)"},
      {"missing", key_.sign(package_), {404, ""},
       "the update could not be installed (the download server answered with status 404)"},
      {"signed, but no program", key_.sign(testing::tarGz({{"readme", "x"}})), {200, testing::tarGz({{"readme", "x"}})},
       "the update could not be installed (the package holds no program bin/kestrel-moor-new-client)"},
  };
  auto updates = service();
  for (const auto& c : cases) {
    offer(c.signature);
    server_.route("/package.tar.gz", c.package);
    ASSERT_TRUE(updates->check().ok()) << c.name;
    auto installed = updates->install();
    ASSERT_FALSE(installed.ok()) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    // A failed install also discards the pending update.
    EXPECT_EQ(updates->install().error(), "no update is waiting") << c.name;
    // SCOPED_TRACE adds the case name to any failure that expectUntouched reports.
    SCOPED_TRACE(c.name);
    expectUntouched();
  }
}

TEST_F(UpdateServiceTest, ASystemWideCopyOnlyReportsTheNewerVersion) {
  offer(key_.sign(package_));
  server_.route("/package.tar.gz", {200, package_});
  auto updates = service(std::nullopt);
  auto checked = updates->check();
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked.value()["version"], "0.2.63");
  EXPECT_EQ(checked.value()["installable"], false);
  auto installed = updates->install();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(),
            "the update could not be installed (this copy of the client is installed for the whole computer or run "
            "from a build; install version 0.2.63 with the system's package manager)");
  // The refusal happens before any download, so the package route was never requested.
  EXPECT_EQ(server_.requests("/package.tar.gz"), 0);
  expectUntouched();
}

TEST_F(UpdateServiceTest, RefusesToCheckWithoutABuiltInKey) {
  UpdateSettings noKey = settings();
  noKey.publicKey = "";
  UpdateService updates(noKey, userInstallTarget(root_, kProgram, [](const fs::path&) { return Outcome<void>(); }));
  EXPECT_EQ(updates.check().error(), "no update key is built into this program");
  // The missing key stops check before any request reaches the server.
  EXPECT_EQ(server_.requests("/client-updates/update.json"), 0);
}

TEST_F(UpdateServiceTest, TheCommandsAnswerFromAWorkerThread) {
  offer(key_.sign(package_));
  // The service is held in a shared_ptr so it can be handed to registerUpdateCommands.
  auto updates = std::shared_ptr<UpdateService>(service());
  app::CommandTable table;
  registerUpdateCommands(table, updates);
  std::promise<app::CommandResult> answer;
  // The callback fulfils the promise, and get() blocks until the callback runs. This holds
  // whichever thread delivers the answer.
  table.invoke({"pop-chat"}, "update_check", json(), [&](app::CommandResult result) { answer.set_value(result); });
  auto result = answer.get_future().get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value()["version"], "0.2.63");
}

}  // namespace
}  // namespace kestrel::shell::update
