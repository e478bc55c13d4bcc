// The meters view on the real core: a fight's damage from two windows, the rows' abilities,
// the last fight and reset.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createRealCore, type RealCore, type ScriptedEngine } from "../testing/realCore";
import { createMainMetersPort, MetersPanel } from "./index";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const $ = (testId: string) => root.querySelector<HTMLElement>(`[data-testid=${testId}]`);
const $$ = (testId: string) => [...root.querySelectorAll<HTMLElement>(`[data-testid=${testId}]`)];

/** Two connected windows of one group and the meters view over the main window's port. */
async function start(): Promise<{ rc: RealCore; engines: ScriptedEngine[] }> {
  const rc = await createRealCore();
  const engines: ScriptedEngine[] = [];
  for (const name of ["Brannoc", "Ysolde"]) {
    rc.intent({ op: "main.add" });
    engines.push(rc.latestEngine().open().event("Char.Status", { name, class: "Warrior", level: 10 }));
  }
  act(() => render(<MetersPanel port={createMainMetersPort(rc.core, rc.bus)} />, root));
  return { rc, engines };
}

const hit = (source: string, amount: number, ability = "slash", extra: Record<string, unknown> = {}) => ({
  kind: "damage",
  source,
  target: "a troll",
  ability,
  amount,
  source_npc: false,
  target_npc: true,
  ...extra,
});

function choose(label: string, value: string) {
  const select = [...root.querySelectorAll("label")].find((l) => l.textContent?.startsWith(label))!.querySelector("select")!;
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

describe("meters", () => {
  it("show a fight's damage once although both windows report it", async () => {
    const { rc, engines } = await start();
    expect($("meters-empty")!.textContent).toBe("Nothing measured yet. Numbers appear when your group fights.");
    engines[0]!.event("Combat.Event", hit("Brannoc", 12_000, "smash"));
    engines[1]!.event("Combat.Event", hit("Brannoc", 12_000, "smash"));
    rc.advance(2000);
    engines[1]!.event("Combat.Event", hit("Ysolde", 4000, "stab", { killed: true }));
    rc.advance(1000);
    engines[0]!.event("Combat.Event", hit("Brannoc", 3000, "kick"));
    rc.advance(0);
    const rows = $$("meters-row").map((r) => r.textContent);
    expect(rows).toEqual(["Brannoc15.0k · 79% · 5000/s", "Ysolde4000 · 21% · 1333/s"]);
    expect($("meters-summary")!.textContent).toBe("19.0k total · 3s · 1 kill · fighting");
    act(() => $$("meters-row")[0]!.click());
    expect($("meters-abilities")!.textContent).toBe("smash 12.0k in 1kick 3000 in 1biggest 12.0k");
    choose("Which fight", "last");
    expect($("meters-empty")!.textContent).toBe("No earlier fight yet.");
  });

  it("move a fight to the last fight after nine quiet seconds and clear on Reset", async () => {
    const { rc, engines } = await start();
    engines[0]!.event("Combat.Event", hit("Brannoc", 100));
    rc.advance(9500);
    engines[0]!.event("Combat.Event", hit("Brannoc", 30));
    rc.advance(1000); // the view refreshes every second
    expect($$("meters-row").map((r) => r.textContent)).toEqual(["Brannoc30 · 100% · 15/s"]);
    choose("Which fight", "last");
    expect($$("meters-row").map((r) => r.textContent)).toEqual(["Brannoc100 · 100% · 50/s"]);
    choose("What to measure", "taken");
    expect($("meters-empty")).not.toBeNull();
    const reset = [...root.querySelectorAll("button")].find((b) => b.textContent === "Reset")!;
    expect(reset.title).toBe("Clear the meters");
    choose("What to measure", "damage");
    act(() => reset.click());
    rc.advance(0);
    expect($("meters-empty")!.textContent).toBe("No earlier fight yet.");
    choose("Which fight", "session");
    expect($("meters-empty")!.textContent).toBe("Nothing measured yet. Numbers appear when your group fights.");
  });
});
