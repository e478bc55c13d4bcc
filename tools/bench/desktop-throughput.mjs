#!/usr/bin/env node
// End-to-end throughput of the game text pipeline in the desktop program over Telnet:
// WebKitWebDriver launches the real shell (--automation, throw-away profile), the page
// picks the "telnet" target and connects a character (the shell's bridge goes to
// 127.0.0.1:4400, where the stream server must serve Telnet), types "bench" and times
// until the stream's marker line shows in the output pane. Needs a display: run it under
// xvfb-run. Prints figures only.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node tools/bench/desktop-throughput.mjs [options]
//
//   --mb N           MiB of game text (default 20)
//   --timeout S      seconds to wait for the marker (default 1800)
//   --events         the stream also carries GMCP events (vitals, channel messages)
//   --server URL     the stream server's HTTP address (default http://127.0.0.1:4402)
//   --shell PATH     the desktop program (default build/native/shell/app/kestrel-moor-new-client)
//   --webdriver PATH WebKitWebDriver (default: from PATH)
//   --json FILE      also write the figures as JSON
//
// The stream server for it:  node tools/bench/stream-server.mjs --port 4402 --telnet-port 4400
// Exit status: 0 when the marker showed, 1 when not, 2 for a setup problem.
//
// Only Node's standard library is used: WebDriver is plain HTTP.

import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { pageProbe } from "./probe.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const MiB = 1024 * 1024;
const TELNET_PORT = 4400;
const CLOCK_TICKS = 100;

function parseArgs(argv) {
  const o = {
    mb: 20,
    timeout: 1800,
    events: false,
    server: "http://127.0.0.1:4402",
    shell: path.join(root, "build/native/shell/app/kestrel-moor-new-client"),
    webdriver: "WebKitWebDriver",
    json: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      const v = argv[++i];
      if (v === undefined) fail(2, `${arg} needs a value`);
      return v;
    };
    switch (arg) {
      case "--mb": o.mb = Number(value()); break;
      case "--timeout": o.timeout = Number(value()); break;
      case "--events": o.events = true; break;
      case "--server": o.server = value().replace(/\/$/, ""); break;
      case "--shell": o.shell = path.resolve(value()); break;
      case "--webdriver": o.webdriver = value(); break;
      case "--json": o.json = value(); break;
      default: fail(2, `unknown option ${arg}`);
    }
  }
  if (!(o.mb > 0) || !(o.timeout > 0)) fail(2, "--mb and --timeout need positive numbers");
  return o;
}

function fail(code, message) {
  console.error(`desktop-throughput: ${message}`);
  process.exit(code);
}

const options = parseArgs(process.argv.slice(2));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const fmt = (n, digits = 1) => (n === null || n === undefined || Number.isNaN(n) ? "-" : n.toFixed(digits));

