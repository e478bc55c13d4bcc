// The Settings window's sections on the real core: the tabs and their keyboard, the
// stacking character, the screen-reader-only switch, the linked-play limit, the
// frame-settings editor's buff clicks, the side panel's gear and the frames pop-out's own
// "Frame settings" window.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { readPopoutMessage, type PopoutMessage } from "../popout/protocol";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore } from "../testing/realCore";
import { FrameSettingsWindow } from "./FrameSettingsWindow";
import { SettingsStore } from "./settingsStore";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const stored = (values: Record<string, unknown>) => Object.fromEntries(Object.entries(values).map(([k, v]) => [k, JSON.stringify(v)]));
const storedJson = (rc: RealCore, key: string) => JSON.parse(rc.storage.get(key) ?? "null");

async function openSettings(values: Record<string, unknown> = {}): Promise<{ rc: RealCore; app: RealApp; window: HTMLElement }> {
  const rc = await createRealCore({ stored: stored(values) });
  const app = mountRealApp(root, rc);
  act(() => app.button("Settings", app.$("top-bar")!)!.click());
  return { rc, app, window: app.$("settings-window")! };
}

const tab = (app: RealApp, key: string) => app.$<HTMLButtonElement>(`settings-tab-${key}`)!;
const selected = (app: RealApp) => app.$$("settings-window")[0]!.querySelector<HTMLElement>("[role=tab][aria-selected=true]")!;
const key = (el: Element, name: string) =>
  act(() => void el.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true })));
const labelled = (within: ParentNode, text: string) =>
  [...within.querySelectorAll("label")].find((l) => l.textContent === text)!.querySelector<HTMLInputElement>("input")!;

describe("settings window sections", () => {
  it("shows ten tabs in order, opens on General and moves with the arrow keys, Home and End", async () => {
    const { app, window } = await openSettings();
    const tabs = [...window.querySelectorAll<HTMLElement>("[role=tablist] [role=tab]")];
    expect(tabs.map((t) => t.textContent)).toEqual([
      "General",
      "Music & sounds",
      "Display",
      "Accessibility",
      "Windows",
      "Frame settings",
      "Automation",
      "Account sync & backup",
      "Builder",
      "What's new",
    ]);
    expect(selected(app).textContent).toBe("General");
    expect(tabs.map((t) => t.tabIndex)).toEqual([0, -1, -1, -1, -1, -1, -1, -1, -1, -1]);
    const panel = () => window.querySelector<HTMLElement>("[role=tabpanel]")!;
    expect(panel().getAttribute("aria-labelledby")).toBe("settings-tab-general");
    expect(panel().textContent).toContain("This is version 0.2.62. New versions load when you refresh the page.");

    const steps: Array<[string, string]> = [
      ["ArrowRight", "Music & sounds"],
      ["ArrowLeft", "General"],
      ["ArrowLeft", "What's new"],
      ["ArrowRight", "General"],
      ["End", "What's new"],
      ["Home", "General"],
    ];
    for (const [name, label] of steps) {
      key(document.activeElement === document.body ? tab(app, "general") : document.activeElement!, name);
      expect([selected(app).textContent, document.activeElement?.textContent]).toEqual([label, label]);
    }
    act(() => tab(app, "about").click());
    expect(panel().getAttribute("aria-labelledby")).toBe("settings-tab-about");
    expect(panel().querySelector("h3")!.textContent).toBe("0.2.62");
  });

  it('keeps ";" when ";;" is typed and turns stacking off for a space', async () => {
    const { rc, app } = await openSettings();
    const field = app.$<HTMLInputElement>("separator")!;
    const type = (text: string) =>
      act(() => {
        field.value = text;
        field.dispatchEvent(new Event("input", { bubbles: true }));
      });
    type(";;");
    expect(field.value).toBe(";");
    expect(storedJson(rc, "prefs.v1")?.separator ?? ";").toBe(";");
    type(" ");
    expect(field.value).toBe("");
    expect(storedJson(rc, "prefs.v1").separator).toBe("");
  });

  it("lets quieter combat speech change only in screen reader play mode", async () => {
    const { rc, app, window } = await openSettings();
    act(() => tab(app, "accessibility").click());
    expect(app.$<HTMLInputElement>("quiet-combat")!.disabled).toBe(true);
    act(() => labelled(window, "Use screen reader play mode").click());
    const quiet = app.$<HTMLInputElement>("quiet-combat")!;
    expect(quiet.disabled).toBe(false);
    act(() => quiet.click());
    expect(storedJson(rc, "prefs.v1")).toMatchObject({ screenReader: true, quietCombat: true });
  });

  it("disables the other names once four characters are linked", async () => {
    const { rc, app, window } = await openSettings({
      "prefs.v1": { linkedPlay: true, linkedNames: ["alda", "brisa", "cato", "dorn"] },
    });
    act(() => {
      rc.intent({ op: "main.add" });
      rc.latestEngine().open().event("Char.Status", { name: "Ewan", class: "Warrior", level: 3 });
    });
    act(() => tab(app, "windows").click());
    const names = app.$("linked-names", window)!;
    const boxes = () =>
      [...names.querySelectorAll("label")].map((l) => [l.textContent, l.querySelector<HTMLInputElement>("input")!.disabled]);
    expect(boxes()).toEqual([
      ["Ewan", true],
      ["Alda", false],
      ["Brisa", false],
      ["Cato", false],
      ["Dorn", false],
    ]);
    act(() => labelled(names, "Brisa").click());
    expect(storedJson(rc, "prefs.v1").linkedNames).toEqual(["alda", "cato", "dorn"]);
    expect(boxes()[0]).toEqual(["Ewan", false]);
  });

  it("rewrites a buff click's stock command when its buff changes, but not a command of the player's own", async () => {
    const { rc, app } = await openSettings();
    act(() => tab(app, "frames").click());
    const row = (id: string) => app.$$("buff-click").find((r) => r.dataset.id === id)!;
    const command = (id: string) => app.$<HTMLInputElement>("buff-click-command", row(id))!;
    const chooseBuff = (id: string, buff: string) => {
      const select = app.$<HTMLSelectElement>("buff-click-buff", row(id))!;
      act(() => {
        select.value = buff;
        select.dispatchEvent(new Event("change", { bubbles: true }));
      });
    };
    expect(command("b1").value).toBe("cast 'bless' %t");
    chooseBuff("b1", "armor");
    expect(command("b1").value).toBe("cast 'armor' %t");
    act(() => {
      command("b3").value = "say sanc please;cast 'sanctuary' %t";
      command("b3").dispatchEvent(new Event("input", { bubbles: true }));
    });
    chooseBuff("b3", "fly");
    expect(command("b3").value).toBe("say sanc please;cast 'sanctuary' %t");
    const clicks = storedJson(rc, "frames.v1").buffClicks as Array<{ id: string; buff: string; command: string }>;
    expect(clicks.filter((c) => c.id === "b1" || c.id === "b3")).toMatchObject([
      { id: "b1", buff: "armor", command: "cast 'armor' %t" },
      { id: "b3", buff: "fly", command: "say sanc please;cast 'sanctuary' %t" },
    ]);
  });

  it("opens on Frame settings from the side panel's gear, with the general frame options", async () => {
    const rc = await createRealCore();
    const app = mountRealApp(root, rc);
    const gear = app.$<HTMLButtonElement>("dock-frame-settings", app.$("side-panel")!)!;
    expect(gear.title).toBe("Frame settings: buff checklist, buff clicks, click rules and pets");
    act(() => gear.click());
    expect(selected(app).textContent).toBe("Frame settings");
    const general = app.$("general-frame-options")!;
    expect([...general.querySelectorAll("label")].map((l) => l.textContent)).toEqual(["Map", "Party frame", "In the room", "Meters"]);
    // The box switches the same layout field as the side panel's own button.
    act(() => labelled(general, "Party frame").click());
    expect(storedJson(rc, "layout.v1").partyVisible).toBe(false);
    expect(app.$("dock-toggle-party")!.getAttribute("aria-pressed")).toBe("false");
  });
});

