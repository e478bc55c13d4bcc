/*
 * Tests PrivateFetcher, which reads a builder export file over a direct session. It first asks the
 * engine for a pass and reads the file over HTTP from the engine's web origin. Without a usable
 * pass, or when HTTP fails, it reads the file in hex pieces through Builder.Codex.File instead.
 * The fixture plays the engine. serve answers each new request frame sent on the fake socket,
 * counts pass requests and records piece offsets. run alternates serve with advancing the host
 * clock until the fetch reports a result.
 */
#include "kestrel/builder/export_fetcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "kestrel/session/game_session.h"
#include "kestrel/session/transport.h"
#include "support/fake_host.h"

namespace kestrel::builder {
namespace {

using session::GameSession;
using session::Target;
using testing::FakeHost;

const session::Endpoints kEndpoints{"wss://game.example:4443/api/v1/session", "ws://dev/api/v1/session"};

// Gives two lowercase hex digits per byte, high nibble first, the form the piece answers carry in
// "hex".
std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A direct session and an engine that answers its requests from `answer`.
class FetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = GameSession::create("d1", Target::Direct,
                                  std::make_shared<session::HostTransportFactory>(host, kEndpoints), &host);
    // The socket count before connect is the index that the session's new socket takes in
    // host.sockets.
    sock = static_cast<Host::SocketId>(host.sockets.size());
    session->connect();
    // The server opens and sends a version 1 hello, which leaves the session ready for requests.
    host.serverOpen(sock);
    host.serverMessage(sock, std::string(R"({"type":"hello","version":1,"capabilities":[]})"));
  }

  // Answers every request not answered yet; `answer` gives the events of a method's
  // request (null: leave it unanswered).
  void serve() {
    const auto& sent = host.sockets.at(sock).sent;
    // served persists between calls, so each sent frame is answered at most once even as new
    // frames arrive.
    for (; served < sent.size(); ++served) {
      Json m = parseJson(std::string(sent[served].first.begin(), sent[served].first.end()));
      if (m.value("type", "") != "request") continue;
      const std::string method = m.at("method");
      if (method == "Builder.Codex.Pass") ++passRequests;
      if (method == "Builder.Codex.File") offsets.push_back(m.at("params").at("offset").get<std::int64_t>());
      Json events = answer ? answer(method, m.at("params")) : Json();
      if (events.is_null()) continue;
      // The response echoes the request id and method, so the session can match it to the pending
      // request.
      Json response{{"type", "response"}, {"id", m.at("id")}, {"method", method}, {"ok", true},
                    {"data", {{"events", events}}}};
      host.serverMessage(sock, dumpJson(response));
    }
  }

  // Serves pieces of `text` with a stamp; `tamper` may change a piece before it goes.
  void servePieces(const std::string& text, std::function<void(Json&)> tamper = {}) {
    answer = [text, tamper](const std::string& method, const Json& params) -> Json {
      // A pass answer with an error and no pass sends the fetcher to the piece path.
      if (method == "Builder.Codex.Pass") return Json::array({{{"package", "Builder.Codex.Pass"}, {"data", {{"error", "no"}}}}});
      if (method != "Builder.Codex.File") return nullptr;
      const auto offset = params.at("offset").get<std::size_t>();
      // An offset at or past the end gives an empty piece; otherwise the piece holds up to
      // kPieceBytes bytes.
      const std::string part = offset < text.size() ? text.substr(offset, kPieceBytes) : std::string();
      // "more" is true while bytes remain after this piece. For 21128 bytes, the piece at 21000
      // has more = false.
      Json piece{{"offset", offset}, {"hex", hexOf(part)}, {"stamp", "s1"}, {"size", text.size()},
                 {"more", offset + kPieceBytes < text.size()}};
      if (tamper) tamper(piece);
      return Json::array({{{"package", "Builder.Codex.File"}, {"data", piece}}});
    };
  }

  void run() {
    // 200 rounds bound a fetch that never finishes, so the test then fails on the result instead
    // of hanging.
    for (int i = 0; i < 200 && !result; ++i) {
      serve();
      host.advance(0);
    }
  }

  void fetch(const std::string& file = "world.json") {
    // A new fetcher per call, sharing the same ExportContext so passes persist. Its last argument
    // reports whether the session is still the source, read from stillSource.
    fetcher = std::make_unique<PrivateFetcher>(host, exports, session, kEndpoints.direct, [this] { return stillSource; });
    fetcher->fetch(file, signal, [this](bool ok, const std::string& text, const std::string& error) {
      result = ok ? "ok " + text : "failed " + error;
    });
  }

