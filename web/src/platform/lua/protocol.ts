/** The messages between the main window and a Lua worker (one worker per run). */

/** The one message a worker gets: what the run sees as its globals. */
export interface LuaRunRequest {
  code: string;
  /** Entry 0 is the matched text, entries 1 and up the captures. */
  matches: string[];
  name: string;
  values: Record<string, string | number>;
  args?: string;
}

/** What a worker answers: any number of "send"/"echo", then one "error" or "done". */
export type LuaWorkerReply =
  { type: "send"; text: string } | { type: "echo"; text: string } | { type: "error"; text: string } | { type: "done" };

/** Why a run ends other than by its script. */
export const TOO_LONG = "Script exceeds the 64,000 character limit.";
export const FOUR_RUNNING = "Four Lua scripts are already running.";
export const NO_WORKER = "Could not start the Lua worker.";
export const WORKER_FAILED = "The Lua worker could not load or stopped unexpectedly.";
export const TIMED_OUT = "Stopped after 5 seconds.";

export const MAX_CODE = 64_000;
export const MAX_RUNS = 4;
export const RUN_LIMIT_MS = 5_000;
