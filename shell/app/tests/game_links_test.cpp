#include "common/game_links.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kestrel::shell::app {
namespace {

using nlohmann::json;

struct LinkCase {
  std::string url;
  std::string expected;  // the address opened, or the refusal's text
};

std::string exactly(std::size_t bytes) {
  std::string url = "https://example.com/";
  url.append(bytes - url.size(), 'a');
  return url;
}

TEST(GameLinks, OpensOnlyPlainWebAddressesInTheirNormalForm) {
  const std::string invalid(kInvalidWebLinkText);
  const std::string onlyWeb(kOnlyWebLinksText);
  const LinkCase cases[] = {
      {"https://example.com", "https://example.com/"},
      {"HTTP://WWW.Example.COM/Path?Q=1#Top", "http://www.example.com/Path?Q=1#Top"},
      {"https://example.com:443/a/../b", "https://example.com/b"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"https://b\xC3\xBC" "cher.de/", "https://xn--bcher-kva.de/"},
      {exactly(2048), exactly(2048)},
      {exactly(2049), invalid},
      {"", invalid},
      // credentials before the host
      {"https://user@example.com/", onlyWeb},
      {"https://:secret@example.com/", onlyWeb},
      {"http://user:secret@example.com/", onlyWeb},
      // other schemes
      {"ftp://example.com/file", onlyWeb},
      {"mailto:someone@example.com", onlyWeb},
      {"file:///etc/passwd", onlyWeb},
      {"javascript:alert(1)", onlyWeb},
      {"data:text/html,<b>x</b>", onlyWeb},
      {"kestrel://localhost/index.html", onlyWeb},
      // not an absolute URL, or no host
      {"example.com/page", invalid},
      {"//example.com/", invalid},
      {"http://", invalid},
      {"https://exa%00mple.com/", invalid},
      // refused characters anywhere, also in the query and the fragment
      {" https://example.com/", invalid},
      {"https://example.com/a b", invalid},
      {"https://example.com/?q=a\tb", invalid},
      {"https://example.com/#a\xC2\xA0" "b", invalid},      // no-break space
      {"https://example.com/\xC2\x85", invalid},           // next line
      {"https://example.com/\xE2\x80\xA8", invalid},       // line separator
      {"https://example.com/\xE3\x80\x80", invalid},       // ideographic space
      {"https://example.com/a\\b", invalid},
      {"https://example.com/\x01", invalid},
      {"https://example.com/\x7F", invalid},
      {"https://example.com/\xC2\x9B", invalid},           // C1 control
      {"https://example.com/\n", invalid},
      {"https://example.com/\xFF", invalid},               // not UTF-8
  };
  for (const LinkCase& c : cases) {
    Outcome<std::string> checked = checkGameLink(c.url);
    EXPECT_EQ(checked.ok() ? checked.value() : checked.error(), c.expected) << c.url;
  }
}

// Runs the command and waits for its answer, recording what was launched.
class OpenGameLink : public ::testing::Test {
 protected:
  CommandResult open(const json& args, const BrowserLauncher& launcher) {
    std::promise<CommandResult> answer;
    CommandTable table;
    registerGameLinkCommand(table, launcher);
    table.invoke(Caller{"pop-output"}, "open_game_link", args,
                 [&answer](CommandResult result) { answer.set_value(std::move(result)); });
    return answer.get_future().get();
  }

  BrowserLauncher recording(bool succeeds = true) {
    return [this, succeeds](const std::string& url) {
      std::lock_guard<std::mutex> lock(mutex);
      launched.push_back(url);
      return succeeds;
    };
  }

  std::mutex mutex;
  std::vector<std::string> launched;
};

TEST_F(OpenGameLink, LaunchesTheNormalisedAddressAndAnswersNull) {
  CommandResult result = open({{"url", "HTTPS://Example.com"}}, recording());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), json(nullptr));
  EXPECT_EQ(launched, std::vector<std::string>{"https://example.com/"});
}

TEST_F(OpenGameLink, RefusedAddressesLaunchNothing) {
  EXPECT_EQ(open({{"url", "javascript:alert(1)"}}, recording()).error(), kOnlyWebLinksText);
  EXPECT_EQ(open({{"url", "https://example.com/a b"}}, recording()).error(), kInvalidWebLinkText);
  EXPECT_EQ(open({{"url", 42}}, recording()).error(), kInvalidWebLinkText);
  EXPECT_EQ(open(json::object(), recording()).error(), kInvalidWebLinkText);
  EXPECT_TRUE(launched.empty());
}

TEST_F(OpenGameLink, ReportsABrowserThatFailedAndAFailedWorker) {
  EXPECT_EQ(open({{"url", "https://example.com/"}}, recording(false)).error(), kBrowserFailedText);
  const BrowserLauncher throwing = [](const std::string&) -> bool { throw std::runtime_error("no desktop session"); };
  EXPECT_EQ(open({{"url", "https://example.com/"}}, throwing).error(), "no desktop session");
}

TEST_F(OpenGameLink, ASlowBrowserDoesNotHoldUpTheCaller) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<CommandResult> answer;
  CommandTable table;
  registerGameLinkCommand(table, [released](const std::string&) {
    released.wait();
    return true;
  });
  // The launcher waits for this thread, so invoke() must come back first.
  table.invoke(Caller{"main"}, "open_game_link", {{"url", "https://example.com/"}},
               [&answer](CommandResult result) { answer.set_value(std::move(result)); });
  release.set_value();
  EXPECT_TRUE(answer.get_future().get().ok());
}

}  // namespace
}  // namespace kestrel::shell::app
