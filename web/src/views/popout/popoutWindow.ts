// A pop-out page's own window: its channel to the main window, its title, its place on
// the screen (the saved one at start, stored again after every move and resize) and its
// end ("closed" when the page goes, closing itself on the main window's "bye").

import { MapRelay } from "./mapPopout";
import type { IntentSink } from "../../core/intents";
import { invoke, type KestrelShell, listen } from "../../platform/shell";
import { MirrorSessions } from "./mirrorSessions";
import { PanelFeeds } from "./panelFeeds";
import { channelName, type MessagePort, openChannel, post, type PopoutMessage, type PopoutView } from "./protocol";

/** Moves and resizes are stored once they have rested this long. */
const GEOMETRY_REST_MS = 400;
/** Browsers report no moves: the position is looked at this often. */
const BROWSER_MOVE_CHECK_MS = 1000;

interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface ShellGeometry {
  x: number;
  y: number;
  innerWidth: number;
  innerHeight: number;
  outerWidth: number;
  outerHeight: number;
}

export interface PopoutWindowOptions {
  view: PopoutView;
  desktop: boolean;
  shell?: KestrelShell;
  /** The main page's window id (browser mode). */
  windowId: string;
  /** This page's core: settings. */
  core: IntentSink;
  /** Opens the channel (a test's pair). */
  open?: (name: string) => MessagePort | null;
  win?: Window;
}

export class PopoutWindow {
  readonly mirrors: MirrorSessions;
  /** The chat log, frames and meters the main window publishes. */
  readonly feeds: PanelFeeds;
  /** The main window's map, for the map pop-out. */
  readonly map: MapRelay;
  readonly port: MessagePort | null;
  private stops: Array<() => void> = [];
  private restTimer: ReturnType<typeof setTimeout> | undefined;
  private lastSaved = "";
  private goneByBye = false;

  constructor(private readonly options: PopoutWindowOptions) {
    const open = options.open ?? openChannel;
    this.port = open(channelName(options.desktop, options.windowId));
    this.mirrors = new MirrorSessions((m) => this.post(m));
    this.feeds = new PanelFeeds(this.mirrors, (m) => this.post(m));
    this.map = new MapRelay((m) => this.post(m), this.mirrors, options.core);
    if (this.port) {
      const onMessage = (event: { data: unknown }) => {
        const m = this.mirrors.receive(event.data);
        if (m) this.feeds.apply(m);
        if (m) this.map.receive(m);
        if (m?.t === "bye") this.mainWentAway();
      };
      this.port.addEventListener("message", onMessage);
      this.stops.push(() => this.port?.removeEventListener("message", onMessage));
    }
  }

  post(message: PopoutMessage): void {
    post(this.port, message);
  }

  /** Greets the main window and follows the page's own window. */
  start(): void {
    const win = this.options.win ?? window;
    this.post({ t: "hello", key: this.options.view.key });
    const onPageHide = () => this.pageGone();
    win.addEventListener("pagehide", onPageHide);
    this.stops.push(() => win.removeEventListener("pagehide", onPageHide));
    if (this.options.desktop && this.options.shell) this.followDesktopWindow(this.options.shell);
    else this.followBrowserWindow(win);
  }

  /** Sets the page's (and the desktop window's) title. */
  setTitle(title: string): void {
    const win = this.options.win ?? window;
    if (win.document.title === title) return;
    win.document.title = title;
    if (this.options.shell) void invoke(this.options.shell, "window_set_title", { title }).catch(() => {});
  }

  private pageGone(): void {
    if (!this.goneByBye) this.post({ t: "closed", key: this.options.view.key });
    this.stop();
  }

  /** Closes this window (the chat pop-out's "Hide chat"). */
  close(): void {
    this.pageGone();
    this.goneByBye = true;
    if (this.options.shell) void invoke(this.options.shell, "window_close").catch(() => {});
    else (this.options.win ?? window).close();
  }

  private mainWentAway(): void {
    this.goneByBye = true;
    this.stop();
    if (this.options.shell) void invoke(this.options.shell, "window_close").catch(() => {});
    else (this.options.win ?? window).close();
  }

  stop(): void {
    for (const stop of this.stops) stop();
    this.stops = [];
    clearTimeout(this.restTimer);
    this.port?.close();
  }

  private save(geometry: Geometry): void {
    if (geometry.width < 260 || geometry.height < 200) return;
    const text = JSON.stringify(geometry);
    if (text === this.lastSaved) return;
    this.lastSaved = text;
    try {
      this.options.core.intent({ op: "settings.write", document: "popoutGeometry", detail: this.options.view.key, value: geometry });
    } catch {
      // an unusable geometry is not kept
    }
  }

  private followDesktopWindow(shell: KestrelShell): void {
    void this.placeDesktopWindow(shell);
    const later = () => {
      clearTimeout(this.restTimer);
      this.restTimer = setTimeout(() => {
        invoke<ShellGeometry>(shell, "window_geometry").then(
          (g) => this.save({ x: g.x, y: g.y, width: g.outerWidth, height: g.outerHeight }),
          () => {},
        );
      }, GEOMETRY_REST_MS);
    };
    this.stops.push(listen(shell, "window-moved", later));
    this.stops.push(listen(shell, "window-resized", later));
  }

  /** The saved place, when its centre lies on one of the monitors; the outer size is the saved one. */
  private async placeDesktopWindow(shell: KestrelShell): Promise<void> {
    try {
      const monitors = await invoke<unknown[]>(shell, "window_monitors");
      const saved = this.options.core.intent({
        op: "settings.popoutPlacement",
        detail: this.options.view.key,
        monitors,
      }) as Geometry | null;
      if (!saved) return;
      const g = await invoke<ShellGeometry>(shell, "window_geometry");
      await invoke(shell, "window_set_position", { x: Math.round(saved.x), y: Math.round(saved.y) });
      await invoke(shell, "window_set_size", {
        width: Math.max(260, Math.round(saved.width - (g.outerWidth - g.innerWidth))),
        height: Math.max(200, Math.round(saved.height - (g.outerHeight - g.innerHeight))),
      });
    } catch {
      // the window stays where the shell put it
    }
  }

  private followBrowserWindow(win: Window): void {
    const now = (): Geometry => ({ x: win.screenX, y: win.screenY, width: win.outerWidth, height: win.outerHeight });
    let last = JSON.stringify(now());
    const check = () => {
      const text = JSON.stringify(now());
      if (text === last) return;
      last = text;
      clearTimeout(this.restTimer);
      this.restTimer = setTimeout(() => this.save(now()), GEOMETRY_REST_MS);
    };
    win.addEventListener("resize", check);
    const timer = setInterval(check, BROWSER_MOVE_CHECK_MS);
    this.stops.push(() => {
      win.removeEventListener("resize", check);
      clearInterval(timer);
    });
  }
}
