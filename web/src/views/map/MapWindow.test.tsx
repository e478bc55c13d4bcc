// The map window on the real core, with a small world export served by a fake engine:
// loading and failure texts, the zone view, picking a room and walking there, the zone
// library lighting a creature's rooms, and the walk's end as a banner.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CharacterWindowInfo } from "../../core/events";
import { SessionStore } from "../session";
import { readAtOnce } from "../testing/fakeCore";
import { createRealCore, type RealCore } from "../testing/realCore";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { inlineLayout, type LayoutCache, LayoutRunner, type LayoutResult } from "../../platform/map";
import { ashfordWorld, exportServer, type ExportServer } from "./mapTesting";
import { MapWindow } from "./MapWindow";

// Town (zone 30): square 3001 with the lane 3002 north of it and the shrine 3003 south; the
// road (zone 31) leads north out of the lane.
const world = ashfordWorld;
const files: Record<string, unknown> = {
  "meta.json": { built: 7 },
  "world.json": world,
  "items.json": [
    {
      vnum: 3090,
      name: "a brass bell",
      keywords: ["bell"],
      type: "TREASURE",
      wear: ["TAKE"],
      level: 1,
      zone: 30,
      sources: [{ how: "carried", vnum: 3050 }],
    },
  ],
  "mobs.json": [{ vnum: 3050, name: "the town crier", keywords: ["crier"], level: 4, rooms: [3003] }],
  "zones.json": [
    { vnum: 30, name: "Ashford", low: 3000, high: 3099 },
    { vnum: 31, name: "Moor Road", low: 3100, high: 3199 },
  ],
  "shops.json": [],
  "places.json": [{ room: 3003, kind: "healer", label: "The shrine's healer" }],
};

let root: HTMLElement;
let rc: RealCore;
let server: ExportServer;
let store: SessionStore;

