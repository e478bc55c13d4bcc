// Colours of the game text: the 16-entry palette on the dark background, and the
// mapping from a run's style to inline CSS.

import type { Colour, RunStyle } from "./model";

/** Palette indexes 0–7 normal, 8–15 bright; tuned for the dark text background. */
export const PALETTE: readonly string[] = [
  "#555c6b", // 0 black (lifted so it stays readable)
  "#d0564f", // 1 red
  "#6cb05a", // 2 green
  "#c9a544", // 3 yellow
  "#4f84d1", // 4 blue
  "#b063bd", // 5 magenta
  "#45a9b3", // 6 cyan
  "#c5cad3", // 7 white
  "#727a8a", // 8 bright black (grey)
  "#ff6e66", // 9 bright red
  "#95e27e", // 10 bright green
  "#f3d66b", // 11 bright yellow
  "#82b3ff", // 12 bright blue
  "#e390f0", // 13 bright magenta
  "#78e2ea", // 14 bright cyan
  "#f4f6fa", // 15 bright white
];

export const TEXT_FG = "var(--text-fg)";
export const TEXT_BG = "var(--text-bg)";

const HEX = /^#[0-9a-fA-F]{6}$/;

/** CSS colour of a palette index or "#rrggbb"; undefined for none or anything unknown. */
export function colourCss(colour: Colour | undefined): string | undefined {
  if (typeof colour === "number") return Number.isInteger(colour) ? PALETTE[colour] : undefined;
  if (typeof colour === "string" && HEX.test(colour)) return colour.toLowerCase();
  return undefined;
}

export type RunCss = Partial<Record<"color" | "backgroundColor" | "fontWeight" | "fontStyle" | "textDecoration", string>>;

/** Inline CSS of a run; an empty object for unstyled text. */
export function runCss(style: RunStyle | undefined): RunCss {
  if (!style) return {};
  const css: RunCss = {};
  let fg = colourCss(style.fg);
  let bg = colourCss(style.bg);
  if (style.inverse) [fg, bg] = [bg ?? TEXT_BG, fg ?? TEXT_FG];
  if (fg) css.color = fg;
  if (bg) css.backgroundColor = bg;
  if (style.bold) css.fontWeight = "700";
  if (style.italic) css.fontStyle = "italic";
  if (style.underline) css.textDecoration = "underline";
  return css;
}
