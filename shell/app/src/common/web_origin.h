// The origin the user interface is served from, the headers every served asset
// carries, and which pages may talk to the shell.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::shell::app {

// Assets are served on the custom scheme "kestrel" under the host "localhost";
// the page origin is "kestrel://localhost".
inline constexpr std::string_view kAppScheme = "kestrel";
inline constexpr std::string_view kAppOrigin = "kestrel://localhost";

// The Content-Security-Policy header value from the build configuration.
std::string_view contentSecurityPolicy();

// Headers of every asset response, in order: Content-Type, Content-Security-Policy,
// X-Content-Type-Options and Cache-Control.
std::vector<std::pair<std::string, std::string>> assetResponseHeaders(std::string_view mime);

// Where the user interface lives: the embedded assets, or the front-end
// development server for development runs.
struct PageSource {
  bool devServer = false;

  // The address a window loads: "index.html" of the source, followed by
  // "#" + view when view is not empty (the view is percent-encoded where a
  // fragment needs it).
  std::string pageUrl(std::string_view view = {}) const;

  // True when uri belongs to the page source's origin (scheme, host and port),
  // so the page may call shell commands and top-level navigation may go there.
  bool isTrustedUri(std::string_view uri) const;
};

// "window.__KESTREL_SHELL__.__dispatch(<event>, <payload>)", guarded against
// pages without the interface. payloadJson must be a JSON text.
std::string dispatchScript(std::string_view event, std::string_view payloadJson);

}  // namespace kestrel::shell::app
