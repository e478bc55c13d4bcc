// Export fetchers: read one file of the engine's world export by name. The public one
// asks the engine's reference interface; the private (builder) one reads the builder's
// export over HTTP with a pass, falling back to pieces through builder channels.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "kestrel/builder/builder_channel.h"
#include "kestrel/platform/host.h"
#include "kestrel/session/reference_request.h"

namespace kestrel::session {
class GameSession;
}

namespace kestrel::builder {

inline constexpr const char* kNeedsDirectApi = "The builder Library needs the direct engine API.";
inline constexpr const char* kAccessChanged = "Builder access changed. Reopen this view.";
inline constexpr const char* kExportChanged = "The export changed. Refresh this view.";
inline constexpr const char* kExportTooLarge = "The builder export is too large.";
inline constexpr const char* kExportIncomplete = "The builder export was incomplete.";

inline constexpr std::size_t kPieceBytes = 3000;
inline constexpr std::int64_t kMaxExportBytes = 16000000;
inline constexpr int kPieceChannels = 3;
inline constexpr int kMaxPieceRequests = 6;

using FetchDone = std::function<void(bool ok, const std::string& text, const std::string& error)>;

// Whether a file name may be asked for: lower-case letters, digits, "_" or "-", then ".json".
bool validExportName(const std::string& file);
// "wss:" -> "https:", "ws:" -> "http:", host kept, path dropped.
std::string httpOrigin(const std::string& engineAddress);

class ExportFetcher {
 public:
  virtual ~ExportFetcher() = default;
  virtual void fetch(const std::string& file, std::shared_ptr<session::CancelSignal> signal, FetchDone done) = 0;
  // Whether what it reads may be kept in the client cache.
  virtual bool cacheable() const = 0;
  virtual bool isPrivate() const = 0;
};

// Client-wide state of the private fetchers: passes per session and the limit on
// piece requests in flight (callers wait first come, first served).
class ExportContext {
 public:
  explicit ExportContext(BuilderContext& builder) : builder_(builder) {}
  BuilderContext& builder() { return builder_; }

  struct Pass {
    std::string pass;
    double expiresAt = 0;
    std::int64_t epoch = 0;
  };
  std::map<std::string, Pass> passes;  // by session id

  void acquire(std::function<void()> start);
  void release();
  int running() const { return running_; }

 private:
  BuilderContext& builder_;
  int running_ = 0;
  std::deque<std::function<void()>> waiting_;
};

class PublicFetcher final : public ExportFetcher {
 public:
  PublicFetcher(Host& host, std::string address, bool defaultAddress)
      : host_(host), address_(std::move(address)), default_(defaultAddress) {}
  void fetch(const std::string& file, std::shared_ptr<session::CancelSignal> signal, FetchDone done) override;
  bool cacheable() const override { return default_; }
  bool isPrivate() const override { return false; }

 private:
  Host& host_;
  std::string address_;
  bool default_;
};

class PrivateFetcher final : public ExportFetcher {
 public:
  // `stillSource` tells whether the session is still the data source with the epoch,
  // builder rights and connection it had when the fetcher was made.
  PrivateFetcher(Host& host, ExportContext& context, std::shared_ptr<session::GameSession> session,
                 std::string engineAddress, std::function<bool()> stillSource);
  void fetch(const std::string& file, std::shared_ptr<session::CancelSignal> signal, FetchDone done) override;
  bool cacheable() const override { return false; }
  bool isPrivate() const override { return true; }

 private:
  struct Read;
  void readPieces(const std::string& file, std::shared_ptr<session::CancelSignal> signal, FetchDone done);

  Host& host_;
  ExportContext& context_;
  std::shared_ptr<session::GameSession> session_;
  std::string address_;
  std::function<bool()> stillSource_;
};

}  // namespace kestrel::builder
