// The side panel's party and room frames in the main window on the real core: rows from a
// Group package with two logged-in windows, a buff chip that casts from the right window,
// a creature's health band, click rules with modifier keys, keyboard use, the dock's
// controls and the combat overlay.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore, type ScriptedEngine } from "../testing/realCore";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const stored = (values: Record<string, unknown>) => Object.fromEntries(Object.entries(values).map(([k, v]) => [k, JSON.stringify(v)]));

interface Party {
  rc: RealCore;
  app: RealApp;
  alda: ScriptedEngine;
  cleo: ScriptedEngine;
}

const member = (name: string, cls: string, extra: Record<string, unknown> = {}) => ({
  name,
  class: cls,
  level: 10,
  hp: 50,
  maxhp: 100,
  mana: 20,
  maxmana: 100,
  here: true,
  npc: false,
  affects: [],
  ...extra,
});

/** Alda (warrior, master) and Cleo (level-10 cleric) logged in, grouped with Bob, who has no window. */
async function party(values: Record<string, unknown> = {}): Promise<Party> {
  const rc = await createRealCore({ stored: stored(values) });
  const app = mountRealApp(root, rc);
  const engines: ScriptedEngine[] = [];
  for (const [name, cls, mana] of [
    ["Alda", "Warrior", 0],
    ["Cleo", "Cleric", 30],
  ] as const) {
    rc.intent({ op: "main.add" });
    const engine = rc.latestEngine().open();
    engine
      .event("Char.Status", { name, class: cls, level: 10 })
      .event("Char.Vitals", { hp: 90, maxhp: 100, mana, maxmana: 100, mv: 50, maxmv: 50 })
      .event("Room.Info", { num: 3001, name: "Temple Square", exits: {} });
    engines.push(engine);
  }
  const group = { leader: "Alda", tank: "Alda", members: [member("Alda", "Warrior"), member("Bob", "Warrior"), member("Cleo", "Cleric")] };
  for (const engine of engines) engine.event("Group", group);
  return { rc, app, alda: engines[0]!, cleo: engines[1]! };
}

const rowNames = (app: RealApp, testId: string) => app.$$(testId).map((r) => r.dataset.name ?? r.dataset.target);
const partyRow = (app: RealApp, name: string) => app.$$("party-row").find((r) => r.dataset.name === name)!;
const mouse = (el: Element, type: string, init: MouseEventInit) =>
  act(() => void el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, ...init })));

