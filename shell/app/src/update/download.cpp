/*
 * Fetches a web address with libcurl after vetting it. checkDownloadAddress parses the address
 * with curl's URL interface. httpGet repeats that check before any network work, sets up one easy
 * handle from the request's limits and collects the body through receive into a Receiver. It then
 * turns curl's result codes into readable failure texts. A finished transfer returns its status
 * and body whatever the status is, so the caller has to judge the status.
 */
#include "download.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "kestrel/app_config.h"

namespace kestrel::shell::update {
namespace {

// curl_global_init must run before any easy handle exists; call_once keeps two first calls from
// running it twice.
void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Frees the parse handle on every return of checkDownloadAddress; url is null when curl_url could
// not allocate.
struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
};

bool hasPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  const CURLUcode code = curl_url_get(url, part, &value, 0);
  const bool present = code == CURLUE_OK && value != nullptr && *value != '\0';
  curl_free(value);
  return present;
}

// Uses the largest exact unit: 1048576 gives "1 MiB", 3072 gives "3 KiB" and 1500 stays "1500
// bytes".
std::string sizeText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

struct Receiver {
  std::string body;
  std::size_t maxBytes = 0;
  bool tooLarge = false;
};

// Returning fewer bytes than were handed over makes curl end with CURLE_WRITE_ERROR. The cap is
// checked before appending, so with maxBytes 1048576 a body of exactly 1048576 bytes is kept and
// one more byte stops the transfer. tooLarge lets httpGet tell this apart from other write errors.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* receiver = static_cast<Receiver*>(user);
  const std::size_t bytes = size * count;
  if (receiver->body.size() + bytes > receiver->maxBytes) {
    receiver->tooLarge = true;
    return 0;  // ends the transfer
  }
  receiver->body.append(data, bytes);
  return bytes;
}

}  // namespace

// The view is copied because curl_url_set needs a NUL-terminated text; a URL that parses without a
// host counts as not a web address.
Outcome<void> checkDownloadAddress(std::string_view address, PlainHttp plainHttp) {
  const std::string text(address);
  UrlHandle url;
  if (url.url == nullptr) return Failure{"out of memory"};
  if (curl_url_set(url.url, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK || !hasPart(url.url, CURLUPART_HOST)) {
    return Failure{"\"" + text + "\" is not a web address"};
  }
  char* scheme = nullptr;
  curl_url_get(url.url, CURLUPART_SCHEME, &scheme, 0);
  const std::string schemeText = scheme ? scheme : "";
  curl_free(scheme);
  const bool allowed = schemeText == "https" || (schemeText == "http" && plainHttp == PlainHttp::Allowed);
  if (!allowed) return Failure{"\"" + text + "\" is not an HTTPS address"};
  if (hasPart(url.url, CURLUPART_USER) || hasPart(url.url, CURLUPART_PASSWORD)) {
    return Failure{"\"" + text + "\" carries a user name or password"};
  }
  return Outcome<void>::success();
}

Outcome<HttpAnswer> httpGet(const HttpRequest& request) {
  if (auto checked = checkDownloadAddress(request.url, request.plainHttp); !checked.ok()) {
    return Failure{checked.error()};
  }
  initialiseCurl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Failure{"the download could not be started"};
  CURL* handle = curl.get();

  Receiver receiver;
  receiver.maxBytes = request.limits.maxBytes;
  char errorText[CURL_ERROR_SIZE] = {};
  // The same list bounds the first request and every redirect, so an https-to-http redirect fails
  // with CURLE_UNSUPPORTED_PROTOCOL unless plain HTTP is allowed.
  const char* protocols = request.plainHttp == PlainHttp::Allowed ? "http,https" : "https";
  const std::string userAgent =
      std::string(kestrel::app_config::kExecutableName) + "/" + kestrel::app_config::kVersion;

  curl_slist* headers = nullptr;
  if (!request.accept.empty()) headers = curl_slist_append(headers, ("Accept: " + request.accept).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // Five redirects are the most followed. Authentication is not resent to another host, and .netrc
  // is ignored, so no stored credentials go out.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.limits.connect.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.total.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, request.limits.lowSpeedBytes);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.lowSpeedTime.count()));
  // An announced length above the cap fails before the body arrives; receive enforces the same cap
  // on bytes that arrive without one.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.maxBytes));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
  // The empty string offers every encoding curl supports and has curl decode the body, so receive
  // counts decoded bytes against the cap.
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  if (headerList) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());

  const CURLcode code = curl_easy_perform(handle);
  switch (code) {
    case CURLE_OK:
      break;
    case CURLE_FILESIZE_EXCEEDED:
      return Failure{"the download is larger than " + sizeText(request.limits.maxBytes)};
    case CURLE_WRITE_ERROR:
      // Both size failures give the same text, whichever check caught them.
      if (receiver.tooLarge) return Failure{"the download is larger than " + sizeText(request.limits.maxBytes)};
      return Failure{"the download could not be stored"};
    case CURLE_OPERATION_TIMEDOUT:
      return Failure{"the download server did not answer in time"};
    case CURLE_PARTIAL_FILE:
      return Failure{"the download was cut off"};
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Failure{"the download was redirected to an address that is not HTTPS"};
    case CURLE_TOO_MANY_REDIRECTS:
      return Failure{"the download was redirected too often"};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return Failure{"the download server could not be reached (" +
                     std::string(errorText[0] ? errorText : curl_easy_strerror(code)) + ")"};
    default:
      return Failure{"the download failed (" + std::string(errorText[0] ? errorText : curl_easy_strerror(code)) +
                     ")"};
  }
  HttpAnswer answer;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(receiver.body);
  return answer;
}

}  // namespace kestrel::shell::update
