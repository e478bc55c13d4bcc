#!/usr/bin/env node
// Desktop smoke test: starts the stand-in engine and WebKitWebDriver, lets the
// driver launch the desktop program with --automation, and plays one short
// Telnet session through the real user interface (a flashing effect, a fight and the
// experience it brings); then it saves a character's name and
// password (the credential commands, the save dialog), lets the saved character log in by
// itself from the chooser, fills all four character windows and forgets the saved name.
//
//   shell/app/tests/with-private-keyring.sh xvfb-run -a node shell/tests/desktop-smoke.mjs \
//       --shell build/…/kestrel-moor-new-client --engine build/…/kestrel-engine
//
// The password steps need a Secret Service; with-private-keyring.sh gives the run a
// private D-Bus session with a throw-away unlocked keyring (it clears DISPLAY, so it goes
// outside xvfb-run). Run elsewhere, the test uses the session's own keyring and removes
// what it stored before it ends.
//
// Options (environment variable in brackets):
//   --shell PATH        the desktop program            [KM_SHELL_BINARY]
//   --engine PATH       the stand-in engine            [KM_ENGINE_BINARY]
//   --webdriver PATH    WebKitWebDriver (default: from PATH)       [KM_WEBDRIVER]
//   --webdriver-port N  the driver's HTTP port (default: a free one) [KM_WEBDRIVER_PORT]
//   --screenshot PATH   where the final screenshot goes
//                       (default: build/desktop-smoke.png)        [KM_SMOKE_SCREENSHOT]
//   --keep-profile      keep the temporary profile folder for inspection
//   --xvfb-fbdir DIR    the folder given to Xvfb's -fbdir; the whole screen, with
//                       the real window, is then saved next to the screenshot as
//                       "<name>-screen.png"                       [KM_XVFB_FBDIR]
//
// The program runs with a throw-away profile (XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_CACHE_HOME point into a temporary folder), so the player's own settings and
// window state are never touched. The engine must get Telnet port 4400, the only
// port the shell's bridge connects to; the test stops at once when it is taken.
//
// Only Node's standard library is used: the driver speaks the W3C WebDriver
// protocol over plain HTTP.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "..", "..");
const TELNET_PORT = 4400;
const PRODUCT_NAME = "Kestrel Moor New Client";
const STORAGE_PREFIX = "kestrel-moor-new-client:";
const WAIT_MS = 20000; // upper bound for each wait; a wait that runs out fails the step

// ---- options -------------------------------------------------------------------

function parseOptions(argv) {
  const options = {
    shell: process.env.KM_SHELL_BINARY,
    engine: process.env.KM_ENGINE_BINARY,
    webdriver: process.env.KM_WEBDRIVER || "WebKitWebDriver",
    webdriverPort: process.env.KM_WEBDRIVER_PORT ? Number(process.env.KM_WEBDRIVER_PORT) : 0,
    screenshot: process.env.KM_SMOKE_SCREENSHOT || path.join(repoRoot, "build", "desktop-smoke.png"),
    keepProfile: false,
    xvfbFbdir: process.env.KM_XVFB_FBDIR || "",
  };
  for (let i = 2; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`missing value for ${arg}`);
      return argv[++i];
    };
    switch (arg) {
      case "--shell": options.shell = value(); break;
      case "--engine": options.engine = value(); break;
      case "--webdriver": options.webdriver = value(); break;
      case "--webdriver-port": options.webdriverPort = Number(value()); break;
      case "--screenshot": options.screenshot = value(); break;
      case "--keep-profile": options.keepProfile = true; break;
      case "--xvfb-fbdir": options.xvfbFbdir = value(); break;
      case "--help": usage(); break;
      default: usage(`unknown argument ${arg}`);
    }
  }
  if (!options.shell) usage("the desktop program is missing (--shell or KM_SHELL_BINARY)");
  if (!options.engine) usage("the engine is missing (--engine or KM_ENGINE_BINARY)");
  options.shell = path.resolve(options.shell);
  options.engine = path.resolve(options.engine);
  return options;
}

function usage(problem) {
  if (problem) console.error(`desktop-smoke: ${problem}`);
  console.error(
    "usage: shell/app/tests/with-private-keyring.sh xvfb-run -a node shell/tests/desktop-smoke.mjs --shell PATH --engine PATH " +
      "[--webdriver PATH] [--webdriver-port N] [--screenshot PATH] [--keep-profile] [--xvfb-fbdir DIR]",
  );
  process.exit(problem ? 2 : 0);
}

// ---- small helpers ---------------------------------------------------------------

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class StepFailure extends Error {}

async function waitFor(description, probe, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      const detail = last instanceof Error ? last.message : JSON.stringify(last);
      throw new StepFailure(`${description} (last seen: ${detail})`);
    }
    await sleep(150);
  }
}

function portIsFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once("error", () => resolve(false));
    server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A child process whose output is kept for the report.
function startProcess(name, command, args, env) {
  const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const record = { name, child, output: "", exited: null };
  const keep = (chunk) => {
    record.output += chunk.toString();
    if (record.output.length > 200000) record.output = record.output.slice(-100000);
  };
  child.stdout.on("data", keep);
  child.stderr.on("data", keep);
  child.on("exit", (code, signal) => {
    record.exited = signal ? `signal ${signal}` : `status ${code}`;
  });
  child.on("error", (error) => {
    record.exited = `could not start: ${error.message}`;
  });
  return record;
}

async function stopProcess(record) {
  if (!record || record.exited !== null) return;
  const gone = new Promise((resolve) => record.child.once("exit", resolve));
  record.child.kill("SIGTERM");
  const stopped = await Promise.race([gone.then(() => true), sleep(5000).then(() => false)]);
  if (!stopped) {
    record.child.kill("SIGKILL");
    await gone;
  }
}

