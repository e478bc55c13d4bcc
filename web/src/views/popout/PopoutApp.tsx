// The page of a pop-out window: the view its address names, drawn from the mirrors of the
// main window's sessions. Until the main window has answered it waits.

import { useCallback, useEffect, useMemo, useReducer, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import { CharacterWindow } from "../character";
import { ChatPanel } from "../chat";
import { SidePanel } from "../side-panel";
import { FrameSettingsWindow, type SettingsStore, useSetting, type Preferences } from "../settings";
import { GAME_NAME } from "../shared";
import { MapWindow } from "../map";
import type { MapRelay } from "./mapPopout";
import type { MirrorSessions } from "./mirrorSessions";
import type { PanelFeeds } from "./panelFeeds";
import type { PopoutMessage, PopoutView } from "./protocol";
import { CHARACTER_WINDOW_CLOSED, NOTHING_HERE, popoutTitle, WAITING_FOR_MAIN } from "./strings";
import "./popout.css";

interface Props {
  view: PopoutView | null;
  mirrors: MirrorSessions;
  /** This page's core (settings). */
  core: IntentSink;
  settings: SettingsStore;
  productName: string;
  post: (message: PopoutMessage) => void;
  setTitle: (title: string) => void;
  /** The chat log, frames and meters from the main window. */
  feeds?: PanelFeeds;
  /** This page's core events (the side panel's layout). */
  bus?: EventBus<unknown>;
  /** Closes this window. */
  close?: () => void;
  /** The main window's map, for the map pop-out. */
  map?: MapRelay;
}

function useMirrorState(mirrors: MirrorSessions) {
  const [, rerender] = useReducer((x: number, _: number) => x + 1, 0);
  useEffect(() => {
    // The main window may have answered between the first drawing and this subscription.
    rerender(0);
    return mirrors.subscribe(() => rerender(0));
  }, [mirrors]);
  return mirrors.state;
}

/** The names of the mirrored characters that are logged in, in window order. */
function loggedInNames(mirrors: MirrorSessions): string[] {
  return (mirrors.state?.sessionIds ?? []).flatMap((id) => {
    const name = (mirrors.mirror(id)?.data as { status?: { name?: unknown } | null } | null | undefined)?.status?.name;
    return typeof name === "string" && name ? [name] : [];
  });
}

export function PopoutApp({ view, mirrors, core, settings, productName, post, setTitle, feeds, bus, close = () => {}, map }: Props) {
  const state = useMirrorState(mirrors);
  const chatPort = useMemo(() => feeds?.chatPort(close), [feeds]);
  const [frameSettingsOpen, setFrameSettingsOpen] = useState(false);
  const framesPort = useMemo(() => feeds?.framesPort(() => setFrameSettingsOpen(true)), [feeds]);
  const metersPort = useMemo(() => feeds?.metersPort(), [feeds]);
  const prefs = useSetting<Preferences | null>(settings, "preferences");
  if (view && state && view.kind === "chat" && chatPort) {
    setTitle(popoutTitle(view.title, GAME_NAME));
    return (
      <div class="popout-chat">
        <ChatPanel port={chatPort} chatInput={prefs?.chatInput === true} />
      </div>
    );
  }
  if (view && state && view.kind === "frames" && framesPort && bus) {
    setTitle(popoutTitle(view.title, GAME_NAME));
    return (
      <div class="popout-frames">
        <SidePanel core={core} bus={bus} frames={framesPort} meters={metersPort} />
        {frameSettingsOpen && (
          <FrameSettingsWindow
            core={core}
            settings={settings}
            characters={loggedInNames(mirrors)}
            edit={(intent) => post({ t: "frame-settings", intent })}
            attempt={(action) => action()}
            onClose={() => setFrameSettingsOpen(false)}
          />
        )}
      </div>
    );
  }
  if (view && state && view.kind === "map" && map) {
    setTitle(popoutTitle(view.title, GAME_NAME));
    return <MapPopout map={map} mirrors={mirrors} close={close} />;
  }
  if (!view || (view.kind !== "pane" && state)) {
    setTitle(popoutTitle(view?.title ?? productName, GAME_NAME));
    return <Notice text={NOTHING_HERE} />;
  }
  if (!state) {
    setTitle(popoutTitle(view.title, GAME_NAME));
    return <Notice text={WAITING_FOR_MAIN} />;
  }
  return (
    <PanePopout
      id={view.session!}
      mirrors={mirrors}
      core={core}
      settings={settings}
      productName={productName}
      post={post}
      setTitle={setTitle}
    />
  );
}

/** The map in a window of its own: it follows the walking character, and stays open after a walk. */
function MapPopout({ map, mirrors, close }: { map: MapRelay; mirrors: MirrorSessions; close: () => void }) {
  const [notice, setNotice] = useState(map.notice);
  useEffect(() => map.onNotice(() => setNotice(map.notice)), [map]);
  const state = mirrors.state!;
  return (
    <div class="popout-map">
      {notice && (
        <p class="popout-error" role="status" data-testid="map-popout-notice">
          {notice}
        </p>
      )}
      <MapWindow core={map.sink} bus={map.bus} store={mirrors.store} windows={state.windows} focus={state.focusId} onClose={close} popped />
    </div>
  );
}

function Notice({ text }: { text: string }) {
  return (
    <div class="popout-notice" data-testid="popout-notice" role="status">
      {text}
    </div>
  );
}

interface PaneProps {
  id: string;
  mirrors: MirrorSessions;
  core: IntentSink;
  settings: SettingsStore;
  productName: string;
  post: (message: PopoutMessage) => void;
  setTitle: (title: string) => void;
}

/** A character window in a window of its own: always focused, with its own text size. */
function PanePopout({ id, mirrors, core, settings, productName, post, setTitle }: PaneProps) {
  const info = mirrors.state?.windows.find((w) => w.id === id);
  const prefs = useSetting<Preferences | null>(settings, "preferences");
  const theme = useSetting<string | null>(settings, "theme");
  const [size, setSize] = useState(() => readSize(core));
  const [error, setError] = useState<string | null>(null);
  const sink = useCallback(() => mirrors.intentSink(core), [mirrors, core]);
  const [paneCore] = useState(sink);

  useEffect(
    () =>
      settings.subscribe((document, detail) => {
        if (document === "popoutSize" && detail === "pane") setSize(readSize(core));
      }),
    [settings, core],
  );
  useEffect(() => setTitle(popoutTitle(info?.displayName ?? "Character", GAME_NAME)), [info?.displayName]);

  const attempt = useCallback((action: () => void) => {
    try {
      action();
      setError(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  }, []);

  if (!info) return <Notice text={CHARACTER_WINDOW_CLOSED} />;

  const onTextSize = (direction: -1 | 1) =>
    attempt(() => {
      const answer = core.intent({ op: "settings.stepPopoutSize", detail: "pane", direction }) as { value?: unknown };
      if (typeof answer?.value === "number") setSize(answer.value);
    });

  return (
    <div class="popout-pane">
      {error && (
        <div class="popout-error" role="alert">
          {error}
        </div>
      )}
      <CharacterWindow
        info={{ ...info, focused: true }}
        core={paneCore}
        store={mirrors.store}
        productName={productName}
        attempt={attempt}
        keepInput={prefs?.keepInput === true}
        historyButton={prefs?.historyButton === true}
        copyOnSelect={prefs?.copyOnSelect === true}
        showAll={prefs?.followersShowAll === true}
        quietCombat={prefs?.quietCombat === true}
        onAnother={(window) => post({ t: "another", id: window })}
        onQuit={() => post({ t: "quit-client" })}
        flashOverTime={prefs?.flashOverTime !== false}
        theme={theme ?? undefined}
        fontSize={size}
        onTextSize={onTextSize}
      />
    </div>
  );
}

function readSize(core: IntentSink): number | undefined {
  try {
    const v = core.intent({ op: "settings.read", document: "popoutSize", detail: "pane" });
    return typeof v === "number" ? v : undefined;
  } catch {
    return undefined;
  }
}
