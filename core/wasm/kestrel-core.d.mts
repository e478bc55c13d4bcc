// Types of the generated module factory (kestrel-core.mjs), copied next to it by
// core/wasm/build.sh.

export interface KestrelCoreModuleOptions {
  kestrelHost: unknown;
  locateFile?: (path: string, scriptDirectory: string) => string;
  wasmBinary?: ArrayBuffer | Uint8Array;
}

export interface KestrelCoreModule {
  HEAPU8: Uint8Array;
  UTF8ToString(ptr: number, maxBytesToRead?: number): string;
  stringToUTF8(text: string, ptr: number, maxBytesToWrite: number): void;
  lengthBytesUTF8(text: string): number;
  _malloc(size: number): number;
  _free(ptr: number): void;
  _km_init(configJson: number): number;
  _km_intent(docJson: number): number;
  _km_timer_fired(id: number): void;
  _km_invoke_done(callId: number, ok: number, value: number): void;
  _km_backend_event(listenerId: number, id: number, reason: number, bytes: number, length: number): void;
  _km_ws_opened(sock: number): void;
  _km_ws_message(sock: number, bytes: number, length: number): void;
  _km_ws_closed(sock: number, code: number, reason: number, wasClean: number): void;
  _km_http_done(callId: number, status: number, text: number): void;
  _km_cache_done(callId: number, found: number, text: number): void;
  /** Lays out a world.json text (a pointer to UTF-8); answers a pointer to {"layout":…} or {"error":"…"}, valid until the next call. */
  _km_layout_world(worldJsonText: number, showHidden: number): number;
}

declare function createKestrelCoreModule(options: KestrelCoreModuleOptions): Promise<KestrelCoreModule>;
export default createKestrelCoreModule;
