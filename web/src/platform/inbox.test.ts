import { describe, expect, it } from "vitest";
import { BUDGET_MS, createInbox, SLICE_MS } from "./inbox";

/** An inbox on a hand-moved clock; every call "takes" `cost` ms, and later tasks wait in `tasks`. */
function setup(cost = 1) {
  let clock = 0;
  const tasks: Array<() => void> = [];
  const ran: string[] = [];
  const errors: unknown[] = [];
  const inbox = createInbox({ now: () => clock, later: (task) => tasks.push(task), report: (e) => errors.push(e) });
  const call = (name: string, extra?: () => void) => () => {
    ran.push(name);
    clock += cost;
    extra?.();
  };
  return { inbox, tasks, ran, errors, call, advance: (ms: number) => (clock += ms) };
}

describe("inbox", () => {
  it("runs calls at once while the core keeps up", () => {
    const { inbox, tasks, ran, call } = setup(1);
    inbox.push(call("a"));
    inbox.push(call("b"));
    expect(ran).toEqual(["a", "b"]);
    expect(tasks).toHaveLength(0);
  });

  it("leaves the rest of a flood to later tasks, a budget each, in order", () => {
    const { inbox, tasks, ran, call } = setup(4);
    for (let i = 0; i < 10; i++) inbox.push(call(`m${i}`));
    const perSlice = Math.ceil(BUDGET_MS / 4);
    expect(ran).toHaveLength(perSlice);
    expect(inbox.waiting).toBe(10 - perSlice);
    expect(tasks).toHaveLength(1);
    tasks.shift()!();
    expect(ran).toHaveLength(2 * perSlice);
    while (tasks.length) tasks.shift()!();
    expect(ran).toEqual(Array.from({ length: 10 }, (_, i) => `m${i}`));
    expect(inbox.waiting).toBe(0);
  });

  it("queues behind waiting calls, so that what came later never overtakes", () => {
    const { inbox, tasks, ran, call, advance } = setup(BUDGET_MS);
    inbox.push(call("data 1"));
    inbox.push(call("data 2"));
    advance(SLICE_MS); // a new slice: but "data 2" still waits, and "closed" comes after it
    inbox.push(call("closed"));
    expect(ran).toEqual(["data 1"]);
    tasks.shift()!();
    tasks.shift()?.();
    expect(ran).toEqual(["data 1", "data 2", "closed"]);
  });

  it("runs a call made during another after it, not inside it", () => {
    const { inbox, ran, call } = setup(0);
    inbox.push(call("outer", () => inbox.push(call("inner"))));
    inbox.push(call("next"));
    expect(ran).toEqual(["outer", "inner", "next"]);
  });

  it("reports a call that throws and goes on with the next", () => {
    const { inbox, ran, errors, call } = setup(0);
    inbox.push(() => {
      throw new Error("broken message");
    });
    inbox.push(call("next"));
    expect(ran).toEqual(["next"]);
    expect(errors).toEqual([new Error("broken message")]);
  });
});
