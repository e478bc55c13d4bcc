// Where the party and room frames read their document and send presses: straight from
// the core in the main window, from the main window's messages in a pop-out.

import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { FramePress, FramePressAnswer, FramesDoc, MouseButtonName } from "./types";

export interface FramesPort {
  /** The core's party + room document for the main window's master (null: nothing yet). */
  panel(): FramesDoc | null;
  /** Called after a character's state (or the windows, or the frame settings) changed. */
  onChange(listener: () => void): () => void;
  /** A press on a party or room row; a left press on a member without a rule focuses its window. */
  press(press: FramePress): FramePressAnswer;
  /** A buff chip click. */
  chip(member: string, buff: string, button: MouseButtonName): void;
  /** A row button: "play" or "end" with a song, "guardian", "spirit". */
  action(member: string, action: string, song?: string): void;
  focusWindow(id: string): void;
  /** The gear "Frame settings": opens the frame-settings editor (absent where there is none). */
  settings?(): void;
}

/** The events after which the main window's frames read their document again. */
const CHANGES = new Set(["frames", "windows", "sessionRemoved"]);

function isChange(event: unknown): boolean {
  if (!event || typeof event !== "object") return false;
  const e = event as { type?: unknown; document?: unknown };
  if (e.type === "settingsChanged") return e.document === "frames";
  return typeof e.type === "string" && CHANGES.has(e.type);
}

/** The frames port of the main window: every call is an intent of its core. */
export function createMainFramesPort(core: IntentSink, bus: EventBus<unknown>): FramesPort {
  const ask = (doc: object) => core.intent(doc as Parameters<IntentSink["intent"]>[0]);
  const focusWindow = (id: string) => void ask({ op: "main.focus", window: id });
  return {
    panel: () => (ask({ op: "frames.panel" }) as FramesDoc | null) ?? null,
    onChange: (listener) => bus.subscribe((event) => isChange(event) && listener()),
    press(press) {
      const answer = (ask({ op: "frames.press", ...press }) as FramePressAnswer | null) ?? { handled: false };
      if (answer.focus) focusWindow(answer.focus);
      return answer;
    },
    chip: (member, buff, button) => void ask({ op: "frames.chip", member, buff, button }),
    action: (member, action, song) => void ask({ op: "frames.action", member, action, ...(song ? { song } : {}) }),
    focusWindow,
  };
}
