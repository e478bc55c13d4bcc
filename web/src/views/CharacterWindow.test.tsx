import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "./App";
import { SessionStore } from "./sessionStore";
import { SettingsStore } from "./settingsStore";
import { FakeCore, plainLine } from "./testing/fakeCore";
import { WindowSession } from "./windowSession";
import type { DerivedView } from "./model";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

function mount(desktop = false) {
  const core = new FakeCore();
  const store = new SessionStore(core.bus);
  const win = new WindowSession(core, store, "s1", "direct");
  win.create();
  act(() => {
    render(
      <App
        productName="Kestrel Moor New Client"
        version="0.2.62"
        desktop={desktop}
        win={win}
        store={store}
        settings={new SettingsStore(core, core.bus)}
      />,
      root,
    );
  });
  core.intents.length = 0;
  const $ = <E extends Element = HTMLElement>(testId: string) => root.querySelector<E>(`[data-testid=${testId}]`)!;
  const emit = (event: Parameters<FakeCore["emit"]>[0]) => act(() => core.emit(event));
  const setState = (fields: Parameters<FakeCore["setState"]>[1], derived?: DerivedView) =>
    act(() => core.setState("s1", fields, derived));
  return { core, win, $, emit, setState };
}

function press(target: Element, key: string) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
}

function typeAndPress(box: HTMLTextAreaElement, text: string, init: KeyboardEventInit = {}) {
  act(() => {
    box.value = text;
    box.dispatchEvent(new Event("input", { bubbles: true }));
  });
  const ev = new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true, ...init });
  act(() => {
    box.dispatchEvent(ev);
  });
  return ev;
}

