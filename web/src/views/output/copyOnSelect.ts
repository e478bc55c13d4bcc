// Copying the game text the player selects, at once, when the preference `copyOnSelect` is on.
// The copy happens when the selection is finished: on releasing the mouse, or on a selection
// change made without the mouse held (the keyboard, a double click). A selection that does
// not lie inside the pane, or is empty, is left alone; a refused clipboard is ignored.

import type { RefObject } from "preact";
import { useEffect } from "preact/hooks";

/** The selected text when the selection lies inside `pane` and is not empty, else null. */
export function selectedTextIn(pane: Node | null, selection: Selection | null): string | null {
  if (!pane || !selection || selection.isCollapsed || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (!pane.contains(range.startContainer) || !pane.contains(range.endContainer)) return null;
  const text = selection.toString();
  return text === "" ? null : text;
}

/** Writes `text` to the clipboard; a missing or refusing clipboard is ignored. */
export function copyText(text: string): void {
  try {
    const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
    const pending = clipboard?.writeText(text);
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    // Copying is a convenience; the selection stays for the player to copy by hand.
  }
}

export function useCopyOnSelect(pane: RefObject<HTMLElement | null>, enabled: boolean): void {
  useEffect(() => {
    if (!enabled || typeof document === "undefined") return;
    let mouseHeld = false;
    /** The text copied last, so one selection is copied once. */
    let copied: string | null = null;
    const check = () => {
      const text = selectedTextIn(pane.current, document.getSelection());
      if (text === null) {
        // Nothing selected (or not here): the same text selected again is copied again.
        if (!pane.current || document.getSelection()?.isCollapsed !== false) copied = null;
        return;
      }
      if (text === copied) return;
      copied = text;
      copyText(text);
    };
    const onMouseDown = () => {
      mouseHeld = true;
      copied = null;
    };
    const onMouseUp = () => {
      mouseHeld = false;
      check();
    };
    const onSelectionChange = () => {
      if (!mouseHeld) check();
    };
    document.addEventListener("mousedown", onMouseDown, true);
    document.addEventListener("mouseup", onMouseUp, true);
    document.addEventListener("selectionchange", onSelectionChange);
    return () => {
      document.removeEventListener("mousedown", onMouseDown, true);
      document.removeEventListener("mouseup", onMouseUp, true);
      document.removeEventListener("selectionchange", onSelectionChange);
    };
  }, [pane, enabled]);
}
