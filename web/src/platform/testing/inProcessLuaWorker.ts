// A Lua "worker" for Node-based tests: runs the request in the real WebAssembly module in
// this thread and delivers the replies asynchronously, as a worker's messages arrive.
// Code that loops forever would hang the test; the runner's time limit is tested with fakes.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { runLua } from "../lua/luaModule";
import type { LuaRunRequest, LuaWorkerReply } from "../lua/protocol";
import type { LuaWorkerFactory, LuaWorkerLike } from "../lua/scriptRunner";

let wasm: Uint8Array | undefined;

export const inProcessLuaWorker: LuaWorkerFactory = () => {
  wasm ??= readFileSync(join(import.meta.dirname, "../lua/generated/lua-worker.wasm"));
  let terminated = false;
  const worker: LuaWorkerLike = {
    onmessage: null,
    onerror: null,
    onmessageerror: null,
    terminate: () => {
      terminated = true;
    },
    postMessage(request: LuaRunRequest) {
      const replies: LuaWorkerReply[] = [];
      void runLua(request, (r) => replies.push(r), { wasmBinary: wasm }).then(() => {
        for (const reply of replies) {
          setTimeout(() => {
            if (!terminated) worker.onmessage?.({ data: reply } as MessageEvent<LuaWorkerReply>);
          }, 0);
        }
      });
    },
  };
  return worker;
};
