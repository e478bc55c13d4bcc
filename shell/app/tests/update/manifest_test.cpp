/*
 * Tests version parsing and ordering, then reading an update manifest against a current version
 * and a platform. Each pair goes through compareVersions both ways, so the sign must flip when the
 * arguments swap, and parseVersion must refuse malformed text. readManifest returns a failed
 * result with a reason for a malformed document or a missing download. It returns a successful but
 * empty result when the offered version is not strictly newer. Otherwise it returns the offer with
 * the platform's URL and signature.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/version.h"

namespace kestrel::shell::update {
namespace {

TEST(UpdateVersion, RanksVersionsBySemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // sign of compare(a, b)
  };
  const Case cases[] = {
      {"0.2.62", "0.2.62", 0},
      {"0.2.63", "0.2.62", 1},
      {"0.2.62", "0.2.100", -1},  // numbers, not text
      {"0.10.0", "0.9.99", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.2.62+build.7", "0.2.62", 0},  // build metadata does not count
      {"0.2.63-beta.1", "0.2.62", 1},
      {"0.2.62-beta.1", "0.2.62", -1},  // a pre-release comes before its release
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numbers before words
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"18446744073709551615.0.0", "1.0.0", 1},
  };
  for (const auto& c : cases) {
    const auto a = parseVersion(c.a);
    const auto b = parseVersion(c.b);
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    const int order = compareVersions(*a, *b);
    // (order > 0) - (order < 0) reduces any result to its sign: 7 gives 1 - 0 = 1, -3 gives 0 - 1
    // = -1, and 0 gives 0.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must give the opposite sign, so equality and ordering are both
    // checked in both directions.
    EXPECT_EQ((compareVersions(*b, *a) > 0) - (compareVersions(*b, *a) < 0), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(UpdateVersion, RefusesTextThatIsNotASemanticVersion) {
  // Refused inputs include missing or extra parts, a prefix, leading zeros, empty or malformed
  // pre-release and build parts, and a numeric pre-release part with a leading zero. Also refused
  // are trailing space, non-numeric parts, a negative number, one past the largest 64-bit value,
  // and path-like text.
  for (const char* text : {"", "0.2", "0.2.62.1", "v0.2.63", "00.2.62", "0.2.062", "0.2.62-", "0.2.62-beta..1",
                           "0.2.62-01", "0.2.62+", "0.2.62 ", "a.b.c", "0.2.62-beta_1", "-1.0.0",
                           "18446744073709551616.0.0", "../../x"}) {
    EXPECT_FALSE(parseVersion(text)) << '"' << text << '"';
  }
}

// A platform's manifest key is os-arch, or os-arch-kind when a kind is set, as the keys below
// show.
const Platform kLinux{"linux", "x86_64", ""};
const Platform kWindows{"windows", "x86_64", "nsis"};

TEST(UpdateManifest, OffersOnlyAStrictlyNewerVersionWithThePlatformsDownload) {
  const std::string platforms = R"({
    "version": "0.2.63", "notes": "Faster maps.", "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {
      "linux-x86_64": {"url": "https://dl.example/linux.tar.gz", "signature": "sig-linux"},
      "windows-x86_64": {"url": "https://dl.example/win.zip", "signature": "sig-win"},
      "windows-x86_64-nsis": {"url": "https://dl.example/setup.exe", "signature": "sig-nsis"}}})";
  // The arguments are the document, the current version and the platform. value() is empty when
  // nothing newer is offered, and otherwise points at the offer.
  auto linux = readManifest(platforms, "0.2.62", kLinux);
  ASSERT_TRUE(linux.ok()) << linux.error();
  ASSERT_TRUE(linux.value());
  EXPECT_EQ(linux.value()->version, "0.2.63");
  EXPECT_EQ(linux.value()->notes, "Faster maps.");
  EXPECT_EQ(linux.value()->pubDate, "2026-12-01T10:00:00Z");
  EXPECT_EQ(linux.value()->url, "https://dl.example/linux.tar.gz");
  EXPECT_EQ(linux.value()->signature, "sig-linux");

  auto windows = readManifest(platforms, "0.2.62", kWindows);
  ASSERT_TRUE(windows.ok() && windows.value());
  // With kind nsis, the windows-x86_64-nsis entry wins over windows-x86_64 even though both are
  // complete.
  EXPECT_EQ(windows.value()->url, "https://dl.example/setup.exe");  // the kind's own key first

  // The kind's key without both fields falls back to the plain key.
  const std::string incomplete = R"({"version": "0.2.63", "platforms": {
      "windows-x86_64-nsis": {"url": "https://dl.example/setup.exe"},
      "windows-x86_64": {"url": "https://dl.example/win.zip", "signature": "sig-win"}}})";
  auto fallback = readManifest(incomplete, "0.2.62", kWindows);
  ASSERT_TRUE(fallback.ok() && fallback.value());
  EXPECT_EQ(fallback.value()->signature, "sig-win");
  // A manifest without notes gives empty notes rather than an error.
  EXPECT_EQ(fallback.value()->notes, "");

  // Without "platforms" the top-level fields serve every platform.
  auto everywhere = readManifest(R"({"version": "1.0.0", "url": "https://dl.example/any", "signature": "s"})",
                                 "0.2.62", kLinux);
  ASSERT_TRUE(everywhere.ok() && everywhere.value());
  EXPECT_EQ(everywhere.value()->url, "https://dl.example/any");

  // None of these is strictly newer: an equal version, older ones, a pre-release of 0.2.63, and a
  // version that differs only in build metadata. Each one reads successfully with no offer.
  for (const char* version : {"0.2.62", "0.2.61", "0.2.63-rc.1", "0.1.99", "0.2.62+rebuild"}) {
    const std::string same = std::string(R"({"version": ")") + version + R"(", "url": "u", "signature": "s"})";
    // Only the rc case runs against 0.2.63, because 0.2.63-rc.1 ranks below its release. The
    // others run against 0.2.62.
    auto none = readManifest(same, "0.2.63-rc.1" == std::string(version) ? "0.2.63" : "0.2.62", kLinux);
    ASSERT_TRUE(none.ok()) << version << ": " << none.error();
    EXPECT_FALSE(none.value()) << version;
  }
}

// Structural faults carry the "not valid" prefix. A version with no usable linux-x86_64 entry is
// reported as offering no download, even when the entry exists with a non-text signature or an
// empty URL.
TEST(UpdateManifest, RefusesMalformedManifestsWithTheirReason) {
  struct Case {
    const char* document;
    const char* error;
  };
  const Case cases[] = {
      {"", "the update manifest is not valid: it is not JSON"},
      {"{\"version\": \"0.2.63\"", "the update manifest is not valid: it is not JSON"},
      {"[]", "the update manifest is not valid: it is not a JSON object"},
      {"{}", "the update manifest is not valid: it names no version"},
      {R"({"version": 63})", "the update manifest is not valid: it names no version"},
      {R"({"version": "latest"})", "the update manifest is not valid: \"latest\" is not a version number"},
      {R"({"version": "0.2.63", "notes": 5})", "the update manifest is not valid: \"notes\" is not text"},
      {R"({"version": "0.2.63", "pub_date": []})", "the update manifest is not valid: \"pub_date\" is not text"},
      {R"({"version": "0.2.63", "platforms": []})", "the update manifest is not valid: \"platforms\" is not an object"},
      {R"({"version": "0.2.63", "platforms": {"darwin-aarch64": {"url": "u", "signature": "s"}}})",
       "version 0.2.63 offers no download for linux-x86_64"},
      {R"({"version": "0.2.63", "platforms": {"linux-x86_64": {"url": "u", "signature": 1}}})",
       "version 0.2.63 offers no download for linux-x86_64"},
      {R"({"version": "0.2.63", "url": "u"})", "version 0.2.63 offers no download for linux-x86_64"},
      {R"({"version": "0.2.63", "url": "", "signature": "s"})", "version 0.2.63 offers no download for linux-x86_64"},
  };
  for (const auto& c : cases) {
    auto read = readManifest(c.document, "0.2.62", kLinux);
    ASSERT_FALSE(read.ok()) << c.document;
    EXPECT_EQ(read.error(), c.error) << c.document;
  }
}

}  // namespace
}  // namespace kestrel::shell::update
