// The messages between the main window and its pop-out windows over the broadcast
// channel, and the pop-out views' keys, routes, sizes and titles. Every message that
// arrives is checked here before anything acts on it: a message of another shape is
// dropped.

import type { CharacterWindowInfo, DerivedView, LineRecord, Snapshot } from "../../core/events";

/** The storage prefix without its colon: the channel of the desktop client. */
export const CHANNEL_PREFIX = "kestrel-moor-new-client";
/** The query parameter that carries the main page's window id to browser pop-outs. */
export const WINDOW_ID_PARAM = "km-window";
/** Lines a "snap" carries at most. */
export const SNAP_LINES = 1500;
/** A mirror holding more lines than this keeps the newest MIRROR_KEEP_LINES. */
export const MIRROR_MAX_LINES = 202000;
export const MIRROR_KEEP_LINES = 200000;

/** The broadcast channel's name: one per desktop client, one per main page in a browser. */
export function channelName(desktop: boolean, windowId: string): string {
  return desktop ? CHANNEL_PREFIX : `${CHANNEL_PREFIX}:${windowId}`;
}

/** A fresh main-page window id: 32 lower-case hexadecimal digits. */
export function newWindowId(): string {
  return [...crypto.getRandomValues(new Uint8Array(16))].map((b) => b.toString(16).padStart(2, "0")).join("");
}

export function isWindowId(value: unknown): value is string {
  return typeof value === "string" && /^[0-9a-f]{32}$/.test(value);
}

// ---- pop-out views ---------------------------------------------------------------

export type PopoutKind = "chat" | "frames" | "guide" | "map" | "room-map" | "operations" | "pane";

export interface PopoutView {
  kind: PopoutKind;
  /** The key: the kind, or "pane:" + session id. */
  key: string;
  /** The page address's part after "#". */
  route: string;
  width: number;
  height: number;
  /** The window title before the game's name (a character window's is given separately). */
  title: string;
  /** The session of a character pane. */
  session?: string;
}

const VIEWS: Record<Exclude<PopoutKind, "pane">, { width: number; height: number; title: string }> = {
  chat: { width: 720, height: 320, title: "Chat" },
  frames: { width: 300, height: 640, title: "Party and enemies" },
  guide: { width: 1000, height: 760, title: "Guide" },
  map: { width: 1180, height: 820, title: "Map" },
  "room-map": { width: 380, height: 460, title: "Room map" },
  operations: { width: 1000, height: 800, title: "Server deployment" },
};

const SESSION_ID = /^[A-Za-z0-9_.-]{1,64}$/;

/** The view of a key ("chat", "pane:s1", …), or null for anything else. */
export function popoutView(key: string): PopoutView | null {
  if (key.startsWith("pane:")) {
    const session = key.slice(5);
    if (!SESSION_ID.test(session)) return null;
    return { kind: "pane", key, route: `pane=${session}`, width: 760, height: 620, title: "Character", session };
  }
  if (!Object.prototype.hasOwnProperty.call(VIEWS, key)) return null;
  const kind = key as Exclude<PopoutKind, "pane">;
  return { kind, key, route: kind, ...VIEWS[kind] };
}

/** The view a pop-out page shows, read from its address's "#…" part. */
export function viewOfRoute(hash: string): PopoutView | null {
  const route = hash.startsWith("#") ? hash.slice(1) : hash;
  if (route.startsWith("pane=")) return popoutView(`pane:${decodeURIComponent(route.slice(5))}`);
  return route.includes(":") ? null : popoutView(route);
}

/** The shell's window label: "pop-" + the key with everything but letters and digits as "-". */
export function windowLabel(key: string): string {
  return `pop-${key.replace(/[^A-Za-z0-9]/g, "-")}`;
}

/** The key a view is restored by at start: its kind, or "slot:" + place for a character window. */
export function layoutKey(view: PopoutView, place?: number): string | null {
  if (view.kind === "pane") return place && place >= 1 && place <= 4 ? `slot:${place}` : null;
  return view.kind === "operations" ? null : view.kind;
}

// ---- messages ---------------------------------------------------------------------

/** What the main window tells pop-outs about its windows. */
export interface HubState {
  /** Session ids in window order (master first). */
  sessionIds: string[];
  masterId: string | null;
  focusId: string | null;
  /** The frame settings document. */
  frames: unknown;
  /** Autopilot switches by character name. */
  auto: Record<string, boolean>;
  /** The main window's character windows as it lists them (names, game labels, places). */
  windows: CharacterWindowInfo[];
}