describe("party and room frames", () => {
  it("draws one row per group member with the windows' live values", async () => {
    const { app } = await party();
    const panel = app.$("side-panel")!;
    expect(rowNames(app, "party-row")).toEqual(["Alda", "Bob", "Cleo"]);
    // Alda's own window reports 90 %, Bob only has the group's 50 %.
    expect(app.$("party-hp", partyRow(app, "Alda"))!.textContent).toBe("90%");
    expect(app.$("party-hp", partyRow(app, "Bob"))!.textContent).toBe("50%");
    expect(partyRow(app, "Alda").textContent).toContain("Tank · Leader · Warrior");
    expect(app.$("dock-panel-party", panel)).not.toBeNull();
    // The mini map has its place at the top.
    expect(app.$("mini-map", app.$("dock-panel-map", panel)!)).not.toBeNull();
  });

  it("casts a missing bless from the cleric's window when its chip is clicked", async () => {
    const { app, alda, cleo } = await party();
    const chip = app.$$("buff-chip", partyRow(app, "Bob")).find((c) => c.dataset.buff === "bless")!;
    expect(chip.title).toBe("bless\nmissing\nleft-click: Cleo uses cast 'bless' Bob");
    act(() => chip.click());
    expect(cleo.inputs()).toEqual(["cast 'bless' Bob"]);
    expect(alda.inputs()).toEqual([]);
  });

  it("heals with Shift+left through the stock rule and focuses a member's window with a plain left press", async () => {
    const { rc, app, alda, cleo } = await party();
    const bobMain = app.$("frame-row-main", partyRow(app, "Bob"))!;
    mouse(bobMain, "mousedown", { button: 0, shiftKey: true });
    expect(cleo.inputs()).toEqual(["cast 'heal' Bob"]);
    // No rule for a plain left press: Alda's row focuses Alda's window.
    expect(rc.intent({ op: "main.state" })).toMatchObject({ focus: "s2" });
    mouse(app.$("frame-row-main", partyRow(app, "Alda"))!, "mousedown", { button: 0 });
    expect(app.main.windows.focus).toBe("s1");
    // The context menu is suppressed on rows.
    const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    bobMain.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
    expect(alda.inputs()).toEqual([]);
  });

  it("lists a creature with its health band and attacks it from the keyboard", async () => {
    const { app, alda, cleo } = await party();
    alda.event("Room.Mobs", [
      { name: "a rat", target: "rat", npc: true, level: 2, band: 4 },
      { name: "Bob", npc: false, grouped: true },
    ]);
    expect(rowNames(app, "room-row")).toEqual(["rat"]);
    const row = app.$("room-row")!;
    expect(app.$("room-health", row)!.textContent).toBe("small wounds");
    expect(app.$("room-title")!.textContent).toBe("In the roomTemple Square");
    const main = app.$("frame-row-main", row)!;
    expect(main.title).toBe("Target word: rat");
    // Enter acts as a left click: the stock rule attacks from the focused window (Cleo's, the newest).
    act(() => void main.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
    expect(cleo.inputs()).toEqual(["kill rat"]);
    alda.event("Room.Mobs", []);
    expect(app.$("room-frame")!.textContent).toContain("Nobody else here.");
  });

  it("hides the side panel with Hide all and brings it back with Show frames", async () => {
    const { app } = await party({ "layout.v1": { dockWidth: 300 } });
    expect(app.$("side-panel")!.style.width).toBe("300px");
    act(() => app.$<HTMLButtonElement>("dock-hide-all")!.click());
    expect(app.$("side-panel")).toBeNull();
    act(() => app.$<HTMLButtonElement>("tools-button")!.click());
    const show = app.button("Show frames", app.$("tools-menu")!)!;
    act(() => show.click());
    expect(app.$("side-panel")).not.toBeNull();
    // A panel toggle hides just that panel.
    act(() => app.$<HTMLButtonElement>("dock-toggle-room")!.click());
    expect(app.$("dock-panel-room")).toBeNull();
    expect(app.$<HTMLButtonElement>("dock-toggle-room")!.getAttribute("aria-pressed")).toBe("false");
  });
});

describe("combat overlay", () => {
  it("is switched on, faded and reset from the Settings window", async () => {
    const { app } = await party({ "prefs.v1": { combatHud: { enabled: false, positions: { party: { x: 0.5, y: 0.5 } } } } });
    expect(app.$("combat-overlay")).toBeNull();
    act(() => app.button("Settings")!.click());
    const settings = app.$("settings-window")!;
    act(() => app.$("settings-tab-display", settings)!.click());
    expect(app.$("overlay-scrolling", settings)).toBeNull();
    // The page lays the overlay over a pane of 1062 × 453 pixels.
    const size = (el: HTMLElement, axis: "width" | "height") =>
      el.classList.contains("combat-overlay") ? { width: 1062, height: 453 }[axis] : 0;
    const width = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientWidth")!;
    const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight")!;
    Object.defineProperty(HTMLElement.prototype, "clientWidth", {
      configurable: true,
      get() {
        return size(this, "width");
      },
    });
    Object.defineProperty(HTMLElement.prototype, "clientHeight", {
      configurable: true,
      get() {
        return size(this, "height");
      },
    });
    try {
      act(() => app.$<HTMLInputElement>("overlay-enabled", settings)!.click());
    } finally {
      Object.defineProperty(HTMLElement.prototype, "clientWidth", width);
      Object.defineProperty(HTMLElement.prototype, "clientHeight", height);
    }
    const overlay = app.$("combat-overlay", app.charWindow("s1"))!;
    expect(overlay).not.toBeNull();
    // Party where it was left, half way across the free space; targets at the top right.
    const place = (name: string) => {
      const style = app.$("overlay-" + name, overlay)!.style;
      return [style.left, style.top, style.width, style.maxHeight];
    };
    expect(place("party")).toEqual(["391px", "107px", "280px", "240px"]);
    expect(place("enemies")).toEqual(["774px", "8px", "280px", "240px"]);

    const opacity = app.$<HTMLInputElement>("overlay-opacity", settings)!;
    opacity.value = "40";
    act(() => void opacity.dispatchEvent(new Event("change", { bubbles: true })));
    const panels = [...overlay.querySelectorAll<HTMLElement>("[aria-label='Party & self'], [aria-label='Targets']")];
    expect(panels.map((p) => p.style.opacity)).toEqual(["0.4", "0.4"]);

    const reset = app.$<HTMLButtonElement>("overlay-reset", settings)!;
    expect(reset.disabled).toBe(false);
    act(() => reset.click());
    expect(app.$<HTMLButtonElement>("overlay-reset", settings)!.disabled).toBe(true);
    expect(place("party")).toEqual(["8px", "8px", "280px", "240px"]);
  });

  it("shows both panels on the master's text and scrolling numbers from its fights", async () => {
    const { app, alda } = await party({ "prefs.v1": { combatHud: { enabled: true, scrolling: true } } });
    const overlay = app.$("combat-overlay", app.charWindow("s1"))!;
    expect(overlay).not.toBeNull();
    expect(app.$("combat-overlay", app.charWindow("s2"))).toBeNull();
    expect(overlay.querySelector("[aria-label='Party & self']")).not.toBeNull();
    expect(overlay.querySelector("[aria-label='Targets']")).not.toBeNull();
    alda.event("Combat.Event", { kind: "damage", source: "Alda", target: "a rat", amount: 200, target_npc: true, killed: true });
    expect(app.$$("combat-number", overlay).map((n) => n.textContent)).toEqual(["Damage dealt · BIG −200a rat · defeated"]);
    expect(app.$<HTMLButtonElement>("overlay-lock", overlay)!.textContent).toBe("Move frames");
    act(() => app.$<HTMLButtonElement>("overlay-lock", overlay)!.click());
    expect(app.$<HTMLButtonElement>("overlay-lock", overlay)!.textContent).toBe("Lock frames");
  });
});
