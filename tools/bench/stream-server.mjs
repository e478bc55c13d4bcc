#!/usr/bin/env node
// A loopback game server for the throughput benchmarks. It speaks the engine JSON
// interface on ws://<host>:<port>/api/v1/session as the client expects it: the hello
// (version 1, capabilities, features), a short greeting and a prompt; it answers every
// request ("Client.Options" with ok, anything else with "Unknown method."). When a
// connection sends the input line "bench", it streams a deterministic corpus of coloured
// game text (tools/bench/corpus.mjs) as text, prompt and (optionally) event messages,
// then a summary line and the marker line "BENCH-END-<token>", and a prompt.
//
//   node tools/bench/stream-server.mjs [options]
//
//   --host H         address to listen on (default 127.0.0.1)
//   --port N         port (default 4401, the client's configured game endpoint)
//   --mb N           default corpus size in MiB of game text (default 20)
//   --seed N         corpus seed (default 1)
//   --events         also send engine events: Char.Vitals after every prompt and
//                    Comm.Channel for every channel line
//   --login          send Char.Status and Char.Vitals after the hello, so the client
//                    counts the character as logged in (being connected is enough
//                    for the benchmark)
//   --auto           stream at once on every connection, without waiting for "bench"
//   --telnet-port N  also serve the same corpus over Telnet on this port (the desktop
//                    shell's bridge connects to 4400); "bench" works there too
//   --quiet          no log lines besides the listening line and failures
//
// Input lines: "bench [<MiB>] [all] [events] [<token>]": <MiB> overrides --mb, "all"
// streams to every game connection at once (the ones that sent Client.Options or a
// line), "events" adds the events for this run, <token> (letters, digits, '-') names
// the marker, by default the stream's number. Anything else gets a short help line.
//
// GET http://<host>:<port>/bench/status answers JSON: every stream with its progress
// (game-text bytes and frames handed to the socket, start and end times).
//
// Only Node's standard library is used.

import http from "node:http";
import net from "node:net";
import { buildCorpus, endMessages, utf8Length } from "./corpus.mjs";
import { acceptUpgrade, encodeFrame, OP_TEXT, WebSocketConnection } from "./websocket.mjs";

const SESSION_PATH = "/api/v1/session";
const MiB = 1024 * 1024;
const ESC = "\x1b";
const IAC = 255;
const GA = 249;

function parseArgs(argv) {
  const options = { host: "127.0.0.1", port: 4401, mb: 20, seed: 1, events: false, login: false, auto: false, telnetPort: 0, quiet: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      const v = argv[++i];
      if (v === undefined) usage(`${arg} needs a value`);
      return v;
    };
    const number = (v, min) => {
      const n = Number(v);
      if (!Number.isFinite(n) || n < min) usage(`${arg}: ${v} is not a number of at least ${min}`);
      return n;
    };
    switch (arg) {
      case "--host": options.host = value(); break;
      case "--port": options.port = number(value(), 0); break;
      case "--mb": options.mb = number(value(), 0.001); break;
      case "--seed": options.seed = number(value(), 0); break;
      case "--events": options.events = true; break;
      case "--login": options.login = true; break;
      case "--auto": options.auto = true; break;
      case "--telnet-port": options.telnetPort = number(value(), 1); break;
      case "--quiet": options.quiet = true; break;
      case "-h":
      case "--help": usage(); break;
      default: usage(`unknown option ${arg}`);
    }
  }
  return options;
}

function usage(problem) {
  const text = [
    "usage: node tools/bench/stream-server.mjs [--host H] [--port N] [--mb N] [--seed N]",
    "                                          [--events] [--login] [--auto] [--telnet-port N] [--quiet]",
  ].join("\n");
  if (problem) {
    console.error(`stream-server: ${problem}\n${text}`);
    process.exit(2);
  }
  console.log(text);
  process.exit(0);
}

const options = parseArgs(process.argv.slice(2));
const log = (line) => {
  if (!options.quiet) console.log(line);
};

// ---------------------------------------------------------------------------------------
// Corpora, built once per size and kind and kept as ready frames

const corpora = new Map();

