// The stage's grid of character windows: master first, 6-pixel gaps, one to four windows,
// and two splitters (between the columns, and between the rows) that move in whole percent.
// Windows are placed by class, so a change of master moves no element in the page (a
// moved element would lose its scroll position).

import { toChildArray, type ComponentChildren, type TargetedKeyboardEvent, type TargetedPointerEvent, type VNode } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { ALL_POPPED_OUT, EMPTY_BUTTON, EMPTY_TEXT, EMPTY_TITLE, RESIZE_COLUMNS, RESIZE_ROWS } from "./strings";
import { MAX_WINDOWS } from "./windows";

export const SPLIT_MIN = 20;
export const SPLIT_MAX = 80;
/** The gap between windows, in pixels (also the splitters' thickness). */
export const GRID_GAP = 6;

/** A split in whole percent between 20 and 80; anything unreadable is the middle. */
export function clampSplit(value: number): number {
  if (!Number.isFinite(value)) return 50;
  return Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, Math.round(value)));
}

/** The splitters a number of windows has. */
export function splittersFor(count: number): { column: boolean; row: boolean } {
  return { column: count >= 2, row: count >= 3 };
}

/** The grid's column and row templates for a number of windows and the two splits. */
export function gridTemplate(count: number, column: number, row: number): { columns: string; rows: string } {
  const c = clampSplit(column);
  const r = clampSplit(row);
  const split = (p: number) => `minmax(0, ${p}fr) minmax(0, ${100 - p}fr)`;
  return {
    columns: count >= 2 ? split(c) : "minmax(0, 1fr)",
    rows: count >= 3 ? split(r) : "minmax(0, 1fr)",
  };
}

export interface WindowGridProps {
  /**
   * The character windows, each keyed by its window id. Keep them in a stable order (the
   * order of creation); where each one sits follows `order`.
   */
  children?: ComponentChildren;
  /** Window ids, master first; windows it does not list follow in their own order. */
  order?: readonly string[];
  /** Split of the columns and of the rows, in percent. */
  column: number;
  row: number;
  /** A splitter was moved (at the end of a drag, or per key). */
  onSplit: (column: number, row: number) => void;
  /** In browser mode the grid collapses into one column on narrow screens. */
  desktop: boolean;
  /** The empty stage's button. */
  onAdd: () => void;
  /** Every window lives in a pop-out window. */
  everyWindowPoppedOut?: boolean;
}

interface Cell {
  key: string;
  node: VNode;
}

function cellsOf(children: ComponentChildren, order: readonly string[] | undefined): { cells: Cell[]; places: Map<string, number> } {
  const cells: Cell[] = [];
  for (const child of toChildArray(children)) {
    if (typeof child !== "object") continue;
    const key = child.key === undefined || child.key === null ? `#${cells.length}` : String(child.key);
    if (!cells.some((c) => c.key === key)) cells.push({ key, node: child });
  }
  const ranked = [...cells].sort((a, b) => rank(a.key) - rank(b.key));
  function rank(key: string): number {
    const at = order ? order.indexOf(key) : -1;
    return at >= 0 ? at : MAX_WINDOWS + cells.findIndex((c) => c.key === key);
  }
  const shown = ranked.slice(0, MAX_WINDOWS);
  const places = new Map(shown.map((c, i) => [c.key, i]));
  return { cells: cells.filter((c) => places.has(c.key)), places };
}

type Axis = "column" | "row";

const KEY_STEPS: Record<Axis, Record<string, number>> = {
  column: { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -1, ArrowDown: 1, PageUp: -10, PageDown: 10 },
  row: { ArrowUp: -1, ArrowDown: 1, ArrowLeft: -1, ArrowRight: 1, PageUp: -10, PageDown: 10 },
};

