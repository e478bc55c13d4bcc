// Keeps what the views show of each session — the latest snapshot, the most recent
// lines and the partial line — from the core's events, and tells subscribers when a
// session's view changed. The scrollback itself lives in the core. A session created
// under an id starts a fresh view (a replaced window's new session numbers its lines from
// 0 again); a removed session's view is dropped.

import type { CoreEvent, DerivedView, LineRecord, LinesPage, Snapshot } from "../../core/events";
import type { EventBus } from "../../platform/eventBus";

/** Lines kept for display; older ones stay in the core's scrollback. */
export const MAX_SHOWN_LINES = 1500;

export interface ShownLine {
  /** Absolute line number in the session's scrollback. */
  n: number;
  line: LineRecord;
}

/** Replaced as a whole on every change. */
export interface SessionView {
  snap: Snapshot | null;
  /** Values the core derives from the snapshot (vitals percentages, target, affect timers). */
  derived: DerivedView | null;
  lines: readonly ShownLine[];
  partial: LineRecord | null;
  /**
   * Which session under the id this is: a new number for every session the core reports
   * created (0 for one that was never reported). What a view keeps of the session's text
   * starts again when it changes.
   */
  generation: number;
}

/** A channel message, combat event or progress event of a session, as the core reports it. */
export interface SessionMessage {
  type: "channel" | "combat" | "progress";
  session: string;
  message: unknown;
}

const EMPTY: SessionView = { snap: null, derived: null, lines: [], partial: null, generation: 0 };

export class SessionStore {
  private views = new Map<string, SessionView>();
  private listeners = new Set<(session: string) => void>();
  private messageListeners = new Set<(message: SessionMessage) => void>();
  private lastGeneration = 0;

  constructor(bus: EventBus<unknown>) {
    bus.subscribe((event) => this.handle(event as CoreEvent));
  }

  get(session: string): SessionView {
    return this.views.get(session) ?? EMPTY;
  }

  /** Calls the listener with the session id after every change; returns the remover. */
  subscribe(listener: (session: string) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Calls the listener with every channel, combat and progress message; returns the remover. */
  onMessage(listener: (message: SessionMessage) => void): () => void {
    this.messageListeners.add(listener);
    return () => this.messageListeners.delete(listener);
  }

  /** Forgets a session's view (after the session was removed). */
  forget(session: string): void {
    if (this.views.delete(session)) this.changed(session);
  }

  /** Fills in a snapshot fetched by intent, unless an event already brought one. */
  seedSnapshot(session: string, snap: Snapshot): void {
    const view = this.get(session);
    if (!view.snap) this.set(session, { ...view, snap });
  }

  /** Adds lines fetched by intent (for instance the tail of an existing scrollback). */
  addPage(session: string, page: LinesPage): void {
    this.appendLines(session, page.first, page.lines);
  }

  private handle(event: CoreEvent): void {
    if (!event || typeof event !== "object" || !("session" in event) || typeof event.session !== "string") return;
    const session = event.session;
    switch (event.type) {
      case "sessionCreated":
        this.set(session, { ...EMPTY, generation: ++this.lastGeneration });
        break;
      case "sessionRemoved":
        this.forget(session);
        break;
      case "channel":
      case "combat":
      case "progress":
        for (const listener of [...this.messageListeners]) listener({ type: event.type, session, message: event.message });
        break;
      case "snap":
        this.set(session, {
          ...this.get(session),
          snap: event.data as Snapshot,
          derived: (event.derived as DerivedView | undefined) ?? null,
        });
        break;
      case "lines":
        this.appendLines(session, event.first as number, event.lines as LineRecord[]);
        break;
      case "partial":
        this.set(session, { ...this.get(session), partial: (event.line as LineRecord | null) ?? null });
        break;
    }
  }

  private appendLines(session: string, first: number, batch: readonly LineRecord[]): void {
    if (!Array.isArray(batch) || batch.length === 0) return;
    const view = this.get(session);
    const last = view.lines.length ? view.lines[view.lines.length - 1]!.n : -1;
    const added: ShownLine[] = [];
    batch.forEach((line, i) => {
      const n = first + i;
      if (n > last) added.push({ n, line });
    });
    if (added.length === 0) return;
    let lines = view.lines.concat(added);
    if (lines.length > MAX_SHOWN_LINES) lines = lines.slice(lines.length - MAX_SHOWN_LINES);
    this.set(session, { ...view, lines });
  }

  private set(session: string, view: SessionView): void {
    this.views.set(session, view);
    this.changed(session);
  }

  private changed(session: string): void {
    for (const listener of [...this.listeners]) listener(session);
  }
}
