#!/usr/bin/env node
// End-to-end throughput of the game text pipeline in the browser: serves the built client
// (web/dist) on a local static server, opens it in headless Chromium (Debian's
// /usr/bin/chromium through playwright-core from web/node_modules), connects one or more
// character windows to the stream server (tools/bench/stream-server.mjs, which must
// already listen on the client's configured endpoint), types "bench" into the first
// window's command box and times until the stream's marker line shows in every window's
// output pane. Builds nothing; prints figures, never judges them.
//
//   node tools/bench/throughput.mjs [options]
//
//   --mb N          MiB of game text per window (default 20)
//   --windows N     character windows, 1 to 4 (default 1); all stream at once
//   --timeout S     seconds to wait for the marker (default 1800)
//   --events        the stream also carries engine events (vitals, channel messages)
//   --server URL    the stream server's HTTP address (default http://127.0.0.1:4401)
//   --dist DIR      the built client (default web/dist)
//   --chromium PATH the browser (default /usr/bin/chromium, or $KESTREL_CHROMIUM)
//   --json FILE     also write the figures as JSON
//   --profile FILE  record the page's CPU profile while streaming (.cpuprofile, opens in
//                   Chromium's DevTools) and print the functions with the most self time
//   --trace FILE    record a performance trace while streaming (opens in Chromium's
//                   DevTools) and print where the page's main thread spent its time
//   --triggers N    the Everyone profile holds N line triggers that never fire (default 0;
//                   the stream server must log the character in: --login)
//   --quiet         only the figures
//
// Exit status: 0 when every window showed the marker, 1 when not (what was reached is
// printed), 2 for a setup problem (no stream server, no web build, no browser).

import { existsSync, readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Cdp, launchChromium, rerunWithWebSocketClient } from "./cdp.mjs";
import { pageProbe } from "./probe.mjs";
import { seedTriggersScript } from "./triggers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const MiB = 1024 * 1024;

// ---------------------------------------------------------------------------------------
// Options

function parseArgs(argv) {
  const o = {
    mb: 20,
    windows: 1,
    timeout: 1800,
    events: false,
    server: "http://127.0.0.1:4401",
    dist: path.join(root, "web/dist"),
    chromium: process.env.KESTREL_CHROMIUM ?? "/usr/bin/chromium",
    json: null,
    profile: null,
    trace: null,
    triggers: 0,
    quiet: false,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      const v = argv[++i];
      if (v === undefined) fail(2, `${arg} needs a value`);
      return v;
    };
    const number = (v, min, max) => {
      const n = Number(v);
      if (!Number.isFinite(n) || n < min || n > max) fail(2, `${arg}: ${v} is not a number from ${min} to ${max}`);
      return n;
    };
    switch (arg) {
      case "--mb":
        o.mb = number(value(), 0.001, 4096);
        break;
      case "--windows":
        o.windows = Math.round(number(value(), 1, 4));
        break;
      case "--timeout":
        o.timeout = number(value(), 1, 86400);
        break;
      case "--events":
        o.events = true;
        break;
      case "--server":
        o.server = value().replace(/\/$/, "");
        break;
      case "--dist":
        o.dist = path.resolve(value());
        break;
      case "--chromium":
        o.chromium = value();
        break;
      case "--json":
        o.json = value();
        break;
      case "--profile":
        o.profile = value();
        break;
      case "--trace":
        o.trace = value();
        break;
      case "--triggers":
        o.triggers = number(value(), 0, 5000);
        break;
      case "--quiet":
        o.quiet = true;
        break;
      case "-h":
      case "--help":
        console.log(
          readFileSync(fileURLToPath(import.meta.url), "utf8")
            .split("\n")
            .slice(1, 28)
            .map((l) => l.replace(/^\/\/ ?/, ""))
            .join("\n"),
        );
        process.exit(0);
        break;
      default:
        fail(2, `unknown option ${arg} (see --help)`);
    }
  }
  return o;
}

