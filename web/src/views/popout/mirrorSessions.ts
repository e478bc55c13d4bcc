// A pop-out window's copies of the main window's sessions. Each mirror keeps what the
// main window told about its session (snapshot, lines, partial line) and feeds a
// session store of the same shape the main window's views draw, so a character window
// works in a pop-out as it does docked. Whatever the views ask of the session goes back
// to the main window as a message (`intentSink`).

import type { DerivedView, LineRecord, LinesPage, Snapshot } from "../../core/events";
import type { Intent, IntentSink } from "../../core/intents";
import { createEventBus, type EventBus } from "../../platform/eventBus";
import { type FrameScheduler, SessionStore } from "../session";
import { type HubState, type MainMessage, MIRROR_KEEP_LINES, MIRROR_MAX_LINES, type PopoutMessage, readMainMessage } from "./protocol";
import { CONNECTION_GONE, MAP_NO_ANSWER } from "./strings";

/** How long a map request waits for the main window's answer. */
export const MAP_REQUEST_MS = 30000;

type Listener = (kind: string, payload: unknown) => void;

/** One session of the main window, as this pop-out knows it. */
export class MirrorSession {
  gameApiUrl: string | null = null;
  data: Snapshot | null = null;
  derived: DerivedView | null = null;
  /** Lines held, the first numbered `first`. */
  lines: LineRecord[] = [];
  first = 0;
  partial: LineRecord | null = null;
  snapVersion = 0;
  generation = -1;
  worldMapEditor = false;
  private listeners = new Set<Listener>();
  private pending = new Map<string, { resolve: (data: unknown) => void; reject: (error: string) => void; timer: unknown }>();

  constructor(
    readonly id: string,
    private readonly post: (message: PopoutMessage) => void,
  ) {}

  /** The number after the newest line. */
  get end(): number {
    return this.first + this.lines.length;
  }

  /** Calls the listener with every change: "data", "lines", "partial", "channel", "combat", "progress", "gmcp". */
  listen(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private notify(kind: string, payload?: unknown): void {
    for (const listener of [...this.listeners]) listener(kind, payload);
  }

  /** Applies a message about this session. */
  apply(m: MainMessage): void {
    switch (m.t) {
      case "snap":
        this.gameApiUrl = m.gameApiUrl;
        this.data = m.data;
        this.derived = m.derived ?? null;
        this.lines = m.lines.slice();
        this.first = m.first;
        this.partial = m.partial;
        this.generation = m.generation;
        this.worldMapEditor = m.worldMapEditor === true;
        this.snapVersion++;
        this.notify("data");
        this.notify("partial");
        break;
      case "lines":
        this.append(m.first, m.lines);
        this.notify("lines");
        break;
      case "partial":
        this.partial = m.line;
        this.notify("partial");
        break;
      case "data":
        this.data = m.data;
        this.derived = m.derived ?? null;
        this.notify("data");
        break;
      case "channel":
        this.notify("channel", m.line);
        break;
      case "combat":
      case "progress":
        this.notify(m.t, m.event);
        break;
      case "map-changed":
        this.notify("gmcp", { package: "WorldMap.Changed", data: m.data });
        break;
      case "world-map-response": {
        const pending = this.pending.get(m.requestId);
        if (!pending) return;
        this.pending.delete(m.requestId);
        clearTimeout(pending.timer as number);
        if (typeof m.error === "string") pending.reject(m.error);
        else pending.resolve(m.data);
        break;
      }
    }
  }

  /**
   * Lines numbered from `first`: they continue the held ones (overlap skipped), or, after
   * lost messages, start the held lines afresh.
   */
  private append(first: number, lines: readonly LineRecord[]): void {
    const end = this.end;
    if (first > end || this.lines.length === 0) {
      this.lines = lines.slice();
      this.first = first;
    } else {
      for (let i = Math.max(0, end - first); i < lines.length; i++) this.lines.push(lines[i]!);
    }
    if (this.lines.length > MIRROR_MAX_LINES) {
      const cut = this.lines.length - MIRROR_KEEP_LINES;
      this.lines = this.lines.slice(cut);
      this.first += cut;
    }
  }

  /** Up to `count` lines from `from` (or the newest `count`), as the core's session.lines answers. */
  page(from: number | null, count: number, withPartial: boolean): LinesPage {
    const end = this.end;
    const start = from === null ? Math.max(this.first, end - count) : Math.min(end, Math.max(from, this.first));
    const stop = Math.min(end, start + Math.max(0, count));
    const page: LinesPage = { first: start, end, dropped: this.first, lines: this.lines.slice(start - this.first, stop - this.first) };
    if (withPartial) page.partial = this.partial;
    return page;
  }

  send(line: string, typed = false): void {
    this.post({ t: "send", id: this.id, line, typed });
  }

  sendLines(lines: string[]): void {
    this.post({ t: "send-lines", id: this.id, lines });
  }

  connect(): void {
    this.post({ t: "connect", id: this.id });
  }

  disconnect(): void {
    this.post({ t: "disconnect", id: this.id });
  }

  /** The GMCP operation does nothing in a pop-out. */
  gmcp(): void {}

  /** Asks the main window for a map request on this session. */
  requestWorldMap(method: string, params: Record<string, unknown>): Promise<unknown> {
    const requestId = randomId();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(requestId);
        reject(MAP_NO_ANSWER);
      }, MAP_REQUEST_MS);
      this.pending.set(requestId, { resolve, reject, timer });
      this.post({ t: "world-map-request", id: this.id, requestId, method, params });
    });
  }

  dispose(): void {
    for (const pending of this.pending.values()) {
      clearTimeout(pending.timer as number);
      pending.reject(CONNECTION_GONE);
    }
    this.pending.clear();
    this.listeners.clear();
  }
}

