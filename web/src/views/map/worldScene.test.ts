// The world view's geometry rules: fitting, zooming about a point, smoothed outlines, the
// picture square, link bends and label placement.

import { describe, expect, it } from "vitest";
import { artworkFiles, artworkSquare, fitWorld, linkBend, placeLabels, traceSmoothed, zoomAbout } from "./worldScene";

describe("world view geometry", () => {
  it("fits the whole world with the margins and clamps the zoom", () => {
    const v = fitWorld({ x0: 0, y0: 0, x1: 94, y1: 44 }, 2160, 1096);
    // (2160 − 160) / (100 × 20) = 1 and (1096 − 96) / (50 × 20) = 1
    expect(v.zoom).toBeCloseTo(1);
    expect(v.ox + 47 * 20 * v.zoom).toBeCloseTo(1080);
    expect(v.oy + 22 * 20 * v.zoom).toBeCloseTo(548);
    expect(fitWorld({ x0: 0, y0: 0, x1: 100000, y1: 100000 }, 800, 600).zoom).toBe(0.08);
    expect(fitWorld({ x0: 0, y0: 0, x1: 0, y1: 0 }, 4000, 4000).zoom).toBe(3);
  });

  it("keeps the point under the pointer in place when zooming, within 0.08–3", () => {
    const v = { zoom: 1, ox: 10, oy: -20 };
    const z = zoomAbout(v, 1.3, 300, 200);
    expect(z.zoom).toBeCloseTo(1.3);
    expect((300 - z.ox) / z.zoom).toBeCloseTo((300 - v.ox) / v.zoom);
    expect((200 - z.oy) / z.zoom).toBeCloseTo((200 - v.oy) / v.zoom);
    expect(zoomAbout({ zoom: 2.9, ox: 0, oy: 0 }, 1.3, 0, 0).zoom).toBe(3);
    expect(zoomAbout({ zoom: 0.09, ox: 0, oy: 0 }, 1 / 1.3, 0, 0).zoom).toBe(0.08);
  });

  it("smooths an outline through the midpoints with the points as controls", () => {
    const calls: string[] = [];
    const path = {
      moveTo: (x: number, y: number) => calls.push(`M${x},${y}`),
      quadraticCurveTo: (cx: number, cy: number, x: number, y: number) => calls.push(`Q${cx},${cy} ${x},${y}`),
      closePath: () => calls.push("Z"),
    };
    traceSmoothed(path, [0, 0, 4, 0, 4, 4, 0, 4], 5);
    expect(calls).toEqual(["M0,10", "Q0,0 10,0", "Q20,0 20,10", "Q20,20 10,20", "Q0,20 0,10", "Z"]);
  });

  it("places a picture without a layout, fitted, and sized by hand", () => {
    const outline = [[-8, -4, 8, -4, 8, 4, -8, 4]]; // 80 × 40 pixels around (0, 0)
    expect(artworkSquare({ x: 1, y: 2 }, outline, null)).toEqual({ x: -50, y: -65, size: 140 });
    expect(artworkSquare({ x: 0, y: 0 }, outline, { mode: "fit" })).toEqual({ x: -40, y: -40, size: 80 });
    expect(artworkSquare({ x: 0, y: 0 }, outline, { mode: "manual", width: 30, height: 50, dx: 5, dy: -5 })).toEqual({
      x: -10,
      y: -20,
      size: 30,
    });
    expect(artworkSquare({ x: 2, y: 0 }, [], { mode: "fit" })).toEqual({ x: -30, y: -70, size: 140 });
  });

  it("names a kind's picture and its fallback, and none for an unknown kind", () => {
    expect(artworkFiles("castle")).toEqual(["castle.svg"]);
    expect(artworkFiles("volcano")).toEqual(["volcano.svg", "inferno.svg"]);
    expect(artworkFiles("spaceship")).toEqual([]);
    expect(artworkFiles(null)).toEqual([]);
  });

  it("bends a link sideways by at most 26 pixels", () => {
    expect(linkBend(0, 0, 100, 0)).toEqual({ cx: 50, cy: 12 });
    expect(linkBend(0, 0, 1000, 0)).toEqual({ cx: 500, cy: 26 });
  });

  it("skips labels that leave the screen or overlap an earlier one, in the order given", () => {
    const placed = placeLabels(
      [
        { zone: 1, name: "Moorhaven", sub: "Main town", sx: 100, sy: 100 },
        { zone: 2, name: "Road", sub: "12 rooms", sx: 130, sy: 110 },
        { zone: 3, name: "Far", sub: "3 rooms", sx: 10, sy: 300 },
        { zone: 4, name: "Wood", sub: "Avg level 5", sx: 300, sy: 100 },
      ],
      400,
      400,
    );
    expect(placed.map((p) => p.zone)).toEqual([1, 4]);
    expect(placed[0]).toMatchObject({ x0: 100 - (63 + 16) / 2, y0: 88, y1: 118 });
  });
});