function corpus(mb, events, telnet) {
  const key = `${mb}|${options.seed}|${events}|${telnet}`;
  let c = corpora.get(key);
  if (!c) {
    const started = Date.now();
    const built = buildCorpus({ bytes: Math.round(mb * MiB), seed: options.seed, events });
    const chunks = built.messages.map((m) => (telnet ? telnetBytes(m) : encodeFrame(OP_TEXT, JSON.stringify(m))));
    const textBytes = Uint32Array.from(built.messages, (m) => (m.type === "event" ? 0 : utf8Length(m.text)));
    const { messages, ...totals } = built;
    c = { chunks, textBytes, totals, wireBytes: chunks.reduce((n, f) => n + f.length, 0) };
    corpora.set(key, c);
    log(
      `corpus ${mb} MiB${events ? " with events" : ""}${telnet ? " (Telnet)" : ""}: ${totals.textBytes} bytes of game text, ` +
        `${totals.lines} lines, ${totals.textMessages} text + ${totals.promptMessages} prompt + ${totals.eventMessages} event ` +
        `messages, ${c.wireBytes} bytes on the wire (built in ${Date.now() - started} ms)`,
    );
  }
  return c;
}

/** A message as Telnet bytes: text as is, a prompt ended by IAC GA, an event as GMCP. */
function telnetBytes(message) {
  if (message.type === "text") return Buffer.from(message.text, "utf8"); // UTF-8 never holds the byte IAC
  if (message.type === "prompt") return Buffer.concat([Buffer.from(message.text, "utf8"), Buffer.from([IAC, GA])]);
  const body = Buffer.from(`${message.package} ${JSON.stringify(message.data)}`, "utf8");
  return Buffer.concat([Buffer.from([IAC, 250, 201]), body, Buffer.from([IAC, 240])]);
}

// ---------------------------------------------------------------------------------------
// Connections and streams

let nextConnection = 1;
let nextStream = 1;
const connections = new Set();
const streams = [];

function helloMessage() {
  const feature = (status, detail) => ({ status, detail });
  return {
    type: "hello",
    version: 1,
    capabilities: ["text", "prompt", "event", "request"],
    features: {
      login: feature("not-ported", "The throughput bench server has no login; every connection may stream."),
      communication: feature("partial", "Channel lines in the streamed text, channel events with --events."),
      state: feature("partial", "Vitals with --events or --login."),
    },
  };
}

const GREETING =
  `${ESC}[1;36mKestrel Moor throughput bench${ESC}[0m\r\n` +
  "A loopback stream server, not a game. Type " +
  `${ESC}[1mbench${ESC}[0m [MiB] [all] [events] [token] to receive coloured game text.\r\n`;

/** A game connection of either protocol: `write(message)` sends one engine message. */
class GameConnection {
  constructor(kind, peer, transport) {
    this.id = nextConnection++;
    this.kind = kind; // "ws" or "telnet"
    this.peer = peer;
    this.transport = transport; // {sendChunk(buffer) -> bool, drained(), closed, close()}
    this.game = false; // a session of the client (not a one-off request socket)
    this.streaming = false;
    connections.add(this);
  }

  write(message) {
    const chunk = this.kind === "telnet" ? telnetBytes(message) : encodeFrame(OP_TEXT, JSON.stringify(message));
    return this.transport.sendChunk(chunk);
  }

  greet() {
    this.write({ type: "text", text: GREETING });
    if (options.login) {
      const letters = "abcdefghijklmnopqrstuvwxyz";
      let n = this.id;
      let tail = "";
      do {
        tail = letters[n % 26] + tail;
        n = Math.floor(n / 26);
      } while (n > 0);
      this.write({ type: "event", package: "Char.Status", data: { name: `Bench${tail}`, class: "Warrior", level: 10, builder: false } });
      this.write({ type: "event", package: "Char.Vitals", data: { hp: 600, maxhp: 600, mana: 210, maxmana: 210, mv: 330, maxmv: 330 } });
    }
    this.write({ type: "prompt", text: "<bench> ", password: false });
    if (options.auto) startStream(this, { mb: options.mb, events: options.events, token: null });
  }

