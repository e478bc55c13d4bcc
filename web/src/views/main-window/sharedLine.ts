// The shared command line's choices: which windows a command goes to ("Send to") and what
// the line shows as its placeholder. Used when the layout's input mode is "single".

import type { CharacterWindowInfo, WindowsDocument } from "../../core/events";
import { COMMAND_PLACEHOLDER, EVERYONE_PLACEHOLDER } from "./strings";

/** The history the shared line adds to and browses. */
export const SHARED_HISTORY = "shared";

/** "selected", "everyone", or a window id. */
export type SendTo = string;
export const SEND_SELECTED: SendTo = "selected";
export const SEND_EVERYONE: SendTo = "everyone";

/** The input mode of the layout document that replaces the windows' command boxes with one line. */
export function usesSharedLine(layout: Readonly<Record<string, unknown>> | null | undefined, screenReader: boolean): boolean {
  return !screenReader && layout?.inputMode === "single";
}

/** The window with the focus (else the first in window order, else the first listed). */
export function selectedWindow(doc: Pick<WindowsDocument, "windows" | "order" | "focus">): CharacterWindowInfo | null {
  const byId = (id: string | null | undefined) => (id ? doc.windows.find((w) => w.id === id) : undefined);
  return byId(doc.focus) ?? byId(doc.order[0]) ?? doc.windows[0] ?? null;
}

/**
 * The windows a command goes to, the selected one first. "Everyone" is every window in the
 * selected window's game: the core's game key says which windows play the same game.
 */
export function chosenWindows(doc: Pick<WindowsDocument, "windows" | "order" | "focus">, sendTo: SendTo): CharacterWindowInfo[] {
  const selected = selectedWindow(doc);
  if (sendTo === SEND_EVERYONE) {
    if (!selected) return [];
    return [selected, ...doc.windows.filter((w) => w !== selected && w.game === selected.game)];
  }
  const named = sendTo === SEND_SELECTED ? undefined : doc.windows.find((w) => w.id === sendTo);
  const one = named ?? selected;
  return one ? [one] : [];
}

/** One "Send to" entry per window: name · game label. */
export function sendToWindowText(w: Pick<CharacterWindowInfo, "displayName" | "gameLabel">): string {
  return `${w.displayName} · ${w.gameLabel}`;
}

/** A choice whose window has gone counts as the selected window. */
export function validSendTo(doc: Pick<WindowsDocument, "windows">, sendTo: SendTo): SendTo {
  if (sendTo === SEND_SELECTED || sendTo === SEND_EVERYONE) return sendTo;
  return doc.windows.some((w) => w.id === sendTo) ? sendTo : SEND_SELECTED;
}

export function sharedPlaceholder(sendTo: SendTo): string {
  return sendTo === SEND_EVERYONE ? EVERYONE_PLACEHOLDER : COMMAND_PLACEHOLDER;
}
