import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Intent } from "../../core/intents";
import { FakeCore } from "../testing";
import { SettingsStore } from "./settingsStore";
import type { SettingsSection } from "./strings";
import { separatorFrom, SettingsWindow } from "./SettingsWindow";

const PREFS = { separator: ";", keepInput: false, historyButton: false, followersShowAll: false, fontSize: 13 };
const LAYOUT = { chatOpen: true, inputMode: "windows", popouts: [], gridCol: 50, gridRow: 50 };

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

function mount(prefs: Record<string, unknown> = PREFS, section: SettingsSection = "general") {
  const core = new FakeCore();
  const documents: Record<string, unknown> = { preferences: prefs, layout: LAYOUT };
  const tones: Array<[string, number]> = [];
  core.answers["settings.read"] = (doc) =>
    documents[(doc as Extract<Intent, { op: "settings.read" }>).document] ?? { x: 100, y: 48, width: 800 };
  const settings = new SettingsStore(core, core.bus);
  const closed: string[] = [];
  const failures: string[] = [];
  const attempt = (action: () => void) => {
    try {
      action();
    } catch (e) {
      failures.push((e as Error).message);
    }
  };
  act(() =>
    render(
      <SettingsWindow
        core={core}
        settings={settings}
        version="0.2.62"
        onClose={() => closed.push("closed")}
        attempt={attempt}
        tone={(kind, volume) => tones.push([kind, volume])}
        section={section}
      />,
      root,
    ),
  );
  const control = (label: string) =>
    [...root.querySelectorAll("label")]
      .find((l) => l.textContent!.startsWith(label))!
      .querySelector<HTMLInputElement & HTMLSelectElement>("input, select")!;
  const writes = () => core.intents.filter((i): i is Extract<Intent, { op: "settings.write" }> => i.op === "settings.write");
  const written = () => writes().map((i) => i.value);
  return { core, closed, failures, control, written, writes, tones };
}

