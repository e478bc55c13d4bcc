// How a character window draws its game text, from the engine's messages through the real
// core: effect marks that flash while their effect lasts, the chosen theme's palette and the
// preferred text size.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { THEMES } from "../output/presentation";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore } from "../testing/realCore";

let root: HTMLElement;
const realMatchMedia = window.matchMedia;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  window.matchMedia = realMatchMedia;
});

/** The system's appearance as the page's media query reports it. */
function systemPrefersDark(dark: boolean) {
  window.matchMedia = ((query: string) => ({
    matches: query === "(prefers-color-scheme: dark)" ? dark : false,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
}

/** A connected window on the real core with the stored settings given (bare keys → values). */
async function connected(stored: Record<string, unknown> = {}): Promise<{ rc: RealCore; app: RealApp }> {
  const rc = await createRealCore({ stored: Object.fromEntries(Object.entries(stored).map(([k, v]) => [k, JSON.stringify(v)])) });
  const app = mountRealApp(root, rc);
  rc.intent({ op: "main.add" });
  rc.latestEngine().open();
  return { rc, app };
}

const mark = (app: RealApp) => app.charWindow("s1").querySelector<HTMLElement>("[data-testid=output] [data-effect]")!;
const wrap = (app: RealApp) => app.charWindow("s1").querySelector<HTMLElement>(".output-wrap")!;

describe("effect marks in the game text", () => {
  it("flash while the engine reports their effect: slowly, fast in its last two rounds, not at all once it ended", async () => {
    const { rc, app } = await connected();
    const engine = rc.latestEngine();
    engine.text("Hot \u001b]779;4;r\u0007coals\n");
    expect(mark(app).textContent).toBe("coals");
    expect(mark(app).dataset.flash).toBeUndefined();

    engine.event("Effect.Update", { id: 4, rounds: 3 });
    expect(mark(app).dataset.flash).toBe("slow");
    engine.event("Effect.Update", { id: 4, rounds: 2 });
    expect(mark(app).dataset.flash).toBe("fast");
    engine.event("Effect.End", { id: 4 });
    expect(mark(app).dataset.flash).toBeUndefined();
  });

  it("flash at once on lines that arrive while their effect lasts, unfinished lines too", async () => {
    const { rc, app } = await connected();
    const engine = rc.latestEngine();
    engine.text("Before.\n").event("Effect.Update", { id: 4, rounds: 3 });
    engine.text("Hot \u001b]779;4;r\u0007coals\n");
    expect(mark(app).dataset.flash).toBe("slow");

    engine.text("Still \u001b]779;4;r\u0007burning");
    const partial = [...app.charWindow("s1").querySelectorAll<HTMLElement>("[data-testid=partial-line] [data-effect]")].at(-1)!;
    expect([partial.textContent, partial.dataset.flash]).toEqual(["burning", "slow"]);
  });

  it("stay still when the player turned flashing off", async () => {
    const { rc, app } = await connected({ "prefs.v1": { flashOverTime: false } });
    rc.latestEngine().text("\u001b]779;4;r\u0007coals\n").event("Effect.Update", { id: 4, rounds: 3 });
    expect(mark(app).dataset.flash).toBeUndefined();

    rc.intent({ op: "settings.write", document: "preferences", value: { ...app.settings.preferences, flashOverTime: true } });
    expect(mark(app).dataset.flash).toBe("slow");
  });
});

describe("the game text's theme and size", () => {
  it.each<[string, keyof typeof THEMES, string | undefined, boolean]>([
    ["nothing stored follows a light system", "light", undefined, false],
    ["system, on a dark system", "dark", "system", true],
    ["system, on a light system", "light", "system", false],
    ["light, on a dark system", "light", "light", true],
    ["dark, on a light system", "dark", "dark", false],
    ["forgebound", "forgebound", "forgebound", false],
  ])("%s: the pane draws the %s palette", async (_name, shown, theme, dark) => {
    systemPrefersDark(dark);
    const { app } = await connected(theme === undefined ? {} : { theme });
    expect(wrap(app).dataset.theme).toBe(shown);
    expect(wrap(app).style.getPropertyValue("--km-bg")).toBe(THEMES[shown].bg);
    expect(wrap(app).style.getPropertyValue("--km-p1")).toBe(THEMES[shown].palette[1]);
  });

  it("follows a theme chosen later", async () => {
    systemPrefersDark(true);
    const { rc, app } = await connected({ theme: "dark" });
    rc.intent({ op: "settings.write", document: "theme", value: "light" });
    expect(wrap(app).dataset.theme).toBe("light");
  });

  it("uses the preferred text size, also when it changes", async () => {
    const { rc, app } = await connected({ "prefs.v1": { fontSize: 16 } });
    expect(wrap(app).style.getPropertyValue("--text-size")).toBe("16px");
    rc.intent({ op: "settings.write", document: "preferences", value: { ...app.settings.preferences, fontSize: 18.5 } });
    expect(wrap(app).style.getPropertyValue("--text-size")).toBe("18.5px");
  });
});
