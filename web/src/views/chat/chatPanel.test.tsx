// The chat panel in the main window on the real core: repeats heard by two characters show
// once, unread counts, speaking on a tab, hiding and showing the panel, and its height.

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

/** The main window with two characters logged in on the live game. */
async function twoCharacters(prefs: Record<string, unknown> = {}): Promise<{ rc: RealCore; app: RealApp; engines: ScriptedEngine[] }> {
  const rc = await createRealCore({ stored: stored({ "prefs.v1": prefs }) });
  const app = mountRealApp(root, rc);
  const engines: ScriptedEngine[] = [];
  for (const name of ["Brannoc", "Ysolde"]) {
    rc.intent({ op: "main.add" });
    engines.push(rc.latestEngine().open().event("Char.Status", { name, class: "Warrior", level: 10 }));
  }
  return { rc, app, engines };
}

const channel = (engine: ScriptedEngine, channel: string, text: string, talker = "Oswin") =>
  engine.event("Comm.Channel", { channel, line: `${talker} ${channel}s '${text}'`, text, talker, self: talker === "Brannoc" });

const shownLines = (app: RealApp) => app.$$("chat-line").map((l) => l.textContent ?? "");

describe("chat panel", () => {
  it("shows a message two characters heard once, with its time, channel and web links", async () => {
    const { rc, app, engines } = await twoCharacters();
    expect(app.$("chat-lines")!.textContent).toBe("Nothing here yet. Chat from every character shows up in this panel.");
    channel(engines[0]!, "gossip", "see https://kestrelmoor.example/news");
    rc.advance(200);
    channel(engines[1]!, "gossip", "see https://kestrelmoor.example/news");
    const lines = shownLines(app);
    expect(lines).toHaveLength(1);
    expect(lines[0]).toMatch(/^\[\d\d:\d\d\] \[gossip\] Oswin gossips 'see https:\/\/kestrelmoor\.example\/news'$/);
    const link = app.$("chat-line")!.querySelector("a")!;
    expect(link.getAttribute("href")).toBe("https://kestrelmoor.example/news");
    expect(app.$("chat-line")!.classList.contains("channel-gossip")).toBe(true);
    // The same words a little later are a new message.
    rc.advance(1500);
    channel(engines[1]!, "gossip", "see https://kestrelmoor.example/news");
    expect(shownLines(app)).toHaveLength(2);
  });

  it("counts a tell as unread on Tells while Group is shown, not on All", async () => {
    const { app, engines } = await twoCharacters();
    act(() => app.$<HTMLButtonElement>("chat-tab-group")!.click());
    channel(engines[1]!, "tell", "psst");
    channel(engines[0]!, "gsay", "ready", "Brannoc");
    expect(app.$("chat-unread-tells")!.textContent).toBe("1");
    expect(app.$("chat-unread-all")).toBeNull();
    expect(app.$("chat-unread-group")).toBeNull();
    expect(shownLines(app)).toHaveLength(1);
    expect(app.$("chat-line")!.classList.contains("own")).toBe(true);
    act(() => app.$<HTMLButtonElement>("chat-tab-tells")!.click());
    expect(app.$("chat-unread-tells")).toBeNull();
    expect(shownLines(app)[0]).toContain("[tell] Oswin tells 'psst'");
  });

  it("sends hello typed on Room as say hello through the chosen character", async () => {
    const { app, engines } = await twoCharacters({ chatInput: true });
    act(() => app.$<HTMLButtonElement>("chat-tab-room")!.click());
    const input = app.$<HTMLInputElement>("chat-input")!;
    expect(input.placeholder).toBe("say …");
    // The master speaks unless another character is chosen.
    const speaker = app.$<HTMLSelectElement>("chat-speaker")!;
    expect([...speaker.options].map((o) => o.textContent)).toEqual(["Brannoc", "Ysolde"]);
    act(() => {
      speaker.value = speaker.options[1]!.value;
      speaker.dispatchEvent(new Event("change", { bubbles: true }));
    });
    const type = (text: string) => {
      act(() => {
        input.value = text;
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      act(() => {
        input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      });
    };
    type("hello");
    type("tell Oswin hi");
    type("   ");
    expect(engines[1]!.inputs()).toEqual(["say hello", "tell Oswin hi"]);
    expect(engines[0]!.inputs()).toEqual([]);
    expect(input.value).toBe("   ");
  });

  it("hides into the Tools menu and keeps the height the splitter gives it", async () => {
    const { rc, app } = await twoCharacters();
    expect(app.button("Pop out")).toBeNull();
    act(() => app.$<HTMLButtonElement>("hide-chat")!.click());
    expect(app.$("chat-panel")).toBeNull();
    expect(JSON.parse(rc.storage.get("layout.v1")!).chatOpen).toBe(false);
    act(() => app.$<HTMLButtonElement>("tools-button")!.click());
    act(() => app.button("Show chat")!.click());
    expect(app.$("chat-panel")).not.toBeNull();
    const splitter = app.$("chat-splitter")!;
    expect(splitter.getAttribute("aria-valuenow")).toBe("168");
    for (let i = 0; i < 40; i++) act(() => void splitter.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true })));
    expect(JSON.parse(rc.storage.get("layout.v1")!).chatHeight).toBe(640);
    expect(app.$("chat-dock")!.style.height).toBe("640px");
  });
});
