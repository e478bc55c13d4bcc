// Time to expand one typed command through a character's aliases: 200 aliases and 50
// automation variables, as a heavily customised profile pair might hold. Prints the
// time per command only.
//
//   cmake ... -DKM_BENCH=ON && cmake --build <dir> --target alias_expansion_bench
//   <dir>/core/alias_expansion_bench
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "alias_corpus.h"

namespace kestrel::bench {
namespace {

void expandCommand(benchmark::State& state, const char* command) {
  const AliasBench bench;
  std::size_t commands = 0;
  for (auto _ : state) {
    const auto result = bench.expand(command);
    commands = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["commands_out"] = static_cast<double>(commands);
  state.SetItemsProcessed(state.iterations());
}

// "combo orc big": nine aliases found at the end of the list, 24 commands out, 16 variables read.
void AliasTreeExpansion(benchmark::State& state) { expandCommand(state, kAliasTreeCommand); }
BENCHMARK(AliasTreeExpansion)->Unit(benchmark::kMicrosecond);

// A command that is no alias: the whole list is searched once.
void PlainCommandExpansion(benchmark::State& state) { expandCommand(state, kPlainCommand); }
BENCHMARK(PlainCommandExpansion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel::bench

BENCHMARK_MAIN();
