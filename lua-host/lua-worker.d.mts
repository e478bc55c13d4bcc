// Types of the Lua worker's module factory (lua-worker.mjs), copied next to it by
// core/wasm/build.sh.

export interface LuaWorkerModuleOptions {
  kmReply: (type: string, text: string) => void;
  locateFile?: (path: string, scriptDirectory: string) => string;
  wasmBinary?: ArrayBuffer | Uint8Array;
}

export interface LuaWorkerModule {
  UTF8ToString(ptr: number, maxBytesToRead?: number): string;
  stringToUTF8(text: string, ptr: number, maxBytesToWrite: number): void;
  lengthBytesUTF8(text: string): number;
  _malloc(size: number): number;
  _free(ptr: number): void;
  _km_worker_new(): number;
  _km_worker_add_match(run: number, text: number, length: number): void;
  _km_worker_set_name(run: number, text: number, length: number): void;
  _km_worker_set_value_text(run: number, key: number, text: number, length: number): void;
  _km_worker_set_value_number(run: number, key: number, value: number): void;
  _km_worker_set_args(run: number, text: number, length: number): void;
  _km_worker_exec(run: number, code: number, length: number): void;
}

declare function createLuaWorkerModule(options: LuaWorkerModuleOptions): Promise<LuaWorkerModule>;
export default createLuaWorkerModule;
