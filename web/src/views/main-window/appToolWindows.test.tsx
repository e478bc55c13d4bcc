import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mountApp, windowInfo, windowsDocument } from "../testing";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

describe("main window: settings tool window and engine feature bar", () => {
  it("opens Settings from the top bar as a tool window and gives the keyboard back when it closes", () => {
    const { sent } = mountApp(root, windowsDocument([windowInfo("s1", 1)]));
    const button = [...root.querySelectorAll<HTMLButtonElement>(".top-bar button")].find((b) => b.textContent === "Settings")!;
    button.focus();
    act(() => button.click());
    const dialog = root.querySelector<HTMLElement>("[data-tool-window=settings]")!;
    expect(dialog.getAttribute("role")).toBe("dialog");
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(sent("settings.read")).toEqual([
      {
        op: "settings.read",
        document: "toolWindowGeometry",
        detail: "settings",
        viewport: { width: window.innerWidth, height: window.innerHeight },
      },
    ]);
    act(() => {
      document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    });
    expect(root.querySelector("[data-tool-window]")).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it("lists the features a connected window's engine has not finished, merged across windows", () => {
    const { setState } = mountApp(root, windowsDocument([windowInfo("s1", 1), windowInfo("s2", 2)]));
    expect(root.querySelector("[data-testid=feature-bar]")).toBeNull();
    const engineFeatures = {
      combat: { status: "not-ported", detail: "Creatures cannot be fought yet." },
      login: { status: "implemented" },
      state: { status: "partial" },
    };
    setState("s1", { state: "connected", engineFeatures });
    setState("s2", { state: "connected", engineFeatures });
    const bar = root.querySelector("[data-testid=feature-bar]")!;
    expect(bar.querySelector(".feature-bar-title")!.textContent).toBe("Some engine features are still being migrated.");
    expect([...bar.querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "combat not yet ported — Creatures cannot be fought yet.",
      "state partially ported",
    ]);
  });
});
