// "open_game_link": a web address from the game text opened in the user's
// default browser. The shell checks the address on its own, whatever the page
// checked: at most 2048 bytes of UTF-8, no control or white-space character
// and no backslash anywhere, an absolute URL (the core's URL parser) with the
// scheme http or https, a host and no user name or password. The browser gets
// the URL's normalised form.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command_table.h"
#include "kestrel/shell/outcome.h"

namespace kestrel::shell::app {

inline constexpr std::size_t kMaxGameLinkBytes = 2048;
inline constexpr std::string_view kInvalidWebLinkText = "Invalid web link";
inline constexpr std::string_view kOnlyWebLinksText = "Only HTTP and HTTPS links can be opened";
inline constexpr std::string_view kBrowserFailedText = "The default browser could not open the link";

// The normalised address to open, or the refusal's text.
Outcome<std::string> checkGameLink(std::string_view url);

// Asks the desktop to open the address with its default handler; true when
// the desktop took it. Runs on a worker thread; what it throws becomes the
// command's failure text.
using BrowserLauncher = std::function<bool(const std::string& url)>;

// The command: checks the address, then launches on a worker thread of its
// own (a slow browser start holds up nothing else) and answers through done
// from that thread.
void openGameLink(const nlohmann::json& args, const BrowserLauncher& launcher, const Completion& done);

// Registers "open_game_link" as an asynchronous command.
void registerGameLinkCommand(CommandTable& table, BrowserLauncher launcher);

}  // namespace kestrel::shell::app
