// The side panel (dock) at the right of the stage: the 6 px splitter that sets its width,
// one toggle per panel and "Hide all", then the shown panels in order with their titles,
// up and down arrows and splitters between them. The core keeps the order, visibility,
// heights and width in the layout; this draws its "dock.layout" answer.

import { type ComponentChildren, Fragment, type TargetedKeyboardEvent, type TargetedPointerEvent } from "preact";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { DockDoc, DockPanelDoc, DockPanelId, FramesPort } from "../frames";
import { PartyFrame, RoomFrame, useFramesDoc } from "../frames";
import {
  FRAME_SETTINGS_GEAR,
  HIDE_ALL,
  moveTitle,
  POP_OUT,
  POP_OUT_FRAMES,
  RESIZE_PANELS,
  RESIZE_SIDE_PANEL,
  SIDE_PANEL,
  toggleTitle,
} from "../frames/strings";
import { MiniMap, type MiniMapProps } from "../map";
import { MetersPanel, type MetersPort } from "../meters";
import "./side-panel.css";

interface Props {
  core: IntentSink;
  bus: EventBus<unknown>;
  frames: FramesPort;
  meters?: MetersPort;
  /** Runs an action that sends intents; a failure shows as a banner. */
  attempt?: (action: () => void) => boolean;
  /** "Pop out": the side panel moves into a window of its own (absent inside that window). */
  onPopOut?: () => void;
  /** The mini map's sources; without them the map panel is not offered. */
  map?: Pick<MiniMapProps, "store" | "windows" | "focus" | "onFull">;
}

const ask = (core: IntentSink, doc: object) => core.intent(doc as Parameters<IntentSink["intent"]>[0]);

/** Panels that have something to show (the map only where the mini map has its sources). */
const DRAWN: readonly DockPanelId[] = ["map", "party", "room", "meters"];

/** `mapAvailable`: the map panel can be drawn (else the core leaves it unshown). */
export function useDock(core: IntentSink, bus: EventBus<unknown>, mapAvailable = false): [DockDoc | null, () => void] {
  const [doc, setDoc] = useState<DockDoc | null>(() => ask(core, { op: "dock.layout", mapAvailable }) as DockDoc);
  const read = useCallback(() => setDoc(ask(core, { op: "dock.layout", mapAvailable }) as DockDoc), [core, mapAvailable]);
  useEffect(() => {
    read();
    return bus.subscribe((event) => {
      const e = event as { type?: string; document?: string };
      if (e?.type === "settingsChanged" && (e.document === "layout" || e.document === "frames")) read();
    });
  }, [bus, read]);
  return [doc, read];
}

