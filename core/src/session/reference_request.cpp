/*
 * Fetches one reference file over a websocket. It waits for a hello with version 1, sends a
 * Library.Get request, then resolves on the matching response. ReferenceFetch keeps itself alive
 * through the captures in its socket handlers, while the timer and cancel callbacks hold only weak
 * references. finish runs once: it clears the timer, removes the cancel listener, closes the
 * socket and calls done. fetchReference checks the name and any earlier cancel before creating a
 * fetch.
 */
#include "kestrel/session/reference_request.h"

#include <optional>
#include <string_view>

#include "kestrel/protocol/engine_reader.h"

namespace kestrel::session {

namespace {

// If no result arrives within this many milliseconds, the fetch fails as timed out.
constexpr double kReferenceTimeoutMs = 8000;

class ReferenceFetch : public std::enable_shared_from_this<ReferenceFetch> {
 public:
  ReferenceFetch(Host& host, std::string file, std::shared_ptr<CancelSignal> signal,
                 std::function<void(const ReferenceResult&)> done)
      : host_(host), file_(std::move(file)), signal_(std::move(signal)), done_(std::move(done)) {}

  void start(const std::string& url) {
    std::weak_ptr<ReferenceFetch> weak = weak_from_this();
    auto self = shared_from_this();  // the socket's handlers keep the fetch alive
    socket_ = host_.wsOpen(url, Host::WebSocketHandlers{
                                    [] {},
                                    [self](const Bytes& bytes) { self->message(bytes); },
                                    [self](int, const std::string& reason, bool wasClean) {
                                      // An unclean close reports a socket error. A clean close
                                      // reports its reason, or a generic closed error when the
                                      // reason is empty.
                                      if (!wasClean) {
                                        self->fail(kReferenceSocketError);
                                      } else {
                                        self->fail(reason.empty() ? kReferenceClosed : reason);
                                      }
                                    },
                                });
    timer_ = host_.setTimer(kReferenceTimeoutMs, [weak] {
      if (auto fetch = weak.lock()) {
        // The fired timer is forgotten first, so finish does not try to clear it.
        fetch->timer_.reset();
        fetch->fail(kReferenceTimedOut);
      }
    });
    if (signal_) {
      removeCancel_ = signal_->onCancel([weak] {
        if (auto fetch = weak.lock()) fetch->finish({false, {}, kReferenceCanceled, true});
      });
    }
  }

 private:
  void message(const Bytes& bytes) {
    if (finished_) return;
    const Json msg = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (msg.is_discarded()) {
      fail(protocol::kInvalidJson);
      return;
    }
    const std::string type = stringField(msg, "type");
    if (type == "hello") {
      const Json* version = findField(msg, "version");
      // Any hello without a numeric version equal to 1 fails the fetch before a request is sent.
      if (!version || !version->is_number() || *version != 1) {
        fail(kReferenceVersion);
        return;
      }
      const std::string request =
          protocol::EngineReader::requestMessage("library-1", "Library.Get", Json{{"file", file_}});
      host_.wsSend(socket_, Bytes(request.begin(), request.end()), true);
    } else if (type == "response" && stringField(msg, "id") == "library-1") {
      if (!boolField(msg, "ok")) {
        fail(stringField(msg, "error", kReferenceUnavailable));
        return;
      }
      const Json* data = findField(msg, "data");
      Json content;
      if (data && data->is_object()) {
        const Json* raw = findField(*data, "content");
        const Json* encodings = findField(*data, "contentEncodings");
        // Encoded fields are decoded when contentEncodings is given. Content that is not a string
        // is returned as dumped JSON text.
        content = raw ? (encodings ? protocol::decodeFields(*raw, *encodings) : *raw) : Json();
      } else if (data) {
        content = *data;
      }
      finish({true, content.is_string() ? content.get<std::string>() : dumpJson(content), {}, false});
    }
  }

  void fail(const std::string& error) { finish({false, {}, error, false}); }

  void finish(const ReferenceResult& result) {
    if (finished_) return;
    finished_ = true;
    if (timer_) host_.clearTimer(*timer_);
    timer_.reset();
    if (removeCancel_) removeCancel_();
    removeCancel_ = nullptr;
    host_.wsClose(socket_);
    // done is moved out before the call, so the stored callback is released. Any later finish is
    // already stopped by finished_.
    auto done = std::move(done_);
    done(result);
  }

  Host& host_;
  std::string file_;
  std::shared_ptr<CancelSignal> signal_;
  std::function<void(const ReferenceResult&)> done_;
  Host::SocketId socket_ = 0;
  std::optional<Host::TimerId> timer_;
  Remover removeCancel_;
  bool finished_ = false;
};

}  // namespace

// Repeated calls notify listeners only once.
void CancelSignal::cancel() {
  if (canceled_) return;
  canceled_ = true;
  listeners_.call();
}

// Accepts only lowercase letters, digits, underscores and hyphens before ".json". So "a_b.json"
// passes, while "A.json", "x/y.json" and ".json" fail.
bool validReferenceName(const std::string& file) {
  constexpr std::string_view kSuffix = ".json";
  if (file.size() <= kSuffix.size() || file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < file.size() - kSuffix.size(); ++i) {
    const char c = file[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

void fetchReference(Host& host, const std::string& url, const std::string& file,
                    std::shared_ptr<CancelSignal> signal, std::function<void(const ReferenceResult&)> done) {
  if (!validReferenceName(file)) {
    done({false, {}, kInvalidReferenceName, false});
    return;
  }
  // An already-canceled signal reports canceled without opening a socket.
  if (signal && signal->canceled()) {
    done({false, {}, kReferenceCanceled, true});
    return;
  }
  auto fetch = std::make_shared<ReferenceFetch>(host, file, std::move(signal), std::move(done));
  fetch->start(url);
}

}  // namespace kestrel::session
