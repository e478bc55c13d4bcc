// The chat panel's place in the main window: below the stage at the layout's height, with
// a splitter above it that is dragged (or moved with the arrow keys) between 80 and 640 pixels.

import type { TargetedKeyboardEvent, TargetedPointerEvent } from "preact";
import { useRef, useState } from "preact/hooks";
import { ChatPanel } from "./ChatPanel";
import type { ChatPort } from "./chatPort";
import { RESIZE_CHAT } from "./strings";

export const CHAT_HEIGHT_MIN = 80;
export const CHAT_HEIGHT_MAX = 640;
export const CHAT_HEIGHT_DEFAULT = 168;
const KEY_STEP = 16;

export function clampChatHeight(value: unknown): number {
  const n = typeof value === "number" && Number.isFinite(value) ? value : CHAT_HEIGHT_DEFAULT;
  return Math.round(Math.min(CHAT_HEIGHT_MAX, Math.max(CHAT_HEIGHT_MIN, n)));
}

interface Props {
  port: ChatPort;
  /** The layout's chatHeight. */
  height: unknown;
  /** Stores a new height (at the end of a drag, or per key). */
  onResize: (height: number) => void;
  chatInput?: boolean;
  attempt?: (action: () => void) => boolean;
}

export function ChatDock({ port, height, onResize, chatInput, attempt }: Props) {
  const stored = clampChatHeight(height);
  const [live, setLive] = useState<number | null>(null);
  const drag = useRef<{ y: number; start: number } | null>(null);
  const shown = live ?? stored;

  const onPointerDown = (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    e.currentTarget.focus();
    drag.current = { y: e.clientY, start: shown };
    setLive(shown);
  };
  const heightAt = (e: PointerEvent) => (drag.current ? clampChatHeight(drag.current.start + (drag.current.y - e.clientY)) : shown);
  const onPointerMove = (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (drag.current) setLive(heightAt(e));
  };
  const onPointerUp = (e: TargetedPointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    const next = heightAt(e);
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    setLive(null);
    if (next !== stored) onResize(next);
  };
  const onKeyDown = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    let next: number;
    if (e.key === "ArrowUp") next = clampChatHeight(stored + KEY_STEP);
    else if (e.key === "ArrowDown") next = clampChatHeight(stored - KEY_STEP);
    else if (e.key === "Home") next = CHAT_HEIGHT_MAX;
    else if (e.key === "End") next = CHAT_HEIGHT_MIN;
    else return;
    e.preventDefault();
    if (next !== stored) onResize(next);
  };

  return (
    <div class="chat-dock" style={{ height: `${shown}px` }} data-testid="chat-dock">
      <div
        class="chat-splitter"
        role="separator"
        tabIndex={0}
        aria-orientation="horizontal"
        aria-label={RESIZE_CHAT}
        aria-valuemin={CHAT_HEIGHT_MIN}
        aria-valuemax={CHAT_HEIGHT_MAX}
        aria-valuenow={shown}
        data-testid="chat-splitter"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onKeyDown={onKeyDown}
      />
      <ChatPanel port={port} chatInput={chatInput} attempt={attempt} />
    </div>
  );
}
