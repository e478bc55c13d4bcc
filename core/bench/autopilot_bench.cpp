// One autopilot check of a character with 40 rules, natively. The WebAssembly figure comes
// from core/wasm/bench.mjs (tools/bench.sh wasm).
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "autopilot_corpus.h"

namespace {

using namespace kestrel;

void AutopilotCheck40Rules(benchmark::State& state) {
  const automation::Profile everyone{.id = "everyone", .name = "Everyone"};
  const automation::Profile own = bench::autopilotProfile();
  const Json snapshot = bench::autopilotSnapshot();
  const std::vector<const automation::Profile*> profiles{&everyone, &own};
  if (bench::autopilotCheck(profiles, snapshot) != "cast 'heal' Orin") throw std::runtime_error("the last rule must fire");
  for (auto _ : state) benchmark::DoNotOptimize(bench::autopilotCheck(profiles, snapshot));
}
BENCHMARK(AutopilotCheck40Rules)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
