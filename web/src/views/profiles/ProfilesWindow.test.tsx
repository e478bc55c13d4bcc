// The Profiles window on the real core: it opens from the top bar on the focused
// character's profile, and its edits, exports, imports, deletions and class choices end
// up in the core's automation store.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AutomationProfile, AutomationState } from "../../core/events";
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

async function started(options: { warrior?: boolean } = {}): Promise<{ rc: RealCore; app: RealApp }> {
  const rc = await createRealCore();
  const app = mountRealApp(root, rc);
  if (options.warrior) {
    rc.intent({ op: "main.add" });
    rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
  }
  return { rc, app };
}

const state = (rc: RealCore) => rc.intent({ op: "automation.read" }) as AutomationState;
const named = (rc: RealCore, name: string) => state(rc).store.profiles.filter((p) => p.name === name);
const byId = (rc: RealCore, id: string) => state(rc).store.profiles.find((p) => p.id === id) as AutomationProfile;

const win = () => root.querySelector<HTMLElement>("[data-tool-window=profiles]");
const within = (selector: string, from: ParentNode = win()!) => from.querySelector<HTMLElement>(selector);
const all = (selector: string, from: ParentNode = win()!) => [...from.querySelectorAll<HTMLElement>(selector)];
const field = (label: string, from: ParentNode = win()!) => within(`[aria-label="${label}"]`, from) as HTMLInputElement;
const fields = (label: string, from: ParentNode = win()!) => all(`[aria-label="${label}"]`, from) as HTMLInputElement[];
const choice = () => within("[data-testid=profile-choice]") as HTMLSelectElement;

function press(app: RealApp, text: string, from: ParentNode = win()!) {
  const button = app.button(text, from);
  if (!button) throw new Error(`no button "${text}"`);
  act(() => button.click());
}

function openProfiles(app: RealApp) {
  press(app, "Profiles", app.$("top-bar")!);
  expect(win()).not.toBeNull();
}

function tab(name: string) {
  const found = all("[role=tab]").find((t) => t.textContent === name)!;
  act(() => found.click());
}

