// The main window shows how a map walk ended: "<name>: <message>", except for an arrival or
// a walk the player stopped.

import { useEffect } from "preact/hooks";
import type { EventBus } from "../../platform/eventBus";
import { walkBanner } from "./strings";

export function useMapWalkBanners(bus: EventBus<unknown> | undefined, show: (text: string) => void): void {
  useEffect(
    () =>
      bus?.subscribe((event) => {
        const e = event as { type?: string; name?: string; message?: string };
        if (e?.type !== "mapWalk") return;
        const text = walkBanner(String(e.name ?? ""), String(e.message ?? ""));
        if (text) show(text);
      }),
    [bus, show],
  );
}
