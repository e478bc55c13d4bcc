// The map's load state and the world layout, as the views follow them: the core's "mapData"
// events (a new data source asks for the map again), the layout run in its worker or read
// from the layout cache, and the rooms' zones and floors for placing characters.

import { useEffect, useMemo, useState } from "preact/hooks";
import type { MapDataDoc } from "../../core/events";
import type { IntentSink, MapWorldSource } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import { idbLayoutCache, type LayoutCache, LayoutRunner, type LayoutResult } from "../../platform/map";
import type { SessionStore } from "../session";

type Ask = (doc: object) => unknown;
export const asker =
  (core: IntentSink): Ask =>
  (doc) =>
    core.intent(doc as Parameters<IntentSink["intent"]>[0]);

/** The newest load state per event bus, so a view that opens later starts from it. */
const latest = new WeakMap<object, MapDataDoc>();

export function rememberMapData(bus: EventBus<unknown>): void {
  if ((bus as { mapWatched?: boolean }).mapWatched) return;
  (bus as { mapWatched?: boolean }).mapWatched = true;
  bus.subscribe((event) => {
    const e = event as { type?: string } & MapDataDoc;
    if (e?.type === "mapData") latest.set(bus, e);
  });
}

/** The map's load state; asks the core to load it (again when the data source changes). */
export function useMapData(
  core: IntentSink,
  bus: EventBus<unknown>,
): { data: MapDataDoc | null; error: string | null; reload: (fresh: boolean) => void } {
  rememberMapData(bus);
  const [data, setData] = useState<MapDataDoc | null>(() => latest.get(bus) ?? null);
  const [error, setError] = useState<string | null>(null);
  const load = useMemo(
    () => (fresh: boolean) => {
      try {
        asker(core)(fresh ? { op: "map.load", fresh: true } : { op: "map.load" });
        setError(null);
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
      }
    },
    [core],
  );
  useEffect(() => {
    const off = bus.subscribe((event) => {
      const e = event as { type?: string } & MapDataDoc;
      if (e?.type === "mapData") setData(e);
      else if (e?.type === "mapSource") load(false);
    });
    load(false);
    return off;
  }, [bus, load]);
  return { data, error, reload: load };
}

export type LayoutState =
  { status: "idle" } | { status: "running" } | { status: "ready"; layout: LayoutResult } | { status: "error"; error: string };

let sharedCache: LayoutCache | null = null;
const defaultCache = () => (sharedCache ??= idbLayoutCache());

/**
 * The layout of the loaded world: from the cache under the load's layout key when there,
 * else laid out in a worker (one per load; a newer load or closing the view ends it).
 */
export function useWorldLayout(
  core: IntentSink,
  data: MapDataDoc | null,
  options: { runner?: LayoutRunner; cache?: LayoutCache } = {},
): LayoutState {
  const [state, setState] = useState<LayoutState>({ status: "idle" });
  const runner = useMemo(() => options.runner ?? new LayoutRunner(), [options.runner]);
  const cache = options.cache ?? defaultCache();
  const ready = data?.status === "ready";
  const identity = ready ? `${data.key}\n${data.revision}\n${data.showHidden}\n${data.layoutKey ?? ""}` : "";
  useEffect(() => () => runner.cancel(), [runner]);
  useEffect(() => {
    if (!ready || !data) {
      runner.cancel();
      setState({ status: "idle" });
      return;
    }
    let live = true;
    setState({ status: "running" });
    void (async () => {
      const key = data.layoutKey;
      const cached = key ? await cache.get(key) : null;
      if (!live) return;
      if (cached) return setState({ status: "ready", layout: cached });
      let source: MapWorldSource;
      try {
        source = asker(core)({ op: "map.worldSource" }) as MapWorldSource;
      } catch (e) {
        return setState({ status: "error", error: e instanceof Error ? e.message : String(e) });
      }
      const outcome = await runner.run({ text: source.text, showHidden: source.showHidden });
      if (!live || !outcome) return;
      if ("error" in outcome) return setState({ status: "error", error: outcome.error });
      setState({ status: "ready", layout: outcome.layout });
      if (key) void cache.put(key, outcome.layout);
    })();
    return () => {
      live = false;
    };
  }, [identity, runner, cache, core]);
  return state;
}

/** Room number → [zone index, floor], read once per loaded world. */
export function useWorldRooms(core: IntentSink, data: MapDataDoc | null): Map<number, [number, number]> {
  const ready = data?.status === "ready";
  const identity = ready ? `${data.key}\n${data.revision}\n${data.showHidden}` : "";
  return useMemo(() => {
    const rooms = new Map<number, [number, number]>();
    if (!ready) return rooms;
    try {
      const answer = asker(core)({ op: "map.worldRooms" }) as { rooms?: [number, number, number][] };
      for (const [vnum, zone, floor] of answer.rooms ?? []) rooms.set(vnum, [zone, floor]);
    } catch {
      // Without the rooms the characters are not placed; the map itself still draws.
    }
    return rooms;
  }, [identity, core]);
}

export interface MapCharacter {
  window: string;
  name: string;
  room: number | null;
}

/** The character windows with their current rooms, following the sessions' state (redrawn only when a room changes). */
export function useCharacters(store: SessionStore | undefined, windows: readonly { id: string; displayName: string }[]): MapCharacter[] {
  const read = (): MapCharacter[] =>
    windows.map((w) => {
      const snap = store?.get(w.id).snap as { room?: { num?: unknown } } | null | undefined;
      const num = snap?.room?.num;
      return { window: w.id, name: w.displayName, room: typeof num === "number" ? num : null };
    });
  const [list, setList] = useState<MapCharacter[]>(read);
  useEffect(() => {
    const update = () =>
      setList((old) => {
        const next = read();
        const same =
          next.length === old.length &&
          next.every((c, i) => c.window === old[i].window && c.name === old[i].name && c.room === old[i].room);
        return same ? old : next;
      });
    update();
    return store?.subscribe(update);
  }, [store, windows]);
  return list;
}
