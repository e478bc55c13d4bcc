import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mountApp, windowInfo, windowsDocument } from "../testing";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

describe("character window header and text", () => {
  it("names the character once where it can be seen", () => {
    const { $, setState } = mountApp(root, windowsDocument([windowInfo("s1", 1, { displayName: "Brannoc" })]));
    setState("s1", { state: "connected", status: { name: "Brannoc", class: "Warrior", level: 3 } });
    expect($("char-name").textContent).toBe("Brannoc");
    // The reported name stays readable for tests but is not shown twice.
    expect($("live-name").textContent).toBe("Brannoc");
    expect($("live-name").hidden).toBe(true);
  });

  it.each([
    [false, "Game text"],
    [true, "Game text"],
  ])("the game text is a keyboard-reviewable region (screen reader %s)", (screenReader, label) => {
    const { $ } = mountApp(root, windowsDocument([windowInfo("s1", 1)]), { preferences: { screenReader } });
    const pane = $("output");
    expect([pane.getAttribute("role"), pane.getAttribute("aria-label"), pane.tabIndex]).toEqual(["log", label, 0]);
  });
});
