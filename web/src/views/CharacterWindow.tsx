import type { TargetedEvent, TargetedMouseEvent } from "preact";
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { CommandBox, type CommandBoxHandle } from "./CommandBox";
import { LiveState } from "./LiveState";
import { openWebLink } from "./links";
import { TARGET_LABELS, type Target } from "./model";
import { OutputPane } from "./OutputPane";
import type { SessionStore } from "./sessionStore";
import { useSessionView } from "./useSessionView";
import type { WindowSession } from "./windowSession";

interface Props {
  win: WindowSession;
  store: SessionStore;
  desktop: boolean;
  name: string;
  /** Runs an action that sends intents and shows a failure's message. */
  attempt: (action: () => void) => void;
  /** After sending, keep the command in the box, selected (the player's preference; off by default). */
  keepInput?: boolean;
  /** The "Recent commands" button beside the command box (the player's preference; off by default). */
  historyButton?: boolean;
  /** The player chose another game for new connections. */
  onTargetChosen?: (target: Target) => void;
}

const GAME_LABELS: Record<Target, string> = { direct: "Live Game", development: "Dev/Test", telnet: "Local" };

function statusText(state: string, reason: string): string | null {
  switch (state) {
    case "connected":
      return null;
    case "connecting":
      return "Connecting…";
    case "closed":
      return reason
        ? `Not connected: ${reason}. Press Enter in the command line to reconnect.`
        : "Not connected. Press Enter in the command line to reconnect.";
    default:
      return "Not connected. Press Enter to connect.";
  }
}

function hasSelection(): boolean {
  const selection = window.getSelection();
  return !!selection && !selection.isCollapsed && selection.toString() !== "";
}

/** Elements that keep the keys typed in them; a key pressed anywhere else goes to the command box. */
const KEEPS_KEYS = "input, textarea, select, [contenteditable]:not([contenteditable=false]), [role=menu], [role=dialog]";
/** Elements that a click in the game text acts on itself. */
const CLICK_TARGETS = "a, button, input, select, textarea, [role=link], [role=button]";

/** The first character window: game choice, connection controls, game text and command box. */
export function CharacterWindow({
  win,
  store,
  desktop,
  name,
  attempt,
  keepInput = false,
  historyButton = false,
  onTargetChosen,
}: Props) {
  const view = useSessionView(store, win.id);
  const [target, setTarget] = useState<Target>(win.target);
  const box = useRef<CommandBoxHandle>(null);

  const state = view.snap?.state ?? "idle";
  const offline = state === "idle" || state === "closed";
  const passwordPrompt = view.snap?.passwordPrompt === true;
  const status = statusText(state, view.snap?.closeReason ?? "");
  const character = (view.snap?.status as { name?: unknown } | null | undefined)?.name;
  const sessions = useMemo(() => [win.id], [win]);

  // A window that connects, or whose character changes, takes the keyboard at the next frame.
  useEffect(() => {
    if (offline) return;
    const frame = requestAnimationFrame(() => box.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [state, character]);

  // This is the main window's only character window: a key that types a character while no
  // text field, menu or dialog has the keyboard moves the keyboard to its command box, and
  // the key lands there.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.isComposing || e.ctrlKey || e.metaKey || e.altKey) return;
      if ([...e.key].length !== 1) return;
      const focused = document.activeElement;
      if (focused instanceof Element && focused.closest(KEEPS_KEYS)) return;
      // Space keeps activating a focused button or link.
      if (e.key === " " && focused instanceof Element && focused.closest(CLICK_TARGETS)) return;
      box.current?.focus();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  // A click in the game text that hits nothing of its own and selects nothing moves the
  // keyboard to the command box.
  const onTextClick = (e: TargetedMouseEvent<HTMLDivElement>) => {
    const hit = e.target as Element | null;
    if (!hit?.closest?.("[data-testid=output]") || hit.closest(CLICK_TARGETS) || hasSelection()) return;
    box.current?.focus();
  };

  // The first window is the master for now, so it shows room-tagged lines.
  const master = true;
  const fetchLines = useCallback((from: number, count: number) => win.fetchLines(from, count), [win]);
  const onHelp = useCallback((topic: string) => attempt(() => void win.help(topic)), [win, attempt]);

  const targets: Target[] = desktop ? ["telnet", "direct", "development"] : ["direct", "development"];

  const onTarget = (e: TargetedEvent<HTMLSelectElement>) => {
    const next = e.currentTarget.value as Target;
    attempt(() => {
      if (win.setTarget(next)) onTargetChosen?.(next);
    });
    setTarget(win.target);
    e.currentTarget.value = win.target;
  };

  return (
    <section class={`char-window state-${state}`} aria-label={name} onClick={onTextClick}>
      <div class="char-header">
        <span class="char-name">{name}</span>
        <span class="game-label" title="This character's connected game">
          {GAME_LABELS[target]}
        </span>
        <span class="session-state" data-testid="session-state" data-state={state}>
          {state}
        </span>
        <span class="spacer" />
        <label class="target">
          <span class="target-caption">Game</span>
          <select
            data-testid="target-select"
            value={target}
            disabled={!offline}
            title="For new connections; connected characters keep their current game"
            onChange={onTarget}
          >
            {targets.map((t) => (
              <option key={t} value={t}>
                {TARGET_LABELS[t]}
              </option>
            ))}
          </select>
        </label>
        <button type="button" data-testid="connect" disabled={!offline} onClick={() => attempt(() => win.connect())}>
          Connect
        </button>
        <button type="button" data-testid="disconnect" disabled={offline} onClick={() => attempt(() => win.disconnect())}>
          Disconnect
        </button>
      </div>
      <LiveState snap={view.snap} derived={view.derived} />
      {status && (
        <div class="status-line" data-testid="status-line">
          {status}
        </div>
      )}
      <OutputPane
        lines={view.lines}
        partial={view.partial}
        fetchLines={fetchLines}
        canSendHelp={state === "connected" && !passwordPrompt}
        onHelp={onHelp}
        openWebLink={openWebLink}
        activeEffects={view.snap?.activeEffects as Record<string, { rounds?: number }> | undefined}
        hideRoomLines={!master}
      />
      <div class="command-row">
        <CommandBox
          ref={box}
          core={win.core}
          history={win.history}
          sessions={sessions}
          passwordPrompt={passwordPrompt}
          keepInput={keepInput}
          historyButton={historyButton}
          placeholder={`Command for ${name}`}
          onReconnect={() => win.connect()}
          attempt={attempt}
        />
      </div>
    </section>
  );
}