// Self time per function (name, file and line) from a CDP CPU profile, largest first.
function topSelfTime(profile, count) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const ticks = new Map();
  for (const id of profile.samples) ticks.set(id, (ticks.get(id) ?? 0) + 1);
  const perFunction = new Map();
  for (const [id, n] of ticks) {
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || "(anonymous)"} ${path.basename(f.url || "")}:${f.lineNumber + 1}`;
    perFunction.set(key, (perFunction.get(key) ?? 0) + n);
  }
  const total = profile.samples.length || 1;
  const span = (profile.endTime - profile.startTime) / 1e6;
  return [...perFunction.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([name, n]) => ({
      name,
      share: n / total,
      seconds: (n / total) * span,
    }));
}

// Self time of the trace events on the busiest renderer main thread, by event name.
function mainThreadTime(events, count) {
  const threads = new Map();
  for (const e of events) {
    if (e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain") threads.set(`${e.pid}:${e.tid}`, []);
  }
  for (const e of events) {
    const list = threads.get(`${e.pid}:${e.tid}`);
    if (list && e.ph === "X" && typeof e.dur === "number") list.push(e);
  }
  const busiest = [...threads.values()].sort((a, b) => b.reduce((s, e) => s + e.dur, 0) - a.reduce((s, e) => s + e.dur, 0))[0] ?? [];
  busiest.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const self = new Map();
  const open = [];
  for (const e of busiest) {
    while (open.length && open[open.length - 1].ts + open[open.length - 1].dur <= e.ts) open.pop();
    const parent = open[open.length - 1];
    if (parent) self.set(parent.name, (self.get(parent.name) ?? 0) - e.dur);
    self.set(e.name, (self.get(e.name) ?? 0) + e.dur);
    open.push(e);
  }
  return [...self.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([name, micros]) => ({ name, seconds: micros / 1e6 }));
}

function fail(code, message) {
  console.error(`throughput: ${message}`);
  process.exit(code);
}

const options = parseArgs(process.argv.slice(2));
const { storagePrefix } = JSON.parse(readFileSync(path.join(root, "config/app.json"), "utf8"));
rerunWithWebSocketClient();
const say = (line) => {
  if (!options.quiet) console.log(line);
};

// ---------------------------------------------------------------------------------------
// Helpers

function getJson(url) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { timeout: 5000 }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (c) => (body += c));
      res.on("end", () => {
        if (res.statusCode !== 200) return reject(new Error(`HTTP ${res.statusCode}`));
        try {
          resolve(JSON.parse(body));
        } catch (e) {
          reject(e);
        }
      });
    });
    req.on("timeout", () => req.destroy(new Error("timed out")));
    req.on("error", reject);
  });
}

const serverStatus = () => getJson(`${options.server}/bench/status`);

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".ico": "image/x-icon",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
  ".map": "application/json",
};

/** Serves `dir` on 127.0.0.1 at a free port; resolves to the server. */
function serveStatic(dir) {
  const server = http.createServer((req, res) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url ?? "/", "http://localhost").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (pathname.endsWith("/")) pathname += "index.html";
    const file = path.resolve(dir, `.${pathname}`);
    if (!file.startsWith(dir + path.sep) || !existsSync(file)) {
      res.writeHead(404, { "content-type": "text/plain" }).end("Not found.\n");
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      res.writeHead(404, { "content-type": "text/plain" }).end("Not found.\n");
      return;
    }
    res.writeHead(200, {
      "content-type": MIME[path.extname(file).toLowerCase()] ?? "application/octet-stream",
      "content-length": body.length,
      "cache-control": "no-store",
    });
    res.end(req.method === "HEAD" ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

/** Resident, proportional and private memory of a process in KiB (Linux /proc). */
function procMemory(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
    return {
      rss: field("Rss"),
      pss: field("Pss"),
      private: field("Private_Clean") + field("Private_Dirty"),
    };
  } catch {
    return null;
  }
}

/** Chromium's processes by type (browser, renderer, gpu-process, utility, …) with memory and CPU time. */
async function processes(browserCdp) {
  let info = [];
  try {
    ({ processInfo: info } = await browserCdp.send("SystemInfo.getProcessInfo"));
  } catch {
    return null;
  }
  const byType = {};
  for (const p of info) {
    const t = (byType[p.type] ??= {
      count: 0,
      privateKiB: 0,
      pssKiB: 0,
      rssKiB: 0,
      cpuSeconds: 0,
      each: {},
    });
    const m = procMemory(p.id);
    t.count++;
    t.cpuSeconds += p.cpuTime;
    t.each[p.id] = { privateKiB: m?.private ?? 0, cpuSeconds: p.cpuTime };
    if (m) {
      t.privateKiB += m.private;
      t.pssKiB += m.pss;
      t.rssKiB += m.rss;
    }
  }
  return byType;
}

async function pageMemory(pageCdp) {
  const heap = await pageCdp.send("Runtime.getHeapUsage").catch(() => null);
  const dom = await pageCdp.send("Memory.getDOMCounters").catch(() => null);
  const { metrics = [] } = (await pageCdp.send("Performance.getMetrics").catch(() => null)) ?? {};
  const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
  return { heap, dom, metrics: m };
}

async function snapshot(browserCdp, pageCdp, gc) {
  if (gc) {
    await pageCdp.send("HeapProfiler.collectGarbage").catch(() => {});
    await sleep(1000); // the allocators hand freed pages back a little later
  }
  const wasmBytes = await pageCdp.evaluate(() => window.__kmBench.wasmBytes()).catch(() => null);
  return {
    processes: await processes(browserCdp),
    page: { ...(await pageMemory(pageCdp)), wasmBytes },
  };
}

const fmt = (n, digits = 1) => (n === null || n === undefined || Number.isNaN(n) ? "-" : n.toFixed(digits));
const mib = (bytes) => fmt(bytes / MiB);
const kibToMiB = (kib) => fmt(kib / 1024);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function loadAverage() {
  try {
    return readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  } catch {
    return "?";
  }
}

// ---------------------------------------------------------------------------------------
// The run

if (!existsSync(path.join(options.dist, "index.html"))) {
  fail(2, `${options.dist}/index.html is missing: build the web bundle first (cd web && npm run build).`);
}
if (!existsSync(options.chromium)) fail(2, `no browser at ${options.chromium} (--chromium PATH)`);
try {
  await serverStatus();
} catch (e) {
  fail(
    2,
    `no stream server answers at ${options.server}/bench/status (${e.message}). Start it first:\n` + "  node tools/bench/stream-server.mjs",
  );
}

const require = createRequire(path.join(root, "web/package.json"));
const { chromium } = require("playwright-core");

const web = await serveStatic(options.dist);
const base = `http://127.0.0.1:${web.address().port}/`;
const chrome = await launchChromium(options.chromium);
const browserUrl = chrome.browserUrl;
// Playwright sets the client up; the stream is measured after it let go (see cdp.mjs).
const browser = await chromium.connectOverCDP(browserUrl);
const cdp = await Cdp.connect(browserUrl);

