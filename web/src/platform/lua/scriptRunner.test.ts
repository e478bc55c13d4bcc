import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LuaRunRequest, LuaWorkerReply } from "./protocol";
import { ScriptRunner, type LuaOutcome, type LuaRunOptions, type LuaWorkerLike } from "./scriptRunner";

class FakeWorker implements LuaWorkerLike {
  requests: LuaRunRequest[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<LuaWorkerReply>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  postMessage(request: LuaRunRequest) {
    this.requests.push(request);
  }
  terminate() {
    this.terminated = true;
  }
  reply(message: LuaWorkerReply) {
    this.onmessage?.({ data: message } as MessageEvent<LuaWorkerReply>);
  }
}

function setup() {
  const workers: FakeWorker[] = [];
  const runner = new ScriptRunner(() => {
    const w = new FakeWorker();
    workers.push(w);
    return w;
  });
  const start = (code = "echo(1)", extra: Partial<LuaRunOptions> = {}) => {
    const log = { sends: [] as { text: string; valid: () => boolean }[], echoes: [] as string[], cancels: 0 };
    const outcomes: LuaOutcome[] = [];
    const stop = runner.run(
      code,
      {
        name: "Vex",
        values: { name: "Vex", hp: 3 },
        send: (text, valid) => log.sends.push({ text, valid }),
        echo: (text) => log.echoes.push(text),
        cancelPending: () => log.cancels++,
        ...extra,
      },
      (o) => outcomes.push(o),
    );
    return { stop, log, outcomes, worker: workers.at(-1) };
  };
  return { runner, workers, start };
}

describe("ScriptRunner", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends the request to a fresh worker and passes replies on in order", async () => {
    const { runner, start } = setup();
    const changes: number[] = [];
    runner.subscribe(() => changes.push(runner.count));
    const a = start("send('n')", { matches: ["line", "cap"], args: "x y" });
    expect(a.worker!.requests).toEqual([
      { code: "send('n')", matches: ["line", "cap"], name: "Vex", values: { name: "Vex", hp: 3 }, args: "x y" },
    ]);
    const b = start();
    expect(b.worker).not.toBe(a.worker);
    expect(b.worker!.requests[0]).not.toHaveProperty("args");

    a.worker!.reply({ type: "send", text: "north" });
    a.worker!.reply({ type: "echo", text: "hi" });
    a.worker!.reply({ type: "done" });
    a.worker!.reply({ type: "send", text: "late" });
    expect(a.log.sends.map((s) => s.text)).toEqual(["north"]);
    expect(a.log.echoes).toEqual(["hi"]);
    expect(a.outcomes).toEqual([{ status: "finished" }]);
    expect(a.log.sends[0]!.valid()).toBe(true);
    expect(a.worker!.terminated).toBe(true);
    await Promise.resolve();
    expect(a.log.cancels).toBe(0);
    expect(changes).toEqual([1, 2, 1]);
  });

  it.each([
    ["the script's error", (w: FakeWorker) => w.reply({ type: "error", text: "script:1: boom" }), "script:1: boom"],
    ["the worker failing", (w: FakeWorker) => w.onerror!(new Event("error")), "The Lua worker could not load or stopped unexpectedly."],
    ["the five-second limit", () => vi.advanceTimersByTime(5000), "Stopped after 5 seconds."],
  ])("ends with %s, invalidates its sends and cancels what they queued", async (_, cause, message) => {
    const { runner, start } = setup();
    const run = start();
    run.worker!.reply({ type: "send", text: "n" });
    vi.advanceTimersByTime(4999);
    expect(run.outcomes).toEqual([]);
    cause(run.worker!);
    expect(run.outcomes).toEqual([{ status: "error", message }]);
    expect(run.log.sends[0]!.valid()).toBe(false);
    expect(run.worker!.terminated).toBe(true);
    expect(runner.count).toBe(0);
    await Promise.resolve();
    expect(run.log.cancels).toBe(1);
    vi.advanceTimersByTime(10_000);
    expect(run.outcomes).toHaveLength(1);
  });

  it("stops one run or all, with no message", () => {
    const { runner, start } = setup();
    const a = start();
    const b = start();
    a.worker!.reply({ type: "send", text: "n" });
    a.stop();
    expect(a.outcomes).toEqual([{ status: "stopped" }]);
    expect(a.log.sends[0]!.valid()).toBe(false);
    expect(runner.count).toBe(1);
    runner.stopAll();
    expect(b.outcomes).toEqual([{ status: "stopped" }]);
    expect(runner.count).toBe(0);
    a.stop();
    expect(a.outcomes).toHaveLength(1);
  });

  it("refuses a fifth run, code over the limit and a worker that cannot start", () => {
    const { runner, workers, start } = setup();
    for (let i = 0; i < 4; i++) start();
    const fifth = start();
    expect(fifth.outcomes).toEqual([{ status: "error", message: "Four Lua scripts are already running." }]);
    expect(workers).toHaveLength(4);
    runner.stopAll();
    expect(start("x".repeat(64_001)).outcomes).toEqual([{ status: "error", message: "Script exceeds the 64,000 character limit." }]);
    expect(start("x".repeat(64_000)).outcomes).toEqual([]);

    const broken = new ScriptRunner(() => {
      throw new Error("blocked");
    });
    const outcomes: LuaOutcome[] = [];
    broken.run("echo(1)", { name: "a", values: {}, send: () => {}, echo: () => {} }, (o) => outcomes.push(o));
    expect(outcomes).toEqual([{ status: "error", message: "Could not start the Lua worker." }]);
    expect(broken.count).toBe(0);
  });
});
