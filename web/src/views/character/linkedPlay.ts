// Linked play: the windows of one game that the core links are drawn as one character
// window, the one the link shows and types as; every other window is drawn as usual. The
// core decides the link (the `linked` field of the windows document); this only reads it.

import type { CharacterWindowInfo, WindowsDocument } from "../../core/events";

/** The link's members in list order, or none when fewer than two of them exist. */
export function linkMembers(doc: Pick<WindowsDocument, "windows" | "linked">): CharacterWindowInfo[] {
  const linked = doc.linked;
  if (!linked || !Array.isArray(linked.members)) return [];
  const members = doc.windows.filter((w) => linked.members.includes(w.id));
  return members.length >= 2 && members.some((w) => w.id === linked.shown) ? members : [];
}

/** The windows the grid draws: each window outside the link, and of the link only the shown one. */
export function gridWindows(doc: Pick<WindowsDocument, "windows" | "linked">): CharacterWindowInfo[] {
  const members = linkMembers(doc);
  if (members.length === 0) return doc.windows;
  const shown = doc.linked!.shown;
  return doc.windows.filter((w) => w.id === shown || !members.includes(w));
}

/** A "Type as" choice: the character's name, with ★ before the master's. */
export function typeAsOptionText(w: Pick<CharacterWindowInfo, "displayName" | "master">): string {
  return w.master ? `★ ${w.displayName}` : w.displayName;
}
