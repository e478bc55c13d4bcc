// A floating tool window above the main window: a title bar that moves it, its content,
// and a grip in the corner that resizes it. The core keeps it at least 8 pixels inside the
// main window, also when the main window changes size; a press anywhere in it brings it to
// the front; its geometry is stored when a drag or resize ends. Not modal: the page behind
// keeps working. Escape closes it; the keyboard moves into it when it opens and back to
// where it was when it closes.

import type { ComponentChildren, TargetedKeyboardEvent, TargetedPointerEvent } from "preact";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import { focusablesIn } from "../shared";
import {
  fitGeometry,
  joinStack,
  layerOf,
  movedGeometry,
  onStackChange,
  raise,
  readGeometry,
  resizedGeometry,
  storeGeometry,
  type Size,
  type ToolGeometry,
  type ToolWindowId,
} from "./toolWindowGeometry";
import { CLOSE } from "./strings";
import "./tool-windows.css";

/** Tool windows sit above the page and below modal dialogs. */
const BASE_LAYER = 20;
/** The core keeps windows this far inside the main window: one without a height of its own ends there. */
const MARGIN = 8;

/** Presses on these in the title bar do their own thing instead of moving the window. */
const CONTROLS = "button, input, select, textarea, a, label, [data-no-drag]";

export interface ToolWindowProps {
  id: ToolWindowId;
  title: ComponentChildren;
  /** Shown beside the title, for instance a version. */
  titleExtra?: ComponentChildren;
  core: IntentSink;
  onClose: () => void;
  children: ComponentChildren;
  /** A larger minimum size than the usual 280 × 160 (tool-windows.css), which the core keeps too. */
  minWidth?: number;
  minHeight?: number;
  testId?: string;
}

function viewport(): Size {
  return { width: window.innerWidth, height: window.innerHeight };
}

type Gesture = "move" | "resize";

export function ToolWindow({ id, title, titleExtra, core, onClose, children, minWidth, minHeight, testId }: ToolWindowProps) {
  const min: Size | undefined =
    minWidth === undefined && minHeight === undefined ? undefined : { width: minWidth ?? 0, height: minHeight ?? 0 };
  // Only when the core answers nothing at all: the corner, the size its CSS minimum gives.
  const [geometry, setGeometry] = useState<ToolGeometry>(
    () => readGeometry(core, id, viewport(), min) ?? { x: MARGIN, y: MARGIN, width: 0 },
  );
  const latest = useRef(geometry);
  latest.current = geometry;
  const root = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const [token] = useState(() => ({}));
  const [, setLayerTick] = useState(0);
  const titleId = `${useId()}-title`;

  const shownHeight = () => root.current?.getBoundingClientRect().height ?? 0;

  useLayoutEffect(() => {
    const stopFollowing = onStackChange(() => setLayerTick((n) => n + 1));
    const leave = joinStack(token);
    return () => {
      leave();
      stopFollowing();
    };
  }, [token]);

  // The keyboard moves in when it opens and back when it closes.
  useLayoutEffect(() => {
    const el = root.current!;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const body = el.querySelector(".tool-window-body");
    const first = el.querySelector<HTMLElement>("[data-autofocus]") ?? (body && focusablesIn(body)[0]) ?? focusablesIn(el)[0] ?? el;
    first.focus();
    return () => {
      const active = document.activeElement;
      const lost = !active || active === document.body || el.contains(active) || !active.isConnected;
      if (lost && previous?.isConnected) previous.focus();
    };
  }, []);

  // A resized main window keeps the tool window inside.
  useEffect(() => {
    const onResize = () => setGeometry((g) => fitGeometry(core, g, viewport(), min, shownHeight()) ?? g);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [core, minWidth, minHeight]);

  const gestureEnd = useRef<(() => void) | null>(null);
  useEffect(() => () => gestureEnd.current?.(), []);

  const begin = (gesture: Gesture, e: TargetedPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    gestureEnd.current?.();
    const start = latest.current;
    const startHeight = start.height ?? shownHeight();
    const fromX = e.clientX;
    const fromY = e.clientY;
    let last = start;
    const onMove = (m: PointerEvent) => {
      const dx = m.clientX - fromX;
      const dy = m.clientY - fromY;
      const next =
        gesture === "move"
          ? movedGeometry(core, start, dx, dy, viewport(), min, shownHeight())
          : resizedGeometry(core, start, startHeight, dx, dy, viewport(), min);
      if (!next) return;
      last = next;
      setGeometry(last);
    };
    const onUp = (u: PointerEvent) => {
      onMove(u);
      end();
      const changed = last.x !== start.x || last.y !== start.y || last.width !== start.width || last.height !== start.height;
      if (changed) storeGeometry(core, id, last);
    };
    const onCancel = () => end();
    const end = () => {
      document.removeEventListener("pointermove", onMove);
      document.removeEventListener("pointerup", onUp);
      document.removeEventListener("pointercancel", onCancel);
      gestureEnd.current = null;
    };
    document.addEventListener("pointermove", onMove);
    document.addEventListener("pointerup", onUp);
    document.addEventListener("pointercancel", onCancel);
    gestureEnd.current = end;
  };

  const onBarPointerDown = (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (e.target instanceof Element && e.target.closest(CONTROLS)) return;
    begin("move", e);
  };

  const onKeyDown = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    close.current();
  };

  const style: Record<string, string | number> = {
    left: `${geometry.x}px`,
    top: `${geometry.y}px`,
    width: `${geometry.width}px`,
    zIndex: BASE_LAYER + Math.max(0, layerOf(token)),
  };
  if (minWidth !== undefined) style.minWidth = `${minWidth}px`;
  if (minHeight !== undefined) style.minHeight = `${minHeight}px`;
  if (geometry.height !== undefined) style.height = `${geometry.height}px`;
  else style.maxHeight = `${Math.max(minHeight ?? 0, window.innerHeight - geometry.y - MARGIN)}px`;

  return (
    <div
      ref={root}
      class="tool-window"
      role="dialog"
      aria-labelledby={titleId}
      tabIndex={-1}
      style={style}
      data-testid={testId}
      data-tool-window={id}
      onPointerDownCapture={() => raise(token)}
      onKeyDown={onKeyDown}
    >
      <div class="tool-window-bar" data-testid="tool-window-bar" onPointerDown={onBarPointerDown}>
        <h2 class="tool-window-title" id={titleId}>
          {title}
        </h2>
        {titleExtra}
        <button type="button" class="tool-window-close" onClick={() => close.current()}>
          {CLOSE}
        </button>
      </div>
      <div class="tool-window-body">{children}</div>
      <div class="tool-window-grip" data-testid="tool-window-grip" aria-hidden="true" onPointerDown={(e) => begin("resize", e)} />
    </div>
  );
}
