// Builds small asset tables in memory for the tests.
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/assets/asset_entry.h"
#include "kestrel/assets/mime.h"

namespace kestrel::shell::app::testing {

class TestTable {
 public:
  // files: request path -> content; sorted here as the packer sorts them.
  explicit TestTable(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {
    std::sort(files_.begin(), files_.end());
    for (const auto& [path, content] : files_) {
      std::string packed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = packed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            reinterpret_cast<std::uint8_t*>(packed.data()));
      packed.resize(size);
      mimes_.push_back(std::string(assets::mimeTypeForPath(path)));
      entries_.push_back({nullptr, blob_.size(), packed.size(), content.size(), nullptr});
      blob_.insert(blob_.end(), packed.begin(), packed.end());
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      entries_[i].path = files_[i].first.c_str();
      entries_[i].mime = mimes_[i].c_str();
    }
  }

  std::vector<assets::AssetEntry>& entries() { return entries_; }
  std::vector<std::uint8_t>& blob() { return blob_; }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<std::string> mimes_;
  std::vector<assets::AssetEntry> entries_;
  std::vector<std::uint8_t> blob_;
};

}  // namespace kestrel::shell::app::testing
