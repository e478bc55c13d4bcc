// Text benchmarks of the core inside WebAssembly, run by Node. Prints figures only.
//   tools/bench.sh wasm   (builds the module with the environment emscripten needs, then runs this)
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const modulePath = join(root, "build", "wasm", "wasm", "kestrel-text-bench.mjs");
if (!existsSync(modulePath)) {
  console.error("Build the benchmark module first: run tools/bench.sh wasm");
  process.exit(1);
}
const { default: createTextBenchModule } = await import(pathToFileURL(modulePath).href);
// The module is built for the web; Node hands it the binary directly.
const m = await createTextBenchModule({ wasmBinary: readFileSync(modulePath.replace(/\.mjs$/, ".wasm")) });

const corpusBytes = m._km_bench_prepare(8);
m._km_bench_pipeline(); // warm-up
const rounds = 5;
let best = Infinity;
let lines = 0;
for (let i = 0; i < rounds; i++) {
  const start = performance.now();
  lines = m._km_bench_pipeline();
  best = Math.min(best, performance.now() - start);
}
const mbps = corpusBytes / (1 << 20) / (best / 1000);
console.log(`text pipeline (wasm): ${(corpusBytes / (1 << 20)).toFixed(1)} MiB, ${lines} lines, best of ${rounds}: ` +
            `${best.toFixed(1)} ms = ${mbps.toFixed(1)} MiB/s`);

// Whole session with the automation engine and 0, 100 or 500 never-firing line triggers
// (compiling them is part of each run: once per store change, a few milliseconds).
for (const triggers of [0, 100, 500]) {
  m._km_bench_triggers(triggers); // warm-up
  let bestMs = Infinity;
  let stored = 0;
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    stored = m._km_bench_triggers(triggers);
    bestMs = Math.min(bestMs, performance.now() - start);
  }
  if (stored < 0) throw new Error(`a benchmark trigger fired with ${triggers} triggers`);
  console.log(`session + ${triggers} triggers (wasm): ${stored} lines, best of ${rounds}: ` +
              `${bestMs.toFixed(1)} ms = ${(corpusBytes / (1 << 20) / (bestMs / 1000)).toFixed(1)} MiB/s`);
}

// One autopilot check (the pass for one fighting character) with 40 rules of which only
// the last qualifies.
{
  const checks = 2000;
  m._km_bench_autopilot(200); // warm-up
  let bestMs = Infinity;
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    if (m._km_bench_autopilot(checks) !== 1) throw new Error("the benchmark's last autopilot rule did not qualify");
    bestMs = Math.min(bestMs, performance.now() - start);
  }
  console.log(`autopilot check, 40 rules (wasm): best of 5: ${((bestMs * 1000) / checks).toFixed(1)} µs per check`);
}

const fill = 200000;
const bytes = m._km_bench_fill(fill);
console.log(`scrollback (wasm): ${fill} typical lines hold ${(bytes / fill).toFixed(1)} bytes per line`);

for (const [label, tree] of [
  ["alias tree (9 aliases, 24 commands out, 16 variables)", 1],
  ["plain command (no alias of 200)", 0],
]) {
  const rounds = 20000;
  m._km_bench_aliases(1000, tree); // warm-up
  let bestMs = Infinity;
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    m._km_bench_aliases(rounds, tree);
    bestMs = Math.min(bestMs, performance.now() - start);
  }
  console.log(`alias expansion (wasm), ${label}: ${((bestMs * 1000) / rounds).toFixed(2)} µs per command`);
}

// A route corner to corner across a 25,000-room world, and a Library item search (text +
// zone filter) over its 10,000 items. The first call builds the world or the Library.
for (const [label, run, rounds, unit] of [
  ["route across 25,000 rooms", (n) => m._km_bench_route(n), 20, "ms"],
  ["Library search, text + zone, 10,000 items", (n) => m._km_bench_library(n), 200, "µs"],
]) {
  if (run(1) <= 0) throw new Error(`${label}: nothing found`);
  let bestMs = Infinity;
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    run(rounds);
    bestMs = Math.min(bestMs, performance.now() - start);
  }
  const each = bestMs / rounds;
  console.log(`${label} (wasm): best of 5: ${unit === "ms" ? each.toFixed(2) : (each * 1000).toFixed(1)} ${unit} each`);
}
