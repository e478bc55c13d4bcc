// A list the core keeps (a profile's triggers, the key bindings), edited here. Typing in a
// text field would otherwise save the whole automation store on every keystroke: a typed
// change waits a moment for the next one, while a choice or a button saves at once (and
// with it anything still waiting). What waits is saved when the caller flushes (a field
// loses the keyboard, "Done") and when the editor goes away, so closing the window
// quickly keeps what the player typed.

import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";

/** How long a typed change waits for the next one before it is saved. */
export const TYPING_PAUSE_MS = 400;

export interface BufferedList<T> {
  /** The list with any change that waits. */
  items: T[];
  /** Replaces the list: saved at once, or after a pause in typing when `typed`. */
  edit: (items: T[], typed?: boolean) => void;
  /** Saves a change that waits, if any. */
  flush: () => void;
}

export function useBufferedList<T>(saved: T[], save: (items: T[]) => void): BufferedList<T> {
  const pending = useRef<T[] | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const saveRef = useRef(save);
  saveRef.current = save;
  const [, rerender] = useReducer((n: number, _: void) => n + 1, 0);

  const flush = useCallback(() => {
    clearTimeout(timer.current);
    timer.current = undefined;
    const items = pending.current;
    pending.current = null;
    if (items !== null) saveRef.current(items);
  }, []);

  // Whatever still waits is saved when the editor goes away.
  useEffect(() => flush, [flush]);

  const edit = useCallback(
    (items: T[], typed = false) => {
      pending.current = items;
      if (!typed) {
        flush();
        return;
      }
      clearTimeout(timer.current);
      timer.current = setTimeout(flush, TYPING_PAUSE_MS);
      rerender();
    },
    [flush],
  );

  return { items: pending.current ?? saved, edit, flush };
}
