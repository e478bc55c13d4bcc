// The Autopilot tab: the profile's autopilot rules in the order they are tried, each with
// its command, delay, group and conditions (their kinds narrowed to the profile's classes),
// the characters' rule groups, the recipes and the health floor. The core keeps the kinds'
// labels and writes the summary sentences; every change saves the whole profile (typing
// after a pause, see bufferedList.ts), and a usable rule switched on or edited here switches
// Auto on for the characters that run the profile.

import { useMemo, useRef, useState } from "preact/hooks";
import type { AutomationCharacter, AutomationProfile, AutomationStoreDoc } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { TARGET_LABELS } from "../main-window/strings";
import {
  type AutopilotCondition,
  type AutopilotRule,
  choicesOf,
  classesOf,
  DEFAULT_EVERY,
  everyFrom,
  insertTarget,
  type KindInfo,
  LEGACY_KINDS,
  MAX_EVERY,
  MAX_PAUSE_BELOW,
  maximumOf,
  MIN_EVERY,
  offeredFor,
  type ReportedChoices,
  startingValue,
  usable,
  VALUELESS_KINDS,
} from "./autopilotRules";
import * as T from "./autopilotStrings";
import { useBufferedList } from "./bufferedList";
import { GROUP_LIMIT, groupOf } from "./GroupFilter";
import { EVERYONE } from "./ProfileBar";
import { newItemId } from "./triggerRules";

interface Props {
  store: AutomationStoreDoc;
  profile: AutomationProfile;
  characters: readonly AutomationCharacter[];
  core: IntentSink;
  attempt: (action: () => void) => void;
  save: (profile: AutomationProfile) => void;
}

const ALL = "all";
const NO_GROUP = "ungrouped";

/** How the tab tells rules apart: the id, or the place for one the core has not given an id yet. */
const keyOf = (rule: AutopilotRule, index: number) => (typeof rule.id === "string" && rule.id ? rule.id : `#${index}`);

