// The automation store as the views keep it, and the offer of newer starter rules.
export { AutomationStore } from "./automationStore";
export { StarterOfferDialog } from "./StarterOfferDialog";
export { useAutomation } from "./useAutomation";