function randomId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * Every mirror of a pop-out window, the hub state, and the session store its views read.
 * The store is fed like the main window's: a "text" notice when lines arrive, read back
 * once per frame through `session.lines`, which the mirrors answer.
 */
export class MirrorSessions {
  readonly store: SessionStore;
  private readonly bus: EventBus<unknown> = createEventBus();
  private mirrors = new Map<string, MirrorSession>();
  private hubState: HubState | null = null;
  private listeners = new Set<() => void>();
  private disposed = false;

  constructor(
    private readonly post: (message: PopoutMessage) => void,
    schedule?: FrameScheduler,
  ) {
    this.store = new SessionStore(this.bus, { intent: (doc) => this.answer(doc) }, schedule);
  }

  /** The latest hub state; null until the main window answered. */
  get state(): HubState | null {
    return this.hubState;
  }

  get closed(): boolean {
    return this.disposed;
  }

  mirror(id: string): MirrorSession | undefined {
    return this.mirrors.get(id);
  }

  /** Called after every change of the state or of a mirror's presence; returns the remover. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }

  /** Applies a message from the main window; returns it when it was one, else null. */
  receive(data: unknown): MainMessage | null {
    if (this.disposed) return null;
    const m = readMainMessage(data);
    if (!m) return null;
    switch (m.t) {
      case "state": {
        this.hubState = m.state;
        for (const id of m.state.sessionIds) this.ensure(id);
        for (const [id, mirror] of [...this.mirrors]) {
          if (m.state.sessionIds.includes(id)) continue;
          mirror.dispose();
          this.mirrors.delete(id);
          this.bus.publish({ type: "sessionRemoved", session: id });
        }
        this.changed();
        break;
      }
      case "bye":
        this.dispose();
        this.changed();
        break;
      default:
        if ("id" in m) this.toMirror(m);
    }
    return m;
  }

  private ensure(id: string): MirrorSession {
    let mirror = this.mirrors.get(id);
    if (!mirror) {
      mirror = new MirrorSession(id, this.post);
      this.mirrors.set(id, mirror);
    }
    return mirror;
  }

