// The main window's rules about its character windows: how many it holds, their order,
// and the short title for narrow screens.

import type { CharacterWindowInfo, WindowsDocument } from "../../core/events";

/** The most character windows the main window holds at once. */
export const MAX_WINDOWS = 4;

/** The windows in window order (master first); ids the list lacks are skipped. */
export function orderedWindows(doc: Pick<WindowsDocument, "windows" | "order">): CharacterWindowInfo[] {
  const byId = new Map(doc.windows.map((w) => [w.id, w]));
  const ordered: CharacterWindowInfo[] = [];
  for (const id of doc.order) {
    const found = byId.get(id);
    if (found && !ordered.includes(found)) ordered.push(found);
  }
  return ordered;
}

/** The two-letter title for narrow screens: the initials of the game's name. */
export function shortTitle(gameName: string): string {
  const words = gameName.trim().split(/\s+/).filter(Boolean);
  const initials = words.map((w) => w.charAt(0).toUpperCase()).join("");
  return initials.length >= 2 ? initials.slice(0, 2) : gameName.trim().slice(0, 2).toUpperCase();
}
