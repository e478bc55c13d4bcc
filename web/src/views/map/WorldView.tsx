// The world view: every placed zone on one canvas with its picture, links, labels,
// characters and the pulsing "you" marker. Outlines and link curves are built once per
// layout as Path2D objects in world pixels and drawn under a single transform; a frame is
// drawn only when something changed (the marker's pulse keeps frames coming while shown).

import type { TargetedKeyboardEvent, TargetedPointerEvent, TargetedWheelEvent } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import type { MapZoneSummary } from "../../core/events";
import type { LayoutResult } from "../../platform/map";
import type { MapCharacter } from "./mapData";
import {
  BAND_NAMES,
  BAND_ORDER,
  BOSSES,
  CARD_HINT,
  FORGED_LOOT,
  HIDDEN_FROM_MAP,
  LEGEND,
  LEGEND_ISOLATED,
  LEGEND_ROUTE,
  LEGEND_YOU,
  NOT_ON_FOOT,
  roomsChip,
  WHOLE_WORLD,
  WORLD_CANVAS_LABEL,
  YOU_ARE_HERE,
  ZOOM_IN,
  ZOOM_OUT,
} from "./strings";
import {
  artworkFiles,
  artworkSquare,
  type ArtworkLayout,
  fitWorld,
  focusZone,
  isNear,
  type LabelCandidate,
  linkBend,
  OPEN_ZONE_ZOOM,
  placeLabels,
  PX_PER_UNIT,
  traceSmoothed,
  wheelFactor,
  type WorldViewport,
  ZOOM_STEP,
  zoomAbout,
} from "./worldScene";

export const BAND_COLOURS: Record<string, string> = {
  town: "#d8b45a",
  newbie: "#6fbf73",
  mid: "#4f9bd9",
  upper: "#b07ad9",
  high: "#d95f5f",
  none: "#8a8f98",
};

interface SceneZone {
  index: number;
  summary: MapZoneSummary | undefined;
  path: Path2D | null;
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  cx: number;
  cy: number;
  art: { x: number; y: number; size: number };
  files: string[];
  colour: string;
  linked: boolean;
}

interface SceneLink {
  fromZone: number;
  toZone: number;
  x1: number;
  y1: number;
  cx: number;
  cy: number;
  x2: number;
  y2: number;
}

interface Scene {
  zones: SceneZone[];
  byIndex: Map<number, SceneZone>;
  near: Path2D | null;
  far: SceneLink[];
  neighbours: Map<number, Set<number>>;
  order: SceneZone[];
}

const hasPath2D = () => typeof Path2D !== "undefined";