  private toMirror(m: Extract<MainMessage, { id: string }>): void {
    const mirror = this.ensure(m.id);
    const id = m.id;
    const before = mirror.generation;
    mirror.apply(m);
    switch (m.t) {
      case "snap":
        // Another session under the id (a replaced character) starts its views afresh.
        if (m.generation !== before) this.bus.publish({ type: "sessionCreated", session: id });
        this.bus.publish({ type: "snap", session: id, data: mirror.data, derived: mirror.derived });
        this.bus.publish({ type: "text", session: id, end: mirror.end });
        break;
      case "data":
        this.bus.publish({ type: "snap", session: id, data: mirror.data, derived: mirror.derived });
        break;
      case "lines":
      case "partial":
        this.bus.publish({ type: "text", session: id, end: mirror.end });
        break;
      case "channel":
        this.bus.publish({ type: "channel", session: id, message: m.line });
        break;
      case "combat":
      case "progress":
        this.bus.publish({ type: m.t, session: id, message: m.event });
        break;
    }
  }

  /** What the session store asks of "the core": lines and snapshots come from the mirrors. */
  private answer(doc: Intent): unknown {
    const d = doc as { op: string; session?: string; from?: number; tail?: boolean; count?: number; withPartial?: boolean };
    const mirror = d.session ? this.mirrors.get(d.session) : undefined;
    if (!mirror) throw new Error(`There is no session "${d.session ?? ""}".`);
    switch (d.op) {
      case "session.lines":
        return mirror.page(d.tail ? null : Number(d.from ?? 0), Number(d.count ?? 0), d.withPartial === true);
      case "session.snapshot":
        return mirror.data ?? { state: "idle" };
      case "session.derived":
        return mirror.derived;
      default:
        throw new Error(`Unknown intent "${d.op}".`);
    }
  }

  /**
   * The intents of a character window in this pop-out: what concerns the session or the
   * main window's windows becomes a message to the main window; everything else (the
   * settings, for instance) goes to this page's own core.
   */
  intentSink(local: IntentSink): IntentSink {
    return {
      intent: (doc: Intent) => {
        const d = doc as Intent & { session?: string; window?: string; sessions?: string[]; text?: string };
        switch (doc.op) {
          case "session.lines":
          case "session.snapshot":
            return this.answer(doc);
          case "entry.submit": {
            // The main window applies the command box's rules to the session it owns,
            // and reconnects a closed window on an empty line.
            const id = d.sessions?.[0];
            if (id) this.post({ t: "send", id, line: d.text ?? "", typed: true });
            return { action: "sent", keep: false };
          }
          case "session.send":
            this.post({ t: "send", id: d.session!, line: d.text ?? "", typed: (doc as { typed?: boolean }).typed === true });
            return null;
          case "session.sendLines":
            this.post({ t: "send-lines", id: d.session!, lines: (doc as { lines: string[] }).lines });
            return null;
          case "session.connect":
            this.post({ t: "connect", id: d.session! });
            return null;
          case "session.disconnect":
            this.post({ t: "disconnect", id: d.session! });
            return null;
          case "main.reconnect":
            this.post({ t: "reconnect", id: d.window! });
            return null;
          case "main.close":
            this.post({ t: "close-character", id: d.window! });
            return null;
          case "main.makeMaster":
            this.post({ t: "master", id: d.window! });
            return null;
          case "main.focus":
          case "main.typeAs":
            this.post({ t: "focus", id: d.window! });
            return null;
          case "automation.autopilot": {
            const a = doc as { character: string; on: boolean };
            this.post({ t: "auto", name: a.character, on: a.on });
            return null;
          }
          default:
            return local.intent(doc);
        }
      },
    };
  }

  /** The main window went away: every mirror fails what it waits for and is forgotten. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    for (const mirror of this.mirrors.values()) mirror.dispose();
    this.mirrors.clear();
  }
}
