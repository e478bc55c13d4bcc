// One character window of the main window: the header (name, game, class and level, role,
// vitals, tools), the status line while not connected, the game text, the disconnect card
// and the command box. The window itself lives in the core; this turns the player's
// actions into intents.

import type { ComponentChildren, TargetedMouseEvent } from "preact";
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { CharacterWindowInfo, Snapshot } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { type ActiveEffects, GAME_TEXT, openWebLink, OutputPane } from "../output";
import { AnnouncementRegion, readStatus, useAnnouncer } from "../screen-reader";
import { type SessionStore, useSessionView } from "../session";
import { modalOpen } from "../shared";
import { CommandBox, type CommandBoxHandle } from "./CommandBox";
import { DisconnectCard, type DisconnectAction } from "./DisconnectCard";
import { LiveState } from "./LiveState";
import type { AutomationStore } from "../automation";
import { ProfileRow } from "./ProfileRow";
import { typedKeyForCommandLine } from "./typeAnywhere";
import { TypeAsSelect } from "./TypeAsSelect";
import { WindowSession } from "./windowSession";
import {
  CLOSE_WINDOW,
  commandPlaceholder,
  CONNECT,
  CONNECTING,
  DISCONNECT,
  FOLLOWER,
  GAME_LABEL_TITLE,
  LARGER_TEXT,
  LARGER_TEXT_LABEL,
  MAKE_MASTER,
  MASTER,
  NOT_CONNECTED,
  notConnectedReconnect,
  POP_OUT,
  POP_OUT_TITLE,
  READ_STATUS,
  SMALLER_TEXT,
  SMALLER_TEXT_LABEL,
} from "./strings";
import "./character.css";

interface Props {
  info: CharacterWindowInfo;
  core: IntentSink;
  store: SessionStore;
  /** The automation store: the profile the character plays with. */
  automation?: AutomationStore;
  /** The client's full name, for the disconnect card's quit action. */
  productName: string;
  /** Runs an action that sends intents and shows a failure's message. */
  attempt: (action: () => void) => void;
  /** After sending, keep the command in the box, selected (the player's preference; off by default). */
  keepInput?: boolean;
  /** The "Recent commands" button beside the command box (the player's preference; off by default). */
  historyButton?: boolean;
  /** Selecting game text copies it to the clipboard (the player's preference; off by default). */
  copyOnSelect?: boolean;
  /** Followers show room-tagged lines too. */
  showAll?: boolean;
  /** Screen-reader mode: the announcement region and the "Read status" button. */
  screenReader?: boolean;
  quietCombat?: boolean;
  /** "Another character" on the disconnect card: the chooser, replacing this window. */
  onAnother: (window: string) => void;
  /** "Quit" on the disconnect card. */
  onQuit: () => void;
  /**
   * The shared command line is used: the window has no command box, and the keyboard goes
   * to the shared line through this.
   */
  focusInput?: () => void;
  /** In linked play, the linked windows this one stands for (it shows and types as `info`). */
  linkMembers?: readonly CharacterWindowInfo[];
  /** Effect marks of active effects flash (the player's preference; on by default). */
  flashOverTime?: boolean;
  /** The theme setting the game text is drawn in ("system" follows the system's appearance). */
  theme?: string;
  /** The game text's size in CSS pixels (the player's preference). */
  fontSize?: number;
  /** Something covers the window (the settings): the screen-reader announcer pauses. */
  announcerPaused?: boolean;
  /** "Pop out": the window moves into a window of its own (absent inside a pop-out). */
  onPopOut?: () => void;
  /** "A−" and "A+" of a pop-out window: a text size step down or up. */
  onTextSize?: (direction: -1 | 1) => void;
  /** Drawn over the game text (the combat overlay on the master's window). */
  overlay?: ComponentChildren;
}

export function statusText(state: string, reason: string): string | null {
  switch (state) {
    case "connected":
      return null;
    case "connecting":
      return CONNECTING;
    case "closed":
      return notConnectedReconnect(reason);
    default:
      return NOT_CONNECTED;
  }
}

function hasSelection(): boolean {
  const selection = window.getSelection();
  return !!selection && !selection.isCollapsed && selection.toString() !== "";
}

/** Elements that a click in the game text acts on itself. */
const CLICK_TARGETS = "a, button, input, select, textarea, [role=link], [role=button]";

