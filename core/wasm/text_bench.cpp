// The core's benchmarks inside WebAssembly: the same corpus and pipeline as
// core/bench/text_pipeline_bench.cpp and the same aliases as
// core/bench/alias_expansion_bench.cpp, driven and timed by core/wasm/bench.mjs.
#include <emscripten/emscripten.h>

#include <memory>

#include "../bench/alias_corpus.h"
#include "../bench/autopilot_corpus.h"
#include "../bench/text_corpus.h"
#include "../bench/trigger_corpus.h"
#include "../bench/world_corpus.h"

namespace {
std::vector<std::uint8_t> gCorpus;
constexpr std::size_t kSegment = 1460;
}  // namespace

extern "C" {

// Makes the corpus; returns its size in bytes.
EMSCRIPTEN_KEEPALIVE double km_bench_prepare(int megabytes) {
  gCorpus = kestrel::bench::makeCorpus(static_cast<std::size_t>(megabytes) << 20);
  return static_cast<double>(gCorpus.size());
}

// Telnet parser + text-run parser + scrollback over the corpus; returns the lines stored.
EMSCRIPTEN_KEEPALIVE double km_bench_pipeline() {
  kestrel::bench::TextPipeline pipeline;
  for (std::size_t i = 0; i < gCorpus.size(); i += kSegment) {
    pipeline.feed(gCorpus.data() + i, std::min(kSegment, gCorpus.size() - i));
  }
  return static_cast<double>(pipeline.lines().lineEnd());
}

// The corpus through a logged-in session with `triggers` line triggers that never fire;
// returns the lines stored, or -1 when a trigger sent anything.
EMSCRIPTEN_KEEPALIVE double km_bench_triggers(int triggers) {
  kestrel::bench::TriggerPipeline pipeline(static_cast<std::size_t>(triggers));
  pipeline.feed(gCorpus, kSegment);
  return pipeline.commandsSent() == 0 ? static_cast<double>(pipeline.lines()) : -1.0;
}

// Expands the benchmark's alias tree (`tree` true) or a plain command `rounds` times;
// returns the commands the last expansion gave.
EMSCRIPTEN_KEEPALIVE double km_bench_aliases(int rounds, int tree) {
  static const kestrel::bench::AliasBench bench;
  std::size_t commands = 0;
  for (int i = 0; i < rounds; ++i) {
    commands = bench.expand(tree ? kestrel::bench::kAliasTreeCommand : kestrel::bench::kPlainCommand).size();
  }
  return static_cast<double>(commands);
}

// `rounds` autopilot checks of a character with 40 rules (core/bench/autopilot_corpus.h);
// returns 1 when the last check chose the expected rule.
EMSCRIPTEN_KEEPALIVE double km_bench_autopilot(int rounds) {
  static const kestrel::automation::Profile everyone{.id = "everyone", .name = "Everyone"};
  static const kestrel::automation::Profile own = kestrel::bench::autopilotProfile();
  static const kestrel::Json snapshot = kestrel::bench::autopilotSnapshot();
  const std::vector<const kestrel::automation::Profile*> profiles{&everyone, &own};
  std::string command;
  for (int i = 0; i < rounds; ++i) command = kestrel::bench::autopilotCheck(profiles, snapshot);
  return command == "cast 'heal' Orin" ? 1 : 0;
}

// Fills a scrollback with typical lines; returns the bytes it holds.
EMSCRIPTEN_KEEPALIVE double km_bench_fill(int lines) {
  std::vector<kestrel::text::Line> source;
  for (std::size_t i = 0; i < 4096; ++i) source.push_back(kestrel::bench::typicalLine(i));
  auto scrollback = std::make_unique<kestrel::text::Scrollback>();
  for (int i = 0; i < lines; ++i) scrollback->append(source[static_cast<std::size_t>(i) % source.size()]);
  return static_cast<double>(scrollback->memoryBytes());
}
// `rounds` routes corner to corner across the 25,000-room world (core/bench/world_corpus.h);
// returns the route's steps (348), or -1 when the world or the route is missing.
EMSCRIPTEN_KEEPALIVE double km_bench_route(int rounds) {
  static const auto model = kestrel::bench::gridWorld();
  if (!model) return -1;
  std::optional<kestrel::world::Route> route;
  for (int i = 0; i < rounds; ++i) route = kestrel::bench::acrossTheWorld(*model);
  return route ? static_cast<double>(route->size()) : -1;
}

// `rounds` Library item searches (text + zone) over the 25,000-room world's 10,000 items;
// returns the rows found.
EMSCRIPTEN_KEEPALIVE double km_bench_library(int rounds) {
  static const auto snapshot = kestrel::bench::gridLibrary(kestrel::bench::gridLibraryFiles());
  if (!snapshot) return -1;
  std::size_t found = 0;
  for (int i = 0; i < rounds; ++i) found = kestrel::bench::librarySearch(*snapshot);
  return static_cast<double>(found);
}
}
