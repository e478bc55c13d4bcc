// The main window's side of the pop-out channel. It tells pop-out windows what its
// sessions show — read from the session store, which the main window fills once per
// frame anyway, so a line costs nothing more than the structured clone of the message
// that carries it — and carries out what the pop-outs ask by sending the core's intents.
// It pushes only while some pop-out listens: a "hello" starts it, and it stops when the
// last pop-out that greeted is closed. Lost messages are not retried: the next "snap"
// or "state" repairs a mirror.

import type { CoreEvent, DerivedView, LineRecord, Snapshot, WindowsDocument } from "../../core/events";
import type { Intent, IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { AutomationStore } from "../automation";
import type { SessionStore, SessionView } from "../session";
import type { SettingsStore } from "../settings";
import {
  type HubState,
  type MainMessage,
  MAP_EVENTS,
  type MessagePort,
  post,
  type PopoutMessage,
  readPopoutMessage,
  SNAP_LINES,
} from "./protocol";
import { CANNOT_EDIT_MAP, MAP_WALK_CANCELLED, mapWalkFailed, WINDOW_UNAVAILABLE } from "./strings";

/** What the hub needs of the main window's document store. */
export interface WindowsSource {
  readonly windows: WindowsDocument;
  subscribe(listener: () => void): () => void;
}

/** What the main window does for pop-outs beyond intents. */
export interface HubActions {
  /** A pop-out closed: its view returns to the main window. */
  closed(key: string): void;
  /** "Hide chat" in the chat pop-out. */
  hideChat(): void;
  /** "Another character" for a window: the chooser, with the main window in front. */
  another(id: string): void;
  /** Quit the client. */
  quit(): void;
  /** A short message in the banner strip. */
  banner(text: string): void;
}

/** Extra publishers (chat, frames, meters): each posts through `post` and answers its pop-out actions. */
export interface HubExtension {
  /** Messages a greeting sends after the sessions' snaps. */
  greet?(post: (message: MainMessage) => void): void;
  /** Starts publishing changes; returns the stopper. */
  start?(post: (message: MainMessage) => void): () => void;
  /** Carries out a pop-out's message; true when it was one of this extension's. */
  handle?(message: PopoutMessage): boolean;
}

interface Sent {
  generation: number;
  snap: Snapshot | null;
  /** The number of the newest line sent, -1 for none. */
  last: number;
  partial: LineRecord | null;
}

const MAP_METHODS = new Set(["Builder.WorldMap.Get", "Builder.WorldMap.Set"]);

export class WindowHub {
  private listening = false;
  /** Keys of the pop-outs that greeted ("" for one that gave none). */
  private listeners = new Set<string>();
  private sent = new Map<string, Sent>();
  private stops: Array<() => void> = [];
  private extensionStops: Array<() => void> = [];
  private stopped = false;
  private lastState = "";
  /** Map requests forwarded to a session, by the core request id. */
  private mapRequests = new Map<string, { id: string; requestId: string }>();
  private nextRequest = 1;

  private readonly onMessage = (event: { data: unknown }) => this.receive(event.data);

  constructor(
    private readonly port: MessagePort | null,
    private readonly core: IntentSink,
    private readonly store: SessionStore,
    private readonly windows: WindowsSource,
    private readonly actions: HubActions,
    private readonly options: {
      bus?: EventBus<unknown>;
      automation?: AutomationStore;
      settings?: SettingsStore;
      extensions?: HubExtension[];
    } = {},
  ) {
    port?.addEventListener("message", this.onMessage);
    this.stops.push(store.subscribe((session) => this.sessionChanged(session)));
    this.stops.push(store.onMessage((m) => this.forward(m.type, m.session, m.message)));
    this.stops.push(windows.subscribe(() => this.publishState()));
    if (options.automation) this.stops.push(options.automation.subscribe(() => this.publishState()));
    if (options.settings) {
      this.stops.push(options.settings.subscribe((document) => document === "frames" && this.publishState()));
    }
    if (options.bus) this.stops.push(options.bus.subscribe((e) => this.coreEvent(e as CoreEvent)));
  }

  /** Adds a publisher (chat, frames, meters) after the hub was made. */
  extend(extension: HubExtension): void {
    (this.options.extensions ??= []).push(extension);
    if (this.listening && extension.start) this.extensionStops.push(extension.start((m) => this.send(m)));
  }

  /** Whether pop-outs are being told about changes. */
  get active(): boolean {
    return this.listening;
  }

  /** The main page goes away: "bye", then nothing more. */
  close(): void {
    if (this.stopped) return;
    this.send({ t: "bye" });
    this.stopped = true;
    this.stopListening();
    for (const stop of this.stops) stop();
    this.stops = [];
    this.port?.removeEventListener("message", this.onMessage);
    this.port?.close();
  }

  private send(message: MainMessage): void {
    if (!this.stopped) post(this.port, message);
  }

  private receive(data: unknown): void {
    if (this.stopped) return;
    const m = readPopoutMessage(data);
    if (!m) return;
    if (m.t === "hello") {
      this.listeners.add(m.key ?? "");
      this.greet();
      return;
    }
    if (m.t === "closed") {
      this.listeners.delete(m.key);
      if (this.listeners.size === 0) this.stopListening();
      this.actions.closed(m.key);
      return;
    }
    for (const extension of this.options.extensions ?? []) if (extension.handle?.(m)) return;
    this.carryOut(m);
  }

  /** Greets: the state, one snap per session, then the extensions' documents. */
  private greet(): void {
    if (!this.listening) {
      this.listening = true;
      for (const extension of this.options.extensions ?? []) {
        if (extension.start) this.extensionStops.push(extension.start((msg) => this.send(msg)));
      }
    }
    this.lastState = "";
    this.publishState();
    for (const id of this.sessionIds()) this.snap(id);
    for (const extension of this.options.extensions ?? []) extension.greet?.((msg) => this.send(msg));
  }

  private stopListening(): void {
    this.listening = false;
    this.sent.clear();
    for (const stop of this.extensionStops) stop();
    this.extensionStops = [];
  }

  private sessionIds(): string[] {
    const doc = this.windows.windows;
    const ids = doc.order.filter((id) => doc.windows.some((w) => w.id === id));
    for (const w of doc.windows) if (!ids.includes(w.id)) ids.push(w.id);
    return ids;
  }

  private state(): HubState {
    const doc = this.windows.windows;
    const auto = this.options.automation?.current.store.auto;
    let frames: unknown = null;
    try {
      frames = this.options.settings?.read("frames") ?? null;
    } catch {
      frames = null;
    }
    return {
      sessionIds: this.sessionIds(),
      masterId: doc.master,
      focusId: doc.focus,
      frames,
      auto: auto && typeof auto === "object" ? (auto as Record<string, boolean>) : {},
      windows: doc.windows,
    };
  }

  private publishState(): void {
    if (!this.listening || this.stopped) return;
    const state = this.state();
    const text = JSON.stringify(state);
    if (text === this.lastState) return;
    this.lastState = text;
    this.send({ t: "state", state });
    // Sessions that came meanwhile get their snap; gone ones are forgotten.
    for (const id of state.sessionIds) if (!this.sent.has(id)) this.snap(id);
    for (const id of [...this.sent.keys()]) if (!state.sessionIds.includes(id)) this.sent.delete(id);
  }

  /** The whole picture of one session. */
  private snap(id: string): void {
    const view = this.store.get(id);
    let data = view.snap;
    let derived = view.derived;
    if (!data) {
      // A window the core made before the store heard of it.
      try {
        data = this.core.intent({ op: "session.snapshot", session: id }) as Snapshot;
        derived = this.core.intent({ op: "session.derived", session: id } as unknown as Intent) as DerivedView;
      } catch {
        return;
      }
    }
    const lines = view.lines.slice(-SNAP_LINES);
    const info = this.windows.windows.windows.find((w) => w.id === id);
    this.send({
      t: "snap",
      id,
      data: data ?? null,
      derived: derived ?? null,
      lines: lines.map((l) => l.line),
      first: lines.length ? lines[0]!.n : 0,
      partial: view.partial,
      gameApiUrl: info && info.target !== "telnet" ? info.game : null,
      worldMapEditor: false,
      generation: view.generation,
    });
    this.sent.set(id, {
      generation: view.generation,
      snap: view.snap,
      last: lines.length ? lines[lines.length - 1]!.n : -1,
      partial: view.partial,
    });
  }

  /** What changed in a session's view since it was last sent. */
  private sessionChanged(id: string): void {
    if (!this.listening || this.stopped) return;
    const sent = this.sent.get(id);
    if (!sent) {
      if (this.sessionIds().includes(id)) this.snap(id);
      return;
    }
    const view: SessionView = this.store.get(id);
    if (view.generation !== sent.generation) {
      this.snap(id);
      return;
    }
    if (view.snap !== sent.snap && view.snap) {
      sent.snap = view.snap;
      this.send({ t: "data", id, data: view.snap, derived: view.derived });
    }
    const lines = view.lines;
    if (lines.length && lines[lines.length - 1]!.n > sent.last) {
      let from = lines.length;
      while (from > 0 && lines[from - 1]!.n > sent.last) from--;
      const fresh = lines.slice(from);
      sent.last = fresh[fresh.length - 1]!.n;
      this.send({ t: "lines", id, first: fresh[0]!.n, lines: fresh.map((l) => l.line) });
    }
    if (view.partial !== sent.partial) {
      sent.partial = view.partial;
      this.send({ t: "partial", id, line: view.partial });
    }
  }

  private forward(type: "channel" | "combat" | "progress", id: string, message: unknown): void {
    if (!this.listening) return;
    if (type === "channel") this.send({ t: "channel", id, line: message });
    else this.send({ t: type, id, event: message });
  }

  private coreEvent(event: CoreEvent): void {
    const e = event as { type?: unknown; requestId?: unknown; ok?: unknown; data?: unknown; error?: unknown };
    const g = event as { type?: unknown; session?: unknown; package?: unknown; data?: unknown };
    if (g?.type === "gmcp" && g.package === "WorldMap.Changed" && typeof g.session === "string") {
      this.send({ t: "map-changed", id: g.session, data: g.data ?? null });
      return;
    }
    if (typeof e?.type === "string" && MAP_EVENTS.has(e.type)) {
      this.mapEvent(event as unknown as { type: string; status?: unknown });
      return;
    }
    if (!e || e.type !== "requestDone" || typeof e.requestId !== "string") return;
    const pending = this.mapRequests.get(e.requestId);
    if (!pending) return;
    this.mapRequests.delete(e.requestId);
    this.send(
      e.ok === true
        ? { t: "world-map-response", id: pending.id, requestId: pending.requestId, data: e.data }
        : { t: "world-map-response", id: pending.id, requestId: pending.requestId, error: String(e.error ?? "") },
    );
  }

  /** A map event for map pop-outs; a ready world goes with its text and rooms. */
  private mapEvent(event: { type: string; status?: unknown }): void {
    if (!this.listening) return;
    let world: { source: unknown; rooms: unknown } | undefined;
    if (event.type === "mapData" && event.status === "ready") {
      try {
        world = { source: this.intent({ op: "map.worldSource" }), rooms: this.intent({ op: "map.worldRooms" }) };
      } catch {
        world = undefined;
      }
    }
    this.send(world ? { t: "map-event", event, world } : { t: "map-event", event });
  }

  private mapQuery(m: Extract<PopoutMessage, { t: "map-query" }>): void {
    try {
      this.send({ t: "map-answer", requestId: m.requestId, data: this.intent(m.intent) ?? null });
    } catch (error) {
      this.send({ t: "map-answer", requestId: m.requestId, error: error instanceof Error ? error.message : String(error) });
    }
  }

  private intent(doc: Intent | { op: string; [field: string]: unknown }): unknown {
    return this.core.intent(doc as Intent);
  }

  /** Runs an intent; a failure's message shows as a banner. */
  private attempt(doc: Intent | { op: string; [field: string]: unknown }): unknown {
    try {
      return this.intent(doc);
    } catch (error) {
      this.actions.banner(error instanceof Error ? error.message : String(error));
      return undefined;
    }
  }

  private known(id: string): boolean {
    return this.windows.windows.windows.some((w) => w.id === id);
  }

  private carryOut(m: PopoutMessage): void {
    switch (m.t) {
      case "send":
        if (!this.known(m.id)) return;
        if (m.typed) {
          // Typed in a pop-out's command box: the same rules as the main window's box,
          // with the session's own input history.
          const outcome = this.attempt({ op: "entry.submit", history: m.id, sessions: [m.id], text: m.line, keepInput: false });
          if ((outcome as { action?: unknown } | undefined)?.action === "reconnect") this.attempt({ op: "main.reconnect", window: m.id });
        } else {
          this.attempt({ op: "session.send", session: m.id, text: m.line });
        }
        return;
      case "send-lines":
        if (this.known(m.id)) this.attempt({ op: "session.sendLines", session: m.id, lines: m.lines });
        return;
      case "connect":
        if (this.known(m.id)) this.attempt({ op: "session.connect", session: m.id });
        return;
      case "reconnect":
        if (this.known(m.id)) this.attempt({ op: "main.reconnect", window: m.id });
        return;
      case "disconnect":
        if (this.known(m.id)) this.attempt({ op: "session.disconnect", session: m.id });
        return;
      case "master":
        if (this.known(m.id)) this.attempt({ op: "main.makeMaster", window: m.id });
        return;
      case "focus":
      case "focus-window":
        if (this.known(m.id)) this.attempt({ op: "main.focus", window: m.id });
        return;
      case "close-character":
        if (this.known(m.id)) this.attempt({ op: "main.close", window: m.id });
        return;
      case "another":
        if (this.known(m.id)) this.actions.another(m.id);
        return;
      case "replace-character":
        if (!this.known(m.id)) return;
        if (m.name) this.attempt({ op: "main.chooseName", name: m.name, savePassword: false, replace: m.id });
        else this.attempt({ op: "main.add", offerSave: m.offerSave, replace: m.id });
        return;
      case "auto":
        this.attempt({ op: "automation.autopilot", character: m.name, on: m.on });
        return;
      case "frames":
        try {
          this.options.settings?.write("frames", m.frames);
        } catch (error) {
          this.actions.banner(error instanceof Error ? error.message : String(error));
        }
        return;
      case "frame-settings":
        this.attempt(m.intent);
        return;
      case "hide-chat":
        this.actions.hideChat();
        return;
      case "quit-client":
        this.actions.quit();
        return;
      case "world-map-request":
        this.mapRequest(m);
        return;
      case "save-route-alias":
        this.saveRouteAlias(m);
        return;
      case "map-walk":
        this.mapWalk(m);
        return;
      case "map-query":
        this.mapQuery(m);
        return;
      default:
        return;
    }
  }

  private mapRequest(m: Extract<PopoutMessage, { t: "world-map-request" }>): void {
    const info = this.windows.windows.windows.find((w) => w.id === m.id);
    const refuse = (error: string) => this.send({ t: "world-map-response", id: m.id, requestId: m.requestId, error });
    if (!info || info.target !== "direct" || !MAP_METHODS.has(m.method)) {
      refuse(CANNOT_EDIT_MAP);
      return;
    }
    const requestId = `popout-map-${this.nextRequest++}`;
    this.mapRequests.set(requestId, { id: m.id, requestId: m.requestId });
    try {
      this.intent({ op: "session.request", session: m.id, method: m.method, params: m.params, requestId });
    } catch (error) {
      this.mapRequests.delete(requestId);
      refuse(error instanceof Error ? error.message : String(error));
    }
  }

  /** Whether the character of a window is connected and standing in the room. */
  private standsIn(id: string, room: number): boolean {
    const info = this.windows.windows.windows.find((w) => w.id === id);
    const num = (this.store.get(id).snap as { room?: { num?: unknown } } | null | undefined)?.room?.num;
    return !!info && info.state === "connected" && num === room;
  }

  /**
   * A walk asked for in a pop-out: the world is loaded here (or its load awaited), the
   * character must still be where the pop-out saw it, and the route is found again here.
   */
  private mapWalk(m: Extract<PopoutMessage, { t: "map-walk" }>): void {
    if (!this.standsIn(m.id, m.from)) {
      this.actions.banner(MAP_WALK_CANCELLED);
      return;
    }
    const walk = () => {
      if (!this.standsIn(m.id, m.from)) {
        this.actions.banner(MAP_WALK_CANCELLED);
        return;
      }
      if (m.from === m.to) return;
      try {
        const result = this.intent({ op: "map.walk", window: m.id, to: m.to }) as { ok?: unknown; error?: unknown };
        if (result?.ok === false) this.actions.banner(mapWalkFailed(String(result.error ?? "")));
      } catch (error) {
        this.actions.banner(mapWalkFailed(error instanceof Error ? error.message : String(error)));
      }
    };
    const bus = this.options.bus;
    if (!bus) {
      walk();
      return;
    }
    let settled = false;
    let off: (() => void) | null = null;
    const finish = () => {
      settled = true;
      off?.();
      this.stops = this.stops.filter((s) => s !== stop);
    };
    const stop = () => off?.();
    off = bus.subscribe((event) => {
      const e = event as { type?: unknown; status?: unknown; error?: unknown };
      if (settled || e?.type !== "mapData" || e.status === "loading") return;
      finish();
      if (e.status === "ready") walk();
      else this.actions.banner(mapWalkFailed(String(e.error ?? "")));
    });
    this.stops.push(stop);
    try {
      this.intent({ op: "map.load" });
    } catch (error) {
      if (settled) return;
      finish();
      this.actions.banner(mapWalkFailed(error instanceof Error ? error.message : String(error)));
    }
  }

  private saveRouteAlias(m: Extract<PopoutMessage, { t: "save-route-alias" }>): void {
    const answer = (fields: { profileName?: string; error?: string }) =>
      this.send({ t: "route-alias-response", requestId: m.requestId, ...fields });
    if (!this.known(m.id)) {
      answer({ error: WINDOW_UNAVAILABLE });
      return;
    }
    try {
      const result = this.intent({ op: "automation.routeAlias", session: m.id, name: m.name, commands: m.commands }) as {
        profile?: unknown;
      };
      answer(typeof result?.profile === "string" ? { profileName: result.profile } : { error: WINDOW_UNAVAILABLE });
    } catch (error) {
      answer({ error: error instanceof Error ? error.message : String(error) });
    }
  }
}
