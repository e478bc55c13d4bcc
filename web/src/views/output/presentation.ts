// How game text is shown: theme palettes, the colours and weight a run's style shows
// (inverse and the bold rule), web addresses found in plain text, effect marks and the
// three-column layout of equipment lines. Pure functions; the output pane renders them.

import type { Colour, EffectMark, LineRecord, Run, RunStyle } from "../../core/events";
import { GAME_NAME } from "../shared";

// ---------------------------------------------------------------------------------------
// Themes and palettes

export type ThemeName = "dark" | "light" | "forgebound" | "gilded-parchment";

export interface Theme {
  name: ThemeName;
  dark: boolean;
  /** Default text colour and the pane's background. */
  fg: string;
  bg: string;
  /** Palette indexes 0–7 normal, 8–15 bright. */
  palette: readonly string[];
}

export const THEMES: Readonly<Record<ThemeName, Theme>> = {
  light: {
    name: "light",
    dark: false,
    fg: "#1a1f29",
    bg: "#fbfbfc",
    palette: [
      "#1a1f29",
      "#b3261e",
      "#2e7d32",
      "#8a6500",
      "#2456c4",
      "#8e3aa8",
      "#0f7c88",
      "#5a6373",
      "#6b7486",
      "#d93025",
      "#1e8e3e",
      "#a56a00",
      "#1a73e8",
      "#a142c4",
      "#0b8a99",
      "#1a1f29",
    ],
  },
  dark: {
    name: "dark",
    dark: true,
    fg: "#c8ced8",
    bg: "#101217",
    palette: [
      "#5c6370",
      "#e06c62",
      "#8fc07a",
      "#d9b45a",
      "#6aa0f0",
      "#c98ad8",
      "#5cc4d0",
      "#c8ced8",
      "#7f8898",
      "#ff8a80",
      "#a8e08e",
      "#f2d277",
      "#8fbcff",
      "#e0a4ee",
      "#7fe0ea",
      "#ffffff",
    ],
  },
  // Dark, warm forge tones: soot background, ember reds, brass yellows, cooled-steel blues.
  forgebound: {
    name: "forgebound",
    dark: true,
    fg: "#e0cdb4",
    bg: "#17120e",
    palette: [
      "#6e6258",
      "#e2613f",
      "#9cb66a",
      "#e0a23c",
      "#7d9cc4",
      "#c78aa6",
      "#6fb7a8",
      "#d8c6ae",
      "#94877b",
      "#ff8a5c",
      "#bcd88a",
      "#ffc75a",
      "#a5c1e6",
      "#e6a9c4",
      "#92dccb",
      "#fff3e2",
    ],
  },
  // Light, parchment and gilt: warm paper background, iron-gall ink, gilt yellows.
  "gilded-parchment": {
    name: "gilded-parchment",
    dark: false,
    fg: "#2e2417",
    bg: "#f4ead3",
    palette: [
      "#2e2417",
      "#9e2a1c",
      "#3f6b24",
      "#8a6112",
      "#2c4f8c",
      "#7c3a77",
      "#1f6d6a",
      "#6a5c48",
      "#7d6e57",
      "#c23b22",
      "#4f8a2c",
      "#a8770a",
      "#3a66b3",
      "#9a4c94",
      "#23877f",
      "#1c150c",
    ],
  },
};

export const THEME_NAMES = Object.keys(THEMES) as ThemeName[];

export function themeOf(name: string | undefined): Theme {
  return (name && (THEMES as Record<string, Theme>)[name]) || THEMES.dark;
}

/** The theme setting's value that follows the system's light or dark appearance. */
export const SYSTEM_THEME = "system";

/** The theme a setting shows: "system" is light or dark as the system prefers; unknown names are dark. */
export function shownTheme(setting: string | null | undefined, systemPrefersDark: boolean): Theme {
  if (setting === SYSTEM_THEME) return systemPrefersDark ? THEMES.dark : THEMES.light;
  return themeOf(setting ?? undefined);
}

