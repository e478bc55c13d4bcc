#include "update/download.h"

#include <gtest/gtest.h>

#include "update_support.h"

namespace kestrel::shell::update {
namespace {

using namespace std::chrono_literals;
using testing::Route;
using testing::TestHttpServer;

HttpRequest requestFor(const std::string& url, std::size_t maxBytes = 64 * 1024) {
  HttpRequest request;
  request.url = url;
  request.accept = "application/json";
  request.limits.connect = 2000ms;
  request.limits.total = 1500ms;
  request.limits.maxBytes = maxBytes;
  request.plainHttp = PlainHttp::Allowed;
  return request;
}

TEST(UpdateDownload, FetchesWithinTheLimitsAndNamesEachWayOfFailing) {
  TestHttpServer server;
  const std::string body(40'000, 'p');
  server.route("/good", {200, body});
  server.route("/slow", {200, body, "", 5000ms});
  server.route("/cut", {200, body, "", 0ms, 1000});
  server.route("/big", {200, std::string(64 * 1024 + 1, 'b')});
  server.route("/moved", {302, "", server.url("/good")});
  server.route("/to-file", {302, "", "file:///etc/passwd"});

  auto good = httpGet(requestFor(server.url("/good")));
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good.value().status, 200);
  EXPECT_EQ(good.value().body, body);

  auto redirected = httpGet(requestFor(server.url("/moved")));
  ASSERT_TRUE(redirected.ok()) << redirected.error();
  EXPECT_EQ(redirected.value().body, body);

  auto missing = httpGet(requestFor(server.url("/missing")));
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_EQ(missing.value().status, 404);

  struct Case {
    std::string path;
    std::string error;
  };
  const Case failures[] = {
      {"/slow", "the download server did not answer in time"},
      {"/cut", "the download was cut off"},
      {"/big", "the download is larger than 64 KiB"},
      {"/to-file", "the download was redirected to an address that is not HTTPS"},
  };
  for (const auto& c : failures) {
    auto answer = httpGet(requestFor(server.url(c.path)));
    ASSERT_FALSE(answer.ok()) << c.path;
    EXPECT_EQ(answer.error(), c.error) << c.path;
  }
}

TEST(UpdateDownload, ABodyWithoutALengthStillStopsAtTheSizeLimit) {
  TestHttpServer server;
  Route unannounced{200, std::string(200'000, 'b')};
  unannounced.announceLength = false;
  server.route("/big", unannounced);
  auto answer = httpGet(requestFor(server.url("/big"), 100'000));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "the download is larger than 100000 bytes");
}

TEST(UpdateDownload, ANonHttpsAddressOrRedirectIsRefusedOutsideTests) {
  TestHttpServer server;
  server.route("/good", {200, "fine"});
  HttpRequest request = requestFor(server.url("/good"));
  request.plainHttp = PlainHttp::Refused;
  auto refused = httpGet(request);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "\"" + server.url("/good") + "\" is not an HTTPS address");
  EXPECT_EQ(server.requests("/good"), 0);  // nothing was sent
}

TEST(UpdateDownload, ChecksAddressesBeforeAnythingIsSent) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"https://dl.example/client-updates/update.json", nullptr},
      {"https://dl.example:8443/x", nullptr},
      {"http://dl.example/x", "\"http://dl.example/x\" is not an HTTPS address"},
      {"ftp://dl.example/x", "\"ftp://dl.example/x\" is not an HTTPS address"},
      {"file:///etc/passwd", "\"file:///etc/passwd\" is not a web address"},
      {"https://user@dl.example/x", "\"https://user@dl.example/x\" carries a user name or password"},
      {"https://user:secret@dl.example/x", "\"https://user:secret@dl.example/x\" carries a user name or password"},
      {"dl.example/x", "\"dl.example/x\" is not a web address"},
      {"", "\"\" is not a web address"},
  };
  for (const auto& c : cases) {
    auto checked = checkDownloadAddress(c.url, PlainHttp::Refused);
    if (c.error == nullptr) {
      EXPECT_TRUE(checked.ok()) << c.url << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.url;
      EXPECT_EQ(checked.error(), c.error) << c.url;
    }
  }
}

}  // namespace
}  // namespace kestrel::shell::update