// The X window dump Xvfb keeps in its -fbdir (XWD, 24/32 bits per pixel, TrueColor)
// as a PNG file.
function xwdToPng(xwd) {
  const field = (i) => xwd.readUInt32BE(i * 4);
  const headerSize = field(0);
  const width = field(4);
  const height = field(5);
  const byteOrder = field(7);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const redMask = field(14);
  const greenMask = field(15);
  const blueMask = field(16);
  const colours = field(19);
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`unsupported XWD depth ${bitsPerPixel}`);
  const shift = (mask) => (mask ? 31 - Math.clz32(mask & -mask) : 0);
  const [rs, gs, bs] = [shift(redMask), shift(greenMask), shift(blueMask)];
  const start = headerSize + colours * 12;
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height);
  const bytes = bitsPerPixel / 8;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * bytes;
      const pixel = bytes === 4
        ? (byteOrder === 0 ? xwd.readUInt32LE(at) : xwd.readUInt32BE(at))
        : (byteOrder === 0 ? xwd.readUIntLE(at, 3) : xwd.readUIntBE(at, 3));
      const to = y * stride + 1 + x * 3;
      raw[to] = (pixel & redMask) >>> rs;
      raw[to + 1] = (pixel & greenMask) >>> gs;
      raw[to + 2] = (pixel & blueMask) >>> bs;
    }
  }
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (buffer) => {
    let c = 0xffffffff;
    for (const b of buffer) c = table[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const typed = Buffer.concat([Buffer.from(type, "latin1"), body]);
    const out = Buffer.alloc(8 + body.length + 4);
    out.writeUInt32BE(body.length, 0);
    typed.copy(out, 4);
    out.writeUInt32BE(crc32(typed), 8 + body.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// The socket and HTTP origins of every game endpoint in config/app.json: the
// policy's connect-src must let the page reach them.
function endpointOrigins() {
  const config = JSON.parse(fs.readFileSync(path.join(repoRoot, "config", "app.json"), "utf8"));
  return Object.values(config.endpoints).flatMap((url) => {
    const origin = new URL(url).origin;
    return [origin.replace(/^http/, "ws"), origin.replace(/^ws/, "http")];
  });
}

// A policy split into sorted directives (the order of directives carries no
// meaning).

function directives(policy) {
  return policy
    .split(";")
    .map((part) => part.trim().split(/\s+/))
    .filter((words) => words[0])
    .sort((a, b) => (a[0] < b[0] ? -1 : 1));
}

// ---- WebDriver client ----------------------------------------------------------------

class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
    this.session = null;
  }

  async request(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    let parsed;
    try {
      parsed = JSON.parse(text);
    } catch {
      throw new Error(`WebDriver ${method} ${route}: HTTP ${response.status}: ${text.slice(0, 300)}`);
    }
    const value = parsed.value;
    if (!response.ok || (value && typeof value === "object" && typeof value.error === "string")) {
      const message = value && value.message ? value.message : text.slice(0, 300);
      throw new Error(`WebDriver ${method} ${route}: ${value && value.error ? value.error + ": " : ""}${message}`);
    }
    return value;
  }

  s(route) {
    return `/session/${this.session}${route}`;
  }

  async newSession(binary, args) {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary, args },
        },
      },
    });
    this.session = value.sessionId;
    return value.capabilities;
  }

  async deleteSession() {
    if (!this.session) return;
    const id = this.session;
    this.session = null;
    await this.request("DELETE", `/session/${id}`).catch(() => {});
  }

  title() {
    return this.request("GET", this.s("/title"));
  }

  execute(script, args = []) {
    return this.request("POST", this.s("/execute/sync"), { script, args });
  }

  executeAsync(script, args = []) {
    return this.request("POST", this.s("/execute/async"), { script, args });
  }

  async find(css) {
    const value = await this.request("POST", this.s("/element"), { using: "css selector", value: css });
    return Object.values(value)[0];
  }

  click(element) {
    return this.request("POST", this.s(`/element/${element}/click`), {});
  }

  text(element) {
    return this.request("GET", this.s(`/element/${element}/text`));
  }

  sendKeys(element, text) {
    return this.request("POST", this.s(`/element/${element}/value`), { text });
  }

  screenshot() {
    return this.request("GET", this.s("/screenshot"));
  }
}

// ---- the test ------------------------------------------------------------------------

