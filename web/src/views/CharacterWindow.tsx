import type { TargetedEvent, TargetedKeyboardEvent } from "preact";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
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

/** The first character window: game choice, connection controls, game text and command box. */
export function CharacterWindow({ win, store, desktop, name, attempt }: Props) {
  const view = useSessionView(store, win.id);
  const [target, setTarget] = useState<Target>(win.target);
  const [input, setInput] = useState("");
  const box = useRef<HTMLTextAreaElement>(null);

  const state = view.snap?.state ?? "idle";
  const offline = state === "idle" || state === "closed";
  const passwordPrompt = view.snap?.passwordPrompt === true;
  const status = statusText(state, view.snap?.closeReason ?? "");

  useEffect(() => {
    if (state === "connecting" || state === "connected") box.current?.focus();
  }, [state]);

  // The first window is the master for now, so it shows room-tagged lines.
  const master = true;
  const fetchLines = useCallback((from: number, count: number) => win.fetchLines(from, count), [win]);
  const onHelp = useCallback((topic: string) => attempt(() => void win.help(topic)), [win, attempt]);

  const targets: Target[] = desktop ? ["telnet", "direct", "development"] : ["direct", "development"];

  const onTarget = (e: TargetedEvent<HTMLSelectElement>) => {
    const next = e.currentTarget.value as Target;
    attempt(() => {
      win.setTarget(next);
    });
    setTarget(win.target);
    e.currentTarget.value = win.target;
  };

  const onKeyDown = (e: TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.isComposing) return;
    e.preventDefault();
    const text = e.currentTarget.value;
    attempt(() => {
      if (win.submit(text) === "sent") setInput("");
    });
  };

  return (
    <section class={`char-window state-${state}`} aria-label={name}>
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
      <LiveState snap={view.snap} />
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
        <textarea
          ref={box}
          data-testid="command-input"
          class={passwordPrompt ? "masked" : undefined}
          rows={1}
          value={input}
          placeholder={passwordPrompt ? "Password" : `Command for ${name}`}
          aria-label={passwordPrompt ? "Password" : `Command for ${name}`}
          autocomplete="off"
          autocapitalize="off"
          spellcheck={false}
          onInput={(e) => setInput(e.currentTarget.value)}
          onKeyDown={onKeyDown}
        />
      </div>
    </section>
  );
}
