/*
 * Maps a file path to a MIME type and to whether its format is already compressed, using one table
 * keyed by extension. rowForPath takes the file name after the last '/', takes the text after its
 * last '.', lower-cases it and scans kMimeRows in order. mimeTypeForPath and isPrecompressedFormat
 * both call it and differ only in which field they read. A path with no extension, an empty one,
 * or one not in the table yields application/octet-stream and false.
 */
#include "kestrel/assets/mime.h"

#include <array>
#include <cctype>
#include <string>

namespace kestrel::assets {
namespace {

struct MimeRow {
  std::string_view extension;  // lower case, without the dot
  std::string_view mime;
  // Read only by isPrecompressedFormat; true for exactly the rows from png onward.
  bool precompressed;
};

// Each extension appears once and in lower case, because rowForPath lower-cases before comparing;
// an upper-case entry would never match.
constexpr std::array kMimeRows{
    MimeRow{"html", "text/html; charset=utf-8", false},
    MimeRow{"htm", "text/html; charset=utf-8", false},
    MimeRow{"js", "text/javascript; charset=utf-8", false},
    MimeRow{"mjs", "text/javascript; charset=utf-8", false},
    MimeRow{"cjs", "text/javascript; charset=utf-8", false},
    MimeRow{"css", "text/css; charset=utf-8", false},
    MimeRow{"json", "application/json", false},
    MimeRow{"map", "application/json", false},
    MimeRow{"webmanifest", "application/manifest+json", false},
    MimeRow{"txt", "text/plain; charset=utf-8", false},
    MimeRow{"md", "text/markdown; charset=utf-8", false},
    MimeRow{"xml", "application/xml", false},
    MimeRow{"wasm", "application/wasm", false},
    MimeRow{"svg", "image/svg+xml", false},
    MimeRow{"ico", "image/x-icon", false},
    MimeRow{"bmp", "image/bmp", false},
    MimeRow{"wav", "audio/wav", false},
    MimeRow{"ttf", "font/ttf", false},
    MimeRow{"otf", "font/otf", false},
    MimeRow{"png", "image/png", true},
    MimeRow{"jpg", "image/jpeg", true},
    MimeRow{"jpeg", "image/jpeg", true},
    MimeRow{"gif", "image/gif", true},
    MimeRow{"webp", "image/webp", true},
    MimeRow{"avif", "image/avif", true},
    MimeRow{"woff", "font/woff", true},
    MimeRow{"woff2", "font/woff2", true},
    MimeRow{"mp3", "audio/mpeg", true},
    MimeRow{"ogg", "audio/ogg", true},
    MimeRow{"oga", "audio/ogg", true},
    MimeRow{"opus", "audio/ogg", true},
    MimeRow{"m4a", "audio/mp4", true},
    MimeRow{"mp4", "video/mp4", true},
    MimeRow{"webm", "video/webm", true},
    MimeRow{"zip", "application/zip", true},
    MimeRow{"gz", "application/gzip", true},
};

const MimeRow* rowForPath(std::string_view path) {
  const auto slash = path.find_last_of('/');
  // Dots in directories are skipped: for "v1.2/readme" the name is "readme", which has no dot.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A trailing dot ("notes.") gives nullptr, while "archive.tar.gz" yields "gz" and ".png" yields
  // "png".
  if (dot == std::string_view::npos || dot + 1 == name.size()) return nullptr;
  std::string extension;
  for (char c : name.substr(dot + 1)) {
    extension.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  for (const MimeRow& row : kMimeRows) {
    if (row.extension == extension) return &row;
  }
  return nullptr;
}

}  // namespace

std::string_view mimeTypeForPath(std::string_view path) {
  const MimeRow* row = rowForPath(path);
  return row ? row->mime : std::string_view{"application/octet-stream"};
}

bool isPrecompressedFormat(std::string_view path) {
  const MimeRow* row = rowForPath(path);
  return row != nullptr && row->precompressed;
}

}  // namespace kestrel::assets
