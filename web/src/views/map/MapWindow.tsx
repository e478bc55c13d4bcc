// The map window: a tool window with the world view (all zones) and the zone view (one
// floor of one zone), the room details of the picked room, the zone library, and the
// toolbar that switches views, chooses the zone and the character, follows the character
// and refreshes the map.

import { useEffect, useMemo, useState } from "preact/hooks";
import type { CharacterWindowInfo, MapZoneSummary } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { LayoutCache, LayoutRunner } from "../../platform/map";
import type { SessionStore } from "../session";
import { ToolWindow } from "../tool-windows";
import { LayoutEditor } from "./LayoutEditor";
import { LibraryTabs } from "./LibraryTabs";
import { asker, useCharacters, useMapData, useWorldLayout, useWorldRooms } from "./mapData";
import { RoomDetails } from "./RoomDetails";
import {
  backTo,
  CHARACTER_CHOICE,
  CLOSE_MAP,
  FOLLOW_CHARACTER,
  LAYING_OUT,
  LOADING_MAP,
  MAP_TITLE,
  MAP_TOOLS,
  POP_OUT,
  mapLoadFailed,
  READ_WITHOUT_CHARACTER,
  REFRESH_MAP,
  SHOW_HIDDEN,
  WORLD,
  worldDrawFailed,
  ZONE,
  ZONE_LIST,
} from "./strings";
import { useZoneDoc } from "./useZoneDoc";
import { WorldView } from "./WorldView";
import { ZoneView } from "./ZoneView";
import "./map.css";

export interface MapWindowProps {
  core: IntentSink;
  bus: EventBus<unknown>;
  store?: SessionStore;
  /** The character windows (the walking character is the focused, else the master one). */
  windows: readonly CharacterWindowInfo[];
  focus: string | null;
  onClose: () => void;
  /** Open in this mode (the mini map's "Full map" opens the zone view). */
  initialMode?: "world" | "zone";
  runner?: LayoutRunner;
  cache?: LayoutCache;
  copy?: (text: string) => Promise<void>;
  /** Frame times of the world view go to the performance timeline. */
  measure?: boolean;
  /** Open the zone view on this room, picked so its walking route shows (a new `seq` asks again). */
  showRoom?: { room: number; seq: number };
  /** Shown in a window of its own: no tool-window frame, and a walk or goto leaves it open. */
  popped?: boolean;
  /** "Pop out": opens the map in a window of its own (absent where pop-outs cannot open). */
  onPopOut?: () => void;
}

function floorFor(zone: MapZoneSummary | undefined, chosen: number | null, character: [number, number] | undefined): number {
  const floors = zone?.floors.length ? zone.floors : [0];
  if (chosen !== null && floors.includes(chosen)) return chosen;
  if (character && zone && character[0] === zone.index && floors.includes(character[1])) return character[1];
  if (floors.includes(0)) return 0;
  return floors[0];
}

