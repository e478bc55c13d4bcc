// The shared-layout editor on the real core: an implementor reads the shared layout, drags a
// zone, hides another and saves; the engine side answers as the game does.

import { render } from "preact";
import { act } from "preact/test-utils";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { MapZoneSummary } from "../../core/events";
import { inlineLayout, type LayoutResult } from "../../platform/map";
import { createRealCore, type RealCore, type ScriptedEngine, type SentMessage } from "../testing/realCore";
import { LayoutEditor } from "./LayoutEditor";
import { exportServer, type ExportServer } from "./mapTesting";

const world = {
  sectors: ["inside", "city"],
  zones: [
    { vnum: 30, name: "Ashford", floors: [0] },
    { vnum: 31, name: "Moor Road", floors: [0] },
  ],
  rooms: [
    [3001, "Square", 0, 1, 0, 0, 0, 0, [[1, 3101]], 0, false],
    [3101, "Road", 1, 1, 1, 0, 0, 0, [[3, 3001]], 0, false],
  ],
};
const record = { revision: "rev-7", positions: [{ zone: 31, x: 12, y: 0 }], hidden: [], artwork: [], reviews: [] };

let root: HTMLElement;
let rc: RealCore;
let server: ExportServer;
let game: ScriptedEngine;
let window: string;
let layout: LayoutResult;
let saved: number;
const inline = inlineLayout({ wasmBinary: readFileSync(join(import.meta.dirname, "../../core/generated/kestrel-core.wasm")) });

beforeEach(async () => {
  root = document.createElement("div");
  document.body.appendChild(root);
  rc = await createRealCore();
  rc.intent({ op: "main.add" });
  game = rc.latestEngine();
  server = exportServer(rc, { "meta.json": { built: 3 }, "world.json": world });
  server.ignore(game.socket);
  game.open();
  game.event("Char.Status", { name: "Imm", level: 40 });
  window = (rc.intent({ op: "main.state" }) as { windows: { id: string }[] }).windows[0]!.id;
  rc.intent({ op: "map.load" });
  await server.pump();
  const reply = await inline({ text: JSON.stringify(world), showHidden: false });
  layout = (reply as { layout: LayoutResult }).layout;
  saved = 0;
  const zones = [
    { index: 0, vnum: 30, name: "Ashford" },
    { index: 1, vnum: 31, name: "Moor Road" },
  ] as MapZoneSummary[];
  act(() =>
    render(
      <LayoutEditor core={rc.core} bus={rc.bus} window={window} layout={layout} zones={zones} inline={inline} onSaved={() => saved++}>
        <p>published map</p>
      </LayoutEditor>,
      root,
    ),
  );
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const $ = (id: string) => root.querySelector<HTMLElement>(`[data-testid=${id}]`);
const zone = (n: number) => root.querySelector<SVGGElement>(`[data-testid=layout-zone][data-zone="${n}"]`);
const requests = (method: string) => game.received().filter((m) => m.type === "request" && m.method === method);
const pointer = (el: Element, type: string, x: number, y: number) =>
  act(() => void el.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 })));
const answer = (request: SentMessage, events: object[]) =>
  game.send({ type: "response", id: request.id, method: request.method, ok: true, data: { events } });

async function startEditing() {
  act(() => $("layout-edit")!.click());
  expect($("layout-edit")!.textContent).toBe("Loading…");
  answer(requests("Builder.WorldMap.Get").at(-1)!, [{ package: "Builder.WorldMap", data: record }]);
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
  });
}

describe("shared layout editor", () => {
  it("drags a zone past the threshold, hides another and saves for everyone", async () => {
    await startEditing();
    expect($("layout-surface")).not.toBeNull();
    expect(($("layout-save") as HTMLButtonElement).disabled).toBe(true);
    // A 3-pixel wobble is not a drag; 45 pixels right at zoom 1 is 2.25 map units.
    pointer(zone(31)!, "pointerdown", 100, 100);
    pointer($("layout-surface")!, "pointermove", 102, 102);
    expect(($("layout-save") as HTMLButtonElement).disabled).toBe(true);
    pointer($("layout-surface")!, "pointermove", 145, 100);
    pointer($("layout-surface")!, "pointerup", 145, 100);
    act(() => void zone(30)!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));
    const hide = [...$("layout-menu")!.querySelectorAll("button")].find((b) => b.textContent === "Hide from map")!;
    act(() => hide.click());
    expect(zone(30)).toBeNull();
    act(() => ($("layout-save") as HTMLButtonElement).click());
    expect($("layout-save")!.textContent).toBe("Saving…");
    const set = requests("Builder.WorldMap.Set")[0]!;
    const params = set.params as { revision: string; positions: Record<string, unknown>[] };
    expect(params.revision).toBe("rev-7");
    const byZone = new Map(params.positions.map((p) => [p.zone, p]));
    expect(byZone.get(31)).toMatchObject({ x: 14.25, y: 0, artwork: "" });
    expect(byZone.get(31)).not.toHaveProperty("hidden");
    expect(byZone.get(30)).toMatchObject({ hidden: true });
    answer(set, [
      { package: "Builder.Result", data: { ok: true, message: "Saved." } },
      { package: "Builder.WorldMap", data: { ...record, hidden: [30] } },
    ]);
    expect($("layout-note")!.textContent).toBe("Layout saved for everyone.");
    expect($("layout-surface")).toBeNull();
    expect(saved).toBe(1);
  });

  it("shows the engine's refusal and the missing-record text", async () => {
    act(() => $("layout-edit")!.click());
    answer(requests("Builder.WorldMap.Get")[0]!, [{ package: "Builder.Result", data: { ok: true, message: "" } }]);
    expect($("layout-error")!.textContent).toBe(
      "The game did not return the shared map layout. Update the game server before using this editor.",
    );
    await startEditing();
    pointer(zone(31)!, "pointerdown", 0, 0);
    pointer($("layout-surface")!, "pointermove", 40, 0);
    act(() => ($("layout-save") as HTMLButtonElement).click());
    answer(requests("Builder.WorldMap.Set")[0]!, [{ package: "Builder.Result", data: { ok: false, message: "Someone saved first." } }]);
    expect($("layout-error")!.textContent).toBe("Someone saved first.");
    expect($("layout-surface")).not.toBeNull();
  });

  it("drops the draft when the character loses implementor rights", async () => {
    await startEditing();
    game.event("Char.Status", { name: "Imm", level: 39 });
    expect($("layout-surface")).toBeNull();
    expect($("layout-error")!.textContent).toBe("Connect an implementor to arrange the world map.");
  });
});
