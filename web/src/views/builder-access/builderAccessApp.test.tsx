// The main window on the real core: the Tools menu offers "Builder access" only while some
// character may administer it, and a builder travel's outcome shows as a banner.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore, type ScriptedEngine } from "../testing/realCore";

let root: HTMLElement;
let rc: RealCore;
let app: RealApp;
let game: ScriptedEngine;

beforeEach(async () => {
  root = document.createElement("div");
  document.body.appendChild(root);
  rc = await createRealCore();
  app = mountRealApp(root, rc);
  rc.intent({ op: "main.add" });
  game = rc.latestEngine();
  game.open({ "builder.access": { status: "implemented" } });
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const toolsItems = () => {
  act(() => app.$("tools-button")!.click());
  const items = app.$$("tools-menu").flatMap((m) => [...m.querySelectorAll("[role=menuitem]")].map((i) => i.textContent));
  act(() => app.$("tools-button")!.click());
  return items;
};

describe("builder tools in the main window", () => {
  it("offers Builder access only while a character passes the access gate", () => {
    game.event("Char.Status", { name: "Warden", level: 38 });
    expect(toolsItems()).not.toContain("Builder access");
    game.event("Char.Status", { name: "Warden", level: 39 });
    expect(toolsItems()).toContain("Builder access");
    act(() => app.$("tools-button")!.click());
    act(() => app.button("Builder access")!.click());
    expect(app.$("builder-access")).not.toBeNull();
    expect(game.received().some((m) => m.type === "request" && m.method === "Builder.Access.List")).toBe(true);
  });

  it.each([
    [{ ok: true, message: "" }, "Arrived."],
    [{ ok: true, message: "You appear in the Shrine." }, "You appear in the Shrine."],
    [{ ok: false, message: "That room does not exist." }, "That room does not exist."],
    [null, "Builder travel needs the matching game update."],
  ])("shows how a builder travel ended (%j)", (result, banner) => {
    game.event("Char.Status", { name: "Warden", level: 31 });
    const window = (rc.intent({ op: "main.state" }) as { windows: { id: string }[] }).windows[0]!.id;
    expect(rc.intent({ op: "builder.travel", window, kind: "room", vnum: 3003 })).toEqual({ ok: true, message: "" });
    const request = game.received().find((m) => m.type === "request" && m.method === "Builder.Travel")!;
    expect(request.params).toEqual({ kind: "room", vnum: 3003 });
    game.send({
      type: "response",
      id: request.id,
      method: "Builder.Travel",
      ok: true,
      data: { events: result ? [{ package: "Builder.Result", data: result }] : [] },
    });
    expect(app.banners()).toContain(banner);
  });
});
