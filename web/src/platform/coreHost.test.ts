import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Core } from "../core/coreModule";
import { createCoreHost, NO_SHELL_ERROR, type TimerApi } from "./coreHost";
import { createEventBus } from "./eventBus";
import type { KestrelShell } from "./shell";
import { FakeWebSocket } from "./testing/fakeWebSocket";
import type { WebSocketFactory } from "./webSocketAdapter";

/** Records every call the host makes into the core. */
function recordingCore() {
  const calls: unknown[][] = [];
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args.map((a) => (a instanceof Uint8Array ? Array.from(a) : a))]);
    };
  const core = {
    intent: record("intent"),
    timerFired: record("timerFired"),
    invokeDone: record("invokeDone"),
    backendEvent: record("backendEvent"),
    wsOpened: record("wsOpened"),
    wsMessage: record("wsMessage"),
    wsClosed: record("wsClosed"),
    httpDone: record("httpDone"),
    cacheDone: record("cacheDone"),
  } as unknown as Core;
  return { core, calls };
}

/** Timers that fire only when the test says so. */
function manualTimers() {
  let next = 1;
  const pending = new Map<number, { callback: () => void; ms: number }>();
  const api: TimerApi = {
    setTimeout: (callback, ms) => {
      pending.set(next, { callback, ms });
      return next++;
    },
    clearTimeout: (handle) => pending.delete(handle as number),
  };
  const fireAll = () => {
    const due = [...pending.entries()];
    pending.clear();
    for (const [, t] of due) t.callback();
  };
  return { api, pending, fireAll };
}

