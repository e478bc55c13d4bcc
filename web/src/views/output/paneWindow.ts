// Which lines an output pane shows and whether it follows the end: a small state
// machine. While following, at most MAX_FOLLOW_LINES are kept (oldest dropped first);
// while the player reads further up nothing is dropped, and earlier lines can be
// inserted above the first shown one.

import type { LineRecord, LinesPage } from "../../core/events";
import type { ShownLine } from "../session";

export const MAX_FOLLOW_LINES = 1500;
/** Lines fetched above the first shown one per load. */
export const LOAD_LINES = 1500;
/** The view follows the end while it is within this many pixels of the bottom. */
export const FOLLOW_SLACK_PX = 24;
/** Scroll movement counts as the player's within this time after their scrolling input. */
export const USER_SCROLL_MS = 1200;

export interface PaneWindow {
  lines: readonly ShownLine[];
  following: boolean;
  /** True once a load found nothing earlier to show. */
  atStart: boolean;
}

export const EMPTY_WINDOW: PaneWindow = { lines: [], following: true, atStart: false };

/** Fetches lines by absolute number (the core's scrollback); null when unavailable. */
export type FetchLines = (from: number, count: number) => LinesPage | null;

function lastN(lines: readonly ShownLine[]): number {
  return lines.length ? lines[lines.length - 1]!.n : -1;
}

function keepTail(lines: readonly ShownLine[]): readonly ShownLine[] {
  return lines.length > MAX_FOLLOW_LINES ? lines.slice(lines.length - MAX_FOLLOW_LINES) : lines;
}

function pageLines(page: LinesPage | null, from: number, before: number): ShownLine[] {
  if (!page || !Array.isArray(page.lines)) return [];
  const out: ShownLine[] = [];
  page.lines.forEach((line: LineRecord, i) => {
    const n = page.first + i;
    if (n >= from && n < before) out.push({ n, line });
  });
  return out;
}

/**
 * Takes the session's newest lines (the store's tail, ascending line numbers). Lines
 * after the last shown one are appended; a gap between them (more lines arrived than the
 * tail holds) is fetched while not following, and starts the window afresh from the tail
 * while following. A tail that went back (a replaced session)
 * starts the window afresh. A new typed echo line resumes following.
 */
export function arrive(win: PaneWindow, tail: readonly ShownLine[], fetch?: FetchLines): PaneWindow {
  const last = lastN(win.lines);
  const tailLast = lastN(tail);
  if (tailLast < last || (tail.length === 0 && win.lines.length > 0)) {
    return { lines: keepTail(tail), following: true, atStart: false };
  }
  const start = tail.findIndex((s) => s.n > last);
  if (start < 0) return win;
  let added = tail.slice(start);
  const following = win.following || added.some((s) => s.line.typed === true);
  if (following && last >= 0 && added[0]!.n > last + 1) {
    // More arrived than the view read: it starts again from the newest lines, and
    // scrolling up reads the earlier ones from the scrollback.
    return { lines: keepTail(added), following, atStart: false };
  }
  if (!following && last >= 0 && added[0]!.n > last + 1 && fetch) {
    const gap = pageLines(fetch(last + 1, added[0]!.n - last - 1), last + 1, added[0]!.n);
    added = gap.concat(added);
  }
  const lines = win.lines.length ? win.lines.concat(added) : added;
  return { lines: following ? keepTail(lines) : lines, following, atStart: win.atStart };
}

/** Following resumes (bottom reached, "Jump to latest", typed command): the window shrinks to the tail. */
export function follow(win: PaneWindow): PaneWindow {
  if (win.following) return win;
  return { lines: keepTail(win.lines), following: true, atStart: false };
}

export function unfollow(win: PaneWindow): PaneWindow {
  return win.following ? { ...win, following: false } : win;
}

/** Inserts up to LOAD_LINES lines before the first shown one; only while not following. */
export function loadEarlier(win: PaneWindow, fetch: FetchLines): PaneWindow {
  if (win.following || win.atStart || win.lines.length === 0) return win;
  const first = win.lines[0]!.n;
  const from = Math.max(0, first - LOAD_LINES);
  const earlier = first > 0 ? pageLines(fetch(from, first - from), from, first) : [];
  if (earlier.length === 0) return { ...win, atStart: true };
  return { ...win, lines: earlier.concat(win.lines) };
}

/**
 * What a scroll position means. `distance` is how far the view is from the bottom and
 * `userScrolled` whether the player gave scrolling input within USER_SCROLL_MS.
 */
export type ScrollVerdict = "follow" | "unfollow" | "back-to-end" | "keep";

export function scrollVerdict(following: boolean, distance: number, userScrolled: boolean): ScrollVerdict {
  if (distance <= FOLLOW_SLACK_PX) return following ? "keep" : "follow";
  if (userScrolled) return following ? "unfollow" : "keep";
  return following ? "back-to-end" : "keep";
}

/** Whether the view is close enough to the top to load earlier lines. */
export function nearTop(scrollTop: number, viewHeight: number): boolean {
  return scrollTop <= viewHeight;
}

/** Characters of a monospaced font that fit in a width; the pane is narrow below 68. */
export const NARROW_BELOW_CHARS = 68;

export function charsPerLine(width: number, charWidth: number): number {
  return charWidth > 0 ? Math.floor(width / charWidth) : Infinity;
}
