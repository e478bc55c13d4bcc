// Opening pop-out windows on the real core's settings: the desktop shell's window
// commands, the browser's window.open, the failure banners and the layout's list of
// pop-outs to reopen.

import { describe, expect, it } from "vitest";
import type { KestrelShell } from "../../platform/shell";
import { MainWindowStore } from "../main-window/mainWindowStore";
import { SettingsStore } from "../settings";
import { createRealCore, type RealCore } from "../testing/realCore";
import { PopoutController, type PopoutEnvironment } from "./popoutController";

const WINDOW_ID = "0123456789abcdef0123456789abcdef";

async function setup(env: Partial<PopoutEnvironment>, stored: Record<string, unknown> = {}) {
  const rc: RealCore = await createRealCore({
    stored: Object.fromEntries(Object.entries(stored).map(([k, v]) => [k, JSON.stringify(v)])),
  });
  const settings = new SettingsStore(rc.core, rc.bus);
  const main = new MainWindowStore(rc.bus);
  const banners: string[] = [];
  const controller = new PopoutController(
    {
      desktop: false,
      windowId: WINDOW_ID,
      location: { origin: "http://127.0.0.1:4173", pathname: "/" },
      open: () => null,
      ...env,
    },
    rc.core,
    settings,
    main,
  );
  controller.connect({ banner: (t) => banners.push(t), another: () => {}, quit: () => {} });
  return { rc, settings, controller, banners };
}

function shellAnswering(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const shell: KestrelShell = {
    label: "main",
    async invoke(command, args = {}) {
      calls.push([command, args as Record<string, unknown>]);
      const answer = answers[command];
      if (!answer) return null;
      return answer(args as Record<string, unknown>);
    },
    listen: () => () => {},
  };
  return { shell, calls };
}

const popouts = (settings: SettingsStore) => (settings.read<{ popouts?: string[] }>("layout") ?? {}).popouts;

describe("desktop mode", () => {
  it("creates the labelled window with its route, size and on-top preference, and lists its slot", async () => {
    const { shell, calls } = shellAnswering({ window_show_focus: () => false });
    const { rc, settings, controller } = await setup({ desktop: true, shell }, { "prefs.v1": { popoutsOnTop: false } });
    rc.intent({ op: "main.add" });
    expect(await controller.open("pane:s1")).toBe(true);
    expect(calls.at(-1)).toEqual([
      "window_create",
      expect.objectContaining({ label: "pop-pane-s1", view: "pane=s1", width: 760, height: 620, alwaysOnTop: false }),
    ]);
    expect(controller.isOut("pane:s1")).toBe(true);
    expect(popouts(settings)).toEqual(["slot:1"]);

    controller.closed("pane:s1");
    expect(controller.isOut("pane:s1")).toBe(false);
    expect(popouts(settings)).toEqual([]);
  });

  it("brings an existing window to the front instead of making another", async () => {
    const { shell, calls } = shellAnswering({ window_show_focus: () => true });
    const { rc, controller } = await setup({ desktop: true, shell });
    rc.intent({ op: "main.add" });
    expect(await controller.open("pane:s1")).toBe(true);
    expect(calls.map(([c]) => c)).toEqual(["window_show_focus"]);
  });

  it("keeps the view docked and says so when the window cannot be made", async () => {
    const { shell } = shellAnswering({
      window_show_focus: () => false,
      window_create: () => Promise.reject("the window could not be created"),
    });
    const { rc, controller, banners } = await setup({ desktop: true, shell });
    rc.intent({ op: "main.add" });
    expect(await controller.open("pane:s1")).toBe(false);
    expect(controller.isOut("pane:s1")).toBe(false);
    expect(banners).toEqual(["The extra window could not be opened. Keep using the docked panel."]);
  });
});

describe("browser mode", () => {
  it("opens the pop-out address named after the key and the main page, at the saved size", async () => {
    const opened: string[][] = [];
    const { rc, controller } = await setup(
      {
        open: (url, name, features) => {
          opened.push([url, name, features]);
          return { closed: false, focus() {} } as unknown as Window;
        },
      },
      { "popout.geometry.pane:s1": { x: 40, y: 50, width: 500, height: 400 } },
    );
    rc.intent({ op: "main.add" });
    await controller.open("pane:s1");
    expect(opened).toEqual([
      [`http://127.0.0.1:4173/?km-window=${WINDOW_ID}#pane=s1`, `pop-pane:s1-${WINDOW_ID}`, "popup,width=500,height=400,left=40,top=50"],
    ]);
    // Asked again, the open window comes to the front.
    await controller.open("pane:s1");
    expect(opened).toHaveLength(1);
  });

  it("shows the blocked-window banner when the browser refuses", async () => {
    const { rc, controller, banners } = await setup({ open: () => null });
    rc.intent({ op: "main.add" });
    expect(await controller.open("pane:s1")).toBe(false);
    expect(banners).toEqual(["Your browser blocked the extra window. Allow pop-ups for this site, or keep using the docked panel."]);
  });

  it("reopens a character window listed by its slot when that window is created, once", async () => {
    const opened: string[] = [];
    const { rc, controller } = await setup(
      {
        open: (url) => {
          opened.push(url);
          return { closed: false, focus() {} } as unknown as Window;
        },
      },
      { "layout.v1": { popouts: ["slot:2"] } },
    );
    rc.intent({ op: "main.add" });
    rc.intent({ op: "main.add" });
    await Promise.resolve();
    expect(opened.map((u) => u.split("#")[1])).toEqual(["pane=s2"]);
    expect(controller.isOut("pane:s2")).toBe(true);
    // A replaced window keeps its id and its pop-out: nothing opens again.
    rc.intent({ op: "main.add", replace: "s2" });
    await Promise.resolve();
    expect(opened).toHaveLength(1);
  });
});
