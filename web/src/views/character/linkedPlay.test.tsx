import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { LinkedWindows } from "../../core/events";
import { choose, mountApp, plainLine, windowInfo, windowsDocument } from "../testing";
import { gridWindows, linkMembers, typeAsOptionText } from "./linkedPlay";
import { TYPE_AS_TITLE } from "./strings";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

const three = () => [
  windowInfo("s1", 1, { displayName: "Brannoc", focused: false }),
  windowInfo("s2", 2, { displayName: "Ysolde", focused: true }),
  windowInfo("s3", 3, { displayName: "Cadoc", target: "development", gameLabel: "Dev/Test" }),
];

describe("linked play", () => {
  it.each<[string, LinkedWindows | null, string[], string[]]>([
    ["no link", null, [], ["s1", "s2", "s3"]],
    ["two linked, the focused one shown", { shown: "s2", members: ["s1", "s2"] }, ["s1", "s2"], ["s2", "s3"]],
    ["two linked, the master shown", { shown: "s1", members: ["s2", "s1"] }, ["s1", "s2"], ["s1", "s3"]],
    ["a link of one is no link", { shown: "s1", members: ["s1"] }, [], ["s1", "s2", "s3"]],
    ["a shown window outside the list is no link", { shown: "s9", members: ["s1", "s2"] }, [], ["s1", "s2", "s3"]],
  ])("%s", (_name, linked, members, grid) => {
    const doc = windowsDocument(three(), linked);
    expect(linkMembers(doc).map((w) => w.id)).toEqual(members);
    expect(gridWindows(doc).map((w) => w.id)).toEqual(grid);
  });

  it.each([
    [true, "★ Brannoc"],
    [false, "Brannoc"],
  ])("marks the master among the choices (master %s)", (master, text) => {
    expect(typeAsOptionText({ displayName: "Brannoc", master })).toBe(text);
  });

  it("shows the linked windows as one with a Type as selector; the others as usual", () => {
    const { $, $$, sent } = mountApp(root, windowsDocument(three(), { shown: "s2", members: ["s1", "s2"] }));
    expect($$("char-window").map((e) => e.dataset.window)).toEqual(["s2", "s3"]);
    const select = $<HTMLSelectElement>("type-as");
    expect(select.closest("[data-window]")!.getAttribute("data-window")).toBe("s2");
    expect(select.title).toBe(TYPE_AS_TITLE);
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
      ["s1", "★ Brannoc"],
      ["s2", "Ysolde"],
    ]);
    expect(select.value).toBe("s2");
    expect($$("type-as")).toHaveLength(1);

    choose(select, "s1");
    expect(sent("main.typeAs")).toEqual([{ op: "main.typeAs", window: "s1" }]);
  });

  it("switching the character switches the shown text and the receiver of commands", () => {
    const linkedTo = (shown: string) =>
      windowsDocument(
        three().map((w) => ({ ...w, focused: w.id === shown })),
        { shown, members: ["s1", "s2"] },
      );
    const { $, $$, emit } = mountApp(root, linkedTo("s2"));
    emit({ type: "lines", session: "s1", first: 0, dropped: 0, lines: [plainLine("Brannoc's view")] });
    emit({ type: "lines", session: "s2", first: 0, dropped: 0, lines: [plainLine("Ysolde's view")] });
    const linkedText = () => $$("char-window")[0]!.querySelector("[data-testid=output]")!.textContent;
    expect(linkedText()).toContain("Ysolde's view");

    emit(linkedTo("s1") as never);
    expect($$("char-window").map((e) => e.dataset.window)).toEqual(["s1", "s3"]);
    expect(linkedText()).toContain("Brannoc's view");
    const box = $$<HTMLTextAreaElement>("command-input")[0]!;
    expect(box.placeholder).toBe("Command for Brannoc");
    expect($<HTMLSelectElement>("type-as").value).toBe("s1");
  });

  it("a linked follower shows room lines", () => {
    const { $$, emit } = mountApp(root, windowsDocument(three(), { shown: "s2", members: ["s1", "s2"] }));
    emit({ type: "lines", session: "s2", first: 0, dropped: 0, lines: [plainLine("The square", "room")] });
    expect($$("char-window")[0]!.textContent).toContain("The square");
    // Cadoc follows outside the link and still skips them.
    emit({ type: "lines", session: "s3", first: 0, dropped: 0, lines: [plainLine("The pier", "room")] });
    expect($$("char-window")[1]!.textContent).not.toContain("The pier");
  });
});
