// Triggers as the Triggers tab edits them (plain records of a profile's `triggers` list),
// and the tab's pure rules: the readable description of an event, the word picker that
// turns a word of a pattern into a capture, and the defaults of new triggers, events and
// steps.

import {
  BUFF_ANY,
  BUFF_WATCHED,
  CLASSES,
  HIGHLIGHT_COLOURS,
  MASTER_WINDOW,
  MATCHES,
  myClass,
  SAME_CHARACTER,
  SCOPE_ALL,
  SELECTED_WINDOW,
  unavailableScript,
  WATCHABLE_BUFFS,
} from "./strings";

export type MatchKind = "contains" | "starts" | "exact" | "wildcard" | "regex";

export type TriggerEvent =
  | { kind: "text"; match: MatchKind; pattern: string }
  | { kind: "buff-fades"; buff: string }
  | { kind: "health-below"; percent: number }
  | { kind: "tell" };
export type EventKind = TriggerEvent["kind"];

export type TriggerStep =
  | { type: "send"; command: string; as: string }
  | { type: "gsay"; text: string }
  | { type: "set-variable"; name: string; value: string; as: string }
  | { type: "sound"; sound: string }
  | { type: "banner"; text: string }
  | { type: "highlight"; color: string }
  | { type: "wait"; ms: number }
  | { type: "script"; name: string; args?: string }
  | { type: "lua"; code: string };
export type StepType = TriggerStep["type"];

export interface Condition {
  left: string;
  comparison: string;
  right: string;
}

export interface Trigger {
  id?: string;
  name: string;
  group?: string;
  enabled: boolean;
  /** "all", "master" or "name:" and a character's name. */
  scope: string;
  when: TriggerEvent;
  conditions?: Condition[];
  actions: TriggerStep[];
  stopWhenBattleEnds?: boolean;
  stock?: boolean;
  [field: string]: unknown;
}

/** The ids of the built-in triggers, which Everyone can get back. */
export const BUILT_IN_TRIGGERS = ["stock-fade-alert", "stock-fade-gsay", "stock-tell", "stock-low-health"] as const;

export const WATCHED = "*watched*";
export const ANY_BUFF = "*any*";

/** The lowest and highest health threshold. */
export const PERCENT_RANGE = [1, 99] as const;
/** The longest wait of a step, in milliseconds. */
export const MAX_WAIT = 60_000;

/** The event of a trigger as the tab reads it: a record of an unknown kind counts as an empty text event. */
export function eventOf(trigger: Pick<Trigger, "when">): TriggerEvent {
  const when = trigger.when as Partial<Record<string, unknown>> | undefined;
  switch (when?.kind) {
    case "buff-fades":
      return { kind: "buff-fades", buff: typeof when.buff === "string" ? when.buff : WATCHED };
    case "health-below":
      return { kind: "health-below", percent: typeof when.percent === "number" ? when.percent : 30 };
    case "tell":
      return { kind: "tell" };
    default: {
      const match = MATCHES.some(([value]) => value === when?.match) ? (when!.match as MatchKind) : "contains";
      return { kind: "text", match, pattern: typeof when?.pattern === "string" ? when.pattern : "" };
    }
  }
}

/** What the player reads after "When ": "a line contains "You are hungry"", "any buff fades", … */
export function describeEvent(when: TriggerEvent): string {
  switch (when.kind) {
    case "text": {
      const label = MATCHES.find(([value]) => value === when.match)?.[1] ?? when.match;
      return `a line ${label.replace(" (use * for anything)", "")} "${when.pattern}"`;
    }
    case "buff-fades":
      if (when.buff === WATCHED) return "a buff on my checklist fades";
      if (when.buff === ANY_BUFF) return "any buff fades";
      return `${when.buff} fades`;
    case "health-below":
      return `health drops below ${when.percent}%`;
    case "tell":
      return "someone sends a tell";
  }
}

/** The event a kind starts with when the player chooses it. */
export function defaultEvent(kind: EventKind): TriggerEvent {
  switch (kind) {
    case "text":
      return { kind: "text", match: "contains", pattern: "" };
    case "buff-fades":
      return { kind: "buff-fades", buff: WATCHED };
    case "health-below":
      return { kind: "health-below", percent: 30 };
    case "tell":
      return { kind: "tell" };
  }
}

