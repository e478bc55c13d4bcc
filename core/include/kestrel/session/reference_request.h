// One-shot fetch of a reference data file (such as "meta.json") over its own
// WebSocket to a game's engine endpoint: greeting, one "Library.Get" request with id
// "library-1", its answer, closure.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kestrel/platform/host.h"
#include "kestrel/session/listener_set.h"

namespace kestrel::session {

inline constexpr const char* kInvalidReferenceName = "Invalid reference file name.";
inline constexpr const char* kReferenceCanceled = "Library request canceled.";
inline constexpr const char* kReferenceTimedOut = "The game engine reference request timed out.";
inline constexpr const char* kReferenceVersion = "Unsupported game engine API version.";
inline constexpr const char* kReferenceUnavailable = "The engine could not provide this reference data.";
inline constexpr const char* kReferenceSocketError = "The game engine reference API is unavailable.";
inline constexpr const char* kReferenceClosed = "The game engine closed the reference request.";

// A cancellation signal shared between a caller and the work it started.
class CancelSignal {
 public:
  void cancel();
  bool canceled() const { return canceled_; }
  Remover onCancel(std::function<void()> listener) { return listeners_.add(std::move(listener)); }

 private:
  bool canceled_ = false;
  ListenerSet<> listeners_;
};

struct ReferenceResult {
  bool ok = false;
  std::string content;  // the file's text when ok
  std::string error;    // the failure text otherwise
  bool canceled = false;
};

// Fetches `file` (lower-case letters, digits, "_" or "-", then ".json") from the
// engine at `url`; `done` runs exactly once, later unless the name is invalid or the
// signal is already set. Fails after 8000 ms, when canceled, on a socket error (a
// closure that is not clean), on a closure before the answer and on a rejection; a
// text `content` is returned as it is, anything else as its JSON text.
void fetchReference(Host& host, const std::string& url, const std::string& file,
                    std::shared_ptr<CancelSignal> signal, std::function<void(const ReferenceResult&)> done);

bool validReferenceName(const std::string& file);

}  // namespace kestrel::session
