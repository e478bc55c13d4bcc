#include "kestrel/text/link.h"

#include <gtest/gtest.h>

namespace kestrel::text {
namespace {

TEST(Link, HelpLinksArePercentDecodedTopics) {
  struct Case {
    std::string uri;
    std::optional<std::string> topic;
  };
  const Case cases[] = {
      {"kestrelmoor://help/magic%20missile", "magic missile"},
      {"kestrelmoor://help/Ann's-guide", "Ann's-guide"},
      {"kestrelmoor://help/%41bc", "Abc"},
      {"kestrelmoor://help/7th%20seal", "7th seal"},
      {"kestrelmoor://help/" + std::string(80, 'a'), std::string(80, 'a')},
      {"kestrelmoor://help/", std::nullopt},                     // empty topic
      {"kestrelmoor://help/" + std::string(81, 'a'), std::nullopt},  // too long
      {"kestrelmoor://help/%20lead", std::nullopt},              // leading space
      {"kestrelmoor://help/trail%20", std::nullopt},             // trailing space
      {"kestrelmoor://help/-dash", std::nullopt},                // must begin with a letter or digit
      {"kestrelmoor://help/semi;colon", std::nullopt},
      {"kestrelmoor://help/a%2", std::nullopt},                  // cut-off escape
      {"kestrelmoor://help/a%zz", std::nullopt},
      {"kestrelmoor://help/%C3", std::nullopt},                  // not UTF-8
      {"kestrelmoor://help/a b", std::nullopt},                  // a raw space
      {"KESTRELMOOR://help/magic", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto link = validateLink(c.uri);
    if (c.topic) {
      ASSERT_TRUE(link) << c.uri;
      EXPECT_EQ(*link, (Hyperlink{Hyperlink::Kind::Help, *c.topic})) << c.uri;
    } else {
      EXPECT_FALSE(link) << c.uri;
    }
  }
}

TEST(Link, WebLinksAreNormalisedOrRejected) {
  struct Case {
    std::string uri;
    std::optional<std::string> href;
  };
  const std::string base = "https://e.com/";
  const Case cases[] = {
      {"https://Example.COM", "https://example.com/"},
      {"HTTP://example.com:80/a/../b?q#f", "http://example.com/b?q#f"},
      {"https://example.com/caf\xc3\xa9", "https://example.com/caf%C3%A9"},
      {base + std::string(2048 - base.size(), 'a'), base + std::string(2048 - base.size(), 'a')},
      {base + std::string(2049 - base.size(), 'a'), std::nullopt},  // longer than 2048 characters
      {"https://example.com/a b", std::nullopt},
      {"https://example.com\\path", std::nullopt},
      {"https://example.com/\x01", std::nullopt},
      {"https://example.com/\x7f", std::nullopt},
      {"https://example.com/\xc2\x85", std::nullopt},  // a C1 control
      {"https://user:secret@example.com/", std::nullopt},
      {"https://user@example.com/", std::nullopt},
      {"https://", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"example.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto link = validateLink(c.uri);
    if (c.href) {
      ASSERT_TRUE(link) << c.uri;
      EXPECT_EQ(*link, (Hyperlink{Hyperlink::Kind::Web, *c.href})) << c.uri;
    } else {
      EXPECT_FALSE(link) << c.uri;
    }
  }
}

}  // namespace
}  // namespace kestrel::text
