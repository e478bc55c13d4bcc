// MIME types of the files the shell serves, chosen by file extension.
#pragma once

#include <string_view>

namespace kestrel::assets {

// The MIME type for a path, chosen by its extension (case-insensitive). Text
// types carry "; charset=utf-8". Unknown extensions, and paths without one,
// are "application/octet-stream".
std::string_view mimeTypeForPath(std::string_view path);

// True for formats that are already compressed (pictures, fonts, audio), which
// the asset packer compresses with a fast setting because Brotli gains little.
bool isPrecompressedFormat(std::string_view path);

}  // namespace kestrel::assets
