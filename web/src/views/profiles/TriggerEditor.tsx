// The trigger editor: the name and group, what to watch ("When": a line of text, a buff
// fading, health dropping, a tell; on which characters), the conditions, and the steps to
// run ("Do"). Typed text is handed on as typed (the tab saves it after a pause); choices
// and buttons are handed on at once.

import type { TargetedEvent } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import { ConditionsEditor } from "./ConditionsEditor";
import { Area, Field, Hint } from "./fields";
import { GROUP_LIMIT } from "./GroupFilter";
import { type OpenWindow, RecentLines } from "./RecentLines";
import {
  ACTOR_LABEL,
  ADD_STEP,
  ADD_STEP_AFTER,
  AS,
  BANNER_LABEL,
  BANNER_PLACEHOLDER,
  BUFF_LABEL,
  CAPTURE_HINT,
  CHOOSE_SCRIPT,
  COLOUR_LABEL,
  DO,
  DONE,
  EVENT_KINDS,
  GROUP_LABEL,
  GSAY_LABEL,
  GSAY_PLACEHOLDER,
  HEALTH_LABEL,
  HIDE_LINES,
  HIGHLIGHT_COLOURS,
  LUA_HELP,
  LUA_LABEL,
  MATCH_LABEL,
  MATCHES,
  MOVE_STEP_DOWN,
  MOVE_STEP_UP,
  NO_SCRIPTS,
  ON,
  OPTIONAL_GROUP,
  PATTERN_LABEL,
  PATTERN_PLACEHOLDER,
  PERCENT,
  PICK_RECENT,
  REMOVE_STEP,
  SCOPE_LABEL,
  SCRIPT_ARGS_LABEL,
  SCRIPT_ARGS_PLACEHOLDER,
  SCRIPT_LABEL,
  SHOW_ADVANCED,
  SOUND_LABEL,
  SOUNDS,
  STEP_COMMAND,
  STEP_COMMAND_PLACEHOLDER,
  STEP_LABEL,
  STEP_TYPES,
  STEP_VALUE_PLACEHOLDER,
  STEP_VARIABLE_PLACEHOLDER,
  STEPS_HINT,
  STOP_IN_BATTLE,
  STOP_IN_BATTLE_HINT,
  THAT,
  TRIGGER_NAME,
  VARIABLE_NAME,
  VARIABLE_VALUE,
  WAIT_LABEL,
  waitText,
  WHEN,
  WILDCARD_HINT,
  wordPickerText,
} from "./strings";
import { TriggerHelp } from "./TriggerHelp";
import {
  actorChoices,
  buffChoices,
  type Choice,
  clampPercent,
  clampWait,
  defaultEvent,
  defaultStep,
  type EventKind,
  eventOf,
  type MatchKind,
  MAX_WAIT,
  PERCENT_RANGE,
  pickWord,
  scopeChoices,
  scriptChoices,
  shownScope,
  type StepType,
  type Trigger,
  type TriggerStep,
  waitSeconds,
  wordPicker,
} from "./triggerRules";

export interface TriggerEditorProps {
  trigger: Trigger;
  /** Hands on the edited trigger; `typed` when it comes from typing in a text field. */
  change: (trigger: Trigger, typed?: boolean) => void;
  onDone: () => void;
  /** The names of the logged-in characters. */
  characters: readonly string[];
  /** The names of the scripts of Everyone and of the edited profile. */
  scripts: readonly string[];
  /** The buffs on the watched-buffs checklist. */
  checklist: readonly string[];
  /** The ids of the lists of group and reference suggestions. */
  groupSuggestions: string;
  referenceSuggestions: string;
  core: IntentSink;
  attempt: (action: () => void) => void;
  windows: readonly OpenWindow[];
  focusedSession: string | null;
}

function Select({
  label,
  value,
  choices,
  onChoose,
}: {
  label: string;
  value: string;
  choices: readonly Choice[];
  onChoose: (v: string) => void;
}) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChoose(e.currentTarget.value)}>
      {choices.map(([v, text]) => (
        <option key={v} value={v}>
          {text}
        </option>
      ))}
    </select>
  );
}

