#include "update/archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "update_support.h"

namespace kestrel::shell::update {
namespace {

namespace fs = std::filesystem;
using testing::gzip;
using testing::tar;
using testing::tarGz;

class UpdateArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "km-archive-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    destination_ = root_ / "out";
    fs::create_directory(destination_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
  fs::path destination_;
};

TEST_F(UpdateArchive, UnpacksFilesFoldersLongNamesAndTheExecutableBit) {
  const std::string longName = "top/" + std::string(120, 'n') + "/file.txt";
  const std::string package = tarGz({{"./top/", "", '5', 0755},
                                     {"top/bin/program", "#!/bin/sh\n", '0', 0755},
                                     {"top/share/data.json", "{}", '0', 0644},
                                     {longName, "deep"},
                                     {"top/empty/", "", '5', 0755}});
  auto unpacked = unpackTarGz(package, destination_);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  EXPECT_EQ(read(destination_ / "top/bin/program"), "#!/bin/sh\n");
  EXPECT_NE(fs::status(destination_ / "top/bin/program").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(destination_ / "top/share/data.json").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(read(destination_ / longName), "deep");
  EXPECT_TRUE(fs::is_directory(destination_ / "top/empty"));
}

TEST_F(UpdateArchive, RefusesPackagesThatAreDamagedOrReachOutsideTheirFolder) {
  const std::string good = tar({{"bin/program", "#!/bin/sh\n", '0', 0755}});
  std::string badChecksum = good;
  badChecksum[0] = 'c';
  struct Case {
    const char* name;
    std::string package;
    std::string error;
  };
  const Case cases[] = {
      {"not gzip", "plain text", "the package is damaged (it is not a gzip file)"},
      {"gzip cut off", gzip(good).substr(0, 40), "the package is damaged (it ends too early)"},
      {"tar cut off", gzip(good.substr(0, 700)), "the package is damaged (it ends too early)"},
      {"checksum", gzip(badChecksum), "the package is damaged (a header's checksum is wrong)"},
      {"parent folder", tarGz({{"../evil", "x"}}), "the package is damaged (it names a file outside its folder: \"../evil\")"},
      {"inner parent", tarGz({{"top/../../evil", "x"}}),
       "the package is damaged (it names a file outside its folder: \"top/../../evil\")"},
      {"absolute", tarGz({{"/tmp/evil", "x"}}), "the package is damaged (it names a file outside its folder: \"/tmp/evil\")"},
      {"symbolic link", tarGz({{"bin/link", "", '2', 0777, "/etc/passwd"}}),
       "the package is damaged (it holds a link: \"bin/link\")"},
      {"hard link", tarGz({{"bin/link", "", '1', 0644, "/etc/passwd"}}),
       "the package is damaged (it holds a link: \"bin/link\")"},
      {"device", tarGz({{"dev/null", "", '3', 0644}}), "the package is damaged (it holds a special file: \"dev/null\")"},
  };
  for (const auto& c : cases) {
    fs::remove_all(destination_);
    fs::create_directory(destination_);
    auto unpacked = unpackTarGz(c.package, destination_);
    ASSERT_FALSE(unpacked.ok()) << c.name;
    EXPECT_EQ(unpacked.error(), c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(root_ / "evil"));
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "evil"));
}

TEST_F(UpdateArchive, StopsAPackageThatUnpacksBeyondTheLimit) {
  const std::string bomb = tarGz({{"big", std::string(1 << 20, '\0')}});
  auto unpacked = unpackTarGz(bomb, destination_, 512 * 1024);
  ASSERT_FALSE(unpacked.ok());
  EXPECT_EQ(unpacked.error(), "the package unpacks to more than the allowed size");
}

}  // namespace
}  // namespace kestrel::shell::update
