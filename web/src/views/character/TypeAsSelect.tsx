// The linked window's "Type as" selector: which of the linked characters the window shows
// and types for. Choosing one asks the core to type as it (main.typeAs).

import type { CharacterWindowInfo } from "../../core/events";
import { typeAsOptionText } from "./linkedPlay";
import { TYPE_AS_LABEL, TYPE_AS_TITLE } from "./strings";

interface Props {
  /** The linked windows, in list order. */
  members: readonly CharacterWindowInfo[];
  /** The window the link shows now. */
  shown: string;
  onTypeAs: (window: string) => void;
}

export function TypeAsSelect({ members, shown, onTypeAs }: Props) {
  return (
    <label class="type-as" title={TYPE_AS_TITLE}>
      <span class="type-as-label">{TYPE_AS_LABEL}</span>
      <select
        data-testid="type-as"
        title={TYPE_AS_TITLE}
        value={shown}
        onChange={(e) => {
          const next = e.currentTarget.value;
          if (next !== shown) onTypeAs(next);
        }}
      >
        {members.map((w) => (
          <option key={w.id} value={w.id}>
            {typeAsOptionText(w)}
          </option>
        ))}
      </select>
    </label>
  );
}
