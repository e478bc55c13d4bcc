import { describe, expect, it } from "vitest";
import {
  actorChoices,
  buffChoices,
  defaultStep,
  describeEvent,
  eventOf,
  type MatchKind,
  pickWord,
  scopeChoices,
  scriptChoices,
  type TriggerEvent,
  waitSeconds,
  wordPicker,
} from "./triggerRules";

describe("trigger descriptions", () => {
  it.each<[TriggerEvent, string]>([
    [{ kind: "text", match: "contains", pattern: "You are hungry" }, 'a line contains "You are hungry"'],
    [{ kind: "text", match: "starts", pattern: "You" }, 'a line starts with "You"'],
    [{ kind: "text", match: "exact", pattern: "You are hungry" }, 'a line is exactly "You are hungry"'],
    [{ kind: "text", match: "wildcard", pattern: "* tells you" }, 'a line matches "* tells you"'],
    [{ kind: "text", match: "regex", pattern: "(\\w+) tells you" }, 'a line matches regular expression "(\\w+) tells you"'],
    [{ kind: "buff-fades", buff: "*watched*" }, "a buff on my checklist fades"],
    [{ kind: "buff-fades", buff: "*any*" }, "any buff fades"],
    [{ kind: "buff-fades", buff: "sanctuary" }, "sanctuary fades"],
    [{ kind: "health-below", percent: 30 }, "health drops below 30%"],
    [{ kind: "tell" }, "someone sends a tell"],
  ])("%j reads %j", (when, text) => {
    expect(describeEvent(when)).toBe(text);
  });

  it.each<[unknown, TriggerEvent]>([
    [undefined, { kind: "text", match: "contains", pattern: "" }],
    [
      { kind: "text", match: "fuzzy", pattern: "x" },
      { kind: "text", match: "contains", pattern: "x" },
    ],
    [{ kind: "buff-fades" }, { kind: "buff-fades", buff: "*watched*" }],
    [
      { kind: "health-below", percent: "20" },
      { kind: "health-below", percent: 30 },
    ],
  ])("reads the stored event %j as %j", (when, event) => {
    expect(eventOf({ when } as never)).toEqual(event);
  });
});

describe("the word picker", () => {
  it.each<[string, MatchKind, number | null, Array<[string, boolean]>]>([
    // pattern, match, next capture (null: hidden), words and whether each is offered
    [
      "Vex tells you, 'strike orc'",
      "contains",
      1,
      [
        ["Vex", true],
        ["tells", true],
        ["you,", true],
        ["'strike", true],
        ["orc'", true],
      ],
    ],
    [
      "%1 tells you",
      "contains",
      2,
      [
        ["%1", false],
        ["tells", true],
        ["you", true],
      ],
    ],
    [
      "%2 hits * *",
      "wildcard",
      1,
      [
        ["%2", false],
        ["hits", true],
        ["*", false],
        ["*", false],
      ],
    ],
    [
      "'%1', he says",
      "starts",
      2,
      [
        ["'%1',", false],
        ["he", true],
        ["says", true],
      ],
    ],
    [
      "hungry -- now",
      "exact",
      1,
      [
        ["hungry", true],
        ["--", false],
        ["now", true],
      ],
    ],
    ["  ", "contains", null, []],
    ["(\\w+) tells you", "regex", null, []],
    ["%1 %2 %3 %4 %5 %6 %7 %8 %9", "contains", null, []],
  ])("%j (%s)", (pattern, match, slot, words) => {
    const picker = wordPicker(pattern, match);
    if (slot === null) {
      expect(picker).toBeNull();
      return;
    }
    expect(picker!.slot).toBe(slot);
    expect(picker!.words.map((w) => [w.text, w.offered])).toEqual(words);
  });

  it("fills the lowest capture not yet used", () => {
    expect(wordPicker("%1 hits %3", "contains")!.slot).toBe(2);
  });

  it.each<[string, number, number, string]>([
    // pattern, word, capture, result
    ["Vex tells you, 'strike orc'", 4, 1, "Vex tells you, 'strike %1'"],
    ["Vex tells you, 'strike orc'", 0, 2, "%2 tells you, 'strike orc'"],
    ["You are hit by Bob!", 4, 1, "You are hit by %1!"],
    ["  two  spaces\tkept ", 1, 3, "  two  %3\tkept "],
    ["%1 hits --", 2, 2, "%1 hits --"],
  ])("making word %i of %j capture %i gives %j", (pattern, word, slot, result) => {
    expect(pickWord(pattern, word, slot)).toBe(result);
  });
});

