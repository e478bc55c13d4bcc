// HTTP GET for the update service, with libcurl: the manifest and the
// packages. Only HTTPS addresses are fetched, redirects may lead only to
// HTTPS addresses, addresses carrying a user name or password are refused and
// no credentials are ever sent (no .netrc, no cookies). Every transfer has a
// time limit, a floor on its speed and a size limit, and a body that ends
// before its announced length counts as cut off.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "kestrel/shell/outcome.h"

namespace kestrel::shell::update {

struct DownloadLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{60'000};
  // A transfer slower than lowSpeedBytes per second for lowSpeedTime ends.
  long lowSpeedBytes = 512;
  std::chrono::seconds lowSpeedTime{30};
  std::size_t maxBytes = 1 << 20;
};

// Plain http:// is allowed only in builds made for tests against a local
// server; release builds never set it.
enum class PlainHttp { Refused, Allowed };

struct HttpAnswer {
  long status = 0;
  std::string body;
};

struct HttpRequest {
  std::string url;
  std::string accept;  // the Accept header; empty for none
  DownloadLimits limits;
  PlainHttp plainHttp = PlainHttp::Refused;
};

// Checks the address on its own: an absolute http(s) URL with a host and no
// user name or password; https only unless plainHttp allows http.
Outcome<void> checkDownloadAddress(std::string_view url, PlainHttp plainHttp);

// The answer to a GET of request.url, whatever its status (redirects
// followed), or the failure's text: refused address, no answer in time, too
// slow, larger than the limit, cut off, or another network failure.
Outcome<HttpAnswer> httpGet(const HttpRequest& request);

}  // namespace kestrel::shell::update