export function SidePanel({ core, bus, frames, meters, attempt = (action) => (action(), true), onPopOut, map }: Props) {
  const mapAvailable = !!map;
  const [dock] = useDock(core, bus, mapAvailable);
  const framesDoc = useFramesDoc(frames);
  const [width, setWidth] = useState<number | null>(null);
  const [heights, setHeights] = useState<Record<string, number>>({});
  const sections = useRef(new Map<string, HTMLElement>());
  if (!dock?.open) return null;

  const act = (doc: object) => attempt(() => void ask(core, { ...doc, mapAvailable }));
  const drawn = (id: DockPanelId) => DRAWN.includes(id) && (id !== "map" || !!map);
  const offered = (id: DockPanelId) => drawn(id) && (id !== "meters" || !!meters);
  const shown = dock.panels.filter((p) => p.shown && drawn(p.id));
  const shownWidth = width ?? dock.width;

  // The splitter between the stage and the panel: dragging left widens the panel.
  const onWidthPointerDown = (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const x0 = e.clientX;
    const w0 = dock.width;
    const target = e.currentTarget;
    target.setPointerCapture?.(e.pointerId);
    const widthAt = (m: PointerEvent, store: boolean) =>
      (ask(core, { op: "dock.width", width: w0 + (x0 - m.clientX), store }) as { width: number }).width;
    const onMove = (m: PointerEvent) => setWidth(widthAt(m, false));
    const onUp = (m: PointerEvent) => {
      target.removeEventListener("pointermove", onMove);
      target.removeEventListener("pointerup", onUp);
      attempt(() => widthAt(m, true));
      setWidth(null);
    };
    target.addEventListener("pointermove", onMove);
    target.addEventListener("pointerup", onUp);
  };
  const onWidthKey = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    const step = e.key === "ArrowLeft" ? 10 : e.key === "ArrowRight" ? -10 : 0;
    if (!step) return;
    e.preventDefault();
    act({ op: "dock.width", width: dock.width + step });
  };

  const heightOf = (id: string) => sections.current.get(id)?.getBoundingClientRect().height ?? 0;
  const drag = (upper: DockPanelDoc, lower: DockPanelDoc, dy: number, start: Record<string, number>, store: boolean) =>
    (
      ask(core, { op: "dock.drag", upper: upper.id, lower: lower.id, dy, heights: start, store, mapAvailable }) as {
        heights: Record<string, number>;
      }
    ).heights;
  const onSplitPointerDown = (upper: DockPanelDoc, lower: DockPanelDoc) => (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const y0 = e.clientY;
    const start = { [upper.id]: heightOf(upper.id), [lower.id]: heightOf(lower.id) };
    const target = e.currentTarget;
    target.setPointerCapture?.(e.pointerId);
    const onMove = (m: PointerEvent) => setHeights((h) => ({ ...h, ...drag(upper, lower, m.clientY - y0, start, false) }));
    const onUp = (m: PointerEvent) => {
      target.removeEventListener("pointermove", onMove);
      target.removeEventListener("pointerup", onUp);
      attempt(() => drag(upper, lower, m.clientY - y0, start, true));
      setHeights({});
    };
    target.addEventListener("pointermove", onMove);
    target.addEventListener("pointerup", onUp);
  };
  const onSplitKey = (upper: DockPanelDoc, lower: DockPanelDoc) => (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    const dy = e.key === "ArrowUp" ? -10 : e.key === "ArrowDown" ? 10 : 0;
    if (!dy) return;
    e.preventDefault();
    attempt(() => drag(upper, lower, dy, { [upper.id]: heightOf(upper.id), [lower.id]: heightOf(lower.id) }, true));
  };

  const content = (id: DockPanelId): ComponentChildren => {
    if (id === "party") return <PartyFrame port={frames} doc={framesDoc} />;
    if (id === "room") return <RoomFrame port={frames} doc={framesDoc} />;
    // The meters panel, when the meters are there to show.
    if (id === "meters") return meters ? <MetersPanel port={meters} attempt={attempt} /> : null;
    if (id === "map" && map) return <MiniMap core={core} bus={bus} {...map} onHide={() => act({ op: "dock.toggle", panel: "map" })} />;
    return null;
  };

  return (
    <>
      <div
        class="stage-splitter"
        role="separator"
        aria-orientation="vertical"
        aria-label={RESIZE_SIDE_PANEL}
        aria-valuenow={shownWidth}
        aria-valuemin={170}
        aria-valuemax={620}
        tabIndex={0}
        data-testid="dock-width-splitter"
        onPointerDown={onWidthPointerDown}
        onKeyDown={onWidthKey}
      />
      <aside class="side-panel" style={{ width: `${shownWidth}px` }} aria-label={SIDE_PANEL} data-testid="side-panel">
        <div class="dock-toolbar">
          {dock.panels
            .filter((p) => offered(p.id))
            .map((p) => (
              <button
                key={p.id}
                type="button"
                class="dock-toggle"
                aria-pressed={p.shown}
                title={toggleTitle(p.title, p.shown)}
                data-testid={`dock-toggle-${p.id}`}
                onClick={() => act({ op: "dock.toggle", panel: p.id })}
              >
                {p.title}
              </button>
            ))}
          <button type="button" class="dock-hide-all" data-testid="dock-hide-all" onClick={() => act({ op: "dock.open", open: false })}>
            {HIDE_ALL}
          </button>
          {frames.settings && (
            <button
              type="button"
              class="dock-gear"
              data-testid="dock-frame-settings"
              title={FRAME_SETTINGS_GEAR}
              aria-label={FRAME_SETTINGS_GEAR}
              onClick={() => frames.settings?.()}
            >
              ⚙
            </button>
          )}
          {onPopOut && (
            <button type="button" class="dock-pop-out" data-testid="dock-pop-out" title={POP_OUT_FRAMES} onClick={onPopOut}>
              {POP_OUT}
            </button>
          )}
        </div>
        {shown.map((p, i) => {
          const next = shown[i + 1];
          const height = heights[p.id] ?? p.height ?? p.minHeight;
          return (
            <Fragment key={p.id}>
              <section
                ref={(el) => {
                  if (el) sections.current.set(p.id, el);
                  else sections.current.delete(p.id);
                }}
                class={p.fill ? "dock-panel fill" : "dock-panel"}
                style={p.fill ? { minHeight: `${p.minHeight}px` } : { height: `${height}px`, minHeight: `${p.minHeight}px` }}
                aria-label={p.title}
                data-testid={`dock-panel-${p.id}`}
              >
                <header class="dock-panel-head">
                  <h2>{p.title}</h2>
                  {i > 0 && (
                    <button
                      type="button"
                      class="dock-arrow"
                      title={moveTitle(p.title, "up")}
                      aria-label={moveTitle(p.title, "up")}
                      onClick={() => act({ op: "dock.move", panel: p.id, direction: "up" })}
                    >
                      ↑
                    </button>
                  )}
                  {next && (
                    <button
                      type="button"
                      class="dock-arrow"
                      title={moveTitle(p.title, "down")}
                      aria-label={moveTitle(p.title, "down")}
                      onClick={() => act({ op: "dock.move", panel: p.id, direction: "down" })}
                    >
                      ↓
                    </button>
                  )}
                </header>
                <div class="dock-panel-body">{content(p.id)}</div>
              </section>
              {next && (
                <div
                  class="dock-splitter"
                  role="separator"
                  aria-orientation="horizontal"
                  aria-label={RESIZE_PANELS}
                  tabIndex={0}
                  data-testid="dock-splitter"
                  onPointerDown={onSplitPointerDown(p, next)}
                  onKeyDown={onSplitKey(p, next)}
                />
              )}
            </Fragment>
          );
        })}
      </aside>
    </>
  );
}