/** A whole number kept within its range; the field shows the kept value once changed. */
function NumberField({
  label,
  value,
  min,
  max,
  step,
  clamp,
  onValue,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  clamp: (n: number) => number | null;
  onValue: (n: number) => void;
}) {
  const onChange = (e: TargetedEvent<HTMLInputElement>) => {
    const kept = clamp(e.currentTarget.valueAsNumber);
    e.currentTarget.value = String(kept ?? value);
    if (kept !== null && kept !== value) onValue(kept);
  };
  return (
    <input type="number" class="trigger-number" aria-label={label} min={min} max={max} step={step} value={value} onChange={onChange} />
  );
}

export function TriggerEditor(props: TriggerEditorProps) {
  const { trigger, change, characters } = props;
  const when = eventOf(trigger);
  const steps = Array.isArray(trigger.actions) ? trigger.actions : [];
  const [advanced, setAdvanced] = useState(() => (when.kind === "text" && when.match === "regex") || steps.some((s) => s.type === "lua"));
  const [recent, setRecent] = useState(false);

  const set = (patch: Partial<Trigger>, typed = false) => change({ ...trigger, ...patch }, typed);
  const setSteps = (actions: TriggerStep[], typed = false) => set({ actions }, typed);
  const setStep = (index: number, step: TriggerStep, typed = false) =>
    setSteps(
      steps.map((s, i) => (i === index ? step : s)),
      typed,
    );
  const move = (index: number, by: number) => {
    const next = [...steps];
    const [step] = next.splice(index, 1);
    next.splice(index + by, 0, step!);
    setSteps(next);
  };

  const matchChoices = MATCHES.filter(([value]) => value !== "regex" || advanced || (when.kind === "text" && when.match === "regex"));
  const stepChoices = (step: TriggerStep) => STEP_TYPES.filter(([value]) => value !== "lua" || advanced || step.type === "lua");
  const picker = when.kind === "text" ? wordPicker(when.pattern, when.match) : null;

  // The editor takes the keyboard when it opens (the button that opened it is gone), so
  // typing names the trigger instead of going to a character's command box.
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => root.current?.querySelector<HTMLInputElement>(".trigger-name")?.focus(), []);

  return (
    <div class="trigger-editor" data-testid="trigger-editor" ref={root}>
      <div class="trigger-editor-head">
        <Field
          class="trigger-name"
          aria-label={TRIGGER_NAME}
          placeholder={TRIGGER_NAME}
          data-testid="trigger-name"
          value={trigger.name ?? ""}
          onCommit={(name) => set({ name }, true)}
        />
        <Field
          class="trigger-group"
          aria-label={GROUP_LABEL}
          placeholder={OPTIONAL_GROUP}
          list={props.groupSuggestions}
          maxLength={GROUP_LIMIT}
          value={typeof trigger.group === "string" ? trigger.group : ""}
          commitOn="blur"
          onCommit={(group) => {
            const { group: _old, ...rest } = trigger;
            const trimmed = group.trim();
            change(trimmed ? { ...rest, group: trimmed } : rest);
          }}
        />
        <button type="button" class="trigger-done" onClick={props.onDone}>
          {DONE}
        </button>
      </div>
      <TriggerHelp />

      <div class="trigger-line">
        <span class="trigger-word">{WHEN}</span>
        <Select label={WHEN} value={when.kind} choices={EVENT_KINDS} onChoose={(kind) => set({ when: defaultEvent(kind as EventKind) })} />
        {when.kind === "text" && (
          <>
            <span class="trigger-word">{THAT}</span>
            <Select
              label={MATCH_LABEL}
              value={when.match}
              choices={matchChoices}
              onChoose={(m) => set({ when: { ...when, match: m as MatchKind } })}
            />
            <Field
              class="trigger-pattern"
              aria-label={PATTERN_LABEL}
              placeholder={PATTERN_PLACEHOLDER}
              data-testid="trigger-pattern"
              value={when.pattern}
              onCommit={(pattern) => set({ when: { ...when, pattern } }, true)}
            />
            <button type="button" aria-expanded={recent} onClick={() => setRecent(!recent)}>
              {recent ? HIDE_LINES : PICK_RECENT}
            </button>
          </>
        )}
        {when.kind === "buff-fades" && (
          <Select
            label={BUFF_LABEL}
            value={when.buff}
            choices={buffChoices(when.buff, props.checklist)}
            onChoose={(buff) => set({ when: { ...when, buff } })}
          />
        )}
        {when.kind === "health-below" && (
          <>
            <NumberField
              label={HEALTH_LABEL}
              value={when.percent}
              min={PERCENT_RANGE[0]}
              max={PERCENT_RANGE[1]}
              clamp={clampPercent}
              onValue={(percent) => set({ when: { ...when, percent } })}
            />
            <span class="trigger-word">{PERCENT}</span>
          </>
        )}
        <span class="trigger-word">{ON}</span>
        <Select
          label={SCOPE_LABEL}
          value={shownScope(trigger.scope ?? "all")}
          choices={scopeChoices(trigger.scope ?? "all", characters)}
          onChoose={(scope) => set({ scope })}
        />
      </div>

      {when.kind === "text" && recent && (
        <RecentLines
          core={props.core}
          attempt={props.attempt}
          windows={props.windows}
          focusedSession={props.focusedSession}
          onPick={(pattern) => {
            setRecent(false);
            set({ when: { kind: "text", match: "contains", pattern } });
          }}
        />
      )}

      {when.kind === "text" && when.match !== "regex" && (
        <div class="word-picker" data-testid="word-picker">
          {picker && (
            <p class="word-picker-words">
              <span>{wordPickerText(picker.slot)}</span>
              {picker.words.map((word, i) =>
                word.offered ? (
                  <button
                    key={i}
                    type="button"
                    class="picker-word"
                    onClick={() => set({ when: { ...when, pattern: pickWord(when.pattern, i, picker.slot) } })}
                  >
                    {word.text}
                  </button>
                ) : (
                  <span key={i} class="picker-word taken">
                    {word.text}
                  </span>
                ),
              )}
            </p>
          )}
          <p class="profiles-hint">{when.match === "wildcard" ? CAPTURE_HINT + WILDCARD_HINT : CAPTURE_HINT}</p>
        </div>
      )}

      <label class="trigger-check">
        <input
          type="checkbox"
          checked={trigger.stopWhenBattleEnds === true}
          onChange={(e) => {
            const { stopWhenBattleEnds: _old, ...rest } = trigger;
            change(e.currentTarget.checked ? { ...rest, stopWhenBattleEnds: true } : rest);
          }}
        />
        {STOP_IN_BATTLE}
      </label>
      <p class="profiles-hint trigger-check-hint">{STOP_IN_BATTLE_HINT}</p>

      <ConditionsEditor
        conditions={Array.isArray(trigger.conditions) ? trigger.conditions : []}
        suggestions={props.referenceSuggestions}
        onChange={(conditions) => set({ conditions }, true)}
      />

      <h3 class="trigger-do">{DO}</h3>
      <ol class="trigger-steps">
        {steps.map((step, i) => (
          <li key={i} class="trigger-step" data-testid="trigger-step">
            <Select
              label={STEP_LABEL}
              value={step.type}
              choices={stepChoices(step)}
              onChoose={(type) => setStep(i, defaultStep(type as StepType, props.scripts[0] ?? ""))}
            />
            <StepFields step={step} set={(next, typed) => setStep(i, next, typed)} characters={characters} scripts={props.scripts} />
            <span class="trigger-step-buttons">
              <button
                type="button"
                aria-label={ADD_STEP_AFTER}
                title={ADD_STEP_AFTER}
                onClick={() => setSteps([...steps.slice(0, i + 1), defaultStep("send"), ...steps.slice(i + 1)])}
              >
                +
              </button>
              <button type="button" aria-label={MOVE_STEP_UP} title={MOVE_STEP_UP} disabled={i === 0} onClick={() => move(i, -1)}>
                ↑
              </button>
              <button
                type="button"
                aria-label={MOVE_STEP_DOWN}
                title={MOVE_STEP_DOWN}
                disabled={i === steps.length - 1}
                onClick={() => move(i, 1)}
              >
                ↓
              </button>
              <button
                type="button"
                class="profiles-remove"
                aria-label={REMOVE_STEP}
                title={REMOVE_STEP}
                onClick={() => setSteps(steps.filter((_, j) => j !== i))}
              >
                ✕
              </button>
            </span>
          </li>
        ))}
      </ol>
      <div class="trigger-steps-foot">
        <button type="button" onClick={() => setSteps([...steps, defaultStep("send")])}>
          {ADD_STEP}
        </button>
        <label class="trigger-check">
          <input type="checkbox" checked={advanced} onChange={(e) => setAdvanced(e.currentTarget.checked)} />
          {SHOW_ADVANCED}
        </label>
      </div>
      {advanced && <Hint text={LUA_HELP} />}
      <p class="profiles-hint">{STEPS_HINT}</p>
    </div>
  );
}

