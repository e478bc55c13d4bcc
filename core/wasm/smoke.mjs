// Smoke check of the built WebAssembly core in Node, through the TypeScript wrapper
// web/src/core/coreModule.ts (transpiled on the fly with the web project's TypeScript).
// Run after core/wasm/build.sh:   node core/wasm/smoke.mjs
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const generated = join(root, "web", "src", "core", "generated");
const require = createRequire(join(root, "web", "package.json"));
const ts = require("typescript");

// The wrapper, with its two build-tool imports pointed at the generated files.
const source = readFileSync(join(root, "web", "src", "core", "coreModule.ts"), "utf8");
let js = ts.transpileModule(source, {
  compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
}).outputText;
js = js
  .replace(/import wasmUrl from "[^"]*";/, `const wasmUrl = ${JSON.stringify(join(generated, "kestrel-core.wasm"))};`)
  .replace("./generated/kestrel-core.mjs", pathToFileURL(join(generated, "kestrel-core.mjs")).href);
const outDir = join(root, "build", "wasm", "smoke");
mkdirSync(outDir, { recursive: true });
// Local TypeScript imports of the wrapper are transpiled beside it.
for (const [, name] of js.matchAll(/from "\.\/([A-Za-z]+)";/g)) {
  const local = readFileSync(join(root, "web", "src", "core", `${name}.ts`), "utf8");
  const localJs = ts.transpileModule(local, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  }).outputText;
  writeFileSync(join(outDir, `${name}.mjs`), localJs);
  js = js.replace(`from "./${name}";`, `from "./${name}.mjs";`);
}
writeFileSync(join(outDir, "coreModule.mjs"), js);
const { createCore } = await import(pathToFileURL(join(outDir, "coreModule.mjs")).href);
const wasmBinary = readFileSync(join(generated, "kestrel-core.wasm"));

// A host that records what the core asks for.
function fakeHost(now) {
  const host = {
    events: [], invokes: [], listeners: new Map(), timers: new Map(), sockets: new Map(),
    now: () => now,
    setTimer: (id, ms) => host.timers.set(id, ms),
    clearTimer: (id) => host.timers.delete(id),
    emit: (json) => host.events.push(JSON.parse(json)),
    invoke: (callId, command, argsJson) => host.invokes.push({ callId, command, args: JSON.parse(argsJson) }),
    listen: (id, event) => host.listeners.set(id, event),
    unlisten: (id) => host.listeners.delete(id),
    wsOpen: (sock, url) => host.sockets.set(sock, { url, sent: [], closed: false }),
    wsSend: (sock, bytes, isText) => host.sockets.get(sock).sent.push({ bytes, isText }),
    wsClose: (sock) => (host.sockets.get(sock).closed = true),
    storage: new Map(),
    storageGet: (key) => host.storage.get(key) ?? null,
    storageSet: (key, value) => (host.storage.set(key, value), true),
    storageRemove: (key) => host.storage.delete(key),
  };
  host.listenerFor = (event) => [...host.listeners].find(([, e]) => e === event)?.[0];
  host.lastSnap = (session) => host.events.filter((e) => e.type === "snap" && e.session === session).at(-1)?.data;
  return host;
}
const endpoints = { direct: "ws://127.0.0.1:4401/api/v1/session", development: "ws://127.0.0.1:4401/api/v1/session" };
const bytes = (text) => [...Buffer.from(text, "utf8")];

// Desktop main window: bridge session.
{
  const host = fakeHost(1700000000123);
  const core = await createCore(host, { desktop: true, role: "main", endpoints }, { wasmBinary });
  assert.equal(core.intent({ op: "start" }), null);
  assert.equal(host.invokes[0].command, "net_close_all");

  core.intent({ op: "session.create", session: "s1", target: "telnet" });
  core.intent({ op: "session.connect", session: "s1" });
  const connect = host.invokes.find((i) => i.command === "net_connect");
  assert.equal(connect.args.id, "local-1-1700000000123");
  assert.deepEqual([...host.listeners.values()], ["net-open", "net-data", "net-close"]);
  core.invokeDone(connect.callId, true, null);
  core.backendEvent(host.listenerFor("net-open"), { id: connect.args.id, reason: "" });
  assert.equal(host.lastSnap("s1").state, "connected");

  core.backendEvent(host.listenerFor("net-data"), { id: connect.args.id, bytes: bytes("Hello \u00e9\r\n") });
  core.backendEvent(host.listenerFor("net-data"), { id: connect.args.id, bytes: new Uint8Array([0x77, 0x6f, 0x0a]) });
  // Game text is read, not pushed: the core only notes that it changed.
  const text = core.intent({ op: "session.lines", session: "s1", from: 0, count: 10 });
  assert.deepEqual(text.lines.map((l) => l.text), ["Hello \u00e9", "wo"]);

  core.intent({ op: "session.sendInput", session: "s1", line: "look" });
  assert.deepEqual(host.invokes.at(-1).args, { id: connect.args.id, bytes: bytes("look\r\n") });

  const range = core.intent({ op: "session.lines", session: "s1", from: 1, count: 5 });
  assert.deepEqual({ first: range.first, dropped: range.dropped, n: range.lines.length }, { first: 1, dropped: 0, n: 1 });

  core.backendEvent(host.listenerFor("net-close"), { id: connect.args.id, reason: "the local game closed the connection" });
  assert.equal(host.lastSnap("s1").closeReason, "the local game closed the connection");
  assert.equal(host.listeners.size, 0);

  assert.throws(() => core.intent({ op: "session.connect", session: "nope" }), /no session "nope"/);
}

