// Pure pieces of the command box: reading the core's answers to the entry and history
// intents, and the keyboard decisions that do not need the DOM.

import type { EntryOutcome, HistoryDirection } from "../../core/intents";

/** The command box grows with its text up to this many lines, then scrolls. */
export const MAX_BOX_LINES = 10;

/** entry.submit's answer; anything unexpected counts as sent and cleared. */
export function readEntryOutcome(value: unknown): EntryOutcome {
  const doc = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  return { action: doc.action === "reconnect" ? "reconnect" : "sent", keep: doc.keep === true };
}

/** history.browse's answer: the text to show, or null to leave the box alone. */
export function readBrowseText(value: unknown): string | null {
  const text = value && typeof value === "object" ? (value as Record<string, unknown>).text : null;
  return typeof text === "string" ? text : null;
}

/** history.recent's answer: the newest entries, oldest of them first. */
export function readRecentEntries(value: unknown): string[] {
  const entries = value && typeof value === "object" ? (value as Record<string, unknown>).entries : null;
  return Array.isArray(entries) ? entries.filter((e): e is string => typeof e === "string") : [];
}

/**
 * Where Up or Down goes: within the text when a line break lies before the caret (Up) or
 * after it (Down), otherwise through the history. With a selection, Up looks before its
 * start and Down after its end.
 */
export function verticalKeyTarget(
  text: string,
  selectionStart: number,
  selectionEnd: number,
  direction: HistoryDirection,
): "caret" | "history" {
  const breakNearby = direction === "older" ? text.slice(0, selectionStart).includes("\n") : text.indexOf("\n", selectionEnd) >= 0;
  return breakNearby ? "caret" : "history";
}

/** True while the box holds the kept text of the last command, still wholly selected. */
export function isKeptSelection(kept: string | null, text: string, selectionStart: number, selectionEnd: number): boolean {
  return kept !== null && kept !== "" && text === kept && selectionStart === 0 && selectionEnd === text.length;
}

/** Keys that an input method is still composing belong to it. */
export function composingKey(e: Pick<KeyboardEvent, "isComposing" | "keyCode">, composing: boolean): boolean {
  return composing || e.isComposing || e.keyCode === 229;
}

/** True when a modifier other than Shift is held. */
export function withCommandModifier(e: Pick<KeyboardEvent, "altKey" | "ctrlKey" | "metaKey">): boolean {
  return e.altKey || e.ctrlKey || e.metaKey;
}

/**
 * The menu item a navigation key moves to among `count` items (wrapping at both ends),
 * or null for keys that do not navigate.
 */
export function menuIndex(key: string, current: number, count: number): number | null {
  if (count <= 0) return null;
  switch (key) {
    case "ArrowDown":
      return current < 0 ? 0 : (current + 1) % count;
    case "ArrowUp":
      return current < 0 ? count - 1 : (current - 1 + count) % count;
    case "Home":
    case "PageUp":
      return 0;
    case "End":
    case "PageDown":
      return count - 1;
    default:
      return null;
  }
}

/** One line of a recent command for the menu: line breaks shown as "⏎". */
export function menuLabel(entry: string): string {
  return entry.replace(/\r?\n/g, " ⏎ ");
}
