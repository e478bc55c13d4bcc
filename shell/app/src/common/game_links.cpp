/*
 * Checks an address from the game text before a launcher sees it. A UTF-8 scan refuses malformed
 * bytes, control and white-space characters and backslashes. The core URL parser then requires an
 * http or https URL with a host and no credentials, and its normalised href is what gets opened.
 * openGameLink answers argument and check failures at once on the calling thread; otherwise it
 * runs the launcher on a detached thread that answers through done itself.
 */
#include "game_links.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "kestrel/text/web_url.h"

namespace kestrel::shell::app {
namespace {

// The code point at the start of bytes and its length, or nullopt when the
// bytes there are not UTF-8.
std::optional<std::pair<char32_t, std::size_t>> nextCodePoint(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  std::size_t length;
  char32_t value;
  char32_t minimum;
  // The lead byte's high bits give the sequence length. For "E2 82 AC": 0xE2 & 0x0F = 2, then (2
  // << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC, with length 3.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is refused rather than read past the view.
  if (bytes.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), surrogates and values
  // above U+10FFFF.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, std::size_t>{value, length};
}

// C0 controls, DEL and the C1 range.
bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The Unicode White_Space property.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool hasRefusedCharacter(std::string_view url) {
  while (!url.empty()) {
    const auto next = nextCodePoint(url);
    if (!next) return true;  // not UTF-8 text at all
    const char32_t c = next->first;
    if (isControl(c) || isWhiteSpace(c) || c == U'\\') return true;
    url.remove_prefix(next->second);
  }
  return false;
}

}  // namespace

Outcome<std::string> checkGameLink(std::string_view url) {
  // Length is counted in bytes, before any decoding.
  if (url.empty() || url.size() > kMaxGameLinkBytes) return Failure{std::string(kInvalidWebLinkText)};
  if (hasRefusedCharacter(url)) return Failure{std::string(kInvalidWebLinkText)};
  std::optional<kestrel::text::ParsedUrl> parsed = kestrel::text::parseUrl(url);
  if (!parsed) return Failure{std::string(kInvalidWebLinkText)};
  const bool web = parsed->scheme == "http" || parsed->scheme == "https";
  // A URL that parses but is not a web address gets the second, more specific text.
  if (!web || parsed->hostname.empty() || parsed->hasCredentials()) return Failure{std::string(kOnlyWebLinksText)};
  return std::move(parsed->href);
}

void openGameLink(const nlohmann::json& args, const BrowserLauncher& launcher, const Completion& done) {
  const auto url = args.find("url");
  // A missing or non-string "url" is answered with the invalid-link text, without starting a
  // thread.
  if (url == args.end() || !url->is_string()) {
    done(CommandResult::failure(std::string(kInvalidWebLinkText)));
    return;
  }
  Outcome<std::string> checked = checkGameLink(url->get_ref<const std::string&>());
  if (!checked.ok()) {
    done(CommandResult::failure(checked.error()));
    return;
  }
  // launcher and done are copied into the closure, so it does not depend on the caller's
  // references once the thread runs.
  auto work = [launcher, done, address = std::move(checked).value()] {
    CommandResult result = CommandResult::success();
    // Every exception is turned into a failure text, so the worker reaches done whatever the
    // launcher does.
    try {
      if (!launcher(address)) result = CommandResult::failure(std::string(kBrowserFailedText));
    } catch (const std::exception& e) {
      result = CommandResult::failure(e.what());
    } catch (...) {
      result = CommandResult::failure("the browser launch failed");
    }
    done(std::move(result));
  };
  try {
    // Detached: nothing joins the worker, and the command's answer comes only through done.
    std::thread(std::move(work)).detach();
  } catch (const std::exception& e) {
    // No worker could be started: its failure is the answer.
    done(CommandResult::failure(e.what()));
  }
}

void registerGameLinkCommand(CommandTable& table, BrowserLauncher launcher) {
  table.addAsync("open_game_link", [launcher = std::move(launcher)](const Caller&, const nlohmann::json& args,
                                                                    Completion done) {
    openGameLink(args, launcher, done);
  });
}

}  // namespace kestrel::shell::app
