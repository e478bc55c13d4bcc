// Unpacking an update package: a gzip-compressed tar archive (ustar, with pax
// and GNU long names) holding regular files and folders only. Every name must
// stay inside the destination: absolute names, ".." and links of any kind are
// refused, as are device files and the like.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "kestrel/shell/outcome.h"

namespace kestrel::shell::update {

// The most bytes a package may unpack to.
inline constexpr std::size_t kMaxUnpackedBytes = std::size_t{2} << 30;

// Unpacks package into destination, an existing empty folder. On failure the
// folder may hold part of the content; the caller removes it.
Outcome<void> unpackTarGz(std::string_view package, const std::filesystem::path& destination,
                          std::size_t maxUnpackedBytes = kMaxUnpackedBytes);

}  // namespace kestrel::shell::update