describe("the editor's choices", () => {
  it("offers actors with the same character only for steps, each class, each character and a stored value that is not listed", () => {
    const step = actorChoices("name:Vex", ["Brannoc"], true);
    expect(step.slice(0, 4)).toEqual([
      ["self", "the same character"],
      ["focused", "the selected window"],
      ["master", "the master window"],
      ["class:Magic User", "my Magic User"],
    ]);
    expect(step.filter(([value]) => value.startsWith("class:"))).toHaveLength(10);
    expect(step.slice(-2)).toEqual([
      ["name:Brannoc", "Brannoc"],
      ["name:Vex", "Vex"],
    ]);
    const key = actorChoices("class:Ranger", [], false);
    expect(key[0]).toEqual(["focused", "the selected window"]);
    expect(key.at(-1)).toEqual(["class:Ranger", "my Ranger"]);
    expect(actorChoices("class:Cleric", [], false).filter(([v]) => v === "class:Cleric")).toHaveLength(1);
  });

  it("offers scopes, counting anything unknown as all", () => {
    expect(scopeChoices("all", ["Brannoc"])).toEqual([
      ["all", "any of my characters"],
      ["master", "the master window"],
      ["name:Brannoc", "Brannoc"],
    ]);
    expect(scopeChoices("name:Vex", []).at(-1)).toEqual(["name:Vex", "Vex"]);
    expect(scopeChoices("everywhere", [])).toHaveLength(2);
  });

  it("offers the checklist's buffs once besides the watchable ones, and the stored buff", () => {
    const choices = buffChoices("ice shield", ["Bless", " rage "]);
    expect(choices.slice(0, 3)).toEqual([
      ["*watched*", "any buff on my checklist"],
      ["*any*", "any buff at all"],
      ["sanctuary", "sanctuary"],
    ]);
    expect(choices.filter(([v]) => v.toLowerCase() === "bless")).toHaveLength(1);
    expect(choices.slice(-2)).toEqual([
      ["rage", "rage"],
      ["ice shield", "ice shield"],
    ]);
  });

  it("offers each script name once and marks a stored one that is gone", () => {
    expect(scriptChoices("heal", ["heal", "Heal", "buff"])).toEqual([
      ["heal", "heal"],
      ["buff", "buff"],
    ]);
    expect(scriptChoices("old", ["buff"]).at(-1)).toEqual(["old", "old (unavailable)"]);
    expect(scriptChoices("", [])).toEqual([]);
  });
});

describe("steps", () => {
  it("start with the defaults of their type", () => {
    expect(defaultStep("set-variable")).toEqual({ type: "set-variable", name: "", value: "%1", as: "self" });
    expect(defaultStep("highlight")).toEqual({ type: "highlight", color: "rgba(230,190,40,.30)" });
    expect(defaultStep("wait")).toEqual({ type: "wait", ms: 300 });
    expect(defaultStep("script", "heal")).toEqual({ type: "script", name: "heal" });
    expect(defaultStep("lua")).toEqual({ type: "lua", code: '-- send("say hello")\n' });
  });

  it.each([
    [300, "0.30"],
    [1000, "1"],
    [1250, "1.25"],
    [0, "0"],
    [60000, "60"],
  ])("a wait of %i ms reads %s s", (ms, text) => {
    expect(waitSeconds(ms)).toBe(text);
  });
});