export function AutopilotTab({ profile, characters, core, attempt, save }: Props) {
  const latest = useRef(profile);
  latest.current = profile;
  const list = useBufferedList(profile.autopilot as AutopilotRule[], (autopilot) => save({ ...latest.current, autopilot }));
  const rules = list.items;
  const [showAll, setShowAll] = useState(false);
  const [shown, setShown] = useState(ALL);

  const users = characters.filter((c) => profile.id === EVERYONE || c.profile === profile.id);
  const { kinds, choices } = useMemo(() => {
    let answer: { kinds?: KindInfo[]; choices?: ReportedChoices } = {};
    attempt(() => {
      answer = core.intent({ op: "automation.autopilot.kinds", id: profile.id }) as typeof answer;
    });
    return { kinds: answer.kinds ?? [], choices: answer.choices ?? {} };
    // What the characters report changes with who uses the profile.
  }, [profile.id, users.map((c) => c.session).join(" ")]);
  const textKinds = useMemo(() => new Set(kinds.filter((k) => k.text).map((k) => k.kind)), [kinds]);
  const ownClasses = classesOf(
    profile.id,
    profile.classes,
    users.map((c) => c.className),
  );
  const classes = showAll ? null : ownClasses;
  const isClass = (cls: string) => ownClasses !== null && ownClasses.some((c) => c.toLowerCase() === cls.toLowerCase());
  const isMage = profile.id === "mage" || isClass("Mage");

  const groups = [...new Set(rules.map(groupOf).filter((g) => g !== ""))].sort((a, b) => a.localeCompare(b));
  const shownGroup = shown.startsWith("g:") && groups.includes(shown.slice(2)) ? shown.slice(2) : null;
  const visible = rules
    .map((rule, index) => ({ rule, index }))
    .filter(({ rule }) => (shown === NO_GROUP ? groupOf(rule) === "" : shownGroup === null || groupOf(rule) === shownGroup));

  let summaries: string[] = [];
  attempt(() => {
    const answer = core.intent({ op: "automation.autopilot.describe", rules: visible.map((v) => v.rule) }) as { summaries?: string[] };
    summaries = answer?.summaries ?? [];
  });

  const arm = () => attempt(() => void core.intent({ op: "automation.autopilot.arm", id: profile.id }));
  const change = (index: number, next: AutopilotRule, typed = false) =>
    list.edit(
      rules.map((r, i) => (i === index ? next : r)),
      typed,
    );
  const move = (index: number, by: number) => {
    const next = [...rules];
    const [rule] = next.splice(index, 1);
    next.splice(index + by, 0, rule!);
    list.edit(next);
  };
  const remove = (index: number) => list.edit(rules.filter((_, i) => i !== index));
  const add = () => {
    const rule: AutopilotRule = { id: newItemId(), enabled: true, command: "", every: DEFAULT_EVERY, when: [] };
    if (shownGroup) rule.group = shownGroup;
    list.edit([...rules, rule]);
  };
  const addRecipe = (recipe: string) => {
    list.flush();
    attempt(() => void core.intent({ op: "automation.autopilot.recipe", id: profile.id, recipe }));
  };
  const setProfileField = (fields: Partial<AutomationProfile>) => {
    list.flush();
    save({ ...latest.current, ...fields });
  };
  const recipes = T.RECIPES.filter((r) => r.classes.some(isClass));

  return (
    <div class="autopilot-tab" data-testid="autopilot-tab">
      <p class="profiles-hint">{T.AUTOPILOT_HINT}</p>

      <AutopilotGroups characters={users} core={core} attempt={attempt} />

      <details class="autopilot-help">
        <summary>{T.WALKTHROUGH_TITLE}</summary>
        {T.WALKTHROUGH.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </details>
      <details class="autopilot-help">
        <summary>{T.EXAMPLES_TITLE}</summary>
        {T.EXAMPLES.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </details>

      {groups.length > 0 && (
        <label class="autopilot-show">
          {T.SHOW_RULES}{" "}
          <select
            data-testid="autopilot-show-rules"
            value={shownGroup ? shown : shown === NO_GROUP ? NO_GROUP : ALL}
            onChange={(e) => setShown(e.currentTarget.value)}
          >
            <option value={ALL}>{T.ALL_GROUPS}</option>
            <option value={NO_GROUP}>{T.UNGROUPED}</option>
            {groups.map((g) => (
              <option key={g} value={`g:${g}`}>
                {g}
              </option>
            ))}
          </select>
        </label>
      )}

      <label class="autopilot-all-classes">
        <input
          type="checkbox"
          data-testid="autopilot-all-classes"
          checked={showAll}
          onChange={(e) => setShowAll(e.currentTarget.checked)}
        />
        {T.SHOW_ALL_CLASSES}
      </label>
      <p class="profiles-hint" data-testid="autopilot-classes-hint">
        {classes === null || classes.length === 0 ? T.SHOWING_ALL : T.showingClasses(classes)}
        {T.SAVED_STAY}
      </p>

      {isClass("Ninja") && <p class="profiles-hint">{T.PHANTOM_HINT}</p>}
      {isMage && (
        <div class="autopilot-mage">
          <label>
            {T.MAGE_SCHOOL}{" "}
            <select
              data-testid="autopilot-mage-school"
              value={profile.magePreference ?? "auto"}
              onChange={(e) => setProfileField({ magePreference: e.currentTarget.value })}
            >
              {T.MAGE_SCHOOLS.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <p class="profiles-hint">{T.MAGE_SCHOOL_HINT}</p>
        </div>
      )}
      {recipes.length > 0 && (
        <div class="autopilot-recipes">
          {recipes.map((r) => (
            <div key={r.id} class="autopilot-recipe">
              <button type="button" data-testid="autopilot-recipe" onClick={() => addRecipe(r.id)}>
                {r.label}
              </button>{" "}
              <span class="profiles-hint">{r.hint}</span>
            </div>
          ))}
          <p class="profiles-hint">{T.RECIPES_HINT}</p>
        </div>
      )}

      <ol class="autopilot-rules">
        {visible.map(({ rule, index }, at) => (
          <RuleBlock
            key={keyOf(rule, index)}
            rule={rule}
            summary={summaries[at] ?? ""}
            kinds={kinds}
            textKinds={textKinds}
            classes={classes}
            choices={choices}
            first={index === 0}
            last={index === rules.length - 1}
            change={(next, typed) => change(index, next, typed)}
            move={(by) => move(index, by)}
            remove={() => remove(index)}
            left={(edited) => {
              list.flush();
              if (edited && usable(rules[index] ?? rule, textKinds)) arm();
            }}
            switched={(next) => {
              change(index, next);
              if (usable(next, textKinds)) arm();
            }}
          />
        ))}
      </ol>

      <button type="button" data-testid="autopilot-new-rule" onClick={add}>
        {T.NEW_RULE}
      </button>
      <label class="autopilot-pause">
        {T.PAUSE_BELOW}{" "}
        <input
          type="number"
          data-testid="autopilot-pause-below"
          min={0}
          max={MAX_PAUSE_BELOW}
          step={1}
          value={profile.pauseBelow}
          onChange={(e) => {
            const n = Number(e.currentTarget.value);
            const pauseBelow = Number.isFinite(n) ? Math.min(MAX_PAUSE_BELOW, Math.max(0, Math.round(n))) : profile.pauseBelow;
            e.currentTarget.value = String(pauseBelow);
            setProfileField({ pauseBelow });
          }}
        />{" "}
        {T.PERCENT}
      </label>
    </div>
  );
}

/** The characters using the profile that have rule groups: each one's group choice and its Auto switch. */
function AutopilotGroups({
  characters,
  core,
  attempt,
}: {
  characters: readonly AutomationCharacter[];
  core: IntentSink;
  attempt: (action: () => void) => void;
}) {
  const withGroups = characters.filter((c) => (c.autopilotGroups ?? []).length > 0);
  return (
    <section class="autopilot-groups" aria-label={T.GROUPS_TITLE}>
      <h3>{T.GROUPS_TITLE}</h3>
      <p class="profiles-hint">{T.GROUPS_HINT}</p>
      {withGroups.map((c) => (
        <div key={c.session} class="autopilot-group-row" data-testid="autopilot-group-row">
          <label>
            {T.characterLabel(c.name, TARGET_LABELS[c.target ?? "direct"])}{" "}
            <select
              data-testid="autopilot-group-choice"
              value={c.autopilotGroup ?? ""}
              onChange={(e) => {
                const group = e.currentTarget.value;
                attempt(() => void core.intent({ op: "automation.autopilot.group", session: c.session, group }));
              }}
            >
              <option value="">{T.UNGROUPED_ONLY}</option>
              {(c.autopilotGroups ?? []).map((g) => (
                <option key={g} value={g}>
                  {g}
                </option>
              ))}
            </select>
          </label>{" "}
          <span class="profiles-hint">{c.auto ? T.AUTO_IS_ON : T.AUTO_IS_OFF}</span>
        </div>
      ))}
      <p class="profiles-hint">
        {T.GROUPS_COMMAND_HINT_BEFORE}
        <code>{T.GROUPS_COMMAND_BURST}</code>
        {T.GROUPS_COMMAND_HINT_MIDDLE}
        <code>{T.GROUPS_COMMAND_OFF}</code>
        {T.GROUPS_COMMAND_HINT_AFTER}
      </p>
    </section>
  );
}

interface RuleProps {
  rule: AutopilotRule;
  summary: string;
  kinds: readonly KindInfo[];
  textKinds: ReadonlySet<string>;
  classes: readonly string[] | null;
  choices: ReportedChoices;
  first: boolean;
  last: boolean;
  change: (next: AutopilotRule, typed?: boolean) => void;
  move: (by: number) => void;
  remove: () => void;
  /** The keyboard left the block; `edited` when something in it changed meanwhile. */
  left: (edited: boolean) => void;
  /** The enable box changed. */
  switched: (next: AutopilotRule) => void;
}

function RuleBlock({ rule, summary, kinds, textKinds, classes, choices, first, last, change, move, remove, left, switched }: RuleProps) {
  const command = useRef<HTMLInputElement>(null);
  const edited = useRef(false);
  const [every, setEvery] = useState<string | null>(null);
  const when = rule.when ?? [];
  const group = typeof rule.group === "string" ? rule.group : "";
  const edit = (next: AutopilotRule, typed = false) => {
    edited.current = true;
    change(next, typed);
  };
  const setCondition = (at: number, next: AutopilotCondition | null) =>
    edit({ ...rule, when: next === null ? when.filter((_, i) => i !== at) : when.map((c, i) => (i === at ? next : c)) });

  const onInsert = (target: string) => {
    const input = command.current;
    const text = rule.command ?? "";
    const start = input?.selectionStart ?? text.length;
    const end = input?.selectionEnd ?? start;
    const [next, caret] = insertTarget(text, start, end, target);
    edit({ ...rule, command: next });
    requestAnimationFrame(() => {
      input?.focus();
      input?.setSelectionRange(caret, caret);
    });
  };

  return (
    <li
      class="autopilot-rule"
      data-testid="autopilot-rule"
      data-rule={typeof rule.id === "string" ? rule.id : undefined}
      onFocusOut={(e) => {
        const to = e.relatedTarget as Node | null;
        if (to && e.currentTarget.contains(to)) return;
        left(edited.current);
        edited.current = false;
      }}
    >
      <div class="autopilot-rule-line">
        <input
          type="checkbox"
          data-testid="autopilot-rule-enabled"
          aria-label={T.RULE_ENABLED}
          checked={rule.enabled === true}
          onChange={(e) => switched({ ...rule, enabled: e.currentTarget.checked })}
        />{" "}
        {T.SEND}{" "}
        <input
          ref={command}
          type="text"
          class="autopilot-command"
          data-testid="autopilot-command"
          aria-label={T.COMMAND_LABEL}
          autoComplete="off"
          spellcheck={false}
          value={rule.command ?? ""}
          onInput={(e) => edit({ ...rule, command: e.currentTarget.value }, true)}
        />{" "}
        <select
          data-testid="autopilot-insert-target"
          aria-label={T.INSERT_TARGET}
          value=""
          onChange={(e) => {
            const target = e.currentTarget.value;
            e.currentTarget.value = "";
            if (target) onInsert(target);
          }}
        >
          <option value="">{T.INSERT_TARGET}</option>
          {T.TARGETS.map(([word, label]) => (
            <option key={word} value={word}>
              {label}
            </option>
          ))}
        </select>{" "}
        {T.THEN_WAIT}{" "}
        <input
          type="number"
          class="autopilot-every"
          data-testid="autopilot-every"
          aria-label={T.SECONDS_LABEL}
          min={MIN_EVERY}
          max={MAX_EVERY}
          step={0.1}
          value={every ?? String(rule.every ?? DEFAULT_EVERY)}
          onInput={(e) => setEvery(e.currentTarget.value)}
          onBlur={() => {
            if (every !== null) edit({ ...rule, every: everyFrom(every) });
            setEvery(null);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
          }}
        />{" "}
        {T.SECONDS}{" "}
        <span class="autopilot-rule-actions">
          <button type="button" disabled={first} onClick={() => move(-1)}>
            {T.MOVE_UP}
          </button>
          <button type="button" disabled={last} onClick={() => move(1)}>
            {T.MOVE_DOWN}
          </button>
          <button type="button" data-testid="autopilot-delete" onClick={remove}>
            {T.DELETE_RULE}
          </button>
        </span>
      </div>
      <label class="autopilot-group">
        {T.GROUP_FIELD}{" "}
        <input
          type="text"
          data-testid="autopilot-group"
          placeholder={T.GROUP_PLACEHOLDER}
          maxLength={GROUP_LIMIT}
          value={group}
          aria-invalid={group.trim().toLowerCase() === "off" ? "true" : undefined}
          onInput={(e) => {
            const { group: _old, ...rest } = rule;
            const typed = e.currentTarget.value;
            edit(typed === "" ? rest : { ...rest, group: typed }, true);
          }}
        />
      </label>
      {group.trim().toLowerCase() === "off" && (
        <p class="profiles-warning" role="alert">
          {T.GROUP_OFF_RESERVED}
        </p>
      )}
      {when.length === 0 ? (
        <p class="profiles-hint">{T.ALWAYS}</p>
      ) : (
        <ul class="autopilot-conditions">
          {when.map((c, at) => (
            <ConditionRow
              key={at}
              condition={c}
              kinds={kinds}
              textKinds={textKinds}
              classes={classes}
              choices={choices}
              change={(next, typed) => {
                edited.current = true;
                change({ ...rule, when: when.map((x, i) => (i === at ? next : x)) }, typed);
              }}
              remove={() => setCondition(at, null)}
            />
          ))}
        </ul>
      )}
      <button
        type="button"
        data-testid="autopilot-add-condition"
        onClick={() => edit({ ...rule, when: [...when, { kind: "mana-above", value: 30 }] })}
      >
        {T.ADD_CONDITION}
      </button>
      {when.length > 0 && (
        <p class="autopilot-summary" data-testid="autopilot-summary">
          {summary}
        </p>
      )}
    </li>
  );
}

function ConditionRow({
  condition,
  kinds,
  textKinds,
  classes,
  choices,
  change,
  remove,
}: {
  condition: AutopilotCondition;
  kinds: readonly KindInfo[];
  textKinds: ReadonlySet<string>;
  classes: readonly string[] | null;
  choices: ReportedChoices;
  change: (next: AutopilotCondition, typed?: boolean) => void;
  remove: () => void;
}) {
  const kind = condition.kind;
  const valueText = typeof condition.value === "number" || typeof condition.value === "string" ? String(condition.value) : "";
  const offered = kinds.filter((k) => offeredFor(k.kind, classes));
  const current = kinds.find((k) => k.kind === kind);
  const saved = current && !offered.includes(current);
  const labelOf = (k: KindInfo) => (LEGACY_KINDS.includes(k.kind) ? T.legacyShadowLabel(valueText) : k.label);

  const choose = (next: string) => {
    const info = kinds.find((k) => k.kind === next);
    change({ kind: next, value: startingValue(next, info?.text ?? false, classes, choices) });
  };
  const valueChoices = choicesOf(kind, classes, choices);
  if (
    textKinds.has(kind) &&
    valueText &&
    !valueChoices.some((v) => v.toLowerCase() === valueText.toLowerCase()) &&
    valueChoices.length > 0
  ) {
    valueChoices.unshift(valueText);
  }
  const max = maximumOf(kind);

  let value;
  if (VALUELESS_KINDS.includes(kind)) {
    value = <span class="autopilot-yes">{T.YES}</span>;
  } else if (valueChoices.length > 0) {
    value = (
      <select
        data-testid="autopilot-condition-value"
        aria-label={T.CONDITION_VALUE}
        value={valueText}
        onChange={(e) => change({ kind, value: e.currentTarget.value })}
      >
        {valueChoices.map((v) => (
          <option key={v} value={v}>
            {v}
          </option>
        ))}
      </select>
    );
  } else if (textKinds.has(kind)) {
    value = (
      <input
        type="text"
        data-testid="autopilot-condition-value"
        aria-label={T.CONDITION_VALUE}
        value={valueText}
        onInput={(e) => change({ kind, value: e.currentTarget.value }, true)}
      />
    );
  } else {
    value = (
      <input
        type="number"
        data-testid="autopilot-condition-value"
        aria-label={T.CONDITION_VALUE}
        min={0}
        max={max ?? undefined}
        step={1}
        value={valueText}
        onInput={(e) => {
          const n = Math.round(Number(e.currentTarget.value));
          if (e.currentTarget.value.trim() === "" || !Number.isFinite(n)) return;
          change({ kind, value: Math.max(0, max === null ? n : Math.min(max, n)) }, true);
        }}
      />
    );
  }

  return (
    <li class="autopilot-condition" data-testid="autopilot-condition">
      <select
        data-testid="autopilot-condition-kind"
        aria-label={T.CONDITION_KIND}
        value={kind}
        onChange={(e) => choose(e.currentTarget.value)}
      >
        {saved && current && (
          <option value={current.kind}>
            {labelOf(current)}
            {LEGACY_KINDS.includes(current.kind) ? "" : T.SAVED_MARK}
          </option>
        )}
        {offered.map((k) => (
          <option key={k.kind} value={k.kind}>
            {k.label}
          </option>
        ))}
      </select>{" "}
      {value}{" "}
      <button type="button" aria-label={T.REMOVE_CONDITION} title={T.REMOVE_CONDITION} onClick={remove}>
        ×
      </button>
    </li>
  );
}