export type MainMessage =
  | { t: "state"; state: HubState }
  | {
      t: "snap";
      id: string;
      data: Snapshot | null;
      derived: DerivedView | null;
      /** The last lines, numbered from `first`. */
      lines: LineRecord[];
      first: number;
      partial: LineRecord | null;
      gameApiUrl: string | null;
      worldMapEditor: boolean;
      /** Which session under the id this is: another character in the same window is another one. */
      generation: number;
    }
  | { t: "lines"; id: string; lines: LineRecord[]; first: number }
  | { t: "partial"; id: string; line: LineRecord | null }
  | { t: "data"; id: string; data: Snapshot; derived: DerivedView | null }
  | { t: "channel"; id: string; line: unknown }
  | { t: "combat" | "progress"; id: string; event: unknown }
  | { t: "map-changed"; id: string; data: unknown }
  | { t: "world-map-response"; id: string; requestId: string; data?: unknown; error?: string }
  | { t: "route-alias-response"; requestId: string; profileName?: string; error?: string }
  /** The answer to a map pop-out's read of the main window's map. */
  | { t: "map-answer"; requestId: string; data?: unknown; error?: string }
  /**
   * One of the main window's map events ("mapData", "mapSource", "mapState", "mapWalk"). A
   * ready "mapData" carries the world's text and rooms so the pop-out can lay it out and place
   * characters without asking.
   */
  | { t: "map-event"; event: { type: string; [field: string]: unknown }; world?: { source: unknown; rooms: unknown } }
  | { t: "chat-snap"; entries: unknown[] }
  | { t: "chat"; entry: unknown }
  | { t: "meters"; docs: Record<string, unknown> }
  | { t: "frames-panel"; panel: unknown }
  | { t: "bye" };

export type PopoutMessage =
  | { t: "hello"; key?: string }
  | { t: "send"; id: string; line: string; typed: boolean }
  | { t: "send-lines"; id: string; lines: string[] }
  | { t: "connect" | "disconnect" | "master" | "focus" | "reconnect" | "another" | "close-character"; id: string }
  | { t: "world-map-request"; id: string; requestId: string; method: string; params: Record<string, unknown> }
  | { t: "save-route-alias"; requestId: string; id: string; name: string; commands: string[] }
  | { t: "frames"; frames: unknown }
  /** An edit of the frame-settings editor: a "frames.settings.*" intent the main window's core applies. */
  | { t: "frame-settings"; intent: { op: string; [field: string]: unknown } }
  | { t: "hide-chat" }
  | { t: "map-walk"; id: string; from: number; to: number }
  /** A read of the main window's map, library or builder gates (only the reading operations). */
  | { t: "map-query"; requestId: string; intent: { op: string; [field: string]: unknown } }
  | { t: "auto"; name: string; on: boolean }
  | { t: "open-guide-link"; view: string; zone?: string; character?: string }
  | { t: "closed"; key: string }
  | { t: "replace-character"; id: string; name: string | null; offerSave: boolean }
  | { t: "quit-client" }
  | { t: "chat-send"; id: string; tab: string; text: string }
  | { t: "meters-reset" }
  | { t: "frame-press" | "frame-chip" | "frame-action"; args: unknown[] }
  | { t: "focus-window"; id: string };

type Fields = Record<string, unknown>;

/** The main window's map events a map pop-out follows. */
export const MAP_EVENTS: ReadonlySet<string> = new Set(["mapData", "mapSource", "mapState", "mapWalk"]);
/** What a map pop-out may ask the main window's core: reading only; walks and aliases have messages of their own. */
export const MAP_QUERIES: ReadonlySet<string> = new Set([
  "map.load",
  "map.zoneView",
  "map.room",
  "map.copyRoute",
  "map.worldSource",
  "map.worldRooms",
  "library.load",
  "library.items",
  "library.mobs",
  "library.item",
  "library.mob",
  "library.places",
  "library.zoneOfRoom",
  "builder.gates",
]);

const isObject = (v: unknown): v is Fields => !!v && typeof v === "object" && !Array.isArray(v);
const isString = (v: unknown): v is string => typeof v === "string";
const isId = (v: unknown): v is string => isString(v) && SESSION_ID.test(v);
const isStrings = (v: unknown): v is string[] => Array.isArray(v) && v.every(isString);
const isLine = (v: unknown): v is LineRecord => isObject(v) && isString(v.text);
const isLines = (v: unknown): v is LineRecord[] => Array.isArray(v) && v.every(isLine);
const isCount = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0;
const isLineOrNull = (v: unknown): v is LineRecord | null => v === null || isLine(v);

function isHubState(v: unknown): v is HubState {
  return (
    isObject(v) &&
    Array.isArray(v.sessionIds) &&
    v.sessionIds.every(isId) &&
    (v.masterId === null || isId(v.masterId)) &&
    (v.focusId === null || isId(v.focusId)) &&
    isObject(v.auto) &&
    Array.isArray(v.windows) &&
    v.windows.every((w) => isObject(w) && isId(w.id) && isString(w.displayName))
  );
}