/** A shell whose commands are answered by the test and whose events the test dispatches. */
function fakeShell() {
  const invoked: Array<{ command: string; args: unknown; resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const shell: KestrelShell = {
    label: "main",
    invoke(command, args) {
      return new Promise((resolve, reject) => invoked.push({ command, args, resolve, reject }));
    },
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    },
  };
  const dispatch = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h(payload));
  return { shell, invoked, dispatch, handlers };
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe("core host", () => {
  beforeEach(() => FakeWebSocket.reset());

  it("parses emitted event documents onto the bus", () => {
    const bus = createEventBus();
    const seen: unknown[] = [];
    bus.subscribe((e) => seen.push(e));
    const host = createCoreHost({ bus });
    const complaint = vi.spyOn(console, "error").mockImplementation(() => {});
    host.emit('{"type":"snap","session":"s1","data":{"state":"idle"}}');
    host.emit("not json");
    expect(seen).toEqual([{ type: "snap", session: "s1", data: { state: "idle" } }]);
    expect(complaint).toHaveBeenCalledTimes(1);
  });

  it("reports the time from its clock", () => {
    const host = createCoreHost({ bus: createEventBus(), clock: () => 1_700_000_000_123 });
    expect(host.now()).toBe(1_700_000_000_123);
  });

  it("fires timers into the core, replaces a timer set again and forgets cleared ones", () => {
    const timers = manualTimers();
    const { core, calls } = recordingCore();
    const host = createCoreHost({ bus: createEventBus(), timers: timers.api });
    host.attach(core);

    host.setTimer(1, 300);
    host.setTimer(1, 50); // replaces the first
    host.setTimer(2, -5);
    host.setTimer(3, 10);
    host.clearTimer(3);
    expect([...timers.pending.values()].map((t) => t.ms)).toEqual([50, 0]);

    timers.fireAll();
    expect(calls).toEqual([
      ["timerFired", 1],
      ["timerFired", 2],
    ]);
  });

  it("holds callbacks that arrive before the core is attached and delivers them in order", () => {
    const timers = manualTimers();
    const { core, calls } = recordingCore();
    const host = createCoreHost({ bus: createEventBus(), timers: timers.api, WebSocket: FakeWebSocket as unknown as WebSocketFactory });
    host.setTimer(4, 0);
    host.wsOpen(9, "ws://x/");
    timers.fireAll();
    FakeWebSocket.instances[0]!.serverOpen();
    expect(calls).toEqual([]);
    host.attach(core);
    expect(calls).toEqual([
      ["timerFired", 4],
      ["wsOpened", 9],
    ]);
  });

  it("runs backend commands through the shell and reports results and error texts", async () => {
    const { shell, invoked } = fakeShell();
    const { core, calls } = recordingCore();
    const host = createCoreHost({ bus: createEventBus(), shell });
    host.attach(core);

    host.invoke(1, "net_connect", '{"id":"local-1-5"}');
    host.invoke(2, "net_send", '{"id":"local-1-5","bytes":[108]}');
    host.invoke(3, "net_close_all", "");
    host.invoke(4, "credential_get", '{"name":"Ayla","target":"direct"}');
    expect(invoked.map((c) => [c.command, c.args])).toEqual([
      ["net_connect", { id: "local-1-5" }],
      ["net_send", { id: "local-1-5", bytes: [108] }],
      ["net_close_all", {}],
      ["credential_get", { name: "Ayla", target: "direct" }],
    ]);
    expect(calls).toEqual([]); // completions always come later

    invoked[0]!.reject("no local Telnet engine on 127.0.0.1:4400 (Connection refused)");
    invoked[1]!.resolve(undefined);
    invoked[2]!.reject(new Error("boom"));
    invoked[3]!.resolve("secret");
    await flush();
    expect(calls).toEqual([
      ["invokeDone", 1, false, "no local Telnet engine on 127.0.0.1:4400 (Connection refused)"],
      ["invokeDone", 2, true, null],
      ["invokeDone", 3, false, "boom"],
      ["invokeDone", 4, true, "secret"],
    ]);
  });

  it("reads a URL without HTTP caching or credentials and reports its status and text, 0 when it fails", async () => {
    const seen: Array<[string, RequestInit | undefined]> = [];
    const fetch = (async (url: string, init?: RequestInit) => {
      seen.push([url, init]);
      if (url.endsWith("missing")) return new Response("gone", { status: 404 });
      if (url.endsWith("down")) throw new TypeError("Failed to fetch");
      return new Response('{"built":7}', { status: 200 });
    }) as typeof globalThis.fetch;
    const { core, calls } = recordingCore();
    const host = createCoreHost({ bus: createEventBus(), fetch, indexedDB: () => undefined });
    host.attach(core);
    host.httpGet!(1, "https://game/private/p/meta.json");
    host.httpGet!(2, "https://game/missing");
    host.httpGet!(3, "https://game/down");
    await flush();
    await flush();
    expect(seen[0]).toEqual(["https://game/private/p/meta.json", { cache: "no-store", credentials: "omit" }]);
    expect([...calls].sort((a, b) => (a[1] as number) - (b[1] as number))).toEqual([
      ["httpDone", 1, 200, '{"built":7}'],
      ["httpDone", 2, 404, "gone"],
      ["httpDone", 3, 0, ""],
    ]);
  });

  it("reads the file cache as empty when the database cannot be used, and ignores writes", async () => {
    const { core, calls } = recordingCore();
    const broken = {
      open() {
        throw new Error("SecurityError");
      },
    } as unknown as IDBFactory;
    for (const factory of [() => undefined, () => broken]) {
      calls.length = 0;
      const host = createCoreHost({ bus: createEventBus(), indexedDB: factory });
      host.attach(core);
      host.cachePut!("world", "{}");
      host.cacheGet!(5, "world");
      await flush();
      await flush();
      expect(calls).toEqual([["cacheDone", 5, null]]);
    }
  });

  it("fails backend commands in an ordinary browser, later", async () => {
    const { core, calls } = recordingCore();
    const host = createCoreHost({ bus: createEventBus() });
    host.attach(core);
    host.invoke(5, "net_close_all", "{}");
    expect(calls).toEqual([]);
    await flush();
    expect(calls).toEqual([["invokeDone", 5, false, NO_SHELL_ERROR]]);
  });

  it("forwards backend events to the listener until it is removed, acknowledging the bytes the core took", async () => {
    const { shell, dispatch, handlers, invoked } = fakeShell();
    const { core, calls } = recordingCore();
    const host = createCoreHost({ bus: createEventBus(), shell });
    host.attach(core);

    host.listen(1, "net-data");
    host.listen(2, "net-close");
    dispatch("net-data", { id: "local-1-5", data: "aGn/" });
    dispatch("net-close", { id: "local-1-5", reason: "the local game closed the connection" });
    host.unlisten(1);
    host.unlisten(1);
    dispatch("net-data", { id: "local-1-5", data: "IQ==" });

    expect(calls).toEqual([
      ["backendEvent", 1, { id: "local-1-5", bytes: new Uint8Array([104, 105, 255]) }],
      ["backendEvent", 2, { id: "local-1-5", reason: "the local game closed the connection" }],
    ]);
    expect(handlers.get("net-data")?.size).toBe(0);
    await flush();
    expect(invoked.map(({ command, args }) => [command, args])).toEqual([["net_ack", { id: "local-1-5", bytes: 3 }]]);
  });

  it("connects WebSockets to the core", () => {
    const { core, calls } = recordingCore();
    const host = createCoreHost({ bus: createEventBus(), WebSocket: FakeWebSocket as unknown as WebSocketFactory });
    host.attach(core);
    host.wsOpen(1, "ws://127.0.0.1:4401/api/v1/session");
    const ws = FakeWebSocket.instances[0]!;
    ws.serverOpen();
    host.wsSend(1, new TextEncoder().encode('{"type":"input","line":"look"}'), true);
    ws.serverSend('{"type":"hello","version":1}');
    host.wsClose(1);
    ws.serverClose(1000, "", true);

    expect(ws.sent).toEqual(['{"type":"input","line":"look"}']);
    expect(calls.map((c) => c[0])).toEqual(["wsOpened", "wsMessage", "wsClosed"]);
    expect(new TextDecoder().decode(new Uint8Array(calls[1]![2] as number[]))).toBe('{"type":"hello","version":1}');
    expect(calls[2]).toEqual(["wsClosed", 1, 1000, "", true]);
  });

  it("reads and writes the page's storage, and treats unusable storage as empty and refusing", () => {
    const entries = new Map<string, string>();
    const working = {
      getItem: (k: string) => entries.get(k) ?? null,
      setItem: (k: string, v: string) => void entries.set(k, v),
      removeItem: (k: string) => void entries.delete(k),
    } as unknown as Storage;
    const host = createCoreHost({ bus: createEventBus(), storage: () => working });
    expect(host.storageGet("theme")).toBeNull();
    expect(host.storageSet("theme", '"dark"')).toBe(true);
    expect(host.storageGet("theme")).toBe('"dark"');
    host.storageRemove("theme");
    expect(host.storageGet("theme")).toBeNull();

    const broken = {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
      removeItem: () => {
        throw new Error("SecurityError");
      },
    } as unknown as Storage;
    for (const storage of [() => broken, () => undefined]) {
      const h = createCoreHost({ bus: createEventBus(), storage });
      expect(h.storageGet("theme")).toBeNull();
      expect(h.storageSet("theme", '"dark"')).toBe(false);
      expect(() => h.storageRemove("theme")).not.toThrow();
    }
  });
});