/** The step a type starts with when the player chooses it; a script step names the first script there is. */
export function defaultStep(type: StepType, firstScript = ""): TriggerStep {
  switch (type) {
    case "send":
      return { type, command: "", as: "self" };
    case "gsay":
      return { type, text: "" };
    case "set-variable":
      return { type, name: "", value: "%1", as: "self" };
    case "sound":
      return { type, sound: "ding" };
    case "banner":
      return { type, text: "" };
    case "highlight":
      return { type, color: HIGHLIGHT_COLOURS.find(([label]) => label === "Yellow")![1] };
    case "wait":
      return { type, ms: 300 };
    case "script":
      return { type, name: firstScript };
    case "lua":
      return { type, code: '-- send("say hello")\n' };
  }
}

/** An id for an item made in the editors: "u", the time in base 36 and a random number. */
export function newItemId(now = Date.now(), random = Math.random()): string {
  return `u${now.toString(36)}${Math.floor(random * 10000)}`;
}

/** A new trigger: enabled, for any character, on a line that contains the pattern, sending a command. */
export function newTrigger(id: string, group: string | null): Trigger {
  return {
    id,
    name: "",
    ...(group ? { group } : {}),
    enabled: true,
    scope: "all",
    when: defaultEvent("text"),
    actions: [defaultStep("send")],
  };
}

/** Clamps a health threshold to 1..99 (whole numbers); not a number gives null. */
export function clampPercent(value: number): number | null {
  if (!Number.isFinite(value)) return null;
  return Math.min(PERCENT_RANGE[1], Math.max(PERCENT_RANGE[0], Math.round(value)));
}

/** Clamps a wait to 0..60,000 milliseconds (whole numbers); not a number gives null. */
export function clampWait(value: number): number | null {
  if (!Number.isFinite(value)) return null;
  return Math.min(MAX_WAIT, Math.max(0, Math.round(value)));
}

/** A wait in seconds as the step shows it: two decimals unless whole ("0.30", "2"). */
export function waitSeconds(ms: number): string {
  const seconds = ms / 1000;
  return Number.isInteger(seconds) ? String(seconds) : seconds.toFixed(2);
}

/** One word of a pattern in the word picker. */
export interface PickerWord {
  /** The word as written, punctuation included. */
  text: string;
  /** Whether choosing it makes it a capture (false for a placeholder, a "*" or bare punctuation). */
  offered: boolean;
}

/** The word picker of a pattern: the capture a chosen word becomes, and the words. */
export interface WordPicker {
  /** The lowest capture number the pattern does not use yet. */
  slot: number;
  words: PickerWord[];
}

const PLACEHOLDERS = /%([1-9])/g;
const HAS_PLACEHOLDER = /%[1-9]/;
/** Letters and digits; everything else at the edges of a word is punctuation. */
const WORD_CHARACTER = /[\p{L}\p{N}]/u;

/** The lowest of 1 to 9 that no "%n" of the pattern uses, or null when all are used. */
export function nextCapture(pattern: string): number | null {
  const used = new Set([...pattern.matchAll(PLACEHOLDERS)].map((m) => Number(m[1])));
  for (let n = 1; n <= 9; n++) if (!used.has(n)) return n;
  return null;
}

/** Where a word's core (without leading and trailing punctuation) starts and ends. */
function coreOf(word: string): [number, number] {
  const chars = [...word];
  let start = 0;
  let end = chars.length;
  while (start < end && !WORD_CHARACTER.test(chars[start]!)) start++;
  while (end > start && !WORD_CHARACTER.test(chars[end - 1]!)) end--;
  // Back to code units, so the caller can slice the string.
  return [chars.slice(0, start).join("").length, chars.slice(0, end).join("").length];
}

/** A word that already captures: a placeholder or a "*", perhaps with punctuation around it. */
const capturing = (word: string) => /^[^\p{L}\p{N}%*]*(%[1-9]|\*)[^\p{L}\p{N}%*]*$/u.test(word);

/** The words of a pattern split at white space, with the white space between them. */
const pieces = (pattern: string) => pattern.split(/(\s+)/);

/**
 * The word picker of a text pattern, or null when it is hidden: for regular expressions,
 * a blank pattern, or one that uses all nine captures.
 */
