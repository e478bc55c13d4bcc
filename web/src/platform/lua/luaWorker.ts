/// <reference lib="webworker" />
/**
 * The Lua worker: takes one run request, runs it and posts every reply. The main window
 * terminates the worker when the run ends.
 */
import { runLua } from "./luaModule";
import { WORKER_FAILED, type LuaRunRequest, type LuaWorkerReply } from "./protocol";

const scope = self as unknown as DedicatedWorkerGlobalScope;
scope.onmessage = (event: MessageEvent<LuaRunRequest>) => {
  scope.onmessage = null;
  const post = (reply: LuaWorkerReply) => scope.postMessage(reply);
  runLua(event.data, post).catch(() => {
    post({ type: "error", text: WORKER_FAILED });
  });
};
