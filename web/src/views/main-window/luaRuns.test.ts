// The main window's side of Lua runs: a luaRun event starts a run after the event's
// delivery, and the run's commands, texts and end go back to the core as lua.* intents.

import { describe, expect, it } from "vitest";
import type { Intent } from "../../core/intents";
import { createEventBus } from "../../platform/eventBus";
import { ScriptRunner, type LuaRunRequest, type LuaWorkerLike, type LuaWorkerReply } from "../../platform/lua";
import { startLuaRuns } from "./luaRuns";

function setup() {
  const bus = createEventBus();
  const intents: Intent[] = [];
  const requests: LuaRunRequest[] = [];
  const workers: LuaWorkerLike[] = [];
  const runner = new ScriptRunner(() => {
    const w: LuaWorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage: (r) => requests.push(r),
      terminate: () => {},
    };
    workers.push(w);
    return w;
  });
  const stop = startLuaRuns({ bus, core: { intent: (doc) => intents.push(doc) }, runner });
  const reply = (i: number, data: LuaWorkerReply) => workers[i]!.onmessage!({ data } as MessageEvent<LuaWorkerReply>);
  const event = {
    type: "luaRun",
    run: 7,
    script: "scout",
    code: "send('n')",
    matches: ["l", "c"],
    name: "Vex",
    values: { hp: 3 },
    args: "north",
  };
  return { bus, intents, requests, workers, runner, stop, reply, event };
}

describe("startLuaRuns", () => {
  it("runs the event's code after its delivery and reports the run back", async () => {
    const { bus, intents, requests, reply, event } = setup();
    bus.publish(event);
    expect(requests).toEqual([]);
    await Promise.resolve();
    expect(requests).toEqual([{ code: "send('n')", matches: ["l", "c"], name: "Vex", values: { hp: 3 }, args: "north" }]);
    reply(0, { type: "send", text: "north" });
    reply(0, { type: "echo", text: "hi" });
    reply(0, { type: "error", text: "script:1: boom" });
    expect(intents).toEqual([
      { op: "lua.send", run: 7, text: "north" },
      { op: "lua.echo", run: 7, text: "hi" },
      { op: "lua.ended", run: 7, status: "error", message: "script:1: boom" },
    ]);
  });

  it("reports a stopped run without a message and stops every run when the window goes", async () => {
    const { bus, intents, runner, stop, event } = setup();
    bus.publish(event);
    bus.publish({ ...event, run: 8 });
    await Promise.resolve();
    expect(runner.count).toBe(2);
    stop();
    expect(runner.count).toBe(0);
    expect(intents).toEqual([
      { op: "lua.ended", run: 7, status: "stopped" },
      { op: "lua.ended", run: 8, status: "stopped" },
    ]);
    bus.publish({ ...event, run: 9 });
    await Promise.resolve();
    expect(runner.count).toBe(0);
  });
});
