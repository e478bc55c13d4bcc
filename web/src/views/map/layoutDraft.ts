// The shared world-map layout draft: built from the published layout, a fresh layout with
// hidden zones included and the shared layout record, edited in the view and turned into
// the positions of a save. Rounding and clamping of positions and pictures come from the core.

import type { ReviewFlags, SharedLayoutRecord } from "../../core/events";
import type { LayoutResult } from "../../platform/map";
import type { ArtworkLayout } from "./worldScene";

export type { ReviewFlags, SharedLayoutRecord };

export interface DraftZone {
  zone: number;
  x: number;
  y: number;
  outline: number[][];
  kind: string;
  layout: ArtworkLayout | null;
  review: ReviewFlags | null;
}

export interface LayoutDraft {
  window: string;
  revision: string;
  zones: Map<number, DraftZone>;
  hidden: Set<number>;
  hiddenLoaded: Set<number>;
  dirty: boolean;
}

export const NO_REVIEW: ReviewFlags = { revamped: false, bosses: false, loot: false, playtested: false };

/** Fresh positions first, then where the current view shows a zone, then the record's positions. */
export function buildDraft(window: string, record: SharedLayoutRecord, fresh: LayoutResult, shown: LayoutResult | null): LayoutDraft {
  const zones = new Map<number, DraftZone>();
  for (const [key, z] of Object.entries(fresh.zones)) {
    const zone = typeof z.vnum === "number" ? z.vnum : Number(key);
    const seen = shown?.zones[key];
    // The outline moves with the zone: keep it relative to the centre.
    const outline = z.outline.map((ring) => ring.map((v, i) => v - (i % 2 === 0 ? z.x : z.y) * (fresh.outlineScale || 4)));
    zones.set(zone, { zone, x: seen?.x ?? z.x, y: seen?.y ?? z.y, outline, kind: "", layout: null, review: null });
  }
  for (const p of record.positions) {
    const z = zones.get(p.zone);
    if (z) Object.assign(z, { x: p.x, y: p.y });
  }
  for (const a of record.artwork) {
    const z = zones.get(a.zone);
    if (z) Object.assign(z, { kind: a.kind, layout: a.layout });
  }
  if (record.reviews) {
    const reviews = new Map(record.reviews.map((r) => [r.zone, r]));
    for (const z of zones.values()) {
      const r = reviews.get(z.zone);
      z.review = r ? { revamped: r.revamped, bosses: r.bosses, loot: r.loot, playtested: r.playtested } : { ...NO_REVIEW };
    }
  }
  return { window, revision: record.revision, zones, hidden: new Set(record.hidden), hiddenLoaded: new Set(record.hidden), dirty: false };
}

/** A copy of the draft with one zone changed; every edit marks it dirty. */
export function editZone(draft: LayoutDraft, zone: number, change: Partial<DraftZone>): LayoutDraft {
  const z = draft.zones.get(zone);
  if (!z) return draft;
  const zones = new Map(draft.zones);
  zones.set(zone, { ...z, ...change });
  return { ...draft, zones, dirty: true };
}

export function toggleHidden(draft: LayoutDraft, zone: number): LayoutDraft {
  const hidden = new Set(draft.hidden);
  if (hidden.has(zone)) hidden.delete(zone);
  else hidden.add(zone);
  return { ...draft, hidden, dirty: true };
}

/** The outline of a zone at its draft position, in outline units. */
export function placedOutline(z: DraftZone, outlineScale = 4): number[][] {
  return z.outline.map((ring) => ring.map((v, i) => v + (i % 2 === 0 ? z.x : z.y) * outlineScale));
}

/** The positions of a save: `hidden` only for zones whose hidden state changed. */
export function draftPositions(draft: LayoutDraft): object[] {
  return [...draft.zones.values()].map((z) => {
    const entry: Record<string, unknown> = { zone: z.zone, x: z.x, y: z.y, artwork: z.kind, artworkLayout: z.layout };
    if (z.review) entry.review = z.review;
    if (draft.hidden.has(z.zone) !== draft.hiddenLoaded.has(z.zone)) entry.hidden = draft.hidden.has(z.zone);
    return entry;
  });
}
