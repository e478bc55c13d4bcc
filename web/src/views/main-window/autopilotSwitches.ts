// Whether any character's Auto switch is on, followed through the automation store: the
// top bar shows "Stop autopilot" only then.

import { useEffect, useReducer } from "preact/hooks";
import type { AutomationStore } from "../automation";

export function useAnyAutopilot(automation: AutomationStore | undefined): boolean {
  const [, rerender] = useReducer((x: number, _: number) => x + 1, 0);
  useEffect(() => automation?.subscribe(() => rerender(0)), [automation]);
  if (!automation) return false;
  return Object.values(automation.current.store.auto ?? {}).some((on) => on === true);
}
