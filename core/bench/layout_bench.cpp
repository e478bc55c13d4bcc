// Loading and laying out a 25,000-room world natively. The WebAssembly figures come
// from core/wasm/bench.mjs.
#include <benchmark/benchmark.h>

#include <iostream>
#include <stdexcept>

#include "kestrel/world/layout.h"
#include "layout_corpus.h"

namespace {

using namespace kestrel;

// Builds the world text on the first call only and returns the same string on every later call, so
// the file read or synthetic build is not repeated in each timed iteration, and the source line
// goes to stderr once.
const std::string& worldText() {
  static const std::string text = [] {
    std::string source;
    std::string t = bench::layoutBenchWorldText(&source);
    std::cerr << "world: " << source << ", " << t.size() << " bytes\n";
    return t;
  }();
  return text;
}

void WorldModelLoad25k(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration parses the whole text into a fresh model; a failed load throws, so a broken
    // export stops the run instead of timing an error path.
    auto model = world::WorldModel::load(worldText(), {});
    if (!model.ok) throw std::runtime_error(model.error);
    benchmark::DoNotOptimize(model.value);
  }
}
BENCHMARK(WorldModelLoad25k)->Unit(benchmark::kMillisecond);

void WorldLayout25k(benchmark::State& state) {
  // The model is loaded once, before the loop, so only layoutWorld is timed.
  auto model = world::WorldModel::load(worldText(), {});
  if (!model.ok) throw std::runtime_error(model.error);
  for (auto _ : state) {
    auto layout = world::layoutWorld(*model.value);
    if (!layout.ok) throw std::runtime_error(layout.error);
    // The same model is laid out each time, so these counters get the same values on every
    // iteration.
    state.counters["rooms"] = double(layout.value.rooms.size());
    state.counters["zones"] = double(layout.value.zones.size());
    benchmark::DoNotOptimize(layout.value);
  }
}
BENCHMARK(WorldLayout25k)->Unit(benchmark::kMillisecond);

// What the layout worker does: text in, JSON text out.
void LayoutWorldText25k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(world::layoutWorldText(worldText(), false));
}
BENCHMARK(LayoutWorldText25k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
