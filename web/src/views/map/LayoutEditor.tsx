// The shared world-map layout editor, offered to implementors over the world view: "Edit
// layout" reads the shared layout record, the draft starts from a fresh layout with hidden
// zones included, zones and pictures are dragged on an editing surface, and "Save layout"
// sends the draft for every player.

import type { ComponentChildren } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import { inlineLayout, type LayoutResult } from "../../platform/map";
import type { InlineLayout } from "../../platform/map/layoutRunner";
import type { MapZoneSummary } from "../../core/events";
import { asker } from "./mapData";
import {
  buildDraft,
  draftPositions,
  editZone,
  type LayoutDraft,
  placedOutline,
  type ReviewFlags,
  type SharedLayoutRecord,
  toggleHidden,
} from "./layoutDraft";
import * as S from "./layoutStrings";
import "./layoutEditor.css";
import { ARTWORK_FALLBACK, ARTWORK_KINDS, artworkSquare, type ArtworkLayout, PX_PER_UNIT } from "./worldScene";

export interface LayoutEditorProps {
  core: IntentSink;
  bus: EventBus<unknown>;
  /** The implementor's character window. */
  window: string;
  /** The published layout the world view shows. */
  layout: LayoutResult;
  zones: readonly MapZoneSummary[];
  /** Lays out on the page (the fresh layout with hidden zones included). */
  inline?: InlineLayout;
  /** The save went through: the map loads again. */
  onSaved: () => void;
  onEditing?: (editing: boolean) => void;
  /** The published world view, shown while not editing. */
  children?: ComponentChildren;
}

interface EditEvent {
  type: "worldMapEdit";
  window: string;
  token?: number;
  action: "get" | "set" | "drop";
  ok: boolean;
  record?: SharedLayoutRecord;
  message?: string;
  error?: string;
}

interface Drag {
  zone: number;
  picture: boolean;
  sx: number;
  sy: number;
  x: number;
  y: number;
  moving: boolean;
}

const DRAG_THRESHOLD = 4;

function kindLabel(kind: string): string {
  const base = kind === "overworld" ? "Overworld terrain" : kind.charAt(0).toUpperCase() + kind.slice(1).replace(/_/g, " ");
  const fallback = ARTWORK_FALLBACK[kind];
  return fallback ? `${base} (picture coming; shows ${fallback.replace(/_/g, " ")})` : base;
}

let defaultInline: InlineLayout | null = null;

