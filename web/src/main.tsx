// Start of the page: platform adapters, the core, then the views.

import { render } from "preact";
import "./views/theme.css";
import { appConfig } from "./appConfig";
import { createCore } from "./core/coreModule";
import type { Target } from "./core/events";
import { createCoreHost } from "./platform/coreHost";
import { createEventBus, type EventBus } from "./platform/eventBus";
import { ScriptRunner } from "./platform/lua";
import { errorText, getShell, windowRole } from "./platform/shell";
import { AutomationStore } from "./views/automation";
import { App, MainWindowStore, startGameAudio, startLuaRuns } from "./views/main-window";
import { createMainFramesPort } from "./views/frames";
import {
  channelName,
  chatExtension,
  framesExtension,
  metersExtension,
  newWindowId,
  openChannel,
  PopoutApp,
  PopoutController,
  PopoutWindow,
  viewOfRoute,
  WINDOW_ID_PARAM,
  WindowHub,
} from "./views/popout";
import { SessionStore } from "./views/session";
import { followStorageChanges, SettingsStore } from "./views/settings";

/** The newest message events kept for a driver. */
const KEPT_MESSAGES = 200;

/**
 * While a test driver controls the page (navigator.webdriver), the core's channel, combat
 * and progress events are kept in window.__KESTREL_MESSAGES__ for it to read: not every
 * one of them shows in a view yet.
 */
function keepMessagesForAutomation(bus: EventBus): void {
  if (typeof navigator === "undefined" || navigator.webdriver !== true) return;
  const kept: unknown[] = [];
  (window as Window & { __KESTREL_MESSAGES__?: unknown[] }).__KESTREL_MESSAGES__ = kept;
  bus.subscribe((event) => {
    const type = (event as { type?: unknown } | null)?.type;
    if (type !== "channel" && type !== "combat" && type !== "progress") return;
    kept.push(event);
    if (kept.length > KEPT_MESSAGES) kept.shift();
  });
}

async function boot(root: HTMLElement): Promise<void> {
  const shell = getShell();
  const desktop = shell !== undefined;
  const role = windowRole(shell);
  const bus = createEventBus();
  keepMessagesForAutomation(bus);
  const store = new SessionStore(bus);
  const host = createCoreHost({ shell, bus });

  const core = await createCore(host, { desktop, role, endpoints: appConfig.endpoints });
  host.attach(core);
  store.attach(core);
  if (desktop && role === "main") core.intent({ op: "start" });

  const settings = new SettingsStore(core, bus);
  followStorageChanges(core);

  // A pop-out window shows one view of the main window's sessions, mirrored over the channel.
  if (role === "pop") {
    const windowId = new URLSearchParams(location.search).get(WINDOW_ID_PARAM) ?? "";
    const view = viewOfRoute(location.hash);
    const popout = new PopoutWindow({
      view: view ?? { kind: "chat", key: "", route: "", width: 0, height: 0, title: "" },
      desktop,
      shell,
      windowId,
      core,
    });
    root.classList.add("popout-root");
    render(
      <PopoutApp
        view={view}
        mirrors={popout.mirrors}
        core={core}
        settings={settings}
        productName={appConfig.productName}
        post={(m) => popout.post(m)}
        setTitle={(title) => popout.setTitle(title)}
        feeds={popout.feeds}
        bus={bus}
        close={() => popout.close()}
        map={popout.map}
      />,
      root,
    );
    if (view) popout.start();
    return;
  }

  const automation = new AutomationStore(core, bus);

  const main = new MainWindowStore(bus);
  main.load(core);

  // The main window plays the game's music and sounds and the client's alert tones.
  if (role === "main") {
    const audio = startGameAudio({ bus, store, main, settings });
    window.addEventListener("pagehide", () => audio.close());
  }

  // The main window runs the Lua scripts the core asks for; closing it stops them.
  let scripts: ScriptRunner | undefined;
  if (role === "main") {
    scripts = new ScriptRunner();
    const stopLua = startLuaRuns({ bus, core, runner: scripts });
    window.addEventListener("pagehide", stopLua);
  }

  // In browser mode the live game starts at once: the chooser when names are saved,
  // otherwise a new character window that offers to remember the name after login.
  let startWithChooser = false;
  if (!desktop && role === "main" && main.windows.windows.length === 0 && settings.read<Target>("target") === "direct") {
    const names = settings.read<unknown>("savedNames");
    if (Array.isArray(names) && names.length > 0) startWithChooser = true;
    else core.intent({ op: "main.add", offerSave: true });
  }

  // Pop-out windows: the hub tells them what the sessions show and carries out what they ask.
  const windowId = newWindowId();
  const popouts = new PopoutController(
    { desktop, shell, windowId, location, open: (url, name, features) => window.open(url, name, features) },
    core,
    settings,
    main,
    new Set(["pane", "chat", "frames", "map"]),
  );
  const hub = new WindowHub(
    openChannel(channelName(desktop, windowId)),
    core,
    store,
    main,
    {
      closed: (key) => popouts.closed(key),
      hideChat: () => settings.write("layout", { ...(settings.read<object | null>("layout") ?? {}), chatOpen: false }),
      another: (id) => popouts.another(id),
      quit: () => popouts.quit(),
      banner: (text) => popouts.banner(text),
    },
    { bus, automation, settings },
  );
  hub.extend(chatExtension(core, bus));
  hub.extend(metersExtension(core, bus));
  hub.extend(framesExtension(createMainFramesPort(core, bus)));
  window.addEventListener("pagehide", () => hub.close());

  render(
    <App
      productName={appConfig.productName}
      version={appConfig.version}
      desktop={desktop}
      core={core}
      store={store}
      settings={settings}
      automation={automation}
      main={main}
      shell={shell}
      startWithChooser={startWithChooser}
      scripts={scripts}
      popouts={popouts}
      bus={bus}
    />,
    root,
  );
  popouts.restore();
}

const root = document.getElementById("root")!;
boot(root).catch((error: unknown) => {
  console.error("the client could not start", error);
  render(
    <div class="start-failure" role="alert">
      <h1>{appConfig.productName}</h1>
      <p>The client could not start: {errorText(error)}</p>
    </div>,
    root,
  );
});