export function CharacterWindow({
  info,
  core,
  store,
  automation,
  productName,
  attempt,
  keepInput = false,
  historyButton = false,
  copyOnSelect = false,
  showAll = false,
  screenReader = false,
  quietCombat = false,
  onAnother,
  onQuit,
  focusInput,
  linkMembers,
  flashOverTime = true,
  theme,
  fontSize,
  announcerPaused = false,
  onPopOut,
  onTextSize,
  overlay,
}: Props) {
  const id = info.id;
  const win = useMemo(() => new WindowSession(core, store, id, info.target), [core, store, id, info.target]);
  const view = useSessionView(store, id);
  const box = useRef<CommandBoxHandle>(null);
  const focused = useRef(info.focused);
  focused.current = info.focused;
  const linked = !!linkMembers && linkMembers.length >= 2;
  /** The window's command box, or the shared command line in its place. */
  const focusInputRef = useRef(focusInput);
  focusInputRef.current = focusInput;
  const focusCommand = () => (focusInputRef.current ? focusInputRef.current() : box.current?.focus());

  // A window the core created before this view subscribed still shows its state.
  useEffect(() => {
    if (store.get(id).snap) return;
    const snap = core.intent({ op: "session.snapshot", session: id });
    if (snap && typeof snap === "object") store.seedSnapshot(id, snap as Snapshot);
  }, [id]);

  const snap = view.snap;
  const state = snap?.state ?? "idle";
  const offline = state === "idle" || state === "closed";
  const passwordPrompt = snap?.passwordPrompt === true;
  const status = statusText(state, snap?.closeReason ?? "");
  const character = (snap?.status as { name?: unknown } | null | undefined)?.name;
  const sessions = useMemo(() => [id], [id]);
  const name = info.displayName;

  // The focused window, once connected (or when its character changes), takes the keyboard
  // at the next frame unless a dialog is open.
  const online = useRef(!offline);
  online.current = !offline;
  useEffect(() => {
    if (offline || !info.focused) return;
    const frame = requestAnimationFrame(() => {
      // The window may have gone offline (its card then has the keyboard) since.
      if (!modalOpen() && online.current && focused.current) focusCommand();
    });
    return () => cancelAnimationFrame(frame);
  }, [state, character, info.focused]);

  // A key that types a character while no text field, menu, dialog or card has the keyboard
  // goes to the focused window's command box (the shared command line takes such keys itself).
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (!focused.current || focusInputRef.current) return;
      if (typedKeyForCommandLine(e)) box.current?.focus();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  const send = (intent: Parameters<IntentSink["intent"]>[0]) => attempt(() => void core.intent(intent));

  // Pressing anywhere in the window gives it the focus.
  const onPointerDown = () => {
    if (!info.focused) send({ op: "main.focus", window: id });
  };

  // A click in the game text that hits nothing of its own and selects nothing moves the
  // keyboard to the command box.
  const onTextClick = (e: TargetedMouseEvent<HTMLElement>) => {
    const hit = e.target as Element | null;
    if (!hit?.closest?.("[data-testid=output]") || hit.closest(CLICK_TARGETS) || hasSelection()) return;
    focusCommand();
  };

  const reconnect = () => send({ op: "main.reconnect", window: id });
  const fetchLines = useCallback((from: number, count: number) => win.fetchLines(from, count), [win]);
  const onHelp = useCallback((topic: string) => attempt(() => void win.help(topic)), [win, attempt]);

  const onCardAction = (action: DisconnectAction) => {
    switch (action) {
      case "reconnect":
        reconnect();
        break;
      case "another":
        onAnother(id);
        break;
      case "close":
        send({ op: "main.close", window: id });
        break;
      case "quit":
        onQuit();
        break;
      case "offline":
        focusCommand();
        break;
    }
  };

  const status_ = (snap?.status ?? null) as Record<string, unknown> | null;
  const beforeLogin = state === "connected" && !status_;

  return (
    <section
      class={`char-window state-${state}${info.master ? " master" : " follower"}${info.focused ? " focused" : ""}${linked ? " linked" : ""}`}
      aria-label={name}
      data-testid="char-window"
      data-window={id}
      data-target={info.target}
      onPointerDown={onPointerDown}
      onClick={onTextClick}
    >
      <div class="char-header">
        <span class="char-name" data-testid="char-name">
          {name}
        </span>
        <span class="game-label" title={GAME_LABEL_TITLE} data-testid="game-label">
          {info.gameLabel}
        </span>
        <span class={`role-tag${info.master ? " role-master" : ""}`} data-testid="role-tag">
          {info.master ? MASTER : FOLLOWER}
        </span>
        <span class="session-state" data-testid="session-state" data-state={state}>
          {state}
        </span>
        <span class="spacer" />
        <span class="window-tools">
          {linked && <TypeAsSelect members={linkMembers!} shown={id} onTypeAs={(window) => send({ op: "main.typeAs", window })} />}
          {!info.master && (
            <button
              type="button"
              class="tool-master"
              data-testid="make-master"
              title={MAKE_MASTER}
              aria-label={MAKE_MASTER}
              onClick={() => send({ op: "main.makeMaster", window: id })}
            >
              ★
            </button>
          )}
          {onTextSize && (
            <>
              <button
                type="button"
                data-testid="text-smaller"
                title={SMALLER_TEXT_LABEL}
                aria-label={SMALLER_TEXT_LABEL}
                onClick={() => onTextSize(-1)}
              >
                {SMALLER_TEXT}
              </button>
              <button
                type="button"
                data-testid="text-larger"
                title={LARGER_TEXT_LABEL}
                aria-label={LARGER_TEXT_LABEL}
                onClick={() => onTextSize(1)}
              >
                {LARGER_TEXT}
              </button>
            </>
          )}
          {onPopOut && (
            <button type="button" data-testid="pop-out" title={POP_OUT_TITLE} onClick={onPopOut}>
              {POP_OUT}
            </button>
          )}
          {offline ? (
            <button type="button" data-testid="connect" onClick={reconnect}>
              {CONNECT}
            </button>
          ) : (
            <button type="button" data-testid="disconnect" onClick={() => send({ op: "session.disconnect", session: id })}>
              {DISCONNECT}
            </button>
          )}
          <button
            type="button"
            class="tool-close"
            data-testid="close-window"
            title={CLOSE_WINDOW}
            aria-label={CLOSE_WINDOW}
            onClick={() => send({ op: "main.close", window: id })}
          >
            ✕
          </button>
        </span>
      </div>
      <LiveState snap={snap} derived={view.derived} />
      <ProfileRow status={status_} session={info.id} automation={automation} core={core} attempt={attempt} />
      {status && (
        <div class="status-line" data-testid="status-line">
          {status}
        </div>
      )}
      <OutputPane
        // A new session under this id (another character) starts a fresh pane.
        key={view.generation}
        lines={view.lines}
        partial={view.partial}
        fetchLines={fetchLines}
        canSendHelp={state === "connected" && !passwordPrompt}
        onHelp={onHelp}
        openWebLink={openWebLink}
        activeEffects={snap?.activeEffects as ActiveEffects | undefined}
        flashOverTime={flashOverTime}
        theme={theme}
        fontSize={fontSize}
        hideRoomLines={!info.master && !showAll && !screenReader && !linked}
        label={screenReader ? GAME_TEXT : undefined}
        copyOnSelect={copyOnSelect}
        overlay={overlay}
      />
      <DisconnectCard
        state={state}
        name={name}
        reason={snap?.closeReason ?? ""}
        productName={productName}
        takeFocus={info.focused}
        onAction={onCardAction}
      />
      {screenReader && (
        <ScreenReaderPart
          id={id}
          generation={view.generation}
          store={store}
          snap={snap}
          lines={view.lines}
          partial={view.partial}
          beforeLogin={beforeLogin}
          quietCombat={quietCombat}
          paused={announcerPaused}
        />
      )}
      {!focusInput && (
        <div class="command-row">
          <CommandBox
            ref={box}
            core={core}
            history={win.history}
            sessions={sessions}
            passwordPrompt={passwordPrompt}
            keepInput={keepInput}
            historyButton={historyButton}
            placeholder={commandPlaceholder(name)}
            onReconnect={reconnect}
            attempt={attempt}
          />
        </div>
      )}
    </section>
  );
}

