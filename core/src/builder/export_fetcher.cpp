/*
 * Fetches export files, publicly by reference or privately through the engine. The private path
 * first tries HTTP with a short-lived pass. The pass is requested over the session and cached per
 * session id, epoch and expiry. Any failure there forgets the pass and falls back to reading
 * hex-encoded pieces over several builder channels. The piece read asks for offset 0 to learn size
 * and stamp, then spreads later offsets across lanes through a shared cursor. ExportContext caps
 * concurrent piece requests across all reads. Each piece must echo offset, size and stamp and have
 * the expected length, and stillSource is checked before each request and before success.
 */
#include "kestrel/builder/export_fetcher.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kestrel/session/game_session.h"

namespace kestrel::builder {

namespace {

// Passes use lowercase hex only, while decoded piece data accepts both cases.
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isHex(char c) { return isLowerHex(c) || (c >= 'A' && c <= 'F'); }

bool validPass(const std::string& pass) {
  // A pass is exactly 32 lowercase hex digits.
  return pass.size() == 32 && std::all_of(pass.begin(), pass.end(), isLowerHex);
}

// Expects a character that already passed isHex.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The bytes of a text of hexadecimal pairs; nothing when it is not one.
std::optional<std::string> decodeHex(const Json* hex) {
  if (!hex || !hex->is_string()) return std::nullopt;
  const std::string& text = hex->get_ref<const std::string&>();
  // Odd lengths are rejected. An empty string decodes to empty bytes.
  if (text.size() % 2 != 0 || !std::all_of(text.begin(), text.end(), isHex)) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(static_cast<char>(hexValue(text[i]) * 16 + hexValue(text[i + 1])));
  }
  return bytes;
}

std::optional<std::int64_t> integerField(const Json& object, std::string_view key) {
  const Json* value = findField(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  const double d = value->get<double>();
  // Accepts whole numbers in either integer or float JSON form.
  if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

}  // namespace

bool validExportName(const std::string& file) { return session::validReferenceName(file); }

std::string httpOrigin(const std::string& engineAddress) {
  std::string scheme;
  std::string rest;
  if (engineAddress.rfind("wss://", 0) == 0) {
    scheme = "https://";
    rest = engineAddress.substr(6);
  } else if (engineAddress.rfind("ws://", 0) == 0) {
    scheme = "http://";
    rest = engineAddress.substr(5);
  } else if (auto at = engineAddress.find("://"); at != std::string::npos) {
    scheme = engineAddress.substr(0, at + 3);
    rest = engineAddress.substr(at + 3);
  } else {
    rest = engineAddress;
  }
  const auto end = rest.find_first_of("/?#");
  return scheme + (end == std::string::npos ? rest : rest.substr(0, end));
}

void ExportContext::acquire(std::function<void()> start) {
  // A start runs at once only while under the cap with nobody waiting, so queued starts keep their
  // order.
  if (running_ < kMaxPieceRequests && waiting_.empty()) {
    ++running_;
    start();
    return;
  }
  waiting_.push_back(std::move(start));
}

void ExportContext::release() {
  if (running_ > 0) --running_;
  // Starts waiters while slots are free. A started function may call release itself, as ask's does
  // when the read has finished.
  while (running_ < kMaxPieceRequests && !waiting_.empty()) {
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    ++running_;
    next();
  }
}

void PublicFetcher::fetch(const std::string& file, std::shared_ptr<session::CancelSignal> signal, FetchDone done) {
  session::fetchReference(host_, address_, file, std::move(signal),
                          [done = std::move(done)](const session::ReferenceResult& r) {
                            done(r.ok, r.content, r.error);
                          });
}

// stillSource is the access check that the piece read runs before each request and again before
// reporting success.
PrivateFetcher::PrivateFetcher(Host& host, ExportContext& context, std::shared_ptr<session::GameSession> session,
                               std::string engineAddress, std::function<bool()> stillSource)
    : host_(host),
      context_(context),
      session_(std::move(session)),
      address_(std::move(engineAddress)),
      stillSource_(std::move(stillSource)) {}

// One piecewise read: the channels, the shared cursor and the pieces collected.
struct PrivateFetcher::Read {
  Host* host = nullptr;
  ExportContext* context = nullptr;
  std::shared_ptr<session::GameSession> session;
  std::function<bool()> stillSource;
  std::string file;
  std::shared_ptr<session::CancelSignal> signal;
  FetchDone done;
  // One channel per lane, indexed by lane, because a channel sends only one request at a time.
  std::vector<std::shared_ptr<BuilderChannel>> channels;
  // Stamp and size come from the offset-0 piece, and every later piece must match both.
  std::string stamp;
  std::int64_t size = 0;
  // Next offset to hand out. Lanes advance it by one piece each.
  std::int64_t cursor = 0;
  // Keyed by offset, so map order concatenates the pieces in file order.
  std::map<std::int64_t, std::string> pieces;
  // Requests asked but not yet answered, including those still waiting for a slot.
  int outstanding = 0;
  // Set on the first outcome, so done is reported once and late callbacks are ignored.
  bool finished = false;
  // Weak, so ask can get a shared_ptr to keep the Read alive while its start waits in
  // ExportContext.
  std::weak_ptr<Read> self;
  session::Remover cancelListener;

  void next(int lane);
  void ask(int lane, std::int64_t offset);
  void piece(int lane, std::int64_t offset, bool ok, const Json& piece, const std::string& error);

  void fail(const std::string& error) {
    if (finished) return;
    finished = true;
    if (cancelListener) cancelListener();
    // Disposing the channels fails their pending requests. Those callbacks still release their
    // slots, but piece ignores them because finished is already set.
    for (auto& c : channels) c->dispose();
    auto report = std::move(done);
    if (report) report(false, {}, error);
  }
  void succeed() {
    if (finished) return;
    finished = true;
    if (cancelListener) cancelListener();
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    for (auto& [offset, bytes] : pieces) text += bytes;
    for (auto& c : channels) c->dispose();
    auto report = std::move(done);
    if (report) report(true, text, {});
  }
  bool canceled() const { return signal && signal->canceled(); }
};

void PrivateFetcher::fetch(const std::string& file, std::shared_ptr<session::CancelSignal> signal, FetchDone done) {
  if (!session_->directApi()) {
    // The zero-delay timer makes done run after fetch returns, never inside it.
    host_.setTimer(0, [done = std::move(done)] { done(false, {}, kNeedsDirectApi); });
    return;
  }
  auto state = std::make_shared<Read>();
  state->host = &host_;
  state->context = &context_;
  state->session = session_;
  state->stillSource = stillSource_;
  state->file = file;
  state->signal = signal;
  state->done = std::move(done);
  const std::string origin = httpOrigin(address_);
  const std::string id = session_->id();

  // Any failure of the pass or of the HTTP read is not shown: the pass is forgotten
  // and the file is read in pieces.
  auto viaPieces = [this, state] {
    // Forgets the cached pass, so the next fetch asks for a new one.
    state->context->passes.erase(state->session->id());
    if (state->canceled()) {
      state->fail(session::kReferenceCanceled);
      return;
    }
    // The piece read gets a new Read, and this state's callback moves to it.
    readPieces(state->file, state->signal, std::move(state->done));
  };
  auto viaHttp = [state, origin, viaPieces](const std::string& pass) {
    // A bad pass or file name skips HTTP and goes straight to pieces.
    if (!validPass(pass) || !validExportName(state->file)) {
      viaPieces();
      return;
    }
    state->host->httpGet(origin + "/private/" + pass + "/" + state->file,
                         [state, viaPieces](int status, const std::string& text) {
                           if (state->canceled()) {
                             state->fail(session::kReferenceCanceled);
                           } else if (status >= 200 && status < 300) {
                             // HTTP success reports directly, since this state has no channels or
                             // listener to release.
                             state->finished = true;
                             auto report = std::move(state->done);
                             if (report) report(true, text, {});
                           } else {
                             viaPieces();
                           }
                         });
  };
  const std::int64_t epoch = sessionEpoch(*session_);
  auto cached = context_.passes.find(id);
  // A cached pass is used only for the same session id and epoch, and before it expires.
  if (cached != context_.passes.end() && cached->second.epoch == epoch && host_.now() < cached->second.expiresAt) {
    viaHttp(cached->second.pass);
    return;
  }
  session_->request("Builder.Codex.Pass", OrderedJson::object(), std::nullopt,
                    [state, viaHttp, viaPieces, id, epoch](bool ok, const Json& data, const std::string&) {
                      const Json* events = ok ? findField(data, "events") : nullptr;
                      const Json* answer = nullptr;
                      if (events && events->is_array()) {
                        for (const Json& e : *events) {
                          if (stringField(e, "package") == "Builder.Codex.Pass") {
                            answer = findField(e, "data");
                            break;
                          }
                        }
                      }
                      // A missing answer or any error member falls back to pieces.
                      if (!answer || findField(*answer, "error")) {
                        viaPieces();
                        return;
                      }
                      const std::string pass = stringField(*answer, "pass");
                      // The expiry is cut 60 seconds short. A pass valid for 300 seconds is cached
                      // for 240000 ms; under 60 seconds or missing, it expires at once. An invalid
                      // pass is not cached but is still given to viaHttp, which then falls back.
                      const double seconds = finiteNumberField(*answer, "seconds").value_or(0);
                      if (validPass(pass)) {
                        state->context->passes[id] =
                            ExportContext::Pass{pass, state->host->now() + std::max(0.0, seconds - 60) * 1000, epoch};
                      }
                      viaHttp(pass);
                    });
}

void PrivateFetcher::readPieces(const std::string& file, std::shared_ptr<session::CancelSignal> signal,
                                FetchDone done) {
  auto read = std::make_shared<Read>();
  // The self pointer lets ask lock a shared_ptr.
  read->self = read;
  read->host = &host_;
  read->context = &context_;
  read->session = session_;
  read->stillSource = stillSource_;
  read->file = file;
  read->signal = signal;
  read->done = std::move(done);
  for (int i = 0; i < kPieceChannels; ++i) {
    read->channels.push_back(BuilderChannel::create(context_.builder(), host_, session_));
  }
  if (signal) {
    std::weak_ptr<Read> weak = read;
    read->cancelListener = signal->onCancel([weak] {
      if (auto r = weak.lock()) r->fail(session::kReferenceCanceled);
    });
  }
  // The cursor starts past the first piece because lane 0 asks for offset 0 directly. The other
  // lanes wait until the size is known.
  read->cursor = static_cast<std::int64_t>(kPieceBytes);  // the first piece tells the size
  read->ask(0, 0);
}

void PrivateFetcher::Read::next(int lane) {
  if (finished) return;
  // With no offsets left, a lane stops. Whichever lane finishes last, when outstanding reaches 0,
  // checks access again and completes.
  if (cursor >= size) {
    if (outstanding == 0) {
      if (!stillSource()) {
        fail(kAccessChanged);
        return;
      }
      succeed();
    }
    return;
  }
  const std::int64_t offset = cursor;
  cursor += static_cast<std::int64_t>(kPieceBytes);
  ask(lane, offset);
}

void PrivateFetcher::Read::ask(int lane, std::int64_t offset) {
  // Counted before acquire, so a request still waiting for a slot prevents early success.
  ++outstanding;
  auto read = self.lock();
  context->acquire([read, lane, offset] {
    // If the read ended while this start waited, the slot is handed back without sending.
    if (read->finished) {
      --read->outstanding;
      read->context->release();
      return;
    }
    if (!read->stillSource()) {
      --read->outstanding;
      read->context->release();
      read->fail(kAccessChanged);
      return;
    }
    read->channels[lane]->request(
        "Builder.Codex.File", OrderedJson{{"name", read->file}, {"offset", offset}},
        dataAnswer("Builder.Codex.File", "Builder.Result"),
        [read, lane, offset](bool ok, const Json& piece, const std::string& error) {
          --read->outstanding;
          read->context->release();
          read->piece(lane, offset, ok, piece, error);
        });
  });
}

void PrivateFetcher::Read::piece(int lane, std::int64_t offset, bool ok, const Json& piece, const std::string& error) {
  if (finished) return;
  if (!ok) {
    fail(error.empty() ? kGameDidNotAnswer : error);
    return;
  }
  auto bytes = decodeHex(findField(piece, "hex"));
  const auto echoed = integerField(piece, "offset");
  const auto pieceSize = integerField(piece, "size");
  const std::string pieceStamp = stringField(piece, "stamp");
  // Offset 0 sets the size, limited to 0 through kMaxExportBytes, and the stamp.
  if (offset == 0) {
    if (!pieceSize) {
      fail(kExportChanged);
      return;
    }
    if (*pieceSize < 0 || *pieceSize > kMaxExportBytes) {
      fail(kExportTooLarge);
      return;
    }
    size = *pieceSize;
    stamp = pieceStamp;
  }
  // A missing echoed offset or size is an empty optional, so it never equals its value and counts
  // as changed.
  if (!bytes || echoed != offset || pieceSize != size || pieceStamp != stamp) {
    fail(kExportChanged);
    return;
  }
  const auto length = static_cast<std::int64_t>(bytes->size());
  // Every piece but the last must be exactly kPieceBytes long, and the last must end exactly at
  // size. For a size of 2.5 pieces, the third piece must be half a piece. A size of 0 makes offset
  // 0 last, with 0 bytes.
  const bool last = offset + static_cast<std::int64_t>(kPieceBytes) >= size;
  if (last ? offset + length != size : length != static_cast<std::int64_t>(kPieceBytes)) {
    fail(kExportIncomplete);
    return;
  }
  pieces[offset] = std::move(*bytes);
  if (offset == 0) {
    // Only after the first piece, once size is known, do the other lanes start. Lane 0 continues
    // below.
    for (int other = 1; other < kPieceChannels; ++other) next(other);
  }
  next(lane);
}

}  // namespace kestrel::builder
