// The automation store as the views keep it, the offer of newer starter rules, and the
// names of keys for key bindings.
export { AutomationStore } from "./automationStore";
export { bindable, keyLabel, keyName } from "./keyNames";
export { StarterOfferDialog } from "./StarterOfferDialog";
export { useAutomation } from "./useAutomation";
