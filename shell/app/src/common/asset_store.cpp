/*
 * Serves the embedded interface from a path-sorted table whose Brotli streams share one blob. A
 * raw request path is normalised, resolve() picks an entry by exact, page and folder fallbacks
 * ending at /index.html, and read() decompresses it; validate() checks the order and bounds that
 * find() relies on.
 */
#include "asset_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace kestrel::shell::app {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string normaliseRequestPath(std::string_view raw) {
  // Cutting before decoding keeps an escaped %3F or %23 inside the path instead of ending it
  // there.
  const auto cut = raw.find_first_of("?#");
  if (cut != std::string_view::npos) raw = raw.substr(0, cut);
  std::string path;
  path.reserve(raw.size() + 1);
  if (raw.empty() || raw.front() != '/') path.push_back('/');
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A % decodes only with two following hex digits; e.g. "app%2Ejs?v=2" gives "/app.js", while
    // "%zz" or a trailing "%4" are copied as they stand.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      const int hi = hexValue(raw[i + 1]);
      const int lo = hexValue(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        path.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    path.push_back(raw[i]);
  }
  return path;
}

AssetStore::AssetStore(std::span<const AssetEntry> entries, std::span<const std::uint8_t> blob)
    : entries_(entries), blob_(blob) {}

std::optional<std::string> AssetStore::validate() const {
  std::string_view previous;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const AssetEntry& entry = entries_[i];
    const std::string_view path = entry.path ? entry.path : "";
    if (path.empty() || path.front() != '/') return "asset path \"" + std::string(path) + "\" does not begin with /";
    // Strict less-than against the previous path also rejects duplicates, which the binary search
    // could not tell apart.
    if (i > 0 && !(previous < path)) return "asset table is not sorted at \"" + std::string(path) + "\"";
    // Written as a subtraction so offset plus size cannot overflow; the first test keeps it
    // non-negative. Example: blob 100, offset 90, compressed 20 gives 20 > 10, outside.
    if (entry.offset > blob_.size() || entry.compressedSize > blob_.size() - entry.offset) {
      return "asset \"" + std::string(path) + "\" lies outside the asset blob";
    }
    if (entry.mime == nullptr || *entry.mime == '\0') return "asset \"" + std::string(path) + "\" has no MIME type";
    previous = path;
  }
  if (find("/index.html") == nullptr) return "asset table has no /index.html";
  return std::nullopt;
}

const AssetEntry* AssetStore::find(std::string_view path) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                                   [](const AssetEntry& entry, std::string_view key) { return entry.path < key; });
  // lower_bound gives the first entry not below path, so equality still has to be confirmed.
  if (it == entries_.end() || std::string_view(it->path) != path) return nullptr;
  return &*it;
}

const AssetEntry* AssetStore::resolve(std::string_view path) const {
  if (const AssetEntry* exact = find(path)) return exact;
  std::string_view base = path;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (!base.empty()) {
    if (const AssetEntry* page = find(std::string(base) + ".html")) return page;
    if (const AssetEntry* index = find(std::string(base) + "/index.html")) return index;
  }
  return find("/index.html");
}

std::optional<std::string> AssetStore::read(const AssetEntry& entry) const {
  // Repeated here so read() stays inside the blob even for an entry validate() never checked.
  if (entry.offset > blob_.size() || entry.compressedSize > blob_.size() - entry.offset) return std::nullopt;
  std::string out(entry.size, '\0');
  std::size_t decoded = out.size();
  // BrotliDecoderDecompress wants a non-null output pointer even for empty files.
  std::uint8_t empty = 0;
  std::uint8_t* target = out.empty() ? &empty : reinterpret_cast<std::uint8_t*>(out.data());
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(entry.compressedSize, blob_.data() + entry.offset, &decoded, target);
  // A stream that decodes to a different byte count than recorded is treated as corrupt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) return std::nullopt;
  return out;
}

}  // namespace kestrel::shell::app
