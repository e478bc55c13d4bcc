import { describe, expect, it } from "vitest";
import type { LineRecord, LinesPage } from "../../core/events";
import type { ShownLine } from "../session";
import {
  arrive,
  charsPerLine,
  EMPTY_WINDOW,
  follow,
  loadEarlier,
  MAX_FOLLOW_LINES,
  nearTop,
  scrollVerdict,
  unfollow,
  type PaneWindow,
} from "./paneWindow";

const rec = (n: number, extra: Partial<LineRecord> = {}): LineRecord => ({ text: `line ${n}`, runs: [{ text: `line ${n}` }], ...extra });
const shown = (from: number, to: number): ShownLine[] =>
  Array.from({ length: to - from }, (_, i) => ({ n: from + i, line: rec(from + i) }));
const range = (win: PaneWindow) => (win.lines.length ? [win.lines[0]!.n, win.lines.at(-1)!.n, win.lines.length] : []);

/** A scrollback of `total` lines of which the first `dropped` are gone; records each fetch. */
function scrollback(total: number, dropped = 0) {
  const calls: Array<[number, number]> = [];
  const fetch = (from: number, count: number): LinesPage => {
    calls.push([from, count]);
    const first = Math.max(from, dropped);
    const end = Math.min(from + count, total);
    return { first, dropped, lines: shown(first, Math.max(first, end)).map((s) => s.line) };
  };
  return { fetch, calls };
}

describe("output pane window", () => {
  it.each<[string, (w: PaneWindow) => PaneWindow, number[], boolean]>([
    ["a burst while following keeps the newest lines", (w) => arrive(w, shown(3500, 5000)), [3500, 4999, MAX_FOLLOW_LINES], true],
    [
      "lines beyond the limit drop from the top while following",
      (w) => arrive(arrive(w, shown(0, 1500)), shown(1000, 1600)),
      [100, 1599, 1500],
      true,
    ],
    ["nothing drops while not following", (w) => arrive(unfollow(arrive(w, shown(0, 1500))), shown(1000, 1600)), [0, 1599, 1600], false],
    [
      "a typed echo resumes following and trims",
      (w) =>
        arrive(unfollow(arrive(w, shown(0, 1500))), [...shown(1500, 1510), { n: 1510, line: rec(1510, { typed: true, tag: "echo" }) }]),
      [11, 1510, 1500],
      true,
    ],
    ["repeated tails add nothing", (w) => arrive(arrive(w, shown(0, 10)), shown(0, 10)), [0, 9, 10], true],
    ["a tail that went back starts afresh", (w) => arrive(arrive(w, shown(0, 10)), shown(0, 3)), [0, 2, 3], true],
    ["an emptied tail empties the pane", (w) => arrive(arrive(w, shown(0, 10)), []), [], true],
    [
      "jumping to the latest trims to the tail",
      (w) => follow(arrive(unfollow(arrive(w, shown(0, 1000))), shown(1000, 2000))),
      [500, 1999, 1500],
      true,
    ],
  ])("%s", (_name, steps, expected, following) => {
    const win = steps(EMPTY_WINDOW);
    expect(range(win)).toEqual(expected);
    expect(win.following).toBe(following);
  });

  it("fills a gap in the arriving lines from the scrollback while not following", () => {
    const { fetch, calls } = scrollback(8000);
    let win = unfollow(arrive(EMPTY_WINDOW, shown(0, 1500)));
    win = arrive(win, shown(6500, 8000), fetch);
    expect(calls).toEqual([[1500, 5000]]);
    expect(range(win)).toEqual([0, 7999, 8000]);
    expect(win.lines.every((s, i) => s.n === i && s.line.text === `line ${i}`)).toBe(true);
  });

  it("starts afresh from the newest lines when more arrived than were read while following", () => {
    const { fetch, calls } = scrollback(50_000);
    const win = arrive(arrive(EMPTY_WINDOW, shown(0, 100)), shown(49_700, 50_000), fetch);
    expect(calls).toEqual([]); // nothing fetched: the skipped lines stay in the scrollback
    expect(range(win)).toEqual([49_700, 49_999, 300]);
    expect(win.following).toBe(true);
  });

  it("loads the lines before the first shown one, then stops at the start of the scrollback", () => {
    const { fetch, calls } = scrollback(5000, 1200);
    let win = unfollow(arrive(EMPTY_WINDOW, shown(3500, 5000)));
    win = loadEarlier(win, fetch);
    expect(range(win)).toEqual([2000, 4999, 3000]);
    win = loadEarlier(win, fetch);
    expect(range(win)).toEqual([1200, 4999, 3800]);
    expect(win.atStart).toBe(false);
    win = loadEarlier(win, fetch);
    expect(win.atStart).toBe(true);
    const before = calls.length;
    expect(loadEarlier(win, fetch)).toBe(win);
    expect(calls.length).toBe(before);
    expect(calls.slice(0, 2)).toEqual([
      [2000, 1500],
      [500, 1500],
    ]);
  });

  it("does not load earlier lines while following", () => {
    const { fetch, calls } = scrollback(5000);
    const win = arrive(EMPTY_WINDOW, shown(3500, 5000));
    expect(loadEarlier(win, fetch)).toBe(win);
    expect(calls).toEqual([]);
  });

  it.each<[boolean, number, boolean, string]>([
    [true, 0, false, "keep"],
    [true, 24, true, "keep"],
    [true, 25, true, "unfollow"],
    [true, 400, false, "back-to-end"],
    [false, 10, false, "follow"],
    [false, 10, true, "follow"],
    [false, 400, true, "keep"],
    [false, 400, false, "keep"],
  ])("following %s, %ipx from the bottom, user scrolled %s → %s", (following, distance, user, verdict) => {
    expect(scrollVerdict(following, distance, user)).toBe(verdict);
  });

  it.each([
    [0, 500, true],
    [500, 500, true],
    [501, 500, false],
  ])("scrollTop %i with a view of %i is near the top: %s", (top, height, near) => {
    expect(nearTop(top, height)).toBe(near);
  });

  it.each([
    [700, 7.5, 93],
    [500, 7.5, 66],
    [510, 7.5, 68],
  ])("%ipx at %ipx per character holds %i characters", (width, ch, n) => {
    expect(charsPerLine(width, ch)).toBe(n);
  });
});
