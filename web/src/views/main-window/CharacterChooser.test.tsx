import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { MainIntent } from "../../core/intents";
import { CharacterChooser, type CharacterChooserProps } from "./CharacterChooser";

let root: HTMLElement;
let opener: HTMLButtonElement;

beforeEach(() => {
  opener = document.createElement("button");
  opener.textContent = "Connect character";
  document.body.appendChild(opener);
  opener.focus();
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
  opener.remove();
});

function mount(props: Partial<CharacterChooserProps> = {}) {
  const sent: MainIntent[] = [];
  let closed = 0;
  let current: CharacterChooserProps = {
    desktop: true,
    names: ["Brannoc", "Ysolde"],
    send: (intent) => sent.push(intent),
    onClose: () => closed++,
    ...props,
  };
  const draw = () => act(() => render(<CharacterChooser {...current} />, root));
  draw();
  const update = (next: Partial<CharacterChooserProps>) => {
    current = { ...current, ...next };
    draw();
  };
  const dialog = (testId = "chooser") => root.querySelector<HTMLElement>(`[data-testid=${testId}]`);
  const rows = () =>
    [...root.querySelectorAll<HTMLElement>("[data-testid=chooser-name]")].map((row) =>
      [...row.querySelectorAll("button")].map((b) => b.textContent),
    );
  const button = (text: string, within: Element = dialog()!) =>
    [...within.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === text)!;
  const press = (key: string, init: KeyboardEventInit = {}) => {
    const ev = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
    act(() => {
      document.activeElement!.dispatchEvent(ev);
    });
    return ev;
  };
  return { sent, closed: () => closed, dialog, rows, button, press, update };
}

describe("character chooser", () => {
  it("is a modal dialog that starts on the first choice", () => {
    const { dialog, rows } = mount();
    const el = dialog()!;
    expect(el.getAttribute("role")).toBe("dialog");
    expect(el.getAttribute("aria-modal")).toBe("true");
    expect(document.getElementById(el.getAttribute("aria-describedby")!)!.textContent).toBe(
      "Choose a saved name, or decide whether a new character should offer to save its details after login. Use ↑/↓ and Enter.",
    );
    expect(rows()[0]).toEqual(["Brannoc", "Connect and save password", "Forget"]);
    expect(document.activeElement?.textContent).toBe("Brannoc");
  });

  it.each([
    [
      true,
      "Choose a saved name, or decide whether a new character should offer to save its details after login. Use ↑/↓ and Enter.",
      ["Brannoc", "Connect and update password", "Forget"],
      "New character with save option",
      [{ op: "main.chooserMarks" }],
    ],
    [
      false,
      "Choose a saved name or connect another character. You enter the password each time; the web client remembers names only.",
      ["Brannoc", "Forget"],
      "Connect and remember name",
      [],
    ],
  ] as const)("desktop %s: hint, name buttons and new-character buttons of its mode", (desktop, hint, row, saveOption, onOpen) => {
    const { sent, dialog, rows } = mount({ desktop, stored: { Brannoc: true, Ysolde: false } });
    expect(dialog()!.querySelector("[data-testid=chooser-hint]")!.textContent).toBe(hint);
    expect(rows()[0]).toEqual(row);
    if (desktop) expect(rows()[1]).toEqual(["Ysolde", "Connect and save password", "Forget"]);
    expect(dialog()!.querySelector("[data-testid=chooser-new]")!.textContent).toBe("New character");
    expect(dialog()!.querySelector("[data-testid=chooser-new-save]")!.textContent).toBe(saveOption);
    expect(sent).toEqual(onOpen);
  });

  it("shows the password marks when they arrive", () => {
    const { rows, update } = mount();
    expect(rows()[1]![1]).toBe("Connect and save password");
    update({ stored: { Ysolde: true } });
    expect(rows()[1]![1]).toBe("Connect and update password");
  });

  it.each([
    ["Ysolde", undefined, { op: "main.chooseName", name: "Ysolde", savePassword: false }],
    ["Connect and save password", undefined, { op: "main.chooseName", name: "Brannoc", savePassword: true }],
    ["New character", undefined, { op: "main.add", offerSave: false }],
    ["New character with save option", undefined, { op: "main.add", offerSave: true }],
    ["Brannoc", "s2", { op: "main.chooseName", name: "Brannoc", savePassword: false, replace: "s2" }],
    ["New character", "s3", { op: "main.add", offerSave: false, replace: "s3" }],
  ] as const)("%s (replacing %s) closes the chooser and sends %j", (label, replace, intent) => {
    const { sent, closed, button } = mount(replace ? { replace } : {});
    sent.length = 0;
    act(() => button(label).click());
    expect(sent).toEqual([intent]);
    expect(closed()).toBe(1);
  });

  it("moves between the choices with Up and Down, wrapping around", () => {
    const { press } = mount({ names: ["Brannoc"], stored: { Brannoc: true } });
    const seen = [document.activeElement?.textContent];
    for (let i = 0; i < 5; i++) {
      expect(press("ArrowDown").defaultPrevented).toBe(true);
      seen.push(document.activeElement?.textContent);
    }
    expect(seen).toEqual([
      "Brannoc",
      "Connect and update password",
      "Forget",
      "New character",
      "New character with save option",
      "Brannoc",
    ]);
    press("ArrowUp");
    expect(document.activeElement?.textContent).toBe("New character with save option");
  });

  it("keeps Tab inside, closes on Escape and gives the keyboard back", () => {
    const { closed, press } = mount({ names: [] });
    expect(document.activeElement?.textContent).toBe("New character");
    press("Tab", { shiftKey: true });
    expect(document.activeElement?.textContent).toBe("Cancel");
    press("Tab");
    expect(document.activeElement?.textContent).toBe("New character");
    act(() => opener.focus());
    expect(document.activeElement?.textContent).toBe("New character");

    press("Escape");
    expect(closed()).toBe(1);
    act(() => render(null, root));
    expect(document.activeElement).toBe(opener);
  });

  it("asks before forgetting a name and sends main.forget only on yes", () => {
    const { sent, dialog, button, press } = mount({ desktop: false });
    act(() => {
      button("Forget").focus();
      button("Forget").click();
    });
    const confirm = dialog("forget-confirm")!;
    expect(confirm.getAttribute("aria-modal")).toBe("true");
    expect(confirm.querySelector(".modal-title")!.textContent).toBe("Forget Brannoc?");
    expect(confirm.querySelector(".modal-text")!.textContent).toBe(
      "Remove this name from the character menu and delete its saved passwords for the Live Game, Dev/Test and Telnet connections on this computer?",
    );

    // Escape closes only the confirmation; the keyboard returns to the Forget button.
    press("Escape");
    expect(dialog("forget-confirm")).toBeNull();
    expect(dialog()).not.toBeNull();
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Forget Brannoc");
    expect(sent).toEqual([]);

    act(() => button("Forget", dialog()!.querySelectorAll("[data-testid=chooser-name]")[1]!).click());
    act(() => button("Forget", dialog("forget-confirm")!).click());
    expect(sent).toEqual([{ op: "main.forget", name: "Ysolde" }]);
    expect(dialog("forget-confirm")).toBeNull();
  });

  it("moves the keyboard to the first choice when the focused name goes away", () => {
    const { button, update } = mount({ desktop: false });
    act(() => button("Forget", root.querySelectorAll("[data-testid=chooser-name]")[1]!).click());
    act(() => button("Forget", root.querySelector("[data-testid=forget-confirm]")!).click());
    update({ names: ["Brannoc"] });
    expect(document.activeElement?.textContent).toBe("Brannoc");
  });
});
