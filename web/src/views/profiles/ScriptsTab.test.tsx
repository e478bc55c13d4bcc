// Lua scripts across the whole client: the Scripts tab on the real core saves scripts in
// the automation store; "#script" typed in a character window runs through the main
// window's runner and the real Lua module (in this thread) and its command reaches the
// game; the test bench lists commands without sending them.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AutomationState } from "../../core/events";
import { ScriptRunner, type LuaWorkerLike } from "../../platform/lua";
import { inProcessLuaWorker } from "../../platform/testing/inProcessLuaWorker";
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

async function started(runner = new ScriptRunner(inProcessLuaWorker)) {
  const rc = await createRealCore();
  const app = mountRealApp(root, rc, { scripts: runner });
  rc.intent({ op: "main.add" });
  // The game's socket; the map and Library open reference sockets to the same address later.
  const engine = rc.latestEngine();
  engine.open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
  const id = app.main.windows.windows[0]!.id;
  return { rc, app, id, runner, engine };
}

const win = () => root.querySelector<HTMLElement>("[data-tool-window=profiles]")!;
const profiles = (rc: RealCore) => (rc.intent({ op: "automation.read" }) as AutomationState).store.profiles;
const everyone = (rc: RealCore) => profiles(rc).find((p) => p.id === "everyone")!;
/** The scripts of the profile the window shows. */
const ownScripts = (rc: RealCore) => {
  const shown = win().querySelector<HTMLSelectElement>("[data-testid=profile-choice]")!.value;
  return profiles(rc).find((p) => p.id === shown)!.scripts;
};
const $ = <E extends HTMLElement = HTMLElement>(testId: string) => win().querySelector<E>(`[data-testid=${testId}]`)!;

function press(app: RealApp, text: string, from: ParentNode = win()) {
  const button = app.button(text, from);
  if (!button) throw new Error(`no button "${text}"`);
  act(() => button.click());
}

function type(input: HTMLInputElement | HTMLTextAreaElement, text: string) {
  act(() => {
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function openScripts(app: RealApp) {
  press(app, "Profiles", app.$("top-bar")!);
  const tab = [...win().querySelectorAll<HTMLElement>("[role=tab]")].find((t) => t.textContent === "Scripts")!;
  act(() => tab.click());
}

const settle = (check: () => void) => vi.waitFor(() => act(check), { timeout: 3000, interval: 10 });

describe("Lua scripts", () => {
  it("saves a script from the Scripts tab and runs it with #script: its command reaches the game and its echo shows", async () => {
    const { rc, app, id, engine } = await started();
    openScripts(app);
    expect(win().textContent).toContain("Use #script name in an alias or key");
    expect($<HTMLTextAreaElement>("script-code").value).toBe('echo("Hello, " .. name)');
    expect($<HTMLButtonElement>("save-script").disabled).toBe(true);

    type($("script-name"), "Scout");
    type($("script-code"), 'send("look " .. args[1]) echo("for " .. name .. " at " .. values.hp, line == "")');
    press(app, "Save script");
    expect(win().textContent).toContain("Saved.");
    expect($("script-call").textContent).toBe("#script Scout");
    const saved = ownScripts(rc);
    expect(saved).toHaveLength(1);
    expect(saved[0]!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(saved[0]!.name).toBe("Scout");

    app.typeCommand(id, "#script scout north");
    await settle(() => expect(engine.inputs()).toContain("look north"));
    await settle(() => expect(app.banners()).toContain("for Brannoc at 0\ttrue"));
  });

  it("tells which names it refuses, renames, and deletes after asking", async () => {
    const { rc, app } = await started();
    openScripts(app);
    type($("script-name"), "first");
    press(app, "Save script");
    press(app, "New script");
    expect($<HTMLInputElement>("script-name").value).toBe("");
    type($("script-name"), "FIRST");
    expect(win().textContent).toContain("That script name is already in use in this profile.");
    type($("script-name"), "2nd");
    expect(win().textContent).toContain("Start with a letter and use letters, digits, underscores or hyphens.");
    expect($<HTMLButtonElement>("save-script").disabled).toBe(true);
    type($("script-name"), "second");
    type($("script-code"), "   ");
    expect($<HTMLButtonElement>("save-script").disabled).toBe(true);
    type($("script-code"), "echo(1)");
    press(app, "Save script");
    expect(ownScripts(rc).map((s) => s.name)).toEqual(["first", "second"]);

    type($("script-name"), "third");
    expect(win().textContent).toContain("Update calls that use the old name if you rename this script.");
    press(app, "Save script");
    expect(ownScripts(rc).map((s) => s.name)).toEqual(["first", "third"]);

    press(app, "Delete script");
    const dialog = root.querySelector<HTMLElement>("[data-testid=delete-script]")!;
    expect(dialog.textContent).toContain("Delete third?");
    expect(dialog.textContent).toContain("Calls to this script will need another script name.");
    press(app, "Delete script", dialog);
    expect(ownScripts(rc).map((s) => s.name)).toEqual(["first"]);
    expect($<HTMLSelectElement>("script-choice").value).toBe("");
  });

  it("tests the code in the editor with sample values and sends nothing to the game", async () => {
    const { app, engine } = await started();
    openScripts(app);
    type($("script-code"), 'send("kick " .. matches[1]) echo(line, name, values.hp, values.maxmana, arguments, #args)');
    type($("test-arguments"), "a b");
    type($("test-line"), "An orc arrives.");
    type($("test-capture"), "orc");
    const before = engine.inputs().length;
    press(app, "Test script");
    expect($("test-status").textContent).toBe("Running test…");
    expect($<HTMLButtonElement>("test-script").disabled).toBe(true);
    await settle(() => expect($("test-status").textContent).toBe("Test finished."));
    expect($("test-output").textContent).toBe("Would send: kick orc\nAn orc arrives.\tTest character\t45\t100\ta b\t2");
    expect(engine.inputs()).toHaveLength(before);

    type($("script-code"), "error('bad', 0)");
    press(app, "Test script");
    await settle(() => expect($("test-status").textContent).toBe("bad"));
  });

  it("offers Stop scripts while a run goes, and a stopped run says nothing", async () => {
    const workers: LuaWorkerLike[] = [];
    const runner = new ScriptRunner(() => {
      const w: LuaWorkerLike = { onmessage: null, onerror: null, onmessageerror: null, postMessage: () => {}, terminate: () => {} };
      workers.push(w);
      return w;
    });
    const { rc, app, id } = await started(runner);
    rc.intent({
      op: "automation.profile.update",
      profile: { ...everyone(rc), scripts: [{ id: "s", name: "wait", code: "while true do end" }] },
    });
    expect(app.$("stop-scripts")).toBeNull();
    app.typeCommand(id, "#script wait");
    await settle(() => expect(app.banners()).toEqual([]));
    await settle(() => expect(app.$("stop-scripts")).not.toBeNull());
    expect(workers).toHaveLength(1);
    act(() => app.$("stop-scripts")!.click());
    expect(app.$("stop-scripts")).toBeNull();
    expect(app.banners().filter((b) => b.startsWith("Lua"))).toEqual([]);

    // An error end shows its banner.
    app.typeCommand(id, "#script wait");
    await settle(() => expect(workers).toHaveLength(2));
    act(() => workers[1]!.onmessage!({ data: { type: "error", text: "Stopped after 5 seconds." } } as MessageEvent));
    await settle(() => expect(app.banners()).toContain("Lua wait: Stopped after 5 seconds."));
  });
});