async function serverStatus() {
  const response = await fetch(`${options.server}/bench/status`, { signal: AbortSignal.timeout(5000) });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function waitFor(what, probe, ms = 30_000) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (${last instanceof Error ? last.message : JSON.stringify(last)})`);
    await sleep(150);
  }
}

// ---- processes: the descendants of WebKitWebDriver (the shell and WebKit's helpers)

function procTree(rootPid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const tail = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), { ppid: Number(tail[1]), comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), cpu: (Number(tail[11]) + Number(tail[12])) / CLOCK_TICKS });
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (pid) => {
    for (const [child, p] of parents) {
      if (p.ppid === pid) {
        out.push({ pid: child, comm: p.comm, cpuSeconds: p.cpu, ...memory(child) });
        walk(child);
      }
    }
  };
  walk(rootPid);
  return out;
}

function memory(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
    return { privateKiB: field("Private_Clean") + field("Private_Dirty"), rssKiB: field("Rss") };
  } catch {
    return { privateKiB: 0, rssKiB: 0 };
  }
}

// ---- WebDriver over HTTP

class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
    this.session = null;
  }
  async call(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const parsed = JSON.parse(await response.text());
    if (!response.ok || parsed.value?.error) throw new Error(`${method} ${route}: ${parsed.value?.error ?? response.status}: ${parsed.value?.message ?? ""}`);
    return parsed.value;
  }
  s(route) {
    return `/session/${this.session}${route}`;
  }
  async open(binary, args) {
    const v = await this.call("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } } });
    this.session = v.sessionId;
    return v.capabilities;
  }
  async close() {
    if (this.session) await this.call("DELETE", `/session/${this.session}`).catch(() => {});
    this.session = null;
  }
  execute(script, args = []) {
    return this.call("POST", this.s("/execute/sync"), { script, args });
  }
  async find(css) {
    return Object.values(await this.call("POST", this.s("/element"), { using: "css selector", value: css }))[0];
  }
  click(element) {
    return this.call("POST", this.s(`/element/${element}/click`), {});
  }
  type(element, text) {
    return this.call("POST", this.s(`/element/${element}/value`), { text });
  }
}

// ---- the run

if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) fail(2, "no display: run it under xvfb-run -a");
if (!existsSync(options.shell)) fail(2, `no desktop program at ${options.shell} (tools/build.sh builds it)`);
let status;
try {
  status = await serverStatus();
} catch (e) {
  fail(2, `no stream server answers at ${options.server}/bench/status (${e.message}). Start it first:\n  node tools/bench/stream-server.mjs --port 4402 --telnet-port ${TELNET_PORT}`);
}
if (status.listening?.telnetPort !== TELNET_PORT) fail(2, `the stream server at ${options.server} does not serve Telnet on ${TELNET_PORT} (--telnet-port ${TELNET_PORT})`);

const profile = mkdtempSync(path.join(os.tmpdir(), "km-bench-desktop-"));
const port = await freePort();
const driverProcess = spawn(options.webdriver, [`--port=${port}`], {
  env: {
    ...process.env,
    XDG_CONFIG_HOME: path.join(profile, "config"),
    XDG_DATA_HOME: path.join(profile, "data"),
    XDG_CACHE_HOME: path.join(profile, "cache"),
  },
  stdio: ["ignore", "ignore", "pipe"],
});
let driverErrors = "";
driverProcess.stderr.on("data", (c) => (driverErrors = (driverErrors + c).slice(-4000)));
const driver = new WebDriver(port);
let exitCode = 1;
const results = { options, windows: [] };
try {
  await waitFor("WebKitWebDriver", async () => (await driver.call("GET", "/status"))?.ready !== false);
  const caps = await driver.open(options.shell, ["--automation"]);
  await waitFor("the page", async () => (await driver.execute("return document.readyState")) === "complete");
  console.log(`desktop program ${path.basename(options.shell)} (${caps.browserName ?? "WebKitGTK"} ${caps.browserVersion ?? ""}), stream server ${options.server}, Telnet ${TELNET_PORT}`);

  await driver.click(await waitFor("the telnet target", () => driver.find('select[data-testid=game-select] option[value="telnet"]')));
  await driver.click(await waitFor("connect a character", () => driver.find("[data-testid=connect-character]")));
  await driver.click(await waitFor("the chooser's new character", () => driver.find("[data-testid=chooser-new]")));
  await waitFor("a connected window", () =>
    driver.execute('return document.querySelector("[data-testid=char-window] [data-testid=session-state]")?.dataset.state === "connected"'),
  );
  await waitFor("the Telnet connection at the stream server", async () =>
    (await serverStatus()).connections.some((c) => c.protocol === "telnet" && !c.streaming),
  );
  await sleep(1000);
  await driver.execute(`(${pageProbe.toString()})(); return true;`);

  // The page's frame rate before the stream, to read the figures during it against.
  const idleFrames = async () => driver.execute("return window.__kmBench.allFrames ?? 0");
  const framesBefore = await idleFrames();
  await sleep(1000);
  results.idleFramesPerSecond = (await idleFrames()) - framesBefore;
  console.log(`frames while idle: ${results.idleFramesPerSecond} per second`);

  const token = `t${Date.now().toString(36)}`;
  const marker = `BENCH-END-${token}`;
  const command = `bench ${options.mb}${options.events ? " events" : ""} ${token}`;
  const streamsBefore = (await serverStatus()).streams.length;
  const before = procTree(driverProcess.pid);
  const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  results.load = { before: load() };
  const box = await driver.find("[data-testid=char-window] [data-testid=command-input]");
  await driver.execute("window.__kmBench.begin(arguments[0], 1); return true;", [marker]);
  const started = Date.now();
  await driver.type(box, `${command}\uE007`);
  console.log(`streaming ${options.mb} MiB over Telnet: "${command}" (load ${results.load.before})`);

  const peak = {};
  let report = null;
  let lastSay = started;
  for (;;) {
    await sleep(1000);
    for (const p of procTree(driverProcess.pid)) peak[p.pid] = Math.max(peak[p.pid] ?? 0, p.privateKiB);
    report = await Promise.race([driver.execute("return window.__kmBench.report()"), sleep(30_000).then(() => null)]).catch(() => null);
    if (report && !report.running) break;
    if (Date.now() > started + options.timeout * 1000) break;
    if (Date.now() - lastSay >= 30_000) {
      lastSay = Date.now();
      const st = (await serverStatus()).streams.slice(streamsBefore);
      console.log(`  ${fmt((Date.now() - started) / 1000, 0)} s: server handed ${fmt((st[0]?.textBytes ?? 0) / MiB)} MiB to its socket; last line "${report?.last[0] ?? "?"}"`);
    }
  }
  results.load.after = load();
  const after = procTree(driverProcess.pid);
  const stream = (await serverStatus()).streams[streamsBefore];
  const textBytes = stream?.totals.textBytes ?? options.mb * MiB;
  const lines = (stream?.totals.lines ?? 0) + 2;
  const seconds = report?.seen?.[0] != null ? report.seen[0] / 1000 : null;
  console.log("");
  console.log(`Throughput over Telnet in the desktop program, ${fmt(textBytes / MiB)} MiB of game text (${lines} lines):`);
  if (seconds != null) {
    results.windows.push({ window: 1, seconds, mibPerSecond: textBytes / MiB / seconds, linesPerSecond: lines / seconds });
    console.log(`  window 1: ${fmt(seconds, 2)} s  ${fmt(textBytes / MiB / seconds, 3)} MiB/s  ${fmt(lines / seconds, 0)} lines/s`);
    exitCode = 0;
  } else {
    console.log(`  window 1: marker not shown; last line "${report?.last?.[0] ?? "?"}"`);
  }
  if (stream) {
    const s = stream.writtenAt ? (stream.writtenAt - stream.startedAt) / 1000 : null;
    console.log(`  server stream ${stream.id}: ${s == null ? `not finished, ${fmt(stream.textBytes / MiB)} MiB handed to the socket` : `handed to the socket in ${fmt(s, 2)} s`} (${fmt(stream.totalWireBytes / MiB)} MiB on the wire)`);
  }
  console.log("");
  console.log("Main thread during the stream (WebKit reports no long tasks):");
  if (report) {
    console.log(`  frames drawn: ${report.frames}, longest gap between frames ${fmt(report.maxFrameGap, 0)} ms`);
    const c = report.callbacks;
    if (c) console.log(`  the page's frame callbacks: ${c.count}, longest ${fmt(c.max, 0)} ms, ${fmt(c.total / 1000, 2)} s in all`);
  }
  console.log("");
  console.log("Processes (private = Private_Clean + Private_Dirty of /proc/<pid>/smaps_rollup):");
  for (const a of after.filter((p) => p.privateKiB >= 1024)) {
    const b = before.find((p) => p.pid === a.pid);
    console.log(
      `  ${`${a.comm} ${a.pid}`.padEnd(30)} private ${b ? fmt(b.privateKiB / 1024) : "-"} -> ${fmt(a.privateKiB / 1024)} MiB ` +
        `(peak ${fmt(Math.max(peak[a.pid] ?? 0, a.privateKiB) / 1024)}), CPU ${fmt(a.cpuSeconds - (b?.cpuSeconds ?? 0), 1)} s during the stream`,
    );
  }
  console.log(`  load average before ${results.load.before}, after ${results.load.after}`);
  Object.assign(results, { report, stream, before, after, peakPrivateKiB: peak });
  if (exitCode !== 0) console.error(`desktop-throughput: the marker ${marker} did not show within ${options.timeout} s`);
} catch (e) {
  console.error(`desktop-throughput: ${e.message}${driverErrors ? `\nWebKitWebDriver: ${driverErrors.trim()}` : ""}`);
  exitCode = 1;
} finally {
  await driver.close();
  driverProcess.kill("SIGTERM");
  await sleep(500);
  rmSync(profile, { recursive: true, force: true });
}
if (options.json) writeFileSync(options.json, JSON.stringify(results, null, 2));
process.exit(exitCode);
