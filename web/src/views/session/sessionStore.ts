// Keeps what the views show of each session — the latest snapshot, the most recent
// lines and the partial line — and tells subscribers when a session's view changed. The
// scrollback itself lives in the core: its "text" notices only say that a session's text
// changed, and the store reads the new lines once per animation frame, however many
// notices came meanwhile. Game text arriving faster than the screen refreshes is taken by
// the core at its own speed; the views catch up once a frame, with at most a screenful of
// new lines (the rest stays in the scrollback, where scrolling back finds it). A session
// created under an id starts a fresh view (a replaced window's new session numbers its
// lines from 0 again); a removed session's view is dropped.

import type { CoreEvent, DerivedView, LineRecord, LinesPage, Snapshot } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";

/** Lines kept for display; older ones stay in the core's scrollback. */
export const MAX_SHOWN_LINES = 1500;
/**
 * New lines read per frame at most, on the tallest screens. When more arrived, the view
 * starts again from the newest ones, which keeps a flood's frames short.
 */
export const PULL_LINES = 150;
/** Lines of the smallest game text that fit in a pixel of window height, rounded up. */
const MIN_LINE_PX = 16;
/** Lines read beyond a screenful, so that a little scrolling back finds them drawn. */
const MARGIN_LINES = 16;

/** New lines read per frame: a screenful of the window plus a margin, at most PULL_LINES. */
export function linesPerFrame(): number {
  const height = typeof window !== "undefined" && window.innerHeight > 0 ? window.innerHeight : 1080;
  return Math.min(PULL_LINES, Math.ceil(height / MIN_LINE_PX) + MARGIN_LINES);
}

/** Runs the store's reading once, before the next frame is drawn. */
export type FrameScheduler = (read: () => void) => void;

/**
 * A hidden page gets no frames (a minimised main window whose sessions are shown in
 * pop-out windows, for instance): a timer then reads instead.
 */
const HIDDEN_READ_MS = 100;

const nextFrame: FrameScheduler =
  typeof requestAnimationFrame === "function"
    ? (read) => {
        let done = false;
        const once = () => {
          if (done) return;
          done = true;
          clearTimeout(timer);
          read();
        };
        const timer = setTimeout(once, HIDDEN_READ_MS);
        requestAnimationFrame(once);
      }
    : (read) => setTimeout(read, 16);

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
  private core: IntentSink | null = null;
  /** Sessions whose text changed since the last reading, and whether a reading is due. */
  private unread = new Set<string>();
  private readingDue = false;
  /** Each session's line count after its latest text notice. */
  private ends = new Map<string, number>();

  /** `core` can come later (attach): notices that come first are read then. */
  constructor(
    bus: EventBus<unknown>,
    core?: IntentSink,
    private readonly schedule: FrameScheduler = nextFrame,
  ) {
    bus.subscribe((event) => this.handle(event as CoreEvent));
    if (core) this.attach(core);
  }

  /** The core the text is read from. */
  attach(core: IntentSink): void {
    this.core = core;
    this.scheduleReading();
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
    this.appendLines(session, page.first, page.lines, page.partial === undefined ? this.get(session).partial : page.partial);
  }

  private handle(event: CoreEvent): void {
    if (!event || typeof event !== "object" || !("session" in event) || typeof event.session !== "string") return;
    const session = event.session;
    switch (event.type) {
      case "sessionCreated":
        this.set(session, { ...EMPTY, generation: ++this.lastGeneration });
        break;
      case "sessionRemoved":
        this.ends.delete(session);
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
      case "text":
        if (typeof event.end === "number") this.ends.set(session, event.end);
        this.unread.add(session);
        this.scheduleReading();
        break;
    }
  }

  private scheduleReading(): void {
    if (this.readingDue || this.unread.size === 0 || !this.core) return;
    this.readingDue = true;
    this.schedule(() => {
      this.readingDue = false;
      const sessions = [...this.unread];
      this.unread.clear();
      for (const session of sessions) this.read(session);
    });
  }

  /** Reads what is new of a session's text: the lines after the last one kept, and the partial line. */
  private read(session: string): void {
    if (!this.core) return;
    const view = this.get(session);
    const next = view.lines.length ? view.lines[view.lines.length - 1]!.n + 1 : 0;
    const end = this.ends.get(session);
    // A few new lines are read from the last one kept; a flood from the newest lines back,
    // so that it costs one page, not all of it.
    const count = linesPerFrame();
    const fromNext = next > 0 && end !== undefined && end - next <= count;
    let page: LinesPage;
    try {
      page = this.core.intent(
        fromNext
          ? { op: "session.lines", session, from: next, count, withPartial: true }
          : { op: "session.lines", session, tail: true, count, withPartial: true },
      ) as LinesPage;
    } catch {
      return; // the session went meanwhile
    }
    if (!page || !Array.isArray(page.lines)) return;
    const fresh = page.first <= next ? page.lines.slice(next - page.first) : page.lines;
    const first = page.first <= next ? next : page.first;
    const partial = page.partial ?? null;
    if (fresh.length === 0 && partial === view.partial) return;
    this.appendLines(session, first, fresh, partial);
  }

  /**
   * Appends lines numbered from `first`; lines that do not follow the last one kept (more
   * arrived than were read) start the kept lines afresh, so they are always consecutive.
   */
  private appendLines(session: string, first: number, batch: readonly LineRecord[], partial: LineRecord | null): void {
    const view = this.get(session);
    const last = view.lines.length ? view.lines[view.lines.length - 1]!.n : -1;
    const added: ShownLine[] = [];
    if (Array.isArray(batch)) {
      batch.forEach((line, i) => {
        const n = first + i;
        if (n > last) added.push({ n, line });
      });
    }
    if (added.length === 0 && partial === view.partial) return;
    let lines = added.length === 0 ? view.lines : added[0]!.n === last + 1 ? view.lines.concat(added) : added;
    if (lines.length > MAX_SHOWN_LINES) lines = lines.slice(lines.length - MAX_SHOWN_LINES);
    this.set(session, { ...view, lines, partial });
  }

  private set(session: string, view: SessionView): void {
    this.views.set(session, view);
    this.changed(session);
  }

  private changed(session: string): void {
    for (const listener of [...this.listeners]) listener(session);
  }
}
