// The browser side of the core's host: clock, timers, backend commands and events
// through the desktop shell, WebSockets, and the events the core emits for the views.
// Everything that reaches the core from outside passes through one inbox (inbox.ts).

import type { BackendEventPayload, Core, CoreHost } from "../core/coreModule";
import type { EventBus } from "./eventBus";
import { createInbox } from "./inbox";
import { errorText, type KestrelShell } from "./shell";
import { createWebSocketAdapter, type WebSocketFactory } from "./webSocketAdapter";

/** Error text of a backend command asked for in an ordinary browser. */
export const NO_SHELL_ERROR = "This needs the desktop app.";

export interface TimerApi {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface CoreHostOptions {
  /** The desktop shell; absent in browser mode. */
  shell?: KestrelShell;
  /** Receives every event document the core emits, parsed. */
  bus: EventBus;
  WebSocket?: WebSocketFactory;
  /** Milliseconds since the Unix epoch, never going backwards. */
  clock?: () => number;
  timers?: TimerApi;
  /** The persistent storage; the page's localStorage when not given. */
  storage?: () => Storage | undefined;
  /** HTTP reads; the page's fetch when not given. */
  fetch?: typeof globalThis.fetch;
  /** The export file cache's database factory; the page's indexedDB when not given. */
  indexedDB?: () => IDBFactory | undefined;
}

/** The web view's database of export files and layouts, and its one object store. */
export const CODEX_DATABASE = "kestrel-moor-new-client-codex";
export const CODEX_STORE = "files";

/**
 * The export file cache over IndexedDB. Every failure is soft: a read that fails gives
 * null and a failed write is ignored.
 */
export function createFileCache(factory: () => IDBFactory | undefined) {
  let opening: Promise<IDBDatabase | null> | null = null;
  const open = (): Promise<IDBDatabase | null> => {
    if (opening) return opening;
    opening = new Promise<IDBDatabase | null>((resolve) => {
      try {
        const idb = factory();
        if (!idb) return resolve(null);
        const request = idb.open(CODEX_DATABASE, 1);
        request.onupgradeneeded = () => {
          if (!request.result.objectStoreNames.contains(CODEX_STORE)) request.result.createObjectStore(CODEX_STORE);
        };
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => resolve(null);
        request.onblocked = () => resolve(null);
      } catch {
        resolve(null);
      }
    }).then((db) => {
      if (!db) opening = null; // try again next time
      return db;
    });
    return opening;
  };
  return {
    async get(key: string): Promise<string | null> {
      const db = await open();
      if (!db) return null;
      return new Promise<string | null>((resolve) => {
        try {
          const request = db.transaction(CODEX_STORE, "readonly").objectStore(CODEX_STORE).get(key);
          request.onsuccess = () => {
            const value: unknown = request.result;
            if (typeof value === "string") resolve(value);
            else if (value === undefined || value === null) resolve(null);
            else {
              try {
                resolve(JSON.stringify(value));
              } catch {
                resolve(null);
              }
            }
          };
          request.onerror = () => resolve(null);
        } catch {
          resolve(null);
        }
      });
    },
    async put(key: string, text: string): Promise<void> {
      const db = await open();
      if (!db) return;
      try {
        const tx = db.transaction(CODEX_STORE, "readwrite");
        tx.objectStore(CODEX_STORE).put(text, key);
        tx.onerror = () => {};
      } catch {
        // a failed write is ignored
      }
    },
  };
}

export interface BrowserCoreHost extends CoreHost {
  /** Connects the host to the core made with it; callbacks that came earlier are delivered now, in order. */
  attach(core: Core): void;
}

const defaultTimers: TimerApi = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

function monotonicEpochClock(): number {
  return performance.timeOrigin + performance.now();
}

const NET_DATA = "net-data";

/**
 * Tells the shell that the core took a connection's bytes: its reader stays a bounded
 * window ahead, so a flood waits in the game connection instead of in the page's queue.
 */
function acknowledge(shell: KestrelShell, payload: BackendEventPayload): void {
  const { id, bytes } = payload as { id?: unknown; bytes?: Uint8Array };
  if (typeof id !== "string" || !bytes) return;
  Promise.resolve()
    .then(() => shell.invoke("net_ack", { id, bytes: bytes.length }))
    .catch(() => {}); // an older shell without acknowledgements reads without a window
}

/** Bytes the bridge sends as base64 ("net-data" {id, data}) become the typed array the core takes. */
export function bridgePayload(payload: unknown): BackendEventPayload {
  const p = (payload ?? {}) as BackendEventPayload & { data?: unknown };
  if (typeof p.data !== "string") return p;
  const text = atob(p.data);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  const { data: _data, ...rest } = p;
  return { ...rest, bytes };
}

export function createCoreHost(options: CoreHostOptions): BrowserCoreHost {
  const { shell, bus } = options;
  const timers = options.timers ?? defaultTimers;
  const clock = options.clock ?? monotonicEpochClock;
  const storage = options.storage ?? (() => globalThis.localStorage);
  const fetchFn = options.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(input, init));
  const files = createFileCache(options.indexedDB ?? (() => globalThis.indexedDB));

