import { describe, expect, it } from "vitest";
import { bindable, keyLabel, keyName, type KeyPress } from "./keyNames";

const press = (key: string, code: string, held: string[] = []): KeyPress => ({
  key,
  code,
  ctrlKey: held.includes("ctrl"),
  metaKey: held.includes("meta"),
  altKey: held.includes("alt"),
  shiftKey: held.includes("shift"),
});

describe("key names", () => {
  it.each<[string, KeyPress, string | null, boolean]>([
    // press, name, bindable
    ["a plain letter", press("a", "KeyA"), "A", false],
    ["Shift with a letter", press("A", "KeyA", ["shift"]), "Shift+A", false],
    ["a function key", press("F5", "F5"), "F5", true],
    ["Shift with a function key", press("F2", "F2", ["shift"]), "Shift+F2", true],
    ["F12", press("F12", "F12"), "F12", true],
    ["Ctrl+Shift with a letter", press("K", "KeyK", ["ctrl", "shift"]), "Ctrl+Shift+K", true],
    ["Cmd stands for Ctrl", press("k", "KeyK", ["meta"]), "Ctrl+K", true],
    ["all three modifiers, in order", press("Home", "Home", ["shift", "alt", "ctrl"]), "Ctrl+Alt+Shift+Home", true],
    ["a number-pad digit by its place", press("8", "Numpad8"), "Numpad8", true],
    ["number-pad plus", press("+", "NumpadAdd"), "NumpadAdd", true],
    ["number pad without Num Lock", press("ArrowUp", "Numpad8"), "Numpad8", true],
    ["a named key", press("ArrowUp", "ArrowUp"), "ArrowUp", false],
    ["Enter", press("Enter", "Enter"), "Enter", false],
    ["Shift with a digit types a sign", press("!", "Digit1", ["shift"]), "Shift+!", false],
    ["Ctrl+Shift with a digit is named by the digit", press("!", "Digit1", ["ctrl", "shift"]), "Ctrl+Shift+1", true],
    ["Alt with a letter the layout changes", press("˚", "KeyK", ["alt"]), "Alt+K", true],
    ["Ctrl with a full stop", press(".", "Period", ["ctrl"]), "Ctrl+.", true],
    ["Ctrl with the space bar", press(" ", "Space", ["ctrl"]), "Ctrl+ ", true],
    ["F1 is not F10", press("F10", "F10"), "F10", true],
    ["a modifier alone", press("Control", "ControlLeft", ["ctrl"]), null, false],
    ["Shift alone", press("Shift", "ShiftLeft", ["shift"]), null, false],
    ["a dead key", press("Dead", "BracketLeft"), null, false],
  ])("%s", (_what, e, name, canBind) => {
    expect(keyName(e)).toBe(name);
    if (name !== null) expect(bindable(name)).toBe(canBind);
  });

  it.each([
    ["F", false],
    ["F123", false],
    ["Fx", false],
    ["Shift+Numpad0", true],
    ["Shift+Tab", false],
    ["Alt+Shift+A", true],
    ["", false],
  ])("bindable(%j) is %s", (name, canBind) => {
    expect(bindable(name)).toBe(canBind);
  });

  it("reads the space bar as Space", () => {
    expect(keyLabel("Ctrl+ ")).toBe("Ctrl+Space");
    expect(keyLabel("F5")).toBe("F5");
  });
});
