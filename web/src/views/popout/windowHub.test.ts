// The hub and the mirrors on the real core: what a pop-out learns when it greets, how new
// text reaches it, what its messages make the main window do, and the mirrors' own rules.

import { describe, expect, it } from "vitest";
import type { LineRecord } from "../../core/events";
import { MainWindowStore } from "../main-window/mainWindowStore";
import { SessionStore } from "../session";
import { SettingsStore } from "../settings";
import { createRealCore, DEV_ENDPOINT, type RealCore } from "../testing/realCore";
import { MirrorSession, MirrorSessions } from "./mirrorSessions";
import { chatExtension, metersExtension, PanelFeeds } from "./panelFeeds";
import { type MainMessage, type MessagePort, MIRROR_KEEP_LINES, MIRROR_MAX_LINES } from "./protocol";
import { WindowHub } from "./windowHub";

type Listener = (event: { data: unknown }) => void;

/** Two ends of a channel; messages are cloned and delivered at once. */
function channelPair(): [MessagePort & { sent: unknown[] }, MessagePort & { sent: unknown[] }] {
  const make = () => {
    const listeners = new Set<Listener>();
    return { listeners, sent: [] as unknown[], other: null as null | { listeners: Set<Listener> } };
  };
  const a = make();
  const b = make();
  const port = (self: ReturnType<typeof make>, other: ReturnType<typeof make>) => ({
    sent: self.sent,
    postMessage(message: unknown) {
      self.sent.push(message);
      const data = structuredClone(message);
      for (const l of [...other.listeners]) l({ data });
    },
    addEventListener: (_: "message", l: Listener) => void self.listeners.add(l),
    removeEventListener: (_: "message", l: Listener) => void self.listeners.delete(l),
    close: () => self.listeners.clear(),
  });
  return [port(a, b), port(b, a)];
}

const now = (read: () => void) => read();

interface Setup {
  rc: RealCore;
  hub: WindowHub;
  mirrors: MirrorSessions;
  mainPort: ReturnType<typeof channelPair>[0];
  popPort: ReturnType<typeof channelPair>[1];
  actions: { closed: string[]; banners: string[]; another: string[] };
}

async function setup(): Promise<Setup> {
  const rc = await createRealCore();
  const store = new SessionStore(rc.bus, rc.core, now);
  const main = new MainWindowStore(rc.bus);
  const settings = new SettingsStore(rc.core, rc.bus);
  const [mainPort, popPort] = channelPair();
  const actions = { closed: [] as string[], banners: [] as string[], another: [] as string[] };
  const hub = new WindowHub(
    mainPort,
    rc.core,
    store,
    main,
    {
      closed: (key) => actions.closed.push(key),
      hideChat: () => {},
      another: (id) => actions.another.push(id),
      quit: () => {},
      banner: (text) => actions.banners.push(text),
    },
    { bus: rc.bus, settings },
  );
  const mirrors = new MirrorSessions((m) => popPort.postMessage(m), now);
  popPort.addEventListener("message", (e) => mirrors.receive(e.data));
  return { rc, hub, mirrors, mainPort, popPort, actions };
}

const texts = (mirrors: MirrorSessions, id: string) => mirrors.store.get(id).lines.map((l) => l.line.text);
const kinds = (sent: unknown[]) => sent.map((m) => (m as MainMessage).t);

