// A tiny stand-in for the core in view tests: records intents, answers the queries the
// views make, and lets the test emit events the way the core would.

import { createEventBus, type EventBus } from "../../platform/eventBus";
import type { CoreEvent, Intent, LineRecord, Snapshot } from "../model";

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

  intent(doc: Intent): unknown {
    this.intents.push(doc);
    if (this.failOp && this.failOp.op === doc.op) {
      const { message } = this.failOp;
      this.failOp = undefined;
      throw new Error(message);
    }
    switch (doc.op) {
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

  setState(session: string, fields: Partial<Snapshot>): void {
    const data = { ...(this.snapshots.get(session) ?? snapshot()), ...fields };
    this.emit({ type: "snap", session, data });
  }

  ops(): string[] {
    return this.intents.map((i) => ("session" in i ? `${i.op} ${i.session}` : i.op));
  }
}
