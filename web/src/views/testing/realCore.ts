// The real client core (the WebAssembly module) for view tests, behind the real browser
// host: a fake clock whose timers fire when the test advances it, storage in a map that
// can refuse writes, and WebSockets the test answers as the game engine would (hello,
// text, prompt, event). Every call that can emit events runs inside act(), so the views
// have rendered what the core reported once it returns.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { act } from "preact/test-utils";
import { createCore, type Core, type CoreConfig } from "../../core/coreModule";
import type { Intent } from "../../core/intents";
import { createCoreHost, type TimerApi } from "../../platform/coreHost";
import { createEventBus, type EventBus } from "../../platform/eventBus";
import type { KestrelShell } from "../../platform/shell";
import { FakeWebSocket } from "../../platform/testing/fakeWebSocket";
import type { WebSocketFactory } from "../../platform/webSocketAdapter";
import { DEV_ENDPOINT, LIVE_ENDPOINT } from "./endpoints";

export { DEV_ENDPOINT, LIVE_ENDPOINT } from "./endpoints";

/** Prefix the page's storage script puts before every key (another window's storage event reports it). */
export const STORAGE_PREFIX = "kestrel-moor-new-client:";

let wasm: Uint8Array | undefined;
function wasmBinary(): Uint8Array {
  // A path, not a URL: the test page's URL class is not Node's.
  wasm ??= readFileSync(join(import.meta.dirname, "../../core/generated/kestrel-core.wasm"));
  return wasm;
}

/** One message the client sent to the engine, parsed. */
export type SentMessage = { type: string; [field: string]: unknown };

/** The engine's side of one WebSocket the core opened. */
export class ScriptedEngine {
  /**
   * `delivered` runs after each message: the core reports game text on a 0 ms timer
   * (one notice per turn of the event loop), which the fixture lets fall due at once.
   */
  constructor(
    readonly socket: FakeWebSocket,
    private readonly delivered: () => void = () => {},
  ) {}

  get url(): string {
    return this.socket.url;
  }

  /** Accepts the connection and greets the client (the session becomes "connected"). */
  open(features: Record<string, unknown> = {}): this {
    act(() => this.socket.serverOpen());
    return this.send({ type: "hello", version: 1, capabilities: [], features });
  }

  /** Game text; lines end with "\n". */
  text(text: string): this {
    return this.send({ type: "text", text });
  }

  prompt(text: string, password = false): this {
    return this.send({ type: "prompt", text, password });
  }

  event(pkg: string, data?: unknown): this {
    return this.send(data === undefined ? { type: "event", package: pkg } : { type: "event", package: pkg, data });
  }

  send(message: object): this {
    act(() => this.socket.serverSend(JSON.stringify(message)));
    this.delivered();
    return this;
  }

  close(code = 1000, reason = "", wasClean = true): void {
    act(() => this.socket.serverClose(code, reason, wasClean));
    this.delivered();
  }

  /** Everything the client sent, parsed. */
  received(): SentMessage[] {
    const decoder = new TextDecoder();
    return this.socket.sent.map((m) => JSON.parse(typeof m === "string" ? m : decoder.decode(m)) as SentMessage);
  }

  /** The lines of the client's "input" messages. */
  inputs(): string[] {
    return this.received()
      .filter((m) => m.type === "input")
      .map((m) => m.line as string);
  }
}

export interface RealCoreOptions {
  desktop?: boolean;
  /** The desktop shell the host calls for backend commands (desktop mode). */
  shell?: KestrelShell;
  endpoints?: CoreConfig["endpoints"];
  /** Stored values to start with, by bare key (e.g. "prefs.v1"). */
  stored?: Record<string, string>;
}

