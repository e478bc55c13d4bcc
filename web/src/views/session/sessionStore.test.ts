import { describe, expect, it } from "vitest";
import { FakeCore, plainLine, readAtOnce, snapshot } from "../testing";
import { SessionStore, MAX_SHOWN_LINES, PULL_LINES, linesPerFrame } from "./sessionStore";

function setup() {
  const core = new FakeCore();
  const store = new SessionStore(core.bus, core, readAtOnce);
  const changes: string[] = [];
  store.subscribe((s) => changes.push(s));
  return { core, store, changes };
}

const texts = (store: SessionStore, s: string) => store.get(s).lines.map((l) => `${l.n}:${l.line.text}`);

describe("session store", () => {
  it("keeps each session's latest snapshot, lines and partial line apart", () => {
    const { core, store, changes } = setup();
    core.setState("s1", { state: "connecting" });
    core.emit({ type: "lines", session: "s1", first: 0, dropped: 0, lines: [plainLine("a"), plainLine("b")] });
    core.emit({ type: "partial", session: "s1", line: plainLine("By what name? ") });
    core.emit({ type: "lines", session: "s2", first: 0, dropped: 0, lines: [plainLine("other")] });

    expect(store.get("s1").snap?.state).toBe("connecting");
    expect(texts(store, "s1")).toEqual(["0:a", "1:b"]);
    expect(store.get("s1").partial?.text).toBe("By what name? ");
    expect(texts(store, "s2")).toEqual(["0:other"]);
    expect(changes).toEqual(["s1", "s1", "s1", "s2"]);

    core.emit({ type: "partial", session: "s1", line: null });
    expect(store.get("s1").partial).toBeNull();
  });

  it("replaces the view on every change and leaves unchanged sessions alone", () => {
    const { core, store } = setup();
    const before = store.get("s1");
    core.emit({ type: "lines", session: "s1", first: 0, dropped: 0, lines: [plainLine("a")] });
    const after = store.get("s1");
    expect(after).not.toBe(before);
    core.emit({ type: "lines", session: "s9", first: 0, dropped: 0, lines: [plainLine("x")] });
    expect(store.get("s1")).toBe(after);
  });

  it.each([
    [
      "a repeated batch",
      [
        [0, ["a", "b"]],
        [0, ["a", "b"]],
      ],
      ["0:a", "1:b"],
    ],
    [
      "an overlapping batch",
      [
        [0, ["a", "b"]],
        [1, ["b", "c"]],
      ],
      ["0:a", "1:b", "2:c"],
    ],
    [
      "a page loaded after events",
      [
        [5, ["f"]],
        [3, ["d", "e", "f", "g"]],
      ],
      ["5:f", "6:g"],
    ],
  ] as const)("adds every absolute line number once: %s", (_name, batches, expected) => {
    const { core, store } = setup();
    for (const [first, lines] of batches) {
      core.emit({ type: "lines", session: "s1", first, dropped: 0, lines: lines.map((t) => plainLine(t)) });
    }
    expect(texts(store, "s1")).toEqual(expected);
  });

  it(`shows at most ${MAX_SHOWN_LINES} lines, dropping the oldest`, () => {
    const { core, store } = setup();
    // Batches each within what one frame reads: every line is kept, up to the limit.
    const step = linesPerFrame();
    let first = 0;
    for (; first < MAX_SHOWN_LINES + 200; first += step) {
      const batch = Array.from({ length: step }, (_, i) => plainLine(`line ${first + i}`));
      core.emit({ type: "lines", session: "s1", first, dropped: 0, lines: batch });
    }
    core.emit({ type: "lines", session: "s1", first, dropped: 0, lines: [plainLine("last")] });
    const shown = store.get("s1").lines;
    expect(shown.length).toBe(MAX_SHOWN_LINES);
    expect(shown[0]!.n).toBe(first + 1 - MAX_SHOWN_LINES);
    expect(shown.at(-1)!.line.text).toBe("last");
  });

  it("reads at most a screenful of new lines a frame, starting afresh from the newest after a flood", () => {
    const core = new FakeCore();
    const frames: Array<() => void> = [];
    const store = new SessionStore(core.bus, core, (read) => frames.push(read));
    core.emit({ type: "lines", session: "s1", first: 0, dropped: 0, lines: [plainLine("before")] });
    frames.shift()!();
    const flood = Array.from({ length: 50_000 }, (_, i) => plainLine(`flood ${i}`));
    core.emit({ type: "lines", session: "s1", first: 1, dropped: 0, lines: flood });
    core.emit({ type: "partial", session: "s1", line: plainLine("> ") });
    expect(frames).toHaveLength(1); // many notices, one reading
    frames.shift()!();
    const shown = store.get("s1").lines;
    expect(linesPerFrame()).toBeLessThanOrEqual(PULL_LINES);
    expect(shown).toHaveLength(linesPerFrame());
    expect(shown[0]!.n).toBe(50_001 - linesPerFrame());
    expect(shown.at(-1)!.line.text).toBe("flood 49999");
    expect(store.get("s1").partial?.text).toBe("> ");
    expect(core.intents.filter((i) => i.op === "session.lines")).toHaveLength(2);
  });

  it("takes a fetched snapshot only when no event brought one, and forgets removed sessions", () => {
    const { core, store } = setup();
    store.seedSnapshot("s1", snapshot({ state: "idle" }));
    core.setState("s1", { state: "connecting" });
    store.seedSnapshot("s1", snapshot({ state: "idle" }));
    expect(store.get("s1").snap?.state).toBe("connecting");

    store.forget("s1");
    expect(store.get("s1")).toEqual({ snap: null, derived: null, lines: [], partial: null, generation: 0 });
  });

  it("ignores documents that belong to no session", () => {
    const { core, store, changes } = setup();
    core.bus.publish({ type: "banner", text: "hello" });
    core.bus.publish(null);
    expect(changes).toEqual([]);
    expect(store.get("s1").lines).toEqual([]);
  });
});
