// The read-only world export the client's map and Library are built from:
// meta.json (the revision), world.json (rooms, zones, sectors), items.json,
// mobs.json, zones.json, shops.json and places.json, as JSON texts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/world.h"

namespace kestrel::engine::world {

struct ExportFiles {
  // Revision of the world data: the same for the public and the private
  // export of one world, different when the data differs. A safe integer
  // (below 2^53) so JSON readers keep it exact.
  std::uint64_t built = 0;
  std::map<std::string, std::string> files;  // file name -> text
};

// The export's file names, meta.json first.
const std::vector<std::string>& exportFileNames();

// Renders every file. Without `includeHidden`, zones marked codex-hidden are
// left out with their rooms, creatures, items, shops and places, and so is
// every exit, source or sale that leads into them.
ExportFiles exportFiles(const World& world, bool includeHidden);

// The same, rendered once per world data revision and kept with the world.
std::shared_ptr<const ExportFiles> cachedExportFiles(const World& world, bool includeHidden);

}  // namespace kestrel::engine::world