  let core: Core | undefined;
  let waiting: Array<(core: Core) => void> = [];
  const inbox = createInbox({ now: () => performance.now(), later: (task) => timers.setTimeout(task, 0) });
  const toCore = (call: (core: Core) => void) => {
    if (core) inbox.push(() => call(core!));
    else waiting.push(call);
  };

  const timerHandles = new Map<number, unknown>();
  const unlisteners = new Map<number, () => void>();
  const sockets = createWebSocketAdapter(
    {
      opened: (sock) => toCore((c) => c.wsOpened(sock)),
      message: (sock, bytes) => toCore((c) => c.wsMessage(sock, bytes)),
      closed: (sock, code, reason, wasClean) => toCore((c) => c.wsClosed(sock, code, reason, wasClean)),
    },
    options.WebSocket,
  );

  return {
    attach(made) {
      core = made;
      const pending = waiting;
      waiting = [];
      for (const call of pending) inbox.push(() => call(made));
    },

    now: () => clock(),

    setTimer(id, ms) {
      const previous = timerHandles.get(id);
      if (previous !== undefined) timers.clearTimeout(previous);
      const handle = timers.setTimeout(
        () => {
          timerHandles.delete(id);
          toCore((c) => c.timerFired(id));
        },
        Math.max(0, ms),
      );
      timerHandles.set(id, handle);
    },

    clearTimer(id) {
      const handle = timerHandles.get(id);
      if (handle === undefined) return;
      timerHandles.delete(id);
      timers.clearTimeout(handle);
    },

    emit(json) {
      let event: unknown;
      try {
        event = JSON.parse(json);
      } catch (error) {
        console.error("unreadable event from the core", error);
        return;
      }
      bus.publish(event);
    },

    invoke(callId, command, argsJson) {
      if (!shell) {
        queueMicrotask(() => toCore((c) => c.invokeDone(callId, false, NO_SHELL_ERROR)));
        return;
      }
      let args: object;
      try {
        args = argsJson ? (JSON.parse(argsJson) as object) : {};
      } catch (error) {
        const text = errorText(error);
        queueMicrotask(() => toCore((c) => c.invokeDone(callId, false, text)));
        return;
      }
      let pending: Promise<unknown>;
      try {
        pending = Promise.resolve(shell.invoke(command, args ?? {}));
      } catch (error) {
        pending = Promise.reject(error);
      }
      pending.then(
        (value) => toCore((c) => c.invokeDone(callId, true, value ?? null)),
        (error) => toCore((c) => c.invokeDone(callId, false, errorText(error))),
      );
    },

    listen(listenerId, event) {
      if (!shell) return;
      unlisteners.get(listenerId)?.();
      const unlisten = shell.listen(event, (payload) => {
        const decoded = bridgePayload(payload);
        toCore((c) => {
          c.backendEvent(listenerId, decoded);
          if (event === NET_DATA) acknowledge(shell, decoded);
        });
      });
      unlisteners.set(listenerId, unlisten);
    },

    unlisten(listenerId) {
      const unlisten = unlisteners.get(listenerId);
      if (!unlisten) return;
      unlisteners.delete(listenerId);
      unlisten();
    },

    wsOpen: (sock, url) => sockets.open(sock, url),
    wsSend: (sock, bytes, isText) => sockets.send(sock, bytes, isText),
    wsClose: (sock) => sockets.close(sock),

    // Storage that cannot be used (disabled, full, sandboxed) reads as empty and
    // refuses writes; the settings code decides what a refusal means.
    storageGet(key) {
      try {
        return storage()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    storageSet(key, value) {
      try {
        const s = storage();
        if (!s) return false;
        s.setItem(key, value);
        return true;
      } catch {
        return false;
      }
    },
    storageRemove(key) {
      try {
        storage()?.removeItem(key);
      } catch {
        // nothing to undo
      }
    },

    httpGet(callId, url) {
      let pending: Promise<{ status: number; text: string }>;
      try {
        pending = Promise.resolve(fetchFn(url, { cache: "no-store", credentials: "omit" })).then(async (response) => ({
          status: response.status,
          text: await response.text(),
        }));
      } catch (error) {
        pending = Promise.reject(error);
      }
      pending.then(
        ({ status, text }) => toCore((c) => c.httpDone(callId, status, text)),
        () => toCore((c) => c.httpDone(callId, 0, "")),
      );
    },
    cacheGet(callId, key) {
      files.get(key).then(
        (text) => toCore((c) => c.cacheDone(callId, text)),
        () => toCore((c) => c.cacheDone(callId, null)),
      );
    },
    cachePut(key, text) {
      void files.put(key, text).catch(() => {});
    },
  };
}