function buildScene(layout: LayoutResult, zones: readonly MapZoneSummary[]): Scene {
  // The layout names zones by their numbers; the views by their index in the world's list.
  const summaries = new Map(zones.map((z) => [z.vnum, z]));
  const indexOf = (vnum: number) => summaries.get(vnum)?.index ?? -1 - vnum;
  const scale = PX_PER_UNIT / (layout.outlineScale || 4);
  const list: SceneZone[] = [];
  for (const [key, z] of Object.entries(layout.zones)) {
    const summary = summaries.get(typeof z.vnum === "number" ? z.vnum : Number(key));
    const index = summary?.index ?? indexOf(Number(key));
    const path = hasPath2D() ? new Path2D() : null;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (const ring of z.outline) {
      if (path) traceSmoothed(path, ring, scale);
      for (let i = 0; i + 1 < ring.length; i += 2) {
        x0 = Math.min(x0, ring[i] * scale);
        x1 = Math.max(x1, ring[i] * scale);
        y0 = Math.min(y0, ring[i + 1] * scale);
        y1 = Math.max(y1, ring[i + 1] * scale);
      }
    }
    const cx = z.x * PX_PER_UNIT;
    const cy = z.y * PX_PER_UNIT;
    if (x0 === Infinity) [x0, y0, x1, y1] = [cx - 20, cy - 20, cx + 20, cy + 20];
    const info = summary?.info as { artwork?: unknown; artworkLayout?: ArtworkLayout } | null | undefined;
    const art = artworkSquare({ x: z.x, y: z.y }, z.outline, info?.artworkLayout);
    list.push({
      index,
      summary,
      path,
      x0: Math.min(x0, art.x),
      y0: Math.min(y0, art.y),
      x1: Math.max(x1, art.x + art.size),
      y1: Math.max(y1, art.y + art.size),
      cx,
      cy,
      art,
      files: artworkFiles(info?.artwork),
      colour: BAND_COLOURS[summary?.band ?? "none"] ?? BAND_COLOURS.none,
      linked: z.linked,
    });
  }
  const near = hasPath2D() ? new Path2D() : null;
  const far: SceneLink[] = [];
  const neighbours = new Map<number, Set<number>>();
  for (const link of layout.links) {
    const a = layout.rooms[link.from];
    const b = layout.rooms[link.to];
    if (!a || !b) continue;
    const x1 = a[0] * PX_PER_UNIT;
    const y1 = a[1] * PX_PER_UNIT;
    const x2 = b[0] * PX_PER_UNIT;
    const y2 = b[1] * PX_PER_UNIT;
    const { cx, cy } = linkBend(x1, y1, x2, y2);
    const fromZone = indexOf(link.fromZone);
    const toZone = indexOf(link.toZone);
    if (!neighbours.has(fromZone)) neighbours.set(fromZone, new Set());
    if (!neighbours.has(toZone)) neighbours.set(toZone, new Set());
    neighbours.get(fromZone)!.add(toZone);
    neighbours.get(toZone)!.add(fromZone);
    if (link.true && isNear(layout, link.from, link.to)) {
      near?.moveTo(x1, y1);
      near?.quadraticCurveTo(cx, cy, x2, y2);
    } else far.push({ fromZone, toZone, x1, y1, cx, cy, x2, y2 });
  }
  const order = [...list].sort((a, b) => (b.summary?.rooms ?? 0) - (a.summary?.rooms ?? 0));
  return { zones: list, byIndex: new Map(list.map((z) => [z.index, z])), near, far, neighbours, order };
}

/** Zone pictures by file, loaded once; `onLoad` asks for a frame. */
const pictures = new Map<string, HTMLImageElement | "failed">();
function picture(files: string[], onLoad: () => void): HTMLImageElement | null {
  for (const file of files) {
    const known = pictures.get(file);
    if (known === "failed") continue;
    if (known) return known.complete && known.naturalWidth > 0 ? known : null;
    if (typeof Image === "undefined") return null;
    const img = new Image();
    pictures.set(file, img);
    img.onload = onLoad;
    img.onerror = () => {
      pictures.set(file, "failed");
      onLoad();
    };
    img.src = `${import.meta.env.BASE_URL ?? "/"}zone-artwork/${file}`;
    return null;
  }
  return null;
}

export interface WorldViewProps {
  layout: LayoutResult;
  zones: readonly MapZoneSummary[];
  characters: readonly MapCharacter[];
  /** The walking character's window. */
  walking: string | null;
  /** Room number → [zone index, floor]. */
  roomZones: Map<number, [number, number]>;
  selected: number | null;
  onSelect: (zone: number) => void;
  onOpen: (zone: number) => void;
  /** Frame times are recorded as performance measures "map-frame" when set. */
  measure?: boolean;
}

