/*
 * Tests fetchReference, which opens one socket to the given URL, waits for a hello greeting and
 * then sends a single Library.Get request for the named file. Whatever the server does, the
 * callback receives exactly one ReferenceResult. The table test drives the fake server through
 * each outcome, then checks that the socket was asked to close and that no timer is left pending.
 * The other tests check the exact request text sent after the greeting, and that bad names or an
 * already canceled signal are answered without opening any socket.
 */
#include "kestrel/session/reference_request.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace kestrel::session {
namespace {

using testing::FakeHost;

// A version 1 greeting with no capabilities; no request is sent before it arrives.
const std::string kHello = R"({"type":"hello","version":1,"capabilities":[]})";

// Flattens a result into one string so the whole log compares in a single check; canceled and
// failed results get different prefixes.
std::string describe(const ReferenceResult& r) {
  if (r.ok) return "ok " + r.content;
  return (r.canceled ? "canceled " : "failed ") + r.error;
}

TEST(ReferenceRequest, FetchesOneFileOverItsOwnSocket) {
  struct Case {
    const char* what;
    std::function<void(FakeHost&, CancelSignal&)> server;
    std::string outcome;
  };
  // Builds a server script that opens socket 0 and then delivers each message in order.
  auto say = [](std::vector<std::string> messages) {
    return [messages](FakeHost& h, CancelSignal&) {
      h.serverOpen(0);
      for (const auto& m : messages) h.serverMessage(0, m);
    };
  };
  // In the first case a response with another id is skipped, and content marked c-byte-string is
  // decoded before it is serialized into the result.
  const Case cases[] = {
      {"object content decoded",
       say({kHello, R"({"type":"response","id":"other","ok":false})",
            R"({"type":"response","id":"library-1","ok":true,"data":{"content":{"t":"\u00c3\u00a9"},)"
            R"("contentEncodings":{"t":"c-byte-string"}}})"}),
       "ok {\"t\":\"\u00e9\"}"},
      {"text content", say({kHello, R"({"type":"response","id":"library-1","ok":true,"data":{"content":"[1]"}})"}),
       "ok [1]"},
      {"rejected", say({kHello, R"({"type":"response","id":"library-1","ok":false})"}),
       std::string("failed ") + kReferenceUnavailable},
      {"rejected with a reason", say({kHello, R"({"type":"response","id":"library-1","ok":false,"error":"No."})"}),
       "failed No."},
      {"unsupported version", say({R"({"type":"hello","version":2})"}), std::string("failed ") + kReferenceVersion},
      {"invalid JSON", say({"{oops"}), "failed The engine sent invalid JSON."},
      {"socket error", [](FakeHost& h, CancelSignal&) { h.serverClose(0, 1006, "", false); },
       std::string("failed ") + kReferenceSocketError},
      {"closed early", [](FakeHost& h, CancelSignal&) { h.serverClose(0, 1000, "", true); },
       std::string("failed ") + kReferenceClosed},
      {"time-out", [](FakeHost& h, CancelSignal&) { h.advance(8000); }, std::string("failed ") + kReferenceTimedOut},
      {"canceled while running",
       [](FakeHost& h, CancelSignal& signal) {
         // The cancel comes before the late close, so the result is reported as canceled rather
         // than as a closed socket.
         signal.cancel();
         h.serverClose(0, 1000, "late", true);
       },
       std::string("canceled ") + kReferenceCanceled},
  };
  // Each case gets a fresh host and signal, so sockets, timers and logs never carry over between
  // cases.
  for (const auto& c : cases) {
    FakeHost host;
    auto signal = std::make_shared<CancelSignal>();
    std::vector<std::string> log;
    fetchReference(host, "ws://dev/api/v1/session", "meta.json", signal,
                   [&](const ReferenceResult& r) { log.push_back(describe(r)); });
    ASSERT_EQ(host.sockets.size(), 1u);
    c.server(host, *signal);
    // Running the clock past the time-out means a second report or a leftover timer would show up
    // in the checks below.
    host.advance(10000);
    EXPECT_EQ(log, std::vector<std::string>{c.outcome}) << c.what;
    // Every outcome, including success and cancel, ends with the fetch asking its socket to close.
    EXPECT_TRUE(host.sockets[0].closeRequested) << c.what;
    EXPECT_EQ(host.pendingTimers(), 0u) << c.what;
  }
}

TEST(ReferenceRequest, SendsOneLibraryRequestAfterTheGreeting) {
  FakeHost host;
  fetchReference(host, "ws://live/api/v1/session", "zone_12-b.json", nullptr, [](const ReferenceResult&) {});
  host.serverOpen(0);
  // Opening alone sends nothing; the request waits for the greeting.
  EXPECT_TRUE(host.sockets[0].sent.empty());
  host.serverMessage(0, kHello);
  ASSERT_EQ(host.sockets[0].sent.size(), 1u);
  const auto& [bytes, isText] = host.sockets[0].sent[0];
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            R"({"type":"request","id":"library-1","method":"Library.Get","params":{"file":"zone_12-b.json"}})");
  EXPECT_TRUE(isText);
  EXPECT_EQ(host.sockets[0].url, "ws://live/api/v1/session");
}

TEST(ReferenceRequest, RefusesBadNamesAndSignalsAlreadySet) {
  FakeHost host;
  std::vector<std::string> log;
  auto record = [&](const ReferenceResult& r) { log.push_back(describe(r)); };
  // These names are refused: an upper-case letter, a path, an empty stem, another extension and a
  // space.
  for (const char* name : {"Meta.json", "../meta.json", ".json", "meta.txt", "me ta.json"}) {
    fetchReference(host, "ws://x", name, nullptr, record);
  }
  auto signal = std::make_shared<CancelSignal>();
  signal->cancel();
  fetchReference(host, "ws://x", "meta.json", signal, record);
  std::vector<std::string> expected(5, std::string("failed ") + kInvalidReferenceName);
  expected.push_back(std::string("canceled ") + kReferenceCanceled);
  EXPECT_EQ(log, expected);
  // Neither the refused names nor the canceled signal opened a socket.
  EXPECT_TRUE(host.sockets.empty());
}

}  // namespace
}  // namespace kestrel::session
