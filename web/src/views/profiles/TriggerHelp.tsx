// The "Trigger examples and reference" block of the Triggers tab and the trigger editor.

import { Hint } from "./fields";
import { TRIGGER_HELP, TRIGGER_HELP_TEXT } from "./strings";

export function TriggerHelp() {
  return (
    <details class="trigger-help" data-testid="trigger-help">
      <summary>{TRIGGER_HELP}</summary>
      {TRIGGER_HELP_TEXT.map((text) => (
        <Hint key={text} text={text} />
      ))}
    </details>
  );
}