export function WorldView({ layout, zones, characters, walking, roomZones, selected, onSelect, onOpen, measure }: WorldViewProps) {
  const wrap = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const scene = useMemo(() => buildScene(layout, zones), [layout, zones]);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const view = useRef<WorldViewport | null>(null);
  const [hover, setHover] = useState<{ zone: number; x: number; y: number } | null>(null);
  const frame = useRef(0);
  const props = useRef({ characters, walking, selected, hover, roomZones });
  props.current = { characters, walking, selected, hover, roomZones };
  const [, setViewTick] = useState(0);

  const youZone = (() => {
    const me = characters.find((c) => c.window === walking);
    return me?.room != null ? (roomZones.get(me.room)?.[0] ?? null) : null;
  })();

  const draw = () => {
    frame.current = 0;
    const el = canvas.current;
    const v = view.current;
    const ctx = el?.getContext("2d");
    if (!el || !v || !ctx) return;
    // Frame times go to the performance timeline when asked for (also by a page flag, for browser benchmarks).
    const timed = measure ?? (globalThis as { kestrelMeasureMap?: boolean }).kestrelMeasureMap === true;
    const started = timed ? performance.now() : 0;
    const dpr = window.devicePixelRatio || 1;
    const { width, height } = size;
    const p = props.current;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, el.width, el.height);
    ctx.setTransform(dpr * v.zoom, 0, 0, dpr * v.zoom, dpr * v.ox, dpr * v.oy);
    const vx0 = -v.ox / v.zoom;
    const vy0 = -v.oy / v.zoom;
    const vx1 = (width - v.ox) / v.zoom;
    const vy1 = (height - v.oy) / v.zoom;
    const hotZone = p.hover?.zone ?? p.selected;
    const hot = new Set<number>();
    if (hotZone != null) {
      hot.add(hotZone);
      for (const n of scene.neighbours.get(hotZone) ?? []) hot.add(n);
    }
    const line = 1 / v.zoom;
    const current = youZone;
    const visible = (z: SceneZone) => !(z.x1 < vx0 || z.x0 > vx1 || z.y1 < vy0 || z.y0 > vy1);
    for (const z of scene.zones) {
      if (!z.path || !visible(z)) continue;
      ctx.globalAlpha = hot.has(z.index) ? 0.55 : 0.35;
      ctx.fillStyle = z.colour;
      ctx.fill(z.path);
    }
    // Pictures sit over the outlines' fill, under their edges; skipped while they would be tiny.
    if (v.zoom * 140 >= 12) {
      ctx.globalAlpha = 0.8;
      for (const z of scene.zones) {
        if (!z.files.length || !visible(z)) continue;
        const img = picture(z.files, request);
        if (img) ctx.drawImage(img, z.art.x, z.art.y, z.art.size, z.art.size);
      }
    }
    ctx.globalAlpha = 1;
    for (const z of scene.zones) {
      if (!z.path || !visible(z)) continue;
      ctx.lineWidth = (z.index === hotZone || z.index === current ? 3 : hot.has(z.index) ? 2 : 1.5) * line;
      ctx.strokeStyle = z.index === current ? "#ffe27a" : hot.has(z.index) ? "#ffffff" : z.colour;
      ctx.stroke(z.path);
    }
    ctx.lineWidth = 2 * line;
    ctx.strokeStyle = "rgba(255, 236, 160, 0.85)";
    if (scene.near) ctx.stroke(scene.near);
    if (hotZone != null) {
      ctx.strokeStyle = "rgba(255, 236, 160, 0.6)";
      ctx.setLineDash([6 * line, 5 * line]);
      ctx.beginPath();
      for (const l of scene.far) {
        if (l.fromZone !== hotZone && l.toZone !== hotZone) continue;
        ctx.moveTo(l.x1, l.y1);
        ctx.quadraticCurveTo(l.cx, l.cy, l.x2, l.y2);
      }
      ctx.stroke();
      ctx.setLineDash([]);
    }
    // Characters, then the pulsing marker of the walking one.
    let pulse = false;
    for (const c of p.characters) {
      if (c.room == null) continue;
      const at = layout.rooms[c.room];
      const zone = p.roomZones.get(c.room)?.[0];
      const centre = at
        ? [at[0] * PX_PER_UNIT, at[1] * PX_PER_UNIT]
        : zone != null && scene.byIndex.get(zone)
          ? [scene.byIndex.get(zone)!.cx, scene.byIndex.get(zone)!.cy]
          : null;
      if (!centre) continue;
      const you = c.window === p.walking;
      ctx.fillStyle = you ? "#ffe27a" : "#7fd4ff";
      ctx.beginPath();
      ctx.arc(centre[0], centre[1], (you ? 6 : 4.5) * line, 0, Math.PI * 2);
      ctx.fill();
      if (you) {
        const t = (performance.now() % 1400) / 1400;
        ctx.strokeStyle = `rgba(255, 226, 122, ${1 - t})`;
        ctx.lineWidth = 2 * line;
        ctx.beginPath();
        ctx.arc(centre[0], centre[1], (8 + 16 * t) * line, 0, Math.PI * 2);
        ctx.stroke();
        pulse = true;
      }
    }
    // Labels in screen pixels.
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const candidates: LabelCandidate[] = [];
    const seen = new Set<number>();
    const add = (z: SceneZone | undefined) => {
      if (!z || seen.has(z.index) || !z.summary) return;
      seen.add(z.index);
      candidates.push({ zone: z.index, name: z.summary.name, sub: z.summary.subLabel, sx: z.cx * v.zoom + v.ox, sy: z.cy * v.zoom + v.oy });
    };
    if (p.hover) add(scene.byIndex.get(p.hover.zone));
    if (p.selected != null) add(scene.byIndex.get(p.selected));
    for (const z of scene.order) {
      const sx = z.cx * v.zoom + v.ox;
      const sy = z.cy * v.zoom + v.oy;
      if (sx < 0 || sy < 0 || sx > width || sy > height) continue;
      add(z);
    }
    ctx.textAlign = "center";
    for (const l of placeLabels(candidates, width, height)) {
      ctx.fillStyle = "rgba(12, 16, 24, 0.72)";
      ctx.fillRect(l.x0, l.y0, l.x1 - l.x0, l.y1 - l.y0);
      ctx.fillStyle = "#f4f1e8";
      ctx.font = "bold 12px system-ui, sans-serif";
      ctx.fillText(l.name, l.sx, l.sy + 1);
      ctx.fillStyle = "#c9c3b4";
      ctx.font = "10px system-ui, sans-serif";
      ctx.fillText(l.sub, l.sx, l.sy + 14);
    }
    if (timed) performance.measure("map-frame", { start: started, end: performance.now() });
    if (pulse) request();
  };
  const drawRef = useRef(draw);
  drawRef.current = draw;
  const request = () => {
    if (!frame.current && typeof requestAnimationFrame === "function") frame.current = requestAnimationFrame(() => drawRef.current());
  };
  useEffect(() => () => (frame.current ? cancelAnimationFrame(frame.current) : undefined), []);

  // The canvas follows its box's size.
  useLayoutEffect(() => {
    const el = wrap.current;
    if (!el) return;
    const measureBox = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    measureBox();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measureBox);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useLayoutEffect(() => {
    const el = canvas.current;
    if (!el || !size.width || !size.height) return;
    const dpr = window.devicePixelRatio || 1;
    el.width = Math.round(size.width * dpr);
    el.height = Math.round(size.height * dpr);
    if (!view.current) {
      const z = selected != null ? scene.byIndex.get(selected) : undefined;
      view.current = z
        ? focusZone(z.cx / PX_PER_UNIT, z.cy / PX_PER_UNIT, size.width, size.height)
        : fitWorld(layout.bounds, size.width, size.height);
    }
    request();
  }, [size.width, size.height]);

  useEffect(() => {
    view.current = size.width ? fitWorld(layout.bounds, size.width, size.height) : null;
    request();
  }, [layout]);
  useEffect(request, [scene, characters, walking, selected, hover, roomZones]);

  const setView = (next: WorldViewport) => {
    const zoomedIn = view.current != null && next.zoom > view.current.zoom;
    view.current = next;
    setViewTick((n) => n + 1);
    request();
    if (zoomedIn && next.zoom >= OPEN_ZONE_ZOOM && props.current.selected != null) onOpen(props.current.selected);
  };
  const zoomBy = (factor: number, sx = size.width / 2, sy = size.height / 2) => {
    if (view.current) setView(zoomAbout(view.current, factor, sx, sy));
  };

  const zoneAt = (sx: number, sy: number): number | null => {
    const v = view.current;
    if (!v) return null;
    const wx = (sx - v.ox) / v.zoom;
    const wy = (sy - v.oy) / v.zoom;
    const ctx = canvas.current?.getContext("2d");
    for (let i = scene.zones.length - 1; i >= 0; i--) {
      const z = scene.zones[i];
      if (wx < z.x0 || wx > z.x1 || wy < z.y0 || wy > z.y1) continue;
      if (!ctx || !z.path) return z.index;
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      const inside = ctx.isPointInPath(z.path, wx, wy);
      ctx.restore();
      const inPicture = wx >= z.art.x && wx <= z.art.x + z.art.size && wy >= z.art.y && wy <= z.art.y + z.art.size && z.files.length > 0;
      if (inside || inPicture) return z.index;
    }
    return null;
  };

  const drag = useRef<{ x: number; y: number; ox: number; oy: number; moved: boolean } | null>(null);
  const suppressClick = useRef(false);
  const local = (e: { clientX: number; clientY: number }) => {
    const r = canvas.current!.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top] as const;
  };
  const onPointerDown = (e: TargetedPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0 || !view.current) return;
    drag.current = { x: e.clientX, y: e.clientY, ox: view.current.ox, oy: view.current.oy, moved: false };
    suppressClick.current = false;
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: TargetedPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current;
    if (d && view.current) {
      const dx = e.clientX - d.x;
      const dy = e.clientY - d.y;
      if (!d.moved && Math.hypot(dx, dy) >= 4) d.moved = true;
      if (d.moved) {
        view.current = { ...view.current, ox: d.ox + dx, oy: d.oy + dy };
        request();
        return;
      }
    }
    const [sx, sy] = local(e);
    const zone = zoneAt(sx, sy);
    setHover((h) =>
      zone == null ? null : h && h.zone === zone && Math.abs(h.x - sx) < 2 && Math.abs(h.y - sy) < 2 ? h : { zone, x: sx, y: sy },
    );
  };
  const onPointerUp = () => {
    if (drag.current?.moved) suppressClick.current = true;
    drag.current = null;
  };
  const onClick = (e: MouseEvent) => {
    if (suppressClick.current) return void (suppressClick.current = false);
    const [sx, sy] = local(e);
    const zone = zoneAt(sx, sy);
    if (zone != null) onSelect(zone);
  };
  const onDblClick = (e: MouseEvent) => {
    const [sx, sy] = local(e);
    const zone = zoneAt(sx, sy);
    if (zone != null) onOpen(zone);
  };
  const onWheel = (e: TargetedWheelEvent<HTMLCanvasElement>) => {
    e.preventDefault();
    const [sx, sy] = local(e);
    zoomBy(wheelFactor(e.deltaY), sx, sy);
  };
  const onKeyDown = (e: TargetedKeyboardEvent<HTMLCanvasElement>) => {
    const v = view.current;
    if (!v) return;
    const pan: Record<string, [number, number]> = { ArrowLeft: [60, 0], ArrowRight: [-60, 0], ArrowUp: [0, 60], ArrowDown: [0, -60] };
    if (pan[e.key]) {
      e.preventDefault();
      setView({ ...v, ox: v.ox + pan[e.key][0], oy: v.oy + pan[e.key][1] });
    } else if (e.key === "+" || e.key === "=") {
      e.preventDefault();
      zoomBy(ZOOM_STEP);
    } else if (e.key === "-" || e.key === "_") {
      e.preventDefault();
      zoomBy(1 / ZOOM_STEP);
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      const zone = selected ?? zoneAt(size.width / 2, size.height / 2);
      if (zone == null) return;
      if (e.key === "Enter") onOpen(zone);
      else onSelect(zone);
    }
  };

  const cardZone = hover?.zone ?? null;
  const card = cardZone != null ? zones.find((z) => z.index === cardZone) : undefined;
  const cardLinked = cardZone != null ? scene.byIndex.get(cardZone)?.linked !== false : true;

  return (
    <div class="world-view" data-testid="world-view">
      <div class="world-canvas-wrap" ref={wrap}>
        <canvas
          ref={canvas}
          class="world-canvas"
          tabIndex={0}
          role="img"
          aria-label={WORLD_CANVAS_LABEL}
          data-testid="world-canvas"
          style={{ width: `${size.width}px`, height: `${size.height}px` }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerLeave={() => setHover(null)}
          onClick={onClick}
          onDblClick={onDblClick}
          onWheel={onWheel}
          onKeyDown={onKeyDown}
        />
        {card && hover && (
          <ZoneCard
            zone={card}
            linked={cardLinked}
            here={youZone === card.index}
            style={{
              left: `${Math.min(hover.x + 14, Math.max(0, size.width - 260))}px`,
              top: `${Math.min(hover.y + 14, Math.max(0, size.height - 160))}px`,
            }}
          />
        )}
        <div class="world-zoom">
          <button type="button" data-testid="world-zoom-in" title={ZOOM_IN} aria-label={ZOOM_IN} onClick={() => zoomBy(ZOOM_STEP)}>
            +
          </button>
          <button type="button" data-testid="world-zoom-out" title={ZOOM_OUT} aria-label={ZOOM_OUT} onClick={() => zoomBy(1 / ZOOM_STEP)}>
            −
          </button>
          <button
            type="button"
            data-testid="whole-world"
            onClick={() => size.width && setView(fitWorld(layout.bounds, size.width, size.height))}
          >
            {WHOLE_WORLD}
          </button>
        </div>
      </div>
      <WorldLegend />
    </div>
  );
}

