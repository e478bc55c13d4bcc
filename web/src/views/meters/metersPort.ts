// Where the meters view reads the core's meter documents: straight from the core in the
// main window, from the main window's messages in a pop-out.

import type { IntentSink, MetersDoc, MetersKind, MetersSegment } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";

export type { MetersDoc, MetersKind, MetersRow, MetersSegment } from "../../core/intents";

export interface MetersPort {
  /** The core's document for one table and fight. */
  rows(kind: MetersKind, segment: MetersSegment): MetersDoc;
  /** Clears all three fights. */
  reset(): void;
  /** Called after the meters changed; returns the remover. */
  onChange(listener: () => void): () => void;
}

export const METERS_KINDS: readonly MetersKind[] = ["damage", "healing", "taken", "experience"];
export const METERS_SEGMENTS: readonly MetersSegment[] = ["current", "last", "session"];

/** The meters of the main window's core; "meters" events are its change notices. */
export function createMainMetersPort(core: IntentSink, bus: EventBus<unknown>): MetersPort {
  return {
    rows: (kind, segment) => core.intent({ op: "meters.rows", kind, segment }) as MetersDoc,
    reset: () => void core.intent({ op: "meters.reset" }),
    onChange(listener) {
      return bus.subscribe((event) => {
        if ((event as { type?: unknown } | null)?.type === "meters") listener();
      });
    },
  };
}

/** All twelve documents keyed "<kind>:<segment>" in one answer, for a pop-out's bundle. */
export function readAllMeters(core: IntentSink): Record<string, MetersDoc> {
  return core.intent({ op: "meters.all" }) as Record<string, MetersDoc>;
}
