import { describe, expect, it } from "vitest";
import type { SessionState } from "../../core/events";
import { SessionStore } from "../session";
import { FakeCore, readAtOnce } from "../testing";
import { WindowSession } from "./windowSession";

function setup(state?: SessionState) {
  const core = new FakeCore();
  const store = new SessionStore(core.bus, core, readAtOnce);
  const win = new WindowSession(core, store, "s1", "direct");
  win.create();
  if (state) core.setState("s1", { state });
  core.intents.length = 0;
  return { core, store, win };
}

describe("window session", () => {
  it("creates its session for the target and takes the core's snapshot", () => {
    const core = new FakeCore();
    const store = new SessionStore(core.bus, core, readAtOnce);
    const win = new WindowSession(core, store, "s1", "development");
    win.create();
    expect(core.intents).toEqual([
      { op: "session.create", session: "s1", target: "development" },
      { op: "session.snapshot", session: "s1" },
    ]);
    expect(store.get("s1").snap?.state).toBe("idle");
    expect(win.state).toBe("idle");
    // The command box's history belongs to the window's session.
    expect(win.history).toBe("s1");
  });

  it("replaces its session when the target changes while offline", () => {
    const { core, store, win } = setup("closed");
    core.emit({ type: "lines", session: "s1", first: 0, dropped: 0, lines: [{ text: "old", runs: [] }] });
    expect(store.get("s1").lines).toHaveLength(1);
    core.intents.length = 0;
    expect(win.setTarget("development")).toBe(true);
    expect(core.intents).toEqual([
      { op: "session.remove", session: "s1" },
      { op: "session.create", session: "s1", target: "development" },
      { op: "session.snapshot", session: "s1" },
    ]);
    expect(win.target).toBe("development");
    expect(store.get("s1").lines).toEqual([]);
    expect(win.state).toBe("idle");
  });

  it.each(["connecting", "connected"] as const)("keeps its target while %s", (state) => {
    const { core, win } = setup(state);
    expect(win.setTarget("development")).toBe(false);
    expect(win.target).toBe("direct");
    expect(core.intents).toEqual([]);
  });

  it("passes connect and disconnect through as intents", () => {
    const { core, win } = setup();
    win.connect();
    win.disconnect();
    expect(core.ops()).toEqual(["session.connect s1", "session.disconnect s1"]);
  });

  it.each([
    ["connected", false, [{ op: "session.sendLines", session: "s1", lines: ["help combat"] }]],
    ["connected", true, []],
    ["connecting", false, []],
    ["closed", false, []],
  ] as const)(
    "a help link while %s (password prompt %s) asks the game for the topic only when it can",
    (state, passwordPrompt, intents) => {
      const { core, win } = setup();
      core.setState("s1", { state, passwordPrompt });
      core.intents.length = 0;
      expect(win.help("combat")).toBe(intents.length > 0);
      expect(core.intents).toEqual(intents);
    },
  );

  it("reads scrollback ranges through session.lines", () => {
    const { core, win } = setup();
    expect(win.fetchLines(100, 1500)?.lines).toEqual([]);
    expect(core.intents).toEqual([{ op: "session.lines", session: "s1", from: 100, count: 1500 }]);
  });
});
