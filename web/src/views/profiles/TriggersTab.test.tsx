// The Triggers tab on the real core: the list with its filter, order and built-in
// triggers, and the trigger editor, whose edits end up in the profile the core keeps.

import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RealCore } from "../testing/realCore";
import { TYPING_PAUSE_MS } from "./bufferedList";
import {
  all,
  button,
  byId,
  choose,
  field,
  fields,
  keyDown,
  leave,
  openProfiles,
  optionTexts,
  press,
  select,
  started,
  type,
  unmount,
  win,
  within,
} from "./profilesFixture";
import type { Trigger } from "./triggerRules";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  vi.useRealTimers();
  unmount(root);
});

const triggersOf = (rc: RealCore, id = "everyone") => byId(rc, id).triggers as Trigger[];
const rows = () => all("[data-testid=trigger]");
const rowTexts = () =>
  rows().map((r) => [r.querySelector(".trigger-title")!.textContent, r.querySelector(".trigger-description")!.textContent]);
const editor = () => within("[data-testid=trigger-editor]");

/** The Triggers tab open on Everyone, with the triggers given first. */
async function onTriggers(triggers?: Trigger[], options: Parameters<typeof started>[1] = {}) {
  const s = await started(root, options);
  if (triggers) s.rc.intent({ op: "automation.profile.update", profile: { ...byId(s.rc, "everyone"), triggers } });
  openProfiles(s.app);
  expect(within("[role=tab][aria-selected=true]")!.textContent).toBe("Triggers");
  return s;
}

const textTrigger = (id: string, name: string, pattern: string, group?: string): Trigger => ({
  id,
  name,
  ...(group ? { group } : {}),
  enabled: true,
  scope: "all",
  when: { kind: "text", match: "contains", pattern },
  actions: [{ type: "send", command: "eat", as: "self" }],
});

