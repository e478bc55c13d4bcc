// What the Autopilot tab knows of rules and conditions beyond the core's table of kinds:
// which classes a kind belongs to, the values it offers, its value's range and the value a
// newly chosen kind starts with.

export interface AutopilotCondition {
  kind: string;
  value: unknown;
}

export interface AutopilotRule {
  id?: string;
  enabled?: boolean;
  command?: string;
  every?: number;
  when?: AutopilotCondition[];
  group?: string;
  [field: string]: unknown;
}

/** A kind of the core's table (automation.autopilot.kinds). */
export interface KindInfo {
  kind: string;
  label: string;
  text: boolean;
}

/** What the characters using a profile report, by the core. */
export interface ReportedChoices {
  songs?: string[];
  skills?: string[];
  cooldowns?: string[];
  costs?: string[];
  mageSpells?: string[];
}

export const DEFAULT_EVERY = 2.7;
export const MIN_EVERY = 0.5;
export const MAX_EVERY = 30;
export const MAX_PAUSE_BELOW = 90;

const MAGE_KINDS = ["mage-known", "mage-ready", "mage-mana-cost", "mage-school-is", "target-missing-mage-effect"];
const RESOURCE_KINDS = ["resource-atleast", "resource-below", "resource-percent-atleast", "resource-percent-below"];

/** The classes a kind is offered for; absent for kinds every class has. */
export const KIND_CLASSES: Record<string, readonly string[]> = {
  "shadow-atleast": ["Ninja"],
  "shadow-count-below": ["Ninja"],
  "song-playing": ["Bard"],
  "song-not-playing": ["Bard"],
  "discipline-is": ["Monk", "Druid", "Warrior"],
  ready: ["Monk", "Druid"],
  "weapon-can-envenom": ["Thief"],
  "weave-is": ["Monk"],
  "target-missing-effect": ["Druid"],
  "companion-is": ["Druid"],
  "companion-below": ["Druid"],
  ...Object.fromEntries(RESOURCE_KINDS.map((k) => [k, ["Monk", "Druid"]])),
  ...Object.fromEntries(MAGE_KINDS.map((k) => [k, ["Mage"]])),
};

/** Kinds only shown for conditions that already use them. */
export const LEGACY_KINDS = ["shadow-above", "shadow-below"];
/** Kinds that take no real value (stored as 1). */
export const VALUELESS_KINDS = ["weapon-can-envenom", "i-am-tank"];

const LEVEL_KINDS = ["level-atleast", "level-below", "level-atmost", "enemy-level-atleast"];
const PERCENT_KINDS = [
  "movement-above",
  "movement-below",
  "resource-percent-atleast",
  "resource-percent-below",
  "mana-above",
  "mana-below",
  "health-above",
  "health-below",
  "shadow-above",
  "shadow-below",
  "target-above",
  "target-below",
  "ally-below",
  "tank-above",
  "tank-below",
  "companion-below",
];

/** The largest value of a numeric kind; null for point and enemy counts and resource values. */
export function maximumOf(kind: string): number | null {
  if (LEVEL_KINDS.includes(kind)) return 50;
  if (PERCENT_KINDS.includes(kind)) return 100;
  return null;
}

const has = (classes: readonly string[] | null, cls: string) =>
  classes === null || classes.some((c) => c.toLowerCase() === cls.toLowerCase());

/** Whether a kind is offered for these classes (null: every class). */
export function offeredFor(kind: string, classes: readonly string[] | null): boolean {
  if (LEGACY_KINDS.includes(kind)) return false;
  const only = KIND_CLASSES[kind];
  return !only || only.some((c) => has(classes, c));
}

