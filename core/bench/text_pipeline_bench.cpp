// Throughput of game text from Telnet bytes to stored lines, and the memory a full
// scrollback takes. Prints figures only.
//
//   cmake ... -DKM_BENCH=ON && cmake --build <dir> --target text_pipeline_bench
//   <dir>/core/text_pipeline_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "kestrel/session/game_session.h"
#include "text_corpus.h"
#include "trigger_corpus.h"

// Live heap bytes of the whole program, for the memory figure.
namespace {
std::atomic<std::size_t> gLiveBytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* countedAlloc(std::size_t size) {
  auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = size;
  gLiveBytes += size;
  return p + kHeader;
}

void countedFree(void* ptr) {
  if (!ptr) return;
  auto* p = static_cast<unsigned char*>(ptr) - kHeader;
  gLiveBytes -= *reinterpret_cast<std::size_t*>(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return countedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }

namespace kestrel::bench {
namespace {

constexpr std::size_t kCorpusBytes = 8u << 20;
constexpr std::size_t kSegment = 1460;  // bytes per network read

const std::vector<std::uint8_t>& corpus() {
  static const std::vector<std::uint8_t> bytes = makeCorpus(kCorpusBytes);
  return bytes;
}

// Telnet parser + text-run parser + scrollback, fed one network segment at a time.
void TextPipelineThroughput(benchmark::State& state) {
  const auto& bytes = corpus();
  std::size_t lines = 0;
  for (auto _ : state) {
    TextPipeline pipeline;
    for (std::size_t i = 0; i < bytes.size(); i += kSegment) {
      pipeline.feed(bytes.data() + i, std::min(kSegment, bytes.size() - i));
    }
    lines = pipeline.lines().lineEnd();
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(TextPipelineThroughput)->Unit(benchmark::kMillisecond);

// The same bytes through a whole game session (no listeners attached).
struct StubTransport final : session::Transport {
  void send(const Bytes&) override {}
  void close() override {}
};
struct StubFactory final : session::TransportFactory {
  std::shared_ptr<session::Transport> open(session::Target, session::TransportHandlers h) override {
    handlers = std::move(h);
    return std::make_shared<StubTransport>();
  }
  session::TransportHandlers handlers;
};

void SessionThroughput(benchmark::State& state) {
  const auto& bytes = corpus();
  for (auto _ : state) {
    auto factory = std::make_shared<StubFactory>();
    auto s = session::GameSession::create("bench", session::Target::Telnet, factory);
    s->connect();
    factory->handlers.open();
    Bytes segment;
    for (std::size_t i = 0; i < bytes.size(); i += kSegment) {
      segment.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(i + kSegment, bytes.size())));
      factory->handlers.data(segment);
    }
    benchmark::DoNotOptimize(s->lineEnd());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(SessionThroughput)->Unit(benchmark::kMillisecond);

// The same bytes through a logged-in session with the automation engine attached and
// 0, 100 or 500 line triggers that never fire: the trigger count should barely matter.
void TriggerPipelineThroughput(benchmark::State& state) {
  const auto& bytes = corpus();
  std::size_t sent = 0;
  std::uint64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pipeline = std::make_unique<TriggerPipeline>(static_cast<std::size_t>(state.range(0)));
    state.ResumeTiming();
    pipeline->feed(bytes, kSegment);
    sent = pipeline->commandsSent();
    lines = pipeline->lines();
    state.PauseTiming();
    pipeline.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["trigger_sends"] = static_cast<double>(sent);
}
BENCHMARK(TriggerPipelineThroughput)->Arg(0)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// A full scrollback of typical lines: bytes per stored line, as the scrollback counts
// its buffers and as the heap sees it.
void ScrollbackMemory(benchmark::State& state) {
  constexpr std::size_t kLines = 200000;
  std::vector<text::Line> source;
  for (std::size_t i = 0; i < 4096; ++i) source.push_back(typicalLine(i));
  double own = 0, heap = 0, chars = 0;
  for (auto _ : state) {
    const std::size_t before = gLiveBytes.load();
    auto scrollback = std::make_unique<text::Scrollback>();
    std::size_t textBytes = 0;
    for (std::size_t i = 0; i < kLines; ++i) {
      const text::Line& line = source[i % source.size()];
      scrollback->append(line);
      textBytes += line.text.size();
    }
    heap = static_cast<double>(gLiveBytes.load() - before) / kLines;
    own = static_cast<double>(scrollback->memoryBytes()) / kLines;
    chars = static_cast<double>(textBytes) / kLines;
    benchmark::DoNotOptimize(scrollback->lineEnd());
  }
  state.counters["bytes_per_line"] = own;
  state.counters["heap_bytes_per_line"] = heap;
  state.counters["text_bytes_per_line"] = chars;
  state.counters["runs_per_line"] = 4;
}
BENCHMARK(ScrollbackMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading lines back (what the views' line-range query does).
void ScrollbackRandomAccess(benchmark::State& state) {
  text::Scrollback scrollback;
  for (std::size_t i = 0; i < 200000; ++i) scrollback.append(typicalLine(i));
  Random rnd(7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scrollback.lineAt(rnd.below(200000)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScrollbackRandomAccess);

}  // namespace
}  // namespace kestrel::bench

BENCHMARK_MAIN();
