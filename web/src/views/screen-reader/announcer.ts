// Screen-reader announcements of a character window: which new lines are spoken, how
// they are collected into entries of the announcement region, the login prompt that is
// still being written, and the "Read status" sentences.

import { useEffect, useRef, useState } from "preact/hooks";
import type { ChannelMessage, LineRecord, Snapshot } from "../../core/events";
import { TITLE_ART } from "../output";
import type { ShownLine } from "../session";
import { GAME_NAME } from "../shared";
import {
  doorText,
  exitsText,
  healthText,
  NO_EXITS,
  NO_HEALTH,
  NO_ROOM,
  STATUS_AGAIN,
  STATUS_BEFORE_GAME,
  tellText,
  UNNAMED_ROOM,
} from "./strings";

/** Texts arriving within this time after the first one are spoken as one entry. */
export const ANNOUNCE_BATCH_MS = 60;
/** A login prompt is spoken once it has stayed unchanged this long. */
export const PARTIAL_QUIET_MS = 120;
/** The announcement region keeps this many entries. */
export const MAX_ANNOUNCEMENTS = 12;

export interface AnnounceOptions {
  /** Leave out the lines of the character's own swings in a fight. */
  quietCombat?: boolean;
  /** What the first line of the title art is spoken as. */
  gameName?: string;
}

const ART = new Map(
  TITLE_ART.map((line) => line.replace(/\s+$/, ""))
    .filter((line) => line !== "")
    .map((line, i) => [line, i]),
);

/** What a finished line is spoken as, or null when it is not spoken. */
export function lineAnnouncement(line: LineRecord, options: AnnounceOptions = {}): string | null {
  if (line.tag === "echo" || line.typed || line.gamePrompt) return null;
  if (options.quietCombat && line.tag === "swing") return null;
  const raw = typeof line.text === "string" ? line.text : "";
  if (!line.tag) {
    const art = ART.get(raw.replace(/\s+$/, ""));
    if (art !== undefined) return art === 0 ? (options.gameName ?? GAME_NAME) : null;
  }
  const text = raw.trim();
  if (text === "" || /^>+$/.test(text)) return null;
  return text;
}

/** The channel on which the game reports tells. */
export const TELL_CHANNEL = "tell";

/**
 * What a channel message is spoken as: tells only, as the game's whole line, else the
 * talker and the text; null for anything else.
 */
export function tellAnnouncement(message: unknown): string | null {
  if (!message || typeof message !== "object") return null;
  const m = message as ChannelMessage;
  if (m.channel !== TELL_CHANNEL) return null;
  const line = typeof m.line === "string" ? m.line.trim() : "";
  if (line !== "") return line;
  const text = typeof m.text === "string" ? m.text.trim() : "";
  if (text === "") return null;
  const talker = typeof m.talker === "string" ? m.talker.trim() : "";
  return talker === "" ? text : tellText(talker, text);
}

export interface Announcement {
  id: number;
  text: string;
}