describe("core host with the real core", () => {
  beforeEach(() => FakeWebSocket.reset());

  it("loads the public world map through the file cache (a miss here) and the engine's reference requests", async () => {
    const { createRealCore } = await import("../views/testing/realCore");
    const rc = await createRealCore();
    const world = JSON.stringify({
      sectors: ["inside"],
      zones: [{ vnum: 30, name: "Midgaard", info: { town: true } }],
      rooms: [
        [3001, "Temple", 0, 0, 0, 0, 0, 0, [[1, 3002]], 0, false],
        [3002, "Square", 0, 0, 0, 1, 0, 0, [[3, 3001]], 0, false],
      ],
    });
    const answer = (n: number, file: string, content: string) => {
      for (let i = 0; i < 5 && rc.sockets().length <= n; i++) {
        rc.advance(0);
      }
      const engine = rc.engine(n).open();
      const request = engine.received().at(-1)!;
      expect(JSON.stringify(request.params)).toContain(file);
      engine.send({ type: "response", id: request.id, ok: true, data: { content } });
    };
    rc.intent({ op: "map.load" });
    await rc.settle();
    rc.advance(0);
    await rc.settle();
    answer(0, "meta.json", '{"built":1}');
    answer(1, "world.json", world);
    answer(2, "meta.json", '{"built":1}');
    const data = rc.eventsOf("mapData").at(-1)!;
    expect(data.status).toBe("ready");
    expect(data.layoutKey).toMatch(/^world-layout:6:[0-9a-f]{64}$/);
    expect(rc.intent({ op: "map.worldRooms" })).toEqual({
      rooms: [
        [3001, 0, 0],
        [3002, 0, 0],
      ],
    });
    expect((rc.intent({ op: "map.worldSource" }) as { text: string }).text).toBe(world);
  });
});
