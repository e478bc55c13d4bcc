// The layout runner: one worker per load, a newer load or cancel() terminates the running
// worker and its answer is dropped, a failing worker falls back to the page's own layout,
// and a worker answering neither a layout nor an error reads as the layout failure.

import { describe, expect, it } from "vitest";
import { LayoutRunner, type InlineLayout, type LayoutWorkerLike } from "./layoutRunner";
import { LAYOUT_FAILED, type LayoutRequest, type LayoutResult } from "./protocol";

const layoutOf = (tag: number): LayoutResult => ({
  rooms: { [tag]: [tag, 0] },
  zones: {},
  links: [],
  bounds: { x0: 0, y0: 0, x1: 0, y1: 0 },
  outlineScale: 4,
});

class FakeWorker implements LayoutWorkerLike {
  posted: LayoutRequest[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<unknown>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  postMessage(request: LayoutRequest) {
    this.posted.push(request);
  }
  terminate() {
    this.terminated = true;
  }
  answer(data: unknown) {
    this.onmessage?.({ data } as MessageEvent<unknown>);
  }
  crash() {
    this.onerror?.({ preventDefault() {} } as unknown as Event);
  }
}

function setup(
  inlineReply: (r: LayoutRequest) => Promise<{ layout: LayoutResult } | { error: string }> = async () => ({ layout: layoutOf(99) }),
) {
  const workers: FakeWorker[] = [];
  const inlineCalls: LayoutRequest[] = [];
  const inline: InlineLayout = (r) => {
    inlineCalls.push(r);
    return inlineReply(r);
  };
  const runner = new LayoutRunner(() => {
    const w = new FakeWorker();
    workers.push(w);
    return w;
  }, inline);
  return { runner, workers, inlineCalls };
}

describe("layout runner", () => {
  it("answers the worker's layout and ends the worker", async () => {
    const { runner, workers } = setup();
    const pending = runner.run({ text: "{}", showHidden: true });
    expect(workers[0].posted).toEqual([{ text: "{}", showHidden: true }]);
    workers[0].answer({ layout: layoutOf(1) });
    expect(await pending).toEqual({ layout: layoutOf(1) });
    expect(workers[0].terminated).toBe(true);
  });

  it("terminates the running worker for a newer load and ignores its late answer", async () => {
    const { runner, workers } = setup();
    const first = runner.run({ text: "a", showHidden: false });
    const second = runner.run({ text: "b", showHidden: false });
    expect(workers[0].terminated).toBe(true);
    expect(await first).toBeNull();
    workers[0].answer({ layout: layoutOf(1) });
    workers[1].answer({ layout: layoutOf(2) });
    expect(await second).toEqual({ layout: layoutOf(2) });
  });

  it("drops the load when the view closes", async () => {
    const { runner, workers } = setup();
    const pending = runner.run({ text: "a", showHidden: false });
    runner.cancel();
    expect(workers[0].terminated).toBe(true);
    expect(await pending).toBeNull();
  });

  it.each([
    ["an error text", { error: "No room on the world map for a zone." }, { error: "No room on the world map for a zone." }],
    ["neither a layout nor an error", { nothing: true }, { error: LAYOUT_FAILED }],
    ["an empty error", { error: "" }, { error: LAYOUT_FAILED }],
    ["a text that is not JSON", "oops", { error: LAYOUT_FAILED }],
  ])("reads %s", async (_name, answer, expected) => {
    const { runner, workers } = setup();
    const pending = runner.run({ text: "a", showHidden: false });
    workers[0].answer(answer);
    expect(await pending).toEqual(expected);
  });

  it("lays out on the page when the worker crashes", async () => {
    const { runner, workers, inlineCalls } = setup();
    const pending = runner.run({ text: "w", showHidden: false });
    workers[0].crash();
    expect(workers[0].terminated).toBe(true);
    expect(await pending).toEqual({ layout: layoutOf(99) });
    expect(inlineCalls).toEqual([{ text: "w", showHidden: false }]);
  });

  it("lays out on the page without worker support or when a worker cannot start", async () => {
    const inline: InlineLayout = async () => ({ layout: layoutOf(7) });
    expect(await new LayoutRunner(null, inline).run({ text: "w", showHidden: false })).toEqual({ layout: layoutOf(7) });
    const refusing = new LayoutRunner(() => {
      throw new Error("no workers here");
    }, inline);
    expect(await refusing.run({ text: "w", showHidden: false })).toEqual({ layout: layoutOf(7) });
  });

  it("ignores a page layout that a newer load overtook", async () => {
    let release: (v: { layout: LayoutResult }) => void = () => {};
    const { runner, workers } = setup(() => new Promise((resolve) => (release = resolve)));
    const first = runner.run({ text: "a", showHidden: false });
    workers[0].crash();
    const second = runner.run({ text: "b", showHidden: false });
    release({ layout: layoutOf(1) });
    expect(await first).toBeNull();
    workers[1].answer({ layout: layoutOf(2) });
    expect(await second).toEqual({ layout: layoutOf(2) });
  });
});
