// Where a floating tool window sits over the main window, and the stacking order among
// tool windows. Every rule about the geometry — the default place, keeping a window 8
// pixels inside the main window and above its minimum size while it is dragged, resized
// or the main window changes size — is the core's (settings.read toolWindowGeometry and
// the toolWindow.* intents); this asks it and reads the answers. The stacking order is the
// views' own state.

import type { IntentSink, Size, ToolGeometry } from "../../core/intents";

export type { Size, ToolGeometry };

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

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** A geometry from the core's answer, or null when the answer is not one. */
function geometryOf(answer: unknown): ToolGeometry | null {
  if (!answer || typeof answer !== "object") return null;
  const a = answer as Partial<Record<keyof ToolGeometry, unknown>>;
  if (!finite(a.x) || !finite(a.y) || !finite(a.width)) return null;
  const g: ToolGeometry = { x: a.x, y: a.y, width: a.width };
  if (finite(a.height)) g.height = a.height;
  return g;
}

/** The core's answer to a geometry intent; null when it refused it. */
function ask(core: IntentSink, intent: Parameters<IntentSink["intent"]>[0]): ToolGeometry | null {
  try {
    return geometryOf(core.intent(intent));
  } catch {
    return null;
  }
}

/** The fields a window's own minimum size adds to an intent (the core never goes below its usual one). */
const withMin = (min: Size | undefined) => (min ? { min } : {});
const withShownHeight = (shownHeight: number | undefined) => (finite(shownHeight) ? { shownHeight } : {});

/**
 * The stored geometry as the core fits it to the viewport and the window's minimum size;
 * the core's default place when it has none it can read for the id. Null only when the
 * core answers neither.
 */
export function readGeometry(core: IntentSink, id: ToolWindowId, viewport: Size, min?: Size): ToolGeometry | null {
  return (
    ask(core, { op: "settings.read", document: "toolWindowGeometry", detail: id, viewport, ...withMin(min) }) ??
    fitGeometry(core, {}, viewport, min)
  );
}

/** A geometry kept inside the viewport (after the main window changed size); null when the core refused. */
export function fitGeometry(core: IntentSink, geometry: Partial<ToolGeometry>, viewport: Size, min?: Size, shownHeight?: number) {
  return ask(core, { op: "toolWindow.fit", geometry, viewport, ...withMin(min), ...withShownHeight(shownHeight) });
}

/** The geometry moved by (dx, dy) from where a drag started, kept inside. */
export function movedGeometry(
  core: IntentSink,
  start: ToolGeometry,
  dx: number,
  dy: number,
  viewport: Size,
  min?: Size,
  shownHeight?: number,
): ToolGeometry | null {
  return ask(core, { op: "toolWindow.move", start, dx, dy, viewport, ...withMin(min), ...withShownHeight(shownHeight) });
}

/** The geometry resized by (dx, dy) from where a resize started (at `startHeight` on screen), kept inside. */
export function resizedGeometry(
  core: IntentSink,
  start: ToolGeometry,
  startHeight: number,
  dx: number,
  dy: number,
  viewport: Size,
  min?: Size,
): ToolGeometry | null {
  return ask(core, { op: "toolWindow.resize", start, startHeight, dx, dy, viewport, ...withMin(min) });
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
