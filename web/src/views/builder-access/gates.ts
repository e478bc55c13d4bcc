// Which character windows pass the builder access gate (the core decides), followed as the
// sessions change, and the builder travel answers shown as banners.

import { useEffect, useState } from "preact/hooks";
import type { CharacterWindowInfo } from "../../core/events";
import type { BuilderGates, IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { SessionStore } from "../session";

export function gatesOf(core: IntentSink, window: string): BuilderGates | null {
  try {
    return core.intent({ op: "builder.gates", window }) as BuilderGates;
  } catch {
    return null;
  }
}

/** The ids of the windows whose character may administer builder access, in window order. */
export function useAccessGated(core: IntentSink, store: SessionStore, windows: readonly CharacterWindowInfo[]): string[] {
  const read = () => windows.filter((w) => gatesOf(core, w.id)?.access === true).map((w) => w.id);
  const [ids, setIds] = useState<string[]>(read);
  useEffect(() => {
    const update = () => {
      const next = read();
      setIds((old) => (old.join() === next.join() ? old : next));
    };
    update();
    return store.subscribe(update);
  }, [core, store, windows]);
  return ids;
}

/** Shows the outcome of every builder travel ("Arrived." or why it failed). */
export function useBuilderTravelBanners(bus: EventBus<unknown> | undefined, show: (text: string) => void): void {
  useEffect(
    () =>
      bus?.subscribe((event) => {
        const e = event as { type?: string; message?: string };
        if (e?.type === "builderTravel" && e.message) show(e.message);
      }),
    [bus, show],
  );
}
