/*
 * Loads the game library asynchronously through a LibraryFetchPort, in a fixed order: an optional
 * cache read, then meta.json for the revision, then either the cached snapshot or the five data
 * files, then a second meta.json read, then the build. All progress lives in a shared State, and
 * every port callback holds only a weak_ptr to it, so a callback that arrives after the loader is
 * gone does nothing. Every path ends in finish, which runs the done callback at most once with
 * success, an offline-cache fallback or an error. A fresh snapshot is written back to the cache
 * when caching is on.
 */
#include "kestrel/world/library_loader.h"

#include <array>
#include <cmath>
#include <utility>

namespace kestrel::world {

namespace {

constexpr std::array<const char*, 5> kFiles = {"items.json", "mobs.json", "zones.json", "shops.json",
                                               "places.json"};

// The `built` of meta.json: a non-negative safe integer.
std::optional<std::int64_t> revisionOf(const std::string& text) {
  const Json meta = parseJson(text);
  const Json* built = meta.is_object() ? findField(meta, "built") : nullptr;
  if (!built || !built->is_number()) return std::nullopt;
  const double value = built->get<double>();
  // The upper bound is 2^53−1, the largest integer a double holds exactly, so the cast below is
  // exact; 12.0 gives 12, while 12.5, -1 and NaN give nullopt.
  if (!std::isfinite(value) || value < 0 || std::floor(value) != value || value > 9007199254740991.0)
    return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

// Owned by the loader through a shared_ptr and reached by callbacks through weak_ptr. files is
// indexed like kFiles, and pending counts the file fetches still outstanding.
struct LibraryLoader::State : std::enable_shared_from_this<State> {
  LibraryFetchPort& port;
  bool fresh;
  bool usesCache;
  Done done;
  bool finished = false;
  std::optional<Json> cached;
  std::int64_t built = 0;
  struct File {
    bool ok = false;
    std::string text;
    std::string error;
  };
  std::array<File, kFiles.size()> files;
  std::size_t pending = 0;

  State(LibraryFetchPort& p, bool f, bool c, Done d) : port(p), fresh(f), usesCache(c), done(std::move(d)) {}

  void finish(Result<LibraryLoad> result) {
    // Guards the single delivery: later calls from late callbacks, cancel or build return here.
    // done is moved out before the call, so the callback object is released even if it re-enters.
    if (finished) return;
    finished = true;
    Done callback = std::move(done);
    if (callback) callback(std::move(result));
  }
  void fail(std::string error) { finish(Result<LibraryLoad>::failure(std::move(error))); }
  void succeed(LibrarySnapshot snapshot, LibraryProvenance provenance, std::string warning = {}) {
    LibraryLoad load;
    load.snapshot = std::make_shared<const LibrarySnapshot>(std::move(snapshot));
    load.provenance = provenance;
    load.warning = std::move(warning);
    finish(Result<LibraryLoad>::success(std::move(load)));
  }

  void start() {
    // The cache is consulted only when caching is on and a fresh load was not asked for. An entry
    // is kept only if it is a JSON object.
    if (usesCache && !fresh) {
      std::weak_ptr<State> weak = weak_from_this();
      port.cacheGet([weak](std::optional<Json> entry) {
        auto self = weak.lock();
        if (!self || self->finished) return;
        if (entry && entry->is_object()) self->cached = std::move(*entry);
        self->readMeta();
      });
    } else {
      readMeta();
    }
  }

  void readMeta() {
    std::weak_ptr<State> weak = weak_from_this();
    port.fetch("meta.json", [weak](bool ok, std::string text, std::string error) {
      auto self = weak.lock();
      if (!self || self->finished) return;
      std::optional<std::int64_t> revision;
      if (ok) {
        revision = revisionOf(text);
        if (!revision) error = std::string(kLibraryRevisionInvalid);
      }
      // A failed fetch with an empty message still yields a non-empty error to report or to carry
      // as the offline warning.
      if (error.empty()) error = std::string(kLibraryRevisionInvalid);
      // Without a valid revision, a usable cached snapshot is still delivered, marked
      // OfflineCache, with the error as its warning. Otherwise the load fails.
      if (!revision) {
        if (self->cached) {
          auto snapshot = snapshotFromCacheEntry(*self->cached);
          if (snapshot.ok)
            return self->succeed(std::move(snapshot.value), LibraryProvenance::OfflineCache, error);
        }
        return self->fail(error);
      }
      self->built = *revision;
      if (self->cached) {
        const Json* cachedBuilt = findField(*self->cached, "built");
        // The cache is reused only when its stored built equals the server revision, compared as
        // doubles. The five files are then never fetched.
        if (cachedBuilt && cachedBuilt->is_number() && cachedBuilt->get<double>() == static_cast<double>(*revision)) {
          auto snapshot = snapshotFromCacheEntry(*self->cached);
          if (snapshot.ok) return self->succeed(std::move(snapshot.value), LibraryProvenance::Connected);
        }
      }
      self->readFiles();
    });
  }

  void readFiles() {
    // pending is set before the first fetch, so a port that answers synchronously counts down from
    // the full total.
    pending = kFiles.size();
    std::weak_ptr<State> weak = weak_from_this();
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
      port.fetch(kFiles[i], [weak, i](bool ok, std::string text, std::string error) {
        auto self = weak.lock();
        if (!self || self->finished) return;
        self->files[i] = File{ok, std::move(text), std::move(error)};
        if (--self->pending == 0) self->checkRevisionAgain();
      });
      // A fetch call may end the load, for example through cancel from inside the port, and no
      // further fetches are issued after that.
      if (finished) return;
    }
  }

  void checkRevisionAgain() {
    std::weak_ptr<State> weak = weak_from_this();
    // Re-reading meta.json after all files arrive rejects a set of files that straddles a library
    // update. A different revision fails with kLibraryChanged instead of building mixed data.
    port.fetch("meta.json", [weak](bool ok, std::string text, std::string error) {
      auto self = weak.lock();
      if (!self || self->finished) return;
      if (!ok) return self->fail(error);
      const auto revision = revisionOf(text);
      if (!revision) return self->fail(std::string(kLibraryRevisionInvalid));
      if (*revision != self->built) return self->fail(std::string(kLibraryChanged));
      self->build();
    });
  }

  void build() {
    std::array<Json, kFiles.size()> parsed;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
      const File& file = files[i];
      // Only a failed places.json fetch is tolerated; its slot stays a default-constructed Json.
      // Any other failed file fails the load with its error or kLibraryIncomplete.
      const bool optional = i == kFiles.size() - 1;  // places.json
      if (!file.ok) {
        if (optional) continue;
        return fail(file.error.empty() ? std::string(kLibraryIncomplete) : file.error);
      }
      parsed[i] = parseJson(file.text);
      // Text that does not parse is passed on as JSON null, leaving buildLibrarySnapshot to decide
      // whether that is acceptable.
      if (parsed[i].is_discarded()) parsed[i] = nullptr;
    }
    auto snapshot = buildLibrarySnapshot(built, parsed[0], parsed[1], parsed[2], parsed[3], parsed[4]);
    if (!snapshot.ok) return fail(snapshot.error);
    if (usesCache) port.cachePut(snapshot.value.raw);
    succeed(std::move(snapshot.value), LibraryProvenance::Connected);
  }
};

LibraryLoader::LibraryLoader(LibraryFetchPort& port, bool fresh, bool usesCache, Done done)
    : state_(std::make_shared<State>(port, fresh, usesCache, std::move(done))) {}

// Marks the state finished and drops done, so callbacks still queued in the port neither report
// nor continue.
LibraryLoader::~LibraryLoader() {
  state_->finished = true;
  state_->done = nullptr;
}

void LibraryLoader::start() {
  // The local copy keeps State alive for the whole call, even if the done callback destroys this
  // loader.
  auto keep = state_;
  keep->start();
}

void LibraryLoader::cancel() {
  auto keep = state_;
  keep->fail(std::string(kLibraryCanceled));
}

bool LibraryLoader::finished() const { return state_->finished; }

}  // namespace kestrel::world
