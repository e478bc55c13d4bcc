import createLuaWorkerModule, { type LuaWorkerModule } from "./generated/lua-worker.mjs";
import wasmUrl from "./generated/lua-worker.wasm?url";
import { provideNodeGlobals } from "../../core/emscriptenNode";
import type { LuaRunRequest, LuaWorkerReply } from "./protocol";

export interface LuaModuleOptions {
  /** The module's code, for environments that cannot fetch it by URL (Node-based tests). */
  wasmBinary?: ArrayBuffer | Uint8Array;
}

/**
 * Runs one request in a fresh instance of the Lua module, calling `reply` for every reply
 * as the script makes it; the last one is "done" or "error".
 */
export async function runLua(
  request: LuaRunRequest,
  reply: (message: LuaWorkerReply) => void,
  options: LuaModuleOptions = {},
): Promise<void> {
  await provideNodeGlobals();
  const m: LuaWorkerModule = await createLuaWorkerModule({
    kmReply: (type, text) => {
      if (type === "send" || type === "echo" || type === "error") reply({ type, text });
      else reply({ type: "done" });
    },
    locateFile: (path) => (path.endsWith(".wasm") ? wasmUrl : path),
    ...(options.wasmBinary ? { wasmBinary: options.wasmBinary } : {}),
  });
  const withText = (text: string, use: (ptr: number, length: number) => void) => {
    const length = m.lengthBytesUTF8(text);
    const ptr = m._malloc(length + 1);
    try {
      m.stringToUTF8(text, ptr, length + 1);
      use(ptr, length);
    } finally {
      m._free(ptr);
    }
  };
  const run = m._km_worker_new();
  if (!run) {
    reply({ type: "error", text: "not enough memory" });
    return;
  }
  for (const match of request.matches) withText(match, (p, n) => m._km_worker_add_match(run, p, n));
  withText(request.name, (p, n) => m._km_worker_set_name(run, p, n));
  for (const [key, value] of Object.entries(request.values)) {
    withText(key, (k) => {
      if (typeof value === "number") m._km_worker_set_value_number(run, k, value);
      else withText(String(value), (p, n) => m._km_worker_set_value_text(run, k, p, n));
    });
  }
  if (request.args !== undefined) withText(request.args, (p, n) => m._km_worker_set_args(run, p, n));
  withText(request.code, (p, n) => m._km_worker_exec(run, p, n));
}
