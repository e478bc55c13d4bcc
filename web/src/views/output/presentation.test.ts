import { describe, expect, it } from "vitest";
import type { LineRecord, RunStyle } from "../../core/events";
import {
  bannerKinds,
  colourCss,
  highlightCss,
  effectClass,
  effectFlash,
  equipmentColumns,
  findWebLinks,
  runCss,
  shownStyle,
  slotText,
  SPACED_GAME_NAME,
  THEMES,
  TITLE_ART,
  themeVars,
  trimTrailingSpace,
} from "./presentation";

describe("run styles", () => {
  it.each<[string, RunStyle | undefined, Partial<ReturnType<typeof shownStyle>>]>([
    ["default", undefined, { fg: null, bg: null, heavy: false }],
    ["bold with default fg is heavier type", { bold: true }, { fg: null, heavy: true }],
    ["bold with palette fg below 8 shows the bright colour", { fg: 1, bold: true }, { fg: 9, heavy: false }],
    ["bold with bright palette fg shows nothing more", { fg: 12, bold: true }, { fg: 12, heavy: false }],
    ["bold with rgb fg shows nothing more", { fg: "rgb(1,2,3)", bold: true }, { fg: "rgb(1,2,3)", heavy: false }],
    ["inverse without colours", { inverse: true }, { fg: 0, bg: 7 }],
    ["inverse swaps colours", { fg: 2, bg: 4, inverse: true }, { fg: 4, bg: 2 }],
    ["inverse with fg only", { fg: 3, inverse: true }, { fg: 0, bg: 3 }],
    ["inverse with bg only", { bg: "rgb(9,9,9)", inverse: true }, { fg: "rgb(9,9,9)", bg: 7 }],
    ["inverse then bold brightens the swapped fg", { bg: 5, bold: true, inverse: true }, { fg: 13, bg: 7, heavy: false }],
    ["italic and underline", { italic: true, underline: true }, { italic: true, underline: true }],
  ])("%s", (_name, style, shown) => {
    expect(shownStyle(style)).toMatchObject(shown);
  });

  it.each<[unknown, string | undefined]>([
    [0, "var(--km-p0)"],
    [15, "var(--km-p15)"],
    [16, undefined],
    [-1, undefined],
    [1.5, undefined],
    ["rgb(255,0,0)", "rgb(255, 0, 0)"],
    ["rgb(1, 2, 3)", "rgb(1, 2, 3)"],
    ["rgb(256,0,0)", undefined],
    ["#A0b1C2", "#a0b1c2"],
    ["#abc", undefined],
    ["red", undefined],
    [null, undefined],
  ])("colour %j → %s", (colour, css) => {
    expect(colourCss(colour as never)).toBe(css);
  });

  // Trigger highlights are translucent, as the trigger editor's five colours store them.
  it.each<[string | null, string | undefined]>([
    ["rgba(220,60,50,.30)", "rgba(220, 60, 50, 0.3)"],
    ["rgba(70, 130, 230, 1)", "rgba(70, 130, 230, 1)"],
    ["rgba(70,130,230,1.5)", undefined],
    ["rgba(300,0,0,.3)", undefined],
    ["rgb(60,20,20)", "rgb(60, 20, 20)"],
    ["url(x)", undefined],
    [null, undefined],
  ])("highlight %j → %s", (colour, css) => {
    expect(highlightCss(colour)).toBe(css);
  });

  it.each<[RunStyle | undefined, object]>([
    [undefined, {}],
    [{ fg: 1, bold: true }, { color: "var(--km-p9)" }],
    [
      { bold: true, italic: true },
      { fontWeight: "700", fontStyle: "italic" },
    ],
    [
      { fg: "rgb(1,2,3)", bg: 4, underline: true },
      { color: "rgb(1, 2, 3)", backgroundColor: "var(--km-p4)", textDecoration: "underline" },
    ],
    [{ inverse: true }, { color: "var(--km-p0)", backgroundColor: "var(--km-p7)" }],
  ])("css of %j", (style, css) => {
    expect(runCss(style)).toEqual(css);
  });
});

