// The main window: the top bar, the banner strip, the grid of character windows (or the
// empty stage), the character chooser and the save dialog. The windows themselves, their
// master and focus live in the core; this draws its documents and sends main.* intents.

import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { SaveDoneEvent, SaveOfferEvent, Target, WindowsDocument } from "../../core/events";
import type { IntentSink, MainIntent } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { ScriptRunner } from "../../platform/lua";
import { invoke, type KestrelShell } from "../../platform/shell";
import { type AutomationStore, StarterOfferDialog } from "../automation";
import { CharacterWindow, type CommandBoxHandle, gridWindows, linkMembers } from "../character";
import { ChatDock, createMainChatPort, SHOW_CHAT } from "../chat";
import { CombatOverlay, createMainFramesPort, SHOW_FRAMES } from "../frames";
import { MapWindow, useMapWalkBanners } from "../map";
import { LibraryWindow } from "../library";
import { BUILDER_ACCESS, BuilderAccessDialog, useAccessGated, useBuilderTravelBanners } from "../builder-access";
import { createMainMetersPort } from "../meters";
import type { PoppedOut, PopoutController } from "../popout";
import { ProfilesWindow } from "../profiles";
import { SidePanel } from "../side-panel";
import type { SessionStore } from "../session";
import { type Preferences, type SettingsSection, type SettingsStore, SettingsWindow, useSetting } from "../settings";
import { GAME_NAME, modalOpen, useRunCount } from "../shared";
import { Banners } from "./Banners";
import { CharacterChooser } from "./CharacterChooser";
import { StartupBackupOffer } from "../backup-offer";
import { UpdateBar } from "../update-bar";
import { EngineFeatureBar } from "./EngineFeatureBar";
import { useAnyAutopilot } from "./autopilotSwitches";
import { useKeyBindings } from "./keyBindings";
import type { MainWindowStore } from "./mainWindowStore";
import { SaveDialog } from "./SaveDialog";
import { SharedCommandLine } from "./SharedCommandLine";
import { usesSharedLine } from "./sharedLine";
import { playAs, playingAs, QUIT_IN_BROWSER, unavailableText } from "./strings";
import { TopBar } from "./TopBar";
import { useBanners } from "./useBanners";
import { WindowGrid } from "./WindowGrid";
import { MAX_WINDOWS } from "./windows";
import "./main-window.css";

interface Layout {
  gridCol?: number;
  gridRow?: number;
  chatOpen?: boolean;
  chatHeight?: number;
  [field: string]: unknown;
}

interface Props {
  productName: string;
  version: string;
  desktop: boolean;
  core: IntentSink;
  store: SessionStore;
  settings: SettingsStore;
  /** The automation store (profiles); without it the profile choices stay unavailable. */
  automation?: AutomationStore;
  main: MainWindowStore;
  /** The desktop shell, for quitting. */
  shell?: KestrelShell;
  /** Open the character chooser at start. */
  startWithChooser?: boolean;
  /** The Lua script runner (the main window's). */
  scripts?: ScriptRunner;
  /** Pop-out windows: what is popped out, and opening them. */
  popouts?: PopoutController;
  /** The core's events; the chat panel follows the chat log through them (no chat panel without). */
  bus?: EventBus<unknown>;
}

function useWindows(main: MainWindowStore): WindowsDocument {
  const [doc, setDoc] = useState(main.windows);
  useEffect(() => {
    setDoc(main.windows);
    return main.subscribe(() => setDoc(main.windows));
  }, [main]);
  return doc;
}

