// The core module's layout function, called as the worker calls it, on a tiny world in Node.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import type { KestrelCoreModule } from "../../core/generated/kestrel-core.mjs";
import { provideNodeGlobals } from "../../core/emscriptenNode";
import { layoutWith, loadLayoutModule } from "./layoutCall";
import type { LayoutResult } from "./protocol";

let m: KestrelCoreModule;
beforeAll(async () => {
  await provideNodeGlobals();
  m = await loadLayoutModule({ wasmBinary: readFileSync(join(import.meta.dirname, "../../core/generated/kestrel-core.wasm")) });
});

// Two zones: a 2 × 2 town (zone 30) with a road leading east out of it into a 3-room road zone.
const world = {
  sectors: ["inside", "city", "field"],
  zones: [
    { vnum: 30, name: "Town", floors: [0] },
    { vnum: 31, name: "Road", floors: [0] },
  ],
  rooms: [
    [
      3001,
      "Square",
      0,
      1,
      0,
      0,
      0,
      0,
      [
        [1, 3002],
        [2, 3003],
      ],
      0,
      false,
    ],
    [
      3002,
      "East Street",
      0,
      1,
      0,
      1,
      0,
      0,
      [
        [3, 3001],
        [2, 3004],
        [1, 3101],
      ],
      0,
      false,
    ],
    [
      3003,
      "South Street",
      0,
      1,
      0,
      0,
      1,
      0,
      [
        [0, 3001],
        [1, 3004],
      ],
      0,
      false,
    ],
    [
      3004,
      "Corner",
      0,
      1,
      0,
      1,
      1,
      0,
      [
        [0, 3002],
        [3, 3003],
      ],
      0,
      false,
    ],
    [
      3101,
      "Road",
      1,
      2,
      0,
      0,
      0,
      0,
      [
        [3, 3002],
        [1, 3102],
      ],
      0,
      false,
    ],
    [
      3102,
      "Road",
      1,
      2,
      0,
      1,
      0,
      0,
      [
        [3, 3101],
        [1, 3103],
      ],
      0,
      false,
    ],
    [3103, "Road end", 1, 2, 0, 2, 0, 0, [[3, 3102]], 0, false],
  ],
};

describe("the core module's world layout", () => {
  it("places joined zones side by side in the direction of their exits", () => {
    const reply = layoutWith(m, JSON.stringify(world), false);
    expect(reply).toHaveProperty("layout");
    const layout = (reply as { layout: LayoutResult }).layout;
    expect(Object.keys(layout.rooms).sort()).toEqual(["3001", "3002", "3003", "3004", "3101", "3102", "3103"]);
    const town = layout.zones["30"];
    const road = layout.zones["31"];
    expect(road.x).toBeGreaterThan(town.x);
    expect(town.outline.length).toBeGreaterThan(0);
    expect(layout.outlineScale).toBe(4);
    expect(layout.links).toEqual([expect.objectContaining({ from: 3002, to: 3101, fromZone: 30, toZone: 31, true: true })]);
    expect(layout.bounds.x1).toBeGreaterThan(layout.bounds.x0);
  });

  it("answers a world without room and zone lists with an error text", () => {
    const reply = layoutWith(m, JSON.stringify({ nothing: true }), false);
    expect(reply).toHaveProperty("error");
    expect((reply as { error: string }).error).not.toBe("");
  });
});