describe("greeting and text", () => {
  it("is silent until a pop-out greets, then sends the state, the session's picture and each new line once", async () => {
    const { rc, mirrors, mainPort, popPort } = await setup();
    rc.intent({ op: "main.add" });
    const engine = rc.latestEngine().open();
    engine.text("first line\nsecond line\n");
    expect(mainPort.sent).toEqual([]);

    popPort.postMessage({ t: "hello", key: "pane:s1" });
    expect(kinds(mainPort.sent).slice(0, 2)).toEqual(["state", "snap"]);
    expect(mirrors.state?.sessionIds).toEqual(["s1"]);
    expect(texts(mirrors, "s1")).toEqual(["first line", "second line"]);
    expect(mirrors.store.get("s1").snap?.state).toBe("connected");

    mainPort.sent.length = 0;
    engine.text("third line\nhalf");
    expect(kinds(mainPort.sent).filter((t) => t === "lines")).toHaveLength(1);
    expect(texts(mirrors, "s1")).toEqual(["first line", "second line", "third line"]);
    expect(mirrors.store.get("s1").partial?.text).toBe("half");
    // The mirror numbers its lines as the main window does, so scrolling back asks for the same lines.
    expect(mirrors.store.get("s1").lines.map((l) => l.n)).toEqual([0, 1, 2]);

    engine.event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
    expect(mirrors.store.get("s1").snap?.status).toMatchObject({ name: "Brannoc" });
    expect(mirrors.state?.windows[0]?.displayName).toBe("Brannoc");
  });

  it("stops pushing once the last pop-out that greeted is closed, and gives its view back", async () => {
    const { rc, mainPort, popPort, actions } = await setup();
    rc.intent({ op: "main.add" });
    const engine = rc.latestEngine().open();
    popPort.postMessage({ t: "hello", key: "pane:s1" });
    popPort.postMessage({ t: "closed", key: "pane:s1" });
    expect(actions.closed).toEqual(["pane:s1"]);
    mainPort.sent.length = 0;
    engine.text("nobody listens\n");
    expect(mainPort.sent).toEqual([]);
  });

  it("starts a replaced window's mirror afresh, and forgets a closed window's", async () => {
    const { rc, mirrors, popPort } = await setup();
    rc.intent({ op: "main.add" });
    rc.latestEngine().open().text("old character\n");
    popPort.postMessage({ t: "hello" });
    const before = mirrors.store.get("s1").generation;

    rc.intent({ op: "main.add", replace: "s1" });
    rc.latestEngine().open().text("new character\n");
    expect(mirrors.store.get("s1").generation).not.toBe(before);
    expect(texts(mirrors, "s1")).toEqual(["new character"]);

    rc.intent({ op: "main.close", window: "s1" });
    expect(mirrors.state?.sessionIds).toEqual([]);
    expect(mirrors.mirror("s1")).toBeUndefined();
    expect(mirrors.store.get("s1").snap).toBeNull();
  });
});

describe("what pop-outs ask", () => {
  it("sends a typed command through the command box's rules, with the session's history", async () => {
    const { rc, mirrors, popPort } = await setup();
    rc.intent({ op: "main.add" });
    const engine = rc.latestEngine().open();
    popPort.postMessage({ t: "hello", key: "pane:s1" });

    const sink = mirrors.intentSink(rc.core);
    sink.intent({ op: "entry.submit", history: "s1", sessions: ["s1"], text: "n;open door", keepInput: false });
    expect(engine.inputs()).toEqual(["n", "open door"]);
    expect(rc.intent({ op: "history.recent", history: "s1" })).toEqual({ entries: ["n;open door"] });
    // The echo comes back to the pop-out like any other line.
    expect(texts(mirrors, "s1")).toContain("n;open door");
  });

  it("reconnects a closed window on an empty typed line", async () => {
    const { rc, popPort } = await setup();
    rc.intent({ op: "main.add" });
    rc.latestEngine().open().close(1006, "", false);
    const sockets = rc.sockets().length;
    popPort.postMessage({ t: "hello" });
    popPort.postMessage({ t: "send", id: "s1", line: "", typed: true });
    expect(rc.sockets().length).toBe(sockets + 1);
  });

  it.each([
    ["an unknown kind", { t: "dance", id: "s1" }],
    ["a send without a line", { t: "send", id: "s1" }],
    ["a send with a numeric id", { t: "send", id: 1, line: "look" }],
    ["a send to a window that does not exist", { t: "send", id: "s9", line: "look" }],
    ["send-lines with a number among the lines", { t: "send-lines", id: "s1", lines: ["look", 2] }],
    ["no object at all", "look"],
  ])("ignores %s", async (_, message) => {
    const { rc, popPort } = await setup();
    rc.intent({ op: "main.add" });
    const engine = rc.latestEngine().open();
    popPort.postMessage({ t: "hello" });
    popPort.postMessage(message);
    expect(engine.inputs()).toEqual([]);
  });

  it("refuses map edits for a session that is not on the live game's interface", async () => {
    const { rc, mainPort, popPort } = await setup();
    rc.intent({ op: "settings.write", document: "target", value: "development" });
    rc.intent({ op: "main.add" });
    rc.latestEngine(DEV_ENDPOINT).open();
    popPort.postMessage({ t: "hello" });
    popPort.postMessage({ t: "world-map-request", id: "s1", requestId: "q1", method: "Builder.WorldMap.Set", params: {} });
    expect(mainPort.sent.at(-1)).toEqual({
      t: "world-map-response",
      id: "s1",
      requestId: "q1",
      error: "This connection cannot edit the shared map.",
    });
  });

  it("carries out window actions: master, close, another character", async () => {
    const { rc, popPort, actions } = await setup();
    rc.intent({ op: "main.add" });
    rc.intent({ op: "main.add" });
    popPort.postMessage({ t: "hello" });
    popPort.postMessage({ t: "master", id: "s2" });
    expect((rc.intent({ op: "main.state" }) as { master: string }).master).toBe("s2");
    popPort.postMessage({ t: "another", id: "s1" });
    expect(actions.another).toEqual(["s1"]);
    popPort.postMessage({ t: "close-character", id: "s1" });
    expect((rc.intent({ op: "main.state" }) as { windows: unknown[] }).windows).toHaveLength(1);
  });

  it("says bye when the main page goes: the mirrors fail what they wait for", async () => {
    const { rc, hub, mirrors, popPort } = await setup();
    rc.intent({ op: "main.add" });
    popPort.postMessage({ t: "hello" });
    const waiting = mirrors.mirror("s1")!.requestWorldMap("Builder.WorldMap.Get", {});
    hub.close();
    await expect(waiting).rejects.toBe("The character connection is no longer available.");
    expect(mirrors.closed).toBe(true);
  });
});

