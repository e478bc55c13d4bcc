// A character window's profile on the real core: the selector shows the store's profiles
// with the one the class gives marked, choosing assigns it, and the chosen profile's
// aliases are what the window's commands expand through.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AutomationState } from "../../core/events";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore } from "../testing/realCore";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

async function warrior(): Promise<{ rc: RealCore; app: RealApp }> {
  const rc = await createRealCore();
  const app = mountRealApp(root, rc);
  rc.intent({ op: "main.add" });
  act(() => {
    rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
  });
  return { rc, app };
}

const select = (app: RealApp) => app.charWindow("s1").querySelector<HTMLSelectElement>("[data-testid=profile-select]")!;
const state = (rc: RealCore) => rc.intent({ op: "automation.read" }) as AutomationState;

function choose(app: RealApp, value: string) {
  act(() => {
    select(app).value = value;
    select(app).dispatchEvent(new Event("change", { bubbles: true }));
  });
}

describe("the character window's profile", () => {
  it("lists the profiles, marks the one its class gives and assigns the chosen one", async () => {
    const { rc, app } = await warrior();
    const options = [...select(app).options].map((o) => o.textContent);
    expect(options.slice(0, 3)).toEqual(["No profile", "Healer", "Tank (from class)"]);
    expect(options).not.toContain("Everyone");
    expect(select(app).value).toBe("tank");
    expect(select(app).disabled).toBe(false);

    choose(app, "none");
    expect(state(rc).store.assigned).toEqual({ brannoc: "none" });
    expect(select(app).value).toBe("none");
    choose(app, "healer");
    expect(state(rc).characters[0]!.profile).toBe("healer");
    expect(select(app).value).toBe("healer");
  });

  it("expands the window's typed commands through the aliases of its profiles", async () => {
    const { rc, app } = await warrior();
    const tank = state(rc).store.profiles.find((p) => p.id === "tank")!;
    rc.intent({
      op: "automation.profile.update",
      profile: { ...tank, aliases: [{ word: "hh", expansion: "cast 'heal' %1;#orin bow" }] },
    });
    app.typeCommand("s1", "hh Orin");
    expect(rc.latestEngine().inputs()).toEqual(["cast 'heal' Orin"]);
    expect(app.banners()).toContain("No window matches #orin.");

    choose(app, "none"); // Everyone only: the alias is gone
    app.typeCommand("s1", "hh Orin");
    expect(rc.latestEngine().inputs().at(-1)).toBe("hh Orin");
  });
});
