// Messages between the map view and the layout worker, and the layout result's shape.

/** A zone on the world plane: its centre, its outline rings (flat x, y lists in outline units) and whether it is linked. */
export interface LayoutZone {
  vnum: number;
  x: number;
  y: number;
  outline: number[][];
  linked: boolean;
}

export interface LayoutLink {
  from: number;
  to: number;
  /** Zone numbers (vnums). */
  fromZone: number;
  toZone: number;
  true: boolean;
}

/** Room and zone positions on the world plane, in map units (outlines in outline units). */
export interface LayoutResult {
  rooms: Record<string, [number, number]>;
  /** By zone number (vnum). */
  zones: Record<string, LayoutZone>;
  links: LayoutLink[];
  bounds: { x0: number; y0: number; x1: number; y1: number };
  outlineScale: number;
}

export interface LayoutRequest {
  text: string;
  showHidden: boolean;
}

export type LayoutReply = { layout: LayoutResult } | { error: string };

export const LAYOUT_FAILED = "The world map could not be laid out.";