describe("settings window", () => {
  it("is the settings tool window with the version beside its title", () => {
    mount();
    const dialog = root.querySelector<HTMLElement>("[role=dialog]")!;
    expect(dialog.getAttribute("data-tool-window")).toBe("settings");
    expect(dialog.querySelector(".tool-window-title")!.textContent).toBe("Settings");
    expect(dialog.querySelector(".tool-window-extra")!.textContent).toBe("version 0.2.62");
  });

  it.each<[string, SettingsSection, (el: HTMLInputElement & HTMLSelectElement) => void, Record<string, unknown>]>([
    ["After sending a command", "general", (el) => (el.value = "on"), { keepInput: true }],
    ["Recent commands button beside the command line", "general", (el) => (el.checked = true), { historyButton: true }],
    ["Follower windows", "windows", (el) => (el.value = "on"), { followersShowAll: true }],
    ["Use screen reader play mode", "accessibility", (el) => (el.checked = true), { screenReader: true }],
    ["Copy game text as soon as it is selected", "general", (el) => (el.checked = true), { copyOnSelect: true }],
    ["Game text size", "display", (el) => (el.value = "16"), { fontSize: 16 }],
    ["Show a typing line under the chat panel", "windows", (el) => (el.checked = true), { chatInput: true }],
    ["Also show communications in normal MUD text", "windows", (el) => (el.checked = true), { channelsInMud: true }],
    ["Flash active damage- and heal-over-time numbers", "display", (el) => (el.checked = false), { flashOverTime: false }],
    ["Show which trigger sent a command", "automation", (el) => (el.checked = false), { triggerNotes: false }],
    ["Hold when nobody has typed for", "automation", (el) => (el.value = "0"), { autopilotIdle: 0 }],
    [
      "Build mode: click a room title, a mob or an object in the game text to edit it",
      "builder",
      (el) => (el.checked = true),
      { buildMode: true },
    ],
  ])("%s stores its preference at once", (label, section, change, fields) => {
    const { control, written } = mount(PREFS, section);
    const el = control(label);
    act(() => {
      change(el);
      el.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(written()).toEqual([{ ...PREFS, ...fields }]);
  });

  it.each([
    [";;", ";"],
    [" ", ""],
    [" *x", "*"],
    ["", ""],
  ])("the stacking character %j is stored as %j", (typed, stored) => {
    expect(separatorFrom(typed)).toBe(stored);
  });

  it("stores a changed stacking character and shows what is kept", () => {
    const { control, written, core } = mount();
    const field = control("Command stacking character");
    act(() => {
      field.value = ";;";
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(field.value).toBe(";");
    expect(written()).toEqual([]);
    act(() => {
      field.value = "*";
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(written()).toEqual([{ ...PREFS, separator: "*" }]);
    act(() => core.emit({ type: "settingsChanged", document: "preferences", detail: "", value: { ...PREFS, separator: "*" } }));
    expect(field.value).toBe("*");
  });

  it("lists the typing settings in their order", () => {
    mount();
    const typing = [...root.querySelectorAll("fieldset")].find((f) => f.querySelector("legend")!.textContent === "Typing")!;
    expect([...typing.querySelectorAll("label")].map((l) => l.firstChild!.textContent || l.textContent)).toEqual([
      "Command stacking character",
      "After sending a command",
      "Recent commands button beside the command line",
      "Where you type",
      "Copy game text as soon as it is selected",
    ]);
  });

  it.each([
    ["single", "One shared command line"],
    ["windows", "In each character window"],
  ])('"Where you type" stores the whole layout with input mode %s', (mode, text) => {
    const { control, writes, core } = mount();
    const el = control("Where you type");
    expect([...el.options].map((o) => [o.value, o.textContent])).toEqual([
      ["windows", "In each character window"],
      ["single", "One shared command line"],
    ]);
    const from = mode === "single" ? "windows" : "single";
    act(() => core.emit({ type: "settingsChanged", document: "layout", detail: "", value: { ...LAYOUT, inputMode: from } }));
    act(() => {
      el.value = mode;
      el.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(writes().map((w) => [w.document, w.value])).toEqual([["layout", { ...LAYOUT, inputMode: mode }]]);
    act(() => core.emit({ type: "settingsChanged", document: "layout", detail: "", value: { ...LAYOUT, inputMode: mode } }));
    expect(el.selectedOptions[0]!.textContent).toBe(text);
  });

  it("reports a refused change through attempt", () => {
    const { control, core, failures } = mount(PREFS, "accessibility");
    core.failOp = { op: "settings.write", message: "Storage is full." };
    const el = control("Use screen reader play mode");
    act(() => {
      el.checked = true;
      el.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(failures).toEqual(["Storage is full."]);
  });

  it("closes with Done", () => {
    const { closed } = mount();
    const done = [...root.querySelectorAll("button")].find((b) => b.textContent === "Done")!;
    act(() => done.click());
    expect(closed).toEqual(["closed"]);
  });

  it.each<[Record<string, unknown>, Array<[string, number]>]>([
    [
      PREFS,
      [
        ["ding", 100],
        ["urgent", 100],
      ],
    ],
    [
      { ...PREFS, alertVolume: 35 },
      [
        ["ding", 35],
        ["urgent", 35],
      ],
    ],
    [{ ...PREFS, alertVolume: 0 }, []],
  ])("with the preferences %j the previews play %j", (prefs, played) => {
    const { tones } = mount(prefs, "accessibility");
    const buttons = ["Preview tell sound", "Preview low-health sound"].map((text) =>
      [...root.querySelectorAll("button")].find((b) => b.textContent === text)!,
    );
    expect(buttons.map((b) => b.disabled)).toEqual(played.length ? [false, false] : [true, true]);
    act(() => buttons.forEach((b) => b.click()));
    expect(tones).toEqual(played);
  });

  it("stores the alert volume from its slider", () => {
    const { control, written } = mount(PREFS, "accessibility");
    const slider = control("Alert volume");
    expect([slider.min, slider.max, slider.step, slider.value]).toEqual(["0", "100", "5", "100"]);
    act(() => {
      slider.value = "45";
      slider.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(written()).toEqual([{ ...PREFS, alertVolume: 45 }]);
  });
});