describe("first character window", () => {
  it.each([
    [false, ["direct:Live Game", "development:Dev/Test"]],
    [true, ["telnet:Local Telnet compatibility", "direct:Live Game", "development:Dev/Test"]],
  ])("offers the games of its mode (desktop %s)", (desktop, options) => {
    const { $ } = mount(desktop);
    const select = $<HTMLSelectElement>("target-select");
    expect([...select.options].map((o) => `${o.value}:${o.textContent}`)).toEqual(options);
    expect(select.value).toBe("direct");
  });

  it("shows the session state and enables the controls that apply", () => {
    const { $, setState } = mount();
    const state = () => $("session-state").textContent;
    const enabled = () => ({
      connect: !$<HTMLButtonElement>("connect").disabled,
      disconnect: !$<HTMLButtonElement>("disconnect").disabled,
      target: !$<HTMLSelectElement>("target-select").disabled,
    });
    expect(state()).toBe("idle");
    expect(enabled()).toEqual({ connect: true, disconnect: false, target: true });
    expect($("status-line").textContent).toBe("Not connected. Press Enter to connect.");

    setState({ state: "connected" });
    expect(state()).toBe("connected");
    expect(enabled()).toEqual({ connect: false, disconnect: true, target: false });
    expect($("status-line")).toBeNull();

    setState({ state: "closed", closeReason: "disconnected" });
    expect(state()).toBe("closed");
    expect(enabled()).toEqual({ connect: true, disconnect: false, target: true });
    expect($("status-line").textContent).toBe(
      "Not connected: disconnected. Press Enter in the command line to reconnect.",
    );
  });

  it("renders one element per line with its runs' styles, then the partial line", () => {
    const { $, emit } = mount();
    emit({
      type: "lines",
      session: "s1",
      first: 0,
      dropped: 0,
      lines: [
        plainLine("Welcome"),
        {
          text: "*** Disconnected ***",
          tag: "echo",
          runs: [{ text: "*** Disconnected ***", style: { fg: 9, bold: true } }],
        },
        { text: "gold moss", runs: [{ text: "gold ", style: { fg: "#d4af37" } }, { text: "moss" }] },
      ],
    });
    emit({ type: "partial", session: "s1", line: plainLine("By what name do you wish to be known? ") });

    const lines = [...$("output").querySelectorAll<HTMLElement>("[data-testid=line]")];
    expect(lines.map((l) => l.textContent)).toEqual(["Welcome", "*** Disconnected ***", "gold moss"]);
    const red = lines[1]!.querySelector("span")!;
    // Bold on a bright palette colour has no visible effect: no heavier type.
    expect(red.style.fontWeight).toBe("");
    expect(red.style.color).toBe("var(--km-p9)");
    expect(lines[1]!.dataset.tag).toBe("echo");
    expect(lines[2]!.querySelector("span")!.textContent).toBe("gold ");
    expect($("partial-line").textContent).toBe("By what name do you wish to be known? ");
    expect($("output").lastElementChild).toBe($("partial-line"));
  });

  it("sends the command box's text through entry.submit for its own session and history", () => {
    const { core, $, setState } = mount();
    setState({ state: "connected" });
    const box = $<HTMLTextAreaElement>("command-input");

    const shifted = typeAndPress(box, "look", { shiftKey: true });
    expect(shifted.defaultPrevented).toBe(false);
    expect(core.intents).toEqual([]);

    const plain = typeAndPress(box, "look");
    expect(plain.defaultPrevented).toBe(true);
    expect(core.intents).toEqual([
      { op: "entry.submit", history: "s1", sessions: ["s1"], text: "look", keepInput: false },
    ]);
    expect(box.value).toBe("");
    // The preferences are off until the player turns them on.
    expect($("recent-commands")).toBeNull();
  });

  it("connects again when the core answers Enter with a reconnect", () => {
    const { core, $, setState } = mount();
    setState({ state: "closed", closeReason: "disconnected" });
    core.answers["entry.submit"] = () => ({ action: "reconnect", keep: false });
    typeAndPress($<HTMLTextAreaElement>("command-input"), "");
    expect(core.ops()).toEqual(["entry.submit", "session.connect s1"]);
  });

  it("masks the command box at a password prompt", () => {
    const { $, setState } = mount();
    setState({ state: "connected", passwordPrompt: true });
    const masked = $<HTMLInputElement>("command-input");
    expect(masked.type).toBe("password");
    expect(masked.classList.contains("masked")).toBe(true);
    expect(masked.placeholder).toBe("Password");
    setState({ passwordPrompt: false });
    const box = $<HTMLTextAreaElement>("command-input");
    expect(box.tagName).toBe("TEXTAREA");
    expect(box.classList.contains("masked")).toBe(false);
    expect(box.placeholder).toBe("Command for Character 1");
  });

  it("gives the keyboard to the command box at the frame after connecting", async () => {
    const { $, setState } = mount();
    setState({ state: "connected" });
    await new Promise((frame) => requestAnimationFrame(frame));
    expect(document.activeElement).toBe($("command-input"));
  });

  it.each([
    ["plain text", "span", true],
    ["a help link", "a.link", false],
  ] as const)("a click on %s in the game text moves the keyboard to the box: %s", (_name, selector, moves) => {
    const { $, emit } = mount();
    emit({
      type: "lines",
      session: "s1",
      first: 0,
      dropped: 0,
      lines: [
        {
          text: "See help combat",
          runs: [{ text: "See ", style: { fg: 2 } }, { text: "help combat", link: { kind: "help", value: "combat" } }],
        },
      ],
    });
    const target = $("output").querySelector<HTMLElement>(selector)!;
    act(() => target.click());
    expect(document.activeElement === $("command-input")).toBe(moves);
  });

  it.each([
    ["the page", () => document.body, "n", true],
    ["the game text", (get: (id: string) => HTMLElement) => get("output"), "n", true],
    ["the connect button", (get: (id: string) => HTMLElement) => get("connect"), "n", true],
    ["the connect button", (get: (id: string) => HTMLElement) => get("connect"), " ", false],
    ["the game choice", (get: (id: string) => HTMLElement) => get("target-select"), "d", false],
    ["the page", () => document.body, "Tab", false],
  ] as const)("a key typed on %s (%j) moves the keyboard to the box: %s", (_name, from, key, moves) => {
    const { $ } = mount();
    const start = from($);
    act(() => start.focus());
    press(document.activeElement ?? document.body, key);
    expect(document.activeElement === $("command-input")).toBe(moves);
  });

  it("recreates the session for another game and shows a failed intent's message", () => {
    const { core, $ } = mount();
    const select = $<HTMLSelectElement>("target-select");
    act(() => {
      select.value = "development";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(core.ops()).toEqual(["session.remove s1", "session.create s1", "session.snapshot s1", "settings.write"]);
    expect(select.value).toBe("development");

    core.failOp = { op: "session.connect", message: "The session is gone." };
    act(() => $("connect").click());
    expect($("banner").textContent).toBe("The session is gone.");
  });

  it("shows the reported name, vitals and room once the game sends them", () => {
    const { $, setState } = mount();
    setState({ state: "connected" });
    expect($("live-state")).toBeNull();
    setState(
      {
        status: { name: "Brannoc", class: "Warrior", level: 3 },
        vitals: { hp: 15, maxhp: 20, mana: 0, maxmana: 100, mv: 80, maxmv: 80 },
        room: { num: 3001, name: "Moorhaven Square" },
      },
      {
        inCombat: false,
        vitals: {
          hp: { value: 15, max: 20, percent: 75 },
          mana: { value: 0, max: 100, percent: 0 },
          mv: { value: 80, max: 80, percent: 100 },
        },
        target: null,
        affects: [],
      },
    );
    expect($("live-name").textContent).toBe("Brannoc");
    expect($("vital-hp").textContent).toBe("15/20");
    expect($("vital-hp").querySelector<HTMLElement>(".vital-fill")!.style.width).toBe("75%");
    expect($("vital-mana").querySelector<HTMLElement>(".vital-fill")!.style.width).toBe("0%");
    expect($("live-room").textContent).toBe("Moorhaven Square");
  });
});