/** The values a kind offers to choose from; empty for a free value. */
export function choicesOf(kind: string, classes: readonly string[] | null, reported: ReportedChoices): string[] {
  const by = (pairs: [string, readonly string[]][]) => pairs.filter(([cls]) => has(classes, cls)).flatMap(([, values]) => values);
  switch (kind) {
    case "song-playing":
    case "song-not-playing":
      return reported.songs ?? [];
    case "ability-known":
    case "ability-ready":
    case "ability-mana-cost": {
      const list = kind === "ability-known" ? reported.skills : kind === "ability-ready" ? reported.cooldowns : reported.costs;
      if (list && list.length > 0) return list;
      return classes !== null && has(classes, "Cleric") ? ["merciful judgment"] : [];
    }
    case "discipline-is":
      return by([
        ["Monk", ["Mountain", "Flow", "Tempest"]],
        ["Druid", ["Bear", "Cat", "Storm"]],
        ["Warrior", ["Offensive", "Defensive"]],
      ]);
    case "weave-is":
      return ["spell", "melee"];
    case "target-missing-effect":
      return ["bleed", "thunderhead"];
    case "ready":
      return by([
        ["Monk", ["perfectform", "unmoving", "ebbtide", "stormbrand", "kidodge"]],
        ["Druid", ["wildaspect", "bloodfrenzy", "bellow", "summon", "spiritspecial"]],
      ]);
    case "companion-is":
      return ["gone", "here"];
    case "mage-school-is":
    case "target-missing-mage-effect":
      return ["arcane", "ice", "fire", "lightning"];
    case "mage-ready":
      return ["payoff", "evocation", "aegis", "breach"];
    case "mage-known":
    case "mage-mana-cost":
      return reported.mageSpells ?? [];
    default:
      return [];
  }
}

/** The value a condition starts with when its kind is chosen. */
export function startingValue(kind: string, text: boolean, classes: readonly string[] | null, reported: ReportedChoices): string | number {
  const choices = choicesOf(kind, classes, reported);
  if (choices.length > 0) return choices[0]!;
  if (kind === "missing-affect" || kind === "has-affect") {
    if (classes !== null && has(classes, "Thief")) return "envenom";
    if (classes !== null && has(classes, "Ninja")) return "phantom clone";
    return kind === "missing-affect" ? "stone body" : "phantom clone";
  }
  if (text) return "";
  if (VALUELESS_KINDS.includes(kind)) return 1;
  if (kind === "resource-atleast" || kind === "resource-below") return 3;
  if (LEVEL_KINDS.includes(kind)) return 15;
  if (kind === "ally-attacked") return 1;
  if (kind === "enemies-atleast" || kind === "enemies-atmost") return 2;
  return 50;
}

/** A rule's delay as typed: empty, zero or invalid gives 2.7, less than 0.5 gives 0.5, more than 30 gives 30. */
export function everyFrom(typed: string): number {
  const n = Number(typed.trim());
  if (typed.trim() === "" || !Number.isFinite(n) || n <= 0) return DEFAULT_EVERY;
  return Math.min(MAX_EVERY, Math.max(MIN_EVERY, Math.round(n * 10) / 10));
}

/** Enabled, with a command, a delay of at least 0.5 and a value for every condition. */
export function usable(rule: AutopilotRule, textKinds: ReadonlySet<string>): boolean {
  if (rule.enabled !== true || typeof rule.command !== "string" || rule.command.trim() === "") return false;
  if (typeof rule.every !== "number" || !Number.isFinite(rule.every) || rule.every < MIN_EVERY) return false;
  return (rule.when ?? []).every((c) =>
    textKinds.has(c.kind)
      ? typeof c.value === "string" && c.value.trim() !== ""
      : typeof c.value === "number" && Number.isFinite(c.value) && c.value >= 0,
  );
}

/** Inserts a $-target at the caret with a space on either side where needed; the text and the caret after it. */
export function insertTarget(text: string, start: number, end: number, target: string): [string, number] {
  const before = text.slice(0, start);
  const after = text.slice(end);
  const lead = before === "" || /\s$/.test(before) ? "" : " ";
  const trail = after === "" || /^\s/.test(after) ? "" : " ";
  const inserted = `${lead}${target}${trail}`;
  return [before + inserted + after, before.length + lead.length + target.length];
}

/** The classes a profile's conditions are narrowed to: its own and those of the characters using it; null for Everyone. */
export function classesOf(profileId: string, ownClasses: readonly string[], users: readonly string[]): string[] | null {
  if (profileId === "everyone") return null;
  const out: string[] = [];
  for (const c of [...ownClasses, ...users]) {
    const name = c.trim();
    if (name && !out.some((o) => o.toLowerCase() === name.toLowerCase())) out.push(name);
  }
  return out;
}