  FakeHost host{true};
  BuilderContext builder;
  ExportContext exports{builder};
  std::shared_ptr<GameSession> session;
  std::unique_ptr<PrivateFetcher> fetcher;
  std::shared_ptr<session::CancelSignal> signal = std::make_shared<session::CancelSignal>();
  std::function<Json(const std::string&, const Json&)> answer;
  std::size_t served = 0;
  int passRequests = 0;
  Host::SocketId sock = 0;
  std::vector<std::int64_t> offsets;
  bool stillSource = true;
  std::optional<std::string> result;
};

TEST_F(FetcherTest, ReadsOverHttpWithAPassThatIsKeptUntilAMinuteBeforeItEnds) {
  const std::string pass(32, 'a');
  answer = [&](const std::string& method, const Json&) -> Json {
    if (method != "Builder.Codex.Pass") return nullptr;
    return Json::array({{{"package", "Builder.Codex.Pass"}, {"data", {{"pass", pass}, {"seconds", 120}}}}});
  };
  // The pass goes into the path under the https origin of the wss endpoint, so the fake host
  // serves the file only at this exact address.
  const std::string url = "https://game.example:4443/private/" + pass + "/world.json";
  host.httpPages[url] = R"({"rooms":[]})";
  fetch();
  run();
  EXPECT_EQ(result, R"(ok {"rooms":[]})");
  // Within the pass's life the engine is not asked again; after it, it is.
  result.reset();
  // The pass was given for 120 s and is reused up to a minute before it ends. At 59 s no new pass
  // is asked for.
  host.advance(59000);
  fetch();
  run();
  EXPECT_EQ(result, R"(ok {"rooms":[]})");
  EXPECT_EQ(passRequests, 1);
  result.reset();
  // At 61 s the pass is within its last minute, so a second pass is requested.
  host.advance(2000);
  fetch();
  run();
  EXPECT_EQ(passRequests, 2);
}

TEST_F(FetcherTest, FallsBackToPiecesOnThreeChannelsWithinTheClientWideLimit) {
  std::string text;
  // 21123 letters plus "café" (5 bytes) make 21128 bytes, or eight pieces at offsets 0 to 21000.
  // The last piece holds 128 bytes, including the two-byte é.
  for (int i = 0; i < 3000 * 7 + 123; ++i) text.push_back(static_cast<char>('a' + i % 26));
  text += "caf\xc3\xa9";
  servePieces(text);
  fetch();
  run();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "ok " + text);
  EXPECT_EQ(std::set<std::int64_t>(offsets.begin(), offsets.end()),
            (std::set<std::int64_t>{0, 3000, 6000, 9000, 12000, 15000, 18000, 21000}));
  // Every piece read has released its slot in the shared export context once the result is in.
  EXPECT_EQ(exports.running(), 0);
}

TEST_F(FetcherTest, HttpFailureIsNotShownAndTheFileComesInPieces) {
  const std::string pass(32, 'b');
  answer = [&](const std::string& method, const Json& params) -> Json {
    if (method == "Builder.Codex.Pass")
      return Json::array({{{"package", "Builder.Codex.Pass"}, {"data", {{"pass", pass}, {"seconds", 600}}}}});
    if (method != "Builder.Codex.File") return nullptr;
    return Json::array({{{"package", "Builder.Codex.File"},
                         {"data", {{"offset", params.at("offset")}, {"hex", hexOf("{}")}, {"stamp", "x"}, {"size", 2}, {"more", false}}}}});
  };
  // The HTTP read fails, and the fetch still succeeds from pieces without showing the HTTP error.
  host.httpFails = true;
  fetch();
  run();
  EXPECT_EQ(result, "ok {}");
  // The pass that led to the failed HTTP read is removed, so a later fetch will not reuse it.
  EXPECT_TRUE(exports.passes.empty());  // the failed pass is forgotten
}

