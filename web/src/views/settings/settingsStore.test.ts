import { describe, expect, it } from "vitest";
import { FakeCore } from "../testing";
import { SettingsStore } from "./settingsStore";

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
