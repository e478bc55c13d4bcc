// The world view's geometry: the view transform and its zoom rules, smoothed zone outlines,
// zone pictures, link curves and label placement. World-view pixels are 20 per map unit;
// outlines come in outline units (4 per map unit), so 5 pixels each.

import type { LayoutResult } from "../../platform/map";

export const PX_PER_UNIT = 20;
export const MIN_ZOOM = 0.08;
export const MAX_ZOOM = 3;
export const ZOOM_STEP = 1.3;
/** Zooming in this far on a focused zone opens it. */
export const OPEN_ZONE_ZOOM = 2.4;
const NEAR_UNITS = 12;

/** Screen = world pixel × zoom + offset. */
export interface WorldViewport {
  zoom: number;
  ox: number;
  oy: number;
}

export const clampZoom = (zoom: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));

/** The whole world fitted into a width × height area, centred. */
export function fitWorld(bounds: LayoutResult["bounds"], width: number, height: number): WorldViewport {
  const bw = bounds.x1 - bounds.x0 + 6;
  const bh = bounds.y1 - bounds.y0 + 6;
  const zoom = clampZoom(Math.min((width - 160) / (bw * PX_PER_UNIT), (height - 96) / (bh * PX_PER_UNIT)));
  const cx = ((bounds.x0 + bounds.x1) / 2) * PX_PER_UNIT;
  const cy = ((bounds.y0 + bounds.y1) / 2) * PX_PER_UNIT;
  return { zoom, ox: width / 2 - cx * zoom, oy: height / 2 - cy * zoom };
}

/** A zone centred, at a zoom that suits the area. */
export function focusZone(x: number, y: number, width: number, height: number): WorldViewport {
  const zoom = Math.min(1.1, Math.max(0.5, Math.min(width, height) / 1200));
  return { zoom, ox: width / 2 - x * PX_PER_UNIT * zoom, oy: height / 2 - y * PX_PER_UNIT * zoom };
}

/** Zooms by a factor about a screen point, which stays where it is. */
export function zoomAbout(view: WorldViewport, factor: number, sx: number, sy: number): WorldViewport {
  const zoom = clampZoom(view.zoom * factor);
  const k = zoom / view.zoom;
  return { zoom, ox: sx - (sx - view.ox) * k, oy: sy - (sy - view.oy) * k };
}

/** The wheel's zoom factor for a wheel delta (shared with the zone view). */
export const wheelFactor = (deltaY: number) => Math.exp(-0.0015 * deltaY);

/**
 * A closed outline ring smoothed: through the midpoints of consecutive points, each point a
 * quadratic control point. Points are outline units; `scale` turns them into pixels.
 */
export function traceSmoothed(
  path: { moveTo(x: number, y: number): void; quadraticCurveTo(cx: number, cy: number, x: number, y: number): void; closePath(): void },
  ring: readonly number[],
  scale: number,
): void {
  const n = Math.floor(ring.length / 2);
  if (n < 3) return;
  const px = (i: number) => ring[(i % n) * 2] * scale;
  const py = (i: number) => ring[(i % n) * 2 + 1] * scale;
  path.moveTo((px(n - 1) + px(0)) / 2, (py(n - 1) + py(0)) / 2);
  for (let i = 0; i < n; i++) path.quadraticCurveTo(px(i), py(i), (px(i) + px(i + 1)) / 2, (py(i) + py(i + 1)) / 2);
  path.closePath();
}

export interface ArtworkLayout {
  mode: "fit" | "manual";
  width?: number;
  height?: number;
  dx?: number;
  dy?: number;
}

/** Where a zone's picture sits, in world pixels: a square {x, y, size}. */
export function artworkSquare(
  centre: { x: number; y: number },
  outline: readonly (readonly number[])[],
  layout: ArtworkLayout | null | undefined,
): { x: number; y: number; size: number } {
  if (!layout) return { x: centre.x * PX_PER_UNIT - 70, y: centre.y * PX_PER_UNIT - 105, size: 140 };
  const scale = PX_PER_UNIT / 4;
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const ring of outline)
    for (let i = 0; i + 1 < ring.length; i += 2) {
      x0 = Math.min(x0, ring[i] * scale);
      x1 = Math.max(x1, ring[i] * scale);
      y0 = Math.min(y0, ring[i + 1] * scale);
      y1 = Math.max(y1, ring[i + 1] * scale);
    }
  let box: { x: number; y: number; w: number; h: number };
  if (x0 === Infinity) box = { x: centre.x * PX_PER_UNIT - 70, y: centre.y * PX_PER_UNIT - 70, w: 140, h: 140 };
  else box = { x: x0, y: y0, w: Math.max(20, x1 - x0), h: Math.max(20, y1 - y0) };
  const size = layout.mode === "fit" ? Math.max(box.w, box.h) : Math.min(layout.width ?? 140, layout.height ?? 140);
  const cx = box.x + box.w / 2 + (layout.dx ?? 0);
  const cy = box.y + box.h / 2 + (layout.dy ?? 0);
  return { x: cx - size / 2, y: cy - size / 2, size };
}

