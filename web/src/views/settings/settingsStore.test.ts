import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeCore } from "../testing";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, STORAGE_PREFIX } from "../testing/realCore";
import { followStorageChanges, SettingsStore } from "./settingsStore";

describe("settings store", () => {
  it("reads a document once and then follows the core's change events", () => {
    const core = new FakeCore();
    core.answers["settings.read"] = () => ({ separator: ";", keepInput: false });
    const settings = new SettingsStore(core, core.bus);
    const seen: string[] = [];
    settings.subscribe((document, detail) => seen.push(`${document}:${detail}`));

    expect(settings.preferences.keepInput).toBe(false);
    expect(settings.preferences.separator).toBe(";");
    expect(core.ops()).toEqual(["settings.read"]);

    core.emit({ type: "settingsChanged", document: "preferences", detail: "", value: { separator: "*", keepInput: true } });
    core.emit({ type: "settingsChanged", document: "popoutSize", detail: "chat", value: 14 });
    expect(settings.preferences.keepInput).toBe(true);
    expect(settings.read("popoutSize", "chat")).toBe(14);
    expect(core.ops()).toEqual(["settings.read"]);
    expect(seen).toEqual(["preferences:", "popoutSize:chat"]);

    settings.write("theme", "dark");
    expect(core.intents.at(-1)).toEqual({ op: "settings.write", document: "theme", detail: "", value: "dark" });
  });
});

describe("settings with the real core", () => {
  let root: HTMLElement;

  beforeEach(() => {
    root = document.createElement("div");
    document.body.appendChild(root);
  });

  afterEach(() => {
    act(() => render(null, root));
    root.remove();
  });

  const recentButton = (app: RealApp) => app.$("recent-commands", app.charWindow("s1"));

  it("takes the preferences another window stored, from the page's storage event", async () => {
    const rc = await createRealCore();
    const app = mountRealApp(root, rc);
    const stop = followStorageChanges(rc.core);
    rc.intent({ op: "main.add" });
    expect(recentButton(app)).toBeNull();

    // Another window of the client stores the preferences; this page hears of the key.
    rc.storage.set("prefs.v1", JSON.stringify({ ...app.settings.preferences, historyButton: true }));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: `${STORAGE_PREFIX}prefs.v1` }));
    });
    stop();
    expect(app.settings.preferences.historyButton).toBe(true);
    expect(recentButton(app)).not.toBeNull();
  });

  it("keeps a preference the storage refused for the rest of the session", async () => {
    const rc = await createRealCore();
    const app = mountRealApp(root, rc);
    rc.intent({ op: "main.add" });
    rc.refuseWrites = true;
    act(() => app.button("Settings")!.click());
    const box = [...root.querySelectorAll("label")]
      .find((l) => l.textContent === "Recent commands button beside the command line")!
      .querySelector("input")!;
    act(() => {
      box.checked = true;
      box.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(rc.storage.has("prefs.v1")).toBe(false);
    expect(box.checked).toBe(true);
    expect(recentButton(app)).not.toBeNull();
    // Reading the document again (as any later view would) still gives the value.
    expect((rc.intent({ op: "settings.read", document: "preferences" }) as { historyButton: boolean }).historyButton).toBe(true);
  });
});