export function WindowGrid({ children, order, column, row, onSplit, desktop, onAdd, everyWindowPoppedOut = false }: WindowGridProps) {
  const grid = useRef<HTMLDivElement>(null);
  /** The splits while a drag is under way and until the new values come back. */
  const [live, setLive] = useState<{ column: number; row: number } | null>(null);
  const dragging = useRef<Axis | null>(null);

  useEffect(() => setLive(null), [column, row]);

  const { cells, places } = cellsOf(children, order);
  const count = cells.length;

  if (count === 0) {
    return (
      <div class="window-grid-empty" data-testid="stage-empty">
        {everyWindowPoppedOut ? (
          <p class="empty-text">{ALL_POPPED_OUT}</p>
        ) : (
          <>
            <h2 class="empty-title">{EMPTY_TITLE}</h2>
            <p class="empty-text">{EMPTY_TEXT}</p>
            <button type="button" data-testid="add-character" onClick={onAdd}>
              {EMPTY_BUTTON}
            </button>
          </>
        )}
      </div>
    );
  }

  const c = clampSplit(live?.column ?? column);
  const r = clampSplit(live?.row ?? row);
  const template = gridTemplate(count, c, r);
  const splitters = splittersFor(count);

  const percentAt = (axis: Axis, e: PointerEvent): number | null => {
    const box = grid.current?.getBoundingClientRect();
    if (!box) return null;
    const [start, size, at] = axis === "column" ? [box.left, box.width, e.clientX] : [box.top, box.height, e.clientY];
    if (size <= GRID_GAP) return null;
    // The gap's middle sits at the split point of the space the two tracks share.
    return clampSplit(((at - start - GRID_GAP / 2) / (size - GRID_GAP)) * 100);
  };

  const onPointerDown = (axis: Axis) => (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    e.currentTarget.focus();
    dragging.current = axis;
    setLive({ column: c, row: r });
  };

  const onPointerMove = (axis: Axis) => (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (dragging.current !== axis) return;
    const value = percentAt(axis, e);
    if (value === null) return;
    setLive((now) => {
      const base = now ?? { column: c, row: r };
      return base[axis] === value ? base : { ...base, [axis]: value };
    });
  };

  const onPointerUp = (axis: Axis) => (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (dragging.current !== axis) return;
    dragging.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    const value = percentAt(axis, e) ?? (axis === "column" ? c : r);
    const next = { column: axis === "column" ? value : c, row: axis === "row" ? value : r };
    if (next.column === clampSplit(column) && next.row === clampSplit(row)) setLive(null);
    else {
      setLive(next);
      onSplit(next.column, next.row);
    }
  };

  const onKeyDown = (axis: Axis) => (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    const now = axis === "column" ? c : r;
    let value: number;
    if (e.key === "Home") value = SPLIT_MIN;
    else if (e.key === "End") value = SPLIT_MAX;
    else if (e.key in KEY_STEPS[axis]) value = clampSplit(now + KEY_STEPS[axis][e.key]!);
    else return;
    e.preventDefault();
    if (value === now) return;
    const next = { column: axis === "column" ? value : c, row: axis === "row" ? value : r };
    setLive(next);
    onSplit(next.column, next.row);
  };

  const splitter = (axis: Axis) => (
    <div
      class={`grid-splitter splitter-${axis}`}
      role="separator"
      tabIndex={0}
      aria-orientation={axis === "column" ? "vertical" : "horizontal"}
      aria-label={axis === "column" ? RESIZE_COLUMNS : RESIZE_ROWS}
      aria-valuemin={SPLIT_MIN}
      aria-valuemax={SPLIT_MAX}
      aria-valuenow={axis === "column" ? c : r}
      data-testid={`splitter-${axis}`}
      onPointerDown={onPointerDown(axis)}
      onPointerMove={onPointerMove(axis)}
      onPointerUp={onPointerUp(axis)}
      onPointerCancel={onPointerUp(axis)}
      onKeyDown={onKeyDown(axis)}
    />
  );

  return (
    <div
      ref={grid}
      class={`window-grid count-${count}${desktop ? "" : " collapsible"}${live && dragging.current ? " dragging" : ""}`}
      data-testid="window-grid"
      style={{
        gridTemplateColumns: template.columns,
        gridTemplateRows: template.rows,
        "--split-column": String(c),
        "--split-row": String(r),
      }}
    >
      {cells.map(({ key, node }) => (
        <div key={key} class={`grid-cell place-${places.get(key)! + 1}`} data-place={places.get(key)! + 1} data-window={key}>
          {node}
        </div>
      ))}
      {splitters.column && splitter("column")}
      {splitters.row && splitter("row")}
    </div>
  );
}
