// The frame-settings editor: the side panel's parts (in the Settings window only), the
// room and party frame options, the watched-buff checklists, the buff clicks and the click
// rules. Every change is one "frames.settings.*" intent; the core applies its rule, stores
// the document and announces it, and the editor draws what comes back.

import { useMemo, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import {
  A_MISSING,
  ACTOR,
  ADD,
  ADD_BUFF_RULE,
  ADD_RULE,
  ANOTHER_BUFF,
  BUFF_CLICKS_HINT,
  BUFF_COMMAND_PLACEHOLDER,
  BUFF_LISTS,
  BUFF_SHOW,
  buffChip,
  CLICK_RULES,
  CLICK_RULES_HINT,
  CLICKING_MISSING_BUFF,
  COMMANDS,
  FRAME,
  GENERAL_FRAME_OPTIONS,
  HAVE,
  MODIFIERS,
  MOUSE_BUTTON,
  MOVE_DOWN,
  MOVE_UP,
  PANEL_SWITCHES,
  PANEL_SWITCHES_HINT,
  PARTY_FRAME_OPTIONS,
  PARTY_SWITCHES,
  REMOVE_RULE,
  ROOM_FRAME_OPTIONS,
  ROOM_SWITCHES,
  RULE_COMMAND_PLACEHOLDER,
  SEND,
  SHOW,
  WHEN_I,
} from "./frameSettingsStrings";

export interface BuffClick {
  id: string;
  buff: string;
  actor: string;
  command: string;
  button?: string;
}
export interface ClickRule {
  id: string;
  area: string;
  button: string;
  shift: boolean;
  ctrl: boolean;
  alt: boolean;
  actor: string;
  command: string;
}
export interface FrameSettingsDoc {
  buffs: { everyone: string[]; tank: string[] };
  buffShow: "all" | "missing";
  buffClicks: BuffClick[];
  rules: ClickRule[];
  [field: string]: unknown;
}
interface Choice {
  value: string;
  label: string;
}
/** The core's "frames.settings.choices" answer. */
export interface FrameChoices {
  buffs: string[];
  chips: Record<"everyone" | "tank", Array<{ name: string; on: boolean }>>;
  actors: Choice[];
  clickButtons: Choice[];
  ruleButtons: Choice[];
  areas: Choice[];
}
/** One edit: a "frames.settings.*" intent. */
export type FrameSettingsEdit = { op: string; [field: string]: unknown };

export interface FrameSettingsEditorProps {
  frames: FrameSettingsDoc | null;
  choices: FrameChoices | null;
  /** Sends one edit; a refused one throws its message. */
  edit: (intent: FrameSettingsEdit) => void;
  /** Runs a change and reports a failure. */
  attempt: (action: () => void) => void;
  /** The side panel's part switches: only in the Settings window. */
  general?: { layout: Record<string, unknown> | null; toggle: (panel: string) => void };
}

/** The choices of the main window's core for the characters it has open. */
export function useFrameChoices(core: IntentSink, frames: unknown, characters?: string[]): FrameChoices | null {
  const key = characters?.join("\n");
  return useMemo(() => {
    const doc = { op: "frames.settings.choices", ...(characters ? { characters } : {}) };
    try {
      return core.intent(doc as never) as FrameChoices;
    } catch {
      return null;
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [core, frames, key]);
}

function Select({
  label,
  value,
  choices,
  onChange,
  testId,
}: {
  label: string;
  value: string;
  choices: Choice[];
  onChange: (value: string) => void;
  testId?: string;
}) {
  const all = choices.some((c) => c.value === value) ? choices : [...choices, { value, label: value }];
  return (
    <select
      aria-label={label}
      data-testid={testId}
      value={value}
      onChange={(e) => {
        const next = e.currentTarget.value;
        e.currentTarget.value = value;
        if (next !== value) onChange(next);
      }}
    >
      {all.map((c) => (
        <option key={c.value} value={c.value}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

export function FrameSettingsEditor({ frames, choices, edit, attempt, general }: FrameSettingsEditorProps) {
  const [typed, setTyped] = useState<Record<string, string>>({});
  if (!frames || !choices) return null;
  const send = (intent: FrameSettingsEdit) => attempt(() => edit(intent));
  const option = (field: string, value: unknown) => send({ op: "frames.settings.setOption", field, value });
  const field = (list: string, id: string, name: string, value: unknown) =>
    send({ op: "frames.settings.setField", list, id, field: name, value });
  const switchBox = (s: { field: string; label: string }) => (
    <label key={s.field} class="setting">
      <input type="checkbox" checked={frames[s.field] === true} onChange={(e) => option(s.field, e.currentTarget.checked)} />
      {s.label}
    </label>
  );
  const rowButtons = (list: string, id: string, index: number, count: number) => (
    <>
      <button type="button" disabled={index === 0} onClick={() => send({ op: "frames.settings.move", list, id, direction: -1 })}>
        {MOVE_UP}
      </button>
      <button type="button" disabled={index === count - 1} onClick={() => send({ op: "frames.settings.move", list, id, direction: 1 })}>
        {MOVE_DOWN}
      </button>
      <button type="button" onClick={() => send({ op: "frames.settings.remove", list, id })}>
        {REMOVE_RULE}
      </button>
    </>
  );

  return (
    <div class="frame-settings-editor" data-testid="frame-settings-editor">
      {general && (
        <fieldset data-testid="general-frame-options">
          <legend>{GENERAL_FRAME_OPTIONS}</legend>
          {PANEL_SWITCHES.map((p) => (
            <label key={p.panel} class="setting">
              <input
                type="checkbox"
                checked={general.layout?.[p.field] !== false}
                onChange={(e) => {
                  e.currentTarget.checked = general.layout?.[p.field] !== false;
                  general.toggle(p.panel);
                }}
              />
              {p.label}
            </label>
          ))}
          <p class="setting-hint">{PANEL_SWITCHES_HINT}</p>
        </fieldset>
      )}
      <fieldset>
        <legend>{ROOM_FRAME_OPTIONS}</legend>
        {ROOM_SWITCHES.map(switchBox)}
      </fieldset>
      <fieldset>
        <legend>{PARTY_FRAME_OPTIONS}</legend>
        {PARTY_SWITCHES.map(switchBox)}
        <label class="setting">
          {SHOW}
          <Select label={SHOW} value={frames.buffShow} choices={[...BUFF_SHOW]} onChange={(v) => option("buffShow", v)} />
        </label>
      </fieldset>
      {BUFF_LISTS.map(({ list, title, hint }) => {
        const add = () => {
          const name = typed[list] ?? "";
          send({ op: "frames.settings.addBuff", list, name });
          setTyped((t) => ({ ...t, [list]: "" }));
        };
        return (
          <fieldset key={list} data-testid={`buff-list-${list}`}>
            <legend>{title}</legend>
            <p class="setting-hint">{hint}</p>
            <div class="buff-chips">
              {choices.chips[list].map((chip) => (
                <button
                  key={chip.name}
                  type="button"
                  class="buff-chip"
                  aria-pressed={chip.on}
                  title={buffChip(chip.name, chip.on)}
                  onClick={() => send({ op: "frames.settings.toggleBuff", list, name: chip.name })}
                >
                  {chip.name}
                </button>
              ))}
            </div>
            <form
              class="setting"
              onSubmit={(e) => {
                e.preventDefault();
                add();
              }}
            >
              <input
                type="text"
                aria-label={`${title}: ${ANOTHER_BUFF}`}
                placeholder={ANOTHER_BUFF}
                value={typed[list] ?? ""}
                onInput={(e) => setTyped((t) => ({ ...t, [list]: e.currentTarget.value }))}
              />
              <button type="submit" disabled={!(typed[list] ?? "").trim()}>
                {ADD}
              </button>
            </form>
          </fieldset>
        );
      })}
      <fieldset data-testid="buff-clicks">
        <legend>{CLICKING_MISSING_BUFF}</legend>
        <p class="setting-hint">{BUFF_CLICKS_HINT}</p>
        {frames.buffClicks.map((click, i) => (
          <div key={click.id} class="frame-rule" data-testid="buff-click" data-id={click.id}>
            <span>{WHEN_I}</span>
            <Select
              label={MOUSE_BUTTON}
              value={click.button ?? "left"}
              choices={choices.clickButtons}
              onChange={(v) => field("buffClicks", click.id, "button", v)}
            />
            <span>{A_MISSING}</span>
            <Select
              label={A_MISSING}
              testId="buff-click-buff"
              value={click.buff}
              choices={choices.buffs.map((b) => ({ value: b, label: b }))}
              onChange={(buff) => send({ op: "frames.settings.setClickBuff", id: click.id, buff })}
            />
            <span>{HAVE}</span>
            <Select
              label={ACTOR}
              value={click.actor}
              choices={choices.actors}
              onChange={(v) => field("buffClicks", click.id, "actor", v)}
            />
            <span>{SEND}</span>
            <input
              type="text"
              aria-label={SEND}
              data-testid="buff-click-command"
              placeholder={BUFF_COMMAND_PLACEHOLDER}
              value={click.command}
              spellcheck={false}
              onInput={(e) => field("buffClicks", click.id, "command", e.currentTarget.value)}
            />
            {rowButtons("buffClicks", click.id, i, frames.buffClicks.length)}
          </div>
        ))}
        <button type="button" onClick={() => send({ op: "frames.settings.addBuffClick" })}>
          {ADD_BUFF_RULE}
        </button>
      </fieldset>
      <fieldset data-testid="click-rules">
        <legend>{CLICK_RULES}</legend>
        <p class="setting-hint">{CLICK_RULES_HINT}</p>
        {frames.rules.map((rule, i) => (
          <div key={rule.id} class="frame-rule" data-testid="click-rule" data-id={rule.id}>
            <Select label={FRAME} value={rule.area} choices={choices.areas} onChange={(v) => field("rules", rule.id, "area", v)} />
            {MODIFIERS.map((m) => (
              <label key={m.field}>
                <input
                  type="checkbox"
                  checked={rule[m.field] === true}
                  onChange={(e) => field("rules", rule.id, m.field, e.currentTarget.checked)}
                />
                {m.label}
              </label>
            ))}
            <Select
              label={MOUSE_BUTTON}
              value={rule.button}
              choices={choices.ruleButtons}
              onChange={(v) => field("rules", rule.id, "button", v)}
            />
            <Select label={ACTOR} value={rule.actor} choices={choices.actors} onChange={(v) => field("rules", rule.id, "actor", v)} />
            {rowButtons("rules", rule.id, i, frames.rules.length)}
            <textarea
              aria-label={COMMANDS}
              rows={Math.max(1, rule.command.split("\n").length)}
              placeholder={RULE_COMMAND_PLACEHOLDER}
              value={rule.command}
              spellcheck={false}
              onInput={(e) => field("rules", rule.id, "command", e.currentTarget.value)}
            />
          </div>
        ))}
        <button type="button" onClick={() => send({ op: "frames.settings.addRule" })}>
          {ADD_RULE}
        </button>
      </fieldset>
    </div>
  );
}