// Direct session: frames in and out, bytes handed to the host as copies.
{
  const host = fakeHost(5);
  const core = await createCore(host, { desktop: false, role: "main", endpoints }, { wasmBinary });
  core.intent({ op: "session.create", session: "s1", target: "direct" });
  core.intent({ op: "session.connect", session: "s1" });
  const [[sock, socket]] = [...host.sockets];
  assert.equal(socket.url, endpoints.direct);
  core.wsOpened(sock);
  core.wsMessage(sock, new TextEncoder().encode('{"type":"hello","version":1,"capabilities":["text"]}'));
  assert.equal(host.lastSnap("s1").state, "connected");
  assert.equal(
    new TextDecoder().decode(socket.sent[0].bytes),
    '{"type":"request","id":"r1","method":"Client.Options","params":{"line_tags":true,"media":true,"channel_text":false,"inspect_refs":false}}',
  );
  core.intent({ op: "session.sendInput", session: "s1", line: "say hi" });
  const sent = socket.sent[1];
  assert.equal(sent.isText, true);
  assert.ok(sent.bytes instanceof Uint8Array && sent.bytes.buffer.byteLength === sent.bytes.length);
  const before = new TextDecoder().decode(sent.bytes);
  for (let i = 0; i < 50; i++) core.wsMessage(sock, new TextEncoder().encode(`{"type":"text","text":"${"x".repeat(4000)}\\n"}`));
  assert.equal(new TextDecoder().decode(sent.bytes), before);
  assert.equal(before, '{"type":"input","line":"say hi"}');
  // A message larger than the module's initial memory makes it grow; bytes still arrive whole
  // (a line without a break is finished in pieces of at most 16,384 bytes).
  core.wsMessage(sock, new TextEncoder().encode(`{"type":"text","text":"${"y".repeat(24 << 20)}|end\\n"}`));
  const pieces = core.intent({ op: "session.lines", session: "s1", tail: true, count: 2000, textOnly: true }).texts;
  const big = pieces.filter((t) => t !== "" && /^y*(\|end)?$/.test(t)).join("");
  assert.equal(big.length, (24 << 20) + 4);
  assert.ok(big.endsWith("y|end"));
  // An engine request answers later with a "requestDone" event, after its packages.
  assert.equal(core.intent({ op: "session.request", session: "s1", method: "Account.Get", params: {}, requestId: 9 }), null);
  core.wsMessage(sock, new TextEncoder().encode(
    '{"type":"response","id":"r2","method":"Account.Get","ok":true,"data":{"events":[{"package":"Account.Data","data":{"n":1}}]}}'));
  const tail = host.events.filter((e) => e.type === "gmcp" || e.type === "requestDone").map((e) => e.type);
  assert.deepEqual(tail, ["gmcp", "requestDone"]);
  assert.equal(host.events.at(-1).requestId, 9);
  core.wsClosed(sock, 1006, "", false);
  assert.equal(host.lastSnap("s1").closeReason, "could not reach the game server");
}

// Browser mode: a telnet session closes through a timer.
{
  const host = fakeHost(5);
  const core = await createCore(host, { desktop: false, role: "main", endpoints }, { wasmBinary });
  core.intent({ op: "session.create", session: "s1", target: "telnet" });
  core.intent({ op: "session.connect", session: "s1" });
  // The close comes on a 0 ms timer; other parts of the core may have timers of their own.
  const due = [...host.timers].filter(([, ms]) => ms === 0);
  assert.ok(due.length > 0);
  for (const [timer] of due) {
    host.timers.delete(timer);
    core.timerFired(timer);
  }
  assert.equal(host.lastSnap("s1").closeReason, "Telnet compatibility is available in the desktop app.");
}

// Settings go through the host's storage; a missing key reads as its default, a
// written document is reported as "settingsChanged".
{
  const host = fakeHost(5);
  const core = await createCore(host, { desktop: true, role: "main", endpoints }, { wasmBinary });
  assert.equal(core.intent({ op: "settings.read", document: "theme" }), "system");
  host.storage.set("map.zoom.v1", "2");
  assert.equal(core.intent({ op: "settings.read", document: "mapZoom" }), 2);
  const written = core.intent({ op: "settings.write", document: "savedNames", value: ["Ann", "x"] });
  assert.deepEqual(written, { saved: true, value: ["Ann"] });
  assert.equal(host.storage.get("characters.names.v1"), '["Ann"]');
  assert.equal(host.events.at(-1).type, "settingsChanged");
}

console.log("wasm core smoke check passed");
