// The card a character window shows when its connection is lost: five actions, each with
// its own key, Up and Down to move the highlight and Enter to run it. "Offline" only puts
// the card away; it comes back the next time the session closes.

import type { TargetedKeyboardEvent } from "preact";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { SessionState } from "../../core/events";
import {
  ANOTHER_CHARACTER,
  CLOSE_CHARACTER,
  connectionLost,
  DISCONNECT_HINT,
  OFFLINE,
  OFFLINE_REASON,
  quitProduct,
  RECONNECT,
} from "./strings";

export type DisconnectAction = "reconnect" | "another" | "offline" | "close" | "quit";

export const DISCONNECT_ACTIONS: readonly DisconnectAction[] = ["reconnect", "another", "offline", "close", "quit"];

const KEYS: Record<DisconnectAction, string> = { reconnect: "R", another: "A", offline: "O", close: "C", quit: "Q" };

export function actionLabel(action: DisconnectAction, productName: string): string {
  switch (action) {
    case "reconnect":
      return RECONNECT;
    case "another":
      return ANOTHER_CHARACTER;
    case "offline":
      return OFFLINE;
    case "close":
      return CLOSE_CHARACTER;
    case "quit":
      return quitProduct(productName);
  }
}

/** The highlight after Up or Down: Down moves one on, Up four on (one back), around the five actions. */
export function moveHighlight(index: number, key: "ArrowUp" | "ArrowDown"): number {
  const n = DISCONNECT_ACTIONS.length;
  return (index + (key === "ArrowDown" ? 1 : n - 1)) % n;
}

/** The action a letter key runs (either case), or null. */
export function actionForKey(key: string): DisconnectAction | null {
  const upper = key.length === 1 ? key.toUpperCase() : "";
  return DISCONNECT_ACTIONS.find((a) => KEYS[a] === upper) ?? null;
}

export interface DisconnectCardProps {
  /** The session's state; the card shows only while it is "closed". */
  state: SessionState;
  /** The window's display name. */
  name: string;
  /** The session's close reason; empty when it gave none. */
  reason: string;
  /** The client's full name, for the quit action. */
  productName: string;
  /** Whether the card takes the keyboard when it appears (its window has the focus). */
  takeFocus?: boolean;
  /** Runs an action; "offline" is reported too, after the card has put itself away. */
  onAction: (action: DisconnectAction) => void;
}

export function DisconnectCard({ state, name, reason, productName, takeFocus = true, onAction }: DisconnectCardProps) {
  const [highlight, setHighlight] = useState(0);
  const [dismissed, setDismissed] = useState(false);
  const card = useRef<HTMLDivElement>(null);
  const buttons = useRef<Array<HTMLButtonElement | null>>([]);
  /** Set when the highlight moved by key, so the keyboard follows it. */
  const moved = useRef(false);
  const id = useId();
  const shown = state === "closed" && !dismissed;

  // Leaving "closed" resets the card for the next time.
  useEffect(() => {
    if (state === "closed") return;
    setHighlight(0);
    setDismissed(false);
  }, [state]);

  // The card takes the keyboard when it appears in (or its window gets) the focus; on
  // appearing the first action is the highlighted one.
  useLayoutEffect(() => {
    if (!shown || !takeFocus || card.current?.contains(document.activeElement)) return;
    buttons.current[highlight]?.focus();
  }, [shown, takeFocus]);

  useLayoutEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    buttons.current[highlight]?.focus();
  }, [highlight]);

  if (!shown) return null;

  const run = (action: DisconnectAction) => {
    if (action === "offline") setDismissed(true);
    onAction(action);
  };

  const onKeyDown = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.isComposing || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      moved.current = true;
      setHighlight((index) => moveHighlight(index, e.key as "ArrowUp" | "ArrowDown"));
      return;
    }
    if (e.key === "Enter") {
      e.preventDefault();
      run(DISCONNECT_ACTIONS[highlight]!);
      return;
    }
    const action = actionForKey(e.key);
    if (action) {
      e.preventDefault();
      run(action);
    } else if ([...e.key].length === 1 && e.key !== " ") {
      // Other typed characters stay here rather than moving on to the command box.
      e.preventDefault();
    }
  };

  return (
    <div
      ref={card}
      class="disconnect-card"
      role="group"
      aria-labelledby={`${id}-title`}
      aria-describedby={`${id}-hint`}
      data-testid="disconnect-card"
      onKeyDown={onKeyDown}
    >
      <div class="disconnect-title" id={`${id}-title`} data-testid="disconnect-title">
        {connectionLost(name)}
      </div>
      <div class="disconnect-reason" data-testid="disconnect-reason">
        {reason || OFFLINE_REASON}
      </div>
      <div class="disconnect-actions">
        {DISCONNECT_ACTIONS.map((action, i) => (
          <button
            key={action}
            ref={(el) => {
              buttons.current[i] = el;
            }}
            type="button"
            class={i === highlight ? "disconnect-action highlighted" : "disconnect-action"}
            data-testid={`disconnect-${action}`}
            data-highlighted={i === highlight ? "true" : undefined}
            tabIndex={i === highlight ? 0 : -1}
            aria-keyshortcuts={KEYS[action]}
            onClick={() => {
              setHighlight(i);
              run(action);
            }}
          >
            <span class="action-key" aria-hidden="true">
              {KEYS[action]}
            </span>
            <span class="action-label">{actionLabel(action, productName)}</span>
          </button>
        ))}
      </div>
      <div class="disconnect-hint" id={`${id}-hint`}>
        {DISCONNECT_HINT}
      </div>
    </div>
  );
}