export interface RealCore {
  core: Core;
  bus: EventBus<unknown>;
  /** Every event document the core emitted, in order. */
  events: Array<{ type: string; [field: string]: unknown }>;
  /** The page's storage, by bare key. */
  storage: Map<string, string>;
  /** While true, the storage refuses writes (as a full or disabled storage does). */
  refuseWrites: boolean;
  /** Sends an intent inside act(); throws the core's message for a failed one. */
  intent(doc: Intent | { op: string; [field: string]: unknown }): unknown;
  /** The engine side of the n-th WebSocket the core opened (in opening order). */
  engine(n: number): ScriptedEngine;
  /** The engine side of the newest WebSocket whose URL is the endpoint given (the live game's by default). */
  latestEngine(url?: string): ScriptedEngine;
  sockets(): FakeWebSocket[];
  /** Moves the fake clock on, firing the timers that fall due (inside act()). */
  advance(ms: number): void;
  /** Lets queued microtasks (the host's answers to backend commands) run, inside act(). */
  settle(): Promise<void>;
  /** The events of one type (optionally of one session). */
  eventsOf(type: string, session?: string): Array<{ type: string; [field: string]: unknown }>;
}

/** Starts the real core with a scripted engine side; the wasm module is read from the build. */
export async function createRealCore(options: RealCoreOptions = {}): Promise<RealCore> {
  const bus = createEventBus();
  const events: RealCore["events"] = [];
  bus.subscribe((e) => events.push(e as RealCore["events"][number]));

  let now = 1_700_000_000_000;
  let nextHandle = 1;
  const due = new Map<number, { at: number; callback: () => void }>();
  const timers: TimerApi = {
    setTimeout(callback, ms) {
      const handle = nextHandle++;
      due.set(handle, { at: now + Math.max(0, ms), callback });
      return handle;
    },
    clearTimeout(handle) {
      due.delete(handle as number);
    },
  };

  const storage = new Map<string, string>(Object.entries(options.stored ?? {}));
  const state = { refuseWrites: false };
  const pageStorage = {
    getItem: (k: string) => storage.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (state.refuseWrites) throw new Error("QuotaExceededError");
      storage.set(k, v);
    },
    removeItem: (k: string) => void storage.delete(k),
  } as unknown as Storage;

  const sockets: FakeWebSocket[] = [];
  class EngineSocket extends FakeWebSocket {
    constructor(url: string) {
      super(url);
      sockets.push(this);
    }
  }

  const host = createCoreHost({
    shell: options.shell,
    bus,
    timers,
    clock: () => now,
    storage: () => pageStorage,
    WebSocket: EngineSocket as unknown as WebSocketFactory,
  });
  const core = await createCore(
    host,
    {
      desktop: options.desktop ?? false,
      role: "main",
      endpoints: options.endpoints ?? { direct: LIVE_ENDPOINT, development: DEV_ENDPOINT },
    },
    { wasmBinary: wasmBinary() },
  );
  host.attach(core);

  const advance = (ms: number): void => {
    const until = now + ms;
    act(() => {
      for (;;) {
        const next = [...due.entries()].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!next) break;
        due.delete(next[0]);
        now = next[1].at;
        next[1].callback();
      }
      now = until;
    });
  };

  const engineAt = (socket: FakeWebSocket | undefined, what: string) => {
    if (!socket) throw new Error(`the core opened no ${what}`);
    return new ScriptedEngine(socket, () => advance(0));
  };

  return {
    core,
    bus,
    events,
    storage,
    get refuseWrites() {
      return state.refuseWrites;
    },
    set refuseWrites(value: boolean) {
      state.refuseWrites = value;
    },
    intent(doc) {
      let result: unknown;
      act(() => {
        result = core.intent(doc);
      });
      return result;
    },
    engine: (n) => engineAt(sockets[n], `WebSocket number ${n}`),
    latestEngine: (url = LIVE_ENDPOINT) => engineAt(sockets.filter((s) => s.url === url).at(-1), `WebSocket to ${url}`),
    sockets: () => [...sockets],
    advance: (ms) => advance(ms),
    async settle() {
      await act(async () => {
        await new Promise<void>((resolve) => setTimeout(resolve, 0));
      });
    },
    eventsOf: (type, session) => events.filter((e) => e.type === type && (session === undefined || e.session === session)),
  };
}
