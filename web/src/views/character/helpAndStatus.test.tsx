// A character window on the real core: help links in the game text and the status line
// after the connection closed.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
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
  window.getSelection()?.removeAllRanges();
});

async function connected(): Promise<{ rc: RealCore; app: RealApp }> {
  const rc = await createRealCore();
  const app = mountRealApp(root, rc);
  rc.intent({ op: "main.add" });
  rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
  return { rc, app };
}

const HELP_LINE = "See \u001b]8;;kestrelmoor://help/combat\u0007help combat\u001b]8;;\u0007 for more.\n";
const helpLink = (app: RealApp) => app.charWindow("s1").querySelector<HTMLElement>("[data-testid=output] a[data-link-kind=help]")!;

describe("help links", () => {
  it('send "help <topic>" as one command line, echoed like a typed one', async () => {
    const { rc, app } = await connected();
    rc.latestEngine().text(HELP_LINE);
    act(() => helpLink(app).click());
    expect(rc.latestEngine().inputs()).toEqual(["help combat"]);
    expect(app.paneLines("s1").at(-1)).toBe("help combat");
  });

  it.each<[string, (rc: RealCore) => void]>([
    ["at a password prompt", (rc) => rc.latestEngine().prompt("Password: ", true)],
    [
      "while text is selected",
      () => {
        const text = root.querySelector("[data-testid=output] [data-testid=line]")!;
        window.getSelection()!.selectAllChildren(text);
      },
    ],
  ])("send nothing %s", async (_name, before) => {
    const { rc, app } = await connected();
    rc.latestEngine().text(HELP_LINE);
    before(rc);
    act(() => helpLink(app).click());
    expect(rc.latestEngine().inputs()).toEqual([]);
  });
});

describe("status line", () => {
  it.each([
    [
      "a reason that ends a sentence",
      "Server going down.",
      "Not connected: Server going down. Press Enter in the command line to reconnect.",
    ],
    ["a reason without a full stop", "maintenance", "Not connected: maintenance. Press Enter in the command line to reconnect."],
    ["no reason the server gave", "", "Not connected: could not reach the game server. Press Enter in the command line to reconnect."],
  ])("after a close with %s", async (_name, reason, shown) => {
    const { rc, app } = await connected();
    rc.latestEngine().close(reason ? 1000 : 1006, reason, reason !== "");
    expect(app.$("status-line", app.charWindow("s1"))!.textContent).toBe(shown);
  });
});
