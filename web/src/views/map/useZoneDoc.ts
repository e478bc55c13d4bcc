// Asks the core for one floor's drawing, again when the map state changes (at most once a
// frame) and when the scout counts expire.

import { useEffect, useRef, useState } from "preact/hooks";
import type { IntentSink, ZoneViewDoc } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import { asker } from "./mapData";

export interface ZoneQuery {
  zone: number;
  floor: number;
  window?: string;
  mini?: boolean;
  picked?: number;
  route?: boolean;
  highlighted?: number[];
}

export function useZoneDoc(
  core: IntentSink,
  bus: EventBus<unknown>,
  query: ZoneQuery | null,
  revision: string,
): { doc: ZoneViewDoc | null; error: string | null } {
  const [answer, setAnswer] = useState<{ doc: ZoneViewDoc | null; error: string | null }>({ doc: null, error: null });
  const key = query ? JSON.stringify(query) : "";
  const pending = useRef(0);
  useEffect(() => {
    if (!query) {
      setAnswer({ doc: null, error: null });
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const read = () => {
      pending.current = 0;
      clearTimeout(timer);
      try {
        const doc = asker(core)({ op: "map.zoneView", ...query }) as ZoneViewDoc;
        setAnswer({ doc, error: null });
        if (typeof doc.scoutExpiresIn === "number" && doc.scoutExpiresIn >= 0) timer = setTimeout(read, doc.scoutExpiresIn + 1);
      } catch (e) {
        setAnswer({ doc: null, error: e instanceof Error ? e.message : String(e) });
      }
    };
    read();
    const off = bus.subscribe((event) => {
      if ((event as { type?: string })?.type !== "mapState" || pending.current) return;
      pending.current =
        typeof requestAnimationFrame === "function" ? requestAnimationFrame(read) : (setTimeout(read, 16) as unknown as number);
    });
    return () => {
      off();
      clearTimeout(timer);
      if (pending.current && typeof cancelAnimationFrame === "function") cancelAnimationFrame(pending.current);
      pending.current = 0;
    };
  }, [key, core, bus, revision]);
  return answer;
}
