// Mounts the main window against the fake core: the windows document, the settings the
// views read, and helpers to find elements, emit events and read the intents sent.

import { render } from "preact";
import { act } from "preact/test-utils";
import type { CharacterWindowInfo, LinkedWindows, Target, WindowsDocument } from "../../core/events";
import type { Intent } from "../../core/intents";
import { App, MainWindowStore } from "../main-window";
import { SessionStore } from "../session";
import { SettingsStore } from "../settings";
import { FakeCore, readAtOnce } from "./fakeCore";
import { DEV_ENDPOINT, LIVE_ENDPOINT } from "./endpoints";

/** The game key of a window made for a target (the test games' endpoints are all different). */
const GAME_OF: Record<Target, string> = { direct: LIVE_ENDPOINT, development: DEV_ENDPOINT, telnet: "telnet" };

export function windowInfo(id: string, place: number, fields: Partial<CharacterWindowInfo> = {}): CharacterWindowInfo {
  return {
    id,
    place,
    target: "direct",
    game: GAME_OF[fields.target ?? "direct"],
    gameLabel: "Live Game",
    displayName: `Character ${place}`,
    loginName: null,
    master: place === 1,
    focused: place === 1,
    state: "idle",
    ...fields,
  };
}

export function windowsDocument(windows: CharacterWindowInfo[], linked: LinkedWindows | null = null): WindowsDocument {
  return {
    type: "windows",
    windows,
    order: [...windows.filter((w) => w.master), ...windows.filter((w) => !w.master)].map((w) => w.id),
    master: windows.find((w) => w.master)?.id ?? null,
    focus: windows.find((w) => w.focused)?.id ?? null,
    linked,
    canAdd: windows.length < 4,
  };
}

const SETTINGS: Record<string, unknown> = {
  target: "direct",
  layout: { gridCol: 50, gridRow: 50 },
  savedNames: [],
  preferences: { keepInput: false, historyButton: false },
};

/** Renders the main window into `root`; the intents sent while mounting are cleared. */
export function mountApp(root: HTMLElement, doc: WindowsDocument, settingsValues: Record<string, unknown> = {}) {
  const core = new FakeCore();
  core.answers["settings.read"] = (d) => ({ ...SETTINGS, ...settingsValues })[(d as { document: string }).document] ?? null;
  core.answers["main.state"] = () => doc;
  for (const w of doc.windows) core.intent({ op: "session.create", session: w.id, target: w.target });
  const store = new SessionStore(core.bus, core, readAtOnce);
  const main = new MainWindowStore(core.bus);
  main.load(core);
  act(() => {
    render(
      <App
        productName="Kestrel Moor New Client"
        version="0.2.62"
        desktop={false}
        core={core}
        store={store}
        settings={new SettingsStore(core, core.bus)}
        main={main}
      />,
      root,
    );
  });
  core.intents.length = 0;
  const $ = <E extends Element = HTMLElement>(testId: string) => root.querySelector<E>(`[data-testid=${testId}]`)!;
  const $$ = <E extends Element = HTMLElement>(testId: string) => [...root.querySelectorAll<E>(`[data-testid=${testId}]`)];
  const emit = (event: Parameters<FakeCore["emit"]>[0]) => act(() => core.emit(event));
  const setState = (session: string, fields: Parameters<FakeCore["setState"]>[1]) => act(() => core.setState(session, fields));
  const sent = (op: string) => core.intents.filter((i: Intent) => i.op === op);
  return { core, $, $$, emit, setState, sent };
}

/** Types `text` into a field and presses Enter there. */
export function typeAndEnter(field: HTMLTextAreaElement | HTMLInputElement, text: string): void {
  act(() => {
    field.value = text;
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  act(() => {
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  });
}

export function choose(select: HTMLSelectElement, value: string): void {
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}
