// The main window on the real core: the controls the top bar offers, the chooser's password
// marks when it replaces a window, "Everyone in selected game" on the shared command line,
// and the save dialog when saving the password fails.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { KestrelShell } from "../../platform/shell";
import { choose, typeAndEnter } from "../testing";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, DEV_ENDPOINT, LIVE_ENDPOINT, type RealCore, type RealCoreOptions } from "../testing/realCore";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

/** A desktop shell whose backend commands the test answers; every call is recorded. */
function fakeShell(answer: (command: string, args: Record<string, unknown>) => Promise<unknown>) {
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  const shell: KestrelShell = {
    label: "main",
    invoke(command, args = {}) {
      calls.push({ command, args: args as Record<string, unknown> });
      return answer(command, args as Record<string, unknown>);
    },
    listen: () => () => {},
  };
  return { shell, calls };
}

const stored = (values: Record<string, unknown>) => Object.fromEntries(Object.entries(values).map(([k, v]) => [k, JSON.stringify(v)]));

async function start(options: RealCoreOptions & { desktop?: boolean } = {}): Promise<{ rc: RealCore; app: RealApp }> {
  const rc = await createRealCore(options);
  const app = mountRealApp(root, rc, { desktop: options.desktop });
  return { rc, app };
}

describe("top bar", () => {
  it("offers no control that has nothing to act on, also to a builder", async () => {
    const { rc, app } = await start();
    rc.intent({ op: "main.add" });
    rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 40, builder: true });
    const bar = app.$("top-bar")!;
    expect(bar.textContent).not.toContain("Build mode");
    act(() => app.$<HTMLButtonElement>("tools-button")!.click());
    expect([...app.$("tools-menu")!.querySelectorAll("[role^=menuitem]")].map((i) => i.textContent)).toEqual(["Guide"]);
  });
});

describe("character chooser", () => {
  it("asks for the password marks of the replaced window's game", async () => {
    const { shell, calls } = fakeShell(async () => null);
    const { rc, app } = await start({
      desktop: true,
      shell,
      stored: stored({ target: "development", "characters.names.v1": ["Brannoc"] }),
    });
    rc.intent({ op: "main.add" });
    rc.intent({ op: "settings.write", document: "target", value: "direct" });
    rc.latestEngine(DEV_ENDPOINT).close(1006, "", false);
    calls.length = 0;

    act(() => app.$<HTMLButtonElement>("disconnect-another", app.charWindow("s1"))!.click());
    await rc.settle();
    expect(calls).toEqual([{ command: "credential_get", args: { name: "Brannoc", target: "development" } }]);
    expect(rc.eventsOf("chooserMarks").at(-1)).toMatchObject({ target: "development", stored: { Brannoc: false } });
  });
});

describe("shared command line", () => {
  it("sends to everyone in the selected game: windows whose games are one, whatever their targets", async () => {
    // As shipped: the live game and Dev/Test share one endpoint, so they are one game.
    const { rc, app } = await start({
      endpoints: { direct: LIVE_ENDPOINT, development: LIVE_ENDPOINT },
      stored: stored({ "layout.v1": { inputMode: "single" } }),
    });
    rc.intent({ op: "main.add" });
    rc.engine(0).open();
    rc.intent({ op: "settings.write", document: "target", value: "development" });
    rc.intent({ op: "main.add" });
    rc.engine(1).open();
    expect(app.main.windows.windows.map((w) => w.target)).toEqual(["direct", "development"]);

    choose(app.$<HTMLSelectElement>("send-to")!, "everyone");
    typeAndEnter(app.$<HTMLTextAreaElement>("shared-command-input")!, "smile");
    expect([rc.engine(0).inputs(), rc.engine(1).inputs()]).toEqual([["smile"], ["smile"]]);
  });
});

describe("save dialog", () => {
  /** A desktop window that logged in with the save offer; the dialog asks for the password. */
  async function offered(answer: (command: string) => Promise<unknown>) {
    const { shell } = fakeShell(answer);
    const { rc, app } = await start({ desktop: true, shell });
    rc.intent({ op: "main.add", offerSave: true });
    rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
    const saveButton = () => app.$<HTMLButtonElement>("save-name-password")!;
    act(() => saveButton().click());
    const field = app.$<HTMLInputElement>("save-password")!;
    act(() => {
      field.value = "moor-wind";
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const submit = () => act(() => void field.form!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
    return { rc, app, saveButton, submit };
  }

  it("is usable again when the password store refuses at once", async () => {
    const { rc, app, saveButton, submit } = await offered((command) =>
      command === "credential_set" ? Promise.reject("The password store is unavailable.") : Promise.resolve(null),
    );
    submit();
    await rc.settle();
    expect(app.$("save-failure")!.textContent).toBe("Could not save the password. You can save the name alone instead.");
    expect(saveButton().disabled).toBe(false);
  });

  it("is usable again when the core refuses the intent", async () => {
    const { rc, app, saveButton, submit } = await offered(() => Promise.resolve(null));
    // The window went meanwhile: the core refuses to save for it.
    rc.intent({ op: "main.close", window: "s1" });
    submit();
    expect(app.$$("banner").map((b) => b.textContent)).not.toEqual([]);
    expect(saveButton().disabled).toBe(false);
  });
});
