// The backup and account sync screens on the real core: copying the setup as text and
// restoring it, the core's refusals, the size limit of chosen files, and a sync to a game
// account and back from it with undo.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MainWindowStore } from "../main-window";
import { SessionStore } from "../session";
import { readAtOnce } from "../testing";
import { createRealCore, type RealCore, type ScriptedEngine } from "../testing/realCore";
import { SettingsStore } from "./settingsStore";
import { SettingsWindow } from "./SettingsWindow";

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});
afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

async function start() {
  const rc: RealCore = await createRealCore();
  const store = new SessionStore(rc.bus, rc.core, readAtOnce);
  const settings = new SettingsStore(rc.core, rc.bus);
  const main = new MainWindowStore(rc.bus);
  const show = () =>
    act(() =>
      render(
        <SettingsWindow
          core={rc.core}
          settings={settings}
          version="1"
          onClose={() => {}}
          attempt={(a) => a()}
          windows={main.windows}
          store={store}
          bus={rc.bus}
          section="sync"
        />,
        root,
      ),
    );
  const button = (text: string) => {
    const found = [...root.querySelectorAll("button")].find((b) => b.textContent === text);
    if (!found) throw new Error(`no button "${text}" among ${[...root.querySelectorAll("button")].map((b) => b.textContent).join(", ")}`);
    return found;
  };
  const buttons = () => [...root.querySelectorAll("button")].map((b) => b.textContent);
  const click = (text: string) => act(() => button(text).click());
  const status = () => root.querySelector("[data-testid=backup-status]")?.textContent ?? "";
  const theme = () => rc.intent({ op: "settings.read", document: "theme" });
  const type = (el: HTMLTextAreaElement, text: string) =>
    act(() => {
      el.value = text;
      el.dispatchEvent(new Event("input", { bubbles: true }));
    });
  const dialog = () => root.querySelector<HTMLElement>("[role=alertdialog]");
  return { rc, show, button, buttons, click, status, theme, type, dialog, main };
}

/** Answers the newest unanswered request of `method` with one event of `reply`. */
function answer(engine: ScriptedEngine, answered: Set<string>, method: string, reply: string, data: object) {
  const request = engine
    .received()
    .filter((m) => m.type === "request" && m.method === method && !answered.has(m.id as string))
    .pop();
  if (!request) throw new Error(`no ${method} request`);
  answered.add(request.id as string);
  engine.send({ type: "response", id: request.id, method, ok: true, data: { events: [{ package: reply, data }] } });
}

describe("backup screens", () => {
  it("copy the setup as text and restore it from the pasted text after asking", async () => {
    const { rc, show, click, status, theme, type, dialog, buttons } = await start();
    rc.intent({ op: "settings.write", document: "theme", value: "forgebound" });
    show();
    expect(buttons()).toEqual(
      expect.arrayContaining(["Download settings backup", "Restore from a file…", "Copy everything as text", "Restore from text…"]),
    );
    expect(buttons()).not.toContain("Restore from the backup file");
    const copied: string[] = [];
    const clipboard = Object.getOwnPropertyDescriptor(navigator, "clipboard");
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: (t: string) => (copied.push(t), Promise.resolve()) },
      configurable: true,
    });
    click("Copy everything as text");
    await rc.settle();
    expect(status()).toBe("Copied. Paste it into a file or a message to yourself.");
    expect(root.querySelector("textarea")).toBeNull();
    // Without a clipboard the text box opens with the backup text.
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    click("Copy everything as text");
    await rc.settle();
    if (clipboard) Object.defineProperty(navigator, "clipboard", clipboard);
    expect(status()).toBe("Select the text below and copy it.");
    const box = root.querySelector<HTMLTextAreaElement>("textarea")!;
    expect(box.placeholder).toBe("Paste the backup text here");
    const text = box.value;
    expect(JSON.parse(copied[0]!)).toEqual({ ...JSON.parse(text), saved: JSON.parse(copied[0]!).saved });
    expect(JSON.parse(text).client.theme).toBe("forgebound");
    expect(buttons()).toContain("Hide");

    rc.intent({ op: "settings.write", document: "theme", value: "light" });
    type(box, text);
    click("Restore this");
    expect(dialog()!.querySelector("h3")!.textContent).toBe("Replace your settings with this backup?");
    expect([...dialog()!.querySelectorAll("p")].map((p) => p.textContent)).toEqual([
      `The backup from ${new Date(JSON.parse(text).saved).toLocaleString()} holds 8 profiles, 4 triggers, 0 aliases, 0 keys.`,
      "Everything you have set up in this client now is replaced by it. Autopilot switches stay off.",
    ]);
    expect(theme()).toBe("light");
    click("Restore the backup");
    expect(dialog()).toBeNull();
    expect(status()).toBe("Restored.");
    expect(theme()).toBe("forgebound");
    expect(rc.eventsOf("clientSettingsRestored")).toHaveLength(1);
  });

  it.each([
    ["not JSON", "{", "That text could not be read. Paste the whole backup."],
    ["another document", '{"kestrelMoorBackup":2,"profiles":{"profiles":[]}}', "That is not a Kestrel Moor settings backup."],
  ])("show the core's refusal of %s and ask nothing", async (_name, text, expected) => {
    const { show, click, status, type, dialog } = await start();
    show();
    click("Restore from text…");
    const box = root.querySelector<HTMLTextAreaElement>("textarea")!;
    expect(root.querySelector<HTMLButtonElement>(".backup-text button")!.disabled).toBe(true);
    type(box, text);
    click("Restore this");
    expect(dialog()).toBeNull();
    expect(status()).toBe(expected);
  });

  it("refuse a chosen file over 5 MB before reading it", async () => {
    const { rc, show, status } = await start();
    show();
    const input = root.querySelector<HTMLInputElement>("[data-testid=backup-file]")!;
    let read = false;
    const big = { size: 6 * 1024 * 1024, text: () => ((read = true), Promise.resolve("{}")) } as unknown as File;
    Object.defineProperty(input, "files", { value: [big], configurable: true });
    act(() => void input.dispatchEvent(new Event("change", { bubbles: true })));
    await rc.settle();
    expect(status()).toBe("Choose a settings backup smaller than 5 MB.");
    expect(read).toBe(false);
  });
});

