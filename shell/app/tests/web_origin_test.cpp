#include "common/web_origin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrel/app_config.h"

namespace kestrel::shell::app {
namespace {

using Directives = std::map<std::string, std::vector<std::string>>;

// The directives of config/app.json with their sources in file order.
Directives directivesFromConfigFile() {
  std::ifstream in(KM_CONFIG_FILE);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto config = nlohmann::ordered_json::parse(text);
  Directives directives;
  for (const auto& [directive, sources] : config.at("csp").items()) {
    for (const auto& source : sources) directives[directive].push_back(source.get<std::string>());
  }
  return directives;
}

// A policy header split into directives ("name source source; name …").
Directives directivesOfHeader(std::string_view header) {
  Directives directives;
  std::istringstream policy{std::string(header)};
  std::string part;
  while (std::getline(policy, part, ';')) {
    std::istringstream words(part);
    std::string name, source;
    words >> name;
    EXPECT_FALSE(name.empty()) << header;
    EXPECT_EQ(directives.count(name), 0u) << name;
    auto& sources = directives[name];
    while (words >> source) sources.push_back(source);
  }
  return directives;
}

TEST(ContentSecurityPolicy, IsTheConfiguredOne) {
  EXPECT_EQ(contentSecurityPolicy(), std::string_view(app_config::kContentSecurityPolicy));
  const Directives configured = directivesFromConfigFile();
  ASSERT_EQ(configured.size(), 8u);
  EXPECT_EQ(directivesOfHeader(contentSecurityPolicy()), configured);
  EXPECT_EQ(configured.at("script-src"), (std::vector<std::string>{"'self'", "'wasm-unsafe-eval'"}));
  // The Telnet port is reached through the shell only, never from the page.
  EXPECT_EQ(contentSecurityPolicy().find("4400"), std::string_view::npos);
}

TEST(ContentSecurityPolicy, TravelsWithEveryAssetResponse) {
  for (const char* mime : {"text/html; charset=utf-8", "application/wasm", "image/png"}) {
    const auto headers = assetResponseHeaders(mime);
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[0], std::make_pair(std::string("Content-Type"), std::string(mime)));
    EXPECT_EQ(headers[1],
              std::make_pair(std::string("Content-Security-Policy"), std::string(app_config::kContentSecurityPolicy)));
    EXPECT_EQ(headers[2], std::make_pair(std::string("X-Content-Type-Options"), std::string("nosniff")));
  }
}

TEST(PageSource, TrustsOnlyItsOwnOrigin) {
  const PageSource embedded{false};
  const PageSource dev{true};
  const struct {
    const char* uri;
    bool embeddedTrusts;
    bool devTrusts;
  } cases[] = {
      {"kestrel://localhost/index.html", true, false},
      {"kestrel://localhost/index.html#chat", true, false},
      {"kestrel://localhost", true, false},
      {"kestrel://localhost.evil.example/index.html", false, false},
      {"kestrel://localhostx/", false, false},
      {"kestrel://other/index.html", false, false},
      {"https://kestrelmoor.example/", false, false},
      {"http://localhost:5173/index.html", false, true},
      {"http://localhost:5173", false, true},
      {"http://localhost:51730/", false, false},
      {"about:blank", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(embedded.isTrustedUri(c.uri), c.embeddedTrusts) << c.uri;
    EXPECT_EQ(dev.isTrustedUri(c.uri), c.devTrusts) << c.uri;
  }
}

TEST(PageSource, BuildsWindowAddresses) {
  const PageSource embedded{false};
  EXPECT_EQ(embedded.pageUrl(), "kestrel://localhost/index.html");
  EXPECT_EQ(embedded.pageUrl("chat"), "kestrel://localhost/index.html#chat");
  EXPECT_EQ(embedded.pageUrl("map?zone=2&x=1"), "kestrel://localhost/index.html#map?zone=2&x=1");
  EXPECT_EQ(embedded.pageUrl("a b#c\"<"), "kestrel://localhost/index.html#a%20b%23c%22%3C");
  EXPECT_EQ(PageSource{true}.pageUrl("chat"), "http://localhost:5173/index.html#chat");
}

TEST(DispatchScript, CallsThePageInterfaceWithQuotedName) {
  EXPECT_EQ(dispatchScript("net-open", R"({"id":"local-1-5","reason":""})"),
            R"(window.__KESTREL_SHELL__&&window.__KESTREL_SHELL__.__dispatch("net-open",{"id":"local-1-5","reason":""});)");
  EXPECT_EQ(dispatchScript("x\");alert(1);(\"", "null"),
            R"(window.__KESTREL_SHELL__&&window.__KESTREL_SHELL__.__dispatch("x\");alert(1);(\"",null);)");
}

}  // namespace
}  // namespace kestrel::shell::app
