// Key bindings in the main window: which presses are offered to the core's bindings, and a
// press a binding takes reaching nothing else. The core here answers "automation.key"
// from a set of taken names and records what it was asked; the rest is the real core.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Intent } from "../../core/intents";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore } from "../testing/realCore";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

interface Setup {
  rc: RealCore;
  app: RealApp;
  /** The key names offered to the bindings, and "autopilotOff" for each switch-off. */
  asked: string[];
  /** Every intent the views sent. */
  sent: Intent[];
}

/** One logged-in window; the bindings take the names in `taken`. */
async function setup(taken: string[] = []): Promise<Setup> {
  const rc = await createRealCore();
  const asked: string[] = [];
  const sent: Intent[] = [];
  const core = {
    intent(doc: Intent) {
      sent.push(doc);
      if (doc.op === "automation.key") {
        asked.push(doc.name);
        return { taken: taken.includes(doc.name) };
      }
      if (doc.op === "automation.autopilotOff") {
        asked.push("autopilotOff");
        return null;
      }
      return rc.core.intent(doc);
    },
  };
  const app = mountRealApp(root, { ...rc, core: core as never });
  rc.intent({ op: "main.add" });
  rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
  return { rc, app, asked, sent };
}

function press(target: EventTarget, init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

describe("key bindings in the main window", () => {
  it("offers only keys that can be bound, and consumes the ones a binding takes", async () => {
    const { asked, app } = await setup(["F5", "Ctrl+K"]);
    const box = app.$<HTMLTextAreaElement>("command-input", app.charWindow("s1"))!;
    box.focus();

    expect(press(box, { key: "F5", code: "F5" }).defaultPrevented).toBe(true);
    expect(press(box, { key: "k", code: "KeyK", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press(box, { key: "F6", code: "F6" }).defaultPrevented).toBe(false);
    for (const [key, code, shiftKey] of [
      ["a", "KeyA", false],
      ["A", "KeyA", true],
      ["Enter", "Enter", false],
      ["ArrowUp", "ArrowUp", false],
      ["Shift", "ShiftLeft", true],
    ] as const) {
      press(box, { key, code, shiftKey });
    }
    expect(asked).toEqual(["F5", "Ctrl+K", "F6"]);
  });

  it("keeps a taken press from the window keys and from typing anywhere", async () => {
    const { sent, app } = await setup(["Ctrl+1", "Numpad8"]);
    (document.activeElement as HTMLElement | null)?.blur();
    press(document.body, { key: "1", code: "Digit1", ctrlKey: true });
    expect(sent.filter((i) => i.op === "main.focusPlace")).toEqual([]);
    press(document.body, { key: "2", code: "Digit2", ctrlKey: true });
    expect(sent.filter((i) => i.op === "main.focusPlace")).toEqual([{ op: "main.focusPlace", place: 2 }]);

    // A number-pad digit would go to the command box; taken by a binding, it does not.
    const box = app.$<HTMLTextAreaElement>("command-input", app.charWindow("s1"))!;
    press(document.body, { key: "8", code: "Numpad8" });
    expect(document.activeElement).not.toBe(box);
    press(document.body, { key: "9", code: "Numpad9" });
    expect(document.activeElement).toBe(box);
  });

  it("switches autopilot off with Ctrl+. wherever the keyboard is, even in the game text", async () => {
    const { asked, app } = await setup();
    const output = app.$("output", app.charWindow("s1"))!;
    expect(press(output, { key: ".", code: "Period", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press(document.body, { key: ".", code: "Period", metaKey: true }).defaultPrevented).toBe(true);
    expect(asked).toEqual(["autopilotOff", "autopilotOff"]);
  });

  it("leaves keys alone in the game text being reviewed, menus, the disconnect card, dialogs and open tool windows", async () => {
    const { asked, app, rc } = await setup(["F5"]);
    const offered = () => asked.length;

    press(app.$("output", app.charWindow("s1"))!, { key: "F5", code: "F5" });
    expect(offered()).toBe(0);

    act(() => app.$("tools-button")!.click());
    press(app.$("tools-menu")!.querySelector("button")!, { key: "F5", code: "F5" });
    expect(offered()).toBe(0);
    press(app.$("tools-menu")!, { key: "Escape", code: "Escape" });

    act(() => app.button("Settings", app.$("top-bar")!)!.click());
    press(document.body, { key: "F5", code: "F5" });
    press(document.body, { key: ".", code: "Period", ctrlKey: true });
    expect(asked).toEqual([]);
    act(() => app.button("Close", root.querySelector("[data-tool-window=settings]")!)!.click());

    act(() => app.button("Profiles", app.$("top-bar")!)!.click());
    press(document.body, { key: "F5", code: "F5" });
    expect(offered()).toBe(0);
    act(() => app.button("Close", root.querySelector("[data-tool-window=profiles]")!)!.click());

    act(() => app.$("connect-character")!.click());
    press(document.body, { key: "F5", code: "F5" });
    expect(offered()).toBe(0);
    press(document.activeElement!, { key: "Escape", code: "Escape" });

    rc.latestEngine().close();
    const card = root.querySelector<HTMLElement>(".disconnect-card")!;
    press(card, { key: "F5", code: "F5" });
    expect(offered()).toBe(0);

    press(document.body, { key: "F5", code: "F5" });
    expect(asked).toEqual(["F5"]);
  });

  it("lets the space bar activate a button in screen-reader mode", async () => {
    const { asked, rc, app } = await setup();
    const button = app.$("connect-character")!;
    press(button, { key: " ", code: "Space", ctrlKey: true });
    expect(asked).toEqual(["Ctrl+ "]);
    const prefs = rc.intent({ op: "settings.read", document: "preferences" }) as Record<string, unknown>;
    rc.intent({ op: "settings.write", document: "preferences", value: { ...prefs, screenReader: true } });
    press(button, { key: " ", code: "Space", ctrlKey: true });
    expect(asked).toEqual(["Ctrl+ "]);
  });
});

describe("key bindings on the real core", () => {
  it("sends a bound key's command from the selected window, as typed there, and consumes the press", async () => {
    const rc = await createRealCore();
    const app = mountRealApp(root, rc);
    rc.intent({ op: "main.add" });
    const engine = rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });

    // Bound in the Keys tab of the Profiles window.
    act(() => app.button("Profiles", app.$("top-bar")!)!.click());
    const profiles = root.querySelector<HTMLElement>("[data-tool-window=profiles]")!;
    act(() => [...profiles.querySelectorAll<HTMLElement>("[role=tab]")].find((t) => t.textContent === "Keys")!.click());
    act(() => app.button("New key", profiles)!.click());
    act(() => app.$("key-button", profiles)!.click());
    press(app.$("key-button", profiles)!, { key: "F5", code: "F5" });
    const command = profiles.querySelector<HTMLInputElement>("[aria-label=Command]")!;
    act(() => {
      command.value = "say one;say two";
      command.dispatchEvent(new Event("input", { bubbles: true }));
    });
    act(() => app.button("Close", profiles)!.click());

    const box = app.$<HTMLTextAreaElement>("command-input", app.charWindow("s1"))!;
    box.focus();
    expect(press(box, { key: "F5", code: "F5" }).defaultPrevented).toBe(true);
    rc.advance(0);
    expect(engine.inputs().slice(-2)).toEqual(["say one", "say two"]);
    expect(press(box, { key: "F6", code: "F6" }).defaultPrevented).toBe(false);
  });
});
