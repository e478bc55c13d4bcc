// The main window's banner strip: short messages, at most four at once (a new one pushes
// out the oldest), each removed 6000 ms after it appeared.

import { useCallback, useEffect, useRef, useState } from "preact/hooks";

/** How long a message stays in the banner strip. */
export const BANNER_MS = 6000;
export const MAX_BANNERS = 4;

export interface Banner {
  id: number;
  text: string;
}

export interface BannerStrip {
  banners: readonly Banner[];
  showBanner: (text: string) => void;
}

export function useBanners(): BannerStrip {
  const [banners, setBanners] = useState<Banner[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const showBanner = useCallback((text: string) => {
    const id = nextId.current++;
    const shown = timers.current;
    // The oldest ones make room; their timers have nothing left to do.
    for (const old of [...shown.keys()].slice(0, Math.max(0, shown.size + 1 - MAX_BANNERS))) {
      clearTimeout(shown.get(old));
      shown.delete(old);
    }
    shown.set(
      id,
      setTimeout(() => {
        shown.delete(id);
        setBanners((list) => list.filter((b) => b.id !== id));
      }, BANNER_MS),
    );
    setBanners((list) => [...list, { id, text }].slice(-MAX_BANNERS));
  }, []);

  return { banners, showBanner };
}
