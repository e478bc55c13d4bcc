import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CharacterWindowInfo, DerivedView, WindowsDocument } from "../../core/events";
import type { Intent } from "../../core/intents";
import { App, MainWindowStore } from "../main-window";
import { SessionStore } from "../session";
import { SettingsStore } from "../settings";
import { FakeCore, plainLine, readAtOnce } from "../testing";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

function info(id: string, place: number, fields: Partial<CharacterWindowInfo> = {}): CharacterWindowInfo {
  return {
    id,
    place,
    target: "direct",
    game: "ws://live.test/api/v1/session",
    gameLabel: "Live Game",
    displayName: `Character ${place}`,
    loginName: null,
    master: place === 1,
    focused: place === 1,
    state: "idle",
    ...fields,
  };
}

function windowsDoc(windows: CharacterWindowInfo[]): WindowsDocument {
  const master = windows.find((w) => w.master)?.id ?? null;
  return {
    type: "windows",
    windows,
    order: [...windows.filter((w) => w.master), ...windows.filter((w) => !w.master)].map((w) => w.id),
    master,
    focus: windows.find((w) => w.focused)?.id ?? null,
    linked: null,
    canAdd: windows.length < 4,
  };
}

const SETTINGS: Record<string, unknown> = {
  target: "direct",
  layout: { gridCol: 50, gridRow: 50 },
  savedNames: [],
  preferences: { keepInput: false, historyButton: false },
};