/** A link's quadratic control point: the midpoint pushed sideways by min(26, 0.12 × length) pixels. */
export function linkBend(x1: number, y1: number, x2: number, y2: number): { cx: number; cy: number } {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const length = Math.hypot(dx, dy);
  if (length === 0) return { cx: x1, cy: y1 };
  const bend = Math.min(26, 0.12 * length);
  return { cx: (x1 + x2) / 2 - (dy / length) * bend, cy: (y1 + y2) / 2 + (dx / length) * bend };
}

/** Whether a `true` link is short enough to be drawn always. */
export function isNear(layout: LayoutResult, from: number, to: number): boolean {
  const a = layout.rooms[from];
  const b = layout.rooms[to];
  return !!a && !!b && Math.hypot(a[0] - b[0], a[1] - b[1]) <= NEAR_UNITS;
}

export interface LabelCandidate {
  zone: number;
  name: string;
  sub: string;
  /** The zone centre on screen. */
  sx: number;
  sy: number;
}

export interface PlacedLabel extends LabelCandidate {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/**
 * Labels in the order given (hovered, focused, then by room count), each skipped when its
 * box leaves the screen or overlaps one placed before.
 */
export function placeLabels(candidates: readonly LabelCandidate[], width: number, height: number): PlacedLabel[] {
  const placed: PlacedLabel[] = [];
  for (const c of candidates) {
    const w = Math.max(7 * c.name.length, 6 * c.sub.length) + 16;
    const box = { x0: c.sx - w / 2, y0: c.sy - 12, x1: c.sx + w / 2, y1: c.sy + 18 };
    if (box.x0 < 0 || box.y0 < 0 || box.x1 > width || box.y1 > height) continue;
    if (placed.some((p) => box.x0 < p.x1 && box.x1 > p.x0 && box.y0 < p.y1 && box.y1 > p.y0)) continue;
    placed.push({ ...c, ...box });
  }
  return placed;
}

export const ARTWORK_KINDS = [
  "castle",
  "forest",
  "desert",
  "sea",
  "mountains",
  "town",
  "cave",
  "ruins",
  "swamp",
  "tundra",
  "overworld",
  "city",
  "tower",
  "pyramid",
  "island",
  "temple",
  "monastery",
  "arena",
  "canyon",
  "prison",
  "inferno",
  "carnival",
  "estate",
  "foundry",
  "grove",
  "lighthouse",
  "frozen_forest",
  "viking_village",
  "sky_realm",
  "river_of_the_dead",
  "volcano",
  "jungle",
  "underground_city",
  "mountain_fortress",
  "griffin_ranch",
  "ninja_temple",
  "spider_forest",
  "crystal_tower",
  "clock_tower",
  "toy_town",
] as const;

export const ARTWORK_FALLBACK: Record<string, string> = {
  frozen_forest: "tundra",
  viking_village: "town",
  sky_realm: "temple",
  river_of_the_dead: "temple",
  volcano: "inferno",
  jungle: "forest",
  underground_city: "cave",
  mountain_fortress: "castle",
  griffin_ranch: "grove",
  ninja_temple: "temple",
  spider_forest: "forest",
  crystal_tower: "tower",
  clock_tower: "tower",
  toy_town: "town",
};

/** The picture files to try for a kind: its own, then its fallback's; none for an unknown kind. */
export function artworkFiles(kind: unknown): string[] {
  if (typeof kind !== "string" || !(ARTWORK_KINDS as readonly string[]).includes(kind)) return [];
  const fallback = ARTWORK_FALLBACK[kind];
  return fallback ? [`${kind}.svg`, `${fallback}.svg`] : [`${kind}.svg`];
}