interface StepProps {
  step: TriggerStep;
  set: (step: TriggerStep, typed?: boolean) => void;
  characters: readonly string[];
  scripts: readonly string[];
}

/** The fields of one step, after its type. */
function StepFields({ step, set, characters, scripts }: StepProps) {
  const actor = (value: string, onChoose: (v: string) => void) => (
    <Select label={ACTOR_LABEL} value={value} choices={actorChoices(value, characters, true)} onChoose={onChoose} />
  );
  switch (step.type) {
    case "send":
      return (
        <>
          <Area
            class="trigger-command"
            aria-label={STEP_COMMAND}
            placeholder={STEP_COMMAND_PLACEHOLDER}
            rows={1}
            value={step.command ?? ""}
            onCommit={(command) => set({ ...step, command }, true)}
          />
          <span class="trigger-word">{AS}</span>
          {actor(step.as ?? "self", (as) => set({ ...step, as }))}
        </>
      );
    case "gsay":
      return (
        <Field
          class="trigger-text"
          aria-label={GSAY_LABEL}
          placeholder={GSAY_PLACEHOLDER}
          value={step.text ?? ""}
          onCommit={(text) => set({ ...step, text }, true)}
        />
      );
    case "banner":
      return (
        <Field
          class="trigger-text"
          aria-label={BANNER_LABEL}
          placeholder={BANNER_PLACEHOLDER}
          value={step.text ?? ""}
          onCommit={(text) => set({ ...step, text }, true)}
        />
      );
    case "set-variable":
      return (
        <>
          <Field
            class="trigger-variable"
            aria-label={VARIABLE_NAME}
            placeholder={STEP_VARIABLE_PLACEHOLDER}
            value={step.name ?? ""}
            onCommit={(name) => set({ ...step, name }, true)}
          />
          <Field
            class="trigger-value"
            aria-label={VARIABLE_VALUE}
            placeholder={STEP_VALUE_PLACEHOLDER}
            value={step.value ?? ""}
            onCommit={(value) => set({ ...step, value }, true)}
          />
          <span class="trigger-word">{ON}</span>
          {actor(step.as ?? "self", (as) => set({ ...step, as }))}
        </>
      );
    case "sound":
      return (
        <Select
          label={SOUND_LABEL}
          value={step.sound}
          choices={withStored(SOUNDS, step.sound)}
          onChoose={(sound) => set({ ...step, sound })}
        />
      );
    case "highlight":
      return (
        <Select
          label={COLOUR_LABEL}
          value={step.color}
          choices={withStored(
            HIGHLIGHT_COLOURS.map(([label, colour]): Choice => [colour, label]),
            step.color,
          )}
          onChoose={(color) => set({ ...step, color })}
        />
      );
    case "wait": {
      const ms = typeof step.ms === "number" ? step.ms : 0;
      return (
        <>
          <NumberField
            label={WAIT_LABEL}
            value={ms}
            min={0}
            max={MAX_WAIT}
            step={50}
            clamp={clampWait}
            onValue={(next) => set({ ...step, ms: next })}
          />
          <span class="trigger-word">{waitText(waitSeconds(ms))}</span>
        </>
      );
    }
    case "script": {
      const name = step.name ?? "";
      return (
        <>
          <Select
            label={SCRIPT_LABEL}
            value={name}
            choices={[["", CHOOSE_SCRIPT], ...scriptChoices(name, scripts)]}
            onChoose={(chosen) => set({ ...step, name: chosen })}
          />
          <Field
            class="trigger-text"
            aria-label={SCRIPT_ARGS_LABEL}
            placeholder={SCRIPT_ARGS_PLACEHOLDER}
            value={step.args ?? ""}
            onCommit={(args) => set({ ...step, args }, true)}
          />
          {scripts.length === 0 && <span class="profiles-note">{NO_SCRIPTS}</span>}
        </>
      );
    }
    case "lua":
      return (
        <Area
          class="trigger-lua"
          aria-label={LUA_LABEL}
          rows={4}
          value={step.code ?? ""}
          onCommit={(code) => set({ ...step, code }, true)}
        />
      );
    default:
      return null;
  }
}

/** The choices with a stored value that is not among them, as stored. */
const withStored = (choices: readonly Choice[], value: string): Choice[] =>
  choices.some(([v]) => v === value) ? [...choices] : [...choices, [value, value]];
