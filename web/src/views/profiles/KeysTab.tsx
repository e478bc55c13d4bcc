// The Keys tab: the key bindings every profile shares. Each row captures a key, the command
// it sends and who sends it; the whole list is saved with "automation.keys.update" (typing
// after a pause, see bufferedList.ts).

import type { TargetedKeyboardEvent } from "preact";
import { useId, useState } from "preact/hooks";
import type { KeyBinding } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { bindable, keyLabel, keyName } from "../automation";
import { useBufferedList } from "./bufferedList";
import { Field, Hint } from "./fields";
import {
  ACTOR_LABEL,
  AS,
  DELETE_KEY,
  KEY_ARMED,
  KEY_COMMAND,
  KEY_COMMAND_PLACEHOLDER,
  KEY_EMPTY,
  KEY_LABEL,
  KEY_RESERVED,
  keyKeptForTyping,
  KEYS_HINT,
  NEW_KEY,
  SENDS,
} from "./strings";
import { actorChoices, newItemId } from "./triggerRules";

/** The key that switches autopilot off; the main window keeps it, so it cannot be bound. */
const AUTOPILOT_OFF = "Ctrl+.";

interface Props {
  keys: KeyBinding[];
  core: IntentSink;
  attempt: (action: () => void) => void;
  /** The names of the logged-in characters. */
  characters: readonly string[];
}

export function KeysTab({ keys, core, attempt, characters }: Props) {
  const list = useBufferedList(keys, (next) => attempt(() => void core.intent({ op: "automation.keys.update", keys: next })));
  const bindings = list.items;
  const change = (index: number, patch: Partial<KeyBinding>, typed = false) =>
    list.edit(
      bindings.map((k, i) => (i === index ? { ...k, ...patch } : k)),
      typed,
    );

  return (
    <div class="keys-tab" onFocusOut={list.flush}>
      <Hint text={KEYS_HINT} />
      <ul class="item-list">
        {bindings.map((binding, i) => (
          <li key={binding.id ?? i} class="key-row" data-testid="key">
            <KeyCapture combo={binding.combo} onCapture={(combo) => change(i, { combo })} />
            <span class="key-word">{SENDS}</span>
            <Field
              class="key-command"
              aria-label={KEY_COMMAND}
              placeholder={KEY_COMMAND_PLACEHOLDER}
              value={binding.command}
              onCommit={(command) => change(i, { command }, true)}
            />
            <span class="key-word">{AS}</span>
            <select aria-label={ACTOR_LABEL} value={binding.actor} onChange={(e) => change(i, { actor: e.currentTarget.value })}>
              {actorChoices(binding.actor, characters, false).map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
            <button
              type="button"
              class="profiles-remove"
              aria-label={DELETE_KEY}
              title={DELETE_KEY}
              onClick={() => list.edit(bindings.filter((_, j) => j !== i))}
            >
              ✕
            </button>
          </li>
        ))}
      </ul>
      <div class="profiles-panel-buttons">
        <button type="button" onClick={() => list.edit([...bindings, { id: newItemId(), combo: "", command: "", actor: "focused" }])}>
          {NEW_KEY}
        </button>
      </div>
    </div>
  );
}

/**
 * The key button: it shows the bound key, and once clicked it is armed and takes the next
 * key that can be bound. While armed it keeps every key press to itself (Tab still moves
 * on, which disarms it); a key that stays for typing leaves it armed and says why.
 */
function KeyCapture({ combo, onCapture }: { combo: string; onCapture: (combo: string) => void }) {
  const [armed, setArmed] = useState(false);
  const [refused, setRefused] = useState<string | null>(null);
  const hint = `${useId()}-hint`;

  const disarm = () => {
    setArmed(false);
    setRefused(null);
  };
  const onKeyDown = (e: TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (!armed) return;
    if (e.key === "Tab" && !e.ctrlKey && !e.metaKey && !e.altKey) return;
    e.preventDefault();
    e.stopPropagation();
    const name = keyName(e);
    if (name === null) return;
    if (name === AUTOPILOT_OFF) {
      setRefused(KEY_RESERVED);
    } else if (!bindable(name)) {
      setRefused(keyKeptForTyping(keyLabel(name)));
    } else {
      disarm();
      onCapture(name);
    }
  };

  return (
    <span class="key-capture">
      <button
        type="button"
        class={`key-button${armed ? " armed" : ""}`}
        aria-label={armed ? undefined : `${KEY_LABEL}: ${combo ? keyLabel(combo) : KEY_EMPTY}`}
        aria-describedby={refused !== null ? hint : undefined}
        data-testid="key-button"
        onClick={() => setArmed(true)}
        onKeyDown={onKeyDown}
        onBlur={disarm}
      >
        {armed ? KEY_ARMED : combo ? keyLabel(combo) : KEY_EMPTY}
      </button>
      {refused !== null && (
        <span class="key-refused" id={hint} role="status" data-testid="key-refused">
          {refused}
        </span>
      )}
    </span>
  );
}