  line(text) {
    this.game = true;
    const words = text.trim().split(/\s+/).filter(Boolean);
    if (words[0]?.toLowerCase() !== "bench") {
      this.write({ type: "text", text: `Type ${ESC}[1mbench${ESC}[0m [MiB] [all] [events] [token] to start a stream.\r\n` });
      this.write({ type: "prompt", text: "<bench> ", password: false });
      return;
    }
    const run = { mb: options.mb, events: options.events, token: null, all: false };
    for (const word of words.slice(1)) {
      if (/^\d+(\.\d+)?$/.test(word) && Number(word) > 0) run.mb = Number(word);
      else if (word.toLowerCase() === "all") run.all = true;
      else if (word.toLowerCase() === "events") run.events = true;
      else if (/^[A-Za-z0-9-]{1,40}$/.test(word)) run.token = word;
    }
    const targets = run.all ? [...connections].filter((c) => c.game && !c.transport.closed) : [this];
    for (const target of targets) startStream(target, run);
  }

  closed() {
    connections.delete(this);
  }
}

function startStream(conn, { mb, events, token }) {
  if (conn.streaming) {
    conn.write({ type: "text", text: "A stream is already running on this connection.\r\n" });
    return;
  }
  const c = corpus(mb, events, conn.kind === "telnet");
  const id = nextStream++;
  const marker = `BENCH-END-${token ?? id}`;
  const status = {
    id,
    connection: conn.id,
    protocol: conn.kind,
    peer: conn.peer,
    marker,
    mb,
    events,
    totals: c.totals,
    totalFrames: c.chunks.length,
    totalWireBytes: c.wireBytes,
    frames: 0,
    textBytes: 0,
    wireBytes: 0,
    startedAt: Date.now(),
    writtenAt: null,
    aborted: false,
  };
  streams.push(status);
  conn.streaming = true;
  log(`stream ${id} to connection ${conn.id} (${conn.kind}, ${conn.peer}): ${mb} MiB, marker ${marker}`);
  (async () => {
    const { chunks, textBytes } = c;
    for (let i = 0; i < chunks.length; i++) {
      if (conn.transport.closed) break;
      const more = conn.transport.sendChunk(chunks[i]);
      status.frames++;
      status.textBytes += textBytes[i];
      status.wireBytes += chunks[i].length;
      if (!more) await conn.transport.drained();
    }
    if (conn.transport.closed) {
      status.aborted = true;
      log(`stream ${id} aborted: the connection closed after ${status.textBytes} of ${c.totals.textBytes} bytes`);
    } else {
      for (const m of endMessages(marker, c.totals)) conn.write(m);
      await conn.transport.drained();
      status.writtenAt = Date.now();
      const seconds = (status.writtenAt - status.startedAt) / 1000;
      log(`stream ${id} handed to the socket in ${seconds.toFixed(2)} s (${(c.totals.textBytes / MiB / seconds).toFixed(2)} MiB/s)`);
    }
    conn.streaming = false;
  })();
}

// ---------------------------------------------------------------------------------------
// The JSON interface over WebSocket, and the status page

function receiveJson(conn, text) {
  let doc;
  try {
    doc = JSON.parse(text);
  } catch {
    conn.write({ type: "error", error: "Invalid JSON." });
    return;
  }
  if (doc?.type === "input" && typeof doc.line === "string") {
    for (const line of doc.line.split(/\r\n|\r|\n/)) conn.line(line);
  } else if (doc?.type === "request" && typeof doc.id === "string" && typeof doc.method === "string") {
    if (doc.method === "Client.Options") {
      conn.game = true;
      conn.write({ type: "response", id: doc.id, method: doc.method, ok: true, data: {} });
    } else {
      conn.write({ type: "response", id: doc.id, method: doc.method, ok: false, error: "Unknown method." });
    }
  } else {
    conn.write({ type: "error", error: "Unknown message." });
  }
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url ?? "/", "http://localhost");
  if (req.method === "GET" && url.pathname === "/bench/status") {
    const body = JSON.stringify({
      listening: { host: options.host, port: listening.port, telnetPort: listening.telnetPort },
      connections: [...connections].map((c) => ({ id: c.id, protocol: c.kind, peer: c.peer, game: c.game, streaming: c.streaming })),
      streams,
    });
    res.writeHead(200, { "content-type": "application/json", "cache-control": "no-store" });
    res.end(body);
    return;
  }
  res.writeHead(url.pathname === SESSION_PATH ? 426 : 404, { "content-type": "text/plain" });
  res.end(url.pathname === SESSION_PATH ? "WebSocket only.\n" : "Not found.\n");
});