interface ScreenReaderProps {
  id: string;
  generation: number;
  store: SessionStore;
  snap: Snapshot | null;
  lines: Parameters<typeof useAnnouncer>[0]["lines"];
  partial: Parameters<typeof useAnnouncer>[0]["partial"];
  beforeLogin: boolean;
  quietCombat: boolean;
  paused: boolean;
}

/** The shown window's announcements (its new lines, login prompt and tells) and its "Read status" button. */
function ScreenReaderPart({ id, generation, store, snap, lines, partial, beforeLogin, quietCombat, paused }: ScreenReaderProps) {
  const { entries, say, channel } = useAnnouncer({ session: id, generation, lines, partial, beforeLogin, quietCombat, paused });
  const onChannel = useRef(channel);
  onChannel.current = channel;
  useEffect(
    () =>
      store.onMessage((m) => {
        if (m.session === id && m.type === "channel") onChannel.current(m.message);
      }),
    [store, id],
  );
  const [last, setLast] = useState<string | null>(null);
  const onReadStatus = () => {
    const text = readStatus(snap, last);
    setLast(text);
    say(text);
  };
  return (
    <div class="screen-reader-part">
      <button type="button" data-testid="read-status" onClick={onReadStatus}>
        {READ_STATUS}
      </button>
      <AnnouncementRegion entries={entries} />
    </div>
  );
}