export function App({
  productName,
  version,
  desktop,
  core,
  store,
  settings,
  automation,
  main,
  shell,
  startWithChooser = false,
  scripts,
  popouts,
  bus,
}: Props) {
  const prefs = useSetting<Preferences | null>(settings, "preferences");
  const target = useSetting<Target>(settings, "target");
  const layout = useSetting<Layout | null>(settings, "layout");
  const savedNames = useSetting<unknown>(settings, "savedNames");
  const theme = useSetting<string | null>(settings, "theme");
  const doc = useWindows(main);
  const { banners, showBanner } = useBanners();
  const scriptCount = useRunCount(scripts);
  const popped = usePoppedOut(popouts);
  const [chooser, setChooser] = useState<{ replace?: string } | null>(startWithChooser ? {} : null);
  const [marks, setMarks] = useState<Record<string, boolean>>({});
  const [offers, setOffers] = useState<SaveOfferEvent[]>([]);
  const [saveDone, setSaveDone] = useState<SaveDoneEvent | null>(null);
  const [settingsOpen, setSettingsOpen] = useState<SettingsSection | null>(null);
  const [profilesOpen, setProfilesOpen] = useState(false);
  const [mapOpen, setMapOpen] = useState(false);
  const [libraryOpen, setLibraryOpen] = useState(false);
  const [mapRoom, setMapRoom] = useState<{ room: number; seq: number } | undefined>(undefined);
  const [accessOpen, setAccessOpen] = useState(false);
  // While the map has a window of its own, asking for the map brings that window to the front.
  useEffect(() => {
    if (mapOpen && popouts?.isOut("map")) {
      setMapOpen(false);
      void popouts.open("map");
    }
  }, [mapOpen, popouts]);
  const sharedBox = useRef<CommandBoxHandle>(null);
  const focusSharedLine = useCallback(() => sharedBox.current?.focus(), []);

  /** Runs an action that sends intents; a failure's message shows as a banner. False when it failed. */
  const attempt = useCallback(
    (action: () => void): boolean => {
      try {
        action();
        return true;
      } catch (error) {
        showBanner(error instanceof Error ? error.message : String(error));
        return false;
      }
    },
    [showBanner],
  );
  const send = useCallback((intent: MainIntent) => attempt(() => void core.intent(intent)), [attempt, core]);

  // Layout changes start from the stored layout, not from the last one drawn.
  const writeLayout = useCallback(
    (fields: Layout) => attempt(() => settings.write("layout", { ...(settings.read<Layout | null>("layout") ?? {}), ...fields })),
    [attempt, settings],
  );
  const chatPort = useMemo(
    () =>
      bus
        ? createMainChatPort({
            core,
            bus,
            main,
            hide: () => writeLayout({ chatOpen: false }),
            popOut: popouts ? () => void popouts.open("chat") : undefined,
          })
        : null,
    [bus, core, main, popouts, writeLayout],
  );
  useEffect(() => () => chatPort?.close(), [chatPort]);
  const framesPort = useMemo(
    () => (bus ? { ...createMainFramesPort(core, bus), settings: () => setSettingsOpen("frames") } : null),
    [bus, core],
  );
  const metersPort = useMemo(() => (bus ? createMainMetersPort(core, bus) : undefined), [bus, core]);
  const frameSettings = useSetting<{ dockOpen?: boolean } | null>(settings, "frames");
  const showFrames =
    framesPort && frameSettings?.dockOpen === false
      ? [{ label: SHOW_FRAMES, show: () => attempt(() => void core.intent({ op: "dock.open", open: true } as never)) }]
      : [];
  const overlayOn = (prefs as { combatHud?: { enabled?: boolean } } | null)?.combatHud?.enabled === true;

  useEffect(
    () =>
      main.onMessage((message) => {
        switch (message.type) {
          case "banner":
            showBanner(message.text);
            break;
          case "saveOffer":
            setOffers((list) => [...list.filter((o) => o.window !== message.window), message]);
            break;
          case "saveDone":
            setSaveDone(message);
            break;
          case "chooserMarks":
            setMarks(message.stored ?? {});
            break;
        }
      }),
    [main, showBanner],
  );

  const screenReader = prefs?.screenReader === true;

  // How a map walk ended shows in the banner strip.
  useMapWalkBanners(bus, showBanner);
  useBuilderTravelBanners(bus, showBanner);
  const accessGated = useAccessGated(core, store, doc.windows);

  // Key bindings see every key press first, except while Settings or Profiles has the keyboard.
  useKeyBindings(core, { blocked: () => settingsOpen !== null || profilesOpen, screenReader: () => screenReader, attempt });

  // Ctrl (or Cmd) with 1 to 4 focuses the window at that place, unless a dialog or menu has the keyboard.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
      if (!/^[1-4]$/.test(e.key) || modalOpen()) return;
      const active = document.activeElement;
      if (active instanceof Element && active.closest("[role=menu], [role=dialog]")) return;
      e.preventDefault();
      send({ op: "main.focusPlace", place: Number(e.key) });
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [send]);

  const openChooser = (replace?: string) => {
    // The marks of an earlier opening may be for another game; the chooser asks afresh.
    setMarks({});
    setChooser(replace === undefined ? {} : { replace });
  };
  const onConnectCharacter = () => {
    if (doc.canAdd && doc.windows.length < MAX_WINDOWS) openChooser();
  };

  const onQuit = () => {
    if (shell) {
      attempt(() => {
        invoke(shell, "window_close").catch((error: unknown) => showBanner(String(error)));
      });
      return;
    }
    window.close();
    // A tab the page did not open itself stays open.
    showBanner(QUIT_IN_BROWSER);
  };

  const onSplit = (gridCol: number, gridRow: number) => attempt(() => settings.write("layout", { ...(layout ?? {}), gridCol, gridRow }));

  // Pop-out windows show banners here, open the chooser for their window and quit the client.
  const onQuitRef = useRef(onQuit);
  onQuitRef.current = onQuit;
  useEffect(
    () => popouts?.connect({ banner: showBanner, another: (id) => openChooser(id), quit: () => onQuitRef.current() }),
    [popouts, showBanner],
  );

  const names = Array.isArray(savedNames) ? savedNames.filter((n): n is string => typeof n === "string") : [];
  const offer = offers[0];
  const focusedId = doc.focus ?? doc.order[0] ?? doc.windows[0]?.id ?? null;
  const docked = screenReader ? doc.windows.filter((w) => w.id === focusedId) : gridWindows(doc);
  // A popped-out character window leaves the grid until its pop-out closes.
  const shown = docked.filter((w) => !popped.some((p) => p.key === `pane:${w.id}`));
  const linked = screenReader ? [] : linkMembers(doc);
  const sharedLine = usesSharedLine(layout, screenReader);
  const focusedInfo = doc.windows.find((w) => w.id === focusedId);
  const autopilotOn = useAnyAutopilot(automation);
  const chatPopped = popped.some((p) => p.key === "chat");
  const chatShown = layout?.chatOpen !== false;

  return (
    <div class={`app${screenReader ? " screen-reader" : ""}`}>
      <TopBar
        gameName={GAME_NAME}
        productName={productName}
        version={version}
        desktop={desktop}
        windowCount={doc.windows.length}
        canAdd={doc.canAdd && doc.windows.length < MAX_WINDOWS}
        target={target}
        onTarget={(next) => attempt(() => settings.write("target", next))}
        onConnect={onConnectCharacter}
        tools={{
          Settings: () => setSettingsOpen("general"),
          ...(automation ? { Profiles: () => setProfilesOpen(true) } : {}),
          ...(bus ? { Map: () => setMapOpen(true), Library: () => setLibraryOpen(true) } : {}),
        }}
        onUnavailable={(name) => showBanner(unavailableText(name))}
        scriptCount={scriptCount}
        onStopScripts={scripts ? () => scripts.stopAll() : undefined}
        autopilotOn={autopilotOn}
        onStopAutopilot={() => attempt(() => void core.intent({ op: "automation.autopilotOff" }))}
        popouts={popped}
        onPopout={(key) => void popouts?.open(key)}
        hidden={[
          ...(chatPort && !chatShown && !chatPopped ? [{ label: SHOW_CHAT, show: () => writeLayout({ chatOpen: true }) }] : []),
          ...showFrames,
        ]}
        menuTools={bus && accessGated.length > 0 ? [{ label: BUILDER_ACCESS, open: () => setAccessOpen(true) }] : []}
      />
      {shell?.label === "main" && <UpdateBar shell={shell} />}
      {shell?.label === "main" && <StartupBackupOffer core={core} shell={shell} banner={showBanner} />}
      <EngineFeatureBar store={store} sessions={doc.windows.map((w) => w.id)} />
      <Banners banners={banners} />
      {screenReader && focusedInfo && (
        <div class="playing-as">
          <h2 data-testid="playing-as">{playingAs(focusedInfo.displayName)}</h2>
          {doc.windows.length > 1 &&
            doc.windows.map((w) => (
              <button key={w.id} type="button" data-testid="play-as" onClick={() => send({ op: "main.focus", window: w.id })}>
                {playAs(w.displayName)}
              </button>
            ))}
        </div>
      )}
      <main class="stage">
        <WindowGrid
          order={doc.order}
          column={typeof layout?.gridCol === "number" ? layout.gridCol : 50}
          row={typeof layout?.gridRow === "number" ? layout.gridRow : 50}
          onSplit={onSplit}
          desktop={desktop}
          onAdd={() => openChooser()}
          everyWindowPoppedOut={docked.length > 0 && shown.length === 0}
        >
          {shown.map((w) => (
            <CharacterWindow
              key={w.id}
              info={w}
              core={core}
              store={store}
              automation={automation}
              productName={productName}
              attempt={attempt}
              keepInput={prefs?.keepInput === true}
              historyButton={prefs?.historyButton === true}
              copyOnSelect={prefs?.copyOnSelect === true}
              showAll={prefs?.followersShowAll === true}
              screenReader={screenReader}
              quietCombat={prefs?.quietCombat === true}
              onAnother={(id) => openChooser(id)}
              onQuit={onQuit}
              focusInput={sharedLine ? focusSharedLine : undefined}
              linkMembers={linked.some((m) => m.id === w.id) ? linked : undefined}
              flashOverTime={prefs?.flashOverTime !== false}
              theme={theme ?? undefined}
              fontSize={typeof prefs?.fontSize === "number" ? prefs.fontSize : undefined}
              announcerPaused={settingsOpen !== null}
              onPopOut={popouts && !screenReader ? () => void popouts.open(`pane:${w.id}`) : undefined}
              overlay={
                framesPort && bus && overlayOn && (w.master || (linked.some((m) => m.id === w.id) && linked.some((m) => m.master))) ? (
                  <CombatOverlay core={core} bus={bus} port={framesPort} />
                ) : undefined
              }
            />
          ))}
        </WindowGrid>
        {framesPort && bus && !popped.some((p) => p.key === "frames") && (
          <SidePanel
            core={core}
            bus={bus}
            frames={framesPort}
            meters={metersPort}
            attempt={attempt}
            onPopOut={popouts ? () => void popouts.open("frames") : undefined}
            map={{ store, windows: doc.windows, focus: focusedId, onFull: () => setMapOpen(true) }}
          />
        )}
      </main>
      {chatPort && chatShown && !chatPopped && (
        <ChatDock
          port={chatPort}
          height={layout?.chatHeight}
          onResize={(chatHeight) => writeLayout({ chatHeight })}
          chatInput={prefs?.chatInput === true}
          attempt={attempt}
        />
      )}
      {sharedLine && (
        <SharedCommandLine
          ref={sharedBox}
          doc={doc}
          core={core}
          store={store}
          keepInput={prefs?.keepInput === true}
          historyButton={prefs?.historyButton === true}
          attempt={attempt}
        />
      )}
      {settingsOpen && (
        <SettingsWindow
          section={settingsOpen}
          desktop={desktop}
          core={core}
          settings={settings}
          version={version}
          attempt={attempt}
          onClose={() => setSettingsOpen(null)}
          windows={doc}
          store={store}
          bus={bus}
          shell={shell}
        />
      )}
      {mapOpen && bus && (
        <MapWindow
          core={core}
          bus={bus}
          store={store}
          windows={doc.windows}
          focus={focusedId}
          onPopOut={
            popouts?.canPopOut("map")
              ? () => {
                  setMapOpen(false);
                  void popouts.open("map");
                }
              : undefined
          }
          showRoom={mapRoom}
          onClose={() => {
            setMapOpen(false);
            setMapRoom(undefined);
          }}
        />
      )}
      {libraryOpen && bus && (
        <LibraryWindow
          core={core}
          bus={bus}
          onClose={() => setLibraryOpen(false)}
          onShowRoom={(room) => {
            setMapRoom({ room, seq: (mapRoom?.seq ?? 0) + 1 });
            setMapOpen(true);
          }}
        />
      )}
      {accessOpen && bus && (
        <BuilderAccessDialog
          core={core}
          bus={bus}
          store={store}
          windows={doc.windows}
          focus={focusedId}
          onClose={() => setAccessOpen(false)}
        />
      )}
      {profilesOpen && automation && (
        <ProfilesWindow
          core={core}
          automation={automation}
          settings={settings}
          focusedSession={focusedId}
          windows={doc.order.flatMap((id) => doc.windows.filter((w) => w.id === id)).map((w) => ({ id: w.id, name: w.displayName }))}
          attempt={attempt}
          onClose={() => setProfilesOpen(false)}
          scripts={scripts}
        />
      )}
      {!chooser && !offer && automation && <StarterOfferDialog automation={automation} core={core} attempt={attempt} />}
      {chooser && (
        <CharacterChooser
          desktop={desktop}
          names={names}
          stored={marks}
          replace={chooser.replace}
          send={send}
          onClose={() => setChooser(null)}
        />
      )}
      {!chooser && offer && (
        <SaveDialog
          key={offer.window}
          desktop={desktop}
          offer={offer}
          done={saveDone}
          send={send}
          onClose={() => setOffers((list) => list.filter((o) => o !== offer))}
        />
      )}
    </div>
  );
}

/** The popped-out views, followed through the controller. */
function usePoppedOut(popouts: PopoutController | undefined): PoppedOut[] {
  const [list, setList] = useState<PoppedOut[]>(() => popouts?.poppedOut() ?? []);
  useEffect(() => {
    if (!popouts) return;
    setList(popouts.poppedOut());
    return popouts.subscribe(() => setList(popouts.poppedOut()));
  }, [popouts]);
  return list;
}
