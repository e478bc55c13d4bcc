// Walks and route aliases asked for in a popped-out map, carried out by the main window
// on the real core: the checks that the character is still where the pop-out saw it, the
// world loaded on demand, and the messages' own checks.

import { describe, expect, it } from "vitest";
import { MainWindowStore } from "../main-window/mainWindowStore";
import { ashfordFiles as files, exportServer } from "../map/mapTesting";
import { SessionStore } from "../session";
import { SettingsStore } from "../settings";
import { createRealCore } from "../testing/realCore";
import { type MessagePort, readPopoutMessage } from "./protocol";
import { WindowHub } from "./windowHub";

type Listener = (event: { data: unknown }) => void;

async function setup() {
  const rc = await createRealCore();
  const server = exportServer(rc, { ...files });
  const store = new SessionStore(rc.bus, rc.core, (read) => read());
  const main = new MainWindowStore(rc.bus);
  const settings = new SettingsStore(rc.core, rc.bus);
  const listeners = new Set<Listener>();
  const received: unknown[] = [];
  const port: MessagePort = {
    postMessage: (m) => void received.push(structuredClone(m)),
    addEventListener: (_, l) => void listeners.add(l),
    removeEventListener: (_, l) => void listeners.delete(l),
    close: () => listeners.clear(),
  };
  const banners: string[] = [];
  new WindowHub(
    port,
    rc.core,
    store,
    main,
    { closed: () => {}, hideChat: () => {}, another: () => {}, quit: () => {}, banner: (t) => banners.push(t) },
    { bus: rc.bus, settings },
  );
  const fromPopout = (m: unknown) => {
    for (const l of [...listeners]) l({ data: structuredClone(m) });
  };
  rc.intent({ op: "main.add" });
  const engine = rc.latestEngine();
  server.ignore(engine.socket);
  engine.open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 10 }).event("Room.Info", { num: 3001, name: "Square" });
  fromPopout({ t: "hello", key: "map" });
  return { rc, server, engine, banners, received, fromPopout };
}

const CANCELLED = "Map walk cancelled: the character moved or disconnected. Choose the destination again.";
const moves = (engine: { received(): { type: string; [f: string]: unknown }[] }) =>
  engine
    .received()
    .filter((m) => m.type === "command" || m.type === "input" || typeof m.text === "string")
    .map((m) => String(m.text ?? m.line ?? m.command ?? ""));

describe("map walks relayed from a pop-out", () => {
  it("loads the world, finds the route again and walks it", async () => {
    const { server, engine, banners, fromPopout } = await setup();
    const before = moves(engine).length;
    fromPopout({ t: "map-walk", id: "s1", from: 3001, to: 3101 });
    await server.pump();
    expect(banners).toEqual([]);
    expect(moves(engine).slice(before)[0]).toBe("north");
  });

  it.each([
    ["the character stands elsewhere", { from: 3002 }],
    ["the window is unknown", { id: "s9" }],
  ])("cancels with the plain message when %s", async (_, fields) => {
    const { server, engine, banners, fromPopout } = await setup();
    const before = moves(engine).length;
    fromPopout({ t: "map-walk", id: "s1", from: 3001, to: 3003, ...fields });
    await server.pump();
    expect(banners).toEqual([CANCELLED]);
    expect(moves(engine).slice(before)).toEqual([]);
  });

  it("cancels when the character moved while the world loaded", async () => {
    const { server, engine, banners, fromPopout } = await setup();
    fromPopout({ t: "map-walk", id: "s1", from: 3001, to: 3003 });
    engine.event("Room.Info", { num: 3002, name: "Lane" });
    await server.pump();
    expect(banners).toEqual([CANCELLED]);
  });

  it("says why the walk could not start when the world does not load", async () => {
    const { server, banners, fromPopout } = await setup();
    server.failing["world.json"] = "No such export.";
    fromPopout({ t: "map-walk", id: "s1", from: 3001, to: 3003 });
    await server.pump();
    expect(banners).toHaveLength(1);
    expect(banners[0]).toMatch(/^Could not start the map walk: .*No such export\./);
  });
});

describe("route aliases relayed from a pop-out", () => {
  it("answers an unknown character with the window's absence", async () => {
    const { received, fromPopout } = await setup();
    fromPopout({ t: "save-route-alias", requestId: "r1", id: "s9", name: "shrine", commands: ["n", "n"] });
    expect(received.at(-1)).toEqual({ t: "route-alias-response", requestId: "r1", error: "The character window is unavailable." });
  });
});

describe("shared map changes", () => {
  it("forwards the game's map change to pop-outs with the window it came through", async () => {
    const { engine, received } = await setup();
    engine.event("WorldMap.Changed", { revision: 4 });
    expect(received.filter((m) => (m as { t: string }).t === "map-changed")).toEqual([
      { t: "map-changed", id: "s1", data: { revision: 4 } },
    ]);
  });
});

describe("relay message checks", () => {
  it.each([
    [{ t: "map-walk", id: "s1", from: 3001, to: 3003 }, true],
    [{ t: "map-walk", id: "s1", from: "3001", to: 3003 }, false],
    [{ t: "map-walk", id: "../x", from: 3001, to: 3003 }, false],
    [{ t: "map-walk", id: "s1", from: 3001 }, false],
    [{ t: "save-route-alias", requestId: "r", id: "s1", name: "a", commands: ["n"] }, true],
    [{ t: "save-route-alias", requestId: "r", id: "s1", name: "a", commands: "n" }, false],
    [{ t: "save-route-alias", id: "s1", name: "a", commands: ["n"] }, false],
  ])("%j is accepted: %s", (message, ok) => {
    expect(readPopoutMessage(message) !== null).toBe(ok);
  });
});
