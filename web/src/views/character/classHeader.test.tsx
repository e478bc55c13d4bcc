import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { DerivedView } from "../../core/events";
import { mountApp, windowInfo, windowsDocument } from "../testing";
import { classVitals, type ClassVitalsModel } from "./ClassVitals";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

const DERIVED: DerivedView = {
  inCombat: false,
  vitals: {
    hp: { value: 15, max: 20, percent: 75 },
    mana: { value: 40, max: 80, percent: 50 },
    mv: { value: 80, max: 80, percent: 100 },
  },
  target: null,
  affects: [],
};

function loggedIn(status: Record<string, unknown> | null) {
  const app = mountApp(root, windowsDocument([windowInfo("s1", 1, { displayName: "Brannoc" })]));
  act(() => app.core.setState("s1", { state: "connected", status }, DERIVED));
  return app;
}

const plain: ClassVitalsModel = { manaLabel: "Mana", ki: null, mage: null };

describe("vitals by class", () => {
  it.each<[string, unknown, ClassVitalsModel]>([
    ["no status", null, plain],
    ["a warrior", { class: "Warrior" }, plain],
    ["a ninja", { class: "Ninja" }, { ...plain, manaLabel: "Shadow points" }],
    ["a ninja in any case", { class: " nINJA " }, { ...plain, manaLabel: "Shadow points" }],
    [
      "a monk",
      { class: "Monk", monk: { discipline: "tiger", resource: "ki", value: 3, max: 5 } },
      { ...plain, ki: { label: "Ki", value: 3, max: 5 } },
    ],
    ["a monk without a resource name", { class: "Monk", monk: { value: 0, max: 4 } }, { ...plain, ki: { label: "Ki", value: 0, max: 4 } }],
    [
      "a monk over the maximum",
      { class: "Monk", monk: { resource: "ki", value: 9, max: 5 } },
      { ...plain, ki: { label: "Ki", value: 5, max: 5 } },
    ],
    ["a monk object without a maximum", { class: "Monk", monk: { resource: "ki", value: 2 } }, plain],
    [
      "a mage attuned, with a wand, channelling",
      { class: "Mage", mage: { attunement: "fire", active: true, wand: true, channelRounds: 2 } },
      { ...plain, mage: { attunement: "Fire", active: true, wand: true, channelRounds: 2 } },
    ],
    [
      "a mage without wand or channel",
      { class: "Mage", mage: { attunement: "Frost", active: false, wand: false, channelRounds: 0 } },
      { ...plain, mage: { attunement: "Frost", active: false, wand: false, channelRounds: 0 } },
    ],
    ["a mage with nothing to show", { class: "Mage", mage: { attunement: "", wand: false, channelRounds: 0 } }, plain],
  ])("%s", (_name, status, expected) => {
    expect(classVitals(status)).toEqual(expected);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["Warrior", { class: "Warrior" }, "Mana"],
    ["Ninja", { class: "ninja" }, "Shadow points"],
  ])("the %s's second bar is titled by the class", (_name, status, title) => {
    const { $ } = loggedIn(status);
    expect([$("vital-mana").title, $("vital-mana").textContent]).toEqual([title, "40/80"]);
  });

  it("shows a monk's ki as filled and empty pips with its figures as text", () => {
    const { $ } = loggedIn({ class: "Monk", monk: { discipline: "crane", resource: "ki", value: 3, max: 5 } });
    const pips = $("ki-pips");
    expect(pips.getAttribute("aria-label")).toBe("Ki 3 of 5");
    expect([...pips.querySelectorAll<HTMLElement>(".ki-pip")].map((p) => p.dataset.filled)).toEqual([
      "true",
      "true",
      "true",
      "false",
      "false",
    ]);
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ["attuned, wand and channelling", { attunement: "Fire", active: true, wand: true, channelRounds: 3 }, ["Fire", "Wand", "Channel 3"]],
    ["attuned only", { attunement: "Storm", active: true, wand: false, channelRounds: 0 }, ["Storm"]],
    ["wand only", { attunement: "", active: false, wand: true, channelRounds: 0 }, ["Wand"]],
  ])("shows a mage %s", (_name, mage, tags) => {
    const { $ } = loggedIn({ class: "Mage", mage });
    expect([...$("mage-state").querySelectorAll(".mage-tag")].map((t) => t.textContent)).toEqual(tags);
  });
});

describe("profile row", () => {
  it("is absent before the character is in the game", () => {
    const { $ } = loggedIn(null);
    expect($("profile-row")).toBeNull();
  });

  it("shows the class tag, the profile selector and the autopilot toggle once logged in", () => {
    const { $ } = loggedIn({ name: "Brannoc", class: "Cleric", level: 4 });
    const tag = $("class-tag");
    expect([tag.textContent, tag.title]).toEqual(["Cleric", "This window's class, read from the character"]);
    const select = $<HTMLSelectElement>("profile-select");
    expect(select.closest("label")!.textContent!.startsWith("Profile")).toBe(true);
    expect([[...select.options].map((o) => o.textContent), select.disabled]).toEqual([["No profile"], true]);
    const auto = $<HTMLButtonElement>("auto-toggle");
    expect([auto.textContent, auto.disabled, auto.getAttribute("aria-pressed")]).toEqual(["Auto OFF", true, "false"]);
  });
});
