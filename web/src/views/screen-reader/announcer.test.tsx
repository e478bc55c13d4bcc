import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LineRecord, Snapshot } from "../../core/events";
import { TITLE_ART } from "../output";
import type { ShownLine } from "../session";
import { plainLine, snapshot } from "../testing";
import { AnnouncementRegion } from "./AnnouncementRegion";
import { Announcer, lineAnnouncement, readStatus, useAnnouncer, type AnnouncerInput } from "./announcer";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("what a line is spoken as", () => {
  it.each<[string, LineRecord, string | null]>([
    ["a plain line, trimmed", plainLine("  A goblin snarls.  "), "A goblin snarls."],
    ["an echo", plainLine("look", "echo"), null],
    ["a typed echo", { ...plainLine("look"), typed: true }, null],
    ["a game prompt", { ...plainLine("<20hp 100mv> "), gamePrompt: true }, null],
    ["a bare >", plainLine(" > "), null],
    ["a row of >", plainLine(">>"), null],
    ["> before text", plainLine("> north"), "> north"],
    ["a blank line", plainLine("   "), null],
    ["a swing", plainLine("You hit the goblin. [4]", "swing"), "You hit the goblin. [4]"],
    ["a room line", plainLine("Moorhaven Square", "room"), "Moorhaven Square"],
    ["the first art line", plainLine(TITLE_ART[0]!), "Kestrel Moor"],
    ["the first art line with trailing spaces", plainLine(`${TITLE_ART[0]!}   `), "Kestrel Moor"],
    ["another art line", plainLine(TITLE_ART[3]!), null],
    ["an art line under a tag", plainLine(TITLE_ART[3]!, "room"), TITLE_ART[3]!.trim()],
  ])("%s", (_name, line, spoken) => {
    expect(lineAnnouncement(line)).toBe(spoken);
  });

  it("leaves out swings when combat is quiet", () => {
    expect(lineAnnouncement(plainLine("You hit the goblin. [4]", "swing"), { quietCombat: true })).toBeNull();
    expect(lineAnnouncement(plainLine("The goblin dies.", "death"), { quietCombat: true })).toBe("The goblin dies.");
  });
});

function announcer() {
  const changes: string[][] = [];
  const a = new Announcer((entries) => changes.push(entries.map((e) => e.text)));
  return { a, changes, texts: () => a.entries.map((e) => e.text) };
}