export function wordPicker(pattern: string, match: MatchKind): WordPicker | null {
  if (match === "regex" || pattern.trim() === "") return null;
  const slot = nextCapture(pattern);
  if (slot === null) return null;
  const words = pieces(pattern)
    .filter((piece, i) => i % 2 === 0 && piece !== "")
    .map((text) => {
      const [start, end] = coreOf(text);
      const core = text.slice(start, end);
      return { text, offered: core !== "" && !capturing(text) && !HAS_PLACEHOLDER.test(core) };
    });
  return { slot, words };
}

/**
 * The pattern with its n-th word (counting the picker's words from 0) made a capture: the
 * word's core becomes "%<slot>", its punctuation and the white space around it stay.
 */
export function pickWord(pattern: string, wordIndex: number, slot: number): string {
  const parts = pieces(pattern);
  let seen = -1;
  return parts
    .map((piece, i) => {
      if (i % 2 === 1 || piece === "") return piece;
      seen++;
      if (seen !== wordIndex) return piece;
      const [start, end] = coreOf(piece);
      if (start === end) return piece;
      return `${piece.slice(0, start)}%${slot}${piece.slice(end)}`;
    })
    .join("");
}

/** A choice of a selector: the stored value and what the player reads. */
export type Choice = [value: string, label: string];

/** Adds the current value when no choice has it, so a selector always shows what is stored. */
function withCurrent(choices: Choice[], current: string, label: (value: string) => string): Choice[] {
  return choices.some(([value]) => value === current) ? choices : [...choices, [current, label(current)]];
}

/** How a stored actor or scope that is not offered reads: "my <class>", the character's name, or as stored. */
function namedLabel(value: string): string {
  if (value.startsWith("class:")) return myClass(value.slice(6));
  if (value.startsWith("name:")) return value.slice(5);
  return value;
}

/**
 * Who sends a step's command or a key's: the triggering character (steps only), the
 * selected window, the master window, a class, each logged-in character, and the stored value.
 */
export function actorChoices(current: string, characters: readonly string[], withSelf: boolean): Choice[] {
  const choices: Choice[] = [
    ...(withSelf ? [["self", SAME_CHARACTER] as Choice] : []),
    ["focused", SELECTED_WINDOW],
    ["master", MASTER_WINDOW],
    ...CLASSES.map((c): Choice => [`class:${c}`, myClass(c)]),
    ...characters.map((name): Choice => [`name:${name}`, name]),
  ];
  return withCurrent(choices, current, namedLabel);
}

/** The value a scope selector shows: anything but the master or a named character counts as all. */
export function shownScope(scope: string): string {
  return scope === "master" || scope.startsWith("name:") ? scope : "all";
}

/** Whose events a trigger watches: any character, the master window, each logged-in character, the stored one. */
export function scopeChoices(scope: string, characters: readonly string[]): Choice[] {
  const choices: Choice[] = [["all", SCOPE_ALL], ["master", MASTER_WINDOW], ...characters.map((name): Choice => [`name:${name}`, name])];
  return withCurrent(choices, shownScope(scope), namedLabel);
}

/** The buffs a buff-fades event can watch: the checklist, any buff, each watchable buff and checklist name, the stored one. */
export function buffChoices(buff: string, checklist: readonly string[]): Choice[] {
  const names: string[] = [];
  for (const name of [...WATCHABLE_BUFFS, ...checklist.map((n) => n.trim())]) {
    if (name !== "" && !names.some((n) => n.toLowerCase() === name.toLowerCase())) names.push(name);
  }
  const choices: Choice[] = [[WATCHED, BUFF_WATCHED], [ANY_BUFF, BUFF_ANY], ...names.map((n): Choice => [n, n])];
  return withCurrent(choices, buff, (value) => value);
}

/** The scripts a script step can run (Everyone's and the edited profile's, each name once), and the stored one. */
export function scriptChoices(current: string, names: readonly string[]): Choice[] {
  const unique: string[] = [];
  for (const name of names) if (!unique.some((n) => n.toLowerCase() === name.toLowerCase())) unique.push(name);
  const choices = unique.map((n): Choice => [n, n]);
  return current === "" ? choices : withCurrent(choices, current, unavailableScript);
}
