// A tiny stand-in for the core in view tests: records intents, answers the queries the
// views make, and lets the test emit events the way the core would.

import type { CoreEvent, DerivedView, LineRecord, Snapshot } from "../../core/events";
import type { Intent } from "../../core/intents";
import { createEventBus, type EventBus } from "../../platform/eventBus";

export function snapshot(fields: Partial<Snapshot> = {}): Snapshot {
  return { state: "idle", closeReason: "", passwordPrompt: false, ...fields };
}

export function plainLine(text: string, tag?: string): LineRecord {
  return tag ? { text, runs: [{ text }], tag } : { text, runs: [{ text }] };
}

export class FakeCore {
  readonly bus: EventBus<unknown> = createEventBus();
  readonly intents: Intent[] = [];
  snapshots = new Map<string, Snapshot>();
  /** When set, the next intent with this op throws this message. */
  failOp: { op: string; message: string } | undefined;
  /** Scripted results by op, for the intents whose answers a test decides. */
  answers: Partial<Record<Intent["op"], (doc: Intent) => unknown>> = {};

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
      default:
        return null;
    }
  }

  /** Emits an event as the core would. */
  emit(event: CoreEvent): void {
    if (event.type === "snap") this.snapshots.set(event.session, event.data as Snapshot);
    this.bus.publish(event);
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