export interface Timers {
  set(callback: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: Timers = {
  set: (callback, ms) => setTimeout(callback, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * Collects what a window says: finished lines, the login prompt being written, and texts
 * of its own (status, tells). Texts are gathered for 60 ms and added as one entry; the
 * newest 12 entries are kept.
 */
export class Announcer {
  private list: Announcement[] = [];
  private pending: string[] = [];
  private batch: unknown = null;
  private nextId = 1;
  /** The partial line's text as last seen, its timer, and the text spoken of it. */
  private partialText = "";
  private partialTimer: unknown = null;
  private spokenPartial: string | null = null;
  /** The partial text spoken most recently, until the next finished line. */
  private partialJustSpoken: string | null = null;
  /** The tell spoken most recently, until the next finished line (which may be the same line). */
  private tellJustSpoken: string | null = null;

  constructor(
    private readonly onChange: (entries: readonly Announcement[]) => void,
    private readonly timers: Timers = realTimers,
  ) {}

  get entries(): readonly Announcement[] {
    return this.list;
  }

  /** New finished lines, oldest first. */
  lines(lines: readonly LineRecord[], options: AnnounceOptions = {}): void {
    for (const line of lines) {
      const text = lineAnnouncement(line, options);
      const repeat = text !== null && (text === this.partialJustSpoken || text === this.tellJustSpoken);
      this.partialJustSpoken = null;
      this.tellJustSpoken = null;
      if (text !== null && !repeat) this.queue(text);
    }
  }

  /**
   * A tell (its text as tellAnnouncement gives it). When the game also shows the tell as a
   * line of text, that line comes next and is not spoken again.
   */
  tell(text: string): void {
    const trimmed = text.trim();
    if (trimmed === "") return;
    this.tellJustSpoken = trimmed;
    this.queue(trimmed);
  }

  /** Another session began: nothing spoken of the earlier one's prompts counts as spoken. */
  restart(): void {
    this.cancelPartial();
    this.partialText = "";
    this.spokenPartial = null;
    this.partialJustSpoken = null;
    this.tellJustSpoken = null;
  }

  /**
   * The partial line; `watch` while it should be spoken (before login, and not while the
   * settings are open). It is spoken 120 ms after it last changed unless it is empty or
   * was already spoken.
   */
  partial(line: LineRecord | null, watch: boolean): void {
    const text = (line?.text ?? "").trim();
    if (text !== this.partialText) {
      this.partialText = text;
      this.cancelPartial();
      if (text !== this.spokenPartial) this.spokenPartial = null;
    }
    if (!watch) {
      this.cancelPartial();
      return;
    }
    if (this.partialTimer !== null || text === "" || text === this.spokenPartial) return;
    this.partialTimer = this.timers.set(() => {
      this.partialTimer = null;
      this.spokenPartial = text;
      this.partialJustSpoken = text;
      this.pending.push(text);
      this.flush();
    }, PARTIAL_QUIET_MS);
  }

  /** A text of the window's own. */
  say(text: string): void {
    const trimmed = text.trim();
    if (trimmed !== "") this.queue(trimmed);
  }

  /** Stops the timers; nothing more is added. */
  dispose(): void {
    this.cancelPartial();
    if (this.batch !== null) this.timers.clear(this.batch);
    this.batch = null;
    this.pending = [];
  }

  private cancelPartial(): void {
    if (this.partialTimer === null) return;
    this.timers.clear(this.partialTimer);
    this.partialTimer = null;
  }

  private queue(text: string): void {
    this.pending.push(text);
    if (this.batch === null) this.batch = this.timers.set(() => this.flush(), ANNOUNCE_BATCH_MS);
  }

  private flush(): void {
    if (this.batch !== null) this.timers.clear(this.batch);
    this.batch = null;
    if (this.pending.length === 0) return;
    const entry = { id: this.nextId++, text: this.pending.join("\n") };
    this.pending = [];
    this.list = [...this.list, entry].slice(-MAX_ANNOUNCEMENTS);
    this.onChange(this.list);
  }
}

export interface AnnouncerInput {
  /** Identifies the session shown; lines already there when it changes are not spoken. */
  session: string;
  /**
   * Which session under that id (the session store's generation): a new one (a replaced
   * window) starts afresh, and all its lines are spoken.
   */
  generation?: number;
  lines: readonly ShownLine[];
  partial: LineRecord | null;
  /** Connected and not yet logged in: the partial line (a login question) is spoken. */
  beforeLogin: boolean;
  quietCombat?: boolean;
  /** Something (the settings) covers the window: the partial line is not spoken. */
  paused?: boolean;
}

export interface AnnouncerOutput {
  entries: readonly Announcement[];
  /** Adds a text of the window's own ("Read status"). */
  say: (text: string) => void;
  /** Speaks a channel message when it is a tell. */
  channel: (message: unknown) => void;
}

/** The announcements of the shown window's new lines and login prompt. */
export function useAnnouncer({
  session,
  generation = 0,
  lines,
  partial,
  beforeLogin,
  quietCombat = false,
  paused = false,
}: AnnouncerInput): AnnouncerOutput {
  const [entries, setEntries] = useState<readonly Announcement[]>([]);
  const announcer = useRef<Announcer | null>(null);
  if (announcer.current === null) announcer.current = new Announcer(setEntries);
  /** The last line number seen, per shown session. */
  const seen = useRef<{ session: string; generation: number; n: number } | null>(null);

  useEffect(() => () => announcer.current?.dispose(), []);

  useEffect(() => {
    const last = lines.length ? lines[lines.length - 1]!.n : -1;
    if (!seen.current || seen.current.session !== session) {
      seen.current = { session, generation, n: last };
      return;
    }
    if (seen.current.generation !== generation) {
      // A new session under the same id numbers its lines from 0 again.
      seen.current = { session, generation, n: -1 };
      announcer.current!.restart();
    }
    const from = seen.current.n;
    const fresh = lines.filter((l) => l.n > from).map((l) => l.line);
    seen.current.n = Math.max(from, last);
    if (fresh.length) announcer.current!.lines(fresh, { quietCombat });
  }, [session, generation, lines]);

  useEffect(() => {
    announcer.current!.partial(partial, beforeLogin && !paused);
  }, [session, generation, partial, beforeLogin, paused]);

  return {
    entries,
    say: (text) => announcer.current!.say(text),
    channel: (message) => {
      const text = tellAnnouncement(message);
      if (text !== null) announcer.current!.tell(text);
    },
  };
}

// ---------------------------------------------------------------------------------------
// Read status

const DIRECTIONS: ReadonlyArray<readonly [string, string]> = [
  ["north", "n"],
  ["east", "e"],
  ["south", "s"],
  ["west", "w"],
  ["up", "u"],
  ["down", "d"],
  ["northeast", "ne"],
  ["southeast", "se"],
  ["southwest", "sw"],
  ["northwest", "nw"],
];

/** The place of a direction word ("north" or "n") in the game's order; unknown words last. */
function directionRank(word: string): number {
  const lower = word.toLowerCase();
  const at = DIRECTIONS.findIndex(([long, short]) => long === lower || short === lower);
  return at < 0 ? DIRECTIONS.length : at;
}

/** The door state reported for an exit word, by the word itself or its other form. */
function doorState(doors: Record<string, unknown>, word: string): string | null {
  const lower = word.toLowerCase();
  const pair = DIRECTIONS.find(([long, short]) => long === lower || short === lower);
  for (const key of pair ? [word, ...pair] : [word]) {
    const state = doors[key];
    if (state === "closed" || state === "locked") return state;
  }
  return null;
}

const isRecord = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

const asNumber = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** A sentence ending in a full stop (unless it already ends a sentence). */
const sentence = (text: string) => (/[.!?]$/.test(text) ? text : `${text}.`);

function exitsSentence(room: Record<string, unknown>): string {
  const exits = room.exits;
  const words = Array.isArray(exits) ? exits.filter((w): w is string => typeof w === "string") : isRecord(exits) ? Object.keys(exits) : [];
  if (words.length === 0) return NO_EXITS;
  const doors = isRecord(room.doors) ? room.doors : {};
  const ordered = words
    .map((word, i) => ({ word, i, rank: directionRank(word) }))
    .sort((a, b) => a.rank - b.rank || a.i - b.i)
    .map(({ word }) => {
      const state = doorState(doors, word);
      return state ? doorText(word, state) : word;
    });
  return exitsText(ordered);
}

/**
 * What "Read status" says for a snapshot: the character's name, the room and its exits,
 * and the health. `previous` is what it said last time; the same result again starts
 * with "Status again. ".
 */
export function readStatus(snapshot: Snapshot | null | undefined, previous?: string | null): string {
  const base = statusSentences(snapshot);
  const before = previous?.startsWith(STATUS_AGAIN) ? previous.slice(STATUS_AGAIN.length) : previous;
  return before === base ? STATUS_AGAIN + base : base;
}

function statusSentences(snapshot: Snapshot | null | undefined): string {
  const status = snapshot?.status;
  if (!isRecord(status)) return STATUS_BEFORE_GAME;
  const parts: string[] = [];
  if (typeof status.name === "string" && status.name.trim() !== "") parts.push(sentence(status.name.trim()));
  const room = isRecord(snapshot!.room) ? snapshot!.room : null;
  if (room) {
    const name = typeof room.name === "string" && room.name.trim() !== "" ? room.name.trim() : UNNAMED_ROOM;
    parts.push(sentence(name), exitsSentence(room));
  } else {
    parts.push(NO_ROOM);
  }
  const vitals = isRecord(snapshot!.vitals) ? snapshot!.vitals : null;
  const hp = asNumber(vitals?.hp);
  const max = asNumber(vitals?.maxhp);
  if (hp !== null && max !== null) parts.push(healthText(hp, max, room !== null));
  else parts.push(NO_HEALTH);
  return parts.join(" ");
}
