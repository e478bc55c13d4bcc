import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { SaveDoneEvent } from "../../core/events";
import type { MainIntent } from "../../core/intents";
import { SaveDialog, type SaveDialogProps } from "./SaveDialog";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

function mount(props: Partial<SaveDialogProps> = {}) {
  const sent: MainIntent[] = [];
  let closed = 0;
  let current: SaveDialogProps = {
    desktop: true,
    offer: { window: "s2", name: "Brannoc", target: "development", passwordKnown: false },
    send: (intent) => void sent.push(intent),
    onClose: () => closed++,
    ...props,
  };
  const draw = () => act(() => render(<SaveDialog {...current} />, root));
  draw();
  const $ = <E extends HTMLElement = HTMLElement>(testId: string) => root.querySelector<E>(`[data-testid=${testId}]`);
  const answer = (done: SaveDoneEvent) => {
    current = { ...current, done };
    draw();
  };
  const typePassword = (text: string) =>
    act(() => {
      const field = $<HTMLInputElement>("save-password")!;
      field.value = text;
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
  const click = (testId: string) => act(() => $<HTMLButtonElement>(testId)!.click());
  return { sent, closed: () => closed, $, answer, typePassword, click };
}

const buttons = () => [...root.querySelectorAll(".modal-buttons button")].map((b) => b.textContent);

describe("save dialog", () => {
  it.each([
    [
      true,
      [
        "Save this name for the Add character menu? Saving a password is optional and uses this computer’s secure credential store, not settings or backups.",
      ],
      ["Save name", "Save name and password", "Not now"],
    ],
    [
      false,
      [
        "Remember this name in this browser’s character menu? Your password is never saved.",
        "Password saving is available in the desktop app only.",
      ],
      ["Save name", "Not now"],
    ],
  ])("desktop %s: title, texts and buttons of its mode", (desktop, texts, labels) => {
    const { $ } = mount({ desktop });
    const dialog = $("save-dialog")!;
    expect(dialog.getAttribute("role")).toBe("dialog");
    expect(dialog.querySelector(".modal-title")!.textContent).toBe("Remember Brannoc?");
    expect([...dialog.querySelectorAll(".modal-text")].map((p) => p.textContent)).toEqual(texts);
    expect(buttons()).toEqual(labels);
    expect($("save-password")).toBeNull();
    expect(document.activeElement).toBe($("save-name"));
  });

  it("saves the name alone and closes", () => {
    const { sent, closed, click } = mount();
    click("save-name");
    expect(sent).toEqual([{ op: "main.saveName", window: "s2", name: "Brannoc" }]);
    expect(closed()).toBe(1);
  });

  it("asks for the password first, then sends it and closes once it is saved", () => {
    const { sent, closed, $, answer, typePassword, click } = mount();
    click("save-name-password");
    expect(sent).toEqual([]);
    const field = $<HTMLInputElement>("save-password")!;
    expect(field.type).toBe("password");
    expect(field.closest("label")!.textContent).toBe("Enter the password again to save it");
    expect(document.activeElement).toBe(field);

    // An empty field sends nothing.
    click("save-name-password");
    expect(sent).toEqual([]);

    typePassword("hunter22");
    click("save-name-password");
    expect(sent).toEqual([{ op: "main.savePassword", window: "s2", name: "Brannoc", password: "hunter22" }]);
    expect($<HTMLButtonElement>("save-name-password")!.disabled).toBe(true);
    expect(closed()).toBe(0);

    answer({ type: "saveDone", window: "s1", ok: true });
    expect(closed()).toBe(0);
    answer({ type: "saveDone", window: "s2", ok: true });
    expect(closed()).toBe(1);
    expect(field.value).toBe("");
  });

  it("shows the field at once for a window opened with a saved name, and Enter in it saves", () => {
    const { sent, $, typePassword } = mount({
      offer: { window: "s2", name: "Brannoc", target: "direct", passwordKnown: true },
    });
    const field = $<HTMLInputElement>("save-password")!;
    expect(document.activeElement).toBe(field);
    typePassword("hunter22");
    act(() => {
      field.form!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    });
    expect(sent).toEqual([{ op: "main.savePassword", window: "s2", name: "Brannoc", password: "hunter22" }]);
  });

  it.each([
    [undefined, "Could not save the password. You can save the name alone instead."],
    ["The password store is unavailable.", "The password store is unavailable."],
  ])("shows a failure (%s) and stays open for another try", (error, shown) => {
    const { sent, closed, $, answer, typePassword, click } = mount({
      offer: { window: "s2", name: "Brannoc", target: "direct", passwordKnown: true },
    });
    typePassword("hunter22");
    click("save-name-password");
    answer(error === undefined ? { type: "saveDone", window: "s2", ok: false } : { type: "saveDone", window: "s2", ok: false, error });
    expect($("save-failure")!.textContent).toBe(shown);
    expect($<HTMLInputElement>("save-password")!.value).toBe("hunter22");
    expect(closed()).toBe(0);
    expect($<HTMLButtonElement>("save-name-password")!.disabled).toBe(false);

    click("save-name");
    expect(sent.at(-1)).toEqual({ op: "main.saveName", window: "s2", name: "Brannoc" });
    expect(closed()).toBe(1);
  });

  it.each([
    ["Not now", "click"],
    ["Escape", "key"],
  ])("%s closes without saving and empties the field", (_name, how) => {
    const { sent, closed, $, typePassword, click } = mount({
      offer: { window: "s2", name: "Brannoc", target: "direct", passwordKnown: true },
    });
    typePassword("hunter22");
    const field = $<HTMLInputElement>("save-password")!;
    if (how === "click") click("save-not-now");
    else
      act(() => {
        field.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
      });
    expect(closed()).toBe(1);
    expect(sent).toEqual([]);
    expect(field.value).toBe("");
  });

  it("keeps no copy of the password once it goes away", () => {
    const { $, typePassword } = mount({
      offer: { window: "s2", name: "Brannoc", target: "direct", passwordKnown: true },
    });
    typePassword("hunter22");
    const field = $<HTMLInputElement>("save-password")!;
    act(() => render(null, root));
    expect(field.value).toBe("");
  });
});
