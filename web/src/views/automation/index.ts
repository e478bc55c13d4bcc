// The automation store as the views keep it.
export { AutomationStore } from "./automationStore";
export { useAutomation } from "./useAutomation";
