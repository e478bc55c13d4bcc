#include "update/installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "update_support.h"

namespace kestrel::shell::update {
namespace {

namespace fs = std::filesystem;
using testing::clientPackage;
using testing::tarGz;

constexpr const char* kProgram = "kestrel-moor-new-client";

// A per-user installation of version 0.2.62 in a temporary root.
class UpdateInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "km-install-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "versions/0.2.62/bin");
    std::ofstream(root_ / "versions/0.2.62/bin" / kProgram) << "#!/bin/sh\necho 0.2.62\n";
    fs::permissions(root_ / "versions/0.2.62/bin" / kProgram, fs::perms(0755));
    fs::create_symlink("versions/0.2.62", root_ / "current");
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The old installation is exactly as it was and nothing was left behind.
  void expectUntouched() {
    EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/0.2.62");
    EXPECT_EQ(read(root_ / "current/bin" / kProgram), "#!/bin/sh\necho 0.2.62\n");
    std::vector<std::string> versions;
    for (const auto& entry : fs::directory_iterator(root_ / "versions")) versions.push_back(entry.path().filename());
    EXPECT_EQ(versions, std::vector<std::string>{"0.2.62"});
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "current.new")));
  }

  fs::path root_;
};

TEST_F(UpdateInstallation, SwitchesCurrentToTheNewVersionInOneStep) {
  UserInstallation installation(root_, kProgram);
  std::vector<std::string> seenAtSteps;
  auto installed = installation.install("0.2.63", clientPackage("0.2.63"), [&](InstallStep step) {
    // Until the switch the old version is the one that runs.
    seenAtSteps.push_back(std::to_string(static_cast<int>(step)) + ":" + read(root_ / "current/bin" / kProgram));
  });
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed.value(), root_ / "current/bin" / kProgram);
  EXPECT_EQ(seenAtSteps, (std::vector<std::string>{"0:#!/bin/sh\necho 0.2.62\n", "1:#!/bin/sh\necho 0.2.62\n",
                                                   "2:#!/bin/sh\necho 0.2.63\n"}));
  EXPECT_TRUE(fs::is_symlink(root_ / "current"));
  EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/0.2.63");
  EXPECT_EQ(installation.currentVersion(), "0.2.63");
  EXPECT_EQ(read(root_ / "current/share/doc/VERSION"), "0.2.63\n");
  EXPECT_TRUE(fs::exists(root_ / "versions/0.2.62/bin" / kProgram));  // the old one stays until next time
  for (const auto& entry : fs::directory_iterator(root_ / "versions")) {
    EXPECT_NE(entry.path().filename().string().rfind(".incoming-", 0), 0u) << entry.path();
  }
  // A program at the top of the archive, without a folder around it.
  auto flat = installation.install(
      "0.3.0", tarGz({{"bin/", "", '5', 0755}, {std::string("bin/") + kProgram, "#!/bin/sh\n", '0', 0755}}));
  ASSERT_TRUE(flat.ok()) << flat.error();
  EXPECT_EQ(installation.currentVersion(), "0.3.0");
  // The version that ran before stays; older ones go.
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(root_ / "versions")) kept.push_back(entry.path().filename());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"0.2.63", "0.3.0"}));
}

TEST_F(UpdateInstallation, LeavesTheRunningInstallationUntouchedOnEveryFailure) {
  std::string truncated = clientPackage("0.2.63");
  truncated.resize(truncated.size() / 2);
  struct Case {
    const char* name;
    std::string version;
    std::string package;
    std::string error;
  };
  const Case cases[] = {
      {"truncated", "0.2.63", truncated, "the package is damaged (it ends too early)"},
      {"garbage", "0.2.63", "garbage", "the package is damaged (it is not a gzip file)"},
      {"no program", "0.2.63", tarGz({{"readme.txt", "hello"}}), "the package holds no program bin/kestrel-moor-new-client"},
      {"program not executable", "0.2.63", tarGz({{std::string("bin/") + kProgram, "x", '0', 0644}}),
       "the package holds no program bin/kestrel-moor-new-client"},
      {"escaping path", "0.2.63", tarGz({{"../../outside", "x"}}),
       "the package is damaged (it names a file outside its folder: \"../../outside\")"},
      {"version as a path", "../../etc", clientPackage("0.2.63"), "\"../../etc\" is not a version number"},
      {"the running version", "0.2.62", clientPackage("0.2.62"), "version 0.2.62 is already installed"},
  };
  UserInstallation installation(root_, kProgram);
  for (const auto& c : cases) {
    auto installed = installation.install(c.version, c.package);
    ASSERT_FALSE(installed.ok()) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    SCOPED_TRACE(c.name);
    expectUntouched();
  }
}

TEST_F(UpdateInstallation, FindsTheRootOnlyForAPerUserCopy) {
  const fs::path program = root_ / "versions/0.2.62/bin" / kProgram;
  EXPECT_EQ(userInstallationRoot(program, kProgram), root_);
  EXPECT_EQ(userInstallationRoot("/usr/bin/kestrel-moor-new-client", kProgram), std::nullopt);
  EXPECT_EQ(userInstallationRoot(root_ / "versions/0.2.62/bin/other", kProgram), std::nullopt);
  fs::remove(root_ / "current");
  EXPECT_EQ(userInstallationRoot(program, kProgram), std::nullopt);  // no "current" link: not an installation
}

}  // namespace
}  // namespace kestrel::shell::update

namespace kestrel::shell::update {
namespace {

// The archive tools/package.sh builds (cpack -G TGZ) installs as an update.
// Runs when KM_CLIENT_PACKAGE names that archive; tools/package.sh sets it.
TEST_F(UpdateInstallation, InstallsTheArchiveThePackagingBuilds) {
  const char* archive = std::getenv("KM_CLIENT_PACKAGE");
  if (archive == nullptr || *archive == '\0') GTEST_SKIP() << "KM_CLIENT_PACKAGE names no archive";
  const std::string package = read(archive);
  ASSERT_FALSE(package.empty()) << archive;
  auto installed = UserInstallation(root_, kProgram).install("9.9.9", package);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/9.9.9");
  EXPECT_NE(fs::status(root_ / "current/bin" / kProgram).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_TRUE(fs::exists(root_ / "current/share/kestrel-moor-new-client/install-for-user.sh"));
}

}  // namespace
}  // namespace kestrel::shell::update
