import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Intent } from "./model";
import { SettingsStore } from "./settingsStore";
import { separatorFrom, SettingsWindow } from "./SettingsWindow";
import { FakeCore } from "./testing/fakeCore";

const PREFS = { separator: ";", keepInput: false, historyButton: false, followersShowAll: false, fontSize: 13 };

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

function mount() {
  const core = new FakeCore();
  core.answers["settings.read"] = (doc) =>
    (doc as Extract<Intent, { op: "settings.read" }>).document === "preferences" ? PREFS : { x: 100, y: 48, width: 800 };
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
    render(<SettingsWindow core={core} settings={settings} version="0.2.62" onClose={() => closed.push("closed")} attempt={attempt} />, root),
  );
  const control = (label: string) =>
    [...root.querySelectorAll("label")].find((l) => l.textContent!.startsWith(label))!.querySelector<HTMLInputElement & HTMLSelectElement>("input, select")!;
  const written = () =>
    core.intents
      .filter((i): i is Extract<Intent, { op: "settings.write" }> => i.op === "settings.write")
      .map((i) => i.value);
  return { core, closed, failures, control, written };
}

describe("settings window", () => {
  it("is the settings tool window with the version beside its title", () => {
    mount();
    const dialog = root.querySelector<HTMLElement>("[role=dialog]")!;
    expect(dialog.getAttribute("data-tool-window")).toBe("settings");
    expect(dialog.querySelector(".tool-window-title")!.textContent).toBe("Settings");
    expect(dialog.querySelector(".tool-window-extra")!.textContent).toBe("version 0.2.62");
  });

  it.each<[string, (el: HTMLInputElement & HTMLSelectElement) => void, Record<string, unknown>]>([
    ["After sending a command", (el) => (el.value = "on"), { keepInput: true }],
    ["Recent commands button beside the command line", (el) => (el.checked = true), { historyButton: true }],
    ["Follower windows", (el) => (el.value = "on"), { followersShowAll: true }],
    ["Use screen reader play mode", (el) => (el.checked = true), { screenReader: true }],
  ])("%s stores its preference at once", (label, change, fields) => {
    const { control, written } = mount();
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

  it("reports a refused change through attempt", () => {
    const { control, core, failures } = mount();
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
});