export function ZoneCard({
  zone,
  linked,
  here,
  style,
}: {
  zone: MapZoneSummary;
  linked: boolean;
  here: boolean;
  style?: Record<string, string>;
}) {
  const info = (zone.info ?? {}) as { about?: string; bosses?: { name: string; level: number }[]; place?: string };
  const chips = [zone.levelLabel, roomsChip(zone.rooms)];
  if (!linked || info.place === "shelf") chips.push(NOT_ON_FOOT);
  if (info.place === "hidden") chips.push(HIDDEN_FROM_MAP);
  return (
    <div class="zone-card" style={style} data-testid="zone-card" role="tooltip">
      <div class="zone-card-name">
        <span class="band-dot" style={{ background: BAND_COLOURS[zone.band] }} />
        {zone.name}
      </div>
      {here && <div class="zone-card-here">{YOU_ARE_HERE}</div>}
      <div class="zone-card-chips">
        {chips.map((c) => (
          <span key={c} class="chip">
            {c}
          </span>
        ))}
      </div>
      {info.about && <p class="zone-card-about">{info.about}</p>}
      {info.bosses && info.bosses.length > 0 && (
        <div class="zone-card-bosses">
          <strong>{BOSSES}</strong>
          {info.bosses.map((b) => (
            <span key={b.name}>
              {b.name}
              {` L${b.level}`}
            </span>
          ))}
        </div>
      )}
      {zone.forgeLine && (
        <div class="zone-card-forge">
          <strong>{FORGED_LOOT}</strong> {zone.forgeLine}
        </div>
      )}
      <div class="zone-card-hint">{CARD_HINT}</div>
    </div>
  );
}

function WorldLegend() {
  return (
    <details class="map-legend" data-testid="world-legend">
      <summary>{LEGEND}</summary>
      <ul>
        {BAND_ORDER.map((b) => (
          <li key={b}>
            <span class="band-dot" style={{ background: BAND_COLOURS[b] }} />
            {BAND_NAMES[b]}
          </li>
        ))}
        <li>
          <span class="band-dot you-dot" />
          {LEGEND_YOU}
        </li>
        <li>
          <span class="legend-line" />
          {LEGEND_ROUTE}
        </li>
        <li>{LEGEND_ISOLATED}</li>
      </ul>
    </details>
  );
}
