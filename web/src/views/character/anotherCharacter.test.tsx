// "Another character" on a disconnect card, through the real core: the replacement's own
// text is what the window shows and speaks, never the old character's.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore } from "../testing/realCore";

const NAME_QUESTION = "By what name do you wish to be known? ";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  vi.useRealTimers();
});

/** A window whose character played for a while (more lines than the replacement will have), then lost the connection. */
async function playedAndLost(prefs: Record<string, unknown> = {}): Promise<{ rc: RealCore; app: RealApp }> {
  const rc = await createRealCore({ stored: { "prefs.v1": JSON.stringify(prefs) } });
  const app = mountRealApp(root, rc);
  rc.intent({ op: "main.add" });
  const engine = rc.latestEngine();
  engine.open().text("Welcome to Kestrel Moor.\n").prompt(NAME_QUESTION);
  engine.event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
  for (let i = 1; i <= 6; i++) engine.text(`Brannoc's old adventure ${i}.\n`);
  engine.close(1006, "", false);
  expect(app.$("disconnect-card", app.charWindow("s1"))).not.toBeNull();
  return { rc, app };
}

/** "Another character" on the card, then "New character" in the chooser; the replacement's engine greets it. */
function anotherCharacter(rc: RealCore, app: RealApp) {
  act(() => app.$<HTMLButtonElement>("disconnect-another", app.charWindow("s1"))!.click());
  act(() => app.$<HTMLButtonElement>("chooser-new")!.click());
  expect(rc.sockets()).toHaveLength(2);
  const engine = rc.latestEngine();
  engine.open().text("A cold wind crosses the moor.\n").prompt(NAME_QUESTION);
  return engine;
}

describe('"Another character" on the disconnect card', () => {
  it("shows the new session's greeting and name question in the same window, and none of the old text", async () => {
    const { rc, app } = await playedAndLost();
    expect(app.paneLines("s1")).toContain("Brannoc's old adventure 6.");

    const engine = anotherCharacter(rc, app);
    expect(app.$$("char-window")).toHaveLength(1);
    expect(app.paneLines("s1")).toEqual(["A cold wind crosses the moor.", NAME_QUESTION]);

    // What is typed now shows as the new session's echo.
    const box = app.$<HTMLTextAreaElement>("command-input", app.charWindow("s1"))!;
    act(() => {
      box.value = "Cadoc";
      box.dispatchEvent(new Event("input", { bubbles: true }));
    });
    act(() => {
      box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    });
    expect(engine.inputs()).toEqual(["Cadoc"]);
    expect(app.paneLines("s1").at(-1)).toBe("Cadoc");
  });

  it("starts afresh also when more new text than the old session had arrives before the window draws again", async () => {
    const rc = await createRealCore();
    const app = mountRealApp(root, rc);
    rc.intent({ op: "main.add" });
    rc.latestEngine().open().text("Old greeting.\n");
    rc.latestEngine().close(1006, "", false);
    act(() => app.$<HTMLButtonElement>("disconnect-another", app.charWindow("s1"))!.click());
    act(() => {
      app.$<HTMLButtonElement>("chooser-new")!.click();
      rc.latestEngine().open().text("A cold wind crosses the moor.\n").prompt(NAME_QUESTION).text("One.\nTwo.\nThree.\n");
    });
    expect(app.paneLines("s1")).toEqual(["A cold wind crosses the moor.", NAME_QUESTION, "One.", "Two.", "Three."]);
  });

  it("speaks the new session's lines to a screen reader", async () => {
    // The announcer gathers what it says on timers.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { rc, app } = await playedAndLost({ screenReader: true });
    act(() => void vi.advanceTimersByTime(500));
    const before = app.announcements("s1");

    anotherCharacter(rc, app);
    act(() => void vi.advanceTimersByTime(500));
    const spoken = app.announcements("s1").slice(before.length).join("\n");
    expect(spoken).toContain("A cold wind crosses the moor.");
    expect(spoken).toContain(NAME_QUESTION.trim());
  });

  it("frees what the views kept of a closed window's session", async () => {
    const { rc, app } = await playedAndLost();
    expect(app.store.get("s1").lines.length).toBeGreaterThan(0);
    act(() => app.$<HTMLButtonElement>("disconnect-close", app.charWindow("s1"))!.click());
    expect(rc.eventsOf("sessionRemoved", "s1")).toHaveLength(1);
    expect(app.store.get("s1")).toEqual({ snap: null, derived: null, lines: [], partial: null, generation: 0 });
  });
});