describe("account sync", () => {
  it("sync the setup to the account, load it back after a change, and undo the load", async () => {
    const { rc, show, click, theme, dialog, buttons } = await start();
    const { id } = rc.intent({ op: "main.add" }) as { id: string };
    const engine = rc.latestEngine().open().event("Char.Status", { name: "Wren", class: "Warrior", level: 5 });
    const answered = new Set<string>();
    rc.intent({ op: "settings.write", document: "theme", value: "dark" });
    show();
    const line = () => root.querySelector("[data-testid=account-line]")!.textContent;
    const alert = () => root.querySelector("[role=alert]")?.textContent ?? "";
    const note = () => root.querySelector("[data-testid=account-sync] [role=status]")?.textContent ?? "";
    const accountGet = async (stored?: { settings: string; saved: string }) => {
      answer(engine, answered, "Account.Get", "Account.Data", { name: "Wren", account: "Moorfolk" });
      await rc.settle();
      answer(engine, answered, "Account.ClientSettings.Get", "Account.ClientSettings", { account: "Moorfolk", ...stored });
      await rc.settle();
    };
    await accountGet();
    expect(line()).toBe("Account: Moorfolk · no settings stored yet");
    expect(buttons()).toContain("Sync settings to account");
    expect(buttons()).not.toContain("Sync settings from account");

    click("Sync settings to account");
    await accountGet();
    expect(dialog()!.querySelector("h3")!.textContent).toBe("Replace settings stored on Moorfolk?");
    click("Sync to account");
    await rc.settle();
    const set = engine.received().filter((m) => m.type === "request" && m.method === "Account.ClientSettings.Set");
    expect(set).toHaveLength(1);
    const text = (set[0]!.params as { settings: string }).settings;
    expect(JSON.parse(text).client.theme).toBe("dark");
    const saved = "2026-03-01T10:00:00.000Z";
    answer(engine, answered, "Account.ClientSettings.Set", "Account.ClientSettings", { account: "Moorfolk", settings: text, saved });
    await rc.settle();
    expect(note()).toBe("Settings synced to Moorfolk. On your other computer, choose Sync settings from account.");
    expect(line()).toBe(`Account: Moorfolk · last synced ${new Date(saved).toLocaleString()}`);

    rc.intent({ op: "settings.write", document: "theme", value: "light" });
    click("Sync settings from account");
    await accountGet({ settings: text, saved });
    expect(dialog()!.querySelector("h3")!.textContent).toBe("Load settings from Moorfolk?");
    click("Load account settings");
    await accountGet({ settings: text, saved });
    expect(alert()).toBe("");
    expect(note()).toBe("Settings loaded from Moorfolk. Autopilot switches are off; your rules are ready to enable when you want them.");
    expect(theme()).toBe("dark");

    click("Undo last settings load");
    expect(note()).toBe("Your previous settings were restored. Autopilot switches remain off.");
    expect(theme()).toBe("light");
    expect(buttons()).not.toContain("Undo last settings load");
    expect(id).toBeTruthy();
  });

  it("refuse to load when the account's text changed since the question", async () => {
    const { rc, show, click, theme, dialog } = await start();
    rc.intent({ op: "main.add" });
    const engine = rc.latestEngine().open().event("Char.Status", { name: "Wren", class: "Warrior", level: 5 });
    const answered = new Set<string>();
    const text = (rc.intent({ op: "backup.make" }) as { text: string }).text;
    show();
    const reply = async (stored: object) => {
      answer(engine, answered, "Account.Get", "Account.Data", { name: "Wren", account: "Moorfolk" });
      await rc.settle();
      answer(engine, answered, "Account.ClientSettings.Get", "Account.ClientSettings", { account: "Moorfolk", ...stored });
      await rc.settle();
    };
    await reply({ settings: text, saved: "x" });
    expect(root.querySelector("[data-testid=account-line]")!.textContent).toBe("Account: Moorfolk · last synced an unknown date");
    rc.intent({ op: "settings.write", document: "theme", value: "light" });
    click("Sync settings from account");
    await reply({ settings: text, saved: "x" });
    expect(dialog()).not.toBeNull();
    click("Load account settings");
    await reply({ settings: text.replace('"theme": "system"', '"theme": "dark"'), saved: "y" });
    expect(root.querySelector("[role=alert]")!.textContent).toBe(
      "The stored settings changed. Choose Sync settings from account again to review the latest copy.",
    );
    expect(theme()).toBe("light");
  });

  it("ask for a logged-in character while none is", async () => {
    const { show } = await start();
    show();
    expect(root.querySelector("[data-testid=account-line]")!.textContent).toBe("Log a character in to choose its account.");
  });
});
