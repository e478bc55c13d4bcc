// The builder access dialog on the real core, with a fake engine answering the builder
// access requests: the table's texts, changes and their notices, refusals, the lock after a
// failed reload, the gate, and a session change dropping what was shown.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CharacterWindowInfo } from "../../core/events";
import { SessionStore } from "../session";
import { readAtOnce } from "../testing/fakeCore";
import { createRealCore, type RealCore, type ScriptedEngine, type SentMessage } from "../testing/realCore";
import { BuilderAccessDialog } from "./BuilderAccessDialog";
import { grantedAtText } from "./strings";

let root: HTMLElement;
let rc: RealCore;
let store: SessionStore;
let game: ScriptedEngine;

beforeEach(async () => {
  root = document.createElement("div");
  document.body.appendChild(root);
  rc = await createRealCore();
  store = new SessionStore(rc.bus, rc.core, readAtOnce);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const $ = (id: string) => root.querySelector<HTMLElement>(`[data-testid=${id}]`);
const text = (id: string) => $(id)?.textContent ?? null;
const rows = () =>
  [...root.querySelectorAll("[data-testid=access-row]")].map((r) => [...r.querySelectorAll("td")].map((c) => c.textContent));

const IMPLEMENTED = { "builder.access": { status: "implemented", detail: "" } };

function character(level: number, features: Record<string, unknown> = IMPLEMENTED): CharacterWindowInfo[] {
  rc.intent({ op: "main.add" });
  game = rc.latestEngine();
  game.open(features).event("Char.Status", { name: "Warden", class: "Mage", level });
  return (rc.intent({ op: "main.state" }) as { windows: CharacterWindowInfo[] }).windows;
}

function mount(windows: CharacterWindowInfo[]) {
  act(() => {
    render(
      <BuilderAccessDialog core={rc.core} bus={rc.bus} store={store} windows={windows} focus={windows[0]?.id ?? null} onClose={() => {}} />,
      root,
    );
  });
}

/** The engine's builder permission list, changed by the grant/revoke/owner requests it answers. */
type Row = { name: string; scope: number; owner: boolean; grantor: string; grantedAt: number };
let list: { ok: boolean; text: string; rows: Row[]; zones: number[] };
/** Answers for the next requests of a method, used before the list's own behaviour. */
let scripted: Record<string, unknown[]>;

function builderRequests(): SentMessage[] {
  return game.received().filter((m) => m.type === "request" && String(m.method).startsWith("Builder.Access"));
}

let answered = 0;
/** Answers every builder access request the client sent since the last call. */
function answer() {
  const sent = builderRequests();
  for (const request of sent.slice(answered)) {
    const method = String(request.method);
    const params = request.params as { name: string; scope?: number | string; zone?: number };
    let data: unknown;
    const queued = scripted[method]?.shift();
    if (queued !== undefined) data = queued;
    else if (method === "Builder.Access.List") data = { events: [{ package: "Builder.Access", data: list }] };
    else {
      if (method === "Builder.Access.Grant") {
        list.rows.push({
          name: params.name,
          scope: params.scope === "all" ? -1 : Number(params.scope),
          owner: false,
          grantor: "Warden",
          grantedAt: 1_700_000_000,
        });
      }
      data = { events: [{ package: "Builder.Access", data: { ok: true, text: "" } }] };
    }
    game.send({ type: "response", id: request.id, method, ok: true, data });
  }
  answered = sent.length;
}

beforeEach(() => {
  answered = 0;
  scripted = {};
  list = {
    ok: true,
    text: "",
    rows: [
      { name: "Ysolde", scope: -1, owner: false, grantor: "", grantedAt: 0 },
      { name: "Corwin", scope: 30, owner: true, grantor: "Warden", grantedAt: 1_600_000_000 },
    ],
    zones: [30, 31],
  };
});

function change(kind: string, name: string, zone: string) {
  act(() => {
    const select = $("access-change") as HTMLSelectElement;
    select.value = kind;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  act(() => {
    const n = $("access-name") as HTMLInputElement;
    n.value = name;
    n.dispatchEvent(new Event("input", { bubbles: true }));
    const z = $("access-zone") as HTMLInputElement;
    z.value = zone;
    z.dispatchEvent(new Event("input", { bubbles: true }));
  });
  act(() => void $("access-form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
}

describe("builder access dialog", () => {
  it("loads the permission list and shows its rows in the table's words", () => {
    mount(character(39));
    expect(text("access-busy")).toBe("Loading builder permissions…");
    answer();
    expect(rows()).toEqual([
      ["Ysolde", "All zones", "Grant", "unknown", "unknown"],
      ["Corwin", "Zone 30", "Owner", "Warden", grantedAtText(1_600_000_000)],
    ]);
    expect(grantedAtText(1_600_000_000)).not.toBe("unknown");
    expect($("access-busy")).toBeNull();
  });

  it("says so when the list is empty", () => {
    list.rows = [];
    mount(character(40));
    answer();
    expect(rows()).toEqual([]);
    expect(text("access-empty")).toBe("No matching builder permissions.");
  });

  it.each([
    ["a name with a digit", "grant", "Ysolde2", "30"],
    ["a zone out of range", "grant", "Ysolde", "1000"],
    ["no zone", "revoke", "Ysolde", ""],
    ["an owner for all zones", "owner", "Ysolde", "all"],
  ])("refuses %s without asking the engine", (_, kind, name, zone) => {
    mount(character(40));
    answer();
    const before = builderRequests().length;
    change(kind, name, zone);
    expect(text("access-error")).toBe("Enter a valid builder name and zone.");
    expect(builderRequests().length).toBe(before);
  });

  it("grants access, reloads the list and shows the notice; one request at a time", () => {
    mount(character(40));
    answer();
    change("grant", "Tamsin", "31");
    const sent = builderRequests().at(-1)!;
    expect([sent.method, sent.params]).toEqual(["Builder.Access.Grant", { name: "Tamsin", scope: 31 }]);
    expect(($("access-apply") as HTMLButtonElement).disabled).toBe(true);
    answer(); // the grant
    answer(); // the reload
    expect(builderRequests().map((m) => m.method)).toEqual(["Builder.Access.List", "Builder.Access.Grant", "Builder.Access.List"]);
    expect(rows().at(-1)!.slice(0, 4)).toEqual(["Tamsin", "Zone 31", "Grant", "Warden"]);
    expect(text("access-notice")).toBe("Builder access saved.");
  });

  it("shows the engine's refusal", () => {
    mount(character(40));
    answer();
    scripted["Builder.Access.Revoke"] = [
      { events: [{ package: "Builder.Access", data: { ok: false, text: "Ysolde has no such grant." } }] },
    ];
    change("revoke", "Ysolde", "all");
    answer();
    expect(text("access-error")).toBe("Ysolde has no such grant.");
    expect(rows().length).toBe(2);
  });

  it("locks changes when the list cannot be read back after a change, until a reload works", () => {
    mount(character(40));
    answer();
    scripted["Builder.Access.List"] = [{ events: [] }];
    change("owner", "none", "30");
    answer();
    answer();
    expect(text("access-error")).toBe(
      "The change was saved, but the access list could not be refreshed. Reload the permission list before making another access change.",
    );
    expect(text("access-locked")).toBe("Access changes are locked until the permission list is refreshed.");
    expect(($("access-apply") as HTMLButtonElement).disabled).toBe(true);
    act(() => $("access-reload")!.click());
    answer();
    expect($("access-locked")).toBeNull();
    expect(rows().length).toBe(2);
  });

  it.each([
    [
      "a second Builder.Access package",
      {
        events: [
          { package: "Builder.Access", data: {} },
          { package: "Builder.Access", data: {} },
        ],
      },
      "The engine returned an invalid builder access response.",
    ],
    [
      "a bad record",
      { events: [{ package: "Builder.Access", data: { ok: true, text: "", rows: [{ name: "Bad1" }], zones: [] } }] },
      "The engine returned an invalid builder permission record.",
    ],
    [
      "a refused list",
      { events: [{ package: "Builder.Access", data: { ok: false, text: "Only implementors may look." } }] },
      "Only implementors may look.",
    ],
  ])("shows why the list is not shown: %s", (_, data, message) => {
    scripted["Builder.Access.List"] = [data];
    mount(character(40));
    answer();
    expect($("access-table")).toBeNull();
    expect(text("access-error")).toBe(message);
  });

  it.each([
    ["level 38", 38, IMPLEMENTED],
    ["an engine without the access feature", 40, {}],
  ])("is not offered for %s", (_, level, features) => {
    mount(character(level, features));
    expect(text("access-not-gated")).toBe("Builder access requires a connected direct engine session at level 39 or higher.");
    expect(builderRequests()).toEqual([]);
  });

  it("drops the shown list when the character's level changes, and ignores the old answer", () => {
    mount(character(40));
    answer();
    expect(rows().length).toBe(2);
    game.event("Char.Status", { name: "Warden", class: "Mage", level: 39 });
    expect(rows().length).toBe(0);
    expect(text("access-busy")).toBe("Loading builder permissions…");
    list.rows = [list.rows[0]!];
    answer();
    expect(rows().length).toBe(1);
  });
});
