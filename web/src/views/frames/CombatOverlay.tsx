// The combat overlay on the master window's text: the "Party & self" and "Targets" panels
// (the party and room frames), "Move frames" / "Lock frames" with dragging and arrow keys,
// and the scrolling combat numbers. The core places the panels and lays out the numbers.

import type { TargetedKeyboardEvent, TargetedPointerEvent } from "preact";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { FramesPort } from "./framesPort";
import { PartyFrame } from "./PartyFrame";
import { RoomFrame } from "./RoomFrame";
import { PARTY_OVERLAY, PREVIEW_NUMBERS, TARGETS_OVERLAY } from "./strings";
import type { CombatNumberDoc, OverlayRect, OverlayState } from "./types";
import { useFramesDoc } from "./useFramesDoc";

interface Props {
  core: IntentSink;
  bus: EventBus<unknown>;
  port: FramesPort;
}

type PanelName = "party" | "enemies";

interface Box {
  width: number;
  height: number;
}

const ask = (core: IntentSink, doc: object) => core.intent(doc as Parameters<IntentSink["intent"]>[0]);

/** The size of the pane this overlay covers: the overlay fills it, so its own size. */
function usePaneSize(ref: { current: HTMLDivElement | null }): Box | null {
  const [box, setBox] = useState<Box | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const next = { width: el.clientWidth, height: el.clientHeight };
      setBox((old) => (old && old.width === next.width && old.height === next.height ? old : next));
    };
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [ref]);
  return box;
}

export function CombatOverlay({ core, bus, port }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  const box = usePaneSize(ref);
  const [state, setState] = useState<OverlayState | null>(null);
  const [numbers, setNumbers] = useState<CombatNumberDoc[]>([]);
  const [dragRect, setDragRect] = useState<{ panel: PanelName; rect: OverlayRect } | null>(null);
  const doc = useFramesDoc(port);
  const pane = box ? { paneWidth: box.width, paneHeight: box.height } : null;

  const read = useCallback(() => {
    if (!pane) return;
    setState(ask(core, { op: "overlay.state", ...pane }) as OverlayState);
  }, [core, pane?.paneWidth, pane?.paneHeight]);

  useEffect(() => {
    read();
    const list = ask(core, { op: "overlay.numbers" }) as { numbers?: CombatNumberDoc[] } | null;
    setNumbers(list?.numbers ?? []);
    return bus.subscribe((event) => {
      const e = event as { type?: string; document?: string; numbers?: CombatNumberDoc[] };
      if (e?.type === "combatNumbers") setNumbers(e.numbers ?? []);
      else if (e?.type === "frames" || e?.type === "windows" || (e?.type === "settingsChanged" && e.document === "preferences")) read();
    });
  }, [bus, core, read]);

  // The empty overlay stays in place, without a size of its own on screen, so that it can
  // measure the pane before there is anything to show.
  if (!box || !state?.shown || !pane) return <div ref={ref} class="combat-overlay" />;

  const rectOf = (panel: PanelName) => (dragRect?.panel === panel ? dragRect.rect : state[panel]);

  const onPointerDown = (panel: PanelName) => (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (!state.unlocked || e.button !== 0) return;
    e.preventDefault();
    const start = state[panel].position;
    const x0 = e.clientX;
    const y0 = e.clientY;
    const target = e.currentTarget;
    target.setPointerCapture?.(e.pointerId);
    const move = (m: PointerEvent, store: boolean) => {
      const rect = ask(core, { op: "overlay.drag", panel, ...pane, start, dx: m.clientX - x0, dy: m.clientY - y0, store }) as OverlayRect;
      setDragRect(store ? null : { panel, rect });
    };
    const onMove = (m: PointerEvent) => move(m, false);
    const onUp = (m: PointerEvent) => {
      target.removeEventListener("pointermove", onMove);
      target.removeEventListener("pointerup", onUp);
      move(m, true);
      read();
    };
    target.addEventListener("pointermove", onMove);
    target.addEventListener("pointerup", onUp);
  };
  const onKeyDown = (panel: PanelName) => (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    if (!state.unlocked || !e.key.startsWith("Arrow") || e.target !== e.currentTarget) return;
    e.preventDefault();
    ask(core, { op: "overlay.nudge", panel, ...pane, key: e.key, shift: e.shiftKey });
    read();
  };

  const panel = (name: PanelName, title: string, content: preact.ComponentChildren) => {
    const r = rectOf(name);
    return (
      <div
        class={state.unlocked ? "overlay-panel unlocked" : "overlay-panel"}
        style={{ left: `${r.x}px`, top: `${r.y}px`, width: `${r.width}px`, maxHeight: `${r.height}px`, opacity: state.opacity }}
        role="region"
        aria-label={title}
        tabIndex={state.unlocked ? 0 : undefined}
        data-testid={`overlay-${name}`}
        onPointerDown={onPointerDown(name)}
        onKeyDown={onKeyDown(name)}
      >
        <div class="overlay-panel-title">{title}</div>
        {content}
      </div>
    );
  };

  return (
    <div ref={ref} class="combat-overlay" data-testid="combat-overlay">
      {panel("party", PARTY_OVERLAY, <PartyFrame port={port} doc={doc} />)}
      {panel("enemies", TARGETS_OVERLAY, <RoomFrame port={port} doc={doc} titled={false} />)}
      {state.scrolling && (
        <div class="combat-numbers" aria-hidden="true">
          {numbers.map((n) => (
            <div
              key={n.id}
              class={`combat-number ${n.lane} ${n.kind}${n.large ? " large" : ""}`}
              style={{ top: `${10 + n.slot * 10}%` }}
              data-testid="combat-number"
            >
              {n.title} {n.amount}
              <span class="combat-number-detail">{n.detail}</span>
            </div>
          ))}
        </div>
      )}
      <div class="overlay-controls">
        {state.scrolling && (
          <button type="button" onClick={() => ask(core, { op: "overlay.preview" })}>
            {PREVIEW_NUMBERS}
          </button>
        )}
        <button type="button" data-testid="overlay-lock" onClick={() => ask(core, { op: "overlay.lock", unlocked: !state.unlocked })}>
          {state.lockLabel}
        </button>
      </div>
    </div>
  );
}
