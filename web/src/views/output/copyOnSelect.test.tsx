import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { LineRecord } from "../../core/events";
import { mountApp, windowInfo, windowsDocument } from "../testing";
import { OutputPane } from "./OutputPane";

let root: HTMLElement;
let outside: HTMLElement;
let copied: string[];
let refuse: "no" | "reject" | "throw";

beforeEach(() => {
  root = document.createElement("div");
  outside = document.createElement("p");
  outside.textContent = "Not game text";
  document.body.append(root, outside);
  copied = [];
  refuse = "no";
  const fake = {
    writeText(text: string): Promise<void> {
      if (refuse === "throw") throw new Error("No clipboard here.");
      if (refuse === "reject") return Promise.reject(new Error("Not allowed."));
      copied.push(text);
      return Promise.resolve();
    },
  };
  Object.defineProperty(navigator, "clipboard", { value: fake, configurable: true });
});

afterEach(() => {
  document.getSelection()?.removeAllRanges();
  act(() => render(null, root));
  root.remove();
  outside.remove();
  delete (navigator as unknown as Record<string, unknown>).clipboard;
});

const line = (text: string): LineRecord => ({ text, runs: [{ text }] });

function mountPane(copyOnSelect: boolean) {
  act(() => {
    render(
      <OutputPane
        lines={[
          { n: 0, line: line("A goblin snarls.") },
          { n: 1, line: line("You hit it.") },
        ]}
        partial={null}
        copyOnSelect={copyOnSelect}
      />,
      root,
    );
  });
}

/** Selects the contents of `node` (nothing for null) with the mouse: press, select, release. */
function selectWithMouse(node: Node | null) {
  act(() => {
    const target = node instanceof Element ? node : (node?.parentElement ?? document.body);
    target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    const selection = document.getSelection()!;
    selection.removeAllRanges();
    if (node) {
      const range = document.createRange();
      range.selectNodeContents(node);
      selection.addRange(range);
    }
    target.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
  });
}

const firstLine = () => root.querySelector("[data-testid=line]");

describe("copy on select", () => {
  it.each<[string, boolean, () => Node | null, string[]]>([
    ["text selected in the pane is copied", true, firstLine, ["A goblin snarls."]],
    ["nothing is copied with the preference off", false, firstLine, []],
    ["a selection outside the pane is not copied", true, () => outside, []],
    ["an empty selection is not copied", true, () => null, []],
  ])("%s", async (_name, enabled, node, expected) => {
    mountPane(enabled);
    selectWithMouse(node());
    await act(() => Promise.resolve());
    expect(copied).toEqual(expected);
  });

  it("copies one selection once and the same text again after a new selection", async () => {
    mountPane(true);
    selectWithMouse(firstLine());
    act(() => {
      document.dispatchEvent(new Event("selectionchange"));
    });
    selectWithMouse(firstLine());
    await act(() => Promise.resolve());
    expect(copied).toEqual(["A goblin snarls.", "A goblin snarls."]);
  });

  it.each([["reject" as const], ["throw" as const]])("a clipboard that refuses (%s) is ignored", async (how) => {
    refuse = how;
    mountPane(true);
    expect(() => selectWithMouse(firstLine())).not.toThrow();
    await act(() => Promise.resolve());
    expect(copied).toEqual([]);
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ["on", { copyOnSelect: true }, ["You hit it."]],
    ["off", { copyOnSelect: false }, []],
  ])("the character window copies with the preference %s", async (_name, preferences, expected) => {
    const { $$, core } = mountApp(root, windowsDocument([windowInfo("s1", 1)]), { preferences });
    act(() => {
      core.setState("s1", { state: "connected" });
      core.emit({ type: "lines", session: "s1", first: 0, dropped: 0, lines: [line("You hit it.")] });
    });
    selectWithMouse($$("line")[0] ?? null);
    await act(() => Promise.resolve());
    expect(copied).toEqual(expected);
  });
});