describe("a mirror's lines", () => {
  const lines = (from: number, count: number): LineRecord[] =>
    Array.from({ length: count }, (_, i) => ({ text: `line ${from + i}`, runs: [] }));

  it.each([
    [
      "continuing lines are appended",
      [
        [0, 3],
        [3, 2],
      ],
      0,
      5,
    ],
    [
      "an overlap is not taken twice",
      [
        [0, 3],
        [1, 4],
      ],
      0,
      5,
    ],
    [
      "after lost lines the held ones start afresh",
      [
        [0, 3],
        [10, 2],
      ],
      10,
      2,
    ],
  ] as const)("%s", (_, batches, first, count) => {
    const mirror = new MirrorSession("s1", () => {});
    for (const [from, n] of batches) mirror.apply({ t: "lines", id: "s1", first: from, lines: lines(from, n) });
    expect(mirror.first).toBe(first);
    expect(mirror.lines.map((l) => l.text)).toEqual(lines(first, count).map((l) => l.text));
  });

  it(`keeps the newest ${MIRROR_KEEP_LINES} once more than ${MIRROR_MAX_LINES} are held`, () => {
    const mirror = new MirrorSession("s1", () => {});
    mirror.apply({ t: "lines", id: "s1", first: 0, lines: lines(0, MIRROR_MAX_LINES) });
    expect(mirror.lines).toHaveLength(MIRROR_MAX_LINES);
    mirror.apply({ t: "lines", id: "s1", first: MIRROR_MAX_LINES, lines: lines(MIRROR_MAX_LINES, 1) });
    expect(mirror.lines).toHaveLength(MIRROR_KEEP_LINES);
    expect(mirror.end).toBe(MIRROR_MAX_LINES + 1);
    expect(mirror.lines[0]!.text).toBe(`line ${MIRROR_MAX_LINES + 1 - MIRROR_KEEP_LINES}`);
    expect(mirror.page(0, 2, false)).toMatchObject({ first: mirror.first, dropped: mirror.first });
  });
});

describe("the chat and the meters across the channel", () => {
  it("gives a pop-out the chat log, each new entry once, and sends its chat line through the main window", async () => {
    const { rc, hub, mirrors, popPort } = await setup();
    hub.extend(chatExtension(rc.core, rc.bus));
    hub.extend(metersExtension(rc.core, rc.bus));
    const feeds = new PanelFeeds(mirrors, (m) => popPort.postMessage(m));
    popPort.addEventListener("message", (e) => {
      const m = mirrors.receive(e.data);
      if (m) feeds.apply(m);
    });
    rc.intent({ op: "main.add" });
    const engine = rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 10 });
    const said = (text: string) =>
      engine.event("Comm.Channel", { channel: "gossip", line: `Oswin gossips '${text}'`, text, talker: "Oswin", self: false });
    said("before the pop-out");

    popPort.postMessage({ t: "hello", key: "chat" });
    let closed = 0;
    const chat = feeds.chatPort(() => closed++);
    expect(chat.entries().map((e) => e.line.text)).toEqual(["before the pop-out"]);
    said("after it");
    expect(chat.entries().map((e) => e.line.text)).toEqual(["before the pop-out", "after it"]);
    expect(chat.windows()).toEqual([{ id: "s1", label: "Brannoc" }]);
    expect(chat.defaultSpeaker()).toBe("s1");

    chat.send("s1", "room", "hello moor");
    expect(engine.inputs().at(-1)).toBe("say hello moor");
    expect(feeds.metersPort().rows("damage", "session")).toMatchObject({ kind: "damage", segment: "session" });

    chat.hide();
    expect(closed).toBe(1);
  });
});
