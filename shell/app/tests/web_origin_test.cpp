/*
 * Checks the page-security helpers against config/app.json, which is read at test time through
 * KM_CONFIG_FILE. The policy must equal the compiled-in constant, split into the same directives
 * the file lists, and let the page reach each configured endpoint. Both sides are parsed into a
 * map from directive name to its ordered sources, so comparisons ignore directive order but keep
 * source order. Further tests pin the headers sent with assets, which URIs each PageSource mode
 * trusts, the window URLs it builds, and how event names are quoted in dispatch scripts.
 */
#include "common/web_origin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrel/app_config.h"

namespace kestrel::shell::app {
namespace {

using Directives = std::map<std::string, std::vector<std::string>>;

// Reads the whole file into a string and parses it as ordered JSON, so items() later yields keys
// in the order the file writes them; an unreadable file gives empty text, parse throws, and the
// calling test fails.
nlohmann::ordered_json configFile() {
  std::ifstream in(KM_CONFIG_FILE);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return nlohmann::ordered_json::parse(text);
}

// The directives listed in config/app.json with their sources in file order.
Directives directivesFromConfigFile() {
  const auto config = configFile();
  Directives directives;
  // Each key of "csp" is a directive and its value an array of sources; get<std::string>() throws
  // on any entry that is not a string.
  for (const auto& [directive, sources] : config.at("csp").items()) {
    for (const auto& source : sources) directives[directive].push_back(source.get<std::string>());
  }
  return directives;
}

// "scheme://host:port" of an address written that way in the configuration.
std::string originOf(const std::string& url) {
  const std::size_t host = url.find("://");
  return url.substr(0, url.find('/', host == std::string::npos ? 0 : host + 3));
}

// A policy header split into directives ("name source source; name …").
Directives directivesOfHeader(std::string_view header) {
  Directives directives;
  std::istringstream policy{std::string(header)};
  std::string part;
  // An empty part between two semicolons has no name and fails the first expectation; a directive
  // named twice fails the second.
  while (std::getline(policy, part, ';')) {
    std::istringstream words(part);
    std::string name, source;
    words >> name;
    EXPECT_FALSE(name.empty()) << header;
    EXPECT_EQ(directives.count(name), 0u) << name;
    // operator[] creates the entry before any source is read, so a directive with no sources still
    // appears, as an empty list.
    auto& sources = directives[name];
    while (words >> source) sources.push_back(source);
  }
  return directives;
}

TEST(ContentSecurityPolicy, IsTheConfiguredOne) {
  EXPECT_EQ(contentSecurityPolicy(), std::string_view(app_config::kContentSecurityPolicy));
  Directives configured = directivesFromConfigFile();
  Directives header = directivesOfHeader(contentSecurityPolicy());
  // Pins the configuration itself, so editing the directive count or script-src in the file fails
  // here even when header and file still agree.
  ASSERT_EQ(configured.size(), 8u);
  EXPECT_EQ(configured.at("script-src"), (std::vector<std::string>{"'self'", "'wasm-unsafe-eval'"}));
  // Every directive but connect-src is exactly the listed one.
  const std::vector<std::string> fixedConnect = configured.at("connect-src");
  const std::vector<std::string> connect = header.at("connect-src");
  // connect-src is removed from both maps before comparing, because the header holds endpoint
  // origins the file does not list.
  configured.erase("connect-src");
  header.erase("connect-src");
  EXPECT_EQ(header, configured);
  // The listed connect-src sources close the directive, in their order.
  ASSERT_GE(connect.size(), fixedConnect.size());
  // Compares only the tail: with 6 header sources and 2 listed, elements 4 and 5 must equal the
  // listed pair in order.
  EXPECT_EQ(std::vector<std::string>(connect.end() - static_cast<std::ptrdiff_t>(fixedConnect.size()), connect.end()),
            fixedConnect);
  // The Telnet port is reached through the shell only, never from the page.
  EXPECT_EQ(contentSecurityPolicy().find("4400"), std::string_view::npos);
}

// connect-src comes from the addresses in the configuration: changing a game
// endpoint or the update endpoint changes the policy with it.
TEST(ContentSecurityPolicy, LetsThePageReachEveryConfiguredEndpoint) {
  const auto config = configFile();
  const std::vector<std::string> connect = directivesOfHeader(contentSecurityPolicy()).at("connect-src");
  std::vector<std::string> wanted;
  ASSERT_GE(config.at("endpoints").size(), 2u);
  for (const auto& [name, url] : config.at("endpoints").items()) {
    const std::string origin = originOf(url.get<std::string>());
    // Keeps "://" so that prefixing a scheme name gives a full origin; an endpoint without "://"
    // makes find return npos and substr throw.
    const std::string hostAndPort = origin.substr(origin.find("://"));
    const bool secure = origin.rfind("wss:", 0) == 0 || origin.rfind("https:", 0) == 0;
    wanted.push_back((secure ? "wss" : "ws") + hostAndPort);
    wanted.push_back((secure ? "https" : "http") + hostAndPort);
  }
  // The update endpoint adds only its own origin, with its scheme as written and no paired form.
  wanted.push_back(originOf(config.at("update").at("endpoint").get<std::string>()));
  for (const std::string& source : wanted) {
    EXPECT_NE(std::find(connect.begin(), connect.end(), source), connect.end()) << source;
  }
  // Comparing the set size with the list size catches a source listed twice, as when two endpoints
  // share host and port.
  EXPECT_EQ(std::set<std::string>(connect.begin(), connect.end()).size(), connect.size()) << "each source once";
}

// The MIME type comes back first, then the policy, then nosniff; the fourth header is only
// counted.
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

// The view goes after '#'. '?', '=' and '&' are kept as written, while space, '#', '"' and '<' are
// percent-encoded, so a '#' in the view cannot start a second fragment.
TEST(PageSource, BuildsWindowAddresses) {
  const PageSource embedded{false};
  EXPECT_EQ(embedded.pageUrl(), "kestrel://localhost/index.html");
  EXPECT_EQ(embedded.pageUrl("chat"), "kestrel://localhost/index.html#chat");
  EXPECT_EQ(embedded.pageUrl("map?zone=2&x=1"), "kestrel://localhost/index.html#map?zone=2&x=1");
  EXPECT_EQ(embedded.pageUrl("a b#c\"<"), "kestrel://localhost/index.html#a%20b%23c%22%3C");
  EXPECT_EQ(PageSource{true}.pageUrl("chat"), "http://localhost:5173/index.html#chat");
}

// __dispatch runs only when window.__KESTREL_SHELL__ exists; the payload is inserted verbatim, and
// quotes in the name are backslash-escaped, so the second name stays one string literal and
// alert(1) is never a separate call.
TEST(DispatchScript, CallsThePageInterfaceWithQuotedName) {
  EXPECT_EQ(dispatchScript("net-open", R"({"id":"local-1-5","reason":""})"),
            R"(window.__KESTREL_SHELL__&&window.__KESTREL_SHELL__.__dispatch("net-open",{"id":"local-1-5","reason":""});)");
  EXPECT_EQ(dispatchScript("x\");alert(1);(\"", "null"),
            R"(window.__KESTREL_SHELL__&&window.__KESTREL_SHELL__.__dispatch("x\");alert(1);(\"",null);)");
}

}  // namespace
}  // namespace kestrel::shell::app
