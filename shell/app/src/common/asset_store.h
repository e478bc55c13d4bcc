// Lookup and decompression of the embedded user-interface assets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/assets/asset_entry.h"

namespace kestrel::shell::app {

using assets::AssetEntry;

// The request path of a URI path as the scheme handler receives it: the query
// and fragment are dropped, percent escapes are decoded (malformed ones are
// kept as they are) and the result begins with "/".
std::string normaliseRequestPath(std::string_view rawPath);

// A read-only view of an asset table (entries sorted by path, plus the blob
// their Brotli streams live in). Does not own the memory.
class AssetStore {
 public:
  AssetStore(std::span<const AssetEntry> entries, std::span<const std::uint8_t> blob);

  // Checks the table: paths begin with "/", are sorted and unique, every stream
  // lies inside the blob, and "/index.html" exists. Returns the first problem.
  std::optional<std::string> validate() const;

  // Exact lookup; nullptr when absent.
  const AssetEntry* find(std::string_view path) const;

  // The entry that answers a request path: the path itself, else the path
  // with ".html" appended, else with "/index.html" appended, else
  // "/index.html" (a trailing "/" of the path is dropped before appending).
  // nullptr only when the table has no "/index.html".
  const AssetEntry* resolve(std::string_view path) const;

  // The decompressed bytes of an entry; nullopt when its stream is corrupt or
  // does not decode to the recorded size.
  std::optional<std::string> read(const AssetEntry& entry) const;

  std::size_t size() const { return entries_.size(); }
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::uint8_t> blob_;
};

}  // namespace kestrel::shell::app
