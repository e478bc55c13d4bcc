// Routes across a 25,000-room world and Library searches over its items, natively. The
// WebAssembly figures come from core/wasm/bench.mjs (tools/bench.sh wasm).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "world_corpus.h"

namespace {

using namespace kestrel;

// Times only the parsing of the grid world text into a model, because the text is built once
// before the loop; the counter reports that text's size in bytes.
void LoadWorld25k(benchmark::State& state) {
  const std::string text = bench::gridWorldText();
  for (auto _ : state) benchmark::DoNotOptimize(world::WorldModel::load(text, {}));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(LoadWorld25k)->Unit(benchmark::kMillisecond);

void RouteAcrossWorld25k(benchmark::State& state) {
  const auto model = bench::gridWorld();
  // Before timing, the grid must load with all 25,000 rooms (250 x 100), so a broken load stops
  // the run instead of timing a search over a wrong world.
  if (!model || model->rooms().size() != 25000) throw std::runtime_error("the world must have 25,000 rooms");
  const auto route = bench::acrossTheWorld(*model);
  // One untimed route first confirms the far corner is reachable and gives the step count reported
  // after the loop.
  if (!route) throw std::runtime_error("the far corner must be reachable");
  for (auto _ : state) benchmark::DoNotOptimize(bench::acrossTheWorld(*model));
  state.counters["steps"] = static_cast<double>(route->size());
}
BENCHMARK(RouteAcrossWorld25k)->Unit(benchmark::kMillisecond);

// The engine's generated export when present (kestrel-engine --generate-world 400x25000
// --write-export build/world-25k; another folder with KM_WORLD_EXPORT): from the first room
// to the last room of the file that can be reached.
void RouteAcrossGeneratedExport(benchmark::State& state) {
  // KM_WORLD_EXPORT picks the folder; when it is unset, build/world-25k is used, and world.json is
  // read from either.
  const char* dir = std::getenv("KM_WORLD_EXPORT");
  std::ifstream file(std::string(dir ? dir : "build/world-25k") + "/world.json");
  // A missing file skips just this benchmark with a message, leaving the others to run.
  if (!file) return state.SkipWithError("no generated export (build/world-25k/world.json)");
  std::stringstream text;
  text << file.rdbuf();
  const auto model = world::WorldModel::load(text.str(), {});
  if (!model.ok || model.value->rooms().empty()) return state.SkipWithError("the export does not load");
  const world::WorldModel& w = *model.value;
  const world::RoomNumber from = w.rooms().front().vnum;
  world::RoomNumber to = from;
  std::size_t steps = 0;
  // Walks the rooms from the last one backward and keeps the first that a route reaches from the
  // first room; when no route is found, to stays from and steps stays 0.
  for (auto it = w.rooms().rbegin(); it != w.rooms().rend(); ++it) {
    if (auto route = world::findRoute(w, from, it->vnum)) {
      to = it->vnum;
      steps = route->size();
      break;
    }
  }
  // Only the route to the room chosen above is timed; the backward search is not.
  for (auto _ : state) benchmark::DoNotOptimize(world::findRoute(w, from, to));
  state.counters["rooms"] = static_cast<double>(w.rooms().size());
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(RouteAcrossGeneratedExport)->Unit(benchmark::kMillisecond);

void BuildLibrary25k(benchmark::State& state) {
  const bench::LibraryFiles files = bench::gridLibraryFiles();
  // Each iteration times building the snapshot and its indexes from files parsed once above.
  for (auto _ : state) benchmark::DoNotOptimize(bench::gridLibrary(files));
}
BENCHMARK(BuildLibrary25k)->Unit(benchmark::kMillisecond);

void LibrarySearchTextAndZone(benchmark::State& state) {
  const auto snapshot = bench::gridLibrary(bench::gridLibraryFiles());
  // The snapshot must build and the query must match items before timing, so found is never 0
  // here.
  if (!snapshot) throw std::runtime_error("the Library must build");
  const std::size_t found = bench::librarySearch(*snapshot);
  if (found == 0) throw std::runtime_error("the search must find items");
  for (auto _ : state) benchmark::DoNotOptimize(bench::librarySearch(*snapshot));
  state.counters["items"] = static_cast<double>(snapshot->items.size());
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(LibrarySearchTextAndZone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