/** CSS custom properties that carry a theme into the pane: --km-p0 … --km-p15, --km-fg, --km-bg. */
export function themeVars(theme: Theme): Record<string, string> {
  const vars: Record<string, string> = { "--km-fg": theme.fg, "--km-bg": theme.bg };
  theme.palette.forEach((c, i) => (vars[`--km-p${i}`] = c));
  return vars;
}

// ---------------------------------------------------------------------------------------
// Run styles

const RGB = /^rgb\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*\)$/i;
const HEX = /^#[0-9a-f]{6}$/i;

function isPaletteIndex(colour: unknown): colour is number {
  return typeof colour === "number" && Number.isInteger(colour) && colour >= 0 && colour <= 15;
}

/**
 * CSS colour of a style colour: a palette index becomes the theme's custom property
 * (so a theme change needs no new rendering), "rgb(R,G,B)" and "#rrggbb" stay as they
 * are; undefined for none or anything unknown.
 */
export function colourCss(colour: Colour | null | undefined): string | undefined {
  if (isPaletteIndex(colour)) return `var(--km-p${colour})`;
  if (typeof colour !== "string") return undefined;
  const rgb = RGB.exec(colour);
  if (rgb) {
    const [r, g, b] = [rgb[1], rgb[2], rgb[3]].map(Number) as [number, number, number];
    return r <= 255 && g <= 255 && b <= 255 ? `rgb(${r}, ${g}, ${b})` : undefined;
  }
  return HEX.test(colour) ? colour.toLowerCase() : undefined;
}

const RGBA = /^rgba\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d*\.?\d+)\s*\)$/i;

/**
 * A line's highlight as CSS: the colours of a line colour, or a translucent "rgba(R,G,B,A)"
 * as triggers store them (alpha 0 to 1); anything else is no highlight.
 */
export function highlightCss(colour: Colour | null | undefined): string | undefined {
  const rgba = typeof colour === "string" ? RGBA.exec(colour) : null;
  if (!rgba) return colourCss(colour);
  const [r, g, b] = [rgba[1], rgba[2], rgba[3]].map(Number) as [number, number, number];
  const alpha = Number(rgba[4]);
  return r <= 255 && g <= 255 && b <= 255 && alpha <= 1 ? `rgba(${r}, ${g}, ${b}, ${alpha})` : undefined;
}

/** The colours and weight a style shows, after inverse and the bold rule. */
export interface ShownStyle {
  fg: Colour | null;
  bg: Colour | null;
  heavy: boolean;
  italic: boolean;
  underline: boolean;
}

export function shownStyle(style: RunStyle | undefined): ShownStyle {
  let fg: Colour | null = style?.fg ?? null;
  let bg: Colour | null = style?.bg ?? null;
  if (style?.inverse) [fg, bg] = [bg ?? 0, fg ?? 7];
  let heavy = false;
  if (style?.bold) {
    if (fg === null) heavy = true;
    else if (isPaletteIndex(fg) && fg < 8) fg += 8;
  }
  return { fg, bg, heavy, italic: style?.italic === true, underline: style?.underline === true };
}

export type RunCss = Partial<Record<"color" | "backgroundColor" | "fontWeight" | "fontStyle" | "textDecoration", string>>;

/** Inline CSS of a run's style; an empty object for the default style. */
export function runCss(style: RunStyle | undefined): RunCss {
  if (!style) return {};
  const shown = shownStyle(style);
  const css: RunCss = {};
  const fg = colourCss(shown.fg);
  const bg = colourCss(shown.bg);
  if (fg) css.color = fg;
  if (bg) css.backgroundColor = bg;
  if (shown.heavy) css.fontWeight = "700";
  if (shown.italic) css.fontStyle = "italic";
  if (shown.underline) css.textDecoration = "underline";
  return css;
}

// ---------------------------------------------------------------------------------------
// Web addresses in plain text

