// The zone view: one floor of one zone with floor navigation, zoom (0.5–4, zooming out at
// 0.5 goes to the world view), drag to pan, "Fit floor", following the character, the
// legend and the notices the core composes.

import type { TargetedPointerEvent, TargetedWheelEvent } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { ZoneViewDoc, ZoneViewExit } from "../../core/intents";
import { ZoneSvg } from "./ZoneSvg";
import { DOWN_ONE, FIT_FLOOR, FLOOR_CHOICE, LEGEND, MAIN_LEVEL, UP_ONE, ZONE_LEGEND, ZOOM_IN, ZOOM_TO_WORLD } from "./strings";
import { wheelFactor } from "./worldScene";

const MIN = 0.5;
const MAX = 4;

export interface ZoneViewProps {
  doc: ZoneViewDoc;
  /** Keep the walking character's room centred. */
  follow: boolean;
  onRoom: (room: number) => void;
  onMarker: (marker: NonNullable<ZoneViewExit["zoneMarker"]>) => void;
  onFloor: (floor: number) => void;
  onWorld: () => void;
  /** The user panned or zoomed: following stops. */
  onMoved?: () => void;
}

export function ZoneView({ doc, follow, onRoom, onMarker, onFloor, onWorld, onMoved }: ZoneViewProps) {
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const drag = useRef<{ x: number; y: number; px: number; py: number; moved: boolean; scale: number } | null>(null);
  const suppress = useRef(false);
  const box = useRef<HTMLDivElement>(null);

  // A new zone or floor starts fitted.
  useEffect(() => {
    setZoom(1);
    setPan({ x: 0, y: 0 });
  }, [doc.zone, doc.floor]);

  const me = doc.characters.find((c) => c.walking);
  const centre = follow && me ? { x: me.x, y: me.y } : { x: doc.width / 2 - pan.x, y: doc.height / 2 - pan.y };
  const vw = doc.width / zoom;
  const vh = doc.height / zoom;
  const viewBox = `${centre.x - vw / 2} ${centre.y - vh / 2} ${vw} ${vh}`;

  const zoomTo = (next: number) => {
    if (next < MIN || (zoom <= MIN && next <= MIN && next < zoom)) {
      if (zoom <= MIN) return onWorld();
      next = MIN;
    }
    setZoom(Math.min(MAX, next));
  };

  const onWheel = (e: TargetedWheelEvent<HTMLDivElement>) => {
    e.preventDefault();
    const next = zoom * wheelFactor(e.deltaY);
    if (next < zoom && zoom <= MIN) return onWorld();
    setZoom(Math.min(MAX, Math.max(MIN, next)));
  };
  const onPointerDown = (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const rect = box.current?.getBoundingClientRect();
    const scale = rect && rect.width > 0 ? Math.max(vw / rect.width, vh / rect.height) : 1;
    drag.current = { x: e.clientX, y: e.clientY, px: pan.x, py: pan.y, moved: false, scale };
    suppress.current = false;
  };
  const onPointerMove = (e: TargetedPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.x;
    const dy = e.clientY - d.y;
    if (!d.moved && Math.hypot(dx, dy) < 4) return;
    if (!d.moved) {
      d.moved = true;
      if (follow && me) {
        d.px = doc.width / 2 - me.x;
        d.py = doc.height / 2 - me.y;
      }
      onMoved?.();
    }
    setPan({ x: d.px + dx * d.scale, y: d.py + dy * d.scale });
  };
  const onPointerUp = () => {
    if (drag.current?.moved) suppress.current = true;
    drag.current = null;
  };
  const onRoomClick = (room: number) => {
    if (suppress.current) return void (suppress.current = false);
    onRoom(room);
  };

  const floors = doc.floors.map((f) => f.floor);
  const index = floors.indexOf(doc.floor);
  const below = index >= 0 && index + 1 < floors.length ? floors[index + 1] : null;
  const above = index > 0 ? floors[index - 1] : null;

  return (
    <div class="zone-view" data-testid="zone-view">
      <div class="zone-controls">
        {floors.length > 1 && (
          <div class="floor-nav" role="group" aria-label={FLOOR_CHOICE}>
            {doc.floor !== 0 && floors.includes(0) && (
              <button type="button" onClick={() => onFloor(0)}>
                {MAIN_LEVEL}
              </button>
            )}
            {below !== null && (
              <button type="button" onClick={() => onFloor(below)}>
                {DOWN_ONE}
              </button>
            )}
            <select
              aria-label={FLOOR_CHOICE}
              data-testid="floor-choice"
              value={String(doc.floor)}
              onChange={(e) => onFloor(Number(e.currentTarget.value))}
            >
              {doc.floors.map((f) => (
                <option key={f.floor} value={String(f.floor)}>
                  {f.label}
                </option>
              ))}
            </select>
            {above !== null && (
              <button type="button" onClick={() => onFloor(above)}>
                {UP_ONE}
              </button>
            )}
          </div>
        )}
        <div class="zone-zoom">
          <button
            type="button"
            title={zoom <= MIN ? ZOOM_TO_WORLD : undefined}
            aria-label={zoom <= MIN ? ZOOM_TO_WORLD : "Zoom out"}
            data-testid="zone-zoom-out"
            onClick={() => zoomTo(zoom - 0.25)}
          >
            −
          </button>
          <button
            type="button"
            title={ZOOM_IN}
            aria-label={ZOOM_IN}
            data-testid="zone-zoom-in"
            disabled={zoom >= MAX}
            onClick={() => zoomTo(zoom + 0.25)}
          >
            +
          </button>
          <button
            type="button"
            data-testid="fit-floor"
            onClick={() => {
              setZoom(1);
              setPan({ x: 0, y: 0 });
            }}
          >
            {FIT_FLOOR}
          </button>
        </div>
      </div>
      {doc.deathtrapNotice && (
        <p class="map-notice" role="status" data-testid="deathtrap-notice">
          {doc.deathtrapNotice}
        </p>
      )}
      {doc.scoutStatus && (
        <p class="map-scout" data-testid="scout-status">
          {doc.scoutStatus}
        </p>
      )}
      <div
        class="zone-canvas"
        ref={box}
        onWheel={onWheel}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerLeave={onPointerUp}
      >
        <ZoneSvg doc={doc} viewBox={viewBox} onRoom={onRoomClick} onMarker={onMarker} />
      </div>
      <details class="map-legend" data-testid="zone-legend">
        <summary>{LEGEND}</summary>
        <ul>
          <li>
            <strong class="legend-mark">!</strong> {ZONE_LEGEND[0]}
          </li>
          {ZONE_LEGEND.slice(1).map((t) => (
            <li key={t}>{t}</li>
          ))}
        </ul>
      </details>
    </div>
  );
}