function type(input: HTMLInputElement | HTMLTextAreaElement, text: string) {
  act(() => {
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function leave(input: HTMLElement) {
  act(() => void input.dispatchEvent(new FocusEvent("blur")));
}

function choose(select: HTMLSelectElement, value: string) {
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

describe("the Profiles window", () => {
  it("opens from the top bar on the focused character's profile, with the tabs in order, and Escape closes it", async () => {
    const { app } = await started({ warrior: true });
    openProfiles(app);
    expect(all("[role=tab]").map((t) => t.textContent)).toEqual([
      "Triggers",
      "Aliases",
      "Variables",
      "Requests",
      "Autopilot",
      "Keys",
      "Scripts",
    ]);
    expect(choice().value).toBe("tank");

    expect(within("[role=tab][aria-selected=true]")!.textContent).toBe("Triggers");
    tab("Keys");
    expect(within("[data-testid=profile-bar]")).toBeNull();
    expect(within("[role=tabpanel]")!.textContent).toMatch(/^Keys are shared by every profile\./);
    tab("Triggers");
    expect(within("[data-testid=profile-bar]")).not.toBeNull();

    act(() => {
      win()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    });
    expect(win()).toBeNull();
  });

  it("starts on Everyone without a character, and says what Everyone is", async () => {
    const { app } = await started();
    openProfiles(app);
    expect(choice().value).toBe("everyone");
    expect(within("[data-testid=profile-bar]")!.textContent).toContain(
      "Everyone runs in every window, alongside the window's own profile.",
    );
    expect(within("[data-testid=profile-name]")).toBeNull();
    expect(app.button("Delete…", win()!)).toBeNull();
  });

  it("creates and renames a profile and gives it an alias, a variable and a request that the core keeps", async () => {
    const { rc, app } = await started();
    openProfiles(app);
    press(app, "New");
    const id = choice().value;
    expect(byId(rc, id).name).toBe("New profile");

    const name = within("[data-testid=profile-name]") as HTMLInputElement;
    expect(name.maxLength).toBe(30);
    type(name, "Healing");
    expect(byId(rc, id).name).toBe("New profile"); // saved when the field is left
    leave(name);
    expect(byId(rc, id).name).toBe("Healing");
    type(name, "  ");
    leave(name);
    expect(byId(rc, id).name).toBe("Healing");
    expect(name.value).toBe("Healing");
    expect([...choice().options].find((o) => o.value === id)!.textContent).toBe("Healing");

    tab("Aliases");
    press(app, "New alias");
    type(field("Alias word"), "h h");
    expect(field("Alias word").value).toBe("hh");
    type(field("Commands"), "cast 'heal' %1");
    const group = field("Group", within("[data-testid=alias]")!);
    type(group, "  healing ");
    leave(group);

    tab("Variables");
    press(app, "New variable");
    type(field("Variable name"), "target");
    type(field("Value"), "goblin");
    expect(within("[data-testid=variable-note]")!.textContent).toBe("${var.target}");

    tab("Requests");
    const hint = within(".requests-tab .profiles-hint")!;
    expect(hint.textContent).toMatch(
      /^A request is something another window can ask a character with this profile to do\. From any window type #cleric heal to have/,
    );
    expect(hint.textContent).toMatch(/is whoever asked\. Anything that is not a request name is sent as typed: #cleric stand\.$/);
    expect([...hint.querySelectorAll("code")].map((c) => c.textContent)).toEqual([
      "#cleric heal",
      "#cleric heal Vex",
      "#cleric",
      "#all",
      "$who",
      "$me",
      "#cleric stand",
    ]);
    press(app, "New request");
    type(field("Request name"), "he al");
    expect(field("Request name").value).toBe("heal");
    type(field("Command"), "cast 'heal' $who");

    const saved = byId(rc, id);
    expect(saved.aliases).toEqual([expect.objectContaining({ word: "hh", expansion: "cast 'heal' %1", group: "healing" })]);
    expect(saved.aliases[0]!.id).toEqual(expect.any(String));
    expect(saved.variables).toEqual([{ name: "target", value: "goblin" }]);
    expect(saved.requests).toEqual([expect.objectContaining({ name: "heal", command: "cast 'heal' $who" })]);
  });

  it("marks a repeated or broken variable name and keeps the row while it is fixed", async () => {
    const { rc, app } = await started();
    openProfiles(app);
    tab("Variables");
    press(app, "New variable");
    press(app, "New variable");
    const [first, second] = fields("Variable name");
    type(first!, "Mana");
    type(second!, "mana");
    expect(second!.getAttribute("aria-invalid")).toBe("true");
    expect(all("[data-testid=variable-note]").map((n) => n.textContent)).toEqual(["${var.Mana}", "That name is already in use."]);

    type(fields("Variable name")[1]!, "2nd");
    expect(fields("Variable name")).toHaveLength(2);
    expect(fields("Variable name")[1]!.getAttribute("aria-invalid")).toBe("true");
    expect(all("[data-testid=variable-note]")).toHaveLength(1);

    type(fields("Variable name")[1]!, "second");
    expect(byId(rc, "everyone").variables.map((v) => v.name)).toEqual(["Mana", "second"]);
    const live = within("[data-testid=live-variables]")!;
    expect(live.querySelector("summary")!.textContent).toBe("Live game variables");
    expect(live.querySelectorAll("tr")).toHaveLength(16);
  });

  it("exports a profile and imports the text as a second profile of the same name", async () => {
    const { rc, app } = await started();
    openProfiles(app);
    choose(choice(), "healer");
    press(app, "Export");
    const text = (within("[data-testid=export-text]") as HTMLTextAreaElement).value;
    expect(JSON.parse(text)).toMatchObject({ kestrelMoorProfile: 1, profile: { name: "Healer" } });
    expect(within("[data-testid=export-panel]")!.textContent).toContain(
      "Copy this text and send it to another player. It holds this profile's triggers, aliases, requests and autopilot rules, and no passwords.",
    );

    const clipboard = Object.getOwnPropertyDescriptor(navigator, "clipboard");
    const copied: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: (t: string) => (copied.push(t), copied.length > 1 ? Promise.reject(new Error("denied")) : Promise.resolve()) },
    });
    try {
      await act(async () => app.button("Copy to clipboard", win()!)!.click());
      expect(copied).toEqual([text]);
      expect(within("[data-testid=copy-note]")!.textContent).toBe("Copied.");
      await act(async () => app.button("Copy to clipboard", win()!)!.click());
      expect(within("[data-testid=copy-note]")!.textContent).toBe("Select the text and copy it.");
    } finally {
      if (clipboard) Object.defineProperty(navigator, "clipboard", clipboard);
      else delete (navigator as { clipboard?: unknown }).clipboard;
    }

    press(app, "Import");
    expect(within("[data-testid=export-panel]")).toBeNull();
    type(within("[data-testid=import-text]") as HTMLTextAreaElement, text);
    press(app, "Add this profile");
    const healers = named(rc, "Healer");
    expect(healers).toHaveLength(2);
    expect(healers[1]!.id).not.toBe("healer");
    expect(healers[1]!.requests.map((r) => r.name)).toEqual(healers[0]!.requests.map((r) => r.name));
    expect(choice().value).toBe(healers[1]!.id);
  });

  it("imports a profile from a chosen file", async () => {
    const { rc, app } = await started();
    openProfiles(app);
    const text = (rc.intent({ op: "automation.profile.export", id: "tank" }) as { text: string }).text;
    press(app, "Import");
    const input = within("[data-testid=import-file]") as HTMLInputElement;
    Object.defineProperty(input, "files", { configurable: true, value: [new File([text], "tank.json", { type: "application/json" })] });
    await act(async () => {
      input.dispatchEvent(new Event("change", { bubbles: true }));
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect((within("[data-testid=import-text]") as HTMLTextAreaElement).value).toBe(text);
    press(app, "Add this profile");
    expect(named(rc, "Tank")).toHaveLength(2);
  });

  it("shows why an import failed beside the box and adds nothing", async () => {
    const { rc, app } = await started();
    openProfiles(app);
    const before = state(rc).store.profiles.length;
    press(app, "Import");
    type(within("[data-testid=import-text]") as HTMLTextAreaElement, '{"profile": {"name": "x"}}');
    press(app, "Add this profile");
    expect(within("[data-testid=import-error]")!.textContent).toBe("That is not an exported profile.");
    expect(within("[data-testid=import-panel]")!.contains(within("[data-testid=import-error]"))).toBe(true);

    type(within("[data-testid=import-text]") as HTMLTextAreaElement, "{not json");
    press(app, "Add this profile");
    expect(within("[data-testid=import-error]")!.textContent).toBe("That text could not be read. Paste the whole export.");
    expect(state(rc).store.profiles).toHaveLength(before);
    expect(app.$$("banner")).toHaveLength(0);
  });

  it("asks before deleting a profile, then deletes it and selects Everyone", async () => {
    const { rc, app } = await started();
    openProfiles(app);
    choose(choice(), "tank");
    press(app, "Delete…");
    const dialog = app.$("delete-profile")!;
    expect(dialog.querySelector(".modal-title")!.textContent).toBe("Delete the Tank profile?");
    expect(dialog.querySelector(".modal-text")!.textContent).toBe(
      "Its 0 triggers, 0 aliases, 2 requests and 0 autopilot rules are deleted with it. This cannot be undone; use Export first if you may want it back.",
    );
    press(app, "Cancel", dialog);
    expect(byId(rc, "tank")).toBeDefined();

    press(app, "Delete…");
    press(app, "Delete this profile", app.$("delete-profile")!);
    expect(byId(rc, "tank")).toBeUndefined();
    expect(app.$("delete-profile")).toBeNull();
    expect(choice().value).toBe("everyone");
  });

  it("words the delete question in the singular for one item", async () => {
    const { rc, app } = await started();
    const caster = byId(rc, "caster");
    rc.intent({ op: "automation.profile.update", profile: { ...caster, aliases: [{ word: "a", expansion: "b" }] } });
    openProfiles(app);
    choose(choice(), "caster");
    press(app, "Delete…");
    expect(app.$("delete-profile")!.querySelector(".modal-text")!.textContent).toMatch(
      /^Its 0 triggers, 1 alias, 1 request and 0 autopilot rules /,
    );
  });

  it("gives a profile to classes with the class toggles", async () => {
    const { rc, app } = await started();
    openProfiles(app);
    choose(choice(), "tank");
    const toggles = all("[data-testid=class-toggles] label");
    expect(within("[data-testid=class-toggles] legend")!.textContent).toBe("Given automatically to:");
    expect(toggles.map((t) => t.textContent)).toEqual([
      "Magic User",
      "Cleric",
      "Thief",
      "Warrior",
      "Paladin",
      "AntiPaladin",
      "Ninja",
      "Monk",
      "Druid",
      "Bard",
    ]);
    const box = (name: string) => toggles.find((t) => t.textContent === name)!.querySelector("input")!;
    expect(box("Warrior").checked).toBe(true);
    act(() => box("Bard").click());
    expect(byId(rc, "tank").classes).toEqual(["Warrior", "Paladin", "Bard"]);
    act(() => box("Warrior").click());
    expect(byId(rc, "tank").classes).toEqual(["Paladin", "Bard"]);
  });

  it("lists each logged-in character's profile, assigns one and goes back to the class's", async () => {
    const { rc, app } = await started({ warrior: true });
    openProfiles(app);
    const row = within("[data-testid=character-profile]")!;
    expect(within("[data-testid=character-profiles]")!.textContent).toContain("Each window's profile (Everyone always runs too):");
    expect(row.textContent).toContain("Brannoc");
    expect(row.textContent).toContain("from its class");
    const select = row.querySelector("select")!;
    expect([...select.options].map((o) => o.textContent)).not.toContain("Everyone");
    expect(select.options[0]!.textContent).toBe("No profile");

    choose(select, "healer");
    expect(state(rc).store.assigned).toEqual({ brannoc: "healer" });
    press(app, "Use its class", within("[data-testid=character-profile]")!);
    expect(state(rc).store.assigned).toEqual({});
    expect((within("[data-testid=character-profile] select") as HTMLSelectElement).value).toBe("tank");
    expect(within("[data-testid=character-profile]")!.textContent).toContain("from its class");
  });
});

describe("the Aliases tab", () => {
  async function withAliases() {
    const { rc, app } = await started();
    const everyone = byId(rc, "everyone");
    rc.intent({
      op: "automation.profile.update",
      profile: {
        ...everyone,
        aliases: [
          { word: "hh", expansion: "cast 'heal' %1", group: "healing" },
          { word: "ff", expansion: "flee" },
          { word: "bb", expansion: "bash", group: "tanking" },
        ],
      },
    });
    openProfiles(app);
    tab("Aliases");
    return { rc, app };
  }
  const words = () => fields("Alias word").map((f) => f.value);
  const groupFilter = () => within("[data-testid=alias-group-filter]") as HTMLSelectElement;

  it("turns a game-alias route pasted into an empty commands box into the client's command list", async () => {
    const { rc, app } = await started();
    openProfiles(app);
    tab("Aliases");
    press(app, "New alias");
    const box = fields("Commands").at(-1)!;
    const paste = (text: string) => {
      const event = new Event("paste", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "clipboardData", { value: { getData: () => text } });
      act(() => {
        box.dispatchEvent(event);
      });
      return event;
    };
    expect(paste("n*e*open north").defaultPrevented).toBe(true);
    expect(byId(rc, "everyone").aliases.at(-1)!.expansion).toBe("n;e;open north");
    box.setSelectionRange(1, 1); // not empty, not wholly selected: pasted as it is
    expect(paste("s*w").defaultPrevented).toBe(false);
  });

  it("narrows the list by search and group and pauses a group through the core", async () => {
    const { rc, app } = await withAliases();
    expect([...groupFilter().options].map((o) => o.textContent)).toEqual(["All groups", "Ungrouped", "healing", "tanking"]);

    type(within("[data-testid=alias-search]") as HTMLInputElement, "FLE");
    expect(words()).toEqual(["ff"]);
    type(within("[data-testid=alias-search]") as HTMLInputElement, "nothing");
    expect(within("[data-testid=no-aliases]")!.textContent).toBe("No aliases match this view.");
    type(within("[data-testid=alias-search]") as HTMLInputElement, "");

    choose(groupFilter(), "ungrouped");
    expect(words()).toEqual(["ff"]);
    choose(groupFilter(), "g:tanking");
    expect(words()).toEqual(["bb"]);
    press(app, "Pause group");
    expect(byId(rc, "everyone").pausedGroups?.aliases).toEqual(["tanking"]);
    expect(within("[data-testid=alias]")!.textContent).toContain("Group paused");
    expect([...groupFilter().options].map((o) => o.textContent)).toContain("tanking (paused)");

    press(app, "New alias");
    expect(byId(rc, "everyone").aliases.at(-1)).toMatchObject({ word: "", group: "tanking" });
    press(app, "Resume group");
    expect(byId(rc, "everyone").pausedGroups?.aliases ?? []).toEqual([]);
  });

  it("edits an alias's conditions and shows Otherwise once there is one", async () => {
    const { rc, app } = await withAliases();
    const first = within("[data-testid=alias]")!;
    expect(first.querySelector("summary")!.textContent).toBe("Conditions");
    expect(first.textContent).not.toContain("Otherwise");
    press(app, "Add condition", first);
    expect(first.querySelector("summary")!.textContent).toBe("Conditions (1)");
    expect([...first.querySelectorAll<HTMLOptionElement>("[data-testid=condition] option")].map((o) => o.textContent)).toEqual([
      "is",
      "is not",
      "is below",
      "is at most",
      "is above",
      "is at least",
    ]);
    type(field("First value", first), "${mana}");
    choose(field("Comparison", first) as unknown as HTMLSelectElement, "at-least");
    type(field("Second value", first), "50");
    expect(first.textContent).toContain("Otherwise (optional)");
    type(first.querySelector<HTMLTextAreaElement>(".alias-otherwise textarea")!, "say low");
    expect(byId(rc, "everyone").aliases[0]).toMatchObject({
      conditions: [{ left: "${mana}", comparison: "at-least", right: "50" }],
      otherwise: "say low",
    });

    act(() => within("[aria-label='Delete this alias']", first)!.click());
    expect(byId(rc, "everyone").aliases.map((a) => a.word)).toEqual(["ff", "bb"]);
  });
});