describe("the frames pop-out's Frame settings window", () => {
  it("has no general frame options and hands its edits to the main window's core", async () => {
    const popoutCore = await createRealCore();
    const mainCore = await createRealCore();
    const settings = new SettingsStore(popoutCore.core, popoutCore.bus);
    const posted: PopoutMessage[] = [];
    const closed: string[] = [];
    act(() =>
      render(
        <FrameSettingsWindow
          core={popoutCore.core}
          settings={settings}
          characters={["Alda"]}
          edit={(intent) => posted.push({ t: "frame-settings", intent })}
          attempt={(action) => action()}
          onClose={() => closed.push("done")}
        />,
        root,
      ),
    );
    const window = root.querySelector<HTMLElement>("[data-tool-window=frame-settings]")!;
    expect(window.querySelector(".tool-window-title")!.textContent).toBe("Frame settings");
    expect(window.querySelector("[data-testid=general-frame-options]")).toBeNull();
    expect([...window.querySelectorAll("legend")].map((l) => l.textContent)).toEqual([
      "In the room frame options",
      "Party frame options",
      "Buffs everyone should have",
      "Extra buffs for the tank",
      "Clicking a missing buff",
      "Click rules",
    ]);
    // The actor choices name the characters the pop-out mirrors.
    const actors = [...window.querySelectorAll<HTMLSelectElement>("[data-testid=click-rule] select[aria-label='Who sends it']")][0]!;
    expect([...actors.options].map((o) => o.textContent)).toContain("Alda");

    act(() => [...window.querySelectorAll("button")].find((b) => b.textContent === "Add a rule")!.click());
    expect(posted).toEqual([{ t: "frame-settings", intent: { op: "frames.settings.addRule" } }]);
    // The pop-out stored nothing itself.
    expect(((storedJson(popoutCore, "frames.v1")?.rules as unknown[] | undefined) ?? [1, 2, 3, 4]).length).toBe(4);
    // The main window takes the message as the hub does and applies it through its core.
    const message = readPopoutMessage(JSON.parse(JSON.stringify(posted[0])));
    expect(message).not.toBeNull();
    act(() => void mainCore.intent((message as Extract<PopoutMessage, { t: "frame-settings" }>).intent));
    const rules = storedJson(mainCore, "frames.v1").rules as Array<{ id: string; ctrl: boolean; actor: string }>;
    expect(rules).toHaveLength(5);
    expect(rules[4]).toMatchObject({ ctrl: true, actor: "focused", command: "" });
    expect(rules[4]!.id).toMatch(/^r\d+$/);
    // Only edits travel: a choices request is not a message the main window takes.
    expect(readPopoutMessage({ t: "frame-settings", intent: { op: "frames.settings.choices" } })).toBeNull();
    expect(readPopoutMessage({ t: "frame-settings", intent: { op: "main.add" } })).toBeNull();

    act(() => [...window.querySelectorAll("button")].find((b) => b.textContent === "Done")!.click());
    expect(closed).toEqual(["done"]);
  });
});