describe("announcer", () => {
  it("collects the texts of 60 ms into one entry", () => {
    const { a, texts } = announcer();
    a.lines([plainLine("one"), plainLine("look", "echo")]);
    vi.advanceTimersByTime(30);
    a.lines([plainLine("two")]);
    a.say("Status again. Brannoc.");
    vi.advanceTimersByTime(29);
    expect(texts()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual(["one\ntwo\nStatus again. Brannoc."]);
    a.lines([plainLine("three")]);
    vi.advanceTimersByTime(60);
    expect(texts()).toEqual(["one\ntwo\nStatus again. Brannoc.", "three"]);
  });

  it("adds nothing for lines that are not spoken", () => {
    const { a, changes } = announcer();
    a.lines([plainLine("look", "echo"), plainLine(">")]);
    vi.advanceTimersByTime(1000);
    expect(changes).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps the newest 12 entries", () => {
    const { a, texts } = announcer();
    for (let i = 1; i <= 14; i++) {
      a.lines([plainLine(`line ${i}`)]);
      vi.advanceTimersByTime(60);
    }
    expect(texts()).toHaveLength(12);
    expect(texts()[0]).toBe("line 3");
    expect(texts()[11]).toBe("line 14");
  });

  it("speaks a login prompt 120 ms after it last changed, once", () => {
    const { a, texts } = announcer();
    a.partial(plainLine("By what"), true);
    vi.advanceTimersByTime(100);
    a.partial(plainLine("By what name do you wish to be known? "), true);
    vi.advanceTimersByTime(119);
    expect(texts()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual(["By what name do you wish to be known?"]);

    // The same prompt seen again is not spoken again; when it is finished it is not spoken either.
    a.partial(plainLine("By what name do you wish to be known? "), true);
    vi.advanceTimersByTime(500);
    a.lines([plainLine("By what name do you wish to be known?")]);
    a.partial(null, true);
    vi.advanceTimersByTime(500);
    expect(texts()).toEqual(["By what name do you wish to be known?"]);

    // Only just after: the same text as a later line is spoken.
    a.lines([plainLine("Welcome."), plainLine("By what name do you wish to be known?")]);
    vi.advanceTimersByTime(60);
    expect(texts()).toEqual(["By what name do you wish to be known?", "Welcome.\nBy what name do you wish to be known?"]);
  });

  it("speaks a prompt that comes back after it went away", () => {
    const { a, texts } = announcer();
    a.partial(plainLine("Password: "), true);
    vi.advanceTimersByTime(120);
    a.partial(null, true);
    a.lines([plainLine("Wrong password.")]);
    a.partial(plainLine("Password: "), true);
    vi.advanceTimersByTime(120);
    expect(texts()).toEqual(["Password:", "Wrong password.", "Password:"]);
  });

  it.each([
    ["an empty partial line", plainLine("   "), true],
    ["a partial line while not watched", plainLine("Password: "), false],
  ])("does not speak %s", (_name, line, watch) => {
    const { a, texts } = announcer();
    a.partial(line, watch);
    vi.advanceTimersByTime(1000);
    expect(texts()).toEqual([]);
  });

  it("drops a waiting prompt when watching stops, and speaks it once watching resumes", () => {
    const { a, texts } = announcer();
    a.partial(plainLine("Password: "), true);
    vi.advanceTimersByTime(100);
    a.partial(plainLine("Password: "), false);
    vi.advanceTimersByTime(500);
    expect(texts()).toEqual([]);
    a.partial(plainLine("Password: "), true);
    vi.advanceTimersByTime(120);
    expect(texts()).toEqual(["Password:"]);
  });
});

describe("announcer hook", () => {
  let root: HTMLElement;
  let say: (text: string) => void;

  function Harness(props: AnnouncerInput) {
    const out = useAnnouncer(props);
    say = out.say;
    return <AnnouncementRegion entries={out.entries} />;
  }

  beforeEach(() => {
    root = document.createElement("div");
    document.body.appendChild(root);
  });

  afterEach(() => {
    render(null, root);
    root.remove();
  });

  const shown = (texts: string[], first = 0): ShownLine[] => texts.map((t, i) => ({ n: first + i, line: plainLine(t) }));

  function mount(input: Partial<AnnouncerInput> = {}) {
    let current: AnnouncerInput = { session: "s1", lines: [], partial: null, beforeLogin: false, ...input };
    const draw = () => act(() => render(<Harness {...current} />, root));
    draw();
    const update = (next: Partial<AnnouncerInput>) => {
      current = { ...current, ...next };
      draw();
    };
    const entries = () => [...root.querySelectorAll("[data-testid=announcements] p")].map((p) => p.textContent);
    return { update, entries };
  }

  it("is a polite region that speaks only lines arriving after it started", () => {
    const { update, entries } = mount({ lines: shown(["old news"]) });
    const region = root.querySelector("[data-testid=announcements]")!;
    expect([region.getAttribute("aria-live"), region.getAttribute("aria-label")]).toEqual(["polite", "Game announcements"]);
    update({
      lines: shown(["old news", "A goblin arrives.", "look"]).map((l, i) => (i === 2 ? { ...l, line: plainLine("look", "echo") } : l)),
    });
    wait(60);
    expect(entries()).toEqual(["A goblin arrives."]);
    act(() => say("Room, exits and health are available after you enter the game."));
    wait(60);
    expect(entries()).toEqual(["A goblin arrives.", "Room, exits and health are available after you enter the game."]);
  });

  it("starts afresh for another session and leaves out swings with quiet combat", () => {
    const { update, entries } = mount({ lines: shown(["a"]) });
    update({ session: "s2", lines: shown(["s2 history"], 40) });
    update({ lines: shown(["s2 history", "You hit the goblin.", "The goblin flees."], 40), quietCombat: true });
    wait(60);
    expect(entries()).toEqual(["You hit the goblin.\nThe goblin flees."]);
    update({
      lines: [...shown(["s2 history"], 40), { n: 43, line: plainLine("You hit again.", "swing") }, { n: 44, line: plainLine("Done.") }],
    });
    wait(60);
    expect(entries()).toEqual(["You hit the goblin.\nThe goblin flees.", "Done."]);
  });

  it("speaks the login prompt only before login and not while paused", () => {
    const prompt = plainLine("By what name do you wish to be known? ");
    const { update, entries } = mount({ partial: prompt, beforeLogin: true, paused: true });
    wait(500);
    expect(entries()).toEqual([]);
    update({ paused: false });
    wait(120);
    expect(entries()).toEqual(["By what name do you wish to be known?"]);
    update({ partial: plainLine("<20hp> "), beforeLogin: false });
    wait(500);
    expect(entries()).toEqual(["By what name do you wish to be known?"]);
  });
});

describe("read status", () => {
  const inGame = (fields: Partial<Snapshot>): Snapshot =>
    snapshot({ state: "connected", status: { name: "Brannoc", class: "Warrior", level: 3 }, ...fields });
  const square = {
    num: 3001,
    name: "Moorhaven Square",
    exits: { south: 3002, north: 3000, east: 3005 },
    doors: { east: "closed", s: "locked" },
  };

  it.each<[string, Snapshot | null, string]>([
    ["without a snapshot", null, "Room, exits and health are available after you enter the game."],
    [
      "before entering the game",
      snapshot({ state: "connected", status: null }),
      "Room, exits and health are available after you enter the game.",
    ],
    [
      "in a room with doors",
      inGame({ room: square, vitals: { hp: 15, maxhp: 20 } }),
      "Brannoc. Moorhaven Square. Reported exits are north, east is closed, south is locked. Health is 15 of 20 hit points.",
    ],
    [
      "in an unnamed room without exits",
      inGame({ room: { num: 3, exits: {} }, vitals: { hp: 15, maxhp: 20 } }),
      "Brannoc. Unnamed room. No exits reported. Health is 15 of 20 hit points.",
    ],
    [
      "without a room",
      inGame({ room: null, vitals: { hp: 7, maxhp: 20 } }),
      "Brannoc. Room and exits are unavailable. Last reported health was 7 of 20 hit points.",
    ],
    [
      "without vitals",
      inGame({ room: { name: "A cave!", exits: { down: 1, up: 2 } } }),
      "Brannoc. A cave! Reported exits are up, down. Health is unavailable.",
    ],
  ])("%s", (_name, snap, said) => {
    expect(readStatus(snap)).toBe(said);
  });

  it("says it again with a prefix, however often, and without one once it changed", () => {
    const snap = inGame({ room: square, vitals: { hp: 15, maxhp: 20 } });
    const first = readStatus(snap);
    const second = readStatus(snap, first);
    expect(second).toBe(`Status again. ${first}`);
    expect(readStatus(snap, second)).toBe(second);
    const hurt = readStatus(inGame({ room: square, vitals: { hp: 9, maxhp: 20 } }), second);
    expect(hurt).toBe(
      "Brannoc. Moorhaven Square. Reported exits are north, east is closed, south is locked. Health is 9 of 20 hit points.",
    );
  });
});
