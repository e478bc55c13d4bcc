// The audio files behind the game's media packages, served over HTTP at
// /media/<file> on the JSON interface's port. The engine makes them itself at
// start: a few sine tones per alert sound and a short looping phrase per
// soundtrack track. Every file is 16-bit mono PCM WAV, also the ones named
// ".mp3" (the names the packages must use); players sniff the content.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kestrel::engine::api {

inline constexpr std::string_view kMediaPath = "/media/";

class MediaFiles {
 public:
  struct File {
    std::string contentType;
    std::string bytes;
  };

  // Makes every file of game::media::fileNames().
  MediaFiles();

  // The file of that exact name, or null: only names from the fixed table.
  const File* find(std::string_view name) const;
  std::size_t size() const { return files_.size(); }

 private:
  std::map<std::string, File, std::less<>> files_;
};

}  // namespace kestrel::engine::api