const ADDRESS = /https?:\/\/[^\s<>"'\u0000-\u001f\u007f-\u009f]+/gi;
const TRAILING_PUNCTUATION = /[.,;:!?]+$/;
const BRACKETS: ReadonlyArray<readonly [string, string]> = [
  ["(", ")"],
  ["[", "]"],
  ["{", "}"],
];
const MAX_LINK = 2048;

function count(text: string, ch: string): number {
  let n = 0;
  for (const c of text) if (c === ch) n++;
  return n;
}

/** An address as matched, without trailing punctuation and unbalanced closing brackets. */
export function trimAddress(candidate: string): string {
  let text = candidate.replace(TRAILING_PUNCTUATION, "");
  for (const [open, close] of BRACKETS) {
    let excess = count(text, close) - count(text, open);
    while (excess > 0 && text.endsWith(close)) {
      text = text.slice(0, -1);
      excess--;
    }
  }
  return text;
}

/**
 * The normalised web address for a link target, or null: http or https, a host, no user
 * name or password, no space, control character, DEL or backslash, at most 2048 characters.
 */
export function validWebLink(text: string): string | null {
  if (text === "" || text.length > MAX_LINK || /[\s\u0000-\u001f\u007f\\]/.test(text)) return null;
  if (!/^https?:\/\//i.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if ((url.protocol !== "http:" && url.protocol !== "https:") || url.hostname === "") return null;
  if (url.username !== "" || url.password !== "") return null;
  return url.href;
}

export interface TextPiece {
  text: string;
  /** The normalised address when this piece is a found web address. */
  url?: string;
}

/** Splits plain text into text and found web addresses; adjacent plain text stays one piece. */
export function findWebLinks(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let plainFrom = 0;
  ADDRESS.lastIndex = 0;
  for (let m = ADDRESS.exec(text); m; m = ADDRESS.exec(text)) {
    const found = trimAddress(m[0]);
    const url = validWebLink(found);
    if (!url) continue;
    if (m.index > plainFrom) pieces.push({ text: text.slice(plainFrom, m.index) });
    pieces.push({ text: found, url });
    plainFrom = m.index + found.length;
  }
  if (plainFrom < text.length || pieces.length === 0) pieces.push({ text: text.slice(plainFrom) });
  return pieces;
}

// ---------------------------------------------------------------------------------------
// Effect marks

/** The snapshot's activeEffects: effect id → rounds left. */
export type ActiveEffects = Readonly<Record<string, number>>;

export type FlashSpeed = "fast" | "slow" | null;

/** Class of an effect mark's colour: red for kind "r", green otherwise. */
export function effectClass(effect: EffectMark): string {
  return effect.kind === "r" ? "effect-r" : "effect-g";
}

/**
 * How an effect mark flashes: only with the setting on and while the effect is active
 * (listed with its rounds left); fast in its last two rounds.
 */
export function effectFlash(id: number, activeEffects: ActiveEffects | null | undefined, flashOverTime: boolean): FlashSpeed {
  if (!flashOverTime || !activeEffects || typeof activeEffects !== "object") return null;
  const rounds = activeEffects[String(id)];
  if (typeof rounds !== "number" || Number.isNaN(rounds)) return null;
  return rounds <= 2 ? "fast" : "slow";
}

// ---------------------------------------------------------------------------------------
// Line anchors

/** The line's runs with trailing white space removed from the last runs (for a line anchor). */
export function trimTrailingSpace(runs: readonly Run[]): Run[] {
  const out = runs.slice();
  while (out.length) {
    const last = out[out.length - 1]!;
    const text = last.text.replace(/\s+$/, "");
    if (text === last.text) break;
    if (text === "") out.pop();
    else {
      out[out.length - 1] = { ...last, text };
      break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Equipment lines

const SLOT = "used as light|wielded offhand|wielded|held|blade sheath|worn (?:on|around|as|about)(?: [^\\s<>]+)+";
const EQUIPMENT = new RegExp(`^<(${SLOT})>[ \\t]+(\\S(?:.*?\\S)?)[ \\t]{2,}(\\((?:[+\\-0-9]|Light).*)$`);

/** The slot column's text of a slot as written between the angle brackets. */
export function slotText(slot: string): string {
  let text = slot;
  if (text === "wielded offhand") text = "offhand";
  else if (text === "blade sheath") text = "sheath";
  else if (text.startsWith("used as ")) text = text.slice("used as ".length);
  else if (text.startsWith("worn ")) text = text.split(" ").slice(2).join(" ");
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export interface EquipmentColumns {
  slot: string;
  name: Run[];
  stats: Run[];
}

/** The runs covering text[from, to), split where needed; styles and marks are kept. */
export function sliceRuns(runs: readonly Run[], from: number, to: number): Run[] {
  const out: Run[] = [];
  let at = 0;
  for (const run of runs) {
    const start = at;
    const end = at + run.text.length;
    at = end;
    if (end <= from || start >= to) continue;
    const text = run.text.slice(Math.max(from, start) - start, Math.min(to, end) - start);
    if (text) out.push(text === run.text ? run : { ...run, text });
  }
  return out;
}

/** The three columns of an equipment line, or null when the line is not one. */
export function equipmentColumns(line: LineRecord): EquipmentColumns | null {
  const text = line.text ?? "";
  if (!text.startsWith("<")) return null;
  const m = EQUIPMENT.exec(text);
  if (!m) return null;
  const slot = m[1]!;
  const name = m[2]!;
  const stats = m[3]!;
  const nameStart = text.indexOf(name, slot.length + 2);
  const statsStart = text.length - stats.length;
  const runs = line.runs?.length ? line.runs : [{ text }];
  return {
    slot: slotText(slot),
    name: sliceRuns(runs, nameStart, nameStart + name.length),
    stats: sliceRuns(runs, statsStart, text.length),
  };
}

// ---------------------------------------------------------------------------------------
// Title screen

/** The game's title art as the game sends it (trailing spaces ignored when comparing). */
export const TITLE_ART: readonly string[] = [
  "        _  __          _              _   __  __",
  "       | |/ /___  ___ | |_ _ __ ___  | | |  \\/  | ___   ___  _ __",
  "       | ' // _ \\/ __|| __| '__/ _ \\ | | | |\\/| |/ _ \\ / _ \\| '__|",
  "       | . \\  __/\\__ \\| |_| | |  __/ | | | |  | | (_) | (_) | |",
  "       |_|\\_\\___||___/ \\__|_|  \\___| |_| |_|  |_|\\___/ \\___/|_|",
  "",
];

/** The game's name in spaced capital letters, shown instead of the art in narrow panes. */
export const SPACED_GAME_NAME = GAME_NAME.toUpperCase()
  .split(" ")
  .map((word) => word.split("").join(" "))
  .join("   ");

const ART_LINES = new Map(TITLE_ART.filter((l) => l.trim() !== "").map((l, i) => [l.replace(/\s+$/, ""), i]));

/** "art-first" is the first line of the art (replaced by the name in narrow panes). */
export type BannerKind = "art-first" | "art" | "credit" | null;

/**
 * Which lines are the title screen's banner: lines equal to a line of the title art, and
 * the credit lines after it indented by at least four spaces. Blank lines keep the title
 * screen going; any other line ends it. Tagged lines are never banner lines.
 */
export function bannerKinds(lines: readonly LineRecord[]): BannerKind[] {
  const kinds: BannerKind[] = [];
  let titleScreen = false;
  for (const line of lines) {
    if (line.tag) {
      kinds.push(null);
      continue;
    }
    const text = (line.text ?? "").replace(/\s+$/, "");
    const art = ART_LINES.get(text);
    if (art !== undefined) {
      kinds.push(art === 0 ? "art-first" : "art");
      titleScreen = true;
    } else if (titleScreen && /^ {4,}\S/.test(text)) {
      kinds.push("credit");
    } else {
      kinds.push(null);
      if (text !== "") titleScreen = false;
    }
  }
  return kinds;
}
