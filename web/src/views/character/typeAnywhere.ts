// Type anywhere: a key that produces a character, pressed while no text field, menu,
// dialog or disconnect card has the keyboard, goes into a command line.

import { modalOpen } from "../shared";

/** Elements that keep the keys typed in them. */
const KEEPS_KEYS = "input, textarea, select, [contenteditable]:not([contenteditable=false]), [role=menu], [role=dialog], .disconnect-card";
/** Elements that Space activates. */
const ACTIVATES = "a, button, input, select, textarea, [role=link], [role=button]";

/** True when the key should move the keyboard into a command line (which then receives it). */
export function typedKeyForCommandLine(e: KeyboardEvent): boolean {
  if (modalOpen()) return false;
  if (e.defaultPrevented || e.isComposing || e.ctrlKey || e.metaKey || e.altKey) return false;
  if ([...e.key].length !== 1) return false;
  const active = document.activeElement;
  if (active instanceof Element && active.closest(KEEPS_KEYS)) return false;
  // Space keeps activating a focused button or link.
  if (e.key === " " && active instanceof Element && active.closest(ACTIVATES)) return false;
  return true;
}
