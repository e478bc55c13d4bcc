// The main window mounted on the real core (see realCore.ts): the same stores and App as
// the page builds in main.tsx, and helpers to find a character window's parts.

import { render } from "preact";
import { act } from "preact/test-utils";
import { AutomationStore } from "../automation";
import type { ScriptRunner } from "../../platform/lua";
import { App, MainWindowStore, startLuaRuns } from "../main-window";
import { SessionStore } from "../session";
import { SettingsStore } from "../settings";
import { readAtOnce } from "./fakeCore";
import type { RealCore } from "./realCore";

export interface RealApp {
  store: SessionStore;
  settings: SettingsStore;
  main: MainWindowStore;
  /** The first element with the test id (inside `within` when given), or null. */
  $<E extends Element = HTMLElement>(testId: string, within?: ParentNode): E | null;
  $$<E extends Element = HTMLElement>(testId: string, within?: ParentNode): E[];
  /** The character window of a window id. */
  charWindow(id: string): HTMLElement;
  /** The texts of the finished lines a window's pane shows. */
  paneLines(id: string): string[];
  /** The announcements a window's screen-reader region holds. */
  announcements(id: string): string[];
  /** A button of the page by its text. */
  button(text: string, within?: ParentNode): HTMLButtonElement | null;
  /** Types a command into a window's command box and presses Enter. */
  typeCommand(id: string, text: string): void;
  /** The texts of the banners shown. */
  banners(): string[];
}

/** Renders the main window into `root` over the real core; the stores follow the core's events from now on. */
export function mountRealApp(root: HTMLElement, rc: RealCore, options: { desktop?: boolean; scripts?: ScriptRunner } = {}): RealApp {
  const store = new SessionStore(rc.bus, rc.core, readAtOnce);
  const settings = new SettingsStore(rc.core, rc.bus);
  const automation = new AutomationStore(rc.core, rc.bus);
  const main = new MainWindowStore(rc.bus);
  main.load(rc.core);
  if (options.scripts) startLuaRuns({ bus: rc.bus, core: rc.core, runner: options.scripts });
  act(() => {
    render(
      <App
        productName="Kestrel Moor New Client"
        version="0.2.62"
        desktop={options.desktop ?? false}
        core={rc.core}
        store={store}
        settings={settings}
        automation={automation}
        main={main}
        scripts={options.scripts}
        bus={rc.bus}
      />,
      root,
    );
  });
  const $ = <E extends Element = HTMLElement>(testId: string, within: ParentNode = root) =>
    within.querySelector<E>(`[data-testid=${testId}]`);
  const $$ = <E extends Element = HTMLElement>(testId: string, within: ParentNode = root) => [
    ...within.querySelectorAll<E>(`[data-testid=${testId}]`),
  ];
  const charWindow = (id: string) => {
    const found = root.querySelector<HTMLElement>(`[data-testid=char-window][data-window="${id}"]`);
    if (!found) throw new Error(`no character window ${id} is shown`);
    return found;
  };
  return {
    store,
    settings,
    main,
    $,
    $$,
    charWindow,
    paneLines: (id) => $$("line", charWindow(id)).map((l) => l.textContent ?? ""),
    announcements: (id) => [...charWindow(id).querySelectorAll("[data-testid=announcements] p")].map((p) => p.textContent ?? ""),
    button: (text, within = root) => [...within.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === text) ?? null,
    typeCommand: (id, text) => {
      const box = $<HTMLTextAreaElement>("command-input", charWindow(id))!;
      act(() => {
        box.value = text;
        box.dispatchEvent(new Event("input", { bubbles: true }));
      });
      act(() => {
        box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      });
    },
    banners: () => $$("banner").map((b) => b.textContent ?? ""),
  };
}
