// The Keys tab on the real core: the hint, new bindings, key capture and who sends a
// binding's command; the key bindings end up in the store the core keeps.

import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { KeyBinding } from "../../core/events";
import {
  all,
  button,
  choose,
  field,
  keyDown,
  leave,
  openProfiles,
  optionTexts,
  press,
  select,
  started,
  state,
  tab,
  type,
  unmount,
  win,
  within,
} from "./profilesFixture";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => unmount(root));

async function onKeys(options: { warrior?: boolean } = {}) {
  const s = await started(root, options);
  openProfiles(s.app);
  tab("Keys");
  const keys = () => state(s.rc).store.keys;
  return { ...s, keys };
}

const keyButton = () => within("[data-testid=key-button]") as HTMLButtonElement;

describe("the Keys tab", () => {
  it("says which keys can be bound, with the command forms as code", async () => {
    await onKeys();
    const hint = within(".keys-tab .profiles-hint")!;
    expect(hint.textContent).toBe(
      "Keys are shared by every profile. A key sends a command without typing it. Function keys, the number pad, and any key held with " +
        "Ctrl (Cmd on a Mac) or Alt can be used; plain letters stay for typing. Use ; between commands, or use #script name to run Lua.",
    );
    expect([...hint.querySelectorAll("code")].map((c) => c.textContent)).toEqual([";", "#script name"]);
  });

  it("adds a binding for the selected window, captures its key and saves its command and who sends it", async () => {
    const { keys } = await onKeys({ warrior: true });
    press("New key");
    expect(keys()).toEqual([{ id: expect.any(String), combo: "", command: "", actor: "focused" }]);
    expect(keyButton().textContent).toBe("Click, then press a key");
    expect(field("Command").placeholder).toBe("flee");
    const row = within("[data-testid=key]")!;
    expect(row.textContent).toContain("sends");
    expect(row.textContent).toContain("as");

    act(() => keyButton().click());
    expect(keyButton().textContent).toBe("Press a key (F-key, numpad, or with Ctrl/Alt)…");
    expect(keyDown(keyButton(), { key: "F5", code: "F5" }).defaultPrevented).toBe(true);
    expect(keys()[0]!.combo).toBe("F5");
    expect(keyButton().textContent).toBe("F5");

    type(field("Command"), "flee");
    leave(field("Command"));
    const actors = optionTexts(select("Character"));
    expect(actors.slice(0, 3)).toEqual(["the selected window", "the master window", "my Magic User"]);
    expect(actors).not.toContain("the same character");
    expect(actors.at(-1)).toBe("Brannoc");
    choose(select("Character"), "class:Cleric");
    expect(keys()).toEqual([{ id: expect.any(String), combo: "F5", command: "flee", actor: "class:Cleric" }]);

    press("Delete this key");
    expect(keys()).toEqual([]);
  });

  it("keeps capturing past keys that stay for typing and says why, and stops when the button is left", async () => {
    const { keys } = await onKeys();
    press("New key");
    act(() => keyButton().click());

    // Every press is kept from the rest of the page while armed: Escape does not close the window.
    expect(keyDown(keyButton(), { key: "Escape", code: "Escape" }).defaultPrevented).toBe(true);
    expect(win()).not.toBeNull();
    keyDown(keyButton(), { key: "a", code: "KeyA" });
    expect(within("[data-testid=key-refused]")!.textContent).toBe(
      "A stays for typing. Press an F-key or a number-pad key, or hold Ctrl or Alt with the key.",
    );
    keyDown(keyButton(), { key: "Shift", code: "ShiftLeft", shiftKey: true });
    keyDown(keyButton(), { key: "A", code: "KeyA", shiftKey: true });
    expect(within("[data-testid=key-refused]")!.textContent).toMatch(/^Shift\+A stays for typing\./);
    keyDown(keyButton(), { key: ".", code: "Period", ctrlKey: true });
    expect(within("[data-testid=key-refused]")!.textContent).toBe("Ctrl+. switches autopilot off. Choose another key.");
    expect(keyButton().textContent).toBe("Press a key (F-key, numpad, or with Ctrl/Alt)…");
    expect(keys()[0]!.combo).toBe("");

    keyDown(keyButton(), { key: "F2", code: "F2", shiftKey: true });
    expect(keys()[0]!.combo).toBe("Shift+F2");
    expect(within("[data-testid=key-refused]")).toBeNull();

    act(() => keyButton().click());
    keyDown(keyButton(), { key: "K", code: "KeyK", ctrlKey: true, shiftKey: true });
    expect(keys()[0]!.combo).toBe("Ctrl+Shift+K");

    act(() => keyButton().click());
    act(() => void keyButton().dispatchEvent(new FocusEvent("blur")));
    expect(keyButton().textContent).toBe("Ctrl+Shift+K");
    expect(keyDown(keyButton(), { key: "F7", code: "F7" }).defaultPrevented).toBe(false);
    expect(keys()[0]!.combo).toBe("Ctrl+Shift+K");
  });

  it("shows a binding's stored actor that is not offered", async () => {
    const { rc } = await onKeys();
    const bindings: KeyBinding[] = [{ id: "k1", combo: "Numpad8", command: "north", actor: "name:Vex" }];
    rc.intent({ op: "automation.keys.update", keys: bindings });
    expect(select("Character").value).toBe("name:Vex");
    expect(optionTexts(select("Character")).at(-1)).toBe("Vex");
    expect(all("[data-testid=key]")).toHaveLength(1);
    expect(button("Numpad8")).toBeDefined();
  });
});
