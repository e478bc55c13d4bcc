// The conditions of an alias or a trigger: a collapsible list of comparisons that must all
// hold. Both sides suggest the live game values and the profile's variables.

import type { AliasItem, AutomationProfile, AutomationStoreDoc } from "../../core/events";
import { Field, Hint } from "./fields";
import { EVERYONE } from "./ProfileBar";
import {
  ADD_CONDITION,
  COMPARISONS,
  CONDITION_COMPARISON,
  CONDITION_LEFT,
  CONDITION_LEFT_PLACEHOLDER,
  CONDITION_RIGHT,
  CONDITION_RIGHT_PLACEHOLDER,
  conditionsTitle,
  CONDITIONS_HINT,
  LIVE_NAMES,
  liveReference,
  REMOVE_CONDITION,
  variableReference,
} from "./strings";

export type Condition = NonNullable<AliasItem["conditions"]>[number];

/**
 * The references the conditions suggest: the live values, the profile's variables and the
 * ones of Everyone it does not redefine.
 */
export function ReferenceSuggestions({ id, store, profile }: { id: string; store: AutomationStoreDoc; profile: AutomationProfile }) {
  const own = profile.variables.map((v) => v.name);
  const everyone = profile.id === EVERYONE ? [] : (store.profiles.find((p) => p.id === EVERYONE)?.variables.map((v) => v.name) ?? []);
  const variables = [...own, ...everyone.filter((n) => !own.some((o) => o.toLowerCase() === n.toLowerCase()))];
  return (
    <datalist id={id}>
      {LIVE_NAMES.map(([name, label]) => (
        <option key={name} value={liveReference(name)} label={label} />
      ))}
      {variables.map((name) => (
        <option key={`var.${name}`} value={variableReference(name)} />
      ))}
    </datalist>
  );
}

interface Props {
  conditions: Condition[];
  onChange: (conditions: Condition[]) => void;
  /** The id of the list of suggested references. */
  suggestions: string;
}

export function ConditionsEditor({ conditions, onChange, suggestions }: Props) {
  const change = (index: number, patch: Partial<Condition>) => onChange(conditions.map((c, i) => (i === index ? { ...c, ...patch } : c)));
  return (
    <details class="conditions" data-testid="conditions" open={conditions.length > 0 ? true : undefined}>
      <summary>{conditionsTitle(conditions.length)}</summary>
      <Hint text={CONDITIONS_HINT} />
      {conditions.map((c, i) => (
        <div key={i} class="condition-row" data-testid="condition">
          <Field
            aria-label={CONDITION_LEFT}
            placeholder={CONDITION_LEFT_PLACEHOLDER}
            list={suggestions}
            value={c.left}
            onCommit={(left) => change(i, { left })}
          />
          <select aria-label={CONDITION_COMPARISON} value={c.comparison} onChange={(e) => change(i, { comparison: e.currentTarget.value })}>
            {COMPARISONS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
          <Field
            aria-label={CONDITION_RIGHT}
            placeholder={CONDITION_RIGHT_PLACEHOLDER}
            list={suggestions}
            value={c.right}
            onCommit={(right) => change(i, { right })}
          />
          <button
            type="button"
            class="profiles-remove"
            aria-label={REMOVE_CONDITION}
            title={REMOVE_CONDITION}
            onClick={() => onChange(conditions.filter((_, j) => j !== i))}
          >
            ✕
          </button>
        </div>
      ))}
      <button type="button" onClick={() => onChange([...conditions, { left: "", comparison: "is", right: "" }])}>
        {ADD_CONDITION}
      </button>
    </details>
  );
}
