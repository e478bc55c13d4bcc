// The Library window on the real core with a small export served by a fake engine: the
// searches with their filters and orders, details with links and the back stack, and
// "Show on map" opening the map window on the room with its walking route.

import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CharacterWindowInfo } from "../../core/events";
import { inlineLayout, type LayoutResult, LayoutRunner } from "../../platform/map";
import { exportServer, type ExportServer } from "../map/mapTesting";
import { MapWindow } from "../map";
import { SessionStore } from "../session";
import { readAtOnce } from "../testing/fakeCore";
import { createRealCore, type RealCore } from "../testing/realCore";
import { LibraryWindow } from "./LibraryWindow";

// Ashford (zone 30): square 3001, lane 3002 north of it, shrine 3003 south.
const world = {
  sectors: ["inside", "city"],
  zones: [{ vnum: 30, name: "Ashford", floors: [0] }],
  rooms: [
    [
      3001,
      "Ashford Square",
      0,
      1,
      0,
      0,
      1,
      0,
      [
        [0, 3002],
        [2, 3003],
      ],
      0,
      false,
    ],
    [3002, "Lane", 0, 1, 0, 0, 0, 0, [[2, 3001]], 0, false],
    [3003, "Shrine", 0, 1, 0, 0, 2, 0, [[0, 3001]], 0, false],
  ],
};
const item = (vnum: number, name: string, extra: Record<string, unknown>) => ({
  vnum,
  name,
  keywords: name.split(" ").slice(1),
  type: "WORN",
  wear: ["TAKE", "FINGER"],
  level: 1,
  ...extra,
});
const files: Record<string, unknown> = {
  "meta.json": { built: 7 },
  "world.json": world,
  "items.json": [
    item(3090, "a brass ring", { level: 5, applies: [{ stat: "HITROLL", by: 1 }], sources: [{ how: "carried", vnum: 3050 }] }),
    item(3091, "a copper ring", { level: 9, applies: [{ stat: "HITROLL", by: 1 }], sources: [{ how: "room", vnum: 3002 }] }),
    item(3092, "a silver ring", { level: 2, applies: [{ stat: "HITROLL", by: 3 }], flags: ["NOMAGE"] }),
    item(3093, "an amber ring", { level: 9, applies: [{ stat: "DAMROLL", by: 4 }] }),
    item(3094, "a wooden club", { type: "WEAPON", wear: ["TAKE", "WIELD"], level: 3, values: [0, 2, 4, 0, 0] }),
  ],
  "mobs.json": [
    { vnum: 3050, name: "the town crier", keywords: ["crier"], level: 4, rooms: [3003] },
    { vnum: 3051, name: "a stray dog", keywords: ["dog"], level: 2, rooms: [3001, 3002] },
  ],
  "zones.json": [{ vnum: 30, name: "Ashford", low: 3000, high: 3099 }],
  "shops.json": [],
};

let root: HTMLElement;
let rc: RealCore;
let server: ExportServer;