/** A message from the main window, or null when it is not one. */
export function readMainMessage(value: unknown): MainMessage | null {
  if (!isObject(value) || !isString(value.t)) return null;
  const m = value;
  switch (m.t) {
    case "state":
      return isHubState(m.state) ? (m as MainMessage) : null;
    case "snap":
      return isId(m.id) &&
        (m.data === null || isObject(m.data)) &&
        isLines(m.lines) &&
        isCount(m.first) &&
        isLineOrNull(m.partial) &&
        isCount(m.generation)
        ? (m as MainMessage)
        : null;
    case "lines":
      return isId(m.id) && isLines(m.lines) && isCount(m.first) ? (m as MainMessage) : null;
    case "partial":
      return isId(m.id) && isLineOrNull(m.line) ? (m as MainMessage) : null;
    case "data":
      return isId(m.id) && isObject(m.data) ? (m as MainMessage) : null;
    case "channel":
    case "combat":
    case "progress":
    case "map-changed":
      return isId(m.id) ? (m as MainMessage) : null;
    case "world-map-response":
      return isId(m.id) && isString(m.requestId) ? (m as MainMessage) : null;
    case "route-alias-response":
    case "map-answer":
      return isString(m.requestId) ? (m as MainMessage) : null;
    case "map-event":
      return isObject(m.event) && isString(m.event.type) && MAP_EVENTS.has(m.event.type) && (m.world === undefined || isObject(m.world))
        ? (m as MainMessage)
        : null;
    case "chat-snap":
      return Array.isArray(m.entries) ? (m as MainMessage) : null;
    case "chat":
      return isObject(m.entry) ? (m as MainMessage) : null;
    case "meters":
      return isObject(m.docs) ? (m as MainMessage) : null;
    case "frames-panel":
    case "bye":
      return m as MainMessage;
    default:
      return null;
  }
}

/** A message from a pop-out window, or null when it is not one. */
export function readPopoutMessage(value: unknown): PopoutMessage | null {
  if (!isObject(value) || !isString(value.t)) return null;
  const m = value;
  switch (m.t) {
    case "hello":
      return m.key === undefined || isString(m.key) ? (m as PopoutMessage) : null;
    case "send":
      return isId(m.id) && isString(m.line) && (m.typed === undefined || typeof m.typed === "boolean")
        ? { t: "send", id: m.id, line: m.line, typed: m.typed === true }
        : null;
    case "send-lines":
      return isId(m.id) && isStrings(m.lines) ? (m as PopoutMessage) : null;
    case "connect":
    case "disconnect":
    case "master":
    case "focus":
    case "reconnect":
    case "another":
    case "close-character":
    case "focus-window":
      return isId(m.id) ? (m as PopoutMessage) : null;
    case "world-map-request":
      return isId(m.id) && isString(m.requestId) && isString(m.method) && (m.params === undefined || isObject(m.params))
        ? { t: "world-map-request", id: m.id, requestId: m.requestId, method: m.method, params: (m.params as Fields) ?? {} }
        : null;
    case "save-route-alias":
      return isString(m.requestId) && isId(m.id) && isString(m.name) && isStrings(m.commands) ? (m as PopoutMessage) : null;
    case "frames":
      return isObject(m.frames) ? (m as PopoutMessage) : null;
    case "frame-settings":
      // Only the editor's edits: the choices are read in the pop-out itself.
      return isObject(m.intent) &&
        isString(m.intent.op) &&
        m.intent.op.startsWith("frames.settings.") &&
        m.intent.op !== "frames.settings.choices"
        ? (m as PopoutMessage)
        : null;
    case "hide-chat":
    case "quit-client":
    case "meters-reset":
      return { t: m.t };
    case "map-walk":
      return isId(m.id) && typeof m.from === "number" && typeof m.to === "number" ? (m as PopoutMessage) : null;
    case "map-query":
      return isString(m.requestId) && isObject(m.intent) && isString(m.intent.op) && MAP_QUERIES.has(m.intent.op)
        ? (m as PopoutMessage)
        : null;
    case "auto":
      return isString(m.name) && typeof m.on === "boolean" ? (m as PopoutMessage) : null;
    case "open-guide-link":
      return isString(m.view) ? (m as PopoutMessage) : null;
    case "closed":
      return isString(m.key) && popoutView(m.key) !== null ? (m as PopoutMessage) : null;
    case "replace-character":
      return isId(m.id) && (m.name === null || m.name === undefined || isString(m.name)) && typeof m.offerSave === "boolean"
        ? { t: "replace-character", id: m.id, name: isString(m.name) ? m.name : null, offerSave: m.offerSave }
        : null;
    case "chat-send":
      return isId(m.id) && isString(m.tab) && isString(m.text) ? (m as PopoutMessage) : null;
    case "frame-press":
    case "frame-chip":
    case "frame-action":
      return Array.isArray(m.args) ? (m as PopoutMessage) : null;
    default:
      return null;
  }
}

/** The part of a broadcast channel the hub and the pop-outs use (a BroadcastChannel, or a test's pair). */
export interface MessagePort {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  removeEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  close(): void;
}

/** Opens the named channel, or null where broadcast channels cannot be made. */
export function openChannel(name: string): MessagePort | null {
  try {
    return typeof BroadcastChannel === "function" ? (new BroadcastChannel(name) as unknown as MessagePort) : null;
  } catch {
    return null;
  }
}

/** Posts a message; one that cannot be posted (a closed channel, an uncloneable value) is dropped. */
export function post(port: MessagePort | null, message: MainMessage | PopoutMessage): void {
  if (!port) return;
  try {
    port.postMessage(message);
  } catch {
    // dropped: the next "snap" or "state" repairs what it would have told
  }
}
