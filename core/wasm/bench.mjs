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

// Loading and laying out a 25,000-room world, through the function the map's layout worker
// calls on the core module: the engine's generated export (build/world-25k) when present,
// else the synthetic world of core/bench/layout_corpus.h (the same rooms and exits).
{
  const coreDir = join(root, "web", "src", "core", "generated");
  const { createRequire } = await import("node:module");
  globalThis.require ??= createRequire(import.meta.url);
  globalThis.__dirname ??= ".";
  const { default: createKestrelCoreModule } = await import(pathToFileURL(join(coreDir, "kestrel-core.mjs")).href);
  const core = await createKestrelCoreModule({
    kestrelHost: {},
    wasmBinary: readFileSync(join(coreDir, "kestrel-core.wasm")),
  });
  const exported = join(root, "build", "world-25k", "world.json");
  const text = existsSync(exported) ? readFileSync(exported, "utf8") : syntheticLayoutWorld();
  const size = core.lengthBytesUTF8(text) + 1;
  const ptr = core._malloc(size);
  core.stringToUTF8(text, ptr, size);
  const times = [];
  let rooms = 0;
  for (let i = 0; i < 4; i++) {
    const start = performance.now();
    const answer = JSON.parse(core.UTF8ToString(core._km_layout_world(ptr, 0)));
    times.push(performance.now() - start);
    if (!answer.layout) throw new Error(`layout failed: ${answer.error}`);
    rooms = Object.keys(answer.layout.rooms).length;
  }
  core._free(ptr);
  console.log(`world layout (wasm), ${existsSync(exported) ? "build/world-25k" : "synthetic"} world, ` +
              `${(text.length / (1 << 20)).toFixed(1)} MiB, ${rooms} rooms placed: first ${times[0].toFixed(0)} ms, ` +
              `best of the next 3: ${Math.min(...times.slice(1)).toFixed(0)} ms (load + layout + JSON out and parsed)`);
}

// The synthetic world of core/bench/layout_corpus.h, built the same way.
function syntheticLayoutWorld(zonesPerSide = 20, roomsPerZone = 62) {
  let seed = 12345;
  const next = (n) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return (seed >>> 8) % n;
  };
  const dx = [0, 1, 0, -1];
  const dy = [-1, 0, 1, 0];
  const rooms = [];
  const zones = [];
  const built = [];
  const exits = [];
  const count = zonesPerSide * zonesPerSide;
  for (let z = 0; z < count; z++) {
    const zoneVnum = z + 1;
    zones.push({ vnum: zoneVnum, name: `Zone ${zoneVnum}` });
    const zr = { at: [[0, 0]], first: rooms.length };
    const taken = new Set(["0,0"]);
    exits.push([]);
    while (zr.at.length < roomsPerZone) {
      const from = next(zr.at.length);
      const d = next(4);
      const cell = [zr.at[from][0] + dx[d], zr.at[from][1] + dy[d]];
      if (taken.has(cell.join(","))) continue;
      const index = zr.at.length;
      taken.add(cell.join(","));
      zr.at.push(cell);
      exits.push([]);
      exits[zr.first + from].push([d, zoneVnum * 1000 + index]);
      exits[zr.first + index].push([(d + 2) % 4, zoneVnum * 1000 + from]);
    }
    zr.at.forEach(([x, y], i) => rooms.push([zoneVnum * 1000 + i, `Room ${i}`, z, 0, 0, x, y, 0, [], 0, false]));
    if (z % 10 === 0) {
      for (let k = 0; k < 2; k++) {
        rooms.push([zoneVnum * 1000 + 900 + k, "Island", z, 0, 0, 50 + 3 * k, 50, 0, [], 0, false]);
        exits.push([]);
      }
    }
    built.push(zr);
  }
  const extreme = (z, dir) => {
    const at = built[z].at;
    let best = 0;
    for (let i = 1; i < at.length; i++) {
      if (at[i][0] * dx[dir] + at[i][1] * dy[dir] > at[best][0] * dx[dir] + at[best][1] * dy[dir]) best = i;
    }
    return best;
  };
  const join2 = (za, zb, dir) => {
    const a = extreme(za, dir);
    const b = extreme(zb, (dir + 2) % 4);
    exits[built[za].first + a].push([dir, (zb + 1) * 1000 + b]);
    exits[built[zb].first + b].push([(dir + 2) % 4, (za + 1) * 1000 + a]);
  };
  for (let gy = 0; gy < zonesPerSide; gy++) {
    for (let gx = 0; gx < zonesPerSide; gx++) {
      const z = gy * zonesPerSide + gx;
      if (gx + 1 < zonesPerSide) join2(z, z + 1, 1);
      if (gy + 1 < zonesPerSide) join2(z, z + zonesPerSide, 2);
    }
  }
  rooms.forEach((room, i) => (room[8] = exits[i]));
  return JSON.stringify({ rooms, zones, sectors: ["inside", "field"] });
}