beforeEach(async () => {
  root = document.createElement("div");
  document.body.appendChild(root);
  rc = await createRealCore();
  server = exportServer(rc, { ...files });
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const $ = (id: string) => root.querySelector<HTMLElement>(`[data-testid=${id}]`);
const $$ = (id: string) => [...root.querySelectorAll<HTMLElement>(`[data-testid=${id}]`)];
const click = (el: Element | null | undefined) => act(() => void el!.dispatchEvent(new MouseEvent("click", { bubbles: true })));
const choose = (id: string, value: string) =>
  act(() => {
    const el = $(id) as HTMLSelectElement | HTMLInputElement;
    el.value = value;
    el.dispatchEvent(new Event(el.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
  });
const names = (id: string) => $$(id).map((r) => r.querySelector(".row-name")?.textContent);
const byText = (id: string, text: string) => $$(id).find((b) => b.textContent?.includes(text));

/** The Library window beside the map window, wired as the main window wires them. */
function Both({ windows, store }: { windows: CharacterWindowInfo[]; store: SessionStore }) {
  const [showRoom, setShowRoom] = useState<{ room: number; seq: number } | undefined>(undefined);
  const wasmBinary = readFileSync(join(import.meta.dirname, "../../core/generated/kestrel-core.wasm"));
  const [runner] = useState(() => new LayoutRunner(null, inlineLayout({ wasmBinary })));
  const saved = new Map<string, LayoutResult>();
  return (
    <>
      <LibraryWindow
        core={rc.core}
        bus={rc.bus}
        onClose={() => {}}
        onShowRoom={(room) => setShowRoom({ room, seq: (showRoom?.seq ?? 0) + 1 })}
      />
      {showRoom && (
        <MapWindow
          core={rc.core}
          bus={rc.bus}
          store={store}
          windows={windows}
          focus={windows[0]?.id ?? null}
          onClose={() => {}}
          runner={runner}
          cache={{ get: async (k) => saved.get(k) ?? null, put: async (k, l) => void saved.set(k, l) }}
          showRoom={showRoom}
        />
      )}
    </>
  );
}

function mountLibrary() {
  act(() => render(<LibraryWindow core={rc.core} bus={rc.bus} onClose={() => {}} onShowRoom={() => {}} />, root));
}

describe("Library window", () => {
  it("searches items with the chosen filters in the Library's order", async () => {
    mountLibrary();
    await server.pump();
    expect($("library-window-status")?.textContent).toBe("Library loaded from the game. Refresh after world edits.");
    // Without a stat: level (highest first), then name.
    expect(names("library-window-item")).toEqual(["a copper ring", "an amber ring", "a brass ring", "a wooden club", "a silver ring"]);
    expect($("library-window-count")?.textContent).toBe("5 items");
    expect(byText("library-window-item", "a wooden club")?.textContent).toBe("a wooden club L3 2d4 (avg 5.0)");
    choose("library-filter-slot", "FINGER");
    choose("library-filter-stat", "HITROLL");
    // With a stat: its sum first, then level, then name.
    expect(names("library-window-item")).toEqual(["a silver ring", "a copper ring", "a brass ring"]);
    choose("library-filter-cls", "NOMAGE");
    choose("library-filter-maxLevel", "8");
    expect(names("library-window-item")).toEqual(["a brass ring"]);
    // The choices are the core's: the slots' and classes' names, the types found in the items.
    const options = (id: string) => [...root.querySelectorAll(`[data-testid=${id}] option`)].map((o) => o.textContent);
    expect(options("library-filter-cls")).toContain("Magic User");
    expect(options("library-filter-type")).toEqual(["Any", "Weapon", "Worn"]);

    click($("library-window-tab-creatures"));
    expect(names("library-window-mob")).toEqual(["a stray dog", "the town crier"]);
    choose("library-filter-minLevel", "3");
    expect(names("library-window-mob")).toEqual(["the town crier"]);
    expect(byText("library-window-mob", "crier")?.textContent).toBe("the town crier L4 1 known items");
  });

  it("follows a source to its creature and back to the item with its filters", async () => {
    mountLibrary();
    await server.pump();
    choose("library-window-search", "brass");
    click(byText("library-window-item", "a brass ring"));
    expect($("library-window-detail")?.querySelector("h4")?.textContent).toBe("a brass ring");
    const link = byText("library-window-link", "Carried by the town crier");
    expect(link).toBeTruthy();
    click(link);
    expect($("library-window-detail")?.querySelector("h4")?.textContent).toBe("the town crier");
    expect($("library-window-tab-creatures")?.getAttribute("aria-selected")).toBe("true");
    expect(byText("library-window-link", "a brass ring")).toBeTruthy();
    click($("library-window-back"));
    expect($("library-window-detail")?.querySelector("h4")?.textContent).toBe("a brass ring");
    expect(($("library-window-search") as HTMLInputElement).value).toBe("brass");
    expect(names("library-window-item")).toEqual(["a brass ring"]);
    expect($("library-window-back")).toBeNull();
  });

  it("shows a creature's room on the map, picked with its walking route", async () => {
    const store = new SessionStore(rc.bus, rc.core, readAtOnce);
    rc.intent({ op: "main.add" });
    const game = rc.latestEngine();
    server.ignore(game.socket);
    game.open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 10 }).event("Room.Info", { num: 3002, name: "Lane" });
    const windows = (rc.intent({ op: "main.state" }) as { windows: CharacterWindowInfo[] }).windows;
    act(() => render(<Both windows={windows} store={store} />, root));
    await server.pump();
    click($("library-window-tab-creatures"));
    click(byText("library-window-mob", "the town crier"));
    click($("library-show-on-map"));
    await server.pump();
    expect($("room-name")?.textContent).toBe("Shrine");
    expect($("route-summary")?.textContent).toBe("2 steps: 2s");
    const shrine = root.querySelector(`[data-testid=map-room][data-room="3003"]`);
    expect(shrine?.getAttribute("class")).toContain("highlighted");

    // An item lying in a room shows that room the same way.
    click($("library-window-tab-items"));
    click(byText("library-window-item", "a copper ring"));
    click(byText("library-source-on-map", "Show on map"));
    await server.pump();
    expect($("room-name")?.textContent).toBe("Lane");
  });
});