describe("the trigger list", () => {
  it("shows the built-in triggers of Everyone with what each watches, and the hint and help", async () => {
    await onTriggers();
    expect(within(".triggers-tab > .profiles-hint")!.textContent).toBe(
      "Choose what to watch, then what to do. Try a banner first to check that the trigger fires.",
    );
    expect(within("[data-testid=trigger-help] summary")!.textContent).toBe("Trigger examples and reference");
    expect(rowTexts()).toEqual([
      ["A watched buff fades: alert me", "When a buff on my checklist fades"],
      ["A watched buff fades: tell the group", "When a buff on my checklist fades"],
      ["Someone sends a tell: play a sound", "When someone sends a tell"],
      ["Health drops below 30%: warn me", "When health drops below 30%"],
    ]);
    expect(rows().map((r) => (r.querySelector("input[type=checkbox]") as HTMLInputElement).checked)).toEqual([true, false, true, true]);
    expect(button("Bring back the built-in triggers")).toBeUndefined();
  });

  it("switches a trigger on and off, moves it in the execution order and deletes it", async () => {
    const { rc } = await onTriggers([
      textTrigger("a", "Eat", "hungry"),
      textTrigger("b", "", "thirsty"),
      textTrigger("c", "Rest", "tired"),
    ]);
    expect(rowTexts()[1]).toEqual(["Unnamed trigger", 'When a line contains "thirsty"']);

    act(() => (rows()[0]!.querySelector("input[type=checkbox]") as HTMLElement).click());
    expect(triggersOf(rc)[0]!.enabled).toBe(false);

    const up = (row: number) => button("Move trigger up in execution order (All groups, no search)", rows()[row])!;
    const down = (row: number) => button("Move trigger down in execution order (All groups, no search)", rows()[row])!;
    expect(up(0).disabled).toBe(true);
    expect(down(2).disabled).toBe(true);
    act(() => down(0).click());
    expect(triggersOf(rc).map((t) => t.id)).toEqual(["b", "a", "c"]);
    act(() => up(2).click());
    expect(triggersOf(rc).map((t) => t.id)).toEqual(["b", "c", "a"]);

    act(() => button("Delete this trigger", rows()[1])!.click());
    expect(triggersOf(rc).map((t) => t.id)).toEqual(["b", "a"]);
  });

  it("narrows the list by a search over names and descriptions and by group, and moves only in the whole list", async () => {
    const { rc } = await onTriggers([
      textTrigger("a", "Eat", "hungry", "food"),
      textTrigger("b", "Drink", "thirsty", "food"),
      textTrigger("c", "Rest", "tired"),
    ]);
    type(within("[data-testid=trigger-search]") as HTMLInputElement, "THIRST");
    expect(rowTexts().map(([name]) => name)).toEqual(["Drink"]);
    expect(button("Move trigger up in execution order (All groups, no search)", rows()[0])!.disabled).toBe(true);
    type(within("[data-testid=trigger-search]") as HTMLInputElement, "nothing like it");
    expect(within("[data-testid=no-triggers]")!.textContent).toBe("No triggers match this view.");
    type(within("[data-testid=trigger-search]") as HTMLInputElement, "");

    const groups = within("[data-testid=trigger-group-filter]") as HTMLSelectElement;
    expect(optionTexts(groups)).toEqual(["All groups", "Ungrouped", "food"]);
    choose(groups, "g:food");
    expect(rowTexts().map(([name]) => name)).toEqual(["Eat", "Drink"]);
    expect(button("Move trigger down in execution order (All groups, no search)", rows()[0])!.disabled).toBe(true);
    press("Pause group");
    expect(byId(rc, "everyone").pausedGroups?.triggers).toEqual(["food"]);
    expect(rowTexts()[0]![1]).toBe('food · Group paused · When a line contains "hungry"');

    press("New trigger");
    expect(triggersOf(rc).at(-1)).toMatchObject({ group: "food" });
    press("Done");
    press("Resume group");
    expect(rowTexts()[0]![1]).toBe('food · When a line contains "hungry"');
  });

  it("brings back the built-in triggers Everyone is missing, and only in Everyone", async () => {
    const { rc } = await onTriggers();
    act(() => button("Delete this trigger", rows()[2])!.click());
    act(() => button("Delete this trigger", rows()[0])!.click());
    expect(triggersOf(rc).map((t) => t.id)).toEqual(["stock-fade-gsay", "stock-low-health"]);
    press("Bring back the built-in triggers");
    expect(triggersOf(rc).map((t) => t.id)).toEqual(["stock-fade-gsay", "stock-low-health", "stock-fade-alert", "stock-tell"]);
    expect(button("Bring back the built-in triggers")).toBeUndefined();

    act(() => button("Delete this trigger", rows()[0])!.click());
    choose(within("[data-testid=profile-choice]") as HTMLSelectElement, "tank");
    expect(button("Bring back the built-in triggers")).toBeUndefined();
  });
});

