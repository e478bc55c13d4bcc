// Where a floating tool window sits over the main window: its stored geometry as the core
// fits it, the rules that keep it inside the main window while it is dragged, resized or
// the main window changes size, and the stacking order among tool windows.

import type { IntentSink } from "../../core/intents";

/** The ids the core keeps a geometry for. */
export type ToolWindowId =
  | "account"
  | "builder"
  | "builder-access"
  | "forge-history"
  | "frame-settings"
  | "library"
  | "map"
  | "player-editor"
  | "profiles"
  | "review-desk"
  | "settings"
  | "test-companions";

/** Position and size in CSS pixels; without a height the window takes its content's height. */
export interface ToolGeometry {
  x: number;
  y: number;
  width: number;
  height?: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Distance kept between a tool window and the main window's edges. */
export const MARGIN = 8;
export const MIN_WIDTH = 280;
export const MIN_HEIGHT = 160;
export const DEFAULT_WIDTH = 800;
export const DEFAULT_TOP = 48;

const keepBetween = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The default place: 800 wide (at most the viewport less 16), centred, 48 pixels from the top. */
export function defaultGeometry(viewport: Size, min: Size = { width: MIN_WIDTH, height: MIN_HEIGHT }): ToolGeometry {
  return fit({ x: Number.NaN, y: DEFAULT_TOP, width: DEFAULT_WIDTH }, viewport, min);
}

/**
 * Keeps a geometry at least MARGIN pixels inside the viewport and at least the minimum size.
 * `shownHeight` is the height the window has on screen when it has no height of its own.
 * When the viewport is too small the minimum size wins and the window sits at the margin.
 */
export function fit(g: ToolGeometry, viewport: Size, min: Size, shownHeight?: number): ToolGeometry {
  const width = keepBetween(finite(g.width) ? g.width : DEFAULT_WIDTH, min.width, viewport.width - 2 * MARGIN);
  const x = keepBetween(
    finite(g.x) ? g.x : Math.round((viewport.width - width) / 2),
    MARGIN,
    Math.max(MARGIN, viewport.width - width - MARGIN),
  );
  const tall = g.height !== undefined ? Math.max(g.height, min.height) : Math.max(shownHeight ?? 0, min.height);
  const y = keepBetween(finite(g.y) ? g.y : DEFAULT_TOP, MARGIN, Math.max(MARGIN, viewport.height - MARGIN - tall));
  if (g.height === undefined) return { x, y, width };
  const height = keepBetween(finite(g.height) ? g.height : min.height, min.height, viewport.height - y - MARGIN);
  return { x, y, width, height };
}

/** The geometry moved by (dx, dy) from where a drag started, kept inside. */
export function moved(start: ToolGeometry, dx: number, dy: number, viewport: Size, min: Size, shownHeight?: number) {
  return fit({ ...start, x: start.x + dx, y: start.y + dy }, viewport, min, shownHeight);
}

/** The geometry resized by (dx, dy) from where a resize started, kept inside and above the minimum. */
export function resized(start: ToolGeometry, startHeight: number, dx: number, dy: number, viewport: Size, min: Size) {
  // The top left corner stays; the size stops at the right and bottom margins.
  const width = Math.min(start.width + dx, viewport.width - start.x - MARGIN);
  const height = Math.min(startHeight + dy, viewport.height - start.y - MARGIN);
  return fit({ ...start, width, height }, viewport, min);
}

/** The stored geometry fitted to the viewport by the core; the local default when it cannot answer. */
export function readGeometry(core: IntentSink, id: ToolWindowId, viewport: Size, min: Size): ToolGeometry {
  let stored: unknown = null;
  try {
    stored = core.intent({ op: "settings.read", document: "toolWindowGeometry", detail: id, viewport });
  } catch {
    stored = null;
  }
  const s = (stored && typeof stored === "object" ? stored : {}) as Partial<Record<keyof ToolGeometry, unknown>>;
  const g: ToolGeometry = {
    x: finite(s.x) ? s.x : Number.NaN,
    y: finite(s.y) ? s.y : DEFAULT_TOP,
    width: finite(s.width) ? s.width : DEFAULT_WIDTH,
  };
  if (finite(s.height)) g.height = s.height;
  // The core fits to the usual minimum; a window that asks for more is fitted again here.
  return fit(g, viewport, min);
}

/** Stores the geometry; true when the core took it. */
export function storeGeometry(core: IntentSink, id: ToolWindowId, g: ToolGeometry): boolean {
  const value: ToolGeometry = { x: Math.round(g.x), y: Math.round(g.y), width: Math.round(g.width) };
  if (g.height !== undefined) value.height = Math.round(g.height);
  try {
    core.intent({ op: "settings.write", document: "toolWindowGeometry", detail: id, value });
    return true;
  } catch {
    return false;
  }
}

/** The open tool windows, bottom first: each press puts a window above the others. */
const stack: object[] = [];
const stackListeners = new Set<() => void>();

function stackChanged(): void {
  for (const listener of [...stackListeners]) listener();
}

/** Puts a new window on top; returns its remover. */
export function joinStack(token: object): () => void {
  stack.push(token);
  stackChanged();
  return () => {
    const at = stack.indexOf(token);
    if (at >= 0) stack.splice(at, 1);
    stackChanged();
  };
}

export function raise(token: object): void {
  const at = stack.indexOf(token);
  if (at < 0 || at === stack.length - 1) return;
  stack.splice(at, 1);
  stack.push(token);
  stackChanged();
}

/** 0 for the bottom window; -1 when the window is not open. */
export function layerOf(token: object): number {
  return stack.indexOf(token);
}

export function onStackChange(listener: () => void): () => void {
  stackListeners.add(listener);
  return () => stackListeners.delete(listener);
}
