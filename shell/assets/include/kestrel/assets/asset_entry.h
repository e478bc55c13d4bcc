// One entry of the embedded asset table. The table is generated at build time
// from the front-end build output (see shell/assets/src/asset_pack.cpp); the
// entries are sorted by path, and each names a Brotli stream inside one blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrel::assets {

struct AssetEntry {
  const char* path;              // absolute request path, e.g. "/index.html"
  std::uint64_t offset;          // start of the Brotli stream in the blob
  std::uint64_t compressedSize;  // length of the Brotli stream
  std::uint64_t size;            // length of the file once decompressed
  const char* mime;              // Content-Type to answer with
};

// The table linked into the program: entries sorted by path, and the blob.
std::span<const AssetEntry> embeddedEntries();
std::span<const std::uint8_t> embeddedBlob();

}  // namespace kestrel::assets