TEST_F(FetcherTest, PieceChecksFailWithTheirTexts) {
  // 6010 bytes give pieces at 0, 3000 and 6000, the last holding 10 bytes.
  const std::string text(3000 * 2 + 10, 'x');
  struct Case {
    const char* what;
    std::function<void(Json&)> tamper;
    std::string outcome;
  };
  // Each case changes one piece. A changed offset, stamp or size, bad or odd-length hex, or a
  // missing size gives kExportChanged. A size above 16000000 or below 0 gives kExportTooLarge. A
  // short piece, or a last piece longer than the bytes left, gives kExportIncomplete.
  const std::vector<Case> cases = {
      {"offset not echoed", [](Json& p) { if (p.at("offset") == 3000) p["offset"] = 3001; }, kExportChanged},
      {"stamp changed", [](Json& p) { if (p.at("offset") == 6000) p["stamp"] = "s2"; }, kExportChanged},
      {"size changed", [](Json& p) { if (p.at("offset") == 3000) p["size"] = 7000; }, kExportChanged},
      {"not hex", [](Json& p) { if (p.at("offset") == 3000) p["hex"] = "zz"; }, kExportChanged},
      {"odd hex", [](Json& p) { if (p.at("offset") == 0) p["hex"] = "abc"; }, kExportChanged},
      {"too large", [](Json& p) { p["size"] = 16000001; }, kExportTooLarge},
      {"negative size", [](Json& p) { p["size"] = -1; }, kExportTooLarge},
      {"short piece", [](Json& p) { if (p.at("offset") == 3000) p["hex"] = hexOf(std::string(2999, 'x')); }, kExportIncomplete},
      {"last piece past the end", [](Json& p) { if (p.at("offset") == 6000) p["hex"] = hexOf(std::string(11, 'x')); }, kExportIncomplete},
      {"no size", [](Json& p) { p.erase("size"); }, kExportChanged},
  };
  for (const auto& c : cases) {
    // SetUp makes a fresh session and socket per case, so served must start over for the new
    // socket's frames.
    SetUp();
    served = 0;
    result.reset();
    servePieces(text, c.tamper);
    fetch();
    run();
    EXPECT_EQ(result, "failed " + c.outcome) << c.what;
    // Even after a failed check, no piece read is left counted as running.
    EXPECT_EQ(exports.running(), 0) << c.what;
  }
}

TEST_F(FetcherTest, ChangedSessionStopsThePiecesAndCancelStopsTheRead) {
  const std::string text(3000 * 3, 'y');
  servePieces(text);
  int pieces = 0;
  // The wrapper reports the session as no longer the source from the second piece request on. The
  // fetch then stops with kAccessChanged.
  answer = [inner = answer, &pieces, this](const std::string& method, const Json& params) {
    if (method == "Builder.Codex.File" && ++pieces == 2) stillSource = false;
    return inner(method, params);
  };
  fetch();
  run();
  EXPECT_EQ(result, std::string("failed ") + kAccessChanged);

  SetUp();
  served = 0;
  stillSource = true;
  result.reset();
  servePieces(text);
  auto inner = answer;
  // The piece at 3000 is left unanswered and the signal is cancelled, so the result can only come
  // from the cancel.
  answer = [inner, this](const std::string& method, const Json& params) -> Json {
    if (method == "Builder.Codex.File" && params.at("offset") == 3000) {
      signal->cancel();
      return nullptr;
    }
    return inner(method, params);
  };
  fetch();
  run();
  EXPECT_EQ(result, std::string("failed ") + session::kReferenceCanceled);
}

TEST_F(FetcherTest, TelnetSessionsCannotReadTheBuilderExport) {
  auto telnet = GameSession::create("t1", Target::Telnet,
                                    std::make_shared<session::HostTransportFactory>(host, kEndpoints), &host);
  // The Telnet session is never connected, and no cancel signal is given; only the session's kind
  // decides the refusal.
  PrivateFetcher f(host, exports, telnet, kEndpoints.direct, [] { return true; });
  f.fetch("world.json", nullptr, [this](bool ok, const std::string&, const std::string& error) {
    result = ok ? "ok" : "failed " + error;
  });
  // The refusal comes after the host clock advances, not from inside fetch.
  host.advance(0);
  EXPECT_EQ(result, std::string("failed ") + kNeedsDirectApi);
}

TEST(HttpOrigin, TurnsTheEngineAddressIntoItsWebOrigin) {
  // The ws and wss schemes become http and https, the port is kept and the path is dropped.
  EXPECT_EQ(httpOrigin("wss://game.example:4443/api/v1/session"), "https://game.example:4443");
  EXPECT_EQ(httpOrigin("ws://127.0.0.1:4000/api"), "http://127.0.0.1:4000");
  EXPECT_EQ(httpOrigin("ws://host"), "http://host");
}

}  // namespace
}  // namespace kestrel::builder
