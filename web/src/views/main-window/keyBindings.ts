// The key bindings in the main window: every key press is offered to the core's bindings
// before any other handler sees it (a listener on the window, in the capture phase). A
// press a binding takes is consumed, so neither typing anywhere nor the window keys act on
// it. Ctrl+. always switches every character's autopilot off.

import { useEffect, useRef } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import { bindable, keyName } from "../automation";
import { modalOpen } from "../shared";

/** Places whose keys stay theirs: floating tool windows, menus and the disconnect card. */
const KEEPS_KEYS = "[data-tool-window], [role=menu], .disconnect-card";
/** The game text, which the keyboard scrolls while the player reviews it. */
const SCROLLBACK = "[role=log]";
/** What the space bar activates; in screen-reader mode it keeps doing so. */
const SPACE_ACTIVATES = "button, summary, a, [role=button], [role=link]";
/** The key that switches autopilot off. */
const AUTOPILOT_OFF = "Ctrl+.";

export interface KeyBindingContext {
  /** True while a window that keeps the keyboard to itself is open (Profiles, Settings, …). */
  blocked: () => boolean;
  screenReader: () => boolean;
  /** Runs an action that sends intents; a failure's message shows as a banner. */
  attempt: (action: () => void) => void;
}

function consume(e: KeyboardEvent) {
  e.preventDefault();
  e.stopImmediatePropagation();
}

/** Offers one key press to the bindings; consumes it when a binding took it. */
export function offerKey(e: KeyboardEvent, core: IntentSink, context: KeyBindingContext): void {
  if (e.defaultPrevented || e.isComposing || modalOpen() || context.blocked()) return;
  const target = e.target instanceof Element ? e.target : null;
  if (target?.closest(KEEPS_KEYS)) return;
  const name = keyName(e);
  if (name === null) return;
  if (name === AUTOPILOT_OFF) {
    consume(e);
    context.attempt(() => void core.intent({ op: "automation.autopilotOff" }));
    return;
  }
  if (target?.closest(SCROLLBACK)) return;
  if (context.screenReader() && e.key === " " && target?.closest(SPACE_ACTIVATES)) return;
  if (!bindable(name)) return;
  let taken = false;
  try {
    taken = (core.intent({ op: "automation.key", name }) as { taken?: unknown } | null)?.taken === true;
  } catch {
    // A press the bindings could not take keeps its own effect.
  }
  if (taken) consume(e);
}

/** Listens to the main window's key presses for the key bindings while mounted. */
export function useKeyBindings(core: IntentSink, context: KeyBindingContext): void {
  const current = useRef(context);
  current.current = context;
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => offerKey(e, core, current.current);
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [core]);
}