describe("palettes", () => {
  it.each([
    ["light", 0, "#1a1f29"],
    ["light", 1, "#b3261e"],
    ["light", 7, "#5a6373"],
    ["light", 11, "#a56a00"],
    ["light", 15, "#1a1f29"],
    ["dark", 0, "#5c6370"],
    ["dark", 6, "#5cc4d0"],
    ["dark", 8, "#7f8898"],
    ["dark", 9, "#ff8a80"],
    ["dark", 15, "#ffffff"],
  ] as const)("%s %i is %s", (theme, index, colour) => {
    expect(THEMES[theme].palette[index]).toBe(colour);
  });

  it.each(Object.values(THEMES).map((t) => [t.name, t] as const))("%s has 16 colours and its own custom properties", (_name, theme) => {
    expect(theme.palette).toHaveLength(16);
    for (const c of [...theme.palette, theme.fg, theme.bg]) expect(c).toMatch(/^#[0-9a-f]{6}$/);
    const vars = themeVars(theme);
    expect(vars["--km-p3"]).toBe(theme.palette[3]);
    expect(vars["--km-bg"]).toBe(theme.bg);
  });

  it("the added themes are one dark and one light, each distinct", () => {
    expect([THEMES.forgebound.dark, THEMES["gilded-parchment"].dark]).toEqual([true, false]);
    const sets = Object.values(THEMES).map((t) => t.palette.join());
    expect(new Set(sets).size).toBe(sets.length);
  });
});

describe("web addresses in plain text", () => {
  it.each<[string, Array<string | [string, string]>]>([
    ["no address here", ["no address here"]],
    ["see https://example.com.", ["see ", ["https://example.com", "https://example.com/"], "."]],
    ["(see http://a.example/x_(y)).", ["(see ", ["http://a.example/x_(y)", "http://a.example/x_(y)"], ")."]],
    ["[http://a.example/b]", ["[", ["http://a.example/b", "http://a.example/b"], "]"]],
    ["{https://a.example/?q={x}}!?", ["{", ["https://a.example/?q={x}", "https://a.example/?q={x}"], "}!?"]],
    ["go HTTP://Example.COM/Path;,", ["go ", ["HTTP://Example.COM/Path", "http://example.com/Path"], ";,"]],
    ["<https://a.example/>", ["<", ["https://a.example/", "https://a.example/"], ">"]],
    [
      '"http://a.example/q" and https://b.example',
      ['"', ["http://a.example/q", "http://a.example/q"], '" and ', ["https://b.example", "https://b.example/"]],
    ],
    ["creds http://user:pw@a.example/ no", ["creds http://user:pw@a.example/ no"]],
    ["no host http:// here", ["no host http:// here"]],
    ["back http://a.example\\b", ["back http://a.example\\b"]],
    ["ftp://a.example", ["ftp://a.example"]],
  ])("%j", (text, expected) => {
    const pieces = findWebLinks(text).map((p) => (p.url ? [p.text, p.url] : p.text));
    expect(pieces).toEqual(expected);
  });
});

describe("effect marks", () => {
  it.each<[object | undefined, boolean, string | null]>([
    [undefined, true, null],
    [{ "7": 5 }, true, "slow"],
    [{ "7": 2 }, true, "fast"],
    [{ "7": 1 }, true, "fast"],
    [{ "7": 5 }, false, null],
    [{ "8": 1 }, true, null],
    [{ "7": { rounds: 5 } }, true, null],
  ])("effects %j, flashing %s → %s", (effects, on, speed) => {
    expect(effectFlash(7, effects as never, on)).toBe(speed);
  });

  it.each([
    [{ id: 1, kind: "r" }, "effect-r"],
    [{ id: 1, kind: "g" }, "effect-g"],
    [{ id: 1 }, "effect-g"],
  ])("colour of %j", (mark, cls) => {
    expect(effectClass(mark)).toBe(cls);
  });
});

describe("line anchors", () => {
  it("drops trailing white space of the last runs", () => {
    expect(trimTrailingSpace([{ text: "A goblin " }, { text: "stands", style: { fg: 1 } }, { text: "  " }, { text: " " }])).toEqual([
      { text: "A goblin " },
      { text: "stands", style: { fg: 1 } },
    ]);
    expect(trimTrailingSpace([{ text: "x  ", style: { bold: true } }])).toEqual([{ text: "x", style: { bold: true } }]);
  });
});

describe("equipment lines", () => {
  const line = (text: string): LineRecord => ({ text, runs: [{ text }] });

  it.each<[string, [string, string, string] | null]>([
    ["<used as light>      a brass lantern      (Light 24)", ["Light", "a brass lantern", "(Light 24)"]],
    ["<wielded>            a long sword  (+2 hit)", ["Wielded", "a long sword", "(+2 hit)"]],
    ["<wielded offhand>\ta dirk\t\t(-1 ac)", ["Offhand", "a dirk", "(-1 ac)"]],
    ["<held>  a small orb   (3 charges)", ["Held", "a small orb", "(3 charges)"]],
    ["<blade sheath>   a plain scabbard  (+0)", ["Sheath", "a plain scabbard", "(+0)"]],
    ["<worn on body>       a leather jerkin  (+3 ac) (glowing)", ["Body", "a leather jerkin", "(+3 ac) (glowing)"]],
    ["<worn about waist>   a wide belt  (+1 str)", ["Waist", "a wide belt", "(+1 str)"]],
    ["<worn as shield>   a round shield  (+5 ac)", ["Shield", "a round shield", "(+5 ac)"]],
    ["<worn around neck>   an amulet of the moor  (+1 wis)", ["Neck", "an amulet of the moor", "(+1 wis)"]],
    ["<worn on>   a ring  (+1)", null],
    ["<worn under shirt>   a vest  (+1)", null],
    ["<held>  a small orb (3 charges)", null],
    ["<held>  a small orb  (glowing)", null],
    ["<floating>  a wisp  (+1)", null],
    ["You are using: <held>  a small orb  (+1)", null],
  ])("%j", (text, columns) => {
    const got = equipmentColumns(line(text));
    expect(got && [got.slot, got.name.map((r) => r.text).join(""), got.stats.map((r) => r.text).join("")]).toEqual(columns);
  });

  it("keeps the runs' styles in the name and stats columns", () => {
    const got = equipmentColumns({
      text: "<held>   a red orb  (+1 hit)",
      runs: [
        { text: "<held>   a " },
        { text: "red", style: { fg: 1 } },
        { text: " orb  (" },
        { text: "+1", style: { fg: 10 } },
        { text: " hit)" },
      ],
    });
    expect(got?.name).toEqual([{ text: "a " }, { text: "red", style: { fg: 1 } }, { text: " orb" }]);
    expect(got?.stats).toEqual([{ text: "(" }, { text: "+1", style: { fg: 10 } }, { text: " hit)" }]);
  });

  it.each([
    ["used as light", "Light"],
    ["worn on left finger", "Left finger"],
    ["wielded offhand", "Offhand"],
    ["blade sheath", "Sheath"],
  ])("slot %j reads %j", (slot, text) => {
    expect(slotText(slot)).toBe(text);
  });
});

describe("title screen banner", () => {
  const plain = (text: string, tag?: string): LineRecord => ({ text, runs: text ? [{ text }] : [], ...(tag ? { tag } : {}) });

  it("marks the art and the credits after it, never tagged lines, and ends at other text", () => {
    const lines = [
      plain("    indented before any art"),
      plain(TITLE_ART[0]! + "   "),
      plain(TITLE_ART[1]!),
      plain(TITLE_ART[2]!, "room"),
      plain(""),
      plain("          Wind over heather, a town at the edge of the moor,"),
      plain("\tnot four spaces"),
      plain("By what name do you wish to be known? "),
      plain("          indented after the title screen"),
    ];
    expect(bannerKinds(lines)).toEqual([null, "art-first", "art", null, null, "credit", null, null, null]);
    expect(SPACED_GAME_NAME).toBe("K E S T R E L   M O O R");
  });
});