server.on("upgrade", (req, socket, head) => {
  const url = new URL(req.url ?? "/", "http://localhost");
  if (url.pathname !== SESSION_PATH) {
    socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  if (!acceptUpgrade(req, socket)) return;
  const peer = `${socket.remoteAddress}:${socket.remotePort}`;
  let conn = null;
  const ws = new WebSocketConnection(socket, head, {
    onMessage: (data, isText) => {
      if (!isText) conn.write({ type: "error", error: "Messages must be JSON text frames." });
      else receiveJson(conn, data);
    },
    onClose: () => conn?.closed(),
  });
  conn = new GameConnection("ws", peer, {
    sendChunk: (frame) => ws.sendFrame(frame),
    drained: () => ws.drained(),
    get closed() {
      return ws.closed;
    },
  });
  conn.write(helloMessage());
  conn.greet();
});

// ---------------------------------------------------------------------------------------
// The same over Telnet (for the desktop shell's bridge)

function serveTelnet(socket) {
  socket.setNoDelay(true);
  const peer = `${socket.remoteAddress}:${socket.remotePort}`;
  let closed = false;
  const transport = {
    sendChunk: (chunk) => (closed ? false : socket.write(chunk)),
    drained: async () => {
      if (closed || !socket.writableNeedDrain) return;
      await new Promise((resolve) => {
        const done = () => {
          socket.off("drain", done);
          socket.off("close", done);
          resolve();
        };
        socket.on("drain", done);
        socket.on("close", done);
      });
    },
    get closed() {
      return closed;
    },
  };
  const conn = new GameConnection("telnet", peer, transport);
  conn.game = true;
  // Offer GMCP so that events can travel; the client's answers are read and ignored.
  socket.write(Buffer.from([IAC, 251, 201]));
  let pending = Buffer.alloc(0);
  let line = [];
  socket.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    let i = 0;
    while (i < pending.length) {
      const b = pending[i];
      if (b === IAC) {
        if (i + 1 >= pending.length) break;
        const command = pending[i + 1];
        if (command === IAC) {
          line.push(IAC);
          i += 2;
        } else if (command === 250) {
          // Subnegotiation: skip to IAC SE.
          let end = -1;
          for (let j = i + 2; j + 1 < pending.length; j++) {
            if (pending[j] === IAC && pending[j + 1] === 240) {
              end = j + 2;
              break;
            }
          }
          if (end < 0) break;
          i = end;
        } else if (command >= 251 && command <= 254) {
          if (i + 2 >= pending.length) break;
          i += 3;
        } else {
          i += 2;
        }
      } else if (b === 10) {
        conn.line(Buffer.from(line).toString("utf8").replace(/\r$/, ""));
        line = [];
        i++;
      } else {
        line.push(b);
        i++;
      }
    }
    pending = pending.subarray(i);
  });
  const gone = () => {
    if (closed) return;
    closed = true;
    socket.destroy();
    conn.closed();
  };
  socket.on("close", gone);
  socket.on("error", gone);
  conn.greet();
}

// ---------------------------------------------------------------------------------------
// Start

function listen(target, port, what) {
  return new Promise((resolve) => {
    target.once("error", (error) => {
      if (error.code === "EADDRINUSE") {
        console.error(
          `stream-server: ${options.host}:${port} is already in use (${what}). The stand-in engine or the test ` +
            "suite may be running on it; stop it first, or choose another port.",
        );
      } else {
        console.error(`stream-server: cannot listen on ${options.host}:${port}: ${error.message}`);
      }
      process.exit(1);
    });
    target.listen(port, options.host, () => resolve(target.address().port));
  });
}

const listening = { port: 0, telnetPort: 0 };
listening.port = await listen(server, options.port, "the JSON interface");
if (options.telnetPort) listening.telnetPort = await listen(net.createServer(serveTelnet), options.telnetPort, "Telnet");
console.log(
  `listening on ws://${options.host}:${listening.port}${SESSION_PATH}` +
    (listening.telnetPort ? ` and telnet ${options.host}:${listening.telnetPort}` : ""),
);
corpus(options.mb, options.events, false);

const stop = () => process.exit(0);
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
