// Opening pop-out windows from the main window, and which views are popped out. A view
// that is popped out leaves the main window (its docked copy is not drawn) until its
// pop-out reports "closed". The layout's `popouts` list keeps what to reopen at start.

import type { CharacterWindowInfo } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { invoke, type KestrelShell } from "../../platform/shell";
import type { SettingsStore } from "../settings";
import { GAME_NAME } from "../shared";
import { layoutKey, type PopoutKind, popoutView, type PopoutView, WINDOW_ID_PARAM, windowLabel } from "./protocol";
import { POPUP_BLOCKED, POPUP_FAILED, popoutMenuLabel, popoutTitle } from "./strings";
import type { WindowsSource } from "./windowHub";

/** Where and how pop-outs open. */
export interface PopoutEnvironment {
  desktop: boolean;
  shell?: KestrelShell;
  /** The main page's window id (browser mode). */
  windowId: string;
  /** The main page's address. */
  location: Pick<Location, "origin" | "pathname">;
  /** window.open. */
  open: (url: string, name: string, features: string) => Window | null;
}

interface Layout {
  popouts?: unknown;
  [field: string]: unknown;
}

/** A Tools menu entry of a popped-out view. */
export interface PoppedOut {
  key: string;
  label: string;
}

export class PopoutController {
  private out = new Set<string>();
  private listeners = new Set<() => void>();
  private browserWindows = new Map<string, Window>();
  /** The windows seen so far, with their places. */
  private known = new Map<string, number>();
  private restored = false;
  private hooks: { banner?: (text: string) => void; another?: (id: string) => void; quit?: () => void } = {};

  constructor(
    private readonly env: PopoutEnvironment,
    private readonly core: IntentSink,
    private readonly settings: SettingsStore,
    private readonly windows: WindowsSource,
    /** The kinds of view this build can show in a pop-out. */
    private readonly available: ReadonlySet<PopoutKind> = new Set<PopoutKind>(["pane"]),
  ) {
    for (const w of windows.windows.windows) this.known.set(w.id, w.place);
    windows.subscribe(() => this.windowsChanged());
  }

  /** The main window's handlers: banners, the chooser for a window, quitting. Returns the remover. */
  connect(hooks: { banner: (text: string) => void; another: (id: string) => void; quit: () => void }): () => void {
    this.hooks = hooks;
    return () => {
      if (this.hooks === hooks) this.hooks = {};
    };
  }

  banner(text: string): void {
    this.hooks.banner?.(text);
  }

  another(id: string): void {
    this.hooks.another?.(id);
    if (this.env.shell) void invoke(this.env.shell, "window_focus_main").catch(() => {});
    else window.focus();
  }

  quit(): void {
    this.hooks.quit?.();
  }

  /** Called after every change of the popped-out views; returns the remover. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }

  isOut(key: string): boolean {
    return this.out.has(key);
  }

  canPopOut(kind: PopoutKind): boolean {
    return this.available.has(kind);
  }

  /** The popped-out views with their Tools menu labels. */
  poppedOut(): PoppedOut[] {
    const doc = this.windows.windows;
    return [...this.out].flatMap((key) => {
      const view = popoutView(key);
      if (!view) return [];
      const name = view.session ? doc.windows.find((w) => w.id === view.session)?.displayName : undefined;
      return [{ key, label: popoutMenuLabel(view.kind, name) }];
    });
  }

  private info(view: PopoutView): CharacterWindowInfo | undefined {
    return view.session ? this.windows.windows.windows.find((w) => w.id === view.session) : undefined;
  }

  /** Opens a view in its pop-out, or brings its pop-out to the front. */
  async open(key: string): Promise<boolean> {
    const view = popoutView(key);
    if (!view || !this.available.has(view.kind)) return false;
    const info = this.info(view);
    if (view.kind === "pane" && !info) return false;
    const title = popoutTitle(info ? info.displayName : view.title, GAME_NAME);
    const opened = this.env.desktop && this.env.shell ? await this.openDesktop(view, title) : this.openBrowser(view);
    if (!opened) return false;
    this.mark(view, info?.place);
    return true;
  }

