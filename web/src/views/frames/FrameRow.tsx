// The pressable part of a party or room row: mouse buttons (middle and right included) with
// their modifier keys go to the click rules; Enter acts as a left click. The context menu
// never opens on a row.

import type { ComponentChildren, TargetedKeyboardEvent, TargetedMouseEvent } from "preact";
import type { FramesPort } from "./framesPort";
import { buttonName, pressOf } from "./pressing";
import type { FramePress } from "./types";

interface Props {
  port: FramesPort;
  area: FramePress["area"];
  target: string;
  title?: string;
  label: string;
  children: ComponentChildren;
}

export function FrameRow({ port, area, target, title, label, children }: Props) {
  const onMouseDown = (e: TargetedMouseEvent<HTMLDivElement>) => {
    const button = buttonName(e.button);
    if (!button) return;
    // The middle button would start scrolling.
    if (button === "middle") e.preventDefault();
    const answer = port.press(pressOf(area, target, button, e));
    if (answer.handled) e.preventDefault();
  };
  const onKeyDown = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "Enter" || e.target !== e.currentTarget) return;
    e.preventDefault();
    port.press(pressOf(area, target, "left", e));
  };
  return (
    <div
      class="frame-row-main"
      role="button"
      tabIndex={0}
      title={title}
      aria-label={label}
      data-testid="frame-row-main"
      onMouseDown={onMouseDown}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
      onAuxClick={(e) => e.preventDefault()}
    >
      {children}
    </div>
  );
}

export function Bar({ width, kind, label }: { width: number; kind: string; label: string }) {
  return (
    <div class={`frame-bar ${kind}`} role="meter" aria-label={label} aria-valuenow={width} aria-valuemin={0} aria-valuemax={100}>
      <div class="frame-bar-fill" style={{ width: `${width}%` }} />
    </div>
  );
}