describe("the trigger editor", () => {
  it("makes a new trigger that watches for a line and sends a command, and opens it", async () => {
    const { rc } = await onTriggers([]);
    press("New trigger");
    const made = triggersOf(rc)[0]!;
    expect(made).toEqual({
      id: expect.stringMatching(/^u[0-9a-z]+$/),
      name: "",
      enabled: true,
      scope: "all",
      when: { kind: "text", match: "contains", pattern: "" },
      actions: [{ type: "send", command: "", as: "self" }],
    });
    expect(editor()).not.toBeNull();
    expect(field("Name this trigger").placeholder).toBe("Name this trigger");
    expect(field("Group").placeholder).toBe("Optional group");
    expect(field("Group").maxLength).toBe(50);
    expect(field("Pattern").placeholder).toBe("You are hungry");
    expect(field("Command").placeholder).toBe("cast 'heal' %1");
    expect(optionTexts(select("When"))).toEqual(["a line of text appears", "a buff fades", "health drops below", "someone sends a tell"]);
    expect(optionTexts(select("Match"))).toEqual(["contains", "starts with", "is exactly", "matches (use * for anything)"]);
    expect(editor()!.textContent).toContain(
      "Steps run top to bottom. Add a Wait step to pause between them. Use %name for the character who triggered the rule and %1 for the first captured value.",
    );

    press("Done");
    expect(editor()).toBeNull();
    expect(rowTexts()).toEqual([["Unnamed trigger", 'When a line contains ""']]);
  });

  it("saves what is typed after a pause in typing, when the field is left, and when the window closes", async () => {
    vi.useFakeTimers();
    const { rc } = await onTriggers([textTrigger("a", "Eat", "hungry")]);
    press("Edit");
    type(field("Name this trigger"), "Eat bread");
    expect(triggersOf(rc)[0]!.name).toBe("Eat");
    act(() => void vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(triggersOf(rc)[0]!.name).toBe("Eat bread");

    type(field("Pattern"), "You are hungry");
    leave(field("Pattern"));
    expect(triggersOf(rc)[0]!.when).toEqual({ kind: "text", match: "contains", pattern: "You are hungry" });

    type(field("Command"), "eat bread");
    keyDown(win()!, { key: "Escape" });
    expect(win()).toBeNull();
    expect(triggersOf(rc)[0]!.actions).toEqual([{ type: "send", command: "eat bread", as: "self" }]);
  });

  it("resets the event to the chosen kind's default and offers its choices", async () => {
    const { rc, app } = await onTriggers([textTrigger("a", "Eat", "hungry")], { warrior: true });
    choose(within("[data-testid=profile-choice]") as HTMLSelectElement, "everyone");
    press("Edit");
    const when = () => triggersOf(rc)[0]!.when;

    choose(select("When"), "buff-fades");
    expect(when()).toEqual({ kind: "buff-fades", buff: "*watched*" });
    const buffs = optionTexts(select("Buff"));
    expect(buffs.slice(0, 3)).toEqual(["any buff on my checklist", "any buff at all", "sanctuary"]);
    expect(buffs).toContain("phantom clone");
    choose(select("Buff"), "stone skin");
    expect(when()).toEqual({ kind: "buff-fades", buff: "stone skin" });

    choose(select("When"), "health-below");
    expect(when()).toEqual({ kind: "health-below", percent: 30 });
    const percent = field("Health threshold");
    act(() => {
      percent.value = "150";
      percent.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(when()).toEqual({ kind: "health-below", percent: 99 });
    expect(percent.value).toBe("99");

    choose(select("When"), "tell");
    expect(when()).toEqual({ kind: "tell" });
    expect(select("Match")).toBeNull();

    expect(optionTexts(select("Characters watched"))).toEqual(["any of my characters", "the master window", "Brannoc"]);
    choose(select("Characters watched"), "name:Brannoc");
    expect(triggersOf(rc)[0]!.scope).toBe("name:Brannoc");
    expect(app.banners()).toEqual([]);
  });

  it("offers regular expressions and Lua only with the advanced options", async () => {
    const { rc } = await onTriggers([textTrigger("a", "Eat", "hungry")]);
    press("Edit");
    expect(optionTexts(select("Step"))).not.toContain("Run Lua (advanced)");
    const advanced = all("label.trigger-check").find((l) => l.textContent === " Show advanced options (regular expressions, Lua)")!;
    act(() => advanced.querySelector("input")!.click());
    expect(optionTexts(select("Match")).at(-1)).toBe("matches regular expression");
    choose(select("Match"), "regex");
    choose(select("Step"), "lua");
    expect(triggersOf(rc)[0]!.actions).toEqual([{ type: "lua", code: '-- send("say hello")\n' }]);
    expect(within("[data-testid=word-picker]")).toBeNull();

    // Opened again, a trigger with a regular expression or Lua starts with them shown.
    press("Done");
    press("Edit");
    expect(optionTexts(select("Match")).at(-1)).toBe("matches regular expression");
    expect(field("Lua code").value).toBe('-- send("say hello")\n');
  });

  it("turns a word of the pattern into the next capture, keeping its punctuation", async () => {
    const { rc } = await onTriggers([textTrigger("a", "Strike", "Vex tells you, 'strike orc'")]);
    press("Edit");
    const picker = () => within("[data-testid=word-picker]")!;
    expect(picker().querySelector("span")!.textContent).toBe("Click a word that changes from line to line to make it %1:");
    press("orc'", picker());
    expect(triggersOf(rc)[0]!.when).toMatchObject({ pattern: "Vex tells you, 'strike %1'" });
    expect(picker().querySelector("span")!.textContent).toBe("Click a word that changes from line to line to make it %2:");
    expect(button("%1'", picker())).toBeUndefined(); // shown, not offered
    expect(picker().textContent).toContain("%1'");
    press("Vex", picker());
    expect(triggersOf(rc)[0]!.when).toMatchObject({ pattern: "%2 tells you, 'strike %1'" });

    expect(picker().querySelector(".profiles-hint")!.textContent).not.toContain("A * matches anything");
    choose(select("Match"), "wildcard");
    expect(picker().querySelector(".profiles-hint")!.textContent).toMatch(/ A \* matches anything and is numbered the same way\.$/);
  });

  it("makes a trigger from a recent line of the chosen window", async () => {
    const { rc } = await onTriggers([textTrigger("a", "Eat", "")]);
    rc.intent({ op: "main.add" });
    rc.latestEngine().open().text("You are hungry.\n   Vex tells you, 'hi'  \n\nYou are hungry.\n");
    rc.intent({ op: "main.add" });
    rc.latestEngine().open();
    // The Profiles window follows the windows as they come; the picker starts on the selected one.
    press("Edit");
    press("Pick from recent lines");
    const recent = () => within("[data-testid=recent-lines]")!;
    expect(optionTexts(select("Window", recent()))).toEqual(["Character 1's window", "Character 2's window"]);
    expect(select("Window", recent()).value).toBe("s2");
    expect(recent().textContent).toContain("No lines yet. Play a little, then come back.");
    choose(select("Window", recent()), "s1");
    expect(all("[data-testid=recent-line]").map((b) => b.textContent)).toEqual(["You are hungry.", "Vex tells you, 'hi'"]);

    choose(select("Match"), "exact");
    press("Vex tells you, 'hi'");
    expect(triggersOf(rc)[0]!.when).toEqual({ kind: "text", match: "contains", pattern: "Vex tells you, 'hi'" });
    expect(within("[data-testid=recent-lines]")).toBeNull();
    expect(button("Pick from recent lines")).toBeDefined();
  });

  it("edits the steps: each type's fields and defaults, and adding, moving and removing", async () => {
    const { rc } = await onTriggers([textTrigger("a", "Eat", "hungry")], { warrior: true });
    choose(within("[data-testid=profile-choice]") as HTMLSelectElement, "everyone");
    press("Edit");
    const steps = () => triggersOf(rc)[0]!.actions;
    const rowsOfSteps = () => all("[data-testid=trigger-step]");

    expect(optionTexts(select("Step"))).toEqual([
      "Send a command",
      "Say to my group",
      "Set a variable",
      "Play a sound",
      "Show a banner",
      "Highlight the line",
      "Wait before the next step",
      "Run a saved Lua script",
    ]);
    const actors = optionTexts(select("Character", rowsOfSteps()[0]));
    expect(actors.slice(0, 4)).toEqual(["the same character", "the selected window", "the master window", "my Magic User"]);
    expect(actors).toContain("my Cleric");
    expect(actors.at(-1)).toBe("Brannoc");
    choose(select("Character", rowsOfSteps()[0]), "class:Cleric");
    expect(steps()[0]).toEqual({ type: "send", command: "eat", as: "class:Cleric" });

    press("Add a step after this step", rowsOfSteps()[0]);
    choose(select("Step", rowsOfSteps()[1]), "wait");
    expect(steps()[1]).toEqual({ type: "wait", ms: 300 });
    expect(rowsOfSteps()[1]!.textContent).toContain("milliseconds (0.30 s), then carry on");
    const ms = field("Milliseconds", rowsOfSteps()[1]);
    expect([ms.min, ms.max, ms.step]).toEqual(["0", "60000", "50"]);

    press("Add a step");
    choose(select("Step", rowsOfSteps()[2]), "sound");
    expect(optionTexts(select("Sound"))).toEqual(["Ding", "Alarm", "Chime", "Urgent health", "Forged find"]);
    choose(select("Sound"), "urgent");
    press("Move step up", rowsOfSteps()[2]);
    expect(steps().map((s) => s.type)).toEqual(["send", "sound", "wait"]);
    press("Move step down", rowsOfSteps()[0]);
    expect(steps()).toEqual([
      { type: "sound", sound: "urgent" },
      { type: "send", command: "eat", as: "class:Cleric" },
      { type: "wait", ms: 300 },
    ]);

    choose(select("Step", rowsOfSteps()[2]), "highlight");
    expect(optionTexts(select("Colour"))).toEqual(["Red", "Yellow", "Green", "Blue", "Purple"]);
    choose(select("Colour"), "rgba(70,130,230,.30)");
    choose(select("Step", rowsOfSteps()[0]), "set-variable");
    expect(steps()[0]).toEqual({ type: "set-variable", name: "", value: "%1", as: "self" });
    expect([field("Variable name").placeholder, field("Value").placeholder]).toEqual(["target", "%1"]);
    choose(select("Step", rowsOfSteps()[1]), "script");
    expect(steps()[1]).toEqual({ type: "script", name: "" });
    expect(rowsOfSteps()[1]!.textContent).toContain("Add a named script under Profiles → Scripts.");
    expect(optionTexts(select("Script"))).toEqual(["Choose a script"]);
    expect(field("Arguments").placeholder).toBe("Optional arguments, e.g. %1");

    press("Remove this step", rowsOfSteps()[0]);
    expect(steps()).toEqual([
      { type: "script", name: "" },
      { type: "highlight", color: "rgba(70,130,230,.30)" },
    ]);
  });

  it("offers the scripts of Everyone and of the profile, and marks a saved one that is gone", async () => {
    const { rc } = await onTriggers();
    const caster = byId(rc, "caster");
    rc.intent({ op: "automation.profile.update", profile: { ...byId(rc, "everyone"), scripts: [{ id: "1", name: "heal", code: "" }] } });
    rc.intent({
      op: "automation.profile.update",
      profile: {
        ...caster,
        scripts: [{ id: "2", name: "nuke", code: "" }],
        triggers: [{ ...textTrigger("a", "Old", "x"), actions: [{ type: "script", name: "gone" }] }],
      },
    });
    choose(within("[data-testid=profile-choice]") as HTMLSelectElement, "caster");
    press("Edit");
    expect(optionTexts(select("Script"))).toEqual(["Choose a script", "heal", "nuke", "gone (unavailable)"]);
    expect(select("Script").value).toBe("gone");
    choose(select("Step"), "banner");
    choose(select("Step"), "script");
    expect((byId(rc, "caster").triggers as Trigger[])[0]!.actions).toEqual([{ type: "script", name: "heal" }]);
    expect(fields("Banner text")).toEqual([]);
  });

  it("keeps the conditions and the battle box with the trigger", async () => {
    const { rc } = await onTriggers([textTrigger("a", "Eat", "hungry")]);
    press("Edit");
    const battle = all("label.trigger-check").find(
      (l) => l.textContent === " End all commands from this trigger if the character leaves battle",
    )!;
    expect(editor()!.textContent).toContain("Applies when the triggering character is already in battle.");
    act(() => battle.querySelector("input")!.click());
    expect(triggersOf(rc)[0]!.stopWhenBattleEnds).toBe(true);

    press("Add condition");
    type(field("First value"), "${mana}");
    choose(select("Comparison"), "at-least");
    type(field("Second value"), "50");
    leave(field("Second value"));
    expect(triggersOf(rc)[0]!.conditions).toEqual([{ left: "${mana}", comparison: "at-least", right: "50" }]);
    expect(editor()!.textContent).not.toContain("Otherwise");
  });
});

describe("a trigger made in the tab", () => {
  it("fires on a line of game text and sends its command with the capture", async () => {
    const { rc } = await onTriggers([], { warrior: true });
    const engine = rc.latestEngine();
    choose(within("[data-testid=profile-choice]") as HTMLSelectElement, "everyone");
    press("New trigger");
    type(field("Pattern"), "Vex tells you, 'strike orc'");
    leave(field("Pattern"));
    press("orc'", within("[data-testid=word-picker]")!);
    type(field("Command"), "kill %1");
    press("Done");

    engine.text("Vex tells you, 'strike goblin'\n");
    expect(engine.inputs()).toContain("kill goblin");
  });
});
