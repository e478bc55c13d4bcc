#include "kestrel/assets/mime.h"

#include <gtest/gtest.h>

namespace kestrel::assets {
namespace {

TEST(Mime, ChosenByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-CW_-jtq0.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.MJS", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.css", "text/css; charset=utf-8"},
      {"/assets/glue-x1.wasm", "application/wasm"},
      {"/assets/frostmoor-9a8b.png", "image/png"},
      {"/guide/main.jpg", "image/jpeg"},
      {"/guide/photo.JPEG", "image/jpeg"},
      {"/icon.svg", "image/svg+xml"},
      {"/data/world.json", "application/json"},
      {"/assets/index.js.map", "application/json"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/sounds/bell.ogg", "audio/ogg"},
      {"/favicon.ico", "image/x-icon"},
      {"/LICENSE", "application/octet-stream"},
      {"/archive.unknownext", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"},
      {"/trailingdot.", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mimeTypeForPath(path), mime) << path;
}

TEST(Mime, KnowsWhichFormatsAreAlreadyCompressed) {
  const std::pair<const char*, bool> cases[] = {
      {"/a.png", true},  {"/a.jpg", true},   {"/a.woff2", true}, {"/a.mp3", true},
      {"/a.js", false},  {"/a.wasm", false}, {"/a.html", false}, {"/a", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(isPrecompressedFormat(path), expected) << path;
}

}  // namespace
}  // namespace kestrel::assets
