/*
 * Builds page addresses and origin checks from the build configuration. Development runs take the
 * origin from the configured development URL, and other runs use the fixed kestrel origin; pageUrl
 * and isTrustedUri make the same choice. It also supplies the asset headers and the script text
 * that delivers one event to a page.
 */
#include "web_origin.h"

#include <nlohmann/json.hpp>

#include "kestrel/app_config.h"

namespace kestrel::shell::app {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// True when uri is origin itself or continues it with a path, query or fragment.
bool sameOrigin(std::string_view uri, std::string_view origin) {
  if (!startsWith(uri, origin)) return false;
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// The origin part ("scheme://host[:port]") of an absolute URL.
std::string_view originOf(std::string_view url) {
  const auto scheme = url.find("://");
  // Without "://" the whole text is treated as the origin.
  if (scheme == std::string_view::npos) return url;
  const auto path = url.find_first_of("/?#", scheme + 3);
  return path == std::string_view::npos ? url : url.substr(0, path);
}

}  // namespace

std::string_view contentSecurityPolicy() { return app_config::kContentSecurityPolicy; }

std::vector<std::pair<std::string, std::string>> assetResponseHeaders(std::string_view mime) {
  return {
      {"Content-Type", std::string(mime)},
      {"Content-Security-Policy", std::string(contentSecurityPolicy())},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-cache"},
  };
}

std::string PageSource::pageUrl(std::string_view view) const {
  std::string url = devServer ? std::string(originOf(app_config::kDevUrl)) + "/" : std::string(kAppOrigin) + "/";
  url += app_config::kMainWindowUrl;
  if (!view.empty()) {
    url += '#';
    static constexpr std::string_view kFragmentSafe = "-._~!$&'()*+,;=:@/?";
    // Each byte outside the unreserved and fragment-safe sets becomes %XX in upper-case hex. A
    // space becomes "%20", and the UTF-8 byte 0xC3 becomes "%C3".
    for (unsigned char c : view) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         kFragmentSafe.find(static_cast<char>(c)) != std::string_view::npos;
      if (plain) {
        url += static_cast<char>(c);
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        url += '%';
        url += kHex[c >> 4];
        url += kHex[c & 15];
      }
    }
  }
  return url;
}

bool PageSource::isTrustedUri(std::string_view uri) const {
  if (devServer) return sameOrigin(uri, originOf(app_config::kDevUrl));
  return sameOrigin(uri, kAppOrigin);
}

std::string dispatchScript(std::string_view event, std::string_view payloadJson) {
  // The event name is written as a JSON string, so quotes and backslashes are escaped and invalid
  // UTF-8 is replaced instead of throwing. The payload is inserted unchanged.
  const std::string name = nlohmann::json(std::string(event)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string script = "window.__KESTREL_SHELL__&&window.__KESTREL_SHELL__.__dispatch(";
  script += name;
  script += ',';
  script += payloadJson;
  script += ");";
  return script;
}

}  // namespace kestrel::shell::app
