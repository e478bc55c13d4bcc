// The client core (C++ compiled to WebAssembly) behind a small TypeScript surface.
// The core never calls platform APIs itself: everything goes through the CoreHost the
// platform adapters implement, and their reports come back through Core.

import createKestrelCoreModule, { type KestrelCoreModule } from "./generated/kestrel-core.mjs";
import wasmUrl from "./generated/kestrel-core.wasm?url";
import { provideNodeGlobals } from "./emscriptenNode";

/** Implemented by the platform adapters (web/src/platform). */
export interface CoreHost {
  now(): number;
  setTimer(id: number, ms: number): void;
  clearTimer(id: number): void;
  /** One event document for the views. */
  emit(json: string): void;
  invoke(callId: number, command: string, argsJson: string): void;
  listen(listenerId: number, event: string): void;
  unlisten(listenerId: number): void;
  wsOpen(sock: number, url: string): void;
  /** `bytes` is the host's own copy. */
  wsSend(sock: number, bytes: Uint8Array, isText: boolean): void;
  wsClose(sock: number): void;
  /** The page's persistent storage (already namespaced for this client); null when absent. */
  storageGet(key: string): string | null;
  /** False when the storage refused the write. */
  storageSet(key: string, value: string): boolean;
  storageRemove(key: string): void;
  /** A plain GET without HTTP caching or credentials; reports through Core.httpDone. */
  httpGet?(callId: number, url: string): void;
  /** The export file cache; reports through Core.cacheDone (null for a miss or any failure). */
  cacheGet?(callId: number, key: string): void;
  cachePut?(key: string, text: string): void;
}

export interface BackendEventPayload {
  id: string;
  reason?: string;
  bytes?: number[] | Uint8Array;
}

/** What the platform adapters and views call. */
export interface Core {
  /** Throws Error(message) for a failed intent. */
  intent(doc: object): unknown;
  timerFired(id: number): void;
  /** `value`: the command's result when ok, else its error text. */
  invokeDone(callId: number, ok: boolean, value: unknown): void;
  backendEvent(listenerId: number, payload: BackendEventPayload): void;
  wsOpened(sock: number): void;
  wsMessage(sock: number, bytes: Uint8Array): void;
  wsClosed(sock: number, code: number, reason: string, wasClean: boolean): void;
  /** `status` 0 when the request failed. */
  httpDone(callId: number, status: number, text: string): void;
  cacheDone(callId: number, text: string | null): void;
}

export interface CoreConfig {
  desktop: boolean;
  role: "main" | "pop";
  endpoints: { direct: string; development: string };
}

export interface CreateCoreOptions {
  /** The module's code, for environments that cannot fetch it by URL (Node-based tests). */
  wasmBinary?: ArrayBuffer | Uint8Array;
}

type IntentEnvelope = { ok: true; value: unknown } | { ok: false; error: string };

function errorTextOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  return String(value);
}

function resultJson(value: unknown): string {
  try {
    return JSON.stringify(value ?? null) ?? "null";
  } catch {
    return "null";
  }
}

export async function createCore(host: CoreHost, config: CoreConfig, options: CreateCoreOptions = {}): Promise<Core> {
  await provideNodeGlobals();
  const m: KestrelCoreModule = await createKestrelCoreModule({
    kestrelHost: host,
    locateFile: (path) => (path.endsWith(".wasm") ? wasmUrl : path),
    ...(options.wasmBinary ? { wasmBinary: options.wasmBinary } : {}),
  });

  // Strings and bytes go in through memory allocated for the call and freed after it.
  // The module's memory can grow during any call, so HEAPU8 is read afresh each time.
  const withString = <T>(text: string, use: (ptr: number) => T): T => {
    const size = m.lengthBytesUTF8(text) + 1;
    const ptr = m._malloc(size);
    try {
      m.stringToUTF8(text, ptr, size);
      return use(ptr);
    } finally {
      m._free(ptr);
    }
  };
  const withBytes = <T>(bytes: Uint8Array, use: (ptr: number, length: number) => T): T => {
    const ptr = m._malloc(Math.max(1, bytes.length));
    try {
      m.HEAPU8.set(bytes, ptr);
      return use(ptr, bytes.length);
    } finally {
      m._free(ptr);
    }
  };
  const toBytes = (bytes: number[] | Uint8Array | undefined): Uint8Array =>
    bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes ?? []);

  if (!withString(JSON.stringify(config), (ptr) => m._km_init(ptr))) {
    throw new Error("The client core could not start: its configuration is invalid.");
  }

  return {
    intent(doc) {
      const envelope = withString(JSON.stringify(doc), (ptr) => JSON.parse(m.UTF8ToString(m._km_intent(ptr)))) as IntentEnvelope;
      if (!envelope.ok) throw new Error(envelope.error);
      return envelope.value;
    },
    timerFired(id) {
      m._km_timer_fired(id);
    },
    invokeDone(callId, ok, value) {
      const text = ok ? resultJson(value) : errorTextOf(value);
      withString(text, (ptr) => m._km_invoke_done(callId, ok ? 1 : 0, ptr));
    },
    backendEvent(listenerId, payload) {
      withString(String(payload.id ?? ""), (idPtr) =>
        withString(String(payload.reason ?? ""), (reasonPtr) =>
          withBytes(toBytes(payload.bytes), (bytesPtr, length) => m._km_backend_event(listenerId, idPtr, reasonPtr, bytesPtr, length)),
        ),
      );
    },
    wsOpened(sock) {
      m._km_ws_opened(sock);
    },
    wsMessage(sock, bytes) {
      withBytes(bytes, (ptr, length) => m._km_ws_message(sock, ptr, length));
    },
    wsClosed(sock, code, reason, wasClean) {
      withString(reason, (ptr) => m._km_ws_closed(sock, code, ptr, wasClean ? 1 : 0));
    },
    httpDone(callId, status, text) {
      withString(text, (ptr) => m._km_http_done(callId, status, ptr));
    },
    cacheDone(callId, text) {
      withString(text ?? "", (ptr) => m._km_cache_done(callId, text === null ? 0 : 1, ptr));
    },
  };
}