export function MapWindow({
  core,
  bus,
  store,
  windows,
  focus,
  onClose,
  initialMode,
  runner,
  cache,
  copy,
  measure,
  showRoom,
  popped,
  onPopOut,
}: MapWindowProps) {
  const { data, error: loadError, reload } = useMapData(core, bus);
  const layout = useWorldLayout(core, data, { runner, cache });
  const roomZones = useWorldRooms(core, data);
  const characters = useCharacters(store, windows);
  const [characterId, setCharacterId] = useState<string | null>(null);
  const walkingId = characterId ?? focus ?? windows.find((w) => w.master)?.id ?? windows[0]?.id ?? null;
  const walker = characters.find((c) => c.window === walkingId);
  const charPos = walker?.room != null ? roomZones.get(walker.room) : undefined;

  const [mode, setMode] = useState<"world" | "zone">(initialMode ?? "zone");
  const [follow, setFollow] = useState(true);
  const [chosenZone, setChosenZone] = useState<number | null>(null);
  const [chosenFloor, setChosenFloor] = useState<number | null>(null);
  const [picked, setPicked] = useState<number | null>(null);
  const [highlighted, setHighlighted] = useState<number[]>([]);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [stateTick, setStateTick] = useState(0);

  const zones = data?.status === "ready" ? data.zones : [];
  const listed = useMemo(() => zones.filter((z) => z.rooms > 0).sort((a, b) => a.name.localeCompare(b.name)), [zones]);
  const following = follow && !!charPos;
  const zoneIndex = following ? charPos[0] : (chosenZone ?? charPos?.[0] ?? zones[0]?.index ?? null);
  const zone = zones.find((z) => z.index === zoneIndex);
  const floor = following ? charPos[1] : floorFor(zone, chosenFloor, charPos);

  // Room details follow the map state (the character moves, a walk ends).
  useEffect(
    () =>
      bus.subscribe((event) => {
        if ((event as { type?: string })?.type === "mapState") setStateTick((n) => n + 1);
      }),
    [bus],
  );
  // A new data source or world drops what was picked.
  useEffect(() => {
    setPicked(null);
    setHighlighted([]);
  }, [data?.key, data?.revision]);

  const windowArg = characterId ? { window: characterId } : {};
  const query =
    mode === "zone" && zone
      ? {
          zone: zone.index,
          floor,
          ...windowArg,
          ...(picked !== null ? { picked, route: true } : {}),
          ...(highlighted.length ? { highlighted } : {}),
        }
      : null;
  const { doc: zoneDoc, error: zoneError } = useZoneDoc(core, bus, query, data?.revision ?? "");

  const chooseZone = (index: number, nextFloor: number | null = null) => {
    setFollow(false);
    setChosenZone(index);
    setChosenFloor(nextFloor);
  };
  const openZone = (index: number, nextFloor: number | null = null, room: number | null = null) => {
    chooseZone(index, nextFloor);
    setMode("zone");
    if (room !== null) setPicked(room);
  };
  const onPlace = (room: number) => {
    try {
      const at = asker(core)({ op: "library.zoneOfRoom", room }) as { zone: number; floor: number };
      openZone(at.zone, at.floor, room);
      setHighlighted([room]);
    } catch {
      setPicked(room);
    }
  };
  // A room asked for from elsewhere (the Library) is shown once the map has loaded.
  const ready = data?.status === "ready";
  useEffect(() => {
    if (ready && showRoom) onPlace(showRoom.room);
  }, [ready, showRoom?.seq]);
  // Builders may see the zones, rooms and entries the public export hides.
  const builder = useMemo(() => {
    try {
      return !!(asker(core)({ op: "builder.gates" }) as { builder?: boolean }).builder;
    } catch {
      return false;
    }
  }, [core, data?.key]);
  // Implementors may arrange the shared world map for every player.
  const implementor = useMemo(() => {
    if (!walkingId) return false;
    try {
      return !!(asker(core)({ op: "builder.gates", window: walkingId }) as { implementor?: boolean }).implementor;
    } catch {
      return false;
    }
  }, [core, data?.key, walkingId, windows]);
  const [hiddenFailure, setHiddenFailure] = useState<string | null>(null);
  const setShowHidden = (on: boolean) => {
    try {
      asker(core)({ op: "map.showHidden", on });
      setHiddenFailure(null);
    } catch (e) {
      setHiddenFailure(e instanceof Error ? e.message : String(e));
    }
  };
  const onHighlight = (rooms: number[]) => {
    setHighlighted(rooms);
    const first = rooms.map((r) => roomZones.get(r)).find((p) => p && p[0] === zoneIndex);
    if (zoneIndex !== null) openZone(zoneIndex, first ? first[1] : floor);
  };
  const backToCharacter = () => {
    setFollow(true);
    setChosenZone(null);
    setChosenFloor(null);
  };

  let status: string | null = null;
  if (loadError) status = mapLoadFailed(loadError);
  else if (!data || data.status === "loading") status = LOADING_MAP;
  else if (data.status === "error") status = mapLoadFailed(data.error ?? "");
  else if (mode === "world" && (layout.status === "running" || layout.status === "idle")) status = LAYING_OUT;
  else if (mode === "world" && layout.status === "error") status = worldDrawFailed(layout.error);

  const walkerName = walker?.name ?? "";
  const showBack = mode === "zone" && !!charPos && (charPos[0] !== zoneIndex || charPos[1] !== floor);

  return (
    <MapFrame popped={popped} id="map" title={MAP_TITLE} core={core} onClose={onClose} minWidth={520} minHeight={380} testId="map-window">
      <div class="map-window">
        <div class="map-toolbar" role="toolbar" aria-label={MAP_TITLE}>
          <div class="map-mode" role="group">
            <button type="button" aria-pressed={mode === "world"} data-testid="map-mode-world" onClick={() => setMode("world")}>
              {WORLD}
            </button>
            <button type="button" aria-pressed={mode === "zone"} data-testid="map-mode-zone" onClick={() => setMode("zone")}>
              {ZONE}
            </button>
          </div>
          {listed.length > 0 && (
            <select
              aria-label={ZONE_LIST}
              data-testid="map-zone-list"
              value={zoneIndex === null ? "" : String(zoneIndex)}
              onChange={(e) => openZone(Number(e.currentTarget.value))}
            >
              {listed.map((z) => (
                <option key={z.index} value={String(z.index)}>
                  {z.name}
                </option>
              ))}
            </select>
          )}
          {showBack && (
            <button type="button" data-testid="map-back-to" onClick={backToCharacter}>
              {backTo(walkerName)}
            </button>
          )}
          <div class="map-tools">
            <button
              type="button"
              aria-expanded={toolsOpen}
              aria-haspopup="true"
              data-testid="map-tools"
              onClick={() => setToolsOpen(!toolsOpen)}
            >
              {MAP_TOOLS}
            </button>
            {toolsOpen && (
              <div
                class="map-tools-menu"
                data-testid="map-tools-menu"
                onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), setToolsOpen(false))}
              >
                <label>
                  {CHARACTER_CHOICE}
                  <select
                    data-testid="map-character"
                    value={walkingId ?? ""}
                    onChange={(e) => {
                      setCharacterId(e.currentTarget.value || null);
                      setFollow(false);
                    }}
                  >
                    {windows.length === 0 && <option value="">{READ_WITHOUT_CHARACTER}</option>}
                    {windows.map((w) => (
                      <option key={w.id} value={w.id}>
                        {w.displayName}
                      </option>
                    ))}
                  </select>
                </label>
                {windows.length > 0 && (
                  <label>
                    <input
                      type="checkbox"
                      data-testid="map-follow"
                      checked={follow}
                      onChange={(e) => (e.currentTarget.checked ? backToCharacter() : setFollow(false))}
                    />
                    {FOLLOW_CHARACTER}
                  </label>
                )}
                {builder && (
                  <label>
                    <input
                      type="checkbox"
                      data-testid="map-show-hidden"
                      checked={!!data?.showHidden}
                      onChange={(e) => setShowHidden(e.currentTarget.checked)}
                    />
                    {SHOW_HIDDEN}
                  </label>
                )}
                {hiddenFailure && <p role="alert">{hiddenFailure}</p>}
              </div>
            )}
          </div>
          {onPopOut && !popped && (
            <button type="button" data-testid="map-pop-out" onClick={onPopOut}>
              {POP_OUT}
            </button>
          )}
          <button type="button" data-testid="map-refresh" onClick={() => reload(true)}>
            {REFRESH_MAP}
          </button>
          <button type="button" data-testid="map-close" onClick={onClose}>
            {CLOSE_MAP}
          </button>
        </div>
        {data?.offline && data.offlineNotice && (
          <p class="map-offline" role="status" data-testid="map-offline">
            {data.offlineNotice}
          </p>
        )}
        {status && (
          <p class="map-status" role="status" data-testid="map-status">
            {status}
          </p>
        )}
        {!status && data?.status === "ready" && (
          <div class="map-body">
            <div class="map-main">
              {mode === "world" &&
                layout.status === "ready" &&
                (() => {
                  const view = (
                    <WorldView
                      layout={layout.layout}
                      zones={zones}
                      characters={characters}
                      walking={walkingId}
                      roomZones={roomZones}
                      selected={chosenZone}
                      onSelect={(z) => chooseZone(z)}
                      onOpen={(z) => openZone(z)}
                      measure={measure}
                    />
                  );
                  return implementor && walkingId ? (
                    <LayoutEditor
                      core={core}
                      bus={bus}
                      window={walkingId}
                      layout={layout.layout}
                      zones={zones}
                      onSaved={() => reload(true)}
                    >
                      {view}
                    </LayoutEditor>
                  ) : (
                    view
                  );
                })()}
              {mode === "zone" && zoneDoc && (
                <ZoneView
                  doc={zoneDoc}
                  follow={following}
                  onRoom={(room) => setPicked(room === picked ? null : room)}
                  onMarker={(m) => openZone(m.zone, m.floor, m.room)}
                  onFloor={(f) => chooseZone(zone!.index, f)}
                  onWorld={() => setMode("world")}
                  onMoved={() => following && zone && chooseZone(zone.index, floor)}
                />
              )}
              {mode === "zone" && zoneError && (
                <p class="map-status" role="alert">
                  {zoneError}
                </p>
              )}
            </div>
            <aside class="map-side">
              {mode === "zone" && (
                <RoomDetails
                  core={core}
                  room={picked}
                  window={characterId ?? undefined}
                  tick={stateTick}
                  onDone={popped ? () => {} : onClose}
                  copy={copy}
                />
              )}
              {zone && (
                <LibraryTabs
                  core={core}
                  bus={bus}
                  zoneVnum={zone.vnum}
                  store={data.showHidden ? "source" : "public"}
                  onHighlight={onHighlight}
                  onPlace={onPlace}
                />
              )}
            </aside>
          </div>
        )}
      </div>
    </MapFrame>
  );
}

/** The tool window around the map, or a plain box filling its own window when popped out. */
function MapFrame({ popped, ...props }: Parameters<typeof ToolWindow>[0] & { popped?: boolean }) {
  if (!popped) return <ToolWindow {...props} />;
  return (
    <div class="map-popped" data-testid={props.testId}>
      {props.children}
    </div>
  );
}
