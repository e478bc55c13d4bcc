import { useEffect, useReducer } from "preact/hooks";
import type { AutomationState } from "../../core/events";
import type { AutomationStore } from "./automationStore";

/** The automation state, re-rendering the component when it changes. */
export function useAutomation(automation: AutomationStore): AutomationState {
  const [, rerender] = useReducer((x: number, _: number) => x + 1, 0);
  useEffect(() => automation.subscribe(() => rerender(0)), [automation]);
  return automation.current;
}