async function main() {
  const options = parseOptions(process.argv);
  const results = [];
  const processes = [];
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "km-desktop-smoke-"));
  let driver = null;
  let fatal = null;
  // A character name whose passwords the test stored and has not removed yet.
  let storedName = null;

  const step = async (name, body) => {
    const started = Date.now();
    try {
      const detail = await body();
      results.push({ name, ok: true, detail: detail ?? "" });
      console.log(`PASS  ${name}${detail ? ` — ${detail}` : ""}`);
      return true;
    } catch (error) {
      results.push({ name, ok: false, detail: error.message });
      console.log(`FAIL  ${name} — ${error.message} (after ${Date.now() - started} ms)`);
      return false;
    }
  };

  try {
    if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
      throw new StepFailure("no display: run the test under xvfb-run -a");
    }
    for (const [what, file] of [["desktop program", options.shell], ["engine", options.engine]]) {
      if (!fs.existsSync(file)) throw new StepFailure(`the ${what} ${file} does not exist`);
    }
    if (!(await portIsFree(TELNET_PORT))) {
      throw new StepFailure(
        `Telnet port ${TELNET_PORT} on 127.0.0.1 is already taken; stop whatever listens there ` +
          "(the shell's bridge connects only to that port)",
      );
    }

    // The engine.
    const engineData = path.join(profile, "engine");
    fs.mkdirSync(engineData, { recursive: true });
    const engine = startProcess(
      "engine",
      options.engine,
      ["--telnet-port", String(TELNET_PORT), "--api-port", "0", "--data-dir", engineData, "--seed", "1"],
      process.env,
    );
    processes.push(engine);
    await waitFor("the engine reports its Telnet port", () => {
      if (engine.exited !== null) throw new StepFailure(`the engine ended (${engine.exited}): ${engine.output.trim()}`);
      const match = /telnet listening on 127\.0\.0\.1:(\d+)/.exec(engine.output);
      if (match && Number(match[1]) !== TELNET_PORT) {
        throw new StepFailure(`the engine listens on ${match[1]} instead of ${TELNET_PORT}`);
      }
      return match;
    });

    // The driver, with a throw-away profile for the program it launches.
    const port = options.webdriverPort || (await freePort());
    const env = {
      ...process.env,
      XDG_CONFIG_HOME: path.join(profile, "config"),
      XDG_DATA_HOME: path.join(profile, "data"),
      XDG_CACHE_HOME: path.join(profile, "cache"),
    };
    const webdriver = startProcess("WebKitWebDriver", options.webdriver, [`--port=${port}`], env);
    processes.push(webdriver);
    driver = new WebDriver(port);
    await waitFor("WebKitWebDriver answers", async () => {
      if (webdriver.exited !== null) throw new StepFailure(`WebKitWebDriver ended (${webdriver.exited}): ${webdriver.output.trim()}`);
      const status = await driver.request("GET", "/status");
      return status && status.ready !== false;
    });

    const opened = await step("the driver launches the program with --automation", async () => {
      const capabilities = await driver.newSession(options.shell, ["--automation"]);
      return `${capabilities.browserName ?? "?"} ${capabilities.browserVersion ?? ""}`.trim();
    });
    if (!opened) throw new StepFailure("no WebDriver session");

    await step(`the page title is "${PRODUCT_NAME}"`, async () => {
      const title = await waitFor("the entry page to load", async () => {
        const ready = await driver.execute("return document.readyState");
        const current = await driver.title();
        return ready === "complete" && current ? current : null;
      });
      if (title !== PRODUCT_NAME) throw new Error(`title is "${title}"`);
    });

    await step("the page interface window.__KESTREL_SHELL__ exists in the main window", async () => {
      const shape = await driver.execute(`
        const s = window.__KESTREL_SHELL__;
        return s ? { label: s.label, invoke: typeof s.invoke, listen: typeof s.listen, dispatch: typeof s.__dispatch } : null;`);
      if (!shape) throw new Error("window.__KESTREL_SHELL__ is missing");
      if (shape.label !== "main" || shape.invoke !== "function" || shape.listen !== "function" || shape.dispatch !== "function") {
        throw new Error(`unexpected shape ${JSON.stringify(shape)}`);
      }
    });

    await step("commands answer: app_info resolves, an unknown command rejects with a plain string", async () => {
      const outcome = await driver.executeAsync(`
        const done = arguments[arguments.length - 1];
        const shell = window.__KESTREL_SHELL__;
        Promise.all([
          shell.invoke("app_info"),
          shell.invoke("no_such_command", {}).then(() => ({ resolved: true }), (e) => ({ type: typeof e, text: e })),
        ]).then(([info, unknown]) => done({ info, unknown }), (e) => done({ failed: String(e) }));`);
      if (outcome.failed) throw new Error(outcome.failed);
      if (outcome.info?.name !== PRODUCT_NAME || outcome.info?.identifier !== "com.kestrelmoor.newclient") {
        throw new Error(`app_info gave ${JSON.stringify(outcome.info)}`);
      }
      if (outcome.unknown.type !== "string" || !outcome.unknown.text) {
        throw new Error(`unknown command gave ${JSON.stringify(outcome.unknown)}`);
      }
      return `version ${outcome.info.version}; rejection "${outcome.unknown.text}"`;
    });

    await step("assets carry the configured Content-Security-Policy; unknown paths answer with the entry page", async () => {
      const seen = await driver.executeAsync(`
        const done = arguments[arguments.length - 1];
        const script = document.querySelector("script[type=module][src]");
        const paths = ["/index.html", script ? new URL(script.src).pathname : "/index.html", "/no/such/view"];
        Promise.all(paths.map((p) => fetch(p).then(async (r) => ({
          path: p,
          status: r.status,
          type: r.headers.get("content-type"),
          csp: r.headers.get("content-security-policy"),
          entryPage: (await r.text()).includes("<title>${PRODUCT_NAME}</title>"),
        })))).then((all) => done({
          origin: location.origin,
          meta: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? null,
          all,
        }), (e) => done({ failed: String(e) }));`);
      if (seen.failed) throw new Error(seen.failed);
      // The header (built by CMake) and the entry page's meta element (built by
      // the web build) are the same policy, and it reaches the game endpoints.
      if (!seen.meta) throw new Error("the entry page has no Content-Security-Policy meta element");
      const expected = directives(seen.meta);
      const connect = expected.find((words) => words[0] === "connect-src") ?? [];
      const missing = endpointOrigins().filter((origin) => !connect.includes(origin));
      if (missing.length > 0) throw new Error(`connect-src ${JSON.stringify(connect)} lacks ${missing.join(", ")}`);
      for (const r of seen.all) {
        if (r.status !== 200) throw new Error(`${r.path} answered ${r.status}`);
        if (!r.csp || JSON.stringify(directives(r.csp)) !== JSON.stringify(expected)) {
          throw new Error(`${r.path} has Content-Security-Policy ${JSON.stringify(r.csp)}`);
        }
      }
      const [index, main, unknown] = seen.all;
      if (!index.type.startsWith("text/html") || !index.entryPage) throw new Error(`/index.html: ${JSON.stringify(index)}`);
      if (!main.type.startsWith("text/javascript")) throw new Error(`${main.path} has type ${main.type}`);
      if (!unknown.entryPage || !unknown.type.startsWith("text/html")) throw new Error(`/no/such/view: ${JSON.stringify(unknown)}`);
      return `origin ${seen.origin}; ${main.path} is ${main.type}`;
    });

    await step("a pop-out window opens with its own label, may call commands and closes alone", async () => {
      const before = await driver.request("GET", driver.s("/window/handles"));
      const main = await driver.request("GET", driver.s("/window"));
      const created = await driver.executeAsync(`
        const done = arguments[arguments.length - 1];
        window.__KESTREL_SHELL__.invoke("window_create", { label: "pop-smoke", view: "smoke", title: "Smoke", width: 420, height: 300 })
          .then(
            (v) => window.__KESTREL_SHELL__.invoke("window_create", { label: "pop-smoke", view: "x", title: "x", width: 300, height: 300 })
              .then(() => done({ first: v, second: "resolved" }), (e) => done({ first: v, second: e })),
            (e) => done({ failed: e }));`);
      if (created.failed) throw new Error(`window_create failed: ${created.failed}`);
      if (created.first !== null || typeof created.second !== "string") throw new Error(JSON.stringify(created));
      const handles = await waitFor("the pop-out's browsing context", async () => {
        const now = await driver.request("GET", driver.s("/window/handles"));
        return now.length === before.length + 1 ? now : null;
      });
      const popOut = handles.find((h) => !before.includes(h));
      let inside;
      try {
        await driver.request("POST", driver.s("/window"), { handle: popOut });
        inside = await waitFor("the pop-out's page", async () => {
          const v = await driver.executeAsync(`
            const done = arguments[arguments.length - 1];
            const s = window.__KESTREL_SHELL__;
            if (document.readyState !== "complete" || !s) { done(null); return; }
            s.invoke("window_geometry").then((g) => done({ label: s.label, hash: location.hash, title: document.title, g }),
                                              (e) => done({ label: s.label, error: e }));`);
          return v;
        });
        if (inside.label !== "pop-smoke" || inside.hash !== "#smoke" || inside.error) {
          throw new Error(`the pop-out sees ${JSON.stringify(inside)}`);
        }
        // Closed from a timer so the script can answer first; the driver may still
        // lose the answer to the closing window, so only the handle list counts.
        await driver
          .execute(`setTimeout(() => window.__KESTREL_SHELL__.invoke("window_close"), 0); return true;`)
          .catch(() => {});
        await waitFor("the pop-out to close", async () => {
          const now = await driver.request("GET", driver.s("/window/handles"));
          return now.length === before.length ? now : null;
        });
      } finally {
        await driver.request("POST", driver.s("/window"), { handle: main }).catch(() => {});
      }
      const label = await driver.execute("return window.__KESTREL_SHELL__.label");
      if (label !== "main") throw new Error(`after closing the pop-out the main window answers ${label}`);
      return `pop-out inner size ${inside.g.innerWidth}×${inside.g.innerHeight}; second create refused: "${created.second}"`;
    });

    await step(`localStorage keys are stored under "${STORAGE_PREFIX}"`, async () => {
      const seen = await driver.execute(`
        localStorage.setItem("theme", "x");
        // A same-origin about:blank frame has the untouched storage object.
        const frame = document.createElement("iframe");
        frame.style.display = "none";
        document.body.appendChild(frame);
        const raw = frame.contentWindow.localStorage;
        const result = {
          prefixed: raw.getItem(${JSON.stringify(STORAGE_PREFIX + "theme")}),
          bare: raw.getItem("theme"),
          throughPage: localStorage.getItem("theme"),
        };
        frame.remove();
        localStorage.removeItem("theme");
        return result;`);
      if (seen.prefixed !== "x" || seen.bare !== null || seen.throughPage !== "x") {
        throw new Error(`storage holds ${JSON.stringify(seen)}`);
      }
      return "raw key kestrel-moor-new-client:theme = \"x\"";
    });

    const selected = await step('the target "telnet" can be chosen in the top bar', async () => {
      const option = await waitFor("the telnet target option", () =>
        driver.find('select[data-testid=game-select] option[value="telnet"]'),
      );
      await driver.click(option);
      const value = await waitFor('the game selector showing "telnet"', async () => {
        const now = await driver.execute(`return document.querySelector("select[data-testid=game-select]").value`);
        return now === "telnet" ? now : null;
      });
      if (value !== "telnet") throw new Error(`the selected target is "${value}"`);
    });

    const lines = () =>
      driver.execute(`return Array.from(document.querySelectorAll("[data-testid=output] [data-testid=line]"), (l) => l.textContent)`);
    const sessionState = async () => (await driver.text(await driver.find("[data-testid=session-state]"))).trim();

    const connected =
      selected &&
      (await step('"Connect character" → "New character" reaches the engine\'s name prompt', async () => {
        await driver.click(await driver.find("[data-testid=connect-character]"));
        const newCharacter = await waitFor("the chooser's New character button", () =>
          driver.find("[data-testid=chooser-new]"),
        );
        await driver.click(newCharacter);
        const found = await waitFor('a line with "By what name do you wish to be known"', async () =>
          (await lines()).find((line) => line.includes("By what name do you wish to be known")),
        );
        const state = await sessionState();
        return `state "${state}"; "${found.trim()}"`;
      }));

    // Typing into the command box (the password field at the password prompt) and Enter.
    const send = async (text) => {
      const box = await driver.find("[data-testid=command-input]");
      await driver.sendKeys(box, text + "\uE007");
    };
    const shown = async (testId) => {
      const text = await driver.execute(
        `const e = document.querySelector("[data-testid=${testId}]"); return e ? e.textContent : null`,
      );
      return typeof text === "string" ? text.trim() : null;
    };
    const showsText = (testId, expected) =>
      waitFor(`${testId} showing "${expected}"`, async () => ((await shown(testId)) === expected ? expected : null));

    const randomName = () =>
      "Smoke" + Array.from({ length: 6 }, () => "abcdefghijklmnopqrstuvwxyz"[Math.floor(Math.random() * 26)]).join("");
    let characterName = null;

    const loggedIn =
      connected &&
      (await step("a new character logs in over Telnet and its GMCP state shows room and vitals", async () => {
        const name = randomName();
        characterName = name;
        await send(name);
        await send("y");
        await waitFor("the password question", async () =>
          (await lines()).find((line) => line.includes(`Give me a password for ${name}`)),
        );
        await send("heather-gate");
        await send("heather-gate");
        await showsText("live-name", name);
        await showsText("live-room", "Moorhaven Square");
        await showsText("vital-hp", "20/20");
        return `${name} in Moorhaven Square with 20/20`;
      }));

    if (loggedIn) {
      await step('casting "bless" over Telnet marks its line with an effect that flashes while it lasts', async () => {
        await send("bless");
        const mark = await waitFor("a flashing effect mark in the game text", () =>
          driver.execute(`
            const m = document.querySelector("[data-testid=output] [data-effect][data-flash]");
            return m ? { id: m.dataset.effect, flash: m.dataset.flash, text: m.textContent } : null;`),
        );
        return `effect ${mark.id} "${mark.text}" flashes ${mark.flash}`;
      });
    }

    if (loggedIn) {
      await step("a Lua script saved in the Scripts tab runs in its own worker and sends its command", async () => {
        const press = (text) =>
          driver.execute(
            `const b = Array.from(document.querySelectorAll("button")).find((e) => e.textContent === arguments[0] || e.getAttribute("aria-label") === arguments[0]);
            if (b) b.click();
            return !!b;`,
            [text],
          );
        const fill = (testId, value) =>
          driver.execute(
            `const e = document.querySelector("[data-testid=" + arguments[0] + "]");
            e.value = arguments[1];
            e.dispatchEvent(new Event("input", { bubbles: true }));`,
            [testId, value],
          );
        await press("Profiles");
        await waitFor("the Profiles window's Scripts tab", () => press("Scripts"));
        await waitFor("the script editor", () => driver.execute(`return !!document.querySelector("[data-testid=script-name]")`));
        await fill("script-name", "smoke");
        await fill("script-code", 'send("say " .. args[1])');
        await press("Save script");
        await showsText("script-call", "#script smoke");
        await press("Close");
        await send("#script smoke luaworks");
        const said = await waitFor("the script's say command answered", async () =>
          (await lines()).find((line) => line.includes("You say, 'luaworks'")),
        );
        return said.trim();
      });
    }

    // Switches the driver to the pop-out window that appeared since `before` (its handles).
    const popOutHandle = (before) =>
      waitFor("the pop-out window's browsing context", async () => {
        const now = await driver.request("GET", driver.s("/window/handles"));
        return now.find((h) => !before.includes(h));
      });
    const handleCount = (count) =>
      waitFor(`${count} browsing contexts`, async () => {
        const now = await driver.request("GET", driver.s("/window/handles"));
        return now.length === count ? now : null;
      });

    if (loggedIn) {
      await step('"Pop out" opens the character in a window of its own that mirrors its text and sends typed commands back', async () => {
        const before = await driver.request("GET", driver.s("/window/handles"));
        const main = await driver.request("GET", driver.s("/window"));
        await driver.click(await driver.find("[data-testid=char-window] [data-testid=pop-out]"));
        const popOut = await popOutHandle(before);
        let seen;
        try {
          await driver.request("POST", driver.s("/window"), { handle: popOut });
          seen = await waitFor("the pop-out showing the character", () =>
            driver.execute(`
              const name = document.querySelector("[data-testid=char-name]");
              const lines = Array.from(document.querySelectorAll("[data-testid=output] [data-testid=line]"), (l) => l.textContent);
              return name && name.textContent === arguments[0] && lines.some((l) => l.includes("You say, 'luaworks'"))
                ? { label: window.__KESTREL_SHELL__.label, hash: location.hash, title: document.title, lines: lines.length }
                : null;`, [characterName]),
          ).catch(async (error) => {
            const page = await driver.execute(`return location.href + " | " + document.body.innerText.slice(0, 300)`).catch(() => "?");
            throw new StepFailure(`${error.message}; the pop-out shows ${JSON.stringify(page)}`);
          });
          if (seen.label !== "pop-pane-s1" || seen.hash !== "#pane=s1" || !seen.title.startsWith(`${characterName} · `)) {
            throw new Error(`the pop-out is ${JSON.stringify(seen)}`);
          }
          // The pop-out has no session of its own: the command goes through the main window.
          await send("say popworks");
          await waitFor("the game's answer in the pop-out", async () =>
            (await lines()).find((line) => line.includes("You say, 'popworks'")),
          );
          // The player closes the pop-out: the character comes back to the main window.
          await driver
            .execute(`setTimeout(() => window.__KESTREL_SHELL__.invoke("window_close"), 0); return true;`)
            .catch(() => {});
          await handleCount(before.length);
        } catch (error) {
          // The character must come back to the main window for the steps that follow.
          await driver.execute(`window.__KESTREL_SHELL__.invoke("window_close"); return true;`).catch(() => {});
          throw error;
        } finally {
          await driver.request("POST", driver.s("/window"), { handle: main }).catch(() => {});
        }
        await waitFor("the character window back in the main window", async () =>
          (await lines()).find((line) => line.includes("You say, 'popworks'")),
        );
        return `${seen.label} ${seen.hash} "${seen.title}" with ${seen.lines} lines`;
      });
    }

    if (loggedIn) {
      await step("walking and fighting update the room and the vitals", async () => {
        await send("north");
        await showsText("live-room", "Lantern Street");
        await send("south");
        await send("west");
        await waitFor("a room west of the square", async () => {
          const room = await shown("live-room");
          return room && room !== "Moorhaven Square" && room !== "Lantern Street" ? room : null;
        });
        await send("kill dog");
        const hp = await waitFor(
          "health below 20/20",
          async () => {
            const text = await shown("vital-hp");
            return text && text !== "20/20" ? text : null;
          },
          30_000,
        );
        return `hp ${hp}`;
      });

      await step("killing the dog brings the core's experience event to the page", async () => {
        const line = await waitFor(
          'a line "You receive … experience points."',
          async () => (await lines()).find((l) => /You receive \d+ experience points\./.test(l)),
          40_000,
        );
        const amount = Number(/(\d+) experience/.exec(line)[1]);
        // No view shows experience yet: the page keeps the core's message events for a driver.
        const progress = await waitFor(`a progress event of ${amount} experience`, async () => {
          const kept = await driver.execute(
            `return (window.__KESTREL_MESSAGES__ || []).filter((e) => e.type === "progress").map((e) => e.message)`,
          );
          return kept.find((m) => m.kind === "experience" && m.amount === amount);
        });
        return `${amount} experience from ${progress.source}`;
      });
    }

    if (connected) {
      await step('disconnecting prints "*** Disconnected"', async () => {
        await driver.click(await driver.find("[data-testid=disconnect]"));
        const found = await waitFor('a line starting with "*** Disconnected"', async () =>
          (await lines()).find((line) => line.startsWith("*** Disconnected")),
        );
        const state = await sessionState();
        return `state "${state}"; "${found.trim()}"`;
      });
    }

    // ---- saved characters: the password store, the save dialog and auto-login ----

    // A shell command called from the page: {ok, value} or {ok: false, failure} (an "error"
    // field would read as a WebDriver error).
    const invokeShell = (command, args) =>
      driver.executeAsync(
        `const done = arguments[arguments.length - 1];
        window.__KESTREL_SHELL__.invoke(arguments[0], arguments[1])
          .then((value) => done({ ok: true, value }), (error) => done({ ok: false, failure: String(error) }));`,
        [command, args],
      );
    const windowIds = () =>
      driver.execute(`return Array.from(document.querySelectorAll("[data-testid=char-window]"), (w) => w.dataset.window)`);
    const inWindow = (id) => `[data-testid=char-window][data-window="${id}"]`;
    // The text of the first element matching a selector, or null when there is none.
    const textOf = (css) =>
      driver.execute(`const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null`, [css]);
    const textIs = (css, expected, timeoutMs) =>
      waitFor(`${css} showing "${expected}"`, async () => ((await textOf(css)) === expected ? expected : null), timeoutMs);
    const linesOf = (id) =>
      driver.execute(
        `return Array.from(document.querySelectorAll(arguments[0] + " [data-testid=output] [data-testid=line]"), (l) => l.textContent)`,
        [inWindow(id)],
      );
    const sendTo = async (id, text) =>
      driver.sendKeys(await driver.find(`${inWindow(id)} [data-testid=command-input]`), text + "\uE007");
    const clickOn = async (css) => driver.click(await waitFor(`${css} on the page`, () => driver.find(css)));
    const bannerShown = (text) =>
      waitFor(`the banner "${text}"`, () =>
        driver.execute(`return Array.from(document.querySelectorAll("[data-testid=banner]"), (b) => b.textContent.trim())`)
          .then((all) => all.find((b) => b.includes(text))),
      );
    const savedNames = () =>
      driver.execute(`try { return JSON.parse(localStorage.getItem("characters.names.v1")); } catch (e) { return null; }`);
    // Opens the chooser and picks "New character" (or the one with the save offer); gives the new window's id.
    const addWindow = async (testId) => {
      const before = await windowIds();
      await clickOn("[data-testid=connect-character]");
      await clickOn(`[data-testid=chooser] [data-testid=${testId}]`);
      return waitFor("a new character window", async () => (await windowIds()).find((id) => !before.includes(id)));
    };
    const nameQuestion = (id) =>
      waitFor(`the name question in window ${id}`, async () =>
        (await linesOf(id)).find((line) => line.includes("By what name do you wish to be known")),
      );
    const PASSWORD = "heather-gate";

    const stored =
      loggedIn &&
      (await step("the password store answers through the page: credential_set, credential_get in any letter case", async () => {
        const name = characterName;
        // A first password, replaced by the save dialog below.
        const set = await invokeShell("credential_set", { name, target: "telnet", password: "moor-wind" });
        if (!set.ok) {
          throw new Error(
            `credential_set failed: ${set.failure} (the test needs a Secret Service: run it under shell/app/tests/with-private-keyring.sh)`,
          );
        }
        storedName = name;
        if (set.value !== null) throw new Error(`credential_set gave ${JSON.stringify(set.value)}`);
        const got = await invokeShell("credential_get", { name: name.toUpperCase(), target: "telnet" });
        if (!got.ok || got.value !== "moor-wind") throw new Error(`credential_get gave ${JSON.stringify(got)}`);
        const other = await invokeShell("credential_get", { name, target: "development" });
        if (!other.ok || other.value !== null) throw new Error(`credential_get for "development" gave ${JSON.stringify(other)}`);
        const refused = await invokeShell("credential_set", { name, target: "telnet", password: "" });
        if (refused.ok || refused.failure !== "Enter a valid password.") {
          throw new Error(`an empty password gave ${JSON.stringify(refused)}`);
        }
        return `${name} under "telnet"; "development" holds nothing`;
      }));

    const savedThroughDialog =
      stored &&
      (await step('"New character with save option" → log in → "Save name and password" saves name and password', async () => {
        const name = characterName;
        // The first window is disconnected: close it.
        await clickOn("[data-testid=char-window] [data-testid=close-window]");
        await waitFor("the empty stage", () => driver.find("[data-testid=stage-empty]"));
        const id = await addWindow("chooser-new-save");
        await nameQuestion(id);
        await sendTo(id, name);
        await waitFor("the password prompt", async () => (await linesOf(id)).find((line) => line.includes("Password:")));
        await sendTo(id, PASSWORD);
        await textIs(`${inWindow(id)} [data-testid=live-name]`, name);
        const title = await waitFor("the save dialog", () => textOf("[data-testid=save-dialog]"));
        if (!title.includes(`Remember ${name}?`)) throw new Error(`the save dialog reads "${title}"`);
        await clickOn("[data-testid=save-dialog] [data-testid=save-name-password]");
        const field = await waitFor("the password field", () => driver.find("[data-testid=save-dialog] [data-testid=save-password]"));
        await driver.sendKeys(field, PASSWORD + "\uE007");
        await bannerShown("Name saved. Password kept in this computer's credential store, not in settings backups.");
        await waitFor("the save dialog to close", async () => (await textOf("[data-testid=save-dialog]")) === null);
        const names = await savedNames();
        if (!Array.isArray(names) || !names.includes(name)) throw new Error(`saved names are ${JSON.stringify(names)}`);
        const got = await invokeShell("credential_get", { name, target: "telnet" });
        if (!got.ok || got.value !== PASSWORD) throw new Error(`credential_get gave ${JSON.stringify(got)} after the dialog`);
        await clickOn(`${inWindow(id)} [data-testid=close-window]`);
        await waitFor("the empty stage", () => driver.find("[data-testid=stage-empty]"));
        return `saved names ${JSON.stringify(names)}; the dialog's password is the stored one`;
      }));

    let savedWindow = null;
    const autoLoggedIn =
      savedThroughDialog &&
      (await step("a saved character logs in automatically from the chooser", async () => {
        const name = characterName;
        await clickOn("[data-testid=connect-character]");
        const row = `[data-testid=chooser] [data-testid=chooser-name]`;
        await textIs(`${row} .chooser-connect`, name);
        // The marks arrive after the chooser asked the store.
        await textIs(`${row} .chooser-save`, "Connect and update password");
        const before = await windowIds();
        await clickOn(`${row} .chooser-connect`);
        const id = await waitFor("a new character window", async () => (await windowIds()).find((w) => !before.includes(w)));
        savedWindow = id;
        // Nothing is typed: the window answers the name question and the password prompt itself.
        await textIs(`${inWindow(id)} [data-testid=live-name]`, name);
        await textIs(`${inWindow(id)} [data-testid=char-name]`, name);
        const room = await waitFor("the room", () => textOf(`${inWindow(id)} [data-testid=live-room]`));
        const all = await linesOf(id);
        if (!all.some((line) => line.includes(`Welcome back, ${name}`))) throw new Error("no welcome-back line");
        if (all.some((line) => line.includes(PASSWORD))) throw new Error("the password shows in the game text");
        const typed = await driver.execute(
          `return document.querySelector(arguments[0] + " [data-testid=command-input]").value`,
          [inWindow(id)],
        );
        if (typed !== "") throw new Error(`the command box holds "${typed}"`);
        await sleep(500);
        if ((await textOf("[data-testid=save-dialog]")) !== null) throw new Error("a save dialog opened for a stored password");
        return `${name} in ${room}`;
      }));

    if (autoLoggedIn) {
      await step('with four windows "Connect character" is disabled; closing the master makes the next window master', async () => {
        const created = [savedWindow];
        for (let i = 0; i < 3; i++) {
          const id = await addWindow("chooser-new");
          const name = randomName();
          await nameQuestion(id);
          await sendTo(id, name);
          await sendTo(id, "y");
          await waitFor(`the password question in window ${id}`, async () =>
            (await linesOf(id)).find((line) => line.includes(`Give me a password for ${name}`)),
          );
          await sendTo(id, PASSWORD);
          await sendTo(id, PASSWORD);
          await textIs(`${inWindow(id)} [data-testid=live-name]`, name);
          created.push(id);
        }
        await textIs("[data-testid=window-count]", "4/4");
        const disabled = await driver.execute(`return document.querySelector("[data-testid=connect-character]").disabled`);
        if (disabled !== true) throw new Error('"Connect character" is enabled at 4 windows');
        const roles = async () => Promise.all(created.map((id) => textOf(`${inWindow(id)} [data-testid=role-tag]`)));
        const before = await roles();
        if (before.join() !== "Master,Follower,Follower,Follower") throw new Error(`roles are ${before.join(", ")}`);
        // Once, under a loaded machine, the close click was lost (the window stayed and
        // nothing else happened): a second click after a while tells that apart from a
        // close button that does not work.
        const closeMaster = `${inWindow(created[0])} [data-testid=close-window]`;
        const masterGone = async () => !(await windowIds()).includes(created[0]);
        await clickOn(closeMaster);
        try {
          await waitFor("the master window to go", masterGone, 8000);
        } catch {
          console.log("note: the first click on the master's close button was lost; clicking again");
          await clickOn(closeMaster);
          await waitFor("the master window to go", masterGone);
        }
        await textIs(`${inWindow(created[1])} [data-testid=role-tag]`, "Master");
        const after = (await roles()).slice(1);
        if (after.join() !== "Master,Follower,Follower") throw new Error(`roles after closing are ${after.join(", ")}`);
        await textIs("[data-testid=window-count]", "3/4");
        const enabled = await driver.execute(`return !document.querySelector("[data-testid=connect-character]").disabled`);
        if (!enabled) throw new Error('"Connect character" stays disabled at 3 windows');
        const master = await textOf(`${inWindow(created[1])} [data-testid=char-name]`);
        return `windows ${created.join(", ")}; ${master} (${created[1]}) is master now`;
      });
    }

    if (savedThroughDialog) {
      await step('"Forget" removes the saved name and its stored passwords', async () => {
        const name = characterName;
        await clickOn("[data-testid=connect-character]");
        await clickOn(`[data-testid=chooser] [data-forget="${name}"]`);
        await clickOn("[data-testid=forget-confirm] [data-testid=forget-yes]");
        await bannerShown(`${name} was removed from saved characters and this computer's stored passwords.`);
        const names = await savedNames();
        if (Array.isArray(names) && names.includes(name)) throw new Error(`saved names still hold ${name}`);
        const got = await invokeShell("credential_get", { name, target: "telnet" });
        if (!got.ok || got.value !== null) throw new Error(`credential_get gave ${JSON.stringify(got)} after forgetting`);
        storedName = null;
        await clickOn("[data-testid=chooser] [data-testid=chooser-cancel]");
        await waitFor("the chooser to close", async () => (await textOf("[data-testid=chooser]")) === null);
        return `saved names ${JSON.stringify(names)}`;
      });
    }

    await step(`a screenshot is saved to ${options.screenshot}`, async () => {
      // Rendering under Xvfb is slow: let two frames pass so the picture shows
      // the page as it is now rather than an earlier frame.
      await driver.executeAsync(`
        const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
      const png = Buffer.from(await driver.screenshot(), "base64");
      fs.mkdirSync(path.dirname(options.screenshot), { recursive: true });
      fs.writeFileSync(options.screenshot, png);
      let detail = `${png.length} bytes`;
      if (options.xvfbFbdir) {
        const screen = options.screenshot.replace(/(\.png)?$/i, "-screen.png");
        fs.writeFileSync(screen, xwdToPng(fs.readFileSync(path.join(options.xvfbFbdir, "Xvfb_screen0"))));
        detail += `; whole screen in ${screen}`;
      }
      return detail;
    });

    // Last, after the screenshot: the main page's hub is gone after it.
    if (connected) {
      await step("closing the main window's page closes its pop-out windows", async () => {
        const before = await driver.request("GET", driver.s("/window/handles"));
        await clickOn("[data-testid=char-window] [data-testid=pop-out]");
        const popOut = await popOutHandle(before);
        const main = await driver.request("GET", driver.s("/window"));
        try {
          await driver.request("POST", driver.s("/window"), { handle: popOut });
          await waitFor("the pop-out's character window", () => driver.find("[data-testid=char-window]"));
        } finally {
          await driver.request("POST", driver.s("/window"), { handle: main });
        }
        // What the main page does when it goes away: it says "bye", and every pop-out closes itself.
        await driver.execute(`window.dispatchEvent(new PageTransitionEvent("pagehide")); return true;`);
        await handleCount(before.length);
        return `${before.length + 1} → ${before.length} windows`;
      });
    }
  } catch (error) {
    fatal = error;
  } finally {
    if (driver && driver.session && storedName) {
      // Leave no password behind, whichever keyring the test ran against.
      await driver
        .executeAsync(
          `const done = arguments[arguments.length - 1];
          Promise.allSettled(["direct", "development", "telnet"].map((target) =>
            window.__KESTREL_SHELL__.invoke("credential_delete", { name: arguments[0], target }))).then(() => done(true));`,
          [storedName],
        )
        .catch(() => {});
    }
    if (driver) await driver.deleteSession();
    for (const record of processes.reverse()) await stopProcess(record);
    if (!options.keepProfile) {
      // The program's helper processes may still be finishing their writes.
      try {
        fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 300 });
      } catch (error) {
        console.log(`note: could not remove ${profile}: ${error.message}`);
      }
    }
  }

  const failed = results.filter((r) => !r.ok);
  console.log("");
  if (fatal) console.log(`FAIL  set-up — ${fatal.message}`);
  if (fatal || failed.length) {
    for (const record of processes) {
      if (record.output.trim()) {
        console.log(`---- output of ${record.name} (${record.exited ?? "running"}) ----`);
        console.log(record.output.trim().split("\n").slice(-40).join("\n"));
      }
    }
  }
  const passed = results.length - failed.length;
  const verdict = fatal || failed.length ? "FAILED" : "PASSED";
  console.log(`desktop smoke test ${verdict}: ${passed} of ${results.length} steps passed${fatal ? ", set-up failed" : ""}`);
  if (options.keepProfile) console.log(`profile kept in ${profile}`);
  process.exit(verdict === "PASSED" ? 0 : 1);
}

main().catch((error) => {
  console.error(`desktop-smoke: ${error.stack || error}`);
  process.exit(1);
});
