// The Variables tab: the profile's starting values of automation variables, and the live
// game values a reference can read. The core keeps only variables with valid names, so
// the rows as typed are kept here until the core's list changes from elsewhere.

import { useState } from "preact/hooks";
import type { AutomationProfile } from "../../core/events";
import { Field, Hint } from "./fields";
import {
  LIVE_NAMES,
  LIVE_VARIABLES,
  liveReference,
  NAME_IN_USE,
  NEW_VARIABLE,
  REMOVE_VARIABLE,
  VARIABLE_NAME,
  VARIABLE_NAME_PLACEHOLDER,
  VARIABLE_VALUE,
  VARIABLE_VALUE_PLACEHOLDER,
  variableReference,
  VARIABLES_HINT,
} from "./strings";

type Variable = AutomationProfile["variables"][number];

const NAME_LIMIT = 40;
const VALUE_LIMIT = 2048;
const NAME_RULE = /^[a-z][a-z0-9_]{0,39}$/i;

interface Props {
  profile: AutomationProfile;
  /** Saves the profile; answers the profile as the core keeps it, or null when it failed. */
  save: (profile: AutomationProfile) => AutomationProfile | null;
}

const keyOf = (profile: AutomationProfile) => `${profile.id}\n${JSON.stringify(profile.variables)}`;

export function VariablesTab({ profile, save }: Props) {
  // The rows as typed, and the core's list they were saved as.
  const [local, setLocal] = useState<{ key: string; rows: Variable[] } | null>(null);
  const rows = local !== null && local.key === keyOf(profile) ? local.rows : profile.variables;

  const setRows = (next: Variable[]) => {
    const saved = save({ ...profile, variables: next });
    if (saved) setLocal({ key: keyOf(saved), rows: next });
  };
  const change = (index: number, patch: Partial<Variable>) => setRows(rows.map((v, i) => (i === index ? { ...v, ...patch } : v)));

  return (
    <div class="variables-tab">
      <Hint text={VARIABLES_HINT} />
      <ul class="item-list">
        {rows.map((v, i) => {
          const repeated = rows.slice(0, i).some((earlier) => earlier.name.toLowerCase() === v.name.toLowerCase());
          const valid = NAME_RULE.test(v.name) && !repeated;
          return (
            <li key={i} class="variable-row" data-testid="variable">
              <Field
                aria-label={VARIABLE_NAME}
                aria-invalid={valid ? undefined : "true"}
                class={valid ? undefined : "invalid"}
                placeholder={VARIABLE_NAME_PLACEHOLDER}
                maxLength={NAME_LIMIT}
                value={v.name}
                onCommit={(name) => change(i, { name })}
              />
              <Field
                aria-label={VARIABLE_VALUE}
                placeholder={VARIABLE_VALUE_PLACEHOLDER}
                maxLength={VALUE_LIMIT}
                value={v.value}
                onCommit={(value) => change(i, { value })}
              />
              {repeated ? (
                <span class="profiles-error" data-testid="variable-note">
                  {NAME_IN_USE}
                </span>
              ) : (
                valid && (
                  <code class="variable-reference" data-testid="variable-note">
                    {variableReference(v.name)}
                  </code>
                )
              )}
              <button
                type="button"
                class="profiles-remove"
                aria-label={REMOVE_VARIABLE}
                title={REMOVE_VARIABLE}
                onClick={() => setRows(rows.filter((_, j) => j !== i))}
              >
                ✕
              </button>
            </li>
          );
        })}
      </ul>
      <button type="button" onClick={() => setRows([...rows, { name: "", value: "" }])}>
        {NEW_VARIABLE}
      </button>
      <details class="live-variables" data-testid="live-variables">
        <summary>{LIVE_VARIABLES}</summary>
        <table>
          <tbody>
            {LIVE_NAMES.map(([name, label]) => (
              <tr key={name}>
                <td>
                  <code>{liveReference(name)}</code>
                </td>
                <td>{label}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </details>
    </div>
  );
}
