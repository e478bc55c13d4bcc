// The update manifest: the JSON document at the update endpoint saying which
// version is offered and where each platform's package is.
//
//   {"version": "0.2.63", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
//
// Without "platforms", top-level "url" and "signature" serve every platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrel/shell/outcome.h"
#include "version.h"

namespace kestrel::shell::update {

// Which package of a manifest this program takes: the operating-system word,
// the architecture word and, optionally, the package kind. The key with the
// kind ("windows-x86_64-nsis") is preferred when its entry is complete, then
// the key without it ("linux-x86_64").
struct Platform {
  std::string os;
  std::string arch;
  std::string kind;  // empty: no kind-specific key
};

// The platform this program was built for ("linux-x86_64" on 64-bit Linux).
Platform buildPlatform();

// What the manifest offers for one platform.
struct Offer {
  std::string version;
  std::string notes;    // empty when the manifest has none
  std::string pubDate;  // empty when the manifest has none
  std::string url;
  std::string signature;
};

// Reads a manifest and compares its version with current. Nullopt when the
// version offered is not strictly newer; a failure's text when the document
// is not a manifest (not JSON, fields missing or of the wrong type, a version
// that is not a semantic version) or offers nothing for platform.
Outcome<std::optional<Offer>> readManifest(std::string_view document, std::string_view current,
                                           const Platform& platform);

}  // namespace kestrel::shell::update
