// Loading the Library files: the revision first, the saved copy when it is current (or
// when the revision cannot be read), else every file, checked and saved.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/base/json.h"
#include "kestrel/base/result.h"
#include "kestrel/world/library.h"

namespace kestrel::world {

// The export fetcher and the client cache, provided by the owner. Replies may come at
// once or later, on the event thread.
class LibraryFetchPort {
 public:
  virtual ~LibraryFetchPort() = default;
  using FetchDone = std::function<void(bool ok, std::string text, std::string error)>;
  virtual void fetch(const std::string& fileName, FetchDone done) = 0;
  // The "codex" cache entry, nothing when absent or unreadable.
  virtual void cacheGet(std::function<void(std::optional<Json>)> done) = 0;
  // Failures are ignored.
  virtual void cachePut(const Json& entry) = 0;
};

struct LibraryLoad {
  std::shared_ptr<const LibrarySnapshot> snapshot;
  LibraryProvenance provenance = LibraryProvenance::Connected;
  std::string warning;  // why the saved copy was used
};

inline constexpr std::string_view kLibraryRevisionInvalid = "The Library revision is invalid.";
inline constexpr std::string_view kLibraryChanged = "The world changed while loading the Library. Refresh again.";
inline constexpr std::string_view kLibraryIncomplete = "The Library export is incomplete.";
inline constexpr std::string_view kLibraryCanceled = "Library request canceled.";

// One load. `done` is called exactly once (also on cancel()); it may run inside start()
// when the port answers at once.
// Destroying the loader cancels it without calling `done`.
class LibraryLoader {
 public:
  using Done = std::function<void(Result<LibraryLoad>)>;
  // `usesCache`: false for a private (builder) export, which is never read from or
  // saved to the cache.
  LibraryLoader(LibraryFetchPort& port, bool fresh, bool usesCache, Done done);
  ~LibraryLoader();
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  void start();
  void cancel();
  bool finished() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kestrel::world
