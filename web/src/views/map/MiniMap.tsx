// The side panel's map: the 9 × 9 cells around the walking character's room, drawn at
// 234 × the stored map zoom, with "+"/"−" (stored), "Full map" and "Hide". Immortals can pick
// a room and press "Go to".

import { useEffect, useState } from "preact/hooks";
import type { CharacterWindowInfo } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { SessionStore } from "../session";
import { asker, useCharacters, useMapData, useWorldRooms } from "./mapData";
import { FULL_MAP, GO_TO, HIDE, MINI_LOADING, MINI_ZOOM_IN, MINI_ZOOM_OUT, miniFailed } from "./strings";
import { useZoneDoc } from "./useZoneDoc";
import { ZoneSvg } from "./ZoneSvg";
import "./map.css";

export interface MiniMapProps {
  core: IntentSink;
  bus: EventBus<unknown>;
  store?: SessionStore;
  windows: readonly CharacterWindowInfo[];
  focus: string | null;
  onFull: () => void;
  onHide: () => void;
}

const STEP = 0.25;

function useMapZoom(core: IntentSink, bus: EventBus<unknown>): [number, (z: number) => void] {
  const read = () => {
    try {
      const v = asker(core)({ op: "settings.read", document: "mapZoom" });
      return typeof v === "number" ? v : 1;
    } catch {
      return 1;
    }
  };
  const [zoom, setZoom] = useState(read);
  useEffect(
    () =>
      bus.subscribe((event) => {
        const e = event as { type?: string; document?: string };
        if (e?.type === "settingsChanged" && e.document === "mapZoom") setZoom(read());
      }),
    [bus, core],
  );
  const write = (z: number) => {
    try {
      const answer = asker(core)({ op: "settings.write", document: "mapZoom", value: z }) as { value?: unknown };
      setZoom(typeof answer?.value === "number" ? answer.value : z);
    } catch {
      // The zoom stays as it was.
    }
  };
  return [zoom, write];
}

export function MiniMap({ core, bus, store, windows, focus, onFull, onHide }: MiniMapProps) {
  const { data } = useMapData(core, bus);
  const roomZones = useWorldRooms(core, data);
  const characters = useCharacters(store, windows);
  const walkingId = focus ?? windows.find((w) => w.master)?.id ?? windows[0]?.id ?? null;
  const walker = characters.find((c) => c.window === walkingId);
  const at = walker?.room != null ? roomZones.get(walker.room) : undefined;
  const [zoom, setZoom] = useMapZoom(core, bus);
  const [picked, setPicked] = useState<number | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const ready = data?.status === "ready";
  const query = ready
    ? {
        zone: at?.[0] ?? 0,
        floor: at?.[1] ?? 0,
        mini: true,
        ...(walkingId ? { window: walkingId } : {}),
        ...(picked !== null ? { picked } : {}),
      }
    : null;
  const { doc, error } = useZoneDoc(core, bus, query, data?.revision ?? "");
  const [immortal, setImmortal] = useState(false);
  useEffect(() => {
    setPicked(null);
    setNote(null);
  }, [walker?.room]);
  useEffect(() => {
    if (picked === null) return setImmortal(false);
    try {
      const room = asker(core)({ op: "map.room", room: picked, ...(walkingId ? { window: walkingId } : {}) }) as { goto?: unknown };
      setImmortal(!!room.goto);
    } catch {
      setImmortal(false);
    }
  }, [picked, walkingId, core]);

  const size = 234 * zoom;
  let body;
  if (!data || data.status === "loading") body = <p class="mini-empty">{MINI_LOADING}</p>;
  else if (data.status === "error") body = <p class="mini-empty">{miniFailed(data.error ?? "")}</p>;
  else if (error) body = <p class="mini-empty">{miniFailed(error)}</p>;
  else if (!doc) body = <p class="mini-empty">{MINI_LOADING}</p>;
  else if (doc.emptyText) body = <p class="mini-empty">{doc.emptyText}</p>;
  else
    body = (
      <ZoneSvg
        doc={doc}
        viewBox={`0 0 ${doc.width} ${doc.height}`}
        width={size}
        height={size}
        onRoom={(r) => setPicked(r === picked ? null : r)}
      />
    );

  return (
    <div class="mini-map" data-testid="mini-map">
      <div class="mini-head">
        <span
          class="mini-zone"
          style={{ fontSize: `${Math.max(10, Math.min(22, (size / Math.max(1, (doc?.zoneName ?? "").length)) * 1.7))}px` }}
        >
          {doc && !doc.emptyText ? doc.zoneName : ""}
        </span>
        <button
          type="button"
          title={MINI_ZOOM_OUT}
          aria-label={MINI_ZOOM_OUT}
          disabled={zoom <= 0.75}
          onClick={() => setZoom(Math.max(0.75, zoom - STEP))}
        >
          −
        </button>
        <button
          type="button"
          title={MINI_ZOOM_IN}
          aria-label={MINI_ZOOM_IN}
          disabled={zoom >= 2.5}
          onClick={() => setZoom(Math.min(2.5, zoom + STEP))}
        >
          +
        </button>
      </div>
      <div class="mini-body">{body}</div>
      {note && <p class="mini-note">{note}</p>}
      <div class="mini-actions">
        {immortal && picked !== null && (
          <button
            type="button"
            onClick={() => {
              try {
                const a = asker(core)({ op: "map.goto", room: picked, ...(walkingId ? { window: walkingId } : {}) }) as {
                  ok?: boolean;
                  error?: string;
                };
                if (a.ok === false && a.error) setNote(a.error);
              } catch (e) {
                setNote(e instanceof Error ? e.message : String(e));
              }
            }}
          >
            {GO_TO}
          </button>
        )}
        <button type="button" data-testid="mini-full-map" onClick={onFull}>
          {FULL_MAP}
        </button>
        <button type="button" data-testid="mini-hide" onClick={onHide}>
          {HIDE}
        </button>
      </div>
    </div>
  );
}
