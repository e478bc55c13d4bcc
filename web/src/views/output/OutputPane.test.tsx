import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LineRecord } from "../../core/events";
import type { ShownLine } from "../session";
import { OutputPane, type OutputPaneProps } from "./OutputPane";
import { LINK_FAILURE } from "./strings";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

const numbered = (lines: LineRecord[]): ShownLine[] => lines.map((line, n) => ({ n, line }));

function mount(lines: LineRecord[], props: Partial<OutputPaneProps> = {}) {
  act(() => {
    render(<OutputPane lines={numbered(lines)} partial={null} {...props} />, root);
  });
  return [...root.querySelectorAll<HTMLElement>("[data-testid=line]")];
}

const plainText = (text: string): LineRecord => ({ text, runs: [{ text }] });

const flush = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

describe("output pane", () => {
  it("renders anchors, links, effect marks, highlights and equipment columns", () => {
    const lines = mount(
      [
        {
          text: "A goblin snarls.  ",
          ref: { kind: "mob", vnum: 3001 },
          runs: [{ text: "A goblin snarls.", ref: { kind: "mob", vnum: 3001 } }, { text: "  " }],
        },
        {
          text: "See help combat or https://kestrelmoor.example/guide).",
          runs: [
            { text: "See " },
            { text: "help combat", link: { kind: "help", value: "combat" } },
            { text: " or https://kestrelmoor.example/guide)." },
          ],
        },
        { text: "You bleed.", runs: [{ text: "You bleed.", effect: { id: 4, kind: "r" } }], highlight: "rgb(60,20,20)" },
        { text: "<worn on body>   a jerkin  (+3 ac)", runs: [{ text: "<worn on body>   a jerkin  (+3 ac)" }] },
        { text: "The square", tag: "room", runs: [{ text: "The square", ref: { kind: "room", vnum: 3014 } }] },
      ],
      { activeEffects: { "4": 2 } },
    );
    const anchor = lines[0]!.querySelector<HTMLElement>("a.line-ref")!;
    expect([anchor.textContent, anchor.dataset.refKind, anchor.dataset.refVnum]).toEqual(["A goblin snarls.", "mob", "3001"]);
    expect([...lines[1]!.querySelectorAll<HTMLElement>("a.link")].map((a) => [a.dataset.linkKind, a.textContent])).toEqual([
      ["help", "help combat"],
      ["web", "https://kestrelmoor.example/guide"],
    ]);
    const mark = lines[2]!.querySelector<HTMLElement>("[data-effect]")!;
    expect([mark.style.color, mark.dataset.flash]).toEqual(["var(--km-p1)", "fast"]);
    expect(lines[2]!.style.backgroundColor.replace(/\s/g, "")).toBe("rgb(60,20,20)");
    expect([...lines[3]!.children].map((c) => [c.className, c.textContent])).toEqual([
      ["eq-slot", "Body"],
      ["eq-name", "a jerkin"],
      ["eq-stats", "(+3 ac)"],
    ]);
    expect(lines[4]!.querySelector<HTMLElement>("a.ref")?.dataset.refKind).toBe("room");
  });

  it.each([
    ["no label", {}, "Game text"],
    ["a label", { label: "Brannoc's game text" }, "Brannoc's game text"],
  ] as const)("is a keyboard-reviewable log with %s", (_name, props, label) => {
    mount([plainText("You wait.")], props);
    const pane = root.querySelector<HTMLElement>("[data-testid=output]")!;
    expect([pane.getAttribute("role"), pane.getAttribute("aria-label"), pane.tabIndex]).toEqual(["log", label, 0]);
  });

  it.each([
    [false, ["The square", "Exits: north"]],
    [true, ["Exits: north"]],
  ])("hides room-tagged lines only when asked (%s)", (hide, texts) => {
    const lines = mount(
      [
        { text: "The square", tag: "room", runs: [{ text: "The square" }] },
        { text: "Exits: north", runs: [{ text: "Exits: north" }] },
      ],
      { hideRoomLines: hide },
    );
    expect(lines.map((l) => l.textContent)).toEqual(texts);
  });

  it.each([
    ["help link while the session takes it", "help", true, undefined, { help: ["combat"], notice: null }],
    ["help link while it does not", "help", false, undefined, { help: [], notice: null }],
    ["web link that opens", "web", true, () => Promise.resolve(null), { help: [], notice: null }],
    [
      "web link the browser could not open",
      "web",
      true,
      () => Promise.reject("unknown command"),
      { help: [], notice: `${LINK_FAILURE}\nhttps://kestrelmoor.example/` },
    ],
  ] as const)("click on a %s", async (_name, kind, canSendHelp, opener, outcome) => {
    const help: string[] = [];
    const open = vi.fn(opener ?? (() => Promise.resolve(null)));
    const lines = mount(
      [
        {
          text: "help combat https://kestrelmoor.example",
          runs: [{ text: "help combat", link: { kind: "help", value: "combat" } }, { text: " https://kestrelmoor.example" }],
        },
      ],
      { canSendHelp, onHelp: (t) => help.push(t), openWebLink: open },
    );
    const link = lines[0]!.querySelector<HTMLElement>(`a[data-link-kind=${kind}]`)!;
    act(() => link.click());
    await flush();
    expect(help).toEqual(outcome.help);
    expect(open.mock.calls).toEqual(kind === "web" ? [["https://kestrelmoor.example/"]] : []);
    expect(root.querySelector("[data-testid=pane-notice] .pane-notice-text")?.textContent ?? null).toBe(outcome.notice);
  });
});
