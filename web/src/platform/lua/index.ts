export { ScriptRunner, createLuaWorker } from "./scriptRunner";
export type { LuaOutcome, LuaRunOptions, LuaWorkerFactory, LuaWorkerLike } from "./scriptRunner";
export type { LuaRunRequest, LuaWorkerReply } from "./protocol";