function mount(desktop = false, windows: CharacterWindowInfo[] = [info("s1", 1)], settingsValues: Record<string, unknown> = {}) {
  const core = new FakeCore();
  core.answers["settings.read"] = (doc) => ({ ...SETTINGS, ...settingsValues })[(doc as { document: string }).document] ?? null;
  core.answers["main.state"] = () => windowsDoc(windows);
  for (const w of windows) core.intent({ op: "session.create", session: w.id, target: w.target });
  const store = new SessionStore(core.bus, core, readAtOnce);
  const main = new MainWindowStore(core.bus);
  main.load(core);
  act(() => {
    render(
      <App
        productName="Kestrel Moor New Client"
        version="0.2.62"
        desktop={desktop}
        core={core}
        store={store}
        settings={new SettingsStore(core, core.bus)}
        main={main}
      />,
      root,
    );
  });
  core.intents.length = 0;
  const $ = <E extends Element = HTMLElement>(testId: string) => root.querySelector<E>(`[data-testid=${testId}]`)!;
  const $$ = <E extends Element = HTMLElement>(testId: string) => [...root.querySelectorAll<E>(`[data-testid=${testId}]`)];
  const emit = (event: Parameters<FakeCore["emit"]>[0]) => act(() => core.emit(event));
  const setState = (fields: Parameters<FakeCore["setState"]>[1], derived?: DerivedView, session = "s1") =>
    act(() => core.setState(session, fields, derived));
  const sent = (op: string) => core.intents.filter((i: Intent) => i.op === op);
  return { core, $, $$, emit, setState, sent };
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

describe("character window", () => {
  it.each([
    [false, ["direct:Live Game", "development:Dev/Test"]],
    [true, ["direct:Live Game", "development:Dev/Test", "telnet:Local Telnet compatibility"]],
  ])("the top bar offers the games of its mode (desktop %s)", (desktop, options) => {
    const { $ } = mount(desktop);
    const select = $<HTMLSelectElement>("game-select");
    expect([...select.options].map((o) => `${o.value}:${o.textContent}`)).toEqual(options);
    expect(select.value).toBe("direct");
  });

  it("shows the session state and the connection tool that applies", () => {
    const { $, setState } = mount();
    const state = () => $("session-state").textContent;
    const tools = () => ({ connect: !!$("connect"), disconnect: !!$("disconnect") });
    expect(state()).toBe("idle");
    expect(tools()).toEqual({ connect: true, disconnect: false });
    expect($("status-line").textContent).toBe("Not connected. Press Enter to connect.");

    setState({ state: "connected" });
    expect(state()).toBe("connected");
    expect(tools()).toEqual({ connect: false, disconnect: true });
    expect($("status-line")).toBeNull();

    setState({ state: "closed", closeReason: "disconnected" });
    expect(state()).toBe("closed");
    expect(tools()).toEqual({ connect: true, disconnect: false });
    expect($("status-line").textContent).toBe("Not connected: disconnected. Press Enter in the command line to reconnect.");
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
    // A session change makes the main window ask the core again which windows may build.
    core.intents.length = 0;
    const box = $<HTMLTextAreaElement>("command-input");

    const shifted = typeAndPress(box, "look", { shiftKey: true });
    expect(shifted.defaultPrevented).toBe(false);
    expect(core.intents).toEqual([]);

    const plain = typeAndPress(box, "look");
    expect(plain.defaultPrevented).toBe(true);
    expect(core.intents).toEqual([{ op: "entry.submit", history: "s1", sessions: ["s1"], text: "look", keepInput: false }]);
    expect(box.value).toBe("");
    // The preferences are off until the player turns them on.
    expect($("recent-commands")).toBeNull();
  });

  it("connects again when the core answers Enter with a reconnect", () => {
    const { core, $, setState } = mount();
    setState({ state: "closed", closeReason: "disconnected" });
    core.intents.length = 0;
    core.answers["entry.submit"] = () => ({ action: "reconnect", keep: false });
    typeAndPress($<HTMLTextAreaElement>("command-input"), "");
    expect(core.intents.slice(1)).toEqual([{ op: "main.reconnect", window: "s1" }]);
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
          runs: [
            { text: "See ", style: { fg: 2 } },
            { text: "help combat", link: { kind: "help", value: "combat" } },
          ],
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
    ["the game choice", (get: (id: string) => HTMLElement) => get("game-select"), "d", false],
    ["the page", () => document.body, "Tab", false],
  ] as const)("a key typed on %s (%j) moves the keyboard to the box: %s", (_name, from, key, moves) => {
    const { $ } = mount();
    const start = from($);
    act(() => start.focus());
    press(document.activeElement ?? document.body, key);
    expect(document.activeElement === $("command-input")).toBe(moves);
  });

  it("stores the game chosen in the top bar and shows a failed intent's message", () => {
    const { core, $ } = mount();
    const select = $<HTMLSelectElement>("game-select");
    act(() => {
      select.value = "development";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(core.intents).toEqual([{ op: "settings.write", document: "target", detail: "", value: "development" }]);

    core.failOp = { op: "main.reconnect", message: "The session is gone." };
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

describe("main window", () => {
  const two = () => [info("s1", 1), info("s2", 2)];

  it("shows the empty stage without windows and opens the chooser from it", () => {
    const { $ } = mount(false, []);
    expect($("stage-empty").textContent).toContain("No characters connected");
    expect($("window-count").textContent).toBe("0/4");
    act(() => $("add-character").click());
    expect($("chooser")).not.toBeNull();
  });

  it("heads each window with its name, game, role and tools", () => {
    const { $$ } = mount(false, [info("s1", 1), info("s2", 2, { target: "development", gameLabel: "Dev/Test" })]);
    expect($$("char-name").map((e) => e.textContent)).toEqual(["Character 1", "Character 2"]);
    expect($$("game-label").map((e) => e.textContent)).toEqual(["Live Game", "Dev/Test"]);
    expect($$("game-label")[0]!.title).toBe("This character's connected game");
    expect($$("role-tag").map((e) => e.textContent)).toEqual(["Master", "Follower"]);
    // Only followers can be made master.
    expect($$("make-master").map((e) => e.closest("[data-window]")!.getAttribute("data-window"))).toEqual(["s2"]);
    expect($$("close-window")[0]!.title).toBe("Close this window");
    expect($$("command-input").map((e) => e.getAttribute("placeholder"))).toEqual(["Command for Character 1", "Command for Character 2"]);
  });

  it("sends the window tools and a press in a window to the core", () => {
    const { $$, sent, setState } = mount(false, two());
    act(() => $$("make-master")[0]!.click());
    expect(sent("main.makeMaster")).toEqual([{ op: "main.makeMaster", window: "s2" }]);
    act(() => $$("close-window")[0]!.click());
    expect(sent("main.close")).toEqual([{ op: "main.close", window: "s1" }]);
    act(() => void $$("output")[1]!.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(sent("main.focus")).toContainEqual({ op: "main.focus", window: "s2" });
    setState({ state: "connected" });
    act(() => $$("disconnect")[0]!.click());
    expect(sent("session.disconnect")).toEqual([{ op: "session.disconnect", session: "s1" }]);
  });

  it("follows the windows document: master first, count and the add limit", () => {
    const { $, $$, emit } = mount(false, two());
    const four = [info("s1", 1, { master: false, focused: false }), info("s2", 2), info("s3", 3), info("s4", 4)];
    four[1]!.master = true;
    four[2]!.master = false;
    four[2]!.focused = false;
    four[3]!.master = false;
    four[3]!.focused = false;
    emit(windowsDoc(four) as never);
    expect($("window-count").textContent).toBe("4/4");
    expect($<HTMLButtonElement>("connect-character").disabled).toBe(true);
    const cells = [...$("window-grid").querySelectorAll<HTMLElement>(".grid-cell")];
    expect(cells.map((c) => `${c.dataset.window}:${c.dataset.place}`)).toEqual(["s1:2", "s2:1", "s3:3", "s4:4"]);
    expect($$("role-tag").map((e) => e.textContent)).toEqual(["Follower", "Master", "Follower", "Follower"]);
  });

  it("focuses the window at a place with Ctrl and a digit", () => {
    const { sent } = mount(false, two());
    act(() => {
      document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "2", ctrlKey: true, bubbles: true, cancelable: true }));
    });
    expect(sent("main.focusPlace")).toEqual([{ op: "main.focusPlace", place: 2 }]);
  });

  it("runs the disconnect card's actions", () => {
    const { $, $$, sent, setState } = mount(false, two());
    setState({ state: "closed", closeReason: "" });
    expect($("disconnect-title").textContent).toBe("Connection lost · Character 1");
    press($("disconnect-card"), "r");
    expect(sent("main.reconnect")).toEqual([{ op: "main.reconnect", window: "s1" }]);
    press($("disconnect-card"), "a");
    expect($("chooser").textContent).toContain("Another character");
    act(() => $("chooser-new").click());
    expect(sent("main.add")).toEqual([{ op: "main.add", offerSave: false, replace: "s1" }]);
    press($("disconnect-card"), "c");
    expect(sent("main.close")).toEqual([{ op: "main.close", window: "s1" }]);
    press($("disconnect-card"), "o");
    expect($$("disconnect-card")).toEqual([]);
  });

  it("hides room lines in followers unless they show everything", () => {
    const room = {
      type: "lines",
      session: "s2",
      first: 0,
      dropped: 0,
      lines: [plainLine("Moorhaven Square", "room"), plainLine("A dog barks.")],
    };
    const hidden = mount(false, two());
    hidden.emit(room as never);
    expect(hidden.$$("output")[1]!.textContent).not.toContain("Moorhaven Square");
    render(null, root);
    const shown = mount(false, two(), { preferences: { followersShowAll: true } });
    shown.emit(room as never);
    expect(shown.$$("output")[1]!.textContent).toContain("Moorhaven Square");
  });

  it("opens the chooser from the top bar and adds a new character from it", () => {
    const { $, sent } = mount(false, two(), { savedNames: ["Brannoc"] });
    act(() => $("connect-character").click());
    expect($("chooser-name").textContent).toContain("Brannoc");
    act(() => $("chooser-new").click());
    expect(sent("main.add")).toEqual([{ op: "main.add", offerSave: false }]);
    expect($("chooser")).toBeNull();
  });

  it("shows banners, the save offer and a banner for tools that are not there yet", () => {
    const { $, $$, emit, sent } = mount(false, two());
    emit({ type: "banner", text: "Autopilot is off for every window." } as never);
    expect($("banner").textContent).toBe("Autopilot is off for every window.");
    const map = [...root.querySelectorAll<HTMLButtonElement>(".bar-tools button")].find((b) => b.textContent === "Map")!;
    act(() => map.click());
    expect($$("banner").map((b) => b.textContent)).toContain("Map is not available yet.");
    emit({ type: "saveOffer", window: "s1", name: "Brannoc", target: "direct", passwordKnown: false } as never);
    expect($("save-dialog").textContent).toContain("Remember Brannoc?");
    act(() => $("save-name").click());
    expect(sent("main.saveName")).toEqual([{ op: "main.saveName", window: "s1", name: "Brannoc" }]);
    expect($("save-dialog")).toBeNull();
  });

  it("shows only the focused window in screen-reader mode", () => {
    const windows = [info("s1", 1, { focused: false }), info("s2", 2, { focused: true, displayName: "Ysolde" })];
    const { $, $$, sent } = mount(false, windows, { preferences: { screenReader: true } });
    expect($$("char-window").map((e) => e.dataset.window)).toEqual(["s2"]);
    expect($("playing-as").textContent).toBe("Playing as Ysolde");
    expect($$("play-as").map((b) => b.textContent)).toEqual(["Play as Character 1", "Play as Ysolde"]);
    act(() => $$("play-as")[0]!.click());
    expect(sent("main.focus")).toEqual([{ op: "main.focus", window: "s1" }]);
    expect($("announcements").getAttribute("aria-label")).toBe("Game announcements");
    act(() => $("read-status").click());
    expect($("read-status").textContent).toBe("Read status");
  });
});
