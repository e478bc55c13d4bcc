import { useEffect, useState } from "preact/hooks";
import type { SettingsStore } from "./settingsStore";

/** A settings document's value that re-renders the component when it changes. */
export function useSetting<T>(settings: SettingsStore, document: string, detail = ""): T {
  const [value, setValue] = useState<T>(() => settings.read<T>(document, detail));
  useEffect(() => {
    setValue(settings.read<T>(document, detail));
    return settings.subscribe((changed, changedDetail) => {
      if (changed === document && changedDetail === detail) setValue(settings.read<T>(document, detail));
    });
  }, [settings, document, detail]);
  return value;
}
