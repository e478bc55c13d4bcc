// The autopilot on the real core: the Auto switch of a character window, "Stop autopilot"
// in the top bar, and the Autopilot tab, whose edits end up in the profile the core keeps
// and whose rules the core then runs in a fight.

import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AutopilotRule } from "./autopilotRules";
import { TYPING_PAUSE_MS } from "./bufferedList";
import {
  all,
  button,
  byId,
  choose,
  field,
  fields,
  openProfiles,
  optionTexts,
  press,
  started,
  state,
  tab,
  type,
  unmount,
  within,
} from "./profilesFixture";
import type { RealCore } from "../testing/realCore";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
  vi.useFakeTimers();
});

afterEach(() => {
  unmount(root);
  vi.useRealTimers();
});

const rulesOf = (rc: RealCore, id: string) => byId(rc, id).autopilot as AutopilotRule[];
const blocks = () => all("[data-testid=autopilot-rule]");
const kindSelects = () => all("[data-testid=autopilot-condition-kind]") as HTMLSelectElement[];
const autoToggle = (_rc: RealCore) => root.querySelector<HTMLButtonElement>("[data-testid=auto-toggle]")!;
const stopButton = () => root.querySelector<HTMLButtonElement>("[data-testid=stop-autopilot]");

/** Brannoc the Warrior logged in, the Profiles window open on the Autopilot tab of `profile`. */
async function onAutopilot(profile = "tank") {
  const s = await started(root, { warrior: true });
  openProfiles(s.app);
  tab("Autopilot");
  choose(within("[data-testid=profile-choice]") as HTMLSelectElement, profile);
  expect(within("[data-testid=autopilot-tab]")).not.toBeNull();
  return s;
}

describe("the Auto switch and Stop autopilot", () => {
  it("switches the character's autopilot on and off, and Stop autopilot shows only while a switch is on", async () => {
    const { rc, app } = await started(root, { warrior: true });
    const toggle = autoToggle(rc);
    expect([toggle.textContent, toggle.disabled, toggle.getAttribute("aria-pressed")]).toEqual(["Auto OFF", false, "false"]);
    expect(toggle.title).toBe("Autopilot: this window's profile has no rules switched on yet (Profiles, Autopilot tab)");
    expect(stopButton()).toBeNull();

    act(() => toggle.click());
    expect(state(rc).store.auto).toEqual({ brannoc: true });
    expect([autoToggle(rc).textContent, autoToggle(rc).getAttribute("aria-pressed")]).toEqual(["Auto ON", "true"]);
    expect(stopButton()!.title).toBe("Switch the autopilot off in every window (Ctrl+.)");

    act(() => stopButton()!.click());
    expect(state(rc).store.auto).toEqual({});
    expect(autoToggle(rc).textContent).toBe("Auto OFF");
    expect(stopButton()).toBeNull();
    expect(app.banners()).toContain("Autopilot is off for every window.");
  });
});