beforeEach(async () => {
  root = document.createElement("div");
  document.body.appendChild(root);
  rc = await createRealCore();
  server = exportServer(rc, { ...files });
  store = new SessionStore(rc.bus, rc.core, readAtOnce);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const $ = (id: string) => root.querySelector<HTMLElement>(`[data-testid=${id}]`);
const $$ = (id: string) => [...root.querySelectorAll<HTMLElement>(`[data-testid=${id}]`)];
const room = (vnum: number) => root.querySelector<SVGGElement>(`[data-testid=map-room][data-room="${vnum}"]`);
const click = (el: Element | null) => act(() => void el!.dispatchEvent(new MouseEvent("click", { bubbles: true })));

const memoryCache = () => {
  const saved = new Map<string, LayoutResult>();
  const cache: LayoutCache = { get: async (key) => saved.get(key) ?? null, put: async (key, layout) => void saved.set(key, layout) };
  return { saved, cache };
};

function mount(windows: CharacterWindowInfo[] = [], focus: string | null = null, onClose = () => {}, cache = memoryCache().cache) {
  // No worker here: the layout runs on the page with the real module.
  const wasmBinary = readFileSync(join(import.meta.dirname, "../../core/generated/kestrel-core.wasm"));
  const runner = new LayoutRunner(null, inlineLayout({ wasmBinary }));
  act(() => {
    render(
      <MapWindow
        core={rc.core}
        bus={rc.bus}
        store={store}
        windows={windows}
        focus={focus}
        onClose={onClose}
        runner={runner}
        cache={cache}
      />,
      root,
    );
  });
}

async function until(check: () => boolean) {
  for (let i = 0; i < 200 && !check(); i++) await rc.settle();
}

/** A logged-in character in a room of the world. */
let game: ReturnType<RealCore["latestEngine"]>;
function character(roomNum: number): CharacterWindowInfo[] {
  rc.intent({ op: "main.add" });
  const engine = (game = rc.latestEngine());
  server.ignore(engine.socket);
  engine
    .open()
    .event("Char.Status", { name: "Brannoc", class: "Warrior", level: 10 })
    .event("Room.Info", { num: roomNum, name: "Somewhere" });
  const doc = rc.intent({ op: "main.state" }) as { windows: CharacterWindowInfo[] };
  return doc.windows;
}

describe("map window", () => {
  it("says it is loading, then lists the zones by name and draws the chosen zone", async () => {
    mount();
    expect($("map-status")?.textContent).toBe("Loading the map from the game…");
    await server.pump();
    expect($("map-status")).toBeNull();
    expect([...root.querySelectorAll("[data-testid=map-zone-list] option")].map((o) => o.textContent)).toEqual(["Ashford", "Moor Road"]);
    // Without a character the first zone of the world is shown.
    expect($$("map-room").map((r) => r.dataset.room)).toEqual(["3101"]);
    const list = $("map-zone-list") as HTMLSelectElement;
    act(() => {
      list.value = "1";
      list.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(
      $$("map-room")
        .map((r) => Number(r.dataset.room))
        .sort(),
    ).toEqual([3001, 3002, 3003]);
    // Rooms take the keyboard: the lower-case attribute is the one SVG elements read.
    expect(room(3003)?.getAttribute("tabindex")).toBe("0");
    click(room(3003));
    expect($("room-name")?.textContent).toBe("Shrine");
    expect($("room-message")?.textContent).toBe("Log a character in to walk here.");
  });

  it("shows why the map could not be loaded", async () => {
    server.failing["meta.json"] = "The game has no such file";
    mount();
    await server.pump();
    expect($("map-status")?.textContent).toBe("The map could not be loaded: The game has no such file.");
  });

  it("follows the character's zone, offers the route to a picked room and walks it", async () => {
    const windows = character(3002);
    let closed = 0;
    mount(windows, windows[0].id, () => closed++);
    await server.pump();
    expect(room(3002)?.getAttribute("class")).toContain("here");
    click(room(3003));
    expect($("route-summary")?.textContent).toBe("2 steps: 2s");
    click($("walk-there"));
    expect(closed).toBe(1);
    expect(game.inputs().at(-1)).toBe("south");
  });

  it("lights up a creature's rooms from the zone library", async () => {
    const windows = character(3001);
    mount(windows, windows[0].id);
    await server.pump();
    click($("library-tab-mobs"));
    await server.pump();
    const crier = $$("library-mob").find((b) => b.textContent?.includes("the town crier"));
    expect(crier).toBeTruthy();
    click(crier!);
    expect(room(3003)?.getAttribute("class")).toContain("highlighted");
    expect(room(3001)?.getAttribute("class")).not.toContain("highlighted");
  });

  it("lays the world out, draws the world view and keeps the layout under the load's key", async () => {
    const { saved, cache } = memoryCache();
    mount([], null, () => {}, cache);
    await server.pump();
    click($("map-mode-world"));
    await until(() => $("world-canvas") !== null);
    expect($("world-canvas")).not.toBeNull();
    const key = rc.eventsOf("mapData").at(-1)?.layoutKey as string;
    expect(key).toMatch(/^world-layout:6:[0-9a-f]{64}$/);
    expect(Object.keys(saved.get(key)?.zones ?? {}).sort()).toEqual(["30", "31"]);
  });

  it.each([
    [10, false],
    [31, true],
  ])("offers builder travel to a picked room only to a level 31+ character (level %i)", async (level, offered) => {
    const windows = character(3002);
    game.event("Char.Status", { name: "Brannoc", class: "Warrior", level });
    mount(windows, windows[0].id);
    await server.pump();
    click(room(3003));
    expect($("room-travel") !== null).toBe(offered);
    if (!offered) return;
    expect($("room-travel")?.textContent).toBe("Travel here");
    click($("room-travel"));
    const sent = game.received().filter((m) => m.type === "request" && m.method === "Builder.Travel");
    expect(sent.map((m) => m.params)).toEqual([{ kind: "room", vnum: 3003 }]);
  });

  it.each([
    [false, false],
    [true, true],
  ])("offers Show hidden codex items only to a builder (builder %s)", async (builder, offered) => {
    const windows = character(3002);
    game.event("Char.Status", { name: "Brannoc", class: "Warrior", level: 10, builder });
    mount(windows, windows[0].id);
    await server.pump();
    click($("map-tools"));
    expect($("map-show-hidden") !== null).toBe(offered);
    if (!offered) return;
    const loads = rc.eventsOf("mapData").filter((e) => e.status === "loading").length;
    click($("map-show-hidden"));
    expect(rc.storage.get("map.show-hidden-codex.v1")).toBe("true");
    // The map is asked for again, now with the builder's choice.
    expect(rc.eventsOf("mapData").filter((e) => e.status === "loading").length).toBe(loads + 1);
  });
});

describe("mini map and walk results in the main window", () => {
  it("shows the character's surroundings, stores its zoom, and reports a failed walk as a banner", async () => {
    const { mountRealApp } = await import("../testing/realApp");
    const app = mountRealApp(root, rc);
    const windows = character(3002);
    await server.pump();
    // The dock's map panel shows the character's zone in the 9 × 9 cells around it.
    if (!app.$("mini-map")) click(app.$("dock-toggle-map"));
    await server.pump();
    const mini = app.$("mini-map")!;
    expect([...mini.querySelectorAll<SVGGElement>("[data-testid=map-room]")].map((r) => Number(r.dataset.room)).sort()).toEqual([
      3001, 3002, 3003,
    ]);
    const svg = mini.querySelector("svg")!;
    expect(svg.getAttribute("width")).toBe("234");
    click(mini.querySelector('[aria-label="Larger map"]'));
    expect(rc.intent({ op: "settings.read", document: "mapZoom" })).toBe(1.25);
    expect(mini.querySelector("svg")!.getAttribute("width")).toBe("292.5");

    // A walk whose first step goes nowhere ends with the game's room unchanged: the timer stops it.
    rc.intent({ op: "map.walk", window: windows[0].id, to: 3003 });
    rc.advance(6500);
    expect(app.banners().some((b) => b.startsWith("Brannoc: the walk stopped: "))).toBe(true);
  });
});