export function LayoutEditor({ core, bus, window, layout, zones, inline, onSaved, onEditing, children }: LayoutEditorProps) {
  const ask = asker(core);
  const [busy, setBusy] = useState<"get" | "set" | null>(null);
  const [draft, setDraft] = useState<LayoutDraft | null>(null);
  const [error, setError] = useState("");
  const [note, setNote] = useState("");
  const [selected, setSelected] = useState<number | null>(null);
  const [menu, setMenu] = useState<number | null>(null);
  const [showHidden, setShowHidden] = useState(false);
  const token = useRef(0);
  const drag = useRef<Drag | null>(null);
  const state = useRef({ draft, layout, window });
  state.current = { draft, layout, window };
  const names = useMemo(() => new Map(zones.map((z) => [z.vnum, z.name])), [zones]);

  const drop = () => {
    setDraft(null);
    setSelected(null);
    setMenu(null);
    onEditing?.(false);
  };

  useEffect(
    () =>
      bus.subscribe((raw) => {
        const e = raw as EditEvent;
        if (e.type !== "worldMapEdit" || e.window !== state.current.window) return;
        if (e.action === "drop") {
          token.current++;
          setBusy(null);
          drop();
          if (e.error) setError(e.error);
          return;
        }
        if (e.token !== token.current) return;
        setBusy(null);
        if (!e.ok) return setError(e.error ?? "");
        if (e.action === "set") {
          drop();
          setNote(e.message ?? "");
          onSaved();
          return;
        }
        void begin(e.record!);
      }),
    [bus],
  );

  async function begin(record: SharedLayoutRecord) {
    const mine = token.current;
    let text: string;
    try {
      text = (ask({ op: "map.worldSource" }) as { text: string }).text;
    } catch (e) {
      return setError(e instanceof Error ? e.message : String(e));
    }
    const run = inline ?? (defaultInline ??= inlineLayout());
    const reply = await run({ text, showHidden: true });
    if (mine !== token.current) return;
    if ("error" in reply) return setError(reply.error);
    setDraft(buildDraft(state.current.window, record, reply.layout, state.current.layout));
    onEditing?.(true);
  }

  const request = (doc: object) => {
    setError("");
    setNote("");
    const answer = ask({ ...doc, window }) as { ok: boolean; token?: number; error?: string };
    if (!answer.ok) return setError(answer.error ?? "");
    token.current = answer.token ?? token.current + 1;
    setBusy((doc as { op: string }).op === "worldMap.set" ? "set" : "get");
  };

  if (!draft) {
    return (
      <div class="layout-editor">
        <div class="layout-editor-bar">
          <button type="button" data-testid="layout-edit" disabled={busy != null} onClick={() => request({ op: "worldMap.get" })}>
            {busy ? S.LOADING : S.EDIT_LAYOUT}
          </button>
          {note && (
            <span role="status" data-testid="layout-note">
              {note}
            </span>
          )}
          {error && (
            <span role="alert" data-testid="layout-error">
              {error}
            </span>
          )}
        </div>
        {children}
      </div>
    );
  }

  const update = (next: LayoutDraft) => setDraft(next);
  const visible = [...draft.zones.values()].filter((z) => showHidden || !draft.hidden.has(z.zone));
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const z of draft.zones.values()) {
    x0 = Math.min(x0, z.x * PX_PER_UNIT);
    y0 = Math.min(y0, z.y * PX_PER_UNIT);
    x1 = Math.max(x1, z.x * PX_PER_UNIT);
    y1 = Math.max(y1, z.y * PX_PER_UNIT);
  }
  if (x0 === Infinity) [x0, y0, x1, y1] = [0, 0, 0, 0];
  const pad = 200;
  const box = { x: x0 - pad, y: y0 - pad, w: x1 - x0 + 2 * pad, h: y1 - y0 + 2 * pad };
  const scale = PX_PER_UNIT / 4;
  const sel = selected != null ? draft.zones.get(selected) : undefined;
  const square = (z: NonNullable<typeof sel>) => artworkSquare({ x: z.x, y: z.y }, placedOutline(z, 4), z.layout);

  const place = (layoutNow: ArtworkLayout | null, size: number, dx: number, dy: number) =>
    (ask({ op: "worldMap.placeArtwork", layout: layoutNow, size, dx, dy }) as { layout: ArtworkLayout }).layout;

  const onPointerDown = (e: PointerEvent, zone: number, picture: boolean) => {
    if (e.button !== 0) return;
    const z = draft.zones.get(zone)!;
    setSelected(zone);
    setMenu(null);
    drag.current = {
      zone,
      picture,
      sx: e.clientX,
      sy: e.clientY,
      x: picture ? (z.layout?.dx ?? 0) : z.x,
      y: picture ? (z.layout?.dy ?? 0) : z.y,
      moving: false,
    };
    e.stopPropagation();
  };
  const onPointerMove = (e: PointerEvent) => {
    const d = drag.current;
    const current = state.current.draft;
    if (!d || !current) return;
    const dx = e.clientX - d.sx;
    const dy = e.clientY - d.sy;
    if (!d.moving && Math.hypot(dx, dy) < DRAG_THRESHOLD) return;
    d.moving = true;
    const z = current.zones.get(d.zone)!;
    if (d.picture) {
      const size = square(z).size;
      setDraft(editZone(current, d.zone, { layout: place(z.layout, size, d.x + dx, d.y + dy) }));
    } else {
      const moved = ask({ op: "worldMap.drag", x: d.x, y: d.y, dx, dy, zoom: 1 }) as { x: number; y: number };
      setDraft(editZone(current, d.zone, moved));
    }
  };
  const onPointerUp = () => void (drag.current = null);

  const resize = (size: number) => {
    if (!sel) return;
    // A new size makes a sized picture, keeping its offset.
    update(editZone(draft, sel.zone, { layout: place(null, size, sel.layout?.dx ?? 0, sel.layout?.dy ?? 0) }));
  };
  const review = sel?.review;
  const complete = review ? review.revamped && review.bosses && review.loot && review.playtested : false;

  return (
    <div class="layout-editor editing">
      <div class="layout-editor-bar">
        <button
          type="button"
          data-testid="layout-save"
          disabled={!draft.dirty || busy != null}
          onClick={() => request({ op: "worldMap.set", revision: draft.revision, positions: draftPositions(draft) })}
        >
          {busy === "set" ? S.SAVING : S.SAVE_LAYOUT}
        </button>
        <button
          type="button"
          data-testid="layout-cancel"
          onClick={() => {
            ask({ op: "worldMap.cancel" });
            token.current++;
            setBusy(null);
            drop();
          }}
        >
          {S.CANCEL}
        </button>
        <label>
          <input type="checkbox" checked={showHidden} onChange={(e) => setShowHidden(e.currentTarget.checked)} />
          {S.SHOW_HIDDEN_ZONES}
        </label>
        {error && (
          <span role="alert" data-testid="layout-error">
            {error}
          </span>
        )}
      </div>
      <svg
        class="layout-editor-surface"
        role="img"
        aria-label={S.EDITOR_SURFACE}
        data-testid="layout-surface"
        width={box.w}
        height={box.h}
        viewBox={`${box.x} ${box.y} ${box.w} ${box.h}`}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerLeave={onPointerUp}
      >
        {visible.map((z) => {
          const hidden = draft.hidden.has(z.zone);
          const name = (names.get(z.zone) ?? `Zone ${z.zone}`) + (hidden ? S.HIDDEN_SUFFIX : "");
          const art = square(z);
          return (
            <g
              key={z.zone}
              data-testid="layout-zone"
              data-zone={z.zone}
              class={z.zone === selected ? "selected" : ""}
              onPointerDown={(e) => onPointerDown(e as unknown as PointerEvent, z.zone, false)}
              onContextMenu={(e) => {
                e.preventDefault();
                setSelected(z.zone);
                setMenu(z.zone);
              }}
            >
              {placedOutline(z, 4).map((ring, i) => (
                <polygon key={i} points={ring.map((v) => v * scale).join(" ")} fill={hidden ? "#8884" : "#4f9bd944"} stroke="#4f9bd9" />
              ))}
              {z.zone === selected && (
                <rect
                  data-testid="layout-picture"
                  x={art.x}
                  y={art.y}
                  width={art.size}
                  height={art.size}
                  fill="none"
                  stroke="#d8b45a"
                  stroke-dasharray="6 4"
                  onPointerDown={(e) => onPointerDown(e as unknown as PointerEvent, z.zone, true)}
                />
              )}
              <circle cx={z.x * PX_PER_UNIT} cy={z.y * PX_PER_UNIT} r={6} />
              <text x={z.x * PX_PER_UNIT} y={z.y * PX_PER_UNIT - 10} text-anchor="middle">
                {name}
              </text>
            </g>
          );
        })}
      </svg>
      <p class="map-legend">{S.EDIT_LEGEND}</p>
      {menu != null && (
        <div role="menu" class="layout-menu" data-testid="layout-menu">
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              update(toggleHidden(draft, menu));
              setMenu(null);
            }}
          >
            {draft.hidden.has(menu) ? S.RESTORE_TO_MAP : S.HIDE_FROM_MAP}
          </button>
          <button type="button" role="menuitem" onClick={() => setMenu(null)}>
            {S.CANCEL}
          </button>
        </div>
      )}
      {sel && (
        <section class="layout-zone-tools" aria-label={names.get(sel.zone) ?? `Zone ${sel.zone}`} data-testid="layout-tools">
          <label>
            {S.ARTWORK}{" "}
            <select value={sel.kind} onChange={(e) => update(editZone(draft, sel.zone, { kind: e.currentTarget.value }))}>
              <option value="">{S.DEFAULT_OUTLINE}</option>
              {ARTWORK_KINDS.map((k) => (
                <option key={k} value={k}>
                  {kindLabel(k)}
                </option>
              ))}
            </select>
          </label>
          <button type="button" onClick={() => update(editZone(draft, sel.zone, { layout: { mode: "fit" } }))}>
            {S.FIT_ARTWORK}
          </button>
          <button type="button" aria-label="Smaller picture" onClick={() => resize(Math.max(16, square(sel).size * 0.9))}>
            {S.SMALLER}
          </button>
          <label>
            {S.SIZE}{" "}
            <input
              type="number"
              min={16}
              max={10000}
              value={Math.round(square(sel).size)}
              onChange={(e) => {
                const v = Number(e.currentTarget.value);
                if (Number.isFinite(v)) resize(v);
              }}
            />
          </label>
          <button type="button" aria-label="Larger picture" onClick={() => resize(Math.min(10000, square(sel).size * 1.1))}>
            {S.LARGER}
          </button>
          {sel.layout && (sel.layout.dx != null || sel.layout.dy != null) && (
            <button
              type="button"
              onClick={() => {
                const { dx: _dx, dy: _dy, ...rest } = sel.layout!;
                update(editZone(draft, sel.zone, { layout: rest }));
              }}
            >
              {S.CENTER}
            </button>
          )}
          <button type="button" onClick={() => update(editZone(draft, sel.zone, { layout: null }))}>
            {S.DEFAULT_SIZE}
          </button>
          <p class="layout-hint">{S.DRAG_PICTURE}</p>
          {review && (
            <fieldset>
              <legend>{S.ZONE_APPROVAL + (complete ? S.COMPLETE : S.IN_REVIEW)}</legend>
              {S.REVIEW_FLAGS.map(([flag, label]) => (
                <label key={flag}>
                  <input
                    type="checkbox"
                    checked={review[flag as keyof ReviewFlags]}
                    onChange={(e) => update(editZone(draft, sel.zone, { review: { ...review, [flag]: e.currentTarget.checked } }))}
                  />
                  {label}
                </label>
              ))}
            </fieldset>
          )}
          <button type="button" onClick={() => update(toggleHidden(draft, sel.zone))}>
            {draft.hidden.has(sel.zone) ? S.RESTORE_SELECTED : S.HIDE_SELECTED}
          </button>
        </section>
      )}
    </div>
  );
}
