import { describe, expect, it } from "vitest";
import type { WindowsDocument } from "../../core/events";
import { FakeCore } from "../testing";
import { EMPTY_WINDOWS, MainWindowStore, type MainMessage } from "./mainWindowStore";

const doc = (ids: string[]): WindowsDocument => ({
  ...EMPTY_WINDOWS,
  windows: ids.map((id, i) => ({
    id,
    place: i + 1,
    target: "direct",
    game: "ws://live.test/api/v1/session",
    gameLabel: "Live Game",
    displayName: `Character ${i + 1}`,
    loginName: null,
    master: i === 0,
    focused: i === 0,
    state: "connecting",
  })),
  order: ids,
  master: ids[0] ?? null,
  focus: ids[0] ?? null,
});

describe("main window store", () => {
  it("starts from main.state and follows the windows events", () => {
    const core = new FakeCore();
    core.answers["main.state"] = () => doc(["s1"]);
    const store = new MainWindowStore(core.bus);
    expect(store.windows.windows).toEqual([]);
    store.load(core);
    expect(store.windows.windows.map((w) => w.id)).toEqual(["s1"]);

    let changes = 0;
    store.subscribe(() => changes++);
    core.bus.publish(doc(["s1", "s2"]));
    expect(changes).toBe(1);
    expect(store.windows.order).toEqual(["s1", "s2"]);
    // Other events leave the document alone.
    core.bus.publish({ type: "snap", session: "s1", data: {} });
    expect(changes).toBe(1);
  });

  it("passes on banners, save offers, save outcomes and chooser marks", () => {
    const core = new FakeCore();
    const store = new MainWindowStore(core.bus);
    const seen: MainMessage[] = [];
    const stop = store.onMessage((m) => seen.push(m));
    const messages: MainMessage[] = [
      { type: "banner", text: "Name saved." },
      { type: "saveOffer", window: "s1", name: "Brannoc", target: "direct", passwordKnown: false },
      { type: "saveDone", window: "s1", ok: true },
      { type: "chooserMarks", stored: { Brannoc: true } },
    ];
    messages.forEach((m) => core.bus.publish(m));
    expect(seen).toEqual(messages);
    stop();
    core.bus.publish({ type: "banner", text: "again" });
    expect(seen).toHaveLength(4);
  });

  it("ignores a main.state answer that is no windows document", () => {
    const core = new FakeCore();
    const store = new MainWindowStore(core.bus);
    store.load(core);
    expect(store.windows).toBe(EMPTY_WINDOWS);
  });
});
