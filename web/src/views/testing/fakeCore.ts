// A tiny stand-in for the core in view tests: records intents, answers the queries the
// views make, and lets the test emit events the way the core would. Game text goes the
// core's way too: a test "emits" lines or a partial line, the fake keeps them as the
// session's scrollback and sends only a "text" notice, and the views read the lines
// back with "session.lines".

import type { CoreEvent, DerivedView, LineRecord, LinesPage, Snapshot } from "../../core/events";
import type { Intent } from "../../core/intents";
import { createEventBus, type EventBus } from "../../platform/eventBus";

export function snapshot(fields: Partial<Snapshot> = {}): Snapshot {
  return { state: "idle", closeReason: "", passwordPrompt: false, ...fields };
}

export function plainLine(text: string, tag?: string): LineRecord {
  return tag ? { text, runs: [{ text }], tag } : { text, runs: [{ text }] };
}

/** For a session store in tests: reads a session's text at once instead of at the next frame. */
export const readAtOnce = (read: () => void): void => read();

/** Game text as a test hands it to the fake: what the real core keeps in its scrollback. */
export type TextEvent =
  | { type: "lines"; session: string; first: number; dropped?: number; lines: LineRecord[] }
  | { type: "partial"; session: string; line: LineRecord | null };

interface Scrollback {
  lines: Map<number, LineRecord>;
  end: number;
  partial: LineRecord | null;
}

export class FakeCore {
  readonly bus: EventBus<unknown> = createEventBus();
  readonly intents: Intent[] = [];
  snapshots = new Map<string, Snapshot>();
  /** When set, the next intent with this op throws this message. */
  failOp: { op: string; message: string } | undefined;
  /** Scripted results by op, for the intents whose answers a test decides. */
  answers: Partial<Record<Intent["op"], (doc: Intent) => unknown>> = {};
  private texts = new Map<string, Scrollback>();

  intent(doc: Intent): unknown {
    this.intents.push(doc);
    if (this.failOp && this.failOp.op === doc.op) {
      const { message } = this.failOp;
      this.failOp = undefined;
      throw new Error(message);
    }
    const answer = this.answers[doc.op];
    if (answer) return answer(doc);
    switch (doc.op) {
      case "entry.submit":
        return { action: "sent", keep: false };
      case "history.browse":
        return { text: null };
      case "history.recent":
        return { entries: [] };
      case "session.create":
        this.snapshots.set(doc.session, snapshot());
        return null;
      case "session.remove":
        this.snapshots.delete(doc.session);
        return null;
      case "session.snapshot":
        return this.snapshots.get(doc.session) ?? null;
      case "session.lines":
        return this.readLines(doc);
      default:
        return null;
    }
  }

  /** Emits an event as the core would; lines and the partial line become scrollback and a notice. */
  emit(event: CoreEvent | TextEvent): void {
    if (event.type === "lines" || event.type === "partial") {
      this.addText(event as TextEvent);
      return;
    }
    if (event.type === "snap") this.snapshots.set(event.session, event.data as Snapshot);
    if (event.type === "sessionCreated") this.texts.delete(event.session);
    this.bus.publish(event);
  }

  private addText(event: TextEvent): void {
    const text = this.texts.get(event.session) ?? { lines: new Map(), end: 0, partial: null };
    this.texts.set(event.session, text);
    let added = 0;
    if (event.type === "lines") {
      event.lines.forEach((line, i) => text.lines.set(event.first + i, line));
      const end = Math.max(text.end, event.first + event.lines.length);
      added = end - text.end;
      text.end = end;
    } else {
      text.partial = event.line;
    }
    this.bus.publish({ type: "text", session: event.session, end: text.end, dropped: 0, added, partial: event.type === "partial" });
  }

  private readLines(doc: Intent & { op: "session.lines" }): LinesPage {
    const text = this.texts.get(doc.session) ?? { lines: new Map(), end: 0, partial: null };
    const oldest = text.lines.size ? Math.min(...text.lines.keys()) : 0;
    const start = "tail" in doc && doc.tail ? Math.max(0, text.end - doc.count) : "from" in doc ? doc.from : 0;
    const first = Math.max(start, oldest);
    const lines: LineRecord[] = [];
    for (let n = first; n < Math.min(text.end, first + doc.count); n++) {
      const line = text.lines.get(n);
      if (line) lines.push(line);
    }
    const page: LinesPage = { first, end: text.end, dropped: oldest, lines };
    if (doc.withPartial) page.partial = text.partial;
    return page;
  }

  /** Emits a snapshot with `fields` merged in; `derived` stands for what the core would derive. */
  setState(session: string, fields: Partial<Snapshot>, derived?: DerivedView): void {
    const data = { ...(this.snapshots.get(session) ?? snapshot()), ...fields };
    this.emit(derived ? { type: "snap", session, data, derived } : { type: "snap", session, data });
  }

  ops(): string[] {
    return this.intents.map((i) => ("session" in i ? `${i.op} ${i.session}` : i.op));
  }
}