let exitCode = 1;
const results = { options: { ...options }, load: {}, windows: [] };
try {
  const version = browser.version();
  const context = browser.contexts()[0];
  const page = await context.newPage();
  await page.setViewportSize({ width: 1440, height: 880 });
  const problems = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  await page.addInitScript(pageProbe);
  if (options.triggers > 0) await page.addInitScript(seedTriggersScript(`${storagePrefix}profiles.v1`, options.triggers));
  const { targetInfo } = await (await context.newCDPSession(page)).send("Target.getTargetInfo");

  say(`client ${base} in ${path.basename(options.chromium)} ${version} (headless), stream server ${options.server}`);
  await page.goto(base);

  // Windows: the first opens by itself in browser mode; more through "connect a character".
  const stateOf = (i) =>
    page.waitForFunction(
      (i) =>
        document.querySelectorAll('[data-testid="char-window"]')[i]?.querySelector('[data-testid="session-state"]')?.dataset.state ===
        "connected",
      i,
      { timeout: 30_000 },
    );
  await stateOf(0);
  // A character the server logs in (--login) is offered to be remembered: not now.
  const notNow = page.getByTestId("save-not-now");
  if (options.triggers > 0 || (await notNow.isVisible())) {
    await notNow.waitFor({ state: "visible", timeout: 5000 }).then(() => notNow.click(), () => {});
  }
  for (let i = 1; i < options.windows; i++) {
    await page.getByTestId("connect-character").click();
    await page.getByTestId("chooser-new").click();
    await stateOf(i);
  }
  // Every window's session has sent its Client.Options request once the server counts it.
  const gameConnections = async () => (await serverStatus()).connections.filter((c) => c.game && c.protocol === "ws").length;
  for (let waited = 0; (await gameConnections()) < options.windows; waited += 100) {
    if (waited > 15_000) throw new Error(`the stream server sees ${await gameConnections()} game connections, not ${options.windows}`);
    await sleep(100);
  }
  await sleep(1000);

  const token = `t${Date.now().toString(36)}`;
  const marker = `BENCH-END-${token}`;
  const command = `bench ${options.mb}${options.windows > 1 ? " all" : ""}${options.events ? " events" : ""} ${token}`;
  const box = page.locator('[data-testid="char-window"]').first().locator('[data-testid="command-input"]');
  await box.fill(command);
  await box.focus();
  await browser.close(); // Playwright lets go of the page; from here on only measuring is attached

  const browserCdp = { send: (method, params) => cdp.send(method, params) };
  const pageCdp = await cdp.attach(targetInfo.targetId);
  await pageCdp.send("Performance.enable");
  const before = await snapshot(browserCdp, pageCdp, true);
  const streamsBefore = (await serverStatus()).streams.length;
  results.load.before = loadAverage();
  await pageCdp.evaluate(({ marker, windows }) => window.__kmBench.begin(marker, windows), { marker, windows: options.windows });
  if (options.profile) {
    await pageCdp.send("Profiler.enable");
    await pageCdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await pageCdp.send("Profiler.start");
  }
  const traceEvents = [];
  if (options.trace) {
    cdp.on("Tracing.dataCollected", ({ value }) => traceEvents.push(...value));
    await cdp.send("Tracing.start", {
      traceConfig: {
        includedCategories: ["devtools.timeline", "v8.execute", "blink", "disabled-by-default-devtools.timeline"],
        recordMode: "recordAsMuchAsPossible",
      },
      transferMode: "ReportEvents",
    });
  }
  const started = Date.now();
  await pageCdp.press("Enter", "Enter", 13, "\r");
  say(`streaming ${options.mb} MiB to ${options.windows} window(s): "${command}" (load ${results.load.before})`);

  // Wait, sampling the browser's processes (by pid) for their peak memory.
  const peak = {};
  let report = null;
  let lastSay = started;
  const deadline = started + options.timeout * 1000;
  for (;;) {
    await sleep(1000);
    const byType = await processes(browserCdp);
    for (const t of Object.values(byType ?? {})) {
      for (const [pid, p] of Object.entries(t.each)) peak[pid] = Math.max(peak[pid] ?? 0, p.privateKiB);
    }
    report = await Promise.race([pageCdp.evaluate(() => window.__kmBench.report()), sleep(30_000).then(() => null)]);
    if (report && !report.running) break;
    if (Date.now() > deadline) break;
    if (Date.now() - lastSay >= 30_000 && report) {
      lastSay = Date.now();
      const st = (await serverStatus()).streams.slice(streamsBefore);
      const sent = st.reduce((s, x) => s + x.textBytes, 0);
      say(
        `  ${fmt((Date.now() - started) / 1000, 0)} s: server handed ${mib(sent)} MiB to its sockets; last line "${report.last[0] ?? ""}"`,
      );
    }
  }
  const wall = (Date.now() - started) / 1000;
  if (options.trace) {
    const complete = new Promise((resolve) => cdp.on("Tracing.tracingComplete", resolve));
    await cdp.send("Tracing.end");
    await complete;
    writeFileSync(options.trace, JSON.stringify({ traceEvents }));
    results.traceTop = mainThreadTime(traceEvents, 25);
  }
  if (options.profile) {
    const { profile } = await pageCdp.send("Profiler.stop");
    writeFileSync(options.profile, JSON.stringify(profile));
    results.profileTop = topSelfTime(profile, 25);
  }
  results.load.after = loadAverage();
  const streams = (await serverStatus()).streams.slice(streamsBefore);
  const after = await snapshot(browserCdp, pageCdp, false);
  const afterGc = await snapshot(browserCdp, pageCdp, true);
  const done = report && report.seen.length === options.windows && report.seen.every((s) => s != null);

  // ---- figures
  const totals = streams[0]?.totals;
  const textBytes = totals?.textBytes ?? options.mb * MiB;
  const lines = (totals?.lines ?? 0) + 2;
  say("");
  say(
    `Throughput, ${options.windows} window(s), ${mib(textBytes)} MiB of game text (${lines} lines) each` +
      (options.events ? ", with events" : "") +
      ":",
  );
  report?.seen.forEach((ms, i) => {
    const s = ms == null ? null : ms / 1000;
    const w = {
      window: i + 1,
      seconds: s,
      mibPerSecond: s ? textBytes / MiB / s : null,
      linesPerSecond: s ? lines / s : null,
      lastLine: report.last[i],
    };
    results.windows.push(w);
    say(
      s == null
        ? `  window ${i + 1}: marker not shown; last line "${report.last[i]}"`
        : `  window ${i + 1}: ${fmt(s, 2)} s  ${fmt(w.mibPerSecond, 3)} MiB/s  ${fmt(w.linesPerSecond, 0)} lines/s`,
    );
  });
  if (done) {
    const slowest = Math.max(...report.seen) / 1000;
    results.overall = {
      seconds: slowest,
      mibPerSecond: (textBytes * options.windows) / MiB / slowest,
      linesPerSecond: (lines * options.windows) / slowest,
    };
    say(
      `  overall: ${fmt(slowest, 2)} s  ${fmt(results.overall.mibPerSecond, 3)} MiB/s  ${fmt(results.overall.linesPerSecond, 0)} lines/s`,
    );
  }
  for (const st of streams) {
    const s = st.writtenAt ? (st.writtenAt - st.startedAt) / 1000 : null;
    say(
      `  server stream ${st.id}: ${s == null ? `not finished, ${mib(st.textBytes)} of ${mib(st.totals.textBytes)} MiB handed to the socket` : `handed to the socket in ${fmt(s, 2)} s`} (${st.totalFrames} messages, ${mib(st.totalWireBytes)} MiB on the wire)`,
    );
  }
  results.streams = streams;

  say("");
  say("Main thread during the stream:");
  if (report?.longtask) {
    const l = report.longtask;
    say(
      `  long tasks (>50 ms): ${l.count}, longest ${fmt(l.max, 0)} ms, 95th percentile ${fmt(l.p95, 0)} ms, ${fmt(l.total / 1000, 1)} s in all`,
    );
  } else say("  long tasks: not reported by this browser");
  if (report?.loaf) {
    const l = report.loaf;
    say(`  long animation frames: ${l.count}, longest ${fmt(l.max, 0)} ms, blocking ${fmt(l.blocking / 1000, 1)} s in all`);
  }
  if (report) say(`  frames drawn: ${report.frames}, longest gap between frames ${fmt(report.maxFrameGap, 0)} ms`);
  if (report.callbacks) {
    say(
      `  the page's frame callbacks: ${report.callbacks.count}, longest ${fmt(report.callbacks.max, 0)} ms, ${fmt(report.callbacks.total / 1000, 2)} s in all`,
    );
  }
  const dm = (k) => (after.page.metrics[k] ?? 0) - (before.page.metrics[k] ?? 0);
  say(
    `  renderer time (CDP Performance): task ${fmt(dm("TaskDuration"), 1)} s, script ${fmt(dm("ScriptDuration"), 1)} s, ` +
      `layout ${fmt(dm("LayoutDuration"), 1)} s (${dm("LayoutCount")}), style ${fmt(dm("RecalcStyleDuration"), 1)} s (${dm("RecalcStyleCount")})`,
  );
  results.mainThread = {
    ...report,
    metricsBefore: before.page.metrics,
    metricsAfter: after.page.metrics,
  };

  say("");
  if (results.traceTop) {
    say(`Trace of the page's main thread (${options.trace}), self time by event:`);
    for (const f of results.traceTop) say(`  ${fmt(f.seconds, 2).padStart(6)} s  ${f.name}`);
    say("");
  }
  if (results.profileTop) {
    say(`CPU profile of the page (${options.profile}), self time:`);
    for (const f of results.profileTop) say(`  ${fmt(f.seconds, 2).padStart(6)} s ${fmt(f.share * 100, 1).padStart(5)} %  ${f.name}`);
    say("");
  }
  say("Memory (private = Private_Clean + Private_Dirty of /proc/<pid>/smaps_rollup):");
  const heapLine = (label, snap) => {
    const h = snap.page.heap;
    const d = snap.page.dom;
    return (
      `  ${label}: JS heap ${h ? `${mib(h.usedSize)} MiB used of ${mib(h.totalSize)} MiB` : "-"}` +
      (h?.embedderHeapUsedSize ? `, Blink heap ${mib(h.embedderHeapUsedSize)} MiB` : "") +
      (snap.page.wasmBytes ? `, core (wasm) memory ${mib(snap.page.wasmBytes)} MiB` : "") +
      (d ? `, DOM nodes ${d.nodes}, listeners ${d.jsEventListeners}` : "")
    );
  };
  say(heapLine("before (after GC)", before));
  say(heapLine("after", after));
  say(heapLine("after, then GC", afterGc));
  // One row per process: the page's renderer is the one that grows.
  const rows = new Map();
  for (const [when, snap] of [
    ["before", before],
    ["after", after],
    ["afterGc", afterGc],
  ]) {
    for (const [type, t] of Object.entries(snap.processes ?? {})) {
      for (const [pid, p] of Object.entries(t.each)) {
        const row = rows.get(pid) ?? { type, pid };
        row[when] = p;
        rows.set(pid, row);
      }
    }
  }
  for (const row of [...rows.values()].sort((x, y) => x.type.localeCompare(y.type) || x.pid - y.pid)) {
    const b = row.before;
    const a = row.after;
    const g = row.afterGc;
    const top = Math.max(peak[row.pid] ?? 0, a?.privateKiB ?? 0);
    say(
      `  ${`${row.type.replace(/\.mojom\./, " ")} ${row.pid}`.padEnd(36)} private ${b ? kibToMiB(b.privateKiB) : "-"} -> ${a ? kibToMiB(a.privateKiB) : "-"} MiB ` +
        `(after GC ${g ? kibToMiB(g.privateKiB) : "-"}, peak ${kibToMiB(top)}), CPU ${fmt((a?.cpuSeconds ?? 0) - (b?.cpuSeconds ?? 0), 1)} s during the stream`,
    );
  }
  results.memory = { before, after, afterGc, peakPrivateKiB: peak };
  say(`  load average before ${results.load.before}, after ${results.load.after}; wall time ${fmt(wall, 1)} s`);
  for (const e of report?.errors ?? []) if (!problems.includes(e)) problems.push(e);
  if (problems.length) {
    say("");
    say(`Page problems (${problems.length}):`);
    for (const p of problems.slice(0, 10)) say(`  ${p}`);
  }
  results.problems = problems;

  if (done) {
    exitCode = 0;
  } else {
    console.error(
      `throughput: the marker ${marker} did not show in every window within ${options.timeout} s` +
        (report ? ` (shown in ${report.seen.filter((s) => s != null).length} of ${options.windows})` : " (the page did not answer)"),
    );
  }
} catch (e) {
  console.error(`throughput: ${e.stack ?? e}`);
  exitCode = 1;
} finally {
  cdp.close();
  await chrome.close();
  web.close();
}
if (options.json) writeFileSync(options.json, JSON.stringify(results, null, 2));
process.exit(exitCode);
