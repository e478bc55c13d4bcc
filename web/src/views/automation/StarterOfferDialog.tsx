// The offer of newer starter rules for a profile whose rules the player changed: one
// dialog per starter, one after the other. Any answer is recorded by the core, so the
// same rules are not offered again; closing the dialog counts as "Keep mine".

import { useId } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import { Modal } from "../shared";
import type { AutomationStore } from "./automationStore";
import { ADD_SEPARATE, KEEP_MINE, STARTER_NOTE, starterText, starterTitle, USE_NEW } from "./strings";
import { useAutomation } from "./useAutomation";

type Answer = "keep" | "add" | "use";

export function StarterOfferDialog({
  automation,
  core,
  attempt,
}: {
  automation: AutomationStore;
  core: IntentSink;
  attempt: (action: () => void) => void;
}) {
  const state = useAutomation(automation);
  const id = useId();
  const offer = state.offers?.[0];
  if (!offer) return null;
  const answer = (choice: Answer) => attempt(() => core.intent({ op: "automation.answerStarter", starter: offer.starter, answer: choice }));
  return (
    <Modal title={starterTitle(offer.name)} onClose={() => answer("keep")} describedBy={`${id}-text`} testId="starter-offer">
      <div id={`${id}-text`}>
        <p class="modal-text">{starterText(offer.name)}</p>
        <p class="modal-text modal-note">{STARTER_NOTE}</p>
      </div>
      <div class="modal-buttons">
        <button type="button" data-autofocus onClick={() => answer("keep")}>
          {KEEP_MINE}
        </button>
        <button type="button" onClick={() => answer("add")}>
          {ADD_SEPARATE}
        </button>
        <button type="button" onClick={() => answer("use")}>
          {USE_NEW}
        </button>
      </div>
    </Modal>
  );
}
