#!/usr/bin/env node
// End-to-end test of the desktop client's updates: a per-user installation of the
// program (0.2.62) in a temporary home finds version 0.2.63 on a local update server
// 4 s after start, the player presses "Restart and update" in the update bar, and the
// signed package is downloaded, checked, installed beside the old version, switched to
// and started. The "new version" of the package is a small script that records that it
// ran and with which arguments.
//
//   xvfb-run -a node shell/tests/update-e2e.mjs --shell build/update-e2e/shell/app/kestrel-moor-new-client
//
// The program must be a test build: -DKM_UPDATE_ALLOW_PLAIN_HTTP=ON (plain http:// to
// the local server, and the server's address and key from KM_UPDATE_TEST_ENDPOINT and
// KM_UPDATE_TEST_PUBLIC_KEY), embedding a front end that has the update bar. The key
// pair is made here (Ed25519 with Node's crypto), the package signed in minisign's
// format ("Ed": the BLAKE2b-512 digest, plus the trusted comment's signature).
// Only Node's standard library is used; WebKitWebDriver launches the program.
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const PROGRAM = "kestrel-moor-new-client";
const IDENTIFIER = "com.kestrelmoor.newclient";
const WAIT_MS = 30000;

const args = process.argv.slice(2);
const shellArg = args.indexOf("--shell");
const shellBinary = shellArg >= 0 ? path.resolve(args[shellArg + 1]) : process.env.KM_SHELL_BINARY;
if (!shellBinary) {
  console.error("usage: xvfb-run -a node shell/tests/update-e2e.mjs --shell PATH");
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitFor(what, probe, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`${what} (last seen: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
    await sleep(200);
  }
}

// ---- the package: a tar.gz with <folder>/bin/<program> -----------------------------

function tarHeader(name, size, type, mode) {
  const header = Buffer.alloc(512);
  header.write(name, 0, 100);
  const octal = (value, offset, length) => header.write(value.toString(8).padStart(length - 1, "0") + "\0", offset, length);
  octal(mode, 100, 8);
  octal(0, 108, 8);
  octal(0, 116, 8);
  octal(size, 124, 12);
  octal(0, 136, 12);
  header.write(type, 156, 1);
  header.write("ustar\0" + "00", 257, 8, "binary");
  header.fill(" ", 148, 156);
  let sum = 0;
  for (const byte of header) sum += byte;
  header.write(sum.toString(8).padStart(6, "0") + "\0 ", 148, 8);
  return header;
}

function tarGz(entries) {
  const parts = [];
  for (const { name, content, type, mode } of entries) {
    const data = Buffer.from(content ?? "");
    parts.push(tarHeader(name, data.length, type ?? "0", mode ?? 0o644), data, Buffer.alloc((512 - (data.length % 512)) % 512));
  }
  parts.push(Buffer.alloc(1024));
  return zlib.gzipSync(Buffer.concat(parts));
}

// ---- minisign -------------------------------------------------------------------

function makeKey() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const keyId = crypto.randomBytes(8);
  const hex = Buffer.from(keyId).reverse().toString("hex").toUpperCase();
  const file = `untrusted comment: minisign public key ${hex}\n${Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64")}\n`;
  return { privateKey, keyId, publicKeyText: Buffer.from(file).toString("base64") };
}

function sign(key, data) {
  const digest = crypto.createHash("blake2b512").update(data).digest();
  const signature = crypto.sign(null, digest, key.privateKey);
  const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${PROGRAM}-0.2.63-linux-x86_64.tar.gz`;
  const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), key.privateKey);
  const file =
    "untrusted comment: signature from minisign secret key\n" +
    Buffer.concat([Buffer.from("Ed"), key.keyId, signature]).toString("base64") +
    `\ntrusted comment: ${trusted}\n${global.toString("base64")}\n`;
  return Buffer.from(file).toString("base64");
}

// ---- WebDriver --------------------------------------------------------------------

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function wd(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const parsed = JSON.parse(await response.text());
  if (!response.ok || (parsed.value && typeof parsed.value.error === "string")) {
    throw new Error(`WebDriver ${method} ${route}: ${parsed.value?.error ?? response.status}: ${parsed.value?.message ?? ""}`);
  }
  return parsed.value;
}

// ---- the run ----------------------------------------------------------------------

const temp = fs.mkdtempSync(path.join(os.tmpdir(), "km-update-e2e-"));
const home = path.join(temp, "home");
const data = path.join(temp, "data");
const root = path.join(data, IDENTIFIER);
const marker = path.join(temp, "new-version-started");
let driverProcess;
let server;
let failed = false;

try {
  // A per-user installation of the program under test, as install-for-user.sh makes it.
  fs.mkdirSync(path.join(root, "versions", "0.2.62", "bin"), { recursive: true });
  fs.mkdirSync(home, { recursive: true });
  fs.copyFileSync(shellBinary, path.join(root, "versions", "0.2.62", "bin", PROGRAM));
  fs.chmodSync(path.join(root, "versions", "0.2.62", "bin", PROGRAM), 0o755);
  fs.symlinkSync("versions/0.2.62", path.join(root, "current"));

  // Version 0.2.63: a script that records its start.
  const script = `#!/bin/sh\nprintf '%s\\n' "0.2.63" "$0" "$@" > '${marker}'\n`;
  const top = `${PROGRAM}-0.2.63-linux-x86_64/`;
  const pkg = tarGz([
    { name: top, type: "5", mode: 0o755 },
    { name: `${top}bin/`, type: "5", mode: 0o755 },
    { name: `${top}bin/${PROGRAM}`, content: script, mode: 0o755 },
  ]);
  const key = makeKey();

  const requests = [];
  server = http.createServer((req, res) => {
    requests.push(req.url);
    const { port } = server.address();
    if (req.url === "/client-updates/update.json") {
      const manifest = {
        version: "0.2.63",
        notes: "Signed by the test.",
        pub_date: new Date().toISOString(),
        platforms: { "linux-x86_64": { url: `http://127.0.0.1:${port}/package.tar.gz`, signature: sign(key, pkg) } },
      };
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify(manifest));
    } else if (req.url === "/package.tar.gz") {
      res.writeHead(200, { "content-type": "application/gzip", "content-length": pkg.length });
      res.end(pkg);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const endpoint = `http://127.0.0.1:${server.address().port}/client-updates/update.json`;

  const port = await freePort();
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(temp, "config"),
    XDG_DATA_HOME: data,
    XDG_CACHE_HOME: path.join(temp, "cache"),
    KM_UPDATE_TEST_ENDPOINT: endpoint,
    KM_UPDATE_TEST_PUBLIC_KEY: key.publicKeyText,
  };
  let driverOutput = "";
  driverProcess = spawn(process.env.KM_WEBDRIVER || "WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  driverProcess.stdout.on("data", (c) => (driverOutput += c));
  driverProcess.stderr.on("data", (c) => (driverOutput += c));
  const base = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver answers", () => wd(base, "GET", "/status"));

  // The driver starts the installed program through the "current" link.
  const launcher = path.join(root, "current", "bin", PROGRAM);
  const session = await wd(base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: launcher, args: ["--automation"] } } },
  });
  const s = (route) => `/session/${session.sessionId}${route}`;
  console.log("ok - the installed 0.2.62 starts");

  const barText = await waitFor("the update bar appears", async () => {
    const found = await wd(base, "POST", s("/execute/sync"), {
      script: "const bar = document.querySelector('[data-testid=update-bar]'); return bar ? bar.textContent : null;",
      args: [],
    });
    return found;
  });
  if (!barText.includes("Version 0.2.63 is ready.") || !barText.includes("Signed by the test.")) {
    throw new Error(`the update bar says "${barText}"`);
  }
  console.log(`ok - the update bar offers 0.2.63: "${barText}"`);

  await wd(base, "POST", s("/execute/sync"), {
    script:
      "const button = [...document.querySelectorAll('[data-testid=update-bar] button')].find((b) => b.textContent === 'Restart and update'); button.click(); return true;",
    args: [],
  });
  console.log("ok - pressed \"Restart and update\"");

  const started = await waitFor("the new version starts", () => fs.existsSync(marker) && fs.readFileSync(marker, "utf8"));
  const lines = started.trim().split("\n");
  if (lines[0] !== "0.2.63" || lines[1] !== launcher || !lines.includes("--automation")) {
    throw new Error(`the new version started as: ${JSON.stringify(lines)}`);
  }
  console.log(`ok - the new version started as ${lines[1]} with ${JSON.stringify(lines.slice(2))}`);
  const current = fs.readlinkSync(path.join(root, "current"));
  if (current !== "versions/0.2.63") throw new Error(`current names ${current}`);
  const left = fs.readdirSync(path.join(root, "versions")).sort();
  if (JSON.stringify(left) !== JSON.stringify(["0.2.62", "0.2.63"])) throw new Error(`versions holds ${left}`);
  if (!requests.includes("/package.tar.gz")) throw new Error("the package was never downloaded");
  console.log("ok - current -> versions/0.2.63, 0.2.62 kept");
  await wd(base, "DELETE", s("")).catch(() => {});
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.message}`);
} finally {
  if (driverProcess && driverProcess.exitCode === null) driverProcess.kill("SIGTERM");
  if (server) server.close();
  fs.rmSync(temp, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