  private async openDesktop(view: PopoutView, title: string): Promise<boolean> {
    const shell = this.env.shell!;
    const label = windowLabel(view.key);
    try {
      if ((await invoke<boolean>(shell, "window_show_focus", { label })) === true) return true;
      const prefs = this.settings.read<{ popoutsOnTop?: unknown } | null>("preferences");
      await invoke(shell, "window_create", {
        label,
        view: view.route,
        title,
        width: view.width,
        height: view.height,
        focus: true,
        alwaysOnTop: prefs?.popoutsOnTop !== false,
      });
      return true;
    } catch {
      this.banner(POPUP_FAILED);
      return false;
    }
  }

  private openBrowser(view: PopoutView): boolean {
    const existing = this.browserWindows.get(view.key);
    if (existing && !existing.closed) {
      existing.focus();
      return true;
    }
    const saved = this.savedGeometry(view.key);
    const size = saved ?? { width: view.width, height: view.height };
    const features = [`popup`, `width=${Math.round(size.width)}`, `height=${Math.round(size.height)}`];
    if (saved) features.push(`left=${Math.round(saved.x)}`, `top=${Math.round(saved.y)}`);
    const url = `${this.env.location.origin}${this.env.location.pathname}?${WINDOW_ID_PARAM}=${this.env.windowId}#${view.route}`;
    let win: Window | null;
    try {
      win = this.env.open(url, `pop-${view.key}-${this.env.windowId}`, features.join(","));
    } catch {
      this.banner(POPUP_FAILED);
      return false;
    }
    if (!win) {
      this.banner(POPUP_BLOCKED);
      return false;
    }
    this.browserWindows.set(view.key, win);
    return true;
  }

  private savedGeometry(key: string): { x: number; y: number; width: number; height: number } | null {
    try {
      const g = this.core.intent({ op: "settings.read", document: "popoutGeometry", detail: key }) as {
        x: number;
        y: number;
        width: number;
        height: number;
      } | null;
      return g && typeof g.width === "number" ? g : null;
    } catch {
      return null;
    }
  }

  private mark(view: PopoutView, place?: number): void {
    if (!this.out.has(view.key)) {
      this.out.add(view.key);
      this.changed();
    }
    const entry = layoutKey(view, place);
    if (entry) this.editLayout((list) => (list.includes(entry) ? list : [...list, entry]));
  }

  /** A pop-out closed: its view comes back, and it is not reopened at start. */
  closed(key: string): void {
    const view = popoutView(key);
    this.browserWindows.delete(key);
    if (!this.out.delete(key) || !view) return;
    this.changed();
    const entry = layoutKey(view, this.info(view)?.place);
    if (entry) this.editLayout((list) => list.filter((k) => k !== entry));
  }

  private editLayout(edit: (list: string[]) => string[]): void {
    const layout = this.settings.read<Layout | null>("layout") ?? {};
    const list = Array.isArray(layout.popouts) ? layout.popouts.filter((k): k is string => typeof k === "string") : [];
    const next = edit(list);
    if (next.length === list.length && next.every((k, i) => k === list[i])) return;
    try {
      this.settings.write("layout", { ...layout, popouts: next });
    } catch (error) {
      this.banner(error instanceof Error ? error.message : String(error));
    }
  }

  private restoreList(): string[] {
    const layout = this.settings.read<Layout | null>("layout");
    return Array.isArray(layout?.popouts) ? layout.popouts.filter((k): k is string => typeof k === "string") : [];
  }

  /** At start: reopens the listed views ("chat", "frames", …) this build can show, once. */
  restore(): void {
    if (this.restored) return;
    this.restored = true;
    for (const key of this.restoreList()) {
      const view = popoutView(key);
      if (view && view.kind !== "pane") void this.open(key);
    }
  }

  /**
   * New windows (not replacements, which keep their id) whose place is listed as
   * "slot:" + place open in their pop-out; closed windows lose theirs.
   */
  private windowsChanged(): void {
    const doc = this.windows.windows;
    const list = this.restoreList();
    for (const w of doc.windows) {
      const seen = this.known.has(w.id);
      this.known.set(w.id, w.place);
      if (!seen && list.includes(`slot:${w.place}`)) void this.open(`pane:${w.id}`);
    }
    for (const [id, place] of [...this.known]) {
      if (doc.windows.some((w) => w.id === id)) continue;
      this.known.delete(id);
      // A closed character window takes its pop-out with it.
      if (this.out.delete(`pane:${id}`)) {
        this.changed();
        this.editLayout((keys) => keys.filter((k) => k !== `slot:${place}`));
      }
    }
  }
}
