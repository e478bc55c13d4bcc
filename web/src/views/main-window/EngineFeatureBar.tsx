// The status bar below the top bar that lists the engine features the connected engines
// report as not (fully) implemented yet, merged across the character windows by name.

import { useEffect, useId, useState } from "preact/hooks";
import type { Snapshot } from "../../core/events";
import type { SessionStore } from "../session";
import { FEATURE_STATUS_TEXT, FEATURES_MIGRATING } from "./strings";

export interface MigratingFeature {
  name: string;
  status: string;
  detail?: string;
}

/**
 * The features that are not "implemented" in the connected sessions' snapshots, each name
 * once, in the order first seen; the first session that reports a name as not implemented
 * decides its entry.
 */
export function migratingFeatures(snaps: ReadonlyArray<Snapshot | null | undefined>): MigratingFeature[] {
  const seen = new Map<string, MigratingFeature>();
  for (const snap of snaps) {
    if (!snap || snap.state !== "connected") continue;
    const features = snap.engineFeatures;
    if (!features || typeof features !== "object" || Array.isArray(features)) continue;
    for (const [name, value] of Object.entries(features as Record<string, unknown>)) {
      if (seen.has(name) || !value || typeof value !== "object") continue;
      const { status, detail } = value as { status?: unknown; detail?: unknown };
      if (typeof status !== "string" || status === "implemented") continue;
      seen.set(name, { name, status, ...(typeof detail === "string" && detail ? { detail } : {}) });
    }
  }
  return [...seen.values()];
}

/** One line of the bar: the name, how far it is ported, and the detail when given. */
export function featureLine(feature: MigratingFeature): string {
  const status = FEATURE_STATUS_TEXT[feature.status] ?? feature.status;
  return `${feature.name} ${status}${feature.detail ? ` — ${feature.detail}` : ""}`;
}

/** Re-renders when the snapshot of one of the sessions changes. */
function useSnapshots(store: SessionStore, sessions: readonly string[]): Array<Snapshot | null> {
  const key = sessions.join("\n");
  const read = () => sessions.map((s) => store.get(s).snap);
  const [snaps, setSnaps] = useState(read);
  useEffect(() => {
    setSnaps(read());
    return store.subscribe((changed) => {
      if (sessions.includes(changed)) setSnaps(read());
    });
  }, [store, key]);
  return snaps;
}

export function EngineFeatureBar({ store, sessions }: { store: SessionStore; sessions: readonly string[] }) {
  const features = migratingFeatures(useSnapshots(store, sessions));
  const titleId = `${useId()}-title`;
  if (features.length === 0) return null;
  return (
    <section class="feature-bar" data-testid="feature-bar" aria-labelledby={titleId}>
      <p class="feature-bar-title" id={titleId}>
        {FEATURES_MIGRATING}
      </p>
      <ul>
        {features.map((f) => (
          <li key={f.name} data-testid="feature-line">
            {featureLine(f)}
          </li>
        ))}
      </ul>
    </section>
  );
}
