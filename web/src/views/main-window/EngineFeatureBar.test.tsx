import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Snapshot } from "../../core/events";
import { SessionStore } from "../session";
import { FakeCore, readAtOnce, snapshot } from "../testing";
import { EngineFeatureBar, featureLine, migratingFeatures } from "./EngineFeatureBar";

const connected = (engineFeatures: unknown): Snapshot => snapshot({ state: "connected", engineFeatures });

describe("engine features still being migrated", () => {
  it.each<[string, Array<Snapshot | null>, string[]]>([
    ["nothing without snapshots", [null], []],
    ["nothing when everything is implemented", [connected({ login: { status: "implemented" } })], []],
    [
      "each status that is not implemented, with its detail when given",
      [
        connected({
          combat: { status: "not-ported", detail: "Creatures cannot be fought yet." },
          login: { status: "implemented", detail: "Name and password login." },
          state: { status: "partial" },
        }),
      ],
      ["combat not yet ported — Creatures cannot be fought yet.", "state partially ported"],
    ],
    ["only connected windows count", [snapshot({ state: "closed", engineFeatures: { combat: { status: "partial" } } })], []],
    [
      "merged across windows by name",
      [
        connected({ combat: { status: "not-ported", detail: "first" }, movement: { status: "implemented" } }),
        connected({ combat: { status: "partial", detail: "second" }, movement: { status: "partial" } }),
      ],
      ["combat not yet ported — first", "movement partially ported"],
    ],
    ["broken entries are left out", [connected({ a: null, b: "partial", c: { detail: "x" } }), connected([1])], []],
  ])("%s", (_name, snaps, lines) => {
    expect(migratingFeatures(snaps).map(featureLine)).toEqual(lines);
  });
});

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

describe("engine feature bar", () => {
  it("appears when a window's engine reports unfinished features and follows its snapshots", () => {
    const core = new FakeCore();
    const store = new SessionStore(core.bus, core, readAtOnce);
    act(() => render(<EngineFeatureBar store={store} sessions={["s1", "s2"]} />, root));
    expect(root.textContent).toBe("");

    act(() => core.setState("s2", { state: "connected", engineFeatures: { account: { status: "not-ported", detail: "Later." } } }));
    expect(root.querySelector(".feature-bar-title")?.textContent).toBe("Some engine features are still being migrated.");
    expect([...root.querySelectorAll("[data-testid=feature-line]")].map((li) => li.textContent)).toEqual([
      "account not yet ported — Later.",
    ]);

    act(() => core.setState("s9", { state: "connected", engineFeatures: { combat: { status: "partial" } } }));
    expect(root.querySelectorAll("[data-testid=feature-line]")).toHaveLength(1);

    act(() => core.setState("s2", { state: "closed" }));
    expect(root.textContent).toBe("");
  });
});
