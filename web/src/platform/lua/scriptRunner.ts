import {
  FOUR_RUNNING,
  MAX_CODE,
  MAX_RUNS,
  NO_WORKER,
  RUN_LIMIT_MS,
  TIMED_OUT,
  TOO_LONG,
  WORKER_FAILED,
  type LuaRunRequest,
  type LuaWorkerReply,
} from "./protocol";

export type LuaOutcome = { status: "finished" } | { status: "stopped" } | { status: "error"; message: string };

export interface LuaRunOptions {
  matches?: string[];
  name: string;
  values: Record<string, string | number>;
  args?: string;
  /** A command the script sends; `valid` stays true until the run ends other than by finishing. */
  send(text: string, valid: () => boolean): void;
  echo(text: string): void;
  /** Called right after a run ends other than by finishing. */
  cancelPending?(): void;
}

/** What the runner needs of a worker (a `Worker` in the page, a fake in tests). */
export interface LuaWorkerLike {
  postMessage(request: LuaRunRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<LuaWorkerReply>) => void) | null;
  onerror: ((event: Event) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
}
export type LuaWorkerFactory = () => LuaWorkerLike;

export const createLuaWorker: LuaWorkerFactory = () =>
  new Worker(new URL("./luaWorker.ts", import.meta.url), { type: "module", name: "lua" }) as unknown as LuaWorkerLike;

/**
 * Runs Lua scripts, each in a fresh worker of its own with a wall-clock limit; at most
 * MAX_RUNS at a time. One per main window, shared by the game windows and the test bench.
 */
export class ScriptRunner {
  private readonly runs = new Set<() => void>();
  private readonly listeners = new Set<() => void>();

  constructor(private readonly createWorker: LuaWorkerFactory = createLuaWorker) {}

  get count(): number {
    return this.runs.size;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  stopAll(): void {
    for (const stop of [...this.runs]) stop();
  }

  /** Starts a run; returns its stop operation. `end` gets the outcome once. */
  run(code: string, options: LuaRunOptions, end: (outcome: LuaOutcome) => void): () => void {
    const nothing = () => {};
    if (code.length > MAX_CODE) {
      end({ status: "error", message: TOO_LONG });
      return nothing;
    }
    if (this.runs.size >= MAX_RUNS) {
      end({ status: "error", message: FOUR_RUNNING });
      return nothing;
    }
    let worker: LuaWorkerLike;
    try {
      worker = this.createWorker();
    } catch {
      end({ status: "error", message: NO_WORKER });
      return nothing;
    }

    let ended = false;
    let valid = true;
    const isValid = () => valid;
    const finish = (outcome: LuaOutcome) => {
      if (ended) return;
      ended = true;
      this.runs.delete(stop);
      if (outcome.status !== "finished") valid = false;
      clearTimeout(timer);
      worker.onmessage = worker.onerror = worker.onmessageerror = null;
      worker.terminate();
      this.notify();
      end(outcome);
      if (outcome.status !== "finished" && options.cancelPending) queueMicrotask(options.cancelPending);
    };
    const stop = () => finish({ status: "stopped" });

    this.runs.add(stop);
    this.notify();
    const timer = setTimeout(() => finish({ status: "error", message: TIMED_OUT }), RUN_LIMIT_MS);
    worker.onmessage = (event) => {
      if (ended) return;
      const reply = event.data;
      if (reply.type === "send") options.send(reply.text, isValid);
      else if (reply.type === "echo") options.echo(reply.text);
      else if (reply.type === "error") finish({ status: "error", message: reply.text });
      else finish({ status: "finished" });
    };
    worker.onerror = (event) => {
      event.preventDefault();
      finish({ status: "error", message: WORKER_FAILED });
    };
    worker.onmessageerror = () => finish({ status: "error", message: WORKER_FAILED });
    const request: LuaRunRequest = {
      code,
      matches: options.matches ?? [],
      name: options.name,
      values: options.values,
      ...(options.args !== undefined ? { args: options.args } : {}),
    };
    worker.postMessage(request);
    return stop;
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
