// Mouse buttons and modifier keys as the click rules name them.

import type { FramePress, MouseButtonName } from "./types";

/** The rule name of a mouse button (0 left, 1 middle, 2 right); null for the others. */
export function buttonName(button: number): MouseButtonName | null {
  return button === 0 ? "left" : button === 1 ? "middle" : button === 2 ? "right" : null;
}

/** The press of a mouse or keyboard event (Enter counts as a left click); Cmd counts as Ctrl. */
export function pressOf(
  area: FramePress["area"],
  target: string,
  button: MouseButtonName,
  e: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; altKey: boolean },
): FramePress {
  return { area, target, button, shift: e.shiftKey, ctrl: e.ctrlKey || e.metaKey, alt: e.altKey };
}
