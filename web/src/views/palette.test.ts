import { describe, expect, it } from "vitest";
import { PALETTE, colourCss, runCss, TEXT_BG, TEXT_FG } from "./palette";

describe("text colours", () => {
  it.each([
    [0, PALETTE[0]],
    [9, PALETTE[9]],
    [15, PALETTE[15]],
    ["#A0b1C2", "#a0b1c2"],
    [16, undefined],
    [-1, undefined],
    [1.5, undefined],
    ["red", undefined],
    ["#abc", undefined],
    [undefined, undefined],
  ])("colour %j → %s", (colour, css) => {
    expect(colourCss(colour as number | string | undefined)).toBe(css);
  });

  it.each([
    ["no style", undefined, {}],
    ["palette fg, bold", { fg: 9, bold: true }, { color: PALETTE[9], fontWeight: "700" }],
    ["rgb fg and bg", { fg: "#112233", bg: 4 }, { color: "#112233", backgroundColor: PALETTE[4] }],
    ["italic, underline", { italic: true, underline: true }, { fontStyle: "italic", textDecoration: "underline" }],
    ["inverse with colours", { fg: 2, bg: 0, inverse: true }, { color: PALETTE[0], backgroundColor: PALETTE[2] }],
    ["inverse without colours", { inverse: true }, { color: TEXT_BG, backgroundColor: TEXT_FG }],
  ])("%s", (_name, style, css) => {
    expect(runCss(style)).toEqual(css);
  });
});
