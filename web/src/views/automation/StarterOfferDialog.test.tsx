// The offer of newer starter rules on the real core: shown for a starter profile whose
// rules the player changed, answered once.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AutomationState } from "../../core/events";
import { createRealCore, type RealCore } from "../testing/realCore";
import { AutomationStore } from "./automationStore";
import { StarterOfferDialog } from "./StarterOfferDialog";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const state = (rc: RealCore) => rc.intent({ op: "automation.read" }) as AutomationState;

/** A core whose Healer profile's starter rules the player changed. */
async function editedHealer(): Promise<RealCore> {
  const rc = await createRealCore();
  const healer = state(rc).store.profiles.find((p) => p.id === "healer")!;
  const rules = healer.autopilot.map((r, i) => (i === 0 ? { ...r, every: 9.5 } : r));
  rc.intent({ op: "automation.profile.update", profile: { ...healer, autopilot: rules } });
  return rc;
}

function mount(rc: RealCore) {
  const automation = new AutomationStore(rc.core, rc.bus);
  act(() => render(<StarterOfferDialog automation={automation} core={rc.core} attempt={(a) => a()} />, root));
}

const button = (text: string) => [...root.querySelectorAll("button")].find((b) => b.textContent === text)!;

describe("the offer of newer starter rules", () => {
  it("asks about a changed starter profile and adds the new rules as a separate profile", async () => {
    const rc = await editedHealer();
    mount(rc);
    expect(root.querySelector("[data-testid=starter-offer]")!.textContent).toContain(
      "This update has a newer starter autopilot for the Healer profile. Yours has your own changes, so it was left as it is.",
    );
    expect(document.activeElement).toBe(button("Keep mine"));
    act(() => button("Add as a separate profile").click());
    expect(root.querySelector("[data-testid=starter-offer]")).toBeNull();
    expect(state(rc).store.profiles.map((p) => p.name)).toContain("Healer (new starter)");
    expect(state(rc).offers).toEqual([]);
  });

  it("asks nothing when no starter profile was changed", async () => {
    const rc = await createRealCore();
    mount(rc);
    expect(root.querySelector("[data-testid=starter-offer]")).toBeNull();
  });
});
