// What screen-reader play announces, from the engine's messages through the real core:
// tells, and nothing of the login prompt while the Settings window covers the game.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore } from "../testing/realCore";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
  // The announcer gathers what it says on timers.
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  vi.useRealTimers();
});

const later = () => act(() => void vi.advanceTimersByTime(1000));

/** Screen-reader play on the real core, one window connected. */
async function screenReaderPlay(): Promise<{ rc: RealCore; app: RealApp }> {
  const rc = await createRealCore({ stored: { "prefs.v1": JSON.stringify({ screenReader: true }) } });
  const app = mountRealApp(root, rc);
  rc.intent({ op: "main.add" });
  rc.latestEngine().open();
  later();
  return { rc, app };
}

const TELL = {
  channel: "tell",
  line: "Ysolde tells you, 'Meet me at the well.'",
  text: "Meet me at the well.",
  talker: "Ysolde",
  self: false,
};

describe("screen-reader announcements", () => {
  it.each<[string, object, string[]]>([
    ["a tell, as the game's line", TELL, [TELL.line]],
    ["a tell without a line, as talker and text", { ...TELL, line: "" }, ["Ysolde: Meet me at the well."]],
    ["a message on another channel: nothing", { ...TELL, channel: "gossip" }, []],
  ])("%s", async (_name, message, said) => {
    const { rc, app } = await screenReaderPlay();
    const before = app.announcements("s1").length;
    rc.latestEngine().event("Comm.Channel", message);
    later();
    expect(app.announcements("s1").slice(before)).toEqual(said);
  });

  it("speaks a tell once when the game also shows its line", async () => {
    const { rc, app } = await screenReaderPlay();
    const before = app.announcements("s1").length;
    rc.latestEngine().event("Comm.Channel", TELL).text(`${TELL.line}\n`);
    later();
    expect(app.announcements("s1").slice(before)).toEqual([TELL.line]);
  });

  it("holds the login prompt back while the Settings window is open", async () => {
    const { rc, app } = await screenReaderPlay();
    act(() => app.button("Settings")!.click());
    rc.latestEngine().text("By what name do you wish to be known? ");
    later();
    expect(app.announcements("s1").join("\n")).not.toContain("By what name");

    act(() => app.button("Done")!.click());
    later();
    expect(app.announcements("s1").at(-1)).toBe("By what name do you wish to be known?");
  });
});
