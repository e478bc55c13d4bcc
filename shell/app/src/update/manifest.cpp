/*
 * Parses the update manifest with nlohmann::json into an Offer for one platform. readManifest
 * checks the document, both version numbers, notes and pub_date before it compares versions, so a
 * malformed manifest is reported even when it offers nothing newer. Only for a newer version does
 * it pick a download entry: from "platforms", or from the top level when that key is absent or
 * null.
 */
#include "manifest.h"

#include <nlohmann/json.hpp>

namespace kestrel::shell::update {
namespace {

using nlohmann::json;

// Prefix for faults in the document; a bad running version is reported without it.
constexpr std::string_view kBadManifest = "the update manifest is not valid";

Failure bad(std::string_view detail) { return Failure{std::string(kBadManifest) + ": " + std::string(detail)}; }

// The text under key, "" when absent or null, nullopt when of another type.
std::optional<std::string> optionalText(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// url and signature of an entry when both are non-empty texts.
std::optional<std::pair<std::string, std::string>> completeEntry(const json& entry) {
  // An entry of the wrong type or with empty text is incomplete rather than invalid, so the caller
  // can fall back to the plain key.
  if (!entry.is_object()) return std::nullopt;
  const auto url = entry.find("url");
  const auto signature = entry.find("signature");
  if (url == entry.end() || signature == entry.end() || !url->is_string() || !signature->is_string()) {
    return std::nullopt;
  }
  if (url->get_ref<const std::string&>().empty() || signature->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return std::make_pair(url->get<std::string>(), signature->get<std::string>());
}

}  // namespace

// Decided at compile time. Only Windows sets a kind, and an unlisted architecture becomes
// "unknown".
Platform buildPlatform() {
  Platform platform;
#if defined(_WIN32)
  platform.os = "windows";
  platform.kind = "nsis";
#elif defined(__APPLE__)
  platform.os = "darwin";
#else
  platform.os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  platform.arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  platform.arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  platform.arch = "i686";
#else
  platform.arch = "unknown";
#endif
  return platform;
}

Outcome<std::optional<Offer>> readManifest(std::string_view document, std::string_view current,
                                           const Platform& platform) {
  // With exceptions off, bad JSON yields a discarded value instead of a throw.
  const json manifest = json::parse(document, nullptr, false);
  if (manifest.is_discarded()) return bad("it is not JSON");
  if (!manifest.is_object()) return bad("it is not a JSON object");
  const auto versionField = manifest.find("version");
  if (versionField == manifest.end() || !versionField->is_string()) return bad("it names no version");
  const std::string versionText = versionField->get<std::string>();
  const auto offered = parseVersion(versionText);
  if (!offered) return bad("\"" + versionText + "\" is not a version number");
  const auto running = parseVersion(current);
  if (!running) return Failure{"the running version \"" + std::string(current) + "\" is not a version number"};

  Offer offer;
  offer.version = versionText;
  const auto notes = optionalText(manifest, "notes");
  if (!notes) return bad("\"notes\" is not text");
  offer.notes = *notes;
  const auto pubDate = optionalText(manifest, "pub_date");
  if (!pubDate) return bad("\"pub_date\" is not text");
  offer.pubDate = *pubDate;

  if (compareVersions(*offered, *running) <= 0) return std::optional<Offer>();

  const std::string plainKey = platform.os + "-" + platform.arch;
  std::optional<std::pair<std::string, std::string>> entry;
  // On 64-bit Windows "windows-x86_64-nsis" is tried first, then "windows-x86_64" if that entry is
  // missing or incomplete. A non-object "platforms" fails, while a missing key ends in the
  // no-download failure below.
  if (const auto platforms = manifest.find("platforms"); platforms != manifest.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return bad("\"platforms\" is not an object");
    if (!platform.kind.empty()) {
      if (const auto it = platforms->find(plainKey + "-" + platform.kind); it != platforms->end()) {
        entry = completeEntry(*it);
      }
    }
    if (!entry) {
      if (const auto it = platforms->find(plainKey); it != platforms->end()) entry = completeEntry(*it);
    }
  } else {
    entry = completeEntry(manifest);
  }
  if (!entry) return Failure{"version " + versionText + " offers no download for " + plainKey};
  offer.url = std::move(entry->first);
  offer.signature = std::move(entry->second);
  return std::optional<Offer>(std::move(offer));
}

}  // namespace kestrel::shell::update