describe("the Autopilot tab", () => {
  it("adds a rule, saves what is typed after a pause and describes its conditions", async () => {
    const { rc } = await onAutopilot();
    expect(within("[data-testid=autopilot-tab]")!.textContent).toContain(
      "While you’re fighting with Auto on, the first enabled rule that passes runs. Put emergency heals or rescues above your usual attack.",
    );
    press("New rule");
    expect(rulesOf(rc, "tank")).toEqual([expect.objectContaining({ enabled: true, command: "", every: 2.7, when: [] })]);
    expect(blocks()[0]!.textContent).toContain("Always, while fighting.");

    type(field("Command"), "kick");
    expect(rulesOf(rc, "tank")[0]!.command).toBe("");
    act(() => void vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(rulesOf(rc, "tank")[0]!.command).toBe("kick");

    press("Add a condition");
    expect(rulesOf(rc, "tank")[0]!.when).toEqual([{ kind: "mana-above", value: 30 }]);
    expect(within("[data-testid=autopilot-summary]")!.textContent).toBe("When my mana is above 30%.");
    for (const [kind, value] of [
      ["level-atleast", 15],
      ["ally-attacked", 1],
      ["target-named", ""],
      ["enemies-atmost", 2],
      ["missing-affect", "stone body"],
      ["i-am-tank", 1],
      ["discipline-is", "Offensive"],
    ] as const) {
      choose(kindSelects()[0]!, kind);
      expect(rulesOf(rc, "tank")[0]!.when).toEqual([{ kind, value }]);
    }
    expect(within("[data-testid=autopilot-summary]")!.textContent).toBe("When my discipline, form or stance is Offensive.");
  });

  it("narrows the condition kinds to the profile's classes and keeps a saved one marked", async () => {
    const { rc } = await onAutopilot("healer");
    rc.intent({
      op: "automation.profile.update",
      profile: {
        ...byId(rc, "healer"),
        autopilot: [
          {
            id: "r1",
            enabled: false,
            command: "x",
            every: 2,
            when: [
              { kind: "shadow-atleast", value: 40 },
              { kind: "level-atleast", value: 3 },
            ],
          },
        ],
      },
    });
    expect(within("[data-testid=autopilot-classes-hint]")!.textContent).toBe(
      "Showing conditions and techniques for Cleric. Saved conditions stay editable.",
    );
    const [saved, other] = kindSelects();
    expect(optionTexts(saved!)[0]).toBe("I have at least (Shadow Points) (saved)");
    expect(optionTexts(other!)).not.toContain("I have at least (Shadow Points)");
    expect(optionTexts(other!)).toContain("I have enough mana for this ability");

    const all_ = within("[data-testid=autopilot-all-classes]") as HTMLInputElement;
    act(() => all_.click());
    expect(within("[data-testid=autopilot-classes-hint]")!.textContent).toBe(
      "Showing every class's conditions. Saved conditions stay editable.",
    );
    expect(optionTexts(kindSelects()[1]!)).toContain("I have at least (Shadow Points)");
    expect(optionTexts(kindSelects()[0]!)[0]).not.toContain("(saved)");
  });

  it("adds recipes: the Cleric's rule last, the rescue first, both switched off", async () => {
    const { rc } = await onAutopilot("healer");
    expect(rulesOf(rc, "healer").map((r) => r.id)).toEqual(["cl-judgment"]);
    press("Add Merciful Judgment rule");
    const healer = rulesOf(rc, "healer");
    expect(healer.map((r) => [r.command, r.enabled])).toEqual([
      ["cast 'merciful judgment'", false],
      ["cast 'merciful judgment'", false],
    ]);
    expect(healer[1]!.id).not.toBe("cl-judgment");
    expect(button("Rescue attacked party member")).toBeUndefined();

    choose(within("[data-testid=profile-choice]") as HTMLSelectElement, "tank");
    press("New rule");
    press("Rescue attacked party member");
    expect(rulesOf(rc, "tank").map((r) => r.command)).toEqual(["rescue $attacked", ""]);
  });

  it("inserts a target at the caret with spaces around it", async () => {
    const { rc } = await onAutopilot();
    press("New rule");
    const command = field("Command");
    type(command, "cast 'heal'");
    command.setSelectionRange(11, 11);
    choose(within("[data-testid=autopilot-insert-target]") as HTMLSelectElement, "$matched");
    expect(rulesOf(rc, "tank")[0]!.command).toBe("cast 'heal' $matched");
  });

  it("runs an enabled rule in a fight once Auto is on, switched on by enabling a usable rule, until the fight ends", async () => {
    const { rc } = await onAutopilot();
    press("New rule");
    type(field("Command"), "kick");
    act(() => void vi.advanceTimersByTime(TYPING_PAUSE_MS));
    const enabled = within("[data-testid=autopilot-rule-enabled]") as HTMLInputElement;
    act(() => enabled.click()); // off
    expect(state(rc).store.auto).toEqual({});
    act(() => enabled.click()); // on again: a usable rule switches Auto on for the tank's characters
    expect(state(rc).store.auto).toEqual({ brannoc: true });

    const engine = rc.latestEngine();
    const kicks = () => engine.inputs().filter((i) => i === "kick").length;
    engine.event("Char.Vitals", { hp: 90, maxhp: 100, mana: 50, maxmana: 100 });
    engine.event("Room.Mobs", [{ name: "a rat", is_target: true, band: 5 }]);
    rc.advance(300);
    expect(kicks()).toBe(1);
    rc.advance(2700);
    expect(kicks()).toBe(2);

    engine.event("Room.Mobs", [{ name: "a rat", is_target: false, band: 0 }]);
    rc.advance(6000);
    expect(kicks()).toBe(2);
  });

  it("saves the delay as typed within its bounds and the health floor", async () => {
    const { rc } = await onAutopilot();
    press("New rule");
    const every = within("[data-testid=autopilot-every]") as HTMLInputElement;
    for (const [typed, saved] of [
      ["4.1", 4.1],
      ["0.2", 0.5],
      ["", 2.7],
      ["45", 30],
    ] as const) {
      type(every, typed);
      act(() => void every.dispatchEvent(new FocusEvent("blur")));
      expect(rulesOf(rc, "tank")[0]!.every).toBe(saved);
    }
    const floor = within("[data-testid=autopilot-pause-below]") as HTMLInputElement;
    act(() => {
      floor.value = "95";
      floor.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(byId(rc, "tank").pauseBelow).toBe(90);
    expect(fields("Command")).toHaveLength(1);
  });
});
