import { describe, expect, it } from "vitest";
import { routeFromGameAlias } from "./aliasPaste";

describe("a pasted game-alias route", () => {
  it.each<[string, string | null]>([
    ["n*e*s", "n;e;s"],
    [" N * open North * nw ", "n;open north;nw"],
    ["u*d", "u;d"],
    ["n", null], // one step is no route
    ["n*look", null],
    ["n*open n", null], // a door takes the full direction
    ["n**e", null],
    ["cast 'heal' %1", null],
  ])("%j gives %j", (pasted, expected) => {
    expect(routeFromGameAlias(pasted)).toBe(expected);
  });
});
