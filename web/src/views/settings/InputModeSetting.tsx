// "Where you type": the layout's input mode, a command box in each character window
// ("windows", the default) or one shared command line below the grid ("single").

import type { SettingsStore } from "./settingsStore";
import { IN_EACH_WINDOW, ONE_SHARED_LINE, WHERE_YOU_TYPE } from "./strings";
import { useSetting } from "./useSettings";

export const INPUT_MODES: ReadonlyArray<{ value: "windows" | "single"; label: string }> = [
  { value: "windows", label: IN_EACH_WINDOW },
  { value: "single", label: ONE_SHARED_LINE },
];

export function InputModeSetting({ settings, attempt }: { settings: SettingsStore; attempt: (action: () => void) => void }) {
  const layout = useSetting<Record<string, unknown> | null>(settings, "layout");
  const current = layout?.inputMode === "single" ? "single" : "windows";
  return (
    <label class="setting">
      {WHERE_YOU_TYPE}
      <select
        data-testid="input-mode"
        value={current}
        onChange={(e) => {
          const inputMode = e.currentTarget.value;
          // The shown choice follows the stored layout, which the change event brings back.
          e.currentTarget.value = current;
          if (inputMode !== current) attempt(() => settings.write("layout", { ...(layout ?? {}), inputMode }));
        }}
      >
        {INPUT_MODES.map((m) => (
          <option key={m.value} value={m.value}>
            {m.label}
          </option>
        ))}
      </select>
    </label>
  );
}
